// The layer check's own test hands this object to the check as code of
// twain/core: a call up to the user interface (MakeMainDialog is defined in
// ui/), which the check must name.
#include "ui/main_dialog.h"

CMainDialogLink* PlantedUpwardCall() { return MakeMainDialog(nullptr); }
