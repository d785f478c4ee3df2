// Job-start resets and job-end releases of the module's components, in the
// order the job driver calls them. Each component provides its own.
#pragma once

namespace rm {

// Job start.
void InitFontLists();
void ResetStreams();
void ResetColorState();
void InitBandHeads();
void InitPathState();
void ResetPaintState();
void InitBandRecorder();
void ResetLineStyle();
void InitImageState();
void InitImageBands();
void ResetScanLineState();
void InitPatternStore();

// Page start (BeginPage) and page end (after the page has been handed over).
int InitBrushTable();
void ResetPageBands();

// Job end.
void FreeStreams();
void FlushGlyphCache();
void FreeRetiredGlyphs();
void ReclaimBandMemory();

}  // namespace rm
