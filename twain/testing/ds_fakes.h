// Fakes of the data source core's seams, and a bench that builds the object
// graph over them and sends triplets through the entry's rules.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/ds.h"
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "core/scan_device.h"
#include "core/scan_transfer.h"
#include "core/global_memory.h"
#include "core/ui_factory.h"

// Registry keys and values in memory. Keys exist only when added.
class CFakeRegistry : public CRegistryAccess {
 public:
  struct Value {
    uint32_t type = 0;
    std::vector<uint8_t> data;
  };
  void AddKey(RegRoot root, const std::string& path);
  void SetValue(RegRoot root, const std::string& path, const std::string& name, uint32_t type,
                std::vector<uint8_t> data);
  void SetDword(RegRoot root, const std::string& path, const std::string& name, uint32_t value);
  const Value* Find(RegRoot root, const std::string& path, const std::string& name) const;
  // DWORD contents of a value, or -1 when it is missing or not 4 bytes.
  int64_t Dword(RegRoot root, const std::string& path, const std::string& name) const;

  void* OpenKey(RegRoot root, const std::string& path, bool forSetting) override;
  bool QueryValue(void* key, const std::string& name, uint32_t* type, void* data, uint32_t* size) override;
  bool SetValue(void* key, const std::string& name, uint32_t type, const void* data, uint32_t size) override;
  void CloseKey(void* key) override;

  int openKeys = 0;  // opened and not yet closed
  int writes = 0;

 private:
  struct Key {
    std::map<std::string, Value> values;
    bool writable = false;
  };
  static std::string KeyName(RegRoot root, const std::string& path);
  std::map<std::string, Key> m_keys;
};

class CFakePlatform : public CDsPlatform {
 public:
  void ShowMessage(UINT textId, uint32_t style, void* owner) override {
    messages.emplace_back(textId, style);
    messageOwners.push_back(owner);
    if (onMessage) onMessage(textId);
  }
  std::vector<void*> messageOwners;           // the owner each box was given
  std::function<void(UINT)> onMessage;        // runs inside the box (the application's messages)
  void SleepMs(uint32_t ms) override { sleeps.push_back(ms); }
  DiskSpace WindowsDriveSpace() override { return space; }
  std::string HostExecutablePath() override { return hostPath; }
  CRegistryAccess& Registry() override { return registry; }
  bool NotifySourceManager(TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg) override;
  // Code pages are the build's own; files are real ones unless filesInMemory.
  std::string ToAnsi(const std::wstring& text) override { return DefaultDsPlatform().ToAnsi(text); }
  std::wstring FromAnsi(const std::string& text) override { return DefaultDsPlatform().FromAnsi(text); }
  bool CreateFileIfMissing(const std::wstring& path) override;
  void PumpMessages(PumpFilter filter) override;
  // A folder of the test's own under the system's temporary folder.
  std::filesystem::path TransferFolder() override { return transferFolder; }
  std::optional<DiskSpace> FolderSpace(const std::filesystem::path& folder) override;
  // With filesInMemory the transfer's temporary file is a buffer.
  std::unique_ptr<CTransferTempFile> OpenTransferTempFile(const std::filesystem::path& path) override;

  std::vector<std::pair<UINT, uint32_t>> messages;
  std::vector<uint32_t> sleeps;
  std::vector<TW_UINT16> notifications;
  std::vector<std::pair<TW_UINT32, TW_UINT32>> notifiedIds;  // own Id, application Id
  DiskSpace space = {1000000000000ull, 1000000000000ull};
  std::string hostPath = "C:\\Program Files\\Scan App\\scanapp.exe";
  CFakeRegistry registry;
  bool failFileCreation = false;
  std::vector<std::wstring> filesAsked;  // names given to CreateFileIfMissing
  // Files CreateFileIfMissing makes are only names in memoryFiles, and the
  // transfer's temporary files are buffers (fuzz targets, whose names come
  // from the input, touch no file system).
  bool filesInMemory = false;
  std::set<std::wstring> memoryFiles;
  // Called with each notification, as a source manager that calls the
  // application back at once would.
  std::function<void(TW_UINT16)> onNotify;
  // Pumps inside long operations, and what each pump runs (the
  // application's handlers, as the host's message loop would run them).
  std::vector<PumpFilter> pumps;
  std::function<void()> onPump;
  std::filesystem::path transferFolder;
  std::vector<std::filesystem::path> spaceAsked;  // folders given to FolderSpace
  int tempFilesInMemory = 0;  // temporary files made as buffers
  std::optional<DiskSpace> folderSpace = DiskSpace{1000000000000ull, 1000000000000ull};
};

