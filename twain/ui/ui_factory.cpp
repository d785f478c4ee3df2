#include <new>

#include "ui/pellawaine_ui.h"
#include "ui/placeholder_dialog.h"

IMPLEMENT_DYNAMIC(CPellawaineUIFactory, CUIFactory)
IMPLEMENT_DYNAMIC(CPellawaineUIImp, CUIImp)

int CPellawaineUIFactory::CreateUIImp(CUIImp** out) {
  if (!out) return 1;
  *out = new (std::nothrow) CPellawaineUIImp;
  return *out ? 0 : 1;
}

CPellawaineUIImp::~CPellawaineUIImp() { DestroyUI(); }

int CPellawaineUIImp::CreateUI(CDsProxy*, TW_HANDLE) {
  // The proxy is not kept: the dialog reaches the core through g_pDsAssistor.
  CMainDialogLink* dialog = new (std::nothrow) CPlaceholderDialog;
  if (!dialog) return 1;
  m_pDialog = dialog;
  return 0;
}

int CPellawaineUIImp::ShowUI(int) { return m_pDialog ? 0 : 1; }

int CPellawaineUIImp::DestroyUI() {
  delete m_pDialog;
  m_pDialog = nullptr;
  return 1;
}

int CPellawaineUIImp::ProcessEvent(void*) { return 1; }
