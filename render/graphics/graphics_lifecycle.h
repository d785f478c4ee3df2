// Resets and releases of the graphics layer's records (colour, paths, paint
// recorder, line style, stroker), which the job calls at job, session and page
// start and end (job/job_driver.cpp, job/session.cpp, job/begin_page.cpp), and
// the graphics-state stack's save and restore of the path and colour state.
#pragma once

namespace rm {

// Job start.
void ResetColorState();
void InitPathState();
void ResetPaintState();
void ResetLineStyle();  // also at every EndPage

// Session start and end.
void ResetStrokerPageFlag();  // also by ResetSessionState

// Page end (EndPage).
void FreePagePaths();
void ResetPageColorState();

// The graphics-state stack's levels (slot 0..29) of the path and colour
// state. SavePathState returns 0 when memory ran out (nothing saved).
int SavePathState(int slot);
void RestorePathState(int slot);
// Copies the colour state into the slot and adds a reference to every object
// the copy shares; the restore releases the live objects and copies back.
void SaveColorState(int slot);
void RestoreColorState(int slot);
// The colour state's brush kind: 1 solid gray, 2 null brush, 3 raster pattern.
int CurrentBrushKind();

}  // namespace rm
