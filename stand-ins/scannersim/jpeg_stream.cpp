/*
 * Compresses an image line by line with libjpeg and hands out the bytes as they are asked for.
 * Produce fetches rows through the callback and feeds them to the Codec, whose destination
 * callbacks move full chunks into out_; Take copies from there. A finished, cut off or failed
 * image sets complete_, after which Produce does nothing more.
 */
#include "jpeg_stream.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace scansim {

// libjpeg reports errors through error_exit, which must not return: it jumps
// back to the call that failed. Only plain C data lives between the setjmp
// and the libjpeg calls.
struct JpegStream::Codec {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  jpeg_destination_mgr dest;
  std::jmp_buf jump;
  // Points at the stream's out_, which stays put because the stream cannot be copied.
  std::vector<uint8_t>* out = nullptr;
  uint8_t chunk[4096];
  bool started = false;

  static void OnError(j_common_ptr c) {
    Codec* self = reinterpret_cast<Codec*>(c->client_data);
    std::longjmp(self->jump, 1);
  }
  static void OnMessage(j_common_ptr) {}
  static void InitDest(j_compress_ptr c) {
    Codec* self = reinterpret_cast<Codec*>(c->client_data);
    self->dest.next_output_byte = self->chunk;
    self->dest.free_in_buffer = sizeof self->chunk;
  }
  static boolean EmptyDest(j_compress_ptr c) {
    Codec* self = reinterpret_cast<Codec*>(c->client_data);
    // libjpeg calls this when the buffer is full and expects the whole of it to be written,
    // whatever free_in_buffer says.
    self->out->insert(self->out->end(), self->chunk, self->chunk + sizeof self->chunk);
    InitDest(c);
    return TRUE;
  }
  static void TermDest(j_compress_ptr c) {
    Codec* self = reinterpret_cast<Codec*>(c->client_data);
    self->Flush();
  }
  void Flush() {
    size_t used = sizeof chunk - dest.free_in_buffer;
    out->insert(out->end(), chunk, chunk + used);
    dest.next_output_byte = chunk;
    dest.free_in_buffer = sizeof chunk;
  }

  bool Start(uint32_t width, uint32_t height, int components, const JpegSettings& s) {
    // Set again in each function that calls libjpeg, since a jump target dies when the function
    // that set it returns.
    if (setjmp(jump)) return false;
    jpeg_create_compress(&cinfo);
    started = true;
    // Must follow jpeg_create_compress, which clears the struct but keeps err and client_data;
    // those are therefore set before, in the constructor.
    cinfo.dest = &dest;
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    if (components == 3) {
      cinfo.comp_info[0].h_samp_factor = s.hSampling;
      cinfo.comp_info[0].v_samp_factor = s.vSampling;
      for (int i = 1; i < 3; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    }
    cinfo.restart_in_rows = s.restartRows;
    if (s.restartRows == 0) cinfo.restart_interval = static_cast<unsigned>(s.restartMcus);
    jpeg_start_compress(&cinfo, TRUE);
    // Whole segments of at most 65535 bytes (2 marker bytes and a length
    // that counts itself); a rest too short for a segment is left out.
    std::vector<JOCTET> text(65533);
    // The text has 23 characters, so the index never reaches its closing NUL.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<JOCTET>("comment of the scanner "[i % 23]);
    for (uint64_t left = s.commentBytes; left >= 4;) {
      // 65537 is 2 marker bytes plus the largest segment length; 4 bytes of it are overhead. For
      // 70000 bytes this writes 65537 and then 4463, of which 4459 are text; for 65540 the last 3
      // are dropped.
      const uint64_t segment = left < 65537 ? left : 65537;
      jpeg_write_marker(&cinfo, JPEG_COM, text.data(), static_cast<unsigned>(segment - 4));
      left -= segment;
    }
    return true;
  }
  bool Write(uint8_t* row) {
    if (setjmp(jump)) return false;
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
    return true;
  }
  bool FinishWhole() {
    if (setjmp(jump)) return false;
    jpeg_finish_compress(&cinfo);
    return true;
  }
  // May be called again: started guards against destroying the codec twice, as after Finish and
  // then in the destructor.
  void Destroy() {
    if (started) jpeg_destroy_compress(&cinfo);
    started = false;
  }
};

JpegStream::JpegStream(uint32_t width, uint32_t height, int components, const JpegSettings& settings,
                       RowSource fillRow)
    : codec_(new Codec), fillRow_(std::move(fillRow)), height_(height), lineLimit_(height) {
  Codec& c = *codec_;
  std::memset(&c.cinfo, 0, sizeof c.cinfo);
  c.cinfo.err = jpeg_std_error(&c.err);
  c.err.error_exit = Codec::OnError;
  c.err.output_message = Codec::OnMessage;
  c.cinfo.client_data = &c;
  c.dest.init_destination = Codec::InitDest;
  c.dest.empty_output_buffer = Codec::EmptyDest;
  c.dest.term_destination = Codec::TermDest;
  c.out = &out_;
  bool shapeOk = width > 0 && height > 0 && width <= JPEG_MAX_DIMENSION && height <= JPEG_MAX_DIMENSION &&
                 (components == 1 || components == 3) && settings.hSampling >= 1 && settings.hSampling <= 4 &&
                 settings.vSampling >= 1 && settings.vSampling <= 4;
  if (shapeOk) ok_ = c.Start(width, height, components, settings);
  // A bad shape or a libjpeg error leaves a stream that is complete and not ok; it yields no rows.
  if (!ok_) {
    c.Destroy();
    complete_ = true;
    return;
  }
  row_.resize(static_cast<size_t>(width) * components);
}

JpegStream::~JpegStream() { codec_->Destroy(); }

// The limit can only go down. One below the lines already written ends the stream at the next
// Produce that needs more bytes.
void JpegStream::LimitLines(uint32_t lines) {
  if (lines < lineLimit_) lineLimit_ = lines;
}

void JpegStream::Finish(bool whole) {
  Codec& c = *codec_;
  // jpeg_finish_compress empties the chunk through TermDest. A cut stream skips it, so the chunk
  // is flushed by hand and lines still waiting for a full MCU row are lost.
  if (whole) {
    if (!c.FinishWhole()) ok_ = false;
  } else {
    c.Flush();
  }
  c.Destroy();
  complete_ = true;
}

void JpegStream::Produce(size_t want) {
  // Bytes reach out_ in chunks of 4096, so many lines may go in before Available changes, and it
  // may then exceed want.
  while (!complete_ && Available() < want) {
    if (linesWritten_ >= lineLimit_) {
      Finish(linesWritten_ >= height_);
      break;
    }
    fillRow_(linesWritten_, row_.data());
    if (!codec_->Write(row_.data())) {
      ok_ = false;
      Finish(false);
      break;
    }
    ++linesWritten_;
    // Finishing right after the last line makes Complete true without another call.
    if (linesWritten_ == height_) Finish(true);
  }
}

size_t JpegStream::Take(uint8_t* dst, size_t max) {
  size_t n = Available() < max ? Available() : max;
  std::memcpy(dst, out_.data() + taken_, n);
  taken_ += n;
  // Taken bytes are dropped only when they are over half the buffer, which keeps the moving cheap:
  // 70000 taken of 100000 moves 30000 to the front, 70000 of 200000 waits.
  if (taken_ > 65536 && taken_ * 2 > out_.size()) {
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
  }
  return n;
}

}  // namespace scansim
