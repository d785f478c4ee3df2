// Loading and checking the resident font data.
//
// Module-wide here: the data read (and the folder it is read from). It is
// read on first use and kept for the module's life, for every job after.
#include "text/resident_data.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/platform.h"
#include "text/big_endian.h"
#include "text/font_store.h"

namespace rm {
namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  // Each byte is widened before its shift, since p[3] << 24 done as an int would reach the sign
  // bit for bytes from 0x80 up.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

constexpr size_t kBlockHeader = 64;
constexpr size_t kCharHeader = 8;

struct ResidentData {
  std::string folder;  // where it was read from
  // Each flag is set before its read is attempted, so a file that is missing or refused is not
  // opened again at every access. They return to false only when the whole object is dropped.
  bool bitmapsTried = false, symbolSetsTried = false, facesTried = false;
  // Each bitmap block: header, pointer slots, then the characters.
  std::vector<uint8_t> blocks[kResidentBitmapCount];
  std::vector<uint8_t> root;
  std::string faces[kResidentScalableSelectors];
};

std::string g_folder;
std::unique_ptr<ResidentData> g_data;

// A folder that was set wins, then the module's own directory, then a relative "fonts" when the
// module's path is unknown or has no separator. "/a/b/mod.so" gives "/a/b/fonts".
std::string Folder() {
  if (!g_folder.empty()) return g_folder;
  std::string path;
  if (!g_platform.moduleFileName || !g_platform.moduleFileName(ModuleHandle, &path)) return "fonts";
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string("fonts") : path.substr(0, slash + 1) + "fonts";
}

// What was loaded from the current folder; a module that finds itself
// elsewhere than before reads its data afresh.
ResidentData& Data() {
  const std::string folder = Folder();
  if (g_data && g_data->folder != folder) g_data.reset();
  if (!g_data) {
    g_data.reset(new (std::nothrow) ResidentData);
    if (g_data) g_data->folder = folder;
  }
  static ResidentData empty;  // when even that fails, nothing is loaded
  return g_data ? *g_data : empty;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = true;
  // Growing the vector can throw, and catching that here lets fclose still run. After a false
  // return out may hold part of the file.
  try {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
      out->insert(out->end(), buf, buf + n);
      if (out->size() > (64u << 20)) { ok = false; break; }  // no resident file is that large
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  std::fclose(f);
  return ok;
}

// One block of bitmaps.bin turned into its in-memory form: slot offsets
// become pointers, character fields host order. False when any offset or
// bitmap runs outside the block.
bool BuildBlock(const uint8_t* in, size_t size, std::vector<uint8_t>* out) {
  if (size < kBlockHeader) return false;
  const uint16_t first = Be16(in + 36), last = Be16(in + 38);
  if (last < first) return false;
  // Counted as size_t because the codes 0 to 0xFFFF make 65536, one more than a uint16_t can hold.
  const size_t codes = static_cast<size_t>(last - first) + 1;
  if (kBlockHeader + 4 * codes > size) return false;
  const size_t slotBytes = codes * sizeof(void*);
  // Characters keep their file layout after the slots; only their 8-byte
  // headers change byte order.
  const size_t charStart = kBlockHeader + slotBytes;
  try {
    // The whole file block is copied behind the slots, so a file offset can be added to chars
    // unchanged. With 8-byte pointers and codes 32 to 126, the 95 slots take 760 bytes, chars
    // starts at 824 and file offset 444 lands at 1268.
    out->assign(charStart + size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(out->data(), in, kBlockHeader);
  uint8_t* chars = out->data() + charStart;
  std::memcpy(chars, in, size);
  for (size_t i = 0; i < codes; ++i) {
    const uint32_t at = Be32(in + kBlockHeader + 4 * i);
    const uint8_t* slotValue = nullptr;
    if (at) {
      // The order matters: at > size is ruled out before size - at, which would wrap otherwise. An
      // offset into the header or the slots is refused too.
      if (at < kBlockHeader + 4 * codes || at > size || size - at < kCharHeader) return false;
      const uint16_t width = Le16(in + at + 4), height = Le16(in + at + 6);
      // Width 10 and height 12 need 2 x 12 = 24 bytes after the character header.
      const size_t rows = static_cast<size_t>((width + 7) / 8) * height;
      if (size - at - kCharHeader < rows) return false;
      uint8_t* c = chars + at;
      const int16_t left = static_cast<int16_t>(Le16(in + at)), top = static_cast<int16_t>(Le16(in + at + 2));
      std::memcpy(c, &left, 2);
      std::memcpy(c + 2, &top, 2);
      std::memcpy(c + 4, &width, 2);
      std::memcpy(c + 6, &height, 2);
      slotValue = c;
    }
    // The slot points into out's own buffer, so a finished block must not be resized or copied
    // elsewhere. Swapping vectors keeps the buffer and with it the pointers.
    std::memcpy(out->data() + kBlockHeader + i * sizeof(void*), &slotValue, sizeof slotValue);
  }
  return true;
}

void LoadFaces(ResidentData& d) {
  std::vector<uint8_t> text;
  if (!ReadFile(d.folder + "/faces.txt", &text)) return;
  std::string line;
  // Ends a last line that has no newline, which the loop would otherwise leave unparsed.
  text.push_back('\n');
  for (uint8_t ch : text) {
    if (ch != '\n') {
      if (ch != '\r') line.push_back(static_cast<char>(ch));
      continue;
    }
    unsigned selector = 0;
    char name[256] = {};
    // Lines without a number and a name are skipped, and a later line for the same selector
    // replaces an earlier one. The 255 leaves room in name for the terminator.
    if (std::sscanf(line.c_str(), "%u %255s", &selector, name) == 2 && selector < kResidentScalableSelectors) {
      const std::string n = name;
      // A plain file name in the data folder, nothing that leads elsewhere.
      if (n.find_first_of("/\\:") == std::string::npos && n != "." && n != "..")
        d.faces[selector] = n;
    }
    line.clear();
  }
}

}  // namespace

bool LoadResidentBitmaps(const uint8_t* data, size_t size) {
  ResidentData& d = Data();
  // The old blocks go first, so a refused image leaves none, and block pointers handed out earlier
  // end here.
  for (auto& b : d.blocks) b.clear();
  if (size < 8 || std::memcmp(data, "VXLP", 4) != 0) return false;
  const uint32_t count = Le32(data + 4);
  if (count > kResidentBitmapCount || 8 + 12ull * count > size) return false;
  std::vector<uint8_t> built[kResidentBitmapCount];
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + 8 + 12 * i;
    const uint16_t selector = Le16(e);
    const uint32_t at = Le32(e + 4), length = Le32(e + 8);
    // The selector needs no upper check: a uint16_t ends at 0xFFFF, which gives index 9, the last
    // of the ten.
    if (selector < kResidentBitmapFirstSelector || at > size || length > size - at) return false;
    auto& slot = built[selector - kResidentBitmapFirstSelector];
    // A built block is never empty, so a filled slot means the image names the selector twice.
    if (!slot.empty() || !BuildBlock(data + at, length, &slot)) return false;
  }
  for (int i = 0; i < kResidentBitmapCount; ++i) d.blocks[i].swap(built[i]);
  return true;
}

bool LoadResidentSymbolSets(const uint8_t* data, size_t size) {
  ResidentData& d = Data();
  d.root.clear();
  if (size < 8) return false;
  const uint16_t count = Be16(data + 4), entrySize = Be16(data + 6);
  // An entry must reach through byte 15, where its table offset ends. Longer entries are allowed
  // and stepped over by entrySize.
  if (entrySize < 16 || 8 + static_cast<size_t>(count) * entrySize > size) return false;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = data + 8 + static_cast<size_t>(i) * entrySize;
    const uint32_t at = Be32(e + 12);
    const size_t codes = Be16(e + 10);
    if (at > size || 2 * codes > size - at) return false;
  }
  try {
    d.root.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

namespace {

// A direct call of LoadResidentBitmaps does not set the flag, so the first lookup after it still
// tries the file and, if that can be read, replaces what was loaded.
ResidentData& DataWithBitmaps() {
  ResidentData& d = Data();
  if (!d.bitmapsTried) {
    d.bitmapsTried = true;
    std::vector<uint8_t> file;
    if (ReadFile(d.folder + "/bitmaps.bin", &file)) LoadResidentBitmaps(file.data(), file.size());
  }
  return d;
}

}  // namespace

const uint8_t* ResidentBitmapBlock(uint16_t selector) {
  if (selector < kResidentBitmapFirstSelector) return nullptr;
  const auto& b = DataWithBitmaps().blocks[selector - kResidentBitmapFirstSelector];
  return b.empty() ? nullptr : b.data();
}

void ResidentBitmapBlocks(const uint8_t* out[kResidentBitmapCount]) {
  const ResidentData& d = DataWithBitmaps();
  for (int i = 0; i < kResidentBitmapCount; ++i) out[i] = d.blocks[i].empty() ? nullptr : d.blocks[i].data();
}

const uint8_t* ResidentScalableRoot(uint32_t formatFlag) {
  if (!(formatFlag & (kFontTrueType | kFontSecondOutline))) return nullptr;
  ResidentData& d = Data();
  if (!d.symbolSetsTried) {
    d.symbolSetsTried = true;
    std::vector<uint8_t> file;
    if (ReadFile(d.folder + "/symsets.bin", &file)) LoadResidentSymbolSets(file.data(), file.size());
  }
  return d.root.empty() ? nullptr : d.root.data();
}

size_t ResidentScalableRootSize() {
  // The root accessor has to run first because it triggers the load; Data() alone would show an
  // empty root.
  return ResidentScalableRoot(kFontTrueType) ? Data().root.size() : 0;
}

// The path is only put together from the faces.txt entry; whether the file exists shows when it is
// opened.
bool ResidentFaceFile(uint16_t selector, std::string* path) {
  if (selector >= kResidentScalableSelectors) return false;
  ResidentData& d = Data();
  if (!d.facesTried) {
    d.facesTried = true;
    LoadFaces(d);
  }
  if (d.faces[selector].empty()) return false;
  *path = d.folder + "/" + d.faces[selector];
  return true;
}

void SetResidentFontFolder(const std::string& folder) {
  g_folder = folder;
  UnloadResidentFontData();
}

// Block and root pointers from the accessors lead into this object, so they must not be used after
// this call.
void UnloadResidentFontData() { g_data.reset(); }

}  // namespace rm
