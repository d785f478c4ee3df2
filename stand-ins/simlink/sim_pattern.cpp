/*
 * Loads a binary PGM or PPM into memory as the page for PatternKind::Image. LoadPnm checks the two
 * magic bytes, has HeaderNumber read width, height and maximum value in that order, then reads the
 * samples in one block.
 */
#include "sim_pattern.h"

#include <cstdio>

namespace simlink {
namespace {

// The next header number, skipping white space and comments.
bool HeaderNumber(FILE* f, uint32_t* value) {
  int c = std::fgetc(f);
  for (;;) {
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = std::fgetc(f);
    if (c != '#') break;
    while (c != '\n' && c != EOF) c = std::fgetc(f);
  }
  if (c < '0' || c > '9') return false;
  uint64_t v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checked at each digit, so v cannot overflow and fits the 32-bit result.
    if (v > 1000000) return false;
    c = std::fgetc(f);
  }
  *value = static_cast<uint32_t>(v);
  // Exactly this one character is consumed: the next byte read is already the first sample, even
  // if it looks like white space.
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';  // one white space ends the header
}

}  // namespace

std::shared_ptr<const PnmImage> LoadPnm(const std::string& path, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path;
    return nullptr;
  }
  auto image = std::make_shared<PnmImage>();
  char magic[2] = {};
  uint32_t maxValue = 0;
  bool ok = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6') &&
            HeaderNumber(f, &image->width) && HeaderNumber(f, &image->height) && HeaderNumber(f, &maxValue) &&
            image->width > 0 && image->height > 0 && maxValue == 255;
  if (ok) {
    image->channels = magic[1] == '6' ? 3 : 1;
    // A 3 x 2 PPM needs 3 * 2 * 3 = 18 bytes; a shorter file fails below, extra bytes are ignored.
    image->samples.resize(size_t(image->width) * image->height * size_t(image->channels));
    ok = std::fread(image->samples.data(), 1, image->samples.size(), f) == image->samples.size();
  }
  std::fclose(f);
  if (!ok) {
    *error = path + " is not an 8-bit binary PGM or PPM";
    return nullptr;
  }
  return image;
}

}  // namespace simlink
