// The device monitor as a host program sees it: VEXORdm64.dll loaded from the
// program's own folder and its entries bound by name. Shared by the tests
// against the scanner simulator and by their second process.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "child_process_win32.h"
#include "devmon/devmon.h"

namespace simtest {

using dmtest::ProgramFolder;

constexpr char kLibraryFile[] = "VEXORdm64.dll";
constexpr char kStandInFile[] = "usbstandin.dll";
constexpr char kStandInSetting[] = "VEXOR_USB_STANDIN";

struct DevMonLibrary {
  HMODULE module = nullptr;
  DevMon_OpenFn open = nullptr;
  DevMon_VoidFn close = nullptr;
  DevMon_WriteCommandFn writeCommand = nullptr;
  DevMon_VoidFn abortScan = nullptr;
  DevMon_VoidFn abortScanEx = nullptr;
  DevMon_GetThreadDataFn getThreadData = nullptr;
  UsbInitializeMFPFn usbInitialize = nullptr;
  DevMon_SetScanParameterFn setScanParameter = nullptr;
  DevMon_GetScanParameterFn getScanParameter = nullptr;
  DevMon_VoidFn startScan = nullptr;
  DevMon_ReadScanDataFn readScanData = nullptr;

  // Loads the library beside this program; false when it or an entry is missing.
  bool Load() {
    module = LoadLibraryA((ProgramFolder() + kLibraryFile).c_str());
    if (!module) return false;
    open = Entry<DevMon_OpenFn>("DevMon_Open");
    close = Entry<DevMon_VoidFn>("DevMon_Close");
    writeCommand = Entry<DevMon_WriteCommandFn>("DevMon_WriteCommand");
    abortScan = Entry<DevMon_VoidFn>("DevMon_AbortScan");
    abortScanEx = Entry<DevMon_VoidFn>("DevMon_AbortScanEx");
    getThreadData = Entry<DevMon_GetThreadDataFn>("DevMon_GetThreadData");
    usbInitialize = Entry<UsbInitializeMFPFn>("UsbInitializeMFP");
    setScanParameter = Entry<DevMon_SetScanParameterFn>("DevMon_SetScanParameter");
    getScanParameter = Entry<DevMon_GetScanParameterFn>("DevMon_GetScanParameter");
    startScan = Entry<DevMon_VoidFn>("DevMon_StartScan");
    readScanData = Entry<DevMon_ReadScanDataFn>("DevMon_ReadScanData");
    return open && close && writeCommand && abortScan && abortScanEx && getThreadData && usbInitialize &&
           setScanParameter && getScanParameter && startScan && readScanData;
  }

  // DevMon_Open as the data source calls it: selection 255 accepts a scanner
  // of any model-table row, 0 only this library's model.
  int32_t Open(const char* portText, int32_t selection = 0, int32_t pushScan = 0, uint32_t* capability = nullptr) {
    uint32_t logged = 1;
    uint32_t word = 0;
    const int32_t r = open(&logged, capability ? capability : &word, &pushScan, &selection, portText);
    return r;
  }

 private:
  template <class Fn>
  Fn Entry(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

}  // namespace simtest
