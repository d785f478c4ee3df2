/*
 * Stands in for the registry, platform, global memory, scanner and dialogs behind the data source
 * core, taking scripted answers from public fields and recording calls in logs and counters.
 * DsBench installs the fakes as process-wide seams, builds the source over them and sends triplets
 * in through AnswerTriplet; the core's calls then land in the fakes, whose records a test reads
 * afterwards. The core's flags and current transfer are process-wide too, so benches must not
 * overlap: constructor and destructor both reset that state.
 */
#include "testing/ds_fakes.h"

#include <cstring>
#include <new>

#include "core/acquisition.h"
#include "core/capabilities.h"
#include "core/device_errors.h"
#include "core/ds_entry.h"
#include "core/ds_globals.h"
#include "core/facades.h"
#include "core/host_flags.h"
#include "core/data_folder.h"

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

std::string CFakeRegistry::KeyName(RegRoot root, const std::string& path) {
  // Names are compared exactly, so paths that differ only in case are different keys here.
  return (root == RegRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + path;
}

// Indexing the map creates an empty key when it is missing and leaves the values of an existing
// key alone.
void CFakeRegistry::AddKey(RegRoot root, const std::string& path) { m_keys[KeyName(root, path)]; }

void CFakeRegistry::SetValue(RegRoot root, const std::string& path, const std::string& name, uint32_t type,
                             std::vector<uint8_t> data) {
  // Test set-up path: it creates the key when needed and ignores the writable flag. It does not
  // raise `writes`, which counts only what goes through an opened key.
  m_keys[KeyName(root, path)].values[name] = Value{type, std::move(data)};
}

void CFakeRegistry::SetDword(RegRoot root, const std::string& path, const std::string& name, uint32_t value) {
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  SetValue(root, path, name, kRegDword, bytes);
}

const CFakeRegistry::Value* CFakeRegistry::Find(RegRoot root, const std::string& path, const std::string& name) const {
  auto key = m_keys.find(KeyName(root, path));
  if (key == m_keys.end()) return nullptr;
  auto value = key->second.values.find(name);
  return value == key->second.values.end() ? nullptr : &value->second;
}

int64_t CFakeRegistry::Dword(RegRoot root, const std::string& path, const std::string& name) const {
  const Value* v = Find(root, path, name);
  // The type is not looked at, only the size. The wide return type keeps a stored 0xFFFFFFFF
  // (4294967295) apart from the -1 for a missing value.
  if (!v || v->data.size() != 4) return -1;
  uint32_t d;
  std::memcpy(&d, v->data.data(), 4);
  return d;
}

// The handle is the address of the map's own entry, which std::map does not move when other keys
// are added. Write access is kept in the key, not in the handle, so the latest open decides it for
// all handles to that key.
void* CFakeRegistry::OpenKey(RegRoot root, const std::string& path, bool forSetting) {
  auto key = m_keys.find(KeyName(root, path));
  if (key == m_keys.end()) return nullptr;
  ++openKeys;
  key->second.writable = forSetting;
  return &key->second;
}

bool CFakeRegistry::QueryValue(void* key, const std::string& name, uint32_t* type, void* data, uint32_t* size) {
  auto& values = static_cast<Key*>(key)->values;
  auto value = values.find(name);
  if (value == values.end()) return false;
  // The caller's room must be saved before *size is overwritten with the value's real size. A
  // 4-byte value asked for with *size 2 answers false with *size 4 and copies nothing, so the
  // caller learns how much to allocate.
  uint32_t room = *size;
  *type = value->second.type;
  *size = static_cast<uint32_t>(value->second.data.size());
  if (value->second.data.size() > room) return false;
  if (!value->second.data.empty()) std::memcpy(data, value->second.data.data(), value->second.data.size());
  return true;
}

bool CFakeRegistry::SetValue(void* key, const std::string& name, uint32_t type, const void* data, uint32_t size) {
  Key* k = static_cast<Key*>(key);
  if (!k->writable) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  k->values[name] = Value{type, std::vector<uint8_t>(bytes, bytes + size)};
  ++writes;
  return true;
}

// Only the count changes; the entry stays in the map. A count other than zero after a test shows
// unbalanced opens and closes.
void CFakeRegistry::CloseKey(void*) { --openKeys; }

// ---------------------------------------------------------------------------
// Platform and device
// ---------------------------------------------------------------------------

bool CFakePlatform::NotifySourceManager(TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg) {
  // Recorded before the callback runs, so a callback that calls back into the source already finds
  // this notification in the lists.
  notifications.push_back(msg);
  notifiedIds.emplace_back(own->Id, app->Id);
  if (onNotify) onNotify(msg);
  return true;
}

bool CFakePlatform::CreateFileIfMissing(const std::wstring& path) {
  // The name is recorded even when the creation is told to fail, and that failure comes before any
  // real file is touched.
  filesAsked.push_back(path);
  if (failFileCreation) return false;
  if (!filesInMemory) return DefaultDsPlatform().CreateFileIfMissing(path);
  if (path.empty()) return false;
  memoryFiles.insert(path);
  return true;
}

void CFakePlatform::PumpMessages(PumpFilter filter) {
  pumps.push_back(filter);
  if (onPump) onPump();
}

std::optional<DiskSpace> CFakePlatform::FolderSpace(const std::filesystem::path& folder) {
  spaceAsked.push_back(folder);
  return folderSpace;
}

namespace {

// Writes go to the end whatever the read position is; Rewind moves only the reading. A file is
// therefore written, rewound and read back in order.
class CMemoryTempFile : public CTransferTempFile {
 public:
  bool Write(const uint8_t* data, uint64_t size) override {
    m_bytes.insert(m_bytes.end(), data, data + size);
    return true;
  }
  bool Read(uint8_t* data, uint64_t size) override {
    // m_at never passes the buffer's size, so the subtraction cannot wrap. A read is all or
    // nothing: with 10 bytes held and 8 read, asking for 4 fails and the position stays at 8.
    if (size > m_bytes.size() - m_at) return false;
    std::memcpy(data, m_bytes.data() + m_at, static_cast<size_t>(size));
    m_at += static_cast<size_t>(size);
    return true;
  }
  bool Rewind() override {
    m_at = 0;
    return true;
  }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_at = 0;
};

}  // namespace

std::unique_ptr<CTransferTempFile> CFakePlatform::OpenTransferTempFile(const std::filesystem::path& path) {
  if (!filesInMemory) return CDsPlatform::OpenTransferTempFile(path);
  ++tempFilesInMemory;
  return std::make_unique<CMemoryTempFile>();
}

TW_HANDLE CFakeGlobalMemory::Alloc(size_t size) {
  if (failAlloc) return nullptr;
  // The counters move only for sizes above the limit. With failAllocsOver 1000, passBigAllocs 1
  // and failNextBigAllocs 2, the first request over 1000 bytes succeeds, the next two fail and
  // later ones succeed; a request of exactly 1000 is not counted.
  if (failAllocsOver >= 0 && size > static_cast<size_t>(failAllocsOver) && failNextBigAllocs > 0) {
    if (passBigAllocs > 0) {
      --passBigAllocs;
    } else {
      --failNextBigAllocs;
      return nullptr;
    }
  }
  return CHeapGlobalMemory::Alloc(size);
}

void* CFakeGlobalMemory::Lock(TW_HANDLE handle) { return failLock ? nullptr : CHeapGlobalMemory::Lock(handle); }

TW_HANDLE CFakeGlobalMemory::Make(const void* bytes, size_t size) {
  // The base class is named outright so that failAlloc and failLock do not apply: a test can build
  // its input block while the core's own allocations are set to fail.
  TW_HANDLE handle = CHeapGlobalMemory::Alloc(size);
  if (!handle) return nullptr;
  void* to = CHeapGlobalMemory::Lock(handle);
  if (size) std::memcpy(to, bytes, size);
  Unlock(handle);
  return handle;
}

int32_t CFakeDevice::LocateMFP(const char* address, const char*) {
  Note(std::string("locate ") + address);
  return 0;
}

int32_t CFakeDevice::Open() {
  Note("open");
  return openAnswer;
}

int32_t CFakeDevice::AbortScanEx() {
  Note("abort");
  return 0;
}

int32_t CFakeDevice::WriteCommand(int32_t command) {
  Note("cmd " + std::to_string(command));
  return command == kCommandPaperLoaded ? paperCheckAnswer : command == kCommandReserve ? lockAnswer : 0;
}

int32_t CFakeDevice::Close() {
  Note("close");
  return 0;
}

int32_t CFakeDevice::SetScanParameter(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  Note("set");
  return setAnswer;
}

int32_t CFakeDevice::GetScanParameter(int32_t* pixels, int32_t* lines) {
  Note("get");
  *pixels = devicePixels;
  *lines = deviceLines;
  return 0;
}

int32_t CFakeDevice::SetScanAdjustment(uint32_t, uint32_t, uint32_t, const RgbCurveTable*) {
  Note("adjust");
  return 0;
}

int32_t CFakeDevice::SetScanParameterAdj(uint32_t, uint32_t, uint32_t, const ScanAdjustBlock*) {
  Note("adjust-block");
  return 0;
}

int32_t CFakeDevice::StartScan() {
  Note("start");
  return startAnswer;
}

int32_t CFakeDevice::ReadScanData(uint8_t* buffer, int32_t count, int32_t* bytesOut, int32_t*) {
  const uint32_t line = linesRead++;
  if (onCall) onCall("read");
  if (readFailsAt >= 0 && line >= readFailsAt) return readFailure;
  for (int32_t i = 0; i < count; ++i) buffer[i] = PageByte(line, static_cast<uint32_t>(i));
  if (bytesOut) *bytesOut = count;
  return 0;
}

// The entry is logged first, so Count inside the callback includes the current call.
void CFakeDevice::Note(std::string call) {
  calls.push_back(call);
  if (onCall) onCall(call);
}

int CFakeDevice::Count(const std::string& call) const {
  int n = 0;
  for (const auto& c : calls) n += c == call;
  return n;
}

// ---------------------------------------------------------------------------
// User interface
// ---------------------------------------------------------------------------

// As the real dialog's message does: a failure stops the device in force.
void CFakeDialog::ShowDeviceError(int operation, int status) {
  Log("device error " + std::to_string(operation) + " " + std::to_string(status));
  DeviceErrorStringId(operation, status, DeviceBinding());
}

CFakeDialog::CFakeDialog(const FakeDialogScript& script) : m_script(script) {
  CScanTransfer& transfer = CurrentTransfer();
  transfer.SetOutputSize(script.outputPixels, script.outputLines);
  // Each device count falls back to its output count on its own: devicePixels 0 with outputPixels
  // 2550 gives 2550, whatever deviceLines holds.
  transfer.SetDeviceSize(script.devicePixels ? script.devicePixels : script.outputPixels,
                         script.deviceLines ? script.deviceLines : script.outputLines);
  transfer.SetDeviceSetupPending(script.deviceSetupPending);
}

int CFakeDialog::SetupDeviceForScan(bool full) {
  Log(full ? "setup full" : "setup geometry");
  return m_script.setupResult;
}

int CFakeDialog::ShowTransferProgress() {
  const int percent = CurrentTransfer().ProgressPercent();
  lastProgress = percent;
  // With cancelAtPercent 50, a progress of 49 goes on and 50 cancels; 0 cancels at the first
  // report.
  if (m_script.cancelAtPercent < 0 || percent < m_script.cancelAtPercent) return 0;
  g_bScanStopped = 1;  // as the progress dialog's Cancel does
  return 1;
}

int CFakeDialog::ScanWithoutUI() {
  Log("scan without ui");
  if (m_script.scanWithoutUIResult == 0 && g_pDsAssistor) g_pDsAssistor->SendXferReady();
  return m_script.scanWithoutUIResult;
}

namespace {

// Owns its dialog and writes to the factory's log and counter up to its destruction, so the
// factory must outlive it.
class CFakeUIImp : public CUIImp {
 public:
  explicit CFakeUIImp(CFakeUIFactory* factory) : m_factory(factory) {}
  ~CFakeUIImp() override { DestroyUI(); }
  int ShowUI(int showCommand) override {
    m_factory->log.push_back("show " + std::to_string(showCommand));
    return m_pDialog ? 0 : 1;
  }
  int DestroyUI() override {
    // The null check lets an explicit DestroyUI be followed by the destructor's: the dialog is
    // counted down and logged once.
    if (m_pDialog) {
      delete m_pDialog;
      m_pDialog = nullptr;
      --m_factory->liveDialogs;
      m_factory->log.push_back("destroyed");
    }
    return 1;
  }
  int ProcessEvent(void*) override { return m_pDialog && m_factory->script.takesEvents ? 0 : 1; }
  int CreateUI(CDsProxy*, TW_HANDLE) override {
    if (m_factory->failCreateUI) return 1;
    // The dialog gets its own copy of the script, so later changes to the factory's script reach
    // only the next dialog, apart from takesEvents, which ProcessEvent reads from the factory.
    FakeDialogScript script = m_factory->script;
    script.log = &m_factory->log;
    m_pDialog = new CFakeDialog(script);
    ++m_factory->liveDialogs;
    m_factory->log.push_back("created");
    return 0;
  }

 private:
  CFakeUIFactory* m_factory;
};

}  // namespace

int CFakeUIFactory::CreateUIImp(CUIImp** out) {
  if (failCreateImp) return 1;
  *out = new CFakeUIImp(this);
  return 0;
}

// ---------------------------------------------------------------------------
// Bench
// ---------------------------------------------------------------------------

std::vector<uint8_t> LinesOfDib(const uint8_t* block, int imageType, uint32_t pixels, uint32_t lines) {
  const DibLayout d = DibLayoutFor(imageType, pixels, lines);
  const uint8_t* rows = block + DibLayout::kHeaderBytes + d.paletteBytes;
  std::vector<uint8_t> page(d.lineBytes * lines);
  for (uint32_t y = 0; y < lines; ++y) {
    uint8_t* line = page.data() + y * d.lineBytes;
    std::memcpy(line, rows + uint64_t{lines - 1 - y} * d.stride, d.lineBytes);
    if (imageType == 2)
      for (uint64_t x = 0; x + 2 < d.lineBytes; x += 3) std::swap(line[x], line[x + 2]);
  }
  return page;
}

// A process-wide flag that is not reset here carries over from one test to the next. The transfer
// record is assigned in place, so references to it stay valid.
void ResetDsGlobals() {
  g_bNoUI = 0;
  g_bDeviceClosed = 0;
  g_bScanStopped = 0;
  g_bKeepOpenAfterTransfer = 1;
  g_scanJobPending = 0;
  CurrentTransfer() = CScanTransfer();
  g_bMemXferActive = 0;
  g_transfersRunning = 0;
  std::memset(g_hostProductName, 0, sizeof g_hostProductName);
  g_uiLangId = 1033;
  g_msgBoxRtlFlag = 0;
  g_defaultMetric = 1;
  g_bOfficeHost = g_bAlignWidthHost = g_bGeometryFirstHost = g_bPhotoshopHost = 0;
  g_bPhotoshopTopMost = g_bPhotoshopCS2 = g_bTwainClientHost = g_bToolboxHost = 0;
  g_bIEditHost = g_bIEditUnderscoreHost = 0;
  RestoreCapabilityValuesAtLoad();
}

DsBench::DsBench(bool withTransferFolder) {
  // The reset comes first and the seams are set before CreateDS, so whatever the source asks for
  // while it is built already reaches the fakes.
  ResetDsGlobals();
  SetDsPlatform(&platform);
  SetGlobalMemory(&memory);
  SetDeviceBinding(&device);
  CFakeUI::SetFactoryForTesting(&ui);
  app.Id = 7;
  app.ProtocolMajor = 1;
  app.ProtocolMinor = 9;
  std::strcpy(app.ProductName, "Bench Application");
  FillInitialIdentity(&assigned);
  // Set after the fill, so the Id is 11 whatever the fill put there.
  assigned.Id = 11;
  CScannerTemplate scannerTemplate(RUNTIME_CLASS(CFakeScanner), RUNTIME_CLASS(CFakeUI), RUNTIME_CLASS(CDsAssistor));
  ds = scannerTemplate.CreateDS();
  if (!withTransferFolder) return;
  platform.transferFolder =
      std::filesystem::temp_directory_path() / ("vx-twain-bench-" + std::to_string(ProcessTag()));
  std::error_code ignored;
  std::filesystem::create_directories(platform.transferFolder, ignored);
}

DsBench::~DsBench() {
  // The source goes first, while the fakes are still installed, because its teardown may still
  // call them.
  delete ds;
  CFakeUI::SetFactoryForTesting(nullptr);
  SetDeviceBinding(nullptr);
  SetGlobalMemory(nullptr);
  SetDsPlatform(nullptr);
  ResetDsGlobals();
  std::error_code ignored;
  // Deletes whatever folder transferFolder names by now, with its contents; an empty path removes
  // nothing.
  std::filesystem::remove_all(platform.transferFolder, ignored);
}

CFakeDialog* DsBench::dialog() const {
  return dynamic_cast<CFakeDialog*>(g_pDsAssistor ? g_pDsAssistor->MainDialog() : nullptr);
}

TW_UINT16 DsBench::CallFrom(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  TwainTriplet t = {origin, dg, dat, msg, data};
  return AnswerTriplet(ds, &t);
}

TW_UINT16 DsBench::Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  return CallFrom(&app, dg, dat, msg, data);
}

void DsBench::PutPageReady(int imageType, uint32_t pixels, uint32_t lines, int dpi, int rotation) {
  // The script must be filled before the source is enabled, since the dialog copies it when it is
  // created.
  ui.script.imageType = imageType;
  ui.script.outputPixels = pixels;
  ui.script.outputLines = lines;
  ui.script.dpi = dpi;
  ui.script.rotation = rotation;
  PutInState(kStateXferReady);
}

void DsBench::PutInState(TW_UINT16 state) {
  // The steps add up: state 600 opens, enables and then sets the state. Their return codes are not
  // checked, and they are sent whatever state the source is in, so start from a fresh bench.
  if (state >= kStateOpen) {
    // A copy is passed, so the open call cannot change `assigned`.
    TW_IDENTITY id = assigned;
    Control(DAT_IDENTITY, MSG_OPENDS, &id);
  }
  if (state >= kStateEnabled) {
    TW_USERINTERFACE shown = {1, 0, nullptr};
    Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown);
  }
  if (state >= kStateXferReady) {
    assistor().SetState(state);
    g_scanJobPending = 1;  // as the Scan button leaves it
  }
}
