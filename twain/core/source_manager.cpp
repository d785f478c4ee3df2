/*
 * Picks a TWAIN manager entry by preference and sends it one notification.
 */
#include "core/source_manager.h"

DSMENTRYPROC ChooseSourceManager(CManagerModules& modules) {
  if (DSMENTRYPROC entry = modules.OpenerEntry()) return entry;
  // With no opener and both managers loaded, this one wins, as the first entry found ends the
  // search.
  if (DSMENTRYPROC entry = modules.LoadedEntry(kWorkingGroupManager)) return entry;
  if (DSMENTRYPROC entry = modules.LoadedEntry(kLegacyManager)) return entry;
  return modules.LoadFromSystem(kLegacyManager);
}

bool SendToSourceManager(CManagerModules& modules, TW_IDENTITY* own, TW_IDENTITY* app, TW_UINT16 msg) {
  DSMENTRYPROC entry = ChooseSourceManager(modules);
  if (!entry) return false;
  entry(own, app, DG_CONTROL, DAT_NULL, msg, nullptr);
  return true;
}
