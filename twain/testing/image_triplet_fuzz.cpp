// The image triplets an application sends once a page is ready: the image
// layout, the palette, the memory and file transfer set-ups and the three
// transfers, with data from the input, over the fakes. The page itself (type,
// size, resolution, rotation, glass or feeder) comes from the first bytes.
// Files stay in memory: a file name set is an anonymous memory file's
// /proc/self/fd path, so the BMP the file transfer writes lands there, and
// the transfer's temporary file (turns, parked pages) is a buffer.
//
// Layout: byte 0 bits 0-1 the image type, bits 2-3 the rotation, bit 4 the
// feeder, bit 5 memory short (the first block after the page's image cannot
// be had, so a bitmap transfer parks the image in the temporary file); byte 1 the pixels, byte 2 the lines, byte 3 the resolution; then
// records of a triplet byte, a message byte, a length byte and that many
// data bytes, which fill the triplet's structure from its start.
//
// Seeds reach: CMsgImageLayout::HandleMessage CDsAssistor::SetImageLayout CMsgPallette8::HandleMessage CMsgSetupMemXfer::HandleMessage CMsgImageMemXfer::Deliver CMsgImageFileXfer::HandleMessage CDsAssistor::BuildDib CDsAssistor::ReorderImage
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ds_globals.h"
#include "testing/ds_fakes.h"
#include "testing/fuzz_bench.h"

namespace {

const TW_UINT16 kDats[] = {DAT_IMAGELAYOUT,  DAT_PALETTE8,        DAT_SETUPMEMXFER,  DAT_SETUPFILEXFER,
                           DAT_IMAGEINFO,    DAT_IMAGEMEMXFER,    DAT_IMAGEFILEXFER, DAT_IMAGENATIVEXFER,
                           DAT_PENDINGXFERS, DAT_XFERGROUP};
const TW_UINT16 kMsgs[] = {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET, MSG_RESET, MSG_ENDXFER, MSG_NULL};

// The memory file behind a file name; closed when the input is done.
struct MemoryFile {
  int fd = memfd_create("image", MFD_CLOEXEC);
  ~MemoryFile() {
    if (fd >= 0) close(fd);
  }
  std::string Path() const { return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  DsBench& bench = FreshFuzzBench();
  MemoryFile file;
  bench.ui.script.scanSource = (data[0] >> 4) & 1;
  bench.memory.failAllocsOver = (data[0] & 0x20) ? 0 : -1;
  bench.memory.passBigAllocs = 1;
  bench.memory.failNextBigAllocs = 1;
  bench.PutPageReady((data[0] & 3) % 3, 1u + data[1], 1u + data[2] % 64, 50 + 50 * (data[3] % 12), (data[0] >> 2) & 3);
  std::vector<uint8_t> buffer;
  for (size_t at = 4; at + 3 <= size;) {
    const TW_UINT16 dat = kDats[data[at] % (sizeof kDats / sizeof kDats[0])];
    const TW_UINT16 msg = kMsgs[data[at + 1] % (sizeof kMsgs / sizeof kMsgs[0])];
    size_t n = data[at + 2];
    at += 3;
    if (n > size - at) n = size - at;
    alignas(8) uint8_t block[1100] = {};
    std::memcpy(block, data + at, n);
    at += n;
    void* payload = block;
    TW_SETUPFILEXFER* setup = reinterpret_cast<TW_SETUPFILEXFER*>(block);
    TW_IMAGEMEMXFER* xfer = reinterpret_cast<TW_IMAGEMEMXFER*>(block);
    TW_HANDLE handle = nullptr;
    if (dat == DAT_SETUPFILEXFER && msg == MSG_SET && !(block[0] & 1)) {
      // The name is the memory file's (or none when the first byte says so).
      const std::string path = file.Path();
      std::memset(setup->FileName, 0, sizeof setup->FileName);
      if (!(block[0] & 2)) std::memcpy(setup->FileName, path.data(), path.size());
    } else if (dat == DAT_SETUPFILEXFER && msg == MSG_SET) {
      continue;  // a name from the input would be a real file's
    }
    if (dat == DAT_IMAGEMEMXFER) {
      // The application's buffer: any length from the input, by pointer or
      // as a handle of exactly that size.
      TW_UINT32 length;
      std::memcpy(&length, block + 24, 4);
      length = length % (3 * kMinMemBufferSize);
      buffer.assign(length, 0);
      TW_MEMORY memory = {static_cast<TW_UINT32>(TWMF_APPOWNS | (block[0] & 1 ? TWMF_HANDLE : TWMF_POINTER)), length,
                          nullptr};
      if (block[0] & 1) {
        handle = bench.memory.Make(buffer.data(), buffer.size());
        memory.TheMem = handle;
      } else {
        memory.TheMem = length ? buffer.data() : nullptr;
      }
      std::memcpy(&xfer->Memory, &memory, sizeof memory);
    }
    if (dat == DAT_IMAGENATIVEXFER && (block[0] & 1)) payload = nullptr;
    bench.Call(DG_IMAGE, dat, msg, payload);
    if (dat == DAT_IMAGENATIVEXFER && payload) {
      TW_HANDLE dib;
      std::memcpy(&dib, block, sizeof dib);
      if (dib) bench.memory.Free(dib);
    }
    if (handle) bench.memory.Free(handle);
    const TW_UINT16 state = bench.assistor().GetState();
    if (state < 400 || state > 700 || state % 100) std::abort();
  }
  return 0;
}
