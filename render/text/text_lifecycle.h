// Resets and releases of the font lists, the glyph cache and the font engine,
// which the job calls at job, session and page start and end
// (job/job_driver.cpp, job/session.cpp, job/begin_page.cpp). FreeFontLists is
// in font_store.h.
#pragma once

#include <cstdint>

namespace rm {

struct FontRecord;

// Job start.
void InitFontLists();

// Job end.
void FlushGlyphCache();  // also at EndSession, and when the heap refuses a block
void FreeRetiredGlyphs();

// Session start and end (BeginSession, EndSession).
void ResetScalerState();     // also every tenth EndPage
void ReleaseScalerMemory();  // every tenth EndPage
// What the scalable-font engine holds of the module heap: it keeps its
// faces from one job to the next, and each job's budget is charged them.
int64_t ScalerMemoryHeld();
void DeleteDownloadedFonts();

// Page start (BeginPage).
void ClearGlyphBandLists();    // the glyph cache's per-band lists
void ClearCurrentFont();
void ResetPageFontCounters();  // the per-page counters of the font and glyph code

// Moves the font's cached glyphs to the retired-glyph list.
void RetireFontGlyphs(FontRecord* font);

}  // namespace rm
