// The seam between the user-interface factory and the main dialog: the
// Windows build makes the scanning dialog (tarpo_dialog_win32.cpp), the
// native build the placeholder without a window.
#pragma once
#include "core/twain.h"
#include "core/ui_factory.h"

// A new main dialog under the host's window, or null when it cannot be made.
CMainDialogLink* MakeMainDialog(TW_HANDLE parent);
// ShowWindow of the dialog.
void ShowMainDialog(CMainDialogLink* dialog, int showCommand);
// Destroys the dialog's window and deletes it.
void DestroyMainDialog(CMainDialogLink* dialog);
// The host's message to the dialog: true when the dialog took it.
bool ProcessMainDialogEvent(CMainDialogLink* dialog, void* hostMessage);
