// Fonts and characters a job downloads: the header chunks of the font being
// loaded, the resumable parser of its segments, and the storage of bitmap
// and TrueType characters into its tables.
//
// The header arrives in any number of ReadFontHeader blocks; its 8-byte
// header, a 6-byte segment header or a checked segment's data may be cut by a
// block boundary anywhere, and the parser picks up where the previous block
// left it, so the font comes out the same however the header was cut.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rm {

struct FontRecord;

constexpr uint32_t kFontHeaderChunkBytes = 12288;

struct FontHeaderChunk {
  uint32_t used;
  FontHeaderChunk* next;
  // up to kFontHeaderChunkBytes bytes of received header data follow
};

// Where the segment parser stands.
struct HeaderParseState {
  uint32_t state;       // 0 the 8-byte header, 1 a segment header, 2 inside a segment's data
  uint16_t segmentId;
  uint32_t remaining;   // bytes of the current segment's data still to come
  uint32_t unparsed;    // received bytes not parsed yet
  FontHeaderChunk* chunk;  // parse position
  uint32_t position;
  uint32_t veSegments;  // VE segments met so far
};

struct FontDownloadState {
  FontRecord* font;  // the font being loaded, or null
  FontHeaderChunk* head;
  FontHeaderChunk* tail;
  uint32_t total;    // header bytes received
  HeaderParseState parse;
};

// Frees the chunks of a header download that never reached EndFontHeader.
void FreeFontHeaderChunks();

// Stores one character of `size` bytes read from the input into the current
// download font. 1, or 0 with the error state set.
int StoreBitmapChar(uint16_t code, uint32_t size);
int StoreScalableChar(uint16_t code, uint32_t size);

}  // namespace rm
