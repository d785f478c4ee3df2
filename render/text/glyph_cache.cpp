// The per-font glyph caches, the retired list and the per-band lists.
#include "text/glyph_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>

#include "base/allocator.h"
#include "base/job_context.h"
#include "text/font_store.h"
#include "text/text_lifecycle.h"
#include "text/text_record.h"

namespace rm {

namespace {

GlyphRecord** Buckets(const FontRecord* font) { return static_cast<GlyphRecord**>(font->glyphBuckets); }

// The buckets fall into 32 groups of bucketCount / 32; bit j of the font's
// bucketGroups is set while group j may hold a glyph, so that the walks over
// a font's cache (at every downloaded character) visit only the groups in
// use.
static_assert(kResidentGlyphBuckets % 32 == 0 && kDownloadedGlyphBuckets % 32 == 0 && kVerticalGlyphBuckets % 32 == 0,
              "whole groups of buckets");
uint32_t GroupSize(const FontRecord* font) { return font->bucketCount / 32; }
void NoteBucketUsed(FontRecord* font, uint32_t i) { font->bucketGroups |= uint32_t{1} << (i / GroupSize(font)); }

// fn(i) for each bucket i of the groups in use, in ascending order.
template <class Fn>
void EachUsedBucket(const FontRecord* font, Fn fn) {
  const uint32_t size = GroupSize(font);
  for (uint32_t bits = font->bucketGroups; bits; bits &= bits - 1) {
    const uint32_t first = static_cast<uint32_t>(std::countr_zero(bits)) * size;
    for (uint32_t i = first; i < first + size; ++i) fn(i);
  }
}

uint32_t BucketCountFor(const FontRecord& font) {
  if (!(font.flags & kFontDownloaded)) return kResidentGlyphBuckets;
  return (font.flags & kFontVerticalTx) ? kVerticalGlyphBuckets : kDownloadedGlyphBuckets;
}

void Stamp(GlyphRecord* g) {
  g->pageStamp = static_cast<uint32_t>(CurrentJob().session.PageSerial);
  g->stampFlags = (g->stampFlags & 0xFFFF0000u) | (static_cast<uint32_t>(CurrentJob().session.PageSerial) & 0xFFFFu);
  g->band = 0;
}

void DropBuckets(FontRecord* font) {
  ModuleFree(font->glyphBuckets);
  font->glyphBuckets = nullptr;
  font->bucketCount = 0;
  font->bucketGroups = 0;
}

void AppendRetired(GlyphRecord* g) {
  TextRecord& text = CurrentJob().text;
  g->link = nullptr;
  if (text.RetiredGlyphList.tail) text.RetiredGlyphList.tail->link = g;
  else text.RetiredGlyphList.head = g;
  text.RetiredGlyphList.tail = g;
}

void Park(GlyphRecord* g) {
  TextRecord& text = CurrentJob().text;
  const int band = g->band < kMaxBands ? g->band : kMaxBands - 1;
  g->link = text.parkedGlyphs[band];
  text.parkedGlyphs[band] = g;
  text.glyphBandsInUse = std::max(text.glyphBandsInUse, band + 1);
}

}  // namespace

GlyphRecord* GlyphCacheFind(FontRecord* font, uint16_t code, uint32_t subModeBit, const float key[4]) {
  if (!font || !font->glyphBuckets) return nullptr;
  const bool bySubMode = (font->flags & kFontDownloaded) && (font->flags & kFontVerticalTx);
  for (GlyphRecord* g = Buckets(font)[code % font->bucketCount]; g; g = g->link) {
    if (g->charCode != code || std::memcmp(g->key, key, sizeof g->key) != 0) continue;
    if (bySubMode && ((g->stampFlags ^ subModeBit) & kGlyphSubMode)) continue;
    if (g->pageStamp != static_cast<uint32_t>(CurrentJob().session.PageSerial)) Stamp(g);
    return g;
  }
  return nullptr;
}

int GlyphCacheInsert(FontRecord* font, GlyphRecord* glyph) {
  if (!font->glyphBuckets) {
    const uint32_t count = BucketCountFor(*font);
    const uint32_t bytes = count * static_cast<uint32_t>(sizeof(GlyphRecord*));
    void* heads = ModuleAlloc(bytes);
    if (!heads) {
      ReleaseScalerMemory();
      ResetScalerState();
      heads = ModuleAlloc(bytes);
    }
    if (!heads) {
      // Not cached: the band that shows it owns it from now on.
      glyph->stampFlags |= kGlyphUncached;
      return 0;
    }
    std::memset(heads, 0, bytes);
    font->glyphBuckets = heads;
    font->bucketCount = count;
    font->bucketGroups = 0;
  }
  Stamp(glyph);
  const uint32_t i = glyph->charCode % font->bucketCount;
  GlyphRecord** chain = &Buckets(font)[i];
  glyph->link = *chain;
  *chain = glyph;
  NoteBucketUsed(font, i);
  return 1;
}

void PurgeFontGlyphs(FontRecord* font) {
  if (!font->glyphBuckets) return;
  bool kept = false;
  uint32_t stillUsed = 0;
  EachUsedBucket(font, [&](uint32_t i) {
    GlyphRecord* g = Buckets(font)[i];
    Buckets(font)[i] = nullptr;
    while (g) {
      GlyphRecord* next = g->link;
      if (GlyphInUse(g)) {
        g->link = Buckets(font)[i];
        Buckets(font)[i] = g;
        kept = true;
      } else {
        ModuleFree(g);
      }
      g = next;
    }
    if (Buckets(font)[i]) stillUsed |= uint32_t{1} << (i / GroupSize(font));
  });
  font->bucketGroups = stillUsed;
  if (!kept) DropBuckets(font);
}

void FlushGlyphCache() {
  for (FontRecord* f = CurrentJob().text.fontList; f; f = f->next) PurgeFontGlyphs(f);
}

// Retired glyphs that no waiting page shows any more: nothing can find them
// again, so they go before more are retired. Without this the list grew
// with every redefinition until job end (a long text job whose fonts gain
// characters page after page held all of them).
namespace {

void FreeUnusedRetiredGlyphs() {
  TextRecord& text = CurrentJob().text;
  if (text.retiredSweptAt == CurrentJob().session.PrintedPageCount) return;
  text.retiredSweptAt = CurrentJob().session.PrintedPageCount;
  GlyphRecord* kept = nullptr;
  GlyphRecord** tail = &kept;
  text.RetiredGlyphList.tail = nullptr;
  for (GlyphRecord* g = text.RetiredGlyphList.head; g;) {
    GlyphRecord* next = g->link;
    if (GlyphInUse(g)) {
      g->link = nullptr;
      *tail = g;
      tail = &g->link;
      text.RetiredGlyphList.tail = g;
    } else {
      ModuleFree(g);
    }
    g = next;
  }
  text.RetiredGlyphList.head = kept;
}
}  // namespace

void RetireFontGlyphs(FontRecord* font) {
  FreeUnusedRetiredGlyphs();
  if (!font->glyphBuckets) return;
  EachUsedBucket(font, [&](uint32_t i) {
    for (GlyphRecord* g = Buckets(font)[i]; g;) {
      GlyphRecord* next = g->link;
      AppendRetired(g);
      g = next;
    }
  });
  DropBuckets(font);
}

void ParkCachedGlyphs() {
  TextRecord& text = CurrentJob().text;
  for (FontRecord* f = text.fontList; f; f = f->next) {
    if (!f->glyphBuckets) continue;
    EachUsedBucket(f, [&](uint32_t i) {
      for (GlyphRecord* g = Buckets(f)[i]; g;) {
        GlyphRecord* next = g->link;
        Park(g);
        g = next;
      }
    });
    DropBuckets(f);
  }
  for (GlyphRecord* g = text.RetiredGlyphList.head; g;) {
    GlyphRecord* next = g->link;
    Park(g);
    g = next;
  }
  text.RetiredGlyphList.head = text.RetiredGlyphList.tail = nullptr;
}

void FreeGlyphChain(GlyphRecord* first) {
  while (first) {
    GlyphRecord* next = first->link;
    ModuleFree(first);
    first = next;
  }
}

// Kept out of line: the job fuzzer's seed check finds it by its name.
[[gnu::noinline]] void NoteUncachedGlyph(GlyphRecord* glyph, int band) {
  TextRecord& text = CurrentJob().text;
  glyph->link = text.UncachedGlyphLists[band];
  text.UncachedGlyphLists[band] = glyph;
  text.glyphBandsInUse = std::max(text.glyphBandsInUse, band + 1);
}

void FreeBandGlyphs(int band) {
  TextRecord& text = CurrentJob().text;
  if (band < 0 || band >= kMaxBands) return;
  FreeGlyphChain(text.parkedGlyphs[band]);
  text.parkedGlyphs[band] = nullptr;
  FreeGlyphChain(text.UncachedGlyphLists[band]);
  text.UncachedGlyphLists[band] = nullptr;
}

void FreeRetiredGlyphs() {
  TextRecord& text = CurrentJob().text;
  FreeGlyphChain(text.RetiredGlyphList.head);
  text.RetiredGlyphList.head = text.RetiredGlyphList.tail = nullptr;
  text.retiredSweptAt = -1;
}

// By the next page every band of the last one has been rendered, so what is
// left in the lists is shown nowhere.
void ClearGlyphBandLists() {
  TextRecord& text = CurrentJob().text;
  for (int b = 0; b < text.glyphBandsInUse; ++b) FreeBandGlyphs(b);
  text.glyphBandsInUse = 0;
}

void* TakePageGlyphs() {
  TextRecord& text = CurrentJob().text;
  GlyphRecord* chain = nullptr;
  for (int b = 0; b < text.glyphBandsInUse; ++b) {
    for (GlyphRecord** list : {&text.parkedGlyphs[b], &text.UncachedGlyphLists[b]}) {
      for (GlyphRecord* g = *list; g;) {
        GlyphRecord* next = g->link;
        g->link = chain;
        chain = g;
        g = next;
      }
      *list = nullptr;
    }
  }
  text.glyphBandsInUse = 0;
  return chain;
}

void FreePageGlyphs(void* glyphs) { FreeGlyphChain(static_cast<GlyphRecord*>(glyphs)); }

// The recorder's view, at every command that names a glyph: a cached glyph
// remembers the last band that shows it; a glyph made for one placement
// joins the list of the band that shows it, once however many of its
// pieces the band holds. (Such a glyph lies in one band: the placement cuts
// a taller one into a record per band.)
void NoteGlyphBand(const void* record, int band) {
  auto* g = static_cast<GlyphRecord*>(const_cast<void*>(record));
  if (band < 0 || band >= kMaxBands) return;
  if (g->stampFlags & kGlyphUncached) {
    if (g->stampFlags & kGlyphInBandList) return;
    g->stampFlags |= kGlyphInBandList;
    NoteUncachedGlyph(g, band);
    ++CurrentJob().text.uncachedGlyphsTaken;
    return;
  }
  if (band > g->band) g->band = static_cast<uint8_t>(band);
}

}  // namespace rm
