// scancheck: compares a scanned PBM, PGM or PPM image with the page the
// simulator sent for it. Raw pages are rebuilt from the image pattern; JPEG
// pages are compressed again exactly as the simulator compresses them and
// decoded with libjpeg (slow integer transform, no interpolating
// upsampling), and the scanned image must lie within the band decoder's
// tolerance of that: every sample within 3, the mean difference below 0.5.
//
//   scancheck IMAGE --mode bw|gray|colour [--threshold N] [--pattern ramp|noise N|solid N|image PNM]
//             [--jpeg [--quality Q] [--sampling HxV] [--restart-rows N]]
//
// Exit codes: 0 the image matches; 1 it does not (the first difference is
// printed); 2 bad arguments or an unreadable image.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg_reference.h"
#include "jpeg_stream.h"
#include "sim_pattern.h"

namespace {

// A decoded PNM file. Rows stand one after another without gaps: for kind '4' each row is padded
// to whole bytes, for '6' a pixel takes three bytes. After a successful ReadImage, data holds
// exactly the bytes that kind, width and height call for, which main relies on when it indexes
// without checks.
struct Image {
  char kind = 0;  // '4', '5' or '6'
  int width = 0, height = 0;
  std::vector<uint8_t> data;
};

// Parses the header as text and the samples as one binary block. False covers a file that cannot
// be opened, a malformed header and too few sample bytes; bytes after the last row are ignored.
bool ReadImage(const char* path, Image* image) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char magic[3] = {};
  int maxValue = 255;
  bool ok = std::fscanf(f, "%2s %d %d", magic, &image->width, &image->height) == 3 && magic[0] == 'P';
  image->kind = magic[1];
  // A PBM header ends after the height, so a maximum value is read just for the other kinds. It
  // has to be 255, since the comparison takes one byte per sample.
  if (ok && image->kind != '4') ok = std::fscanf(f, "%d", &maxValue) == 1 && maxValue == 255;
  // One whitespace byte separates the header from the samples, and fgetc consumes exactly that
  // one; skipping more could swallow samples that look like blanks. A height of 0 passes here so
  // that main can report it as a mismatch (exit code 1) instead of an unreadable image.
  ok = ok && std::fgetc(f) != EOF && image->width > 0 && image->height >= 0;
  if (ok) {
    // Bytes per row: a width of 10 gives 2 for bits, 10 for gray and 30 for colour.
    const size_t line = image->kind == '4'   ? (static_cast<size_t>(image->width) + 7) / 8
                        : image->kind == '5' ? static_cast<size_t>(image->width)
                                             : 3 * static_cast<size_t>(image->width);
    image->data.resize(line * static_cast<size_t>(image->height));
    ok = std::fread(image->data.data(), 1, image->data.size(), f) == image->data.size();
  }
  std::fclose(f);
  return ok;
}

