// Module-wide here: the dump settings and the file counters. They are a
// developer's diagnostic switches, not job state: the counters number the
// files of one dump folder that every job writes into, and a page file joins
// the band files written since the last join, whichever jobs wrote them.
#include "raster/band_dump.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/platform.h"

extern "C" {
#include <jbig.h>
}

namespace rm {

// Writes rendered bands to numbered files, as JBIG streams or as 1-bit or 4-bit bitmaps, and joins
// a run of band bitmaps into one page bitmap. Both dump paths take their number from the same
// counter, and the join treats that counter as the number of files to read back, so it needs a BMP
// under every number since the last join. The join resets the counter, which makes the next band
// start at 000 again. Functions that return int give 1 once the file is written and 0 otherwise.
BandDumpSettings g_bandDumpSettings;
// Value-initialised, so numbering starts at 0. bandFiles is both the next band number and the
// count the join reads; pageFiles is the next page number to try.
BandDumpState g_bandDumps{};

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The number is padded to at least three digits: 7 gives band007.BMP, 1000 gives band1000.BMP.
std::string BandFileName(int32_t n, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "band%03d.%s", n, extension);
  return BandDumpPath(name);
}

// Output callback for the JBIG encoder, which hands back as the last argument the FILE pointer
// given to jbg_enc_init.
void AppendToFile(unsigned char* start, size_t length, void* file) {
  std::fwrite(start, 1, length, static_cast<FILE*>(file));
}

// Low byte first, as the BMP format requires, whatever the byte order of the machine.
void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// BMP rows are padded to a multiple of 4 bytes: 40 pixels at 1 bit need 5 bytes and take 8.
uint32_t BmpRowBytes(uint32_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }

constexpr uint8_t kPalette16[16][3] = {  // blue, green, red
    {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0x00, 0x00},
    {0x00, 0xFF, 0xFF}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0x80}, {0xFF, 0x80, 0xFF}, {0xFF, 0x80, 0x80},
    {0x80, 0xFF, 0xFF}, {0x80, 0xFF, 0x80}, {0x80, 0x80, 0xFF}, {0x00, 0x00, 0x00},
};

// File header, information header and palette of a bitmap.
std::vector<uint8_t> BmpHeader(uint32_t width, uint32_t height, uint32_t bits) {
  // 14 bytes of file header and 40 of information header, plus 4 per palette entry: 2 entries give
  // 62, 16 give 118. JoinBandBmps relies on the same two sizes.
  const uint32_t headerSize = bits == 1 ? 62 : 118;
  std::vector<uint8_t> h{'B', 'M'};
  Put32(&h, headerSize + BmpRowBytes(width, bits) * height);
  Put32(&h, 0);
  Put32(&h, headerSize);
  Put32(&h, 40);
  Put32(&h, width);
  // A positive height marks the rows as stored bottom-up, which is how the callers lay out their
  // pixels.
  Put32(&h, height);
  Put16(&h, 1);
  Put16(&h, bits);
  // The six remaining 32-bit fields stay zero, which means uncompressed data and a full-size
  // palette.
  h.resize(h.size() + 24, 0);
  if (bits == 1) {
    // Entry 0 is white and entry 1 black, so set bits print black and zero-filled padding shows
    // white.
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}) h.push_back(b);
  } else {
    for (const auto& e : kPalette16) {
      h.insert(h.end(), e, e + 3);
      h.push_back(0);
    }
  }
  return h;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(a.data(), 1, a.size(), f) == a.size() && std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // fclose comes first in the expression so that the file is closed even after a short write; it
  // can also report a failure of buffered data.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// Appends to the vector without clearing it. A read error ends the loop just as the end of the
// file does, so the caller has to check the size.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  std::fclose(f);
  return true;
}

uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
  // The top byte is widened to unsigned before its shift, as 0x80 or more shifted by 24 would not
  // fit an int. The caller must ensure that at + 3 is inside the vector.
  return static_cast<uint32_t>(v[at] | v[at + 1] << 8 | v[at + 2] << 16) | static_cast<uint32_t>(v[at + 3]) << 24;
}

}  // namespace

