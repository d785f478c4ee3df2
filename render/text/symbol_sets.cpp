// The symbol-set tables: each known symbol-set value with its mapping code,
// the value-to-row index and which coverage classes of resident fonts serve
// each set.
#include "text/font_store.h"

namespace rm {
namespace {

// The first letter goes in the low byte: 'D', 'N' gives 0x4E44. The casts to unsigned keep a
// negative char from spreading its sign into the other byte.
constexpr uint16_t Code(char first, char second) {
  return static_cast<uint16_t>(static_cast<uint8_t>(first) | static_cast<uint8_t>(second) << 8);
}

struct SymbolSetFacts {
  uint16_t value;
  uint16_t code;
  // Row in the support table, which is not the position in kFacts.
  uint8_t supportRow;
  uint8_t classes;  // bit n: coverage class n
};

constexpr uint8_t kAll = 7;
// Must stay in ascending order of value, because SymbolSetMappingCode stops at the first larger
// one. Values 460 and 619 share support row 38.
constexpr SymbolSetFacts kFacts[kSymbolSetRows] = {
    {4, Code('D', 'N'), 19, kAll},    {9, Code('I', 'T'), 16, kAll},    {14, Code('E', '1'), 1, kAll},
    {19, Code('S', 'W'), 15, kAll},   {21, Code('U', 'S'), 14, kAll},   {37, Code('U', 'K'), 18, kAll},
    {38, Code('F', 'R'), 20, kAll},   {39, Code('G', 'R'), 13, kAll},   {53, Code('L', 'G'), 12, kAll},
    {78, Code('E', '2'), 29, kAll},   {83, Code('S', 'P'), 17, kAll},   {114, Code('C', 'P'), 39, 1},
    {173, Code('M', 'S'), 33, kAll},  {174, Code('E', '5'), 30, kAll},  {180, Code('W', 'T'), 28, kAll},
    {202, Code('P', 'B'), 11, kAll},  {205, Code('V', 'M'), 34, 0},     {206, Code('E', '6'), 31, kAll},
    {234, Code('D', 'T'), 7, kAll},   {269, Code('M', '8'), 32, kAll},  {277, Code('R', '8'), 0, kAll},
    {293, Code('W', 'E'), 26, kAll},  {298, Code('P', 'U'), 6, kAll},   {308, Code('P', 'T'), 25, kAll},
    {309, Code('W', 'O'), 21, kAll},  {330, Code('T', 'S'), 8, kAll},   {341, Code('P', 'C'), 2, kAll},
    {373, Code('P', 'D'), 3, kAll},   {394, Code('M', 'C'), 22, kAll},  {405, Code('P', 'M'), 4, kAll},
    {426, Code('V', 'I'), 9, 0},      {458, Code('V', 'U'), 10, 0},     {460, Code('L', '$'), 38, 0},
    {501, Code('P', 'I'), 35, kAll},  {565, Code('P', 'E'), 23, kAll},  {590, 0xFFFC, 40, kAll},
    {619, 0xFFFE, 38, 0},             {620, Code('W', 'L'), 27, kAll},  {621, Code('S', 'Y'), 36, 0},
    {629, Code('W', '1'), 5, kAll},   {853, Code('P', 'V'), 24, kAll},  {18540, Code('W', 'D'), 37, 0},
};

// Both tables built from the facts at compile time: the value-to-code rows
// (ended by 0xFFFF) and, per support row, which coverage classes serve it.
struct SymbolSetRowsAndSupport {
  SymbolSetRow table[kSymbolSetRows + 1];
  uint32_t support[41][3];
};

constexpr SymbolSetRowsAndSupport MakeRowsAndSupport() {
  SymbolSetRowsAndSupport t{};
  for (int i = 0; i < kSymbolSetRows; ++i) {
    t.table[i] = {kFacts[i].value, kFacts[i].code};
    if (kFacts[i].supportRow == kUnknownSymbolSetRow) continue;  // row 38 supports nothing
    // Spreads the class bits over the columns: value 114 has classes 1, so row 39 becomes 1, 0, 0.
    for (int c = 0; c < 3; ++c) t.support[kFacts[i].supportRow][c] = (kFacts[i].classes >> c) & 1;
  }
  t.table[kSymbolSetRows] = {0xFFFF, 0};
  return t;
}
// Being constexpr, a support row outside the table stops the build.
constexpr SymbolSetRowsAndSupport kRowsAndSupport = MakeRowsAndSupport();

}  // namespace

// References expose the arrays without a copy and keep their lengths in the type.
const SymbolSetRow (&SymbolSetTable)[kSymbolSetRows + 1] = kRowsAndSupport.table;
const uint32_t (&SymbolSetSupportTable)[41][3] = kRowsAndSupport.support;

// Returns the support row, so value 4 gives 19. An unlisted value gets the unknown row, which
// MakeRowsAndSupport leaves at zero, so callers can index with the result directly.
int SymbolSetIndex(uint16_t symbolSet) {
  for (const SymbolSetFacts& f : kFacts)
    if (f.value == symbolSet) return f.supportRow;
  return kUnknownSymbolSetRow;
}

// Returns 0 for an unlisted value: 10 ends the search at 14. The loop bound leaves out the closing
// 0xFFFF row.
uint16_t SymbolSetMappingCode(uint16_t symbolSet) {
  if (symbolSet == kUnicodeSymbolSet) return 0xFFFC;
  for (int i = 0; i < kSymbolSetRows && SymbolSetTable[i].value <= symbolSet; ++i)
    if (SymbolSetTable[i].value == symbolSet) return SymbolSetTable[i].mappingCode;
  return 0;
}

// A font with exact equal to 1 serves only its own set. Otherwise symbolSet holds a coverage
// class, and values above 2 are refused because the support table has three columns. Set 114 is
// thus served by class 0 but not by class 1.
bool FontSupportsSymbolSet(const FontRecord& font, uint16_t symbolSet) {
  if (font.exact == 1) return font.symbolSet == symbolSet;
  if (font.symbolSet > 2) return false;
  return SymbolSetSupportTable[SymbolSetIndex(symbolSet)][font.symbolSet] != 0;
}

}  // namespace rm
