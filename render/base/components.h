// Resets and releases of the module's components, in the order their
// callers use them. Each component provides its own.
#pragma once

namespace rm {

struct PageSideLists;
struct FontRecord;

// Job start.
void InitFontLists();
void ResetStreams();
void ResetColorState();
void InitBandHeads();
void InitPathState();
void ResetPaintState();
void InitBandRecorder();
void ResetLineStyle();  // also at every EndPage
void InitImageState();
void InitImageBands();
void ResetScanLineState();
void InitPatternStore();

// Job end.
void FreeStreams();
// Also at job end: RemoveAllPatterns and FreeScanLineBuffer (below).
void FlushGlyphCache();  // also at EndSession
void FreeRetiredGlyphs();
void ReclaimBandMemory();

void FreeFontLists();    // every font record

// Session start and end (BeginSession, EndSession).
void ResetScalerState();      // also every tenth EndPage
void ReleaseScalerMemory();   // every tenth EndPage
void JpegResetTables();
void JpegFreeTables();
void DeleteDownloadedFonts();
void ReleaseImageBuffers();
void FreeImageBands();
void FreeScanLineBuffer();
void RemoveAllPatterns();
void ResetStrokerPageFlag();  // also by ResetSessionState
// The band store's pack scratch buffer, sized by the resolution mode: made at
// BeginSession (0 when it cannot be had; packing then allocates per band),
// released at EndSession and at job end.
int AllocPackScratch();
void FreePackScratch();

// Page start (BeginPage), in this order.
void ClearGlyphBandLists();     // the glyph cache's per-band lists
int InitBrushTable();           // when the page has none yet; 0 when memory is short
void ClearCurrentFont();
void ResetImagePageState();
void ResetPageFontCounters();   // the per-page counters of the font and glyph code

// Page end (EndPage), in this order.
// At page close the glyphs made for the page alone move into its record and
// are freed with it once the page has printed.
void TakePageSideLists(PageSideLists* out);
void FreePageSideLists(PageSideLists* lists);
void FreeUnusedPatternRecords();
void RemovePagePatterns();
void FreePagePaths();
void ResetPageColorState();
void ResetPageBands();
// After a page: the page of the collected warnings, when the session asks
// for it; the list is empty afterwards. 0 when a step of it failed (error
// set).
int PrintWarningPage();
// While it begins its page, which takes no job record, the warning page
// sets CurrentJob().warningPageRunning.

// The graphics-state stack's levels (slot 0..29) of the path and colour
// state. SavePathState returns 0 when memory ran out (nothing saved).
int SavePathState(int slot);
void RestorePathState(int slot);
// Copies the colour state into the slot and adds a reference to every object
// the copy shares; the restore releases the live objects and copies back.
void SaveColorState(int slot);
void RestoreColorState(int slot);
// Moves the font's cached glyphs to the retired-glyph list.
void RetireFontGlyphs(FontRecord* font);
// The colour state's brush kind: 1 solid gray, 2 null brush, 3 raster pattern.
int CurrentBrushKind();

}  // namespace rm
