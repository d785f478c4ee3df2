// Throughput of scan data from the simulator on loopback through the reader
// thread, the rings and the workers: the simulator runs in this process on
// 127.0.0.1, the device monitor reaches it over the USB bridge that the
// driver stand-in uses (here as a native driver table) or over TCP through
// the network library stand-in (linked in, bound as the device monitor binds
// it), and each iteration scans one page: 8.5 x 11.69 inches at 300 dpi, raw
// colour (26.9 MB from the device) or JPEG bands of colour.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge_client.h"
#include "devmon/devmon.h"
#include "devmon/jpeg_band_decoder.h"
#include "devmon/usb_driver_select.h"
#include "fake_platform.h"
#include "server.h"
#include "vexornet.h"

namespace {

uint16_t g_bridgePort = 0;

int32_t USB_CALL Open(const char* path) = delete;

void* USB_CALL BridgeOpen(const char* path) {
  simlink::bridge::Status status;
  return simlink::BridgeHandle::Open(g_bridgePort, path, &status).release();
}
int32_t USB_CALL BridgeControl(void* h, uint32_t code, const void* in, uint32_t inLength, void* out,
                               uint32_t outLength, uint32_t* returned) {
  return static_cast<simlink::BridgeHandle*>(h)->Control(code, in, inLength, out, outLength, returned) ==
         simlink::bridge::Status::Ok;
}
int32_t USB_CALL BridgeRead(void* h, void* buffer, uint32_t length, uint32_t* done) {
  return static_cast<simlink::BridgeHandle*>(h)->Read(buffer, length, done) == simlink::bridge::Status::Ok;
}
int32_t USB_CALL BridgeWrite(void* h, const void* buffer, uint32_t length, uint32_t* done) {
  return static_cast<simlink::BridgeHandle*>(h)->Write(buffer, length, done) == simlink::bridge::Status::Ok;
}
int32_t USB_CALL BridgeCancel(void* h) {
  static_cast<simlink::BridgeHandle*>(h)->Cancel();
  return 1;
}
void USB_CALL BridgeClose(void* h) { delete static_cast<simlink::BridgeHandle*>(h); }

const usb::DriverOps kBridge{BridgeOpen, BridgeControl, BridgeRead, BridgeWrite, BridgeCancel, BridgeClose};

// The network library's entries, served from this program.
void BindNetworkLibrary(dmtest::FakePlatform& platform) {
  platform.netEntries = {
      {"FindSnmpAgentNBN", reinterpret_cast<void*>(FindSnmpAgentNBN)},
      {"NetworkConnectNonBlock", reinterpret_cast<void*>(NetworkConnectNonBlock)},
      {"NetworkRead", reinterpret_cast<void*>(NetworkRead)},
      {"NetworkWrite", reinterpret_cast<void*>(NetworkWrite)},
      {"NetworkClose", reinterpret_cast<void*>(NetworkClose)},
      {"FindSnmpAgentProEx2", reinterpret_cast<void*>(FindSnmpAgentProEx2)},
      {"FindSnmpAgentExV6", reinterpret_cast<void*>(FindSnmpAgentExV6)},
      {"IsValidIpAddrV6", reinterpret_cast<void*>(IsValidIpAddrV6)},
  };
}

void ScanPages(benchmark::State& state, int32_t source, bool tcp = false) {
  dm::SetJpegTrace(nullptr);
  scansim::ServerOptions options;
  options.network = tcp;
  scansim::Server server(options);
  std::string error;
  if (!server.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::thread serving([&] { server.Run(); });
  g_bridgePort = server.UsbPort();
  {
    dmtest::FakePlatform platform;  // the colour library stand-in, the model's file name
    dm::SetUsbDriver(&kBridge);
    uint32_t logged = 0, capability = 0;
    int32_t push = 0, selection = 0;
    bool located = true;
    if (tcp) {
      BindNetworkLibrary(platform);
      const std::string map = "53010:" + std::to_string(server.ScanPort()) + ",53011:" + std::to_string(server.LocatePort());
      setenv("VEXOR_NET_PORT_MAP", map.c_str(), 1);
      located = DetectNetMFPComm("127.0.0.1", "") == 0 && LocateMFP("127.0.0.1") == 0;
    }
    if (!located || DevMon_Open(&logged, &capability, &push, &selection, tcp ? nullptr : DEVMON_USB_PORT_PREFIX "0") != 0) {
      state.SkipWithError("no session");
    } else {
      int64_t bytes = 0;
      std::vector<uint8_t> line(3 * 2560);
      for (auto _ : state) {
        // A network session keeps its lock from page to page (the unlock
        // lets the network scanner go).
        const bool lock = !tcp || bytes == 0;
        if ((lock && DevMon_WriteCommand(DEVMON_CMD_LOCK) != 0) ||
            DevMon_SetScanParameter(300, 300, 2, 0, 0, 10200, 14028, 128, source) != 0 ||
            DevMon_StartScan() != DEVMON_STATUS_SCANNING) {
          state.SkipWithError("set-up failed");
          break;
        }
        int32_t r = 0, lines = 0;
        while (r == 0) {
          int32_t delivered = 0, side = 0;
          r = DevMon_ReadScanData(line.data(), static_cast<int32_t>(line.size()), &delivered, &side);
          lines += r == 0;
        }
        if (r != DEVMON_PAGE_FINISHED) state.SkipWithError("the page failed");
        bytes += static_cast<int64_t>(lines) * 3 * 2560;
        if (!tcp) DevMon_WriteCommand(DEVMON_CMD_UNLOCK);
        platform.lines.clear();
      }
      state.SetBytesProcessed(bytes);
      if (tcp) DevMon_WriteCommand(DEVMON_CMD_UNLOCK);
      DevMon_Close();
    }
    dm::SetUsbDriver(nullptr);
  }
  server.Stop();
  serving.join();
}

void BM_LoopbackRawColourPage(benchmark::State& state) { ScanPages(state, 0); }
BENCHMARK(BM_LoopbackRawColourPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LoopbackJpegColourPage(benchmark::State& state) { ScanPages(state, 0x10); }
BENCHMARK(BM_LoopbackJpegColourPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LoopbackTcpRawColourPage(benchmark::State& state) { ScanPages(state, 0, true); }
BENCHMARK(BM_LoopbackTcpRawColourPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LoopbackTcpJpegColourPage(benchmark::State& state) { ScanPages(state, 0x10, true); }
BENCHMARK(BM_LoopbackTcpJpegColourPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