// Exact-size blocks (see CHeapGlobalMemory) with failures on demand.
class CFakeGlobalMemory : public CHeapGlobalMemory {
 public:
  TW_HANDLE Alloc(size_t size) override;
  void* Lock(TW_HANDLE handle) override;
  // A block holding exactly `size` bytes from `bytes`, as an application
  // would send it.
  TW_HANDLE Make(const void* bytes, size_t size);

  bool failAlloc = false;
  bool failLock = false;
  int failAllocsOver = -1;  // >= 0: allocations above that many bytes fail
  int failNextBigAllocs = 0;  // how many of them fail (then they succeed again)
  int passBigAllocs = 0;      // how many of them succeed before those failures
};

// A scanner with a call log ("open", "cmd 70", "start", "abort", "close")
// and scripted answers.
class CFakeDevice : public CScanDevice {
 public:
  int32_t LocateMFP(const char* address, const char* community) override;
  int32_t Open() override;
  int32_t Close() override;
  int32_t WriteCommand(int32_t command) override;
  // Logged as "set" and "get"; GetScanParameter answers devicePixels and
  // deviceLines.
  int32_t SetScanParameter(int32_t xDpi, int32_t yDpi, int32_t mode, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           int32_t threshold, int32_t source) override;
  int32_t GetScanParameter(int32_t* pixels, int32_t* lines) override;
  int32_t StartScan() override;
  int32_t AbortScanEx() override;
  // Line n of the page: the bytes PageByte(n, i), or the answer readFailure
  // from line readFailsAt on.
  int32_t ReadScanData(uint8_t* buffer, int32_t count, int32_t* bytesOut, int32_t* side) override;
  int32_t SetScanAdjustment(uint32_t media, uint32_t filter, uint32_t descreen, const RgbCurveTable* table) override;
  int32_t SetScanParameterAdj(uint32_t media, uint32_t filter, uint32_t descreen,
                              const ScanAdjustBlock* block) override;
  void SetStretchScales(float scale) override { stretch = scale; }
  // How often the log holds `call`.
  int Count(const std::string& call) const;
  static uint8_t PageByte(uint32_t line, uint32_t index) {
    return static_cast<uint8_t>(line * 7 + index * 13 + (index >> 8) + 1);
  }

  std::vector<std::string> calls;  // every call but the line reads
  int paperCheckAnswer = 1;        // answer to command 70
  int openAnswer = 0;
  int lockAnswer = 0;              // answer to command 20
  int startAnswer = 100;
  int setAnswer = 0;               // answer to SetScanParameter
  int32_t devicePixels = 0, deviceLines = 0;
  float stretch = 1.0f;
  uint32_t linesRead = 0;
  int64_t readFailsAt = -1;
  int readFailure = -5;
  // Called after each logged call (and after each line read, as "read"):
  // a test's stand-in for what the user or the application does meanwhile.
  std::function<void(const std::string&)> onCall;

 private:
  void Note(std::string call);
};

// The main dialog as the core sees it; its calls go to a log. The page's
// sizes and the pending device set-up are what the dialog's set-up would
// have put into the transfer record; a new dialog puts them there.
struct FakeDialogScript {
  int scanSource = kScanSourceGlass;
  uint32_t outputPixels = 2550;
  uint32_t outputLines = 3300;
  int dpi = 300;
  int imageType = 2;
  int rotation = 0;
  int setupResult = 0;
  int scanWithoutUIResult = 0;  // 0: tells the application a transfer is ready
  bool takesEvents = false;
  // The scan job: 1200-dpi counts (0: the output counts), the progress
  // percentage at which the user cancels (-1: never).
  uint32_t devicePixels = 0;
  uint32_t deviceLines = 0;
  int cancelAtPercent = -1;
  bool deviceSetupPending = false;
  std::vector<std::string>* log = nullptr;
};

