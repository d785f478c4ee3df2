// The layer check's own test reads this folder as a tree of the source: scan/
// naming a header of ui/, which the check must name.
#include "ui/main_dialog.h"
