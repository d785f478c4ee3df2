/*
 * Sets the no-interface flag before asking the assistor, if there is one, to close the source.
 */
#include "ui/placeholder_dialog.h"

#include "core/ds_assistor.h"
#include "core/ds_globals.h"

int CPlaceholderDialog::ScanWithoutUI() {
  g_bNoUI = 1;
  if (g_pDsAssistor) g_pDsAssistor->SendCloseDSRequest();
  return 1;
}
