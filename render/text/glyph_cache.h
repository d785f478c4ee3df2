// The glyph cache: rendered characters kept per font under their code and
// character matrix, stamped with the last page that uses them, and freed
// only when that page has printed. Glyphs of fonts being replaced wait in
// the retired list while a page that shows them waits to print (each new
// retirement frees the others); under memory pressure they all move to the
// parking list of the last band that shows them and go with that band.
#pragma once
#include <cstdint>

#include "base/job_context.h"
#include "base/page_state.h"
#include "raster/glyph_record.h"

namespace rm {

struct FontRecord;

constexpr uint32_t kResidentGlyphBuckets = 512;
constexpr uint32_t kDownloadedGlyphBuckets = 256;
constexpr uint32_t kVerticalGlyphBuckets = 4096;

// The first glyph of the font with this code and key (compared bit for bit;
// the sub-mode bit too for downloaded vertical fonts), restamped for the
// current page; null when none.
GlyphRecord* GlyphCacheFind(FontRecord* font, uint16_t code, uint32_t subModeBit, const float key[4]);
// Caches a complete glyph: 1. When the font's bucket array cannot be had,
// the glyph is marked uncached instead (it then belongs to the band list
// that shows it) and 0 is returned; no error is raised, so the caller draws
// it once and does not retry.
int GlyphCacheInsert(FontRecord* font, GlyphRecord* glyph);
// Frees the font's glyphs that no waiting page uses.
void PurgeFontGlyphs(FontRecord* font);
// Moves every cached and retired glyph to the parking list of its band.
void ParkCachedGlyphs();
void FreeGlyphChain(GlyphRecord* first);
// Records a glyph made for one placement in band `band`'s list.
void NoteUncachedGlyph(GlyphRecord* glyph, int band);
// The band recorder's hooks: a cached glyph remembers the last band that
// shows it, a glyph made for one placement joins that band's list; the
// band's lists are freed once it has been rendered.
void NoteGlyphBand(const void* record, int band);
void FreeBandGlyphs(int band);
// At page close the glyphs still in the band lists go with the page's
// record (one chain) and are freed once the page has printed.
void* TakePageGlyphs();
void FreePageGlyphs(void* glyphs);

// A glyph may still be shown by a page that waits for output.
inline bool GlyphInUse(const GlyphRecord* g) { return g->pageStamp > static_cast<uint32_t>(CurrentJob().session.PrintedPageCount); }

}  // namespace rm
