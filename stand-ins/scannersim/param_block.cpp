/*
 * Translates the host's parameter block to and from ScanParams and judges whether its values are
 * acceptable. Two tables drive both directions: one lists the words with a constant value, the
 * other ties offsets to members. DecodeParams reads the fields first and then runs either the full
 * Check or a short list of limits. A refusal leaves one sentence with the offset, the value found
 * and the value expected.
 */
#include "param_block.h"

#include <cstring>

namespace scansim {
namespace {

struct Fixed {
  int offset;
  int32_t value;
};

// Values the host sends unchanged in every block.
constexpr Fixed kFixed[] = {{4, 0},   {8, 0},    {20, 8500}, {24, 11690}, {28, -127}, {32, 127},
                            {36, 1},  {40, -127}, {44, 127}, {48, 1},     {56, 7},    {80, 0},
                            {84, 0},  {112, 0},  {116, 0},   {120, 0},    {124, 0},   {128, 0},
                            {140, 1}, {144, 0},  {148, 1},   {152, 0},    {156, 0}};

// The signed 32-bit fields that the block carries as they are.
struct Field {
  int offset;
  // A pointer to member, so that one loop can read all these fields and another can write them.
  int32_t ScanParams::*member;
};
// No offset here may also stand in kFixed: EncodeParams writes that table first and would
// overwrite the constant, and a strict decode would then refuse the block.
constexpr Field kFields[] = {
    {60, &ScanParams::outputPixels}, {64, &ScanParams::outputLineBytes}, {68, &ScanParams::outputLines},
    {72, &ScanParams::sampleCode},   {76, &ScanParams::bitsPerPixel},    {88, &ScanParams::resolutionX},
    {92, &ScanParams::resolutionY},  {96, &ScanParams::startX},          {100, &ScanParams::startY},
    {104, &ScanParams::pixels},      {108, &ScanParams::lines},          {132, &ScanParams::toneMap}};

constexpr int32_t kBedWidthMils = 8500;    // 1/1000 inch
constexpr int32_t kBedLengthMils = 11690;

// Returns false in every case, so a check can store its reason and leave in one statement.
bool Fail(std::string* reason, int offset, int64_t value, const char* expected) {
  *reason = "offset " + std::to_string(offset) + ": " + std::to_string(value) + ", expected " + expected;
  return false;
}

// Stops at the first mismatch, so reason names one field even if several are wrong. It needs the
// raw block besides p, because some values are not kept in p as they were sent.
bool Check(const ScanParams& p, const uint8_t* b, std::string* reason) {
  for (const Fixed& f : kFixed) {
    int32_t v = GetLe32s(b + f.offset);
    if (v != f.value) return Fail(reason, f.offset, v, std::to_string(f.value).c_str());
  }
  // Tests the raw word, since decoding keeps only its low four bits: 16 would turn into source 0
  // and pass.
  if (GetLe32s(b + 0) < 0 || GetLe32s(b + 0) > 3) return Fail(reason, 0, GetLe32s(b + 0), "a source 0 to 3");
  if (p.year < 1980) return Fail(reason, 12, p.year, "a year from 1980");
  if (p.month < 1 || p.month > 12) return Fail(reason, 14, p.month, "a month 1 to 12");
  if (p.day < 1 || p.day > 31) return Fail(reason, 15, p.day, "a day 1 to 31");
  if (p.hour > 23) return Fail(reason, 16, p.hour, "an hour 0 to 23");
  if (p.minute > 59) return Fail(reason, 17, p.minute, "a minute 0 to 59");
  if (p.utcOffsetMinutes < -720 || p.utcOffsetMinutes > 840)
    return Fail(reason, 18, p.utcOffsetMinutes, "a time-zone offset of -720 to 840 minutes");
  int32_t f52 = GetLe32s(b + 52), f136 = GetLe32s(b + 136);
  if (f52 != 0 && f52 != 1) return Fail(reason, 52, f52, "0 or 1");
  // The JPEG flag is carried twice, and both copies must agree.
  if (f136 != f52) return Fail(reason, 136, f136, "the value at offset 52");
  if (p.resolutionX != 300 && p.resolutionX != 600 && p.resolutionX != 1200)
    return Fail(reason, 88, p.resolutionX, "300, 600 or 1200");
  // A horizontal resolution of 1200 goes with 600 vertically; 300 and 600 are the same both ways.
  int32_t wantY = p.resolutionX == 1200 ? 600 : p.resolutionX;
  if (p.resolutionY != wantY) return Fail(reason, 92, p.resolutionY, std::to_string(wantY).c_str());
  if (p.bitsPerPixel != 8 && p.bitsPerPixel != 16 && p.bitsPerPixel != 24 && p.bitsPerPixel != 48)
    return Fail(reason, 76, p.bitsPerPixel, "8, 16, 24 or 48");
  int32_t wantCode = p.bitsPerPixel >= 24 ? 4 : 2;
  if (p.sampleCode != wantCode) return Fail(reason, 72, p.sampleCode, std::to_string(wantCode).c_str());
  // Widths: the host rounds up to 32 pixels and the start down to 4, so a
  // full-width scan may reach a little past the bed; allow one group more.
  int64_t bedPixels = static_cast<int64_t>(p.resolutionX) * kBedWidthMils / 1000;
  if (p.pixels <= 0 || p.pixels % 32 != 0) return Fail(reason, 104, p.pixels, "a positive multiple of 32");
  if (p.startX < 0 || p.startX % 4 != 0) return Fail(reason, 96, p.startX, "a multiple of 4 from 0");
  // At 300 dpi the bed is 2550 pixels wide, so the limit is 2614: from start 0, a width of 2592
  // passes and the next step, 2624, fails. The sum is taken in 64 bits so that large values cannot
  // overflow.
  if (static_cast<int64_t>(p.startX) + p.pixels > bedPixels + 64)
    return Fail(reason, 104, p.pixels, ("at most " + std::to_string(bedPixels + 64 - p.startX)).c_str());
  if (p.startY < 0) return Fail(reason, 100, p.startY, "0 or more");
  // An open length skips the bed limit too. It is no multiple of 4, so it cannot be mistaken for a
  // counted length.
  if (p.lines != kOpenLength) {
    int64_t bedLines = static_cast<int64_t>(p.resolutionY) * kBedLengthMils / 1000;
    if (p.lines <= 0 || p.lines % 4 != 0) return Fail(reason, 108, p.lines, "a positive multiple of 4 or 65535");
    // At 300 dpi the bed has 3507 lines, so from start 0 a length of 3512 passes and 3516 fails.
    if (static_cast<int64_t>(p.startY) + p.lines > bedLines + 8)
      return Fail(reason, 108, p.lines, ("at most " + std::to_string(bedLines + 8 - p.startY)).c_str());
  }
  if (p.outputPixels <= 0) return Fail(reason, 60, p.outputPixels, "a positive pixel count");
  int64_t px = p.outputPixels;
  // For 100 pixels the accepted line sizes are 13, 100 and 300 bytes; the 1-bit size is rounded up
  // to a whole byte.
  if (p.outputLineBytes != (px + 7) / 8 && p.outputLineBytes != px && p.outputLineBytes != 3 * px)
    return Fail(reason, 64, p.outputLineBytes, "1, 8 or 24 bits per output pixel");
  if (p.outputLines <= 0) return Fail(reason, 68, p.outputLines, "a positive line count");
  if (p.toneMap < 0 || p.toneMap > 31) return Fail(reason, 132, p.toneMap, "0 to 31");
  return true;
}

}  // namespace

// Fills p before any check, so p holds the decoded values even when the result is false. The block
// must have its full size, as there is no length to test.
bool DecodeParams(const uint8_t block[kParamBlockSize], bool strict, ScanParams* p, std::string* reason) {
  const uint8_t* b = block;
  *p = ScanParams{};
  p->source = GetLe32s(b + 0) & 0x0F;
  p->year = GetLe16(b + 12);
  p->month = b[14];
  p->day = b[15];
  p->hour = b[16];
  p->minute = b[17];
  p->utcOffsetMinutes = static_cast<int16_t>(GetLe16(b + 18));
  p->jpeg = GetLe32s(b + 52) != 0;
  for (const Field& f : kFields) p->*f.member = GetLe32s(b + f.offset);
  // Cleared here so that an accepted block leaves no old reason behind.
  reason->clear();
  if (strict) return Check(*p, b, reason);
  // Even without the checks a page must be something the device can make.
  if (p->bitsPerPixel != 8 && p->bitsPerPixel != 16 && p->bitsPerPixel != 24 && p->bitsPerPixel != 48)
    return Fail(reason, 76, p->bitsPerPixel, "8, 16, 24 or 48");
  // Together with the bit depths above, this keeps a line small enough for the 32-bit sizes in
  // PageStream: at most 65536 * 6 * 2 = 786432 bytes.
  if (p->pixels <= 0 || p->pixels > 65536) return Fail(reason, 104, p->pixels, "1 to 65536");
  if (p->lines <= 0 || p->lines > kOpenLength) return Fail(reason, 108, p->lines, "1 to 65535");
  if (p->resolutionY <= 0 || p->resolutionY > 4800) return Fail(reason, 92, p->resolutionY, "1 to 4800");
  // The four bits kept can still hold 4 to 15.
  if (p->source > 3) return Fail(reason, 0, p->source, "a source 0 to 3");
  return true;
}

// Writes a block that DecodeParams reads back, without checking the values itself.
void EncodeParams(const ScanParams& p, uint8_t block[kParamBlockSize]) {
  std::memset(block, 0, kParamBlockSize);
  for (const Fixed& f : kFixed) PutLe32(block + f.offset, static_cast<uint32_t>(f.value));
  PutLe32(block + 0, static_cast<uint32_t>(p.source));
  PutLe16(block + 12, p.year);
  block[14] = p.month;
  block[15] = p.day;
  block[16] = p.hour;
  block[17] = p.minute;
  PutLe16(block + 18, static_cast<uint16_t>(p.utcOffsetMinutes));
  PutLe32(block + 52, p.jpeg ? 1 : 0);
  for (const Field& f : kFields) PutLe32(block + f.offset, static_cast<uint32_t>(p.*f.member));
  // Repeats the flag of offset 52, as the strict check demands.
  PutLe32(block + 136, p.jpeg ? 1 : 0);
}

}  // namespace scansim
