/*
 * Backs the dialog functions with the placeholder object alone: showing does nothing and host
 * messages stay untaken.
 */
#include <new>

#include "ui/main_dialog.h"
#include "ui/placeholder_dialog.h"

CMainDialogLink* MakeMainDialog(TW_HANDLE) { return new (std::nothrow) CPlaceholderDialog; }
void ShowMainDialog(CMainDialogLink*, int) {}
void DestroyMainDialog(CMainDialogLink* dialog) { delete dialog; }
bool ProcessMainDialogEvent(CMainDialogLink*, void*) { return false; }
