// The binding of the TWAIN source manager for the source's notifications.
// Windows only.
#pragma once
#include "core/twain.h"

// DSM_Entry(own, app, DG_CONTROL, DAT_NULL, msg, null) of "TWAIN_32.DLL":
// the copy the process has already loaded (the manager that loaded the
// source), else the one in the system folder or the Windows folder, by
// full path. False when no manager or entry is found; the manager's answer
// is not used.
bool SendToSourceManager(TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg);
