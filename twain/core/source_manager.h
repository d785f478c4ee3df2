// The TWAIN source manager the source's notifications (MSG_XFERREADY,
// MSG_CLOSEDSREQ) go through: the one that opened the source. A
// notification sent to a manager that does not know the session is lost,
// and the application waits for ever.
#pragma once
#include "core/twain.h"

// What the choice needs of the process's modules. Each entry is a module's
// "DSM_Entry", or null.
class CManagerModules {
 public:
  virtual ~CManagerModules() = default;
  // The manager that called DS_Entry with MSG_OPENDS.
  virtual DSMENTRYPROC OpenerEntry() = 0;
  // The module of that file name, already loaded in the process.
  virtual DSMENTRYPROC LoadedEntry(const wchar_t* file) = 0;
  // The module of that file name loaded by full path from the system
  // folder, else from the Windows folder.
  virtual DSMENTRYPROC LoadFromSystem(const wchar_t* file) = 0;
};

constexpr const wchar_t* kWorkingGroupManager = L"TWAINDSM.DLL";
constexpr const wchar_t* kLegacyManager = L"TWAIN_32.DLL";

// The manager that opened the source; else the working group's manager or
// the legacy one, whichever the process has loaded (in that order); only
// when neither is loaded the legacy manager from the system folder.
DSMENTRYPROC ChooseSourceManager(CManagerModules& modules);

// DSM_Entry(own, app, DG_CONTROL, DAT_NULL, msg, null) of the chosen
// manager. False when there is none; the manager's answer is not used.
bool SendToSourceManager(CManagerModules& modules, TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg);

// Windows: over the process's modules (source_manager_win32.cpp).
bool SendToSourceManager(TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg);
// Windows: DS_Entry notes the module its MSG_OPENDS came from (the return
// address of the call).
void NoteSourceManagerCaller(const void* returnAddress);
