/*
 * Finds one string of a block by stepping over the length word and text of those before it.
 */
#include "string_block.h"

bool FindStringInBlock(const void* block, size_t bytes, unsigned index, size_t* offset, size_t* length) noexcept {
  if (!block || index > 15) return false;
  const unsigned char* p = static_cast<const unsigned char*>(block);
  const size_t units = bytes / 2;
  size_t at = 0;
  for (unsigned i = 0;; ++i) {
    if (at >= units) return false;
    uint16_t n;
    std::memcpy(&n, p + at * 2, 2);
    ++at;
    // Compared with the units left rather than by adding n to at; at never exceeds units here, so
    // the subtraction cannot wrap.
    if (n > units - at) return false;
    if (i == index) {
      *offset = at;
      *length = n;
      return true;
    }
    at += n;
  }
}
