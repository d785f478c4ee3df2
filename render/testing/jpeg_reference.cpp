/*
 * Makes repeatable noisy pictures, encodes and decodes JPEG through libjpeg where it is built in,
 * and serves a byte vector as the module's input. MemoryInput swaps the current job's input hooks
 * for the Mem functions, which share one position in file-wide state, so one instance can serve at
 * a time.
 */
#include "jpeg_reference.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "stream/input_stream.h"

#if defined(VX_HAVE_LIBJPEG)
#include <jpeglib.h>
#endif

namespace rmtest {

std::vector<uint8_t> TestPicture(int width, int height, int components, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) {
        int v = (x * (3 + c) + y * (5 - c)) & 255;
        // Inverts each 13 by 7 cell whose column and row numbers add up to a multiple of five,
        // which gives hard edges.
        if (((x / 13) + (y / 7)) % 5 == 0) v = 255 - v;
        // Noise runs from -8 to 8, hence the clamp below: at (0, 0) the ramp's 0 is inverted to
        // 255, and 255 + 8 is stored as 255.
        v += static_cast<int>(rng() % 17) - 8;
        p[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
  return p;
}

#if defined(VX_HAVE_LIBJPEG)
std::vector<uint8_t> ReferenceEncode(const std::vector<uint8_t>& pixels, int width, int height, const JpegOptions& o) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = o.components;
  c.in_color_space = o.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Picks its settings from in_color_space and overwrites earlier ones, so the options have to be
  // applied after it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, o.quality, TRUE);
  c.optimize_coding = o.optimize ? TRUE : FALSE;
  c.arith_code = o.arithmetic ? TRUE : FALSE;
  c.restart_interval = static_cast<unsigned>(o.restartMcus);
  // With h and v at 2, a colour picture stores its other two components at half the width and
  // height.
  c.comp_info[0].h_samp_factor = o.h;
  c.comp_info[0].v_samp_factor = o.v;
  for (int i = 1; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (o.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  const size_t stride = static_cast<size_t>(width) * o.components;
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + c.next_scanline * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> result(out, out + size);
  jpeg_destroy_compress(&c);
  // jpeg_mem_dest allocated this buffer because out was null; destroying the compressor does not
  // release it.
  free(out);
  return result;
}

std::vector<uint8_t> ReferenceDecodeGray(const std::vector<uint8_t>& jpeg) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  std::vector<uint8_t> out;
  if (jpeg_read_header(&d, TRUE) == JPEG_HEADER_OK) {
    d.out_color_space = JCS_GRAYSCALE;
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    out.resize(static_cast<size_t>(d.output_width) * d.output_height);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = out.data() + static_cast<size_t>(d.output_scanline) * d.output_width;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
  }
  jpeg_destroy_decompress(&d);
  return out;
}
#endif

namespace {

const std::vector<uint8_t>* g_bytes;
size_t g_at;
rm::InputReaderHooks g_savedInputHooks;

int MemReadByte() {
  if (g_at < g_bytes->size()) return (*g_bytes)[g_at++];
  ++rm::CurrentJob().input.endReads;
  return rm::kEndOfInputByte;
}
int MemReadBytes(uint8_t* b, uint32_t n) {
  const size_t have = g_at < g_bytes->size() ? g_bytes->size() - g_at : 0;
  const size_t take = n < have ? n : have;
  if (take) std::memcpy(b, g_bytes->data() + g_at, take);
  g_at += take;
  // MemReadByte fills the shortfall, so each missing byte counts in endReads: 10 asked for with 4
  // left adds 6.
  for (size_t i = take; i < n; ++i) b[i] = static_cast<uint8_t>(MemReadByte());
  return 1;
}
// Peeking at the end leaves endReads alone.
int MemPeekByte() { return g_at < g_bytes->size() ? (*g_bytes)[g_at] : rm::kEndOfInputByte; }
uint32_t MemPeekBytes(uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) b[i] = g_at + i < g_bytes->size() ? (*g_bytes)[g_at + i] : rm::kEndOfInputByte;
  return n;
}
// May move past the end; the other hooks compare g_at with the size before they read.
void MemSkipBytes(uint32_t n) { g_at += n; }

}  // namespace

// Keeps a pointer to the vector, not a copy, so the vector must outlive this object. The same job
// must be current at destruction for its hooks to be restored.
MemoryInput::MemoryInput(const std::vector<uint8_t>& bytes) {
  g_savedInputHooks = rm::CurrentJob().input.hooks;
  g_bytes = &bytes;
  g_at = 0;
  rm::CurrentJob().input.hooks = {MemReadByte, MemReadBytes, MemPeekByte, MemPeekBytes, MemSkipBytes};
}
MemoryInput::~MemoryInput() { rm::CurrentJob().input.hooks = g_savedInputHooks; }
size_t MemoryInput::position() const { return g_at; }

}  // namespace rmtest
