// Placeholders of session steps not built yet (see session_hooks.h).
#include "devmon/session_hooks.h"

namespace dm {

bool BindColourLibrary(DevMonSession&) { return true; }
void EndColourJob(DevMonSession&) {}
void StartReader(DevMonSession&) {}
void StopReader(DevMonSession&) {}
void GuardTwainLog(bool) {}
void FreeNetworkLibrary() {}

}  // namespace dm
