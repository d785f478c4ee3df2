/*
 * Builds, connects and tears down the data source's object graph, and passes TWAIN triplets
 * through it. The template makes the parts from run-time classes, hands them to the CDS and
 * initialises it; only then can a triplet travel from the CDS to its router and on to the handler
 * registered for its DAT. Until the router exists, dispatching answers failure.
 */
#include "core/ds.h"

#include <new>

#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/facades.h"
#include "core/msg_lib.h"

IMPLEMENT_DYNAMIC(CColMsg, CObject)
IMPLEMENT_DYNCREATE(CDS, CObject)
IMPLEMENT_DYNAMIC(CScannerTemplate, CObject)

TW_UINT16 CColMsg::RouteMessage(TwainTriplet* triplet) {
  CMsgLib* handler = nullptr;
  if (!g_msgMap.Lookup(triplet->DAT, handler) || !handler) return TWRC_FAILURE;
  const TW_UINT16 admitted = handler->Admission().Check(*triplet);
  return admitted == TWRC_SUCCESS ? handler->HandleMessage(triplet) : admitted;
}

int CColMsg::SetAssistor(CDsAssistor* assistor) {
  if (!assistor) return 0;
  g_pDsAssistor = assistor;
  return 1;
}

CDS::~CDS() { Release(); }

int CDS::AttachAssistor(CDsAssistor* assistor) {
  m_pAssistor = assistor;
  return 1;
}

int CDS::AttachScanner(CFakeScanner* scanner) {
  m_pScanner = scanner;
  return 1;
}

int CDS::AttachUI(CFakeUI* ui) {
  m_pUI = ui;
  return 1;
}

int CDS::Initialize() {
  if (!m_pAssistor) return 0;
  // The assistor receives the pointers as they are now, so scanner and UI must be attached before
  // this call. It only borrows them; the CDS deletes them.
  m_pAssistor->AttachScanner(m_pScanner);
  m_pAssistor->AttachUI(m_pUI);
  m_pRouter = new (std::nothrow) CColMsg;
  if (!m_pRouter) return 0;
  return m_pRouter->SetAssistor(m_pAssistor);
}

TW_UINT16 CDS::Dispatch(TwainTriplet* triplet) { return m_pRouter ? m_pRouter->RouteMessage(triplet) : TWRC_FAILURE; }

TW_UINT32 CDS::GetAppId() const { return m_pAssistor ? m_pAssistor->GetAppIdentity().Id : 0; }

int CDS::ProcessEvent(void* hostMessage) { return m_pUI ? m_pUI->ProcessEvent(hostMessage) : 1; }

void CDS::Release() {
  delete m_pRouter;
  // Each pointer is nulled after its delete, so a second Release, such as the destructor's after
  // an explicit call, finds nothing left to free.
  m_pRouter = nullptr;
  delete m_pAssistor;
  m_pAssistor = nullptr;
  if (m_pUI) m_pUI->DestroyUI();
  delete m_pUI;
  m_pUI = nullptr;
  delete m_pScanner;
  m_pScanner = nullptr;
}

namespace {

// An object of `cls` that is a T, or null (an object of another class is
// destroyed).
template <class T>
T* CreateAs(const CRuntimeClass* cls) {
  CObject* made = cls ? cls->CreateObject() : nullptr;
  T* typed = DYNAMIC_DOWNCAST(T, made);
  if (!typed) delete made;
  return typed;
}

}  // namespace

CDS* CScannerTemplate::CreateDS() {
  CDS* ds = CreateAs<CDS>(RUNTIME_CLASS(CDS));
  if (!ds) return nullptr;
  CDsAssistor* assistor = CreateAs<CDsAssistor>(m_pAssistorClass);
  if (!assistor) {
    delete ds;
    return nullptr;
  }
  CFakeScanner* scanner = CreateAs<CFakeScanner>(m_pScannerClass);
  if (!scanner) {
    // Nothing is attached to ds yet, so deleting it would not free the parts; each is deleted by
    // hand until the attach calls below.
    delete ds;
    delete assistor;
    return nullptr;
  }
  CFakeUI* ui = CreateAs<CFakeUI>(m_pUIClass);
  if (!ui) {
    delete ds;
    delete assistor;
    delete scanner;
    return nullptr;
  }
  ds->AttachAssistor(assistor);
  ds->AttachScanner(scanner);
  ds->AttachUI(ui);
  if (ds->Initialize() != 1) {
    delete ds;  // the four parts go with it
    return nullptr;
  }
  return ds;
}
