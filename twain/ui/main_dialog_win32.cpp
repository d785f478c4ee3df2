/*
 * Drives the main dialog as a real window behind the four factory functions. Each of them casts
 * the link down to CTarpoDialog, so a pointer passed in must come from MakeMainDialog. That
 * function sets the template finder before CreateUnder, so the language choice is in place when
 * the window is made.
 */
#include <new>

#include "core/ds_app.h"
#include "core/ds_globals.h"
#include "ui/main_dialog.h"
#include "ui/tarpo_dialog.h"

namespace {

// Dialog templates in the interface language, else the user's, else any.
bool FindTemplateInUiLanguage(UINT id, const void** data, size_t* size) {
  HMODULE module = AfxGetResourceHandle();
  HRSRC resource = nullptr;
  const void* found = CPellawaineDsApp::FindUIResource(module, MAKEINTRESOURCEW(5) /* RT_DIALOG */,
                                                       MAKEINTRESOURCEW(id), static_cast<LANGID>(g_uiLangId), &resource);
  // The outputs stay untouched on failure, so the caller must check the result first.
  if (!found) return false;
  *data = found;
  *size = SizeofResource(module, resource);
  return true;
}

}  // namespace

CMainDialogLink* MakeMainDialog(TW_HANDLE parent) {
  // The static's initialiser runs at the first call only.
  static bool commonControls = [] {
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)commonControls;
  CDialog::SetTemplateFinder(FindTemplateInUiLanguage);
  CTarpoDialog* dialog = new (std::nothrow) CTarpoDialog;
  if (!dialog) return nullptr;
  if (!dialog->CreateUnder(static_cast<HWND>(parent))) {
    delete dialog;
    return nullptr;
  }
  return dialog;
}

void ShowMainDialog(CMainDialogLink* dialog, int showCommand) {
  // A null link or a dialog without a window is skipped.
  if (auto* d = static_cast<CTarpoDialog*>(dialog); d && d->m_hWnd) d->ShowWindow(showCommand);
}

void DestroyMainDialog(CMainDialogLink* dialog) {
  auto* d = static_cast<CTarpoDialog*>(dialog);
  if (!d) return;
  // The window goes first, while the object behind it still exists.
  if (d->m_hWnd) d->DestroyWindow();
  delete d;
}

bool ProcessMainDialogEvent(CMainDialogLink* dialog, void* hostMessage) {
  return CTarpoDialog::ProcessHostMessage(static_cast<CTarpoDialog*>(dialog), static_cast<MSG*>(hostMessage));
}