// Returns the exit code for bad input, so main can leave with "return Usage(...)".
int Usage(const char* why) {
  std::fprintf(stderr,
               "scancheck: %s\nusage: scancheck IMAGE --mode bw|gray|colour [--threshold N] "
               "[--pattern ramp|noise N|solid N|image PNM] [--jpeg [--quality Q] [--sampling HxV] [--restart-rows N]]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no image");
  std::string mode;
  int threshold = 128;
  bool jpeg = false;
  simlink::Pattern pattern;
  scansim::JpegSettings settings;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but stands last fails its test and ends up in the "unknown
    // argument" branch.
    const bool more = i + 1 < argc;
    if (a == "--mode" && more) {
      mode = argv[++i];
    } else if (a == "--threshold" && more) {
      threshold = std::atoi(argv[++i]);
    } else if (a == "--jpeg") {
      jpeg = true;
    } else if (a == "--quality" && more) {
      settings.quality = std::atoi(argv[++i]);
    } else if (a == "--sampling" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &settings.hSampling, &settings.vSampling) != 2) return Usage("bad sampling");
    } else if (a == "--restart-rows" && more) {
      settings.restartRows = std::atoi(argv[++i]);
    } else if (a == "--pattern" && more) {
      const std::string kind = argv[++i];
      if (kind == "ramp") {
        pattern.kind = simlink::PatternKind::Ramp;
      } else if ((kind == "noise" || kind == "solid") && i + 1 < argc) {
        pattern.kind = kind == "noise" ? simlink::PatternKind::Noise : simlink::PatternKind::Solid;
        // Base 0 lets the value be written in decimal, as 0x hexadecimal or with a leading 0 as
        // octal.
        pattern.value = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
      } else if (kind == "image" && i + 1 < argc) {
        std::string error;
        pattern.kind = simlink::PatternKind::Image;
        pattern.image = simlink::LoadPnm(argv[++i], &error);
        if (!pattern.image) return Usage(error.c_str());
      } else {
        return Usage("bad pattern");
      }
    } else {
      return Usage(("unknown argument " + a).c_str());
    }
  }
  // The mode decides the expected format digit; 0 stands for a missing or unknown mode.
  const char wantKind = mode == "bw" ? '4' : mode == "gray" ? '5' : mode == "colour" ? '6' : 0;
  if (!wantKind) return Usage("the mode is bw, gray or colour");
  Image image;
  if (!ReadImage(argv[1], &image)) return Usage("the image cannot be read");
  if (image.kind != wantKind) return Usage("the image is not of the mode's format");
  if (image.height == 0) {
    std::fprintf(stderr, "scancheck: the image has no lines\n");
    return 1;
  }
  const int components = mode == "colour" ? 3 : 1;
  const uint32_t w = static_cast<uint32_t>(image.width), h = static_cast<uint32_t>(image.height);

  // What the device sent, as 8-bit samples.
  std::vector<uint8_t> sent;
  int tolerance = 0;
  if (!jpeg) {
    sent.resize(static_cast<size_t>(w) * h * components);
    // In bw mode components is 1, so the pattern is drawn as 8-bit gray here too and thresholded
    // in the comparison below.
    for (uint32_t y = 0; y < h; ++y) pattern.FillLine(0, y, w, components * 8, sent.data() + size_t(y) * w * components);
  } else {
    scansim::JpegStream stream(w, h, components, settings, [&](uint32_t line, uint8_t* row) {
      pattern.FillLine(0, line, w, components * 8, row);
    });
    if (!stream.ok()) return Usage("the JPEG encoder cannot be set up");
    std::vector<uint8_t> bytes;
    // Each round has the encoder produce more and takes all that is available, appending it until
    // the stream is drained.
    while (!stream.Drained()) {
      stream.Produce(1 << 16);
      const size_t at = bytes.size();
      bytes.resize(at + stream.Available());
      stream.Take(bytes.data() + at, stream.Available());
    }
    sent = dmtest::ReferenceDecode(bytes);
    // The size check catches a failed decoding and also guards the loops below, which use one
    // index for both buffers.
    if (sent.size() != static_cast<size_t>(w) * h * components) return Usage("the reference decoding failed");
    tolerance = 3;
  }

  // This comparison is exact even with --jpeg: the tolerance applies to gray and colour alone.
  if (mode == "bw") {
    const size_t line = (w + 7) / 8;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // A sample below the threshold is black: with 128, 127 is black and 128 is white.
        const bool black = sent[size_t(y) * w + x] < threshold;
        // PBM stores 1 for black, leftmost pixel in the top bit. Pixel 10 is in byte 1 at shift 7
        // - 2 = 5.
        const bool got = (image.data[y * line + x / 8] >> (7 - x % 8)) & 1;
        if (got != black) {
          std::fprintf(stderr, "scancheck: pixel %u of line %u is %s\n", x, y, got ? "black" : "white");
          return 1;
        }
      }
  } else {
    double sum = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
      const int d = std::abs(int(image.data[i]) - int(sent[i]));
      sum += d;
      if (d > tolerance) {
        const size_t pixel = i / components;
        std::fprintf(stderr, "scancheck: line %zu pixel %zu channel %zu is %d, sent %d\n", pixel / w, pixel % w,
                     i % components, image.data[i], sent[i]);
        return 1;
      }
    }
    // Catches a small shift over the whole page that the limit per sample lets through: if all
    // samples are off by 1, the mean is 1.0 and the image fails. Without --jpeg the sum is 0 here.
    if (sum / static_cast<double>(sent.size()) >= 0.5) {
      std::fprintf(stderr, "scancheck: mean difference %.3f\n", sum / static_cast<double>(sent.size()));
      return 1;
    }
  }
  std::printf("scancheck: %s image of %u x %u matches what the simulator sent\n", mode.c_str(), w, h);
  return 0;
}