std::string BandDumpPath(const std::string& file) {
  std::string folder = g_bandDumpSettings.folder;
  // An empty folder setting means the platform's temporary folder, or the current one if that
  // can't be had.
  if (folder.empty() && !g_platform.tempPath(&folder)) folder = ".";
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder.push_back(kSeparator);
  return folder + file;
}

int DumpBandJbigBytes(uint32_t width, uint32_t rows, uint32_t rowBytes, const uint8_t* bytes) {
  if (width == 0 || rows == 0 || !bytes) return 0;
  // The encoder wants rows packed to whole bytes, while the input rows may be longer: 35 pixels
  // need 5 bytes, but word-aligned rows have 8. Hence the copy into plane.
  const uint32_t outBytes = (width + 7) / 8;
  if (rowBytes < outBytes) return 0;
  std::vector<uint8_t> plane;
  try {
    plane.resize(static_cast<size_t>(outBytes) * rows);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // First row first, as the page reads; pixels past the width stay white.
  for (uint32_t y = 0; y < rows; ++y) {
    std::memcpy(plane.data() + static_cast<size_t>(y) * outBytes, bytes + static_cast<size_t>(y) * rowBytes, outBytes);
    // Keeps the leftmost width % 8 bits of the last byte: for 3, 0xFF00 >> 3 is 0x1FE0, whose low
    // byte 0xE0 is the mask.
    if (width % 8) plane[static_cast<size_t>(y) * outBytes + outBytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
  }
  // The number is used up even if the file then fails to open.
  const std::string path = BandFileName(g_bandDumps.bandFiles++, "JBG");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  unsigned char* planes[1] = {plane.data()};
  jbg_enc_state s;
  jbg_enc_init(&s, width, rows, 1, planes, AppendToFile, f);
  // Negative arguments leave the range of resolution layers as jbg_enc_init set it.
  jbg_enc_lrange(&s, -1, -1);
  // Interleaved, SMID order; typical prediction in the lowest and the
  // differential layers, deterministic prediction; default stripe height
  // and adaptive template.
  jbg_enc_options(&s, JBG_ILEAVE | JBG_SMID, JBG_TPDON | JBG_TPBON | JBG_DPON, 0, -1, -1);
  jbg_enc_out(&s);
  jbg_enc_free(&s);
  return std::fclose(f) == 0 ? 1 : 0;
}

int DumpBandJbig(int skip, uint32_t width, uint32_t rows, const uint32_t* bitmap) {
  if (skip) return 0;
  if (!bitmap || width == 0 || rows == 0) return 0;
  const size_t strideWords = (width + 31) / 32;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(strideWords * 4 * rows);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Each word's leftmost pixel is its top bit: its bytes go out high byte first.
  for (size_t i = 0; i < strideWords * rows; ++i)
    for (int k = 0; k < 4; ++k) bytes[i * 4 + static_cast<size_t>(k)] = static_cast<uint8_t>(bitmap[i] >> (24 - 8 * k));
  return DumpBandJbigBytes(width, rows, static_cast<uint32_t>(strideWords * 4), bytes.data());
}

// With planes zero, plane1 alone is written at 1 bit per pixel and the others may be null;
// otherwise the four planes are merged into 4-bit palette indexes.
int DumpBandBmp(int planes, uint32_t widthBytes, uint32_t rows, const uint8_t* plane1, const uint8_t* plane2,
                const uint8_t* plane3, const uint8_t* plane4) {
  if (widthBytes == 0 || rows == 0 || !plane1 || (planes && (!plane2 || !plane3 || !plane4))) return 0;
  const uint32_t width = widthBytes * 8, bits = planes ? 4 : 1;
  const uint32_t rowBytes = BmpRowBytes(width, bits);
  std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * rows, 0);
  // Bottom-up: the first input row is the file's last.
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* out = pixels.data() + static_cast<size_t>(rows - 1 - y) * rowBytes;
    const size_t in = static_cast<size_t>(y) * widthBytes;
    if (!planes) {
      std::memcpy(out, plane1 + in, widthBytes);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      auto bit = [&](const uint8_t* p) { return (p[in + x / 8] >> (7 - x % 8)) & 1; };
      // plane1 supplies the highest bit of the index. Bits 0, 1, 1, 0 give 6; at x = 5 that goes
      // into the low half of out[2], since the even pixel of a pair takes the high half.
      const int v = bit(plane1) << 3 | bit(plane2) << 2 | bit(plane3) << 1 | bit(plane4);
      out[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
    }
  }
  return WriteFile(BandFileName(g_bandDumps.bandFiles++, "BMP"), BmpHeader(width, rows, bits), pixels) ? 1 : 0;
}

int JoinBandBmps(int planes, uint32_t widthBytes, uint32_t rowsPerBand) {
  const int32_t bands = g_bandDumps.bandFiles;
  // Reset before any check, so a failed join also starts a new run, whose files overwrite the old
  // ones.
  g_bandDumps.bandFiles = 0;
  if (bands <= 0 || widthBytes == 0 || rowsPerBand == 0) return 0;
  const uint32_t width = widthBytes * 8, bits = planes ? 4 : 1;
  const uint32_t rowBytes = BmpRowBytes(width, bits);
  const uint32_t headerSize = bits == 1 ? 62 : 118;
  std::vector<uint8_t> pixels;
  pixels.reserve(static_cast<size_t>(rowBytes) * rowsPerBand * static_cast<uint32_t>(bands));
  std::vector<std::string> used;
  // Bottom-up: the last band first; a band of fewer rows is padded with
  // white below its rows.
  for (int32_t b = bands - 1; b >= 0; --b) {
    const std::string path = BandFileName(b, "BMP");
    std::vector<uint8_t> file;
    // The header size also tells the depths apart: a 1-bit file has 62 and is refused in a 4-bit
    // join. The length test comes before the fields are read.
    if (!ReadFile(path, &file) || file.size() < headerSize || file[0] != 'B' || file[1] != 'M' ||
        Get32(file, 10) != headerSize || Get32(file, 18) != width)
      return 0;
    const uint32_t rows = Get32(file, 22);
    if (file.size() < headerSize + static_cast<size_t>(rowBytes) * rows) return 0;
    const uint32_t take = rows < rowsPerBand ? rows : rowsPerBand;
    // Padding goes in ahead of the band because earlier bytes are lower rows: with 100 rows of
    // 256, 156 white rows come first, then the 100.
    pixels.resize(pixels.size() + static_cast<size_t>(rowBytes) * (rowsPerBand - take), 0);
    // The band's top rows are the file's last.
    const uint8_t* from = file.data() + headerSize + static_cast<size_t>(rows - take) * rowBytes;
    pixels.insert(pixels.end(), from, from + static_cast<size_t>(rowBytes) * take);
    used.push_back(path);
  }
  std::string page;
  // Skips names that already exist, so pages left by an earlier run are not overwritten.
  for (;; ++g_bandDumps.pageFiles) {
    if (g_bandDumps.pageFiles > 99999) return 0;
    char name[40];
    std::snprintf(name, sizeof name, "Velmora_%03d.BMP", g_bandDumps.pageFiles);
    page = BandDumpPath(name);
    FILE* probe = std::fopen(page.c_str(), "rb");
    if (!probe) break;
    std::fclose(probe);
  }
  ++g_bandDumps.pageFiles;
  if (!WriteFile(page, BmpHeader(width, rowsPerBand * static_cast<uint32_t>(bands), bits), pixels)) return 0;
  // Band files are removed only after the page has been written, so a failed join leaves them in
  // place.
  if (!g_bandDumpSettings.keepBandFiles)
    for (const std::string& p : used) std::remove(p.c_str());
  return 1;
}

}  // namespace rm
