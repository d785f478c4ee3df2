// Beside the planted upward include: a core file that names only core, which
// the check lets through.
#include "core/ds_globals.h"
