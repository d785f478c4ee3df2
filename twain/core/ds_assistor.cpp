#include "core/ds_assistor.h"

#include <cstring>
#include <new>

#include "core/capabilities.h"
#include "core/ds_globals.h"
#include "core/string_ids.h"
#include "core/ds_services.h"
#include "core/facades.h"
#include "core/host_flags.h"

IMPLEMENT_DYNCREATE(CDsAssistor, CObject)

uint8_t* g_pScanWorkBuffer = nullptr;

namespace {

void CopyText(char* to, size_t size, const char* text) {
  std::memset(to, 0, size);
  std::strncpy(to, text, size - 1);
}

}  // namespace

void FillInitialIdentity(TW_IDENTITY* id) {
  std::memset(id, 0, sizeof *id);
  id->Id = 0;
  id->Version.MajorNum = 1;
  id->Version.MinorNum = 11;
  id->Version.Language = TWLG_USA;
  id->Version.Country = TWCY_USA;
  CopyText(id->Version.Info, sizeof id->Version.Info, " 1.011");
  id->ProtocolMajor = 1;
  id->ProtocolMinor = 8;
  id->SupportedGroups = DG_CONTROL | DG_IMAGE;
  CopyText(id->Manufacturer, sizeof id->Manufacturer, "Orvex Co., Ltd.");
  CopyText(id->ProductFamily, sizeof id->ProductFamily, "TWAIN");
  CopyText(id->ProductName, sizeof id->ProductName, "ORVEX LX 300SC (TWAIN)");
}

CDsAssistor::CDsAssistor() {
  g_bOfficeHost = 0;
  if (!g_pScanWorkBuffer) g_pScanWorkBuffer = new (std::nothrow) uint8_t[kScanWorkBufferSize];
  m_pWorkBuffer = new (std::nothrow) uint8_t[kAssistorBufferSize];
  m_pWorkCursor = m_pWorkBuffer;
  // Without its buffers the source still answers its identity and state,
  // but refuses to open (MSG_OPENDS answers TWCC_LOWMEMORY).
  if (!HasWorkBuffers()) DsPlatform().ShowMessage(IDS_NO_MEMORY_OR_DISK, kMbIconError);
  FillInitialIdentity(&m_ownIdentity);
  std::memset(&m_appIdentity, 0, sizeof m_appIdentity);
  m_state = kStateLoaded;
  CopyResolutionCapsToScanGlobals();
}

CDsAssistor::~CDsAssistor() {
  delete[] m_pWorkBuffer;
  delete[] g_pScanWorkBuffer;
  g_pScanWorkBuffer = nullptr;
  if (g_pDsAssistor == this) g_pDsAssistor = nullptr;
}

int CDsAssistor::AttachScanner(CFakeScanner* scanner) {
  m_pScanner = scanner;
  return 1;
}

int CDsAssistor::AttachUI(CFakeUI* ui) {
  m_pUI = ui;
  return 1;
}

CMainDialogLink* CDsAssistor::MainDialog() const { return m_pUI ? m_pUI->GetMainDialog() : nullptr; }

TW_UINT16 CDsAssistor::Fail(TW_UINT16 conditionCode) noexcept {
  m_conditionCode = conditionCode;
  return TWRC_FAILURE;
}

// ---------------------------------------------------------------------------
// DAT_IDENTITY
// ---------------------------------------------------------------------------

TW_UINT16 CDsAssistor::GetIdentity(TwainTriplet* t) {
  if (!t->data) return Fail(TWCC_BADVALUE);
  CDsPlatform& platform = DsPlatform();
  ApplyOfficeAdjustment(platform.HostExecutablePath(), platform.Registry());
  std::memcpy(t->data, &m_ownIdentity, sizeof m_ownIdentity);
  return TWRC_SUCCESS;
}

