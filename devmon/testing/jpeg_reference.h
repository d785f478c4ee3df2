// libjpeg as the reference for the band decoder's tests and benchmarks
// (native builds only): baseline JPEG made the way cjpeg makes it, and the
// reference decoding with the settings closest to the band decoder's (the
// slow integer transform, no interpolating upsampling).
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace dmtest {

struct JpegMake {
  int width = 64, height = 48, components = 3;
  int hSampling = 1, vSampling = 1;  // luma; chroma 1x1
  int quality = 90;
  int restartRows = 0;
  int restartMcus = 0;
};

// A test image that has both smooth and busy parts.
inline uint8_t TestSample(int x, int y, int c, uint32_t seed) {
  uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
               (static_cast<uint32_t>(c) * 83492791u) ^ seed;
  h = (h ^ (h >> 13)) * 0x5bd1e995u;
  const int smooth = (x * 3 + y * 2 + c * 60) & 0xFF;
  return static_cast<uint8_t>(((x / 16 + y / 16) & 1) ? smooth : (smooth + (h >> 28) * 4) & 0xFF);
}

inline std::vector<uint8_t> TestImage(const JpegMake& m, uint32_t seed = 1) {
  std::vector<uint8_t> image(static_cast<size_t>(m.width) * m.height * m.components);
  size_t i = 0;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      for (int c = 0; c < m.components; ++c) image[i++] = TestSample(x, y, c, seed);
  return image;
}

namespace detail {
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  static void Exit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
  static void Silent(j_common_ptr) {}
};
}  // namespace detail

// Compresses image (width x height x components bytes); empty on failure.
inline std::vector<uint8_t> CompressJpeg(const JpegMake& m, const std::vector<uint8_t>& image) {
  jpeg_compress_struct cinfo;
  detail::JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = detail::JpegError::Exit;
  err.mgr.output_message = detail::JpegError::Silent;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(m.width);
  cinfo.image_height = static_cast<JDIMENSION>(m.height);
  cinfo.input_components = m.components;
  cinfo.in_color_space = m.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, m.quality, TRUE);
  if (m.components == 3) {
    cinfo.comp_info[0].h_samp_factor = m.hSampling;
    cinfo.comp_info[0].v_samp_factor = m.vSampling;
    for (int i = 1; i < 3; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
  }
  cinfo.restart_in_rows = m.restartRows;
  if (m.restartRows == 0) cinfo.restart_interval = static_cast<unsigned>(m.restartMcus);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(m.width) * m.components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(image.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// The reference decoding: packed grey or RGB lines; empty on failure.
inline std::vector<uint8_t> ReferenceDecode(const uint8_t* data, size_t size, int* width = nullptr,
                                            int* height = nullptr) {
  jpeg_decompress_struct cinfo;
  detail::JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = detail::JpegError::Exit;
  err.mgr.output_message = detail::JpegError::Silent;
  std::vector<uint8_t> out;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return {};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = cinfo.num_components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
  out.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.data() + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (width) *width = static_cast<int>(cinfo.output_width);
  if (height) *height = static_cast<int>(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

inline std::vector<uint8_t> ReferenceDecode(const std::vector<uint8_t>& jpeg) {
  return ReferenceDecode(jpeg.data(), jpeg.size());
}

// Marker segments of the given sizes (each with its 2 length bytes):
// quantisation segments (0xDB) hold 8-bit tables 0 of all ones, any other
// marker's segments a pattern with marker bytes in it (0xFF 0xD8 to 0xFF
// 0xDC: the start and end of an image, a scan header).
inline std::vector<uint8_t> MarkerSegments(uint8_t marker, const std::vector<size_t>& sizes) {
  std::vector<uint8_t> out;
  for (size_t n : sizes) {
    out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    for (size_t i = 2; i < n; ++i)
      out.push_back(marker == 0xDB ? ((i - 2) % 65 == 0 ? 0 : 1) : i % 2 ? 0xFF : static_cast<uint8_t>(0xD8 + i % 5));
  }
  return out;
}

// The JPEG with the segments right after its SOI.
inline std::vector<uint8_t> AfterSoi(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& segments) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segments.begin(), segments.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace dmtest
