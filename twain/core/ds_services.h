// The data source core's seam to the operating system (CDsPlatform); the
// device's is CScanDevice (core/scan_device.h). Each build has a default
// (ds_platform_win32.cpp, ds_platform_posix.cpp); tests set fakes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "afxdefs.h"
#include "core/registry_access.h"
#include "core/twain.h"

struct DiskSpace {
  uint64_t availableToCaller = 0;
  uint64_t totalFree = 0;
};

// The transfer's temporary file: rotations pass through it, and a page waits
// in it while its bitmap block is made. Closed and deleted when the object
// goes.
class CTransferTempFile {
 public:
  virtual ~CTransferTempFile() = default;
  virtual bool Write(const uint8_t* data, uint64_t size) = 0;
  virtual bool Read(uint8_t* data, uint64_t size) = 0;
  // Reading starts again at the first byte written.
  virtual bool Rewind() = 0;
};

// Which pending window messages a pump inside a long operation takes.
enum class PumpFilter { kAll, kInputOnly, kMouseOnly };

class CDsPlatform {
 public:
  virtual ~CDsPlatform() = default;
  // A message box: string `textId` in the interface language, caption
  // string 400, `style` plus g_msgBoxRtlFlag. Owned by the window that
  // shows it (`owner`, a window handle; null: the thread's active window,
  // the source's dialog when the core shows it), which stays disabled
  // while the box is up, so that no second box is opened behind it.
  virtual void ShowMessage(UINT textId, uint32_t style, void* owner = nullptr) = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  // Space on the drive of the Windows folder; zeros when it cannot be read.
  virtual DiskSpace WindowsDriveSpace() = 0;
  // Full path of the process's executable in the ANSI code page; empty when
  // it cannot be read whole.
  virtual std::string HostExecutablePath() = 0;
  virtual CRegistryAccess& Registry() = 0;
  // DSM_Entry(own, app, DG_CONTROL, DAT_NULL, msg, null) through the TWAIN
  // source manager. False when the manager or its entry cannot be reached;
  // the manager's answer is not used.
  virtual bool NotifySourceManager(TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg) = 0;
  // Text in the ANSI code page and back; characters the code page lacks
  // become its default character.
  virtual std::string ToAnsi(const std::wstring& text) = 0;
  virtual std::wstring FromAnsi(const std::string& text) = 0;
  // Makes an empty file of that name unless a file of that name exists; an
  // existing file is neither opened for writing nor changed. False when
  // afterwards no file of that name exists (a folder of that name counts as
  // none).
  virtual bool CreateFileIfMissing(const std::wstring& path) = 0;

  // Dispatches the thread's pending window messages of that kind; the
  // transfer calls it while it reads lines. Without a message loop: nothing.
  virtual void PumpMessages(PumpFilter filter);
  // The folder of the transfer's temporary files (the settings folder).
  virtual std::filesystem::path TransferFolder();
  // Space on the drive holding `folder`; nothing when it cannot be read.
  virtual std::optional<DiskSpace> FolderSpace(const std::filesystem::path& folder);
  // Makes the transfer's temporary file `path`, empty; null when it cannot
  // be made.
  virtual std::unique_ptr<CTransferTempFile> OpenTransferTempFile(const std::filesystem::path& path);
};

CDsPlatform& DsPlatform();
void SetDsPlatform(CDsPlatform* platform);  // null: the build's default again
CDsPlatform& DefaultDsPlatform();
