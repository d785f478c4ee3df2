// Debugging aids for band lists: a structural walk of a list as the players
// read it, with a text form of every command, and a consistency check.
#pragma once
#include <cstdint>
#include <string>

#include "raster/band_list.h"

namespace rm {

// Walks `count` top-level commands from `first`. Appends one line per
// command to *text when it is given (entries of groups and image fills
// indented; pointers shown as "@"). 1 when the list is well formed: no
// command word with bit 31 or an unknown opcode, every group body exactly as
// long as its operand says, and no read past the last block.
int WalkBandList(const BandBlock* first, int32_t count, std::string* text = nullptr, uint64_t* wordsRead = nullptr);

// WalkBandList over a band head, and the walk must end exactly at the
// head's write cursor.
int ValidateBandList(const BandHead& head);

// The text of a band's list.
std::string DumpBandList(const BandHead& head);

}  // namespace rm
