// The data source object and its graph: CDS owns the router (CColMsg), the
// state keeper (CDsAssistor), the scanner facade and the UI facade;
// CScannerTemplate builds the graph from run-time classes.
#pragma once
#include "afx.h"
#include "core/ds_types.h"

class CDsAssistor;
class CFakeScanner;
class CFakeUI;

// The triplet router: the DAT code picks the handler in g_msgMap.
class CColMsg : public CObject {
  DECLARE_DYNAMIC(CColMsg)

 public:
  // The handler's answer once its admission lets the triplet in (else the
  // admission's failure); TWRC_FAILURE for a DAT without handler (the
  // condition code keeps its value). The DG is not examined.
  TW_UINT16 RouteMessage(TwainTriplet* triplet);
  // Makes `assistor` the one g_pDsAssistor: 1, or 0 for null.
  int SetAssistor(CDsAssistor* assistor);
};

class CDS : public CObject {
  DECLARE_DYNCREATE(CDS)

 public:
  CDS() = default;
  ~CDS() override;  // releases what is still attached

  int AttachAssistor(CDsAssistor* assistor);
  int AttachScanner(CFakeScanner* scanner);
  int AttachUI(CFakeUI* ui);
  // Introduces the facades to the assistor and makes the router: 1, or 0.
  int Initialize();
  TW_UINT16 Dispatch(TwainTriplet* triplet);
  // The Id of the application that opened the source; 0 when none holds it.
  TW_UINT32 GetAppId() const;
  // 0 when the user interface took the host's message.
  int ProcessEvent(void* hostMessage);
  // Destroys the router, the assistor, the UI facade (its dialog first) and
  // the scanner facade, in this order.
  void Release();

 private:
  CColMsg* m_pRouter = nullptr;
  CDsAssistor* m_pAssistor = nullptr;
  CFakeScanner* m_pScanner = nullptr;
  CFakeUI* m_pUI = nullptr;
};

class CScannerTemplate : public CObject {
  DECLARE_DYNAMIC(CScannerTemplate)

 public:
  CScannerTemplate(const CRuntimeClass* scannerClass, const CRuntimeClass* uiClass,
                   const CRuntimeClass* assistorClass)
      : m_pScannerClass(scannerClass), m_pUIClass(uiClass), m_pAssistorClass(assistorClass) {}
  // A complete, initialised graph, or null (nothing left behind).
  virtual CDS* CreateDS();

 private:
  const CRuntimeClass* m_pScannerClass;
  const CRuntimeClass* m_pUIClass;
  const CRuntimeClass* m_pAssistorClass;
};
