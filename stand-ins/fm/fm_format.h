// What the stand-in output library writes through the module's output
// callback, shared with the readers of that data (the rendering host stand-in).
//
// Per document: the job header line (kind 1) when the document starts, then one
// PBM (P4) image per sheet as page data (kind 3): the header "P4\n<w> <h>\n"
// at the page start, the rows as strips arrive, white rows for lines never
// sent; the job tail line (kind 2) when the document ends. Readers skip the two
// lines between images.
#pragma once
#include <cstdint>
#include <string_view>

namespace fmstandin {

inline constexpr std::string_view kJobHeader = "MOLBYFM JOB\n";
inline constexpr std::string_view kJobTail = "MOLBYFM END\n";

// Widest sheet accepted (pixels): keeps a row and a strip's byte count far
// inside 32 bits.
inline constexpr uint32_t kMaxWidthPixels = 1u << 19;

}  // namespace fmstandin
