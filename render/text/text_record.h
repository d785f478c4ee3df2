// The job's text record (CurrentJob().text): its fonts, the glyph lists of
// the glyph cache, and the state of the text operator being run.
#pragma once
#include <cstdint>

#include "base/job_context.h"
#include "base/page_state.h"
#include "raster/glyph_record.h"
#include "text/font_download.h"
#include "text/glyph_production.h"
#include "text/glyph_scalable.h"

namespace rm {

struct FontRecord;

struct TextRecord {
  // The FontList's front (null when empty), and the substitutes
  // BuildResidentFontList remembers.
  FontRecord* fontList = nullptr;
  FontRecord* courierSubstitute = nullptr;
  FontRecord* wingdingsSubstitute = nullptr;
  FontRecord* symbolSubstitute = nullptr;
  FontDownloadState download{};

  // One list per band of the longest page: cached glyphs parked there, and
  // glyphs made for one placement.
  GlyphRecord* parkedGlyphs[kMaxBands] = {};
  GlyphRecord* UncachedGlyphLists[kMaxBands] = {};
  // The bands from this one on hold neither list: the page's walks over the
  // lists stop here (most pages put glyphs into a few bands, or none).
  int32_t glyphBandsInUse = 0;
  // Glyphs made for one placement that a band's list has taken so far: the
  // placement frees a glyph that no band took (and touches none that one did,
  // which an early render may already have freed).
  uint32_t uncachedGlyphsTaken = 0;
  // Glyphs of redefined characters and deleted fonts, kept while a waiting
  // page may show them.
  struct GlyphQueue {
    GlyphRecord* head = nullptr;  // oldest first, linked through `link`
    GlyphRecord* tail = nullptr;
  };
  GlyphQueue RetiredGlyphList;
  // The PrintedPageCount of the last sweep of the retired list (-1: none
  // since the list was emptied): until another page prints, a sweep finds
  // nothing more.
  int32_t retiredSweptAt = -1;

  // The current glyph and the text position.
  GlyphPlacement placement{};
  // The character matrix the current text operator's glyphs are made for.
  float charMatrixKey[4] = {0, 0, 0, 0};
  // Quarter turns (0..3) of bitmap glyphs, set by the text operators.
  uint8_t glyphRotation = 0;
  SymbolSetMap symbolSetMap{};
  // The engine request of the current text operator's glyphs.
  GlyphRequest glyphRequest{};
  // Buffers of this page's glyphs too large to cache (bytes).
  uint32_t largeGlyphBytes = 0;
};

}  // namespace rm
