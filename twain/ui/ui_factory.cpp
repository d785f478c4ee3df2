#include <new>

#include "ui/main_dialog.h"
#include "ui/pellawaine_ui.h"

IMPLEMENT_DYNAMIC(CPellawaineUIFactory, CUIFactory)
IMPLEMENT_DYNAMIC(CPellawaineUIImp, CUIImp)

namespace {

CUIFactory& OwnFactory() {
  static CPellawaineUIFactory factory;
  return factory;
}

// The factory is handed down to the core while the module's static objects
// are made, before a host can reach DS_Entry.
[[maybe_unused]] const bool g_ownFactoryInstalled = (InstallUIFactory(&OwnFactory()), true);

}  // namespace

int CPellawaineUIFactory::CreateUIImp(CUIImp** out) {
  if (!out) return 1;
  *out = new (std::nothrow) CPellawaineUIImp;
  return *out ? 0 : 1;
}

CPellawaineUIImp::~CPellawaineUIImp() { DestroyUI(); }

int CPellawaineUIImp::CreateUI(CDsProxy*, TW_HANDLE parent) {
  // The proxy is not kept: the dialog reaches the core through g_pDsAssistor.
  CMainDialogLink* dialog = MakeMainDialog(parent);
  if (!dialog) return 1;
  m_pDialog = dialog;
  return 0;
}

int CPellawaineUIImp::ShowUI(int showCommand) {
  if (!m_pDialog) return 1;
  ShowMainDialog(m_pDialog, showCommand);
  return 0;
}

int CPellawaineUIImp::DestroyUI() {
  CMainDialogLink* dialog = m_pDialog;
  m_pDialog = nullptr;
  DestroyMainDialog(dialog);
  return 1;
}

int CPellawaineUIImp::ProcessEvent(void* hostMessage) {
  // What the message runs may destroy this object with the dialog (an
  // application that disables the source at once): nothing of it is used
  // after the call.
  return ProcessMainDialogEvent(m_pDialog, hostMessage) ? 0 : 1;
}