class CFakeDialog : public CMainDialogLink {
 public:
  explicit CFakeDialog(const FakeDialogScript& script);
  void ClearBusy() override { Log("clear busy"); }
  void CloseProgress() override { Log("close progress"); }
  void EnableDialog(bool enable) override { Log(enable ? "enable" : "disable"); }
  void Activate() override { Log("activate"); }
  int GetScanSource() override { return m_script.scanSource; }
  // Logged; a failure stops the device (abort, release, close, once) as
  // the real dialog's message does.
  void ShowDeviceError(int operation, int status) override;
  int SetupDeviceForScan(bool full) override;
  int GetResolutionDpi() override { return m_script.dpi; }
  int GetImageType() override { return m_script.imageType; }
  int GetRotation() override { return m_script.rotation; }
  void MarkCloseOnActivation() override { Log("close on activation"); }
  void SetTopMostForHost(bool on) override { Log(on ? "topmost on" : "topmost off"); }
  int ScanWithoutUI() override;
  void ShowProgress() override { Log("show progress"); }
  // Records the transfer's progress; 1 from cancelAtPercent on, with
  // g_bScanStopped set as the progress dialog's Cancel sets it.
  int ShowTransferProgress() override;
  void ClearActivationMarks() override { Log("clear marks"); }
  void EraseLineEdges(uint8_t*, uint32_t, uint32_t) override { ++erasedLines; }

  int lastProgress = -1;
  uint32_t erasedLines = 0;

 private:
  void Log(const std::string& s) {
    if (m_script.log) m_script.log->push_back(s);
  }
  FakeDialogScript m_script;
};

// Makes CUIImps that hold a CFakeDialog following `script`.
class CFakeUIFactory : public CUIFactory {
 public:
  int CreateUIImp(CUIImp** out) override;

  FakeDialogScript script;
  std::vector<std::string> log;  // the dialogs' calls, and "created", "destroyed"
  bool failCreateImp = false;
  bool failCreateUI = false;
  int liveDialogs = 0;
};

// The packed lines of a bitmap block (rows bottom-up, colour blue, green,
// red) in the device's order: top line first, colour red first.
std::vector<uint8_t> LinesOfDib(const uint8_t* block, int imageType, uint32_t pixels, uint32_t lines);

// Resets the process-wide flags of the core and the capability values to
// their values at load.
void ResetDsGlobals();

// A condition code the triplet tables set before each call: a call that
// leaves it there set none of its own.
constexpr TW_UINT16 kMarker = 16;
// The source's states, in the order of the triplet tables' columns.
constexpr TW_UINT16 kStates[] = {300, 400, 500, 600, 700};

// The object graph over the fakes; the seams are restored when it goes.
class DsBench {
 public:
  // Without the transfer folder (fuzz targets, which touch no file system)
  // a transfer that needs its temporary file fails as on a full disk.
  explicit DsBench(bool withTransferFolder = true);
  ~DsBench();
  DsBench(const DsBench&) = delete;
  DsBench& operator=(const DsBench&) = delete;

  CDsAssistor& assistor() const { return *g_pDsAssistor; }
  // The main dialog while the source is enabled, else null.
  CFakeDialog* dialog() const;
  // Through the entry's rules, from the bench's application by default.
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);
  TW_UINT16 CallFrom(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);
  TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, void* data) { return Call(DG_CONTROL, dat, msg, data); }
  // Brings the source to `state` the way an application does (open, enable
  // with user interface), then sets 600 or 700 directly with the scan job
  // pending.
  void PutInState(TW_UINT16 state);
  // A ready transfer (state 600) of a `pixels` x `lines` page of `imageType`.
  void PutPageReady(int imageType, uint32_t pixels, uint32_t lines, int dpi = 300, int rotation = 0);

  CFakePlatform platform;
  CFakeGlobalMemory memory;
  CFakeDevice device;
  CFakeUIFactory ui;
  TW_IDENTITY app = {};       // the application, Id 7
  TW_IDENTITY assigned = {};  // the source's identity as the manager completes it, Id 11
  CDS* ds = nullptr;
};
