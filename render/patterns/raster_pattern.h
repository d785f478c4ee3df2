// Downloaded raster patterns: the pattern store, the selection of a pattern
// for the pen or the brush, and the device-ready realizations the band lists
// play.
//
// A pattern's samples are kept as gray bytes, one per pixel, row by row
// (0 black, 255 white); an indexed pattern keeps its palette indices beside
// them and maps them into the gray rows each time it is selected, with the
// palette in force then. The data record is reference counted: a realization
// holds it until the page that plays it has printed, also after the pattern
// itself left the store.
#pragma once
#include <cstdint>

#include "raster/recorder_inputs.h"

namespace rm {

struct AttributeEntry;
struct PatternReference;

struct PatternData {
  int32_t refCount;  // holders: the pattern and its realizations
  uint32_t width, height;
  uint8_t* gray;     // width x height + 8
  uint8_t* indices;  // indexed patterns: width x height + 8, else null
};

enum PatternPersistence : uint16_t { kTempPattern = 0, kPagePattern = 1, kSessionPattern = 2 };

struct RasterPattern {
  uint8_t colorMapping;  // 0 direct, 1 indexed
  uint8_t colorDepth;    // 0 1-bit, 1 4-bit, 2 8-bit
  uint16_t width, height;
  int16_t id;
  uint16_t persistence;
  uint16_t destWidth, destHeight;
  int32_t colorSpace, paletteBase;
  PatternData* data;
  RasterPattern* next;  // older
  RasterPattern* prev;  // newer
  RealizedPattern* realized;
  int32_t level;  // graphics-state depth at definition
};

// The pattern of the pen or the brush with the transform captured when it
// was selected: the four matrix values reduced to -1, 0 or +1.
// The selection holds its own reference on the data, so that a pattern
// leaving the store (a graphics-state level popped) never leaves it dangling.
struct SelectedPattern {
  PatternData* data;  // null: none selected
  int16_t id;
  uint16_t persistence;
  uint16_t width, height, destWidth, destHeight;
  float a, b, c, d, tx, ty;
  // Set by the source operators: how the samples become the grays of the
  // current colour space, and whether no realization made so far was placed
  // as this selection places the pattern (the next fill makes a new one).
  int32_t conversion;
  int32_t realizeAgain;
};

// How a direct-colour pattern's samples become grays when it is used in
// another colour space than the one it was defined in: the pattern's space
// then the current one, as two digits (12: gray pattern in an RGB space);
// 0 the same space or spaces whose grays agree.
enum PatternConversion : int32_t {
  kConvertNone = 0,
  kConvertGrayToRgb = 12,
  kConvertGrayToInvertedRgb = 13,
  kConvertGrayToSrgb = 16,
  kConvertRgbToGray = 21,
  kConvertRgbToInvertedRgb = 23,
  kConvertInvertedRgbToGray = 31,
  kConvertInvertedRgbToRgb = 32,
  kConvertCalibratedToGray = 61,
  kConvertCalibratedToInvertedRgb = 63,
};
// The code for a pattern defined in space `patternSpace` used in
// `currentSpace` (base spaces, never the indexed code).
int32_t PatternConversionCode(int32_t patternSpace, int32_t currentSpace);
// The gray rows a realization takes from a direct pattern's data under
// `conversion`. The rows were made in the pattern's own space when it was
// defined (inverted RGB already inverted), so every code takes them as they
// are; the codes into gray take the pattern's one gray column.
uint8_t* ConvertedPatternGrays(int32_t conversion, const PatternData& data);

// A realization. The first fields are the recorder's PatternBandUse.
struct RealizedPattern {
  PatternBandUse use;
  RealizedPattern* prev;
  RealizedPattern* next;
  int32_t session;                // 1: on the session list
  int64_t originX, originY;       // device pixel of the pattern's top-left, reduced modulo the period
  int32_t periodX, periodY;       // repeat in device pixels (tile size once a tile is made)
  int32_t stepXx, stepXy;         // device step of one source column (x, y): -1, 0 or +1
  int32_t stepYx, stepYy;         // of one source row
  int32_t scaleX, scaleY;         // device pixels per source pixel, x 65536 (dest / source)
  uint32_t srcWidth, srcHeight;
  uint32_t destWidth, destHeight;
  PatternData* data;              // reference held
  uint8_t* gray;                  // private copy of the gray rows (indexed patterns) or data->gray
  int32_t matrix;                 // halftone selector the cells come from: 1 pen, 2 brush
  int32_t conversion;             // PatternConversion the grays were taken by
  uint32_t* tile;                 // tile rows when use.tileFlag is 1
  int32_t tileWords;              // words per tile row
  int32_t tileHeight;
};

// The pattern being defined (BeginRastPattern to EndRastPattern).
struct PatternBeingDefined {
  RasterPattern* pattern;
  int32_t defining;
  int32_t rowsRead;
  uint32_t rowsReceived;
  int32_t rgb;     // three-component samples
  int32_t invert;  // inverted RGB space
  uint32_t sampleRowBytes;
};

// The job's patterns (CurrentJob().patterns).
struct PatternRecord {
  RasterPattern* PatternStore = nullptr;  // newest first
  SelectedPattern pen{}, brush{};
  // Realizations: those of the page, freed once it has printed, and those
  // of session patterns, kept until the session ends.
  RealizedPattern* pageRealizations = nullptr;
  RealizedPattern* sessionRealizations = nullptr;
  PatternBeingDefined definition{};
  // One row of samples of the definition's blocks, grown to the longest.
  uint8_t* rowBuffer = nullptr;
  uint32_t rowBufferSize = 0;
};
// The largest tile in bytes; larger patterns are rendered per group.
constexpr uint32_t kMaxTileBytes = 10239;

// 1 found (and kept as the pen's or brush's pattern), 2 undefined.
int SelectRasterPattern(int16_t id, bool pen);
// The raster-pattern branch of SetPenSource and SetBrushSource, which reach
// it through CurrentJob().graphicsInputs: selects the pattern `id` for the pen
// or the brush, checks it against the colour state, prepares its gray data
// and fills `out` (id, origin and destination size with their given-flags;
// `origin` and `size` are the operator's PatternOrigin and NewDestinationSize
// values or null). 1 on success, else 0 with the error state set.
int SelectPatternSource(int16_t id, bool pen, const AttributeEntry* origin, const AttributeEntry* size,
                        PatternReference* out);
// Removes from the front of the raster-pattern list the temporary patterns
// defined at levels deeper than `depth` (PopGS, through
// CurrentJob().graphicsInputs).
void RemoveTemporaryPatterns(int depth);
// The gray (0 black .. 255 white) at device pixel (x, y) of a realization's
// repeat, or -1 where the pattern leaves the pixel out (never: patterns cover
// their whole period).
int RealizedGrayAt(const RealizedPattern& r, int64_t x, int64_t y);
// Where a selection places its pattern on the device: data, sizes, the
// origin reduced modulo the period, the period and the steps of `out`.
void PlacePattern(const SelectedPattern& s, const PatternReference& ref, RealizedPattern* out);
// Two realizations whose pattern pixels fall on the same dots.
bool PlacedAlike(const RealizedPattern& a, const RealizedPattern& b);
uint32_t PatternDestWidth(const SelectedPattern& s, const PatternReference& ref);
uint32_t PatternDestHeight(const SelectedPattern& s, const PatternReference& ref);
// Least common multiple with overflow reported: 0 when it does not fit.
uint64_t PatternLcm(uint64_t a, uint64_t b);

}  // namespace rm
