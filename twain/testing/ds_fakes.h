// Fakes of the data source core's seams, and a bench that builds the object
// graph over them and sends triplets through the entry's rules.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/ds.h"
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/ds_services.h"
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
  void ShowMessage(UINT textId, uint32_t style) override { messages.emplace_back(textId, style); }
  void SleepMs(uint32_t ms) override { sleeps.push_back(ms); }
  DiskSpace WindowsDriveSpace() override { return space; }
  std::string HostExecutablePath() override { return hostPath; }
  CRegistryAccess& Registry() override { return registry; }
  bool NotifySourceManager(TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg) override;
  // Code pages and files are the build's own (real files).
  std::string ToAnsi(const std::wstring& text) override { return DefaultDsPlatform().ToAnsi(text); }
  std::wstring FromAnsi(const std::string& text) override { return DefaultDsPlatform().FromAnsi(text); }
  bool CreateFileIfMissing(const std::wstring& path) override;

  std::vector<std::pair<UINT, uint32_t>> messages;
  std::vector<uint32_t> sleeps;
  std::vector<TW_UINT16> notifications;
  std::vector<std::pair<TW_UINT32, TW_UINT32>> notifiedIds;  // own Id, application Id
  DiskSpace space = {1000000000000ull, 1000000000000ull};
  std::string hostPath = "C:\\Program Files\\Scan App\\scanapp.exe";
  CFakeRegistry registry;
  bool failFileCreation = false;
  std::vector<std::wstring> filesAsked;  // names given to CreateFileIfMissing
  // Called with each notification, as a source manager that calls the
  // application back at once would.
  std::function<void(TW_UINT16)> onNotify;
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
};

// Device commands with a call log ("abort", "cmd 70", "close") and scripted
// answers.
class CFakeDevice : public CDeviceCommands {
 public:
  int AbortScanEx() override;
  int WriteCommand(int command) override;
  int Close() override;
  // How often the log holds `call`.
  int Count(const std::string& call) const;

  std::vector<std::string> calls;
  int paperCheckAnswer = 1;  // answer to command 70
};

// The main dialog as the core sees it; its calls go to a log.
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
  std::vector<std::string>* log = nullptr;
};

class CFakeDialog : public CMainDialogLink {
 public:
  explicit CFakeDialog(const FakeDialogScript& script) : m_script(script) {}
  void ClearBusy() override { Log("clear busy"); }
  void CloseProgress() override { Log("close progress"); }
  void EnableDialog(bool enable) override { Log(enable ? "enable" : "disable"); }
  void Activate() override { Log("activate"); }
  int GetScanSource() override { return m_script.scanSource; }
  void ShowDeviceError(int operation, int status) override;
  int SetupDeviceForScan(bool full) override;
  uint32_t OutputPixels() override { return m_script.outputPixels; }
  uint32_t OutputLines() override { return m_script.outputLines; }
  int GetResolutionDpi() override { return m_script.dpi; }
  int GetImageType() override { return m_script.imageType; }
  int GetRotation() override { return m_script.rotation; }
  void MarkCloseOnActivation() override { Log("close on activation"); }
  void SetTopMostForHost(bool on) override { Log(on ? "topmost on" : "topmost off"); }
  int ScanWithoutUI() override;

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

// Resets the process-wide flags of the core and the capability values to
// their values at load.
void ResetDsGlobals();

// The object graph over the fakes; the seams are restored when it goes.
class DsBench {
 public:
  DsBench();
  ~DsBench();
  DsBench(const DsBench&) = delete;
  DsBench& operator=(const DsBench&) = delete;

  CDsAssistor& assistor() const { return *g_pDsAssistor; }
  // Through the entry's rules, from the bench's application by default.
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);
  TW_UINT16 CallFrom(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data);
  TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, void* data) { return Call(DG_CONTROL, dat, msg, data); }
  // Brings the source to `state` the way an application does (open, enable
  // with user interface), then sets 600 or 700 directly.
  void PutInState(TW_UINT16 state);

  CFakePlatform platform;
  CFakeGlobalMemory memory;
  CFakeDevice device;
  CFakeUIFactory ui;
  TW_IDENTITY app = {};       // the application, Id 7
  TW_IDENTITY assigned = {};  // the source's identity as the manager completes it, Id 11
  CDS* ds = nullptr;
};