TW_UINT16 CDsAssistor::OpenDS(TwainTriplet* t) {
  if (m_state != kStateLoaded) return Fail(TWCC_SEQERROR);
  if (!t->origin || !t->data) return Fail(TWCC_BADVALUE);
  if (!HasWorkBuffers()) return Fail(TWCC_LOWMEMORY);
  ClassifyHost(DsPlatform().HostExecutablePath());
  std::memcpy(&m_appIdentity, t->origin, sizeof m_appIdentity);
  ++m_sessionCount;
  std::memcpy(&m_ownIdentity, t->data, sizeof m_ownIdentity);
  std::memcpy(g_hostProductName, m_appIdentity.ProductName, sizeof g_hostProductName);
  g_hostProductName[sizeof g_hostProductName - 1] = '\0';
  m_state = kStateOpen;
  BuildCapabilityTable();
  return TWRC_SUCCESS;
}

TW_UINT16 CDsAssistor::CloseDS(TwainTriplet*) {
  if (m_state < kStateOpen || m_state > kStateTransferring) return Fail(TWCC_SEQERROR);
  // An enabled source is disabled first, so that the device and the dialog
  // do not outlive the session.
  if (m_state >= kStateEnabled) RunDisablePath();
  ClearAppIdentity();
  m_state = kStateLoaded;
  FreeCapabilityTable();
  return TWRC_SUCCESS;
}

void CDsAssistor::ClearAppIdentity() { m_appIdentity.Id = 0; }

// ---------------------------------------------------------------------------
// DAT_STATUS
// ---------------------------------------------------------------------------

TW_UINT16 CDsAssistor::GetStatus(TW_STATUS* status) {
  if (!status) return Fail(TWCC_BADVALUE);
  status->ConditionCode = m_conditionCode;
  status->Reserved = 0;
  m_conditionCode = TWCC_SUCCESS;
  return TWRC_SUCCESS;
}

// ---------------------------------------------------------------------------
// Notifications to the application through the source manager
// ---------------------------------------------------------------------------

bool CDsAssistor::EnablingSessionHolds() const noexcept {
  if (m_enablingSession == 0) return true;
  return m_enablingSession == m_sessionCount && m_state >= kStateOpen;
}

// Nothing goes to an application that no longer holds the source (it closed
// it from a message one of the source's loops handed out), nor, for an
// enable of a session closed meanwhile, to the session opened after it.
void CDsAssistor::Notify(TW_UINT16 msg) {
  if (m_state < kStateOpen || !EnablingSessionHolds()) return;
  DsPlatform().NotifySourceManager(&m_ownIdentity, &m_appIdentity, msg);
}

// A scan that an enable started for a session closed during its wait makes
// nothing ready: the closed source stays closed, a session opened again
// keeps its own state.
void CDsAssistor::SendXferReady() {
  if (!EnablingSessionHolds()) return;
  m_state = kStateXferReady;
  Notify(MSG_XFERREADY);
}

void CDsAssistor::SendCloseDSRequest() { Notify(MSG_CLOSEDSREQ); }

// ---------------------------------------------------------------------------
// CDsProxy
// ---------------------------------------------------------------------------

void CDsAssistor::RequestClose(int afterTransfer) {
  if (afterTransfer == 0) {
    SendCloseDSRequest();
  } else {
    g_bKeepOpenAfterTransfer = 0;
  }
}

int CDsAssistor::NoOperation(int, int, int) { return 1; }

int CDsAssistor::StartScan(int a, int b, int c, int d) {
  int answer = m_pScanner ? m_pScanner->Scan(a, b, c, d, 1) : 1;
  if (answer != 0) {
    m_scanRequested = true;
    return 0;
  }
  return 1;
}

int CDsAssistor::EndScan(int value) {
  int pass = m_scanRequested ? 1 : value;
  m_scanRequested = false;
  return m_pScanner ? m_pScanner->EndScan(pass) : 1;
}

int CDsAssistor::EndScanAndEnableUI(int value) {
  if (CMainDialogLink* dialog = MainDialog()) dialog->EnableDialog(true);
  return m_pScanner ? m_pScanner->EndScan(value) : 1;
}

int CDsAssistor::ResetScanner() { return m_pScanner ? m_pScanner->Reset() : 1; }
