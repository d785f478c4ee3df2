// The object graph a fuzz target drives, made once for the whole run (the
// assistor's work buffers are large): each input starts from a closed source,
// reset globals and fresh fakes, with files kept in memory so that names from
// the input never reach the file system.
#pragma once

#include "core/ds_globals.h"
#include "testing/ds_fakes.h"

inline DsBench& FreshFuzzBench() {
  static DsBench* bench = new DsBench(false);
  if (bench->assistor().GetState() >= kStateOpen) {
    TW_IDENTITY id = bench->assigned;
    bench->Control(DAT_IDENTITY, MSG_CLOSEDS, &id);
  }
  ResetDsGlobals();
  bench->assistor().SetConditionCode(TWCC_SUCCESS);
  bench->platform = CFakePlatform();
  bench->platform.filesInMemory = true;
  // Only a name: the transfer's temporary files are buffers, so turns and
  // pages parked for their bitmap run as with a disk.
  bench->platform.transferFolder = "in-memory";
  bench->memory.FreeAll();  // the answers the fuzzer never frees
  bench->device = CFakeDevice();
  bench->ui.log.clear();
  return *bench;
}
