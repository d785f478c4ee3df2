// Diagnostic band dumps: band bitmaps written to files for a developer to
// look at, as JBIG files and as Windows bitmap files, which can be joined
// into one bitmap of the page. No job operation calls them; with
// `BandDumpSettings::printedBands` set, every band the module prints is also
// written as a JBIG file, so that the files decode to the printed page.
//
// Band bitmaps are 1-bit rows, leftmost pixel in the most significant bit of
// each 32-bit word, 1 for a black dot, each row a whole number of words.
#pragma once
#include <cstdint>
#include <string>

namespace rm {

struct BandDumpSettings {
  std::string folder;        // where the files go; empty: the system temporary folder
  bool printedBands = false; // dump every printed band as JBIG
  bool keepBandFiles = false;  // JoinBandBmps keeps the band files
};
extern BandDumpSettings g_bandDumpSettings;

// The band-file counter (the number in the next band file's name) and the
// page-file counter.
struct BandDumpState {
  int32_t bandFiles;
  int32_t pageFiles;
};
extern BandDumpState g_bandDumps;

// The full name of `file` in the dump folder.
std::string BandDumpPath(const std::string& file);

// Writes band<NNN>.JBG: `rows` rows of `width` pixels as one JBIG bit plane,
// first row first. Nothing and 0 when `skip` is set; 0 when the buffer or
// the file cannot be had; else 1. The counter rises with every file.
int DumpBandJbig(int skip, uint32_t width, uint32_t rows, const uint32_t* bitmap);
// The same for rows already in output byte order: rowBytes bytes a row,
// leftmost pixel in the top bit of the first byte.
int DumpBandJbigBytes(uint32_t width, uint32_t rows, uint32_t rowBytes, const uint8_t* bytes);

// Writes band<NNN>.BMP of `rows` rows of widthBytes * 8 pixels: one plane
// (planes 0) as a 1-bit bitmap, or four (planes 1) as a 4-bit bitmap whose
// pixel value is plane1 << 3 | plane2 << 2 | plane3 << 1 | plane4. Rows of
// each plane are widthBytes bytes apart. 1 on success.
int DumpBandBmp(int planes, uint32_t widthBytes, uint32_t rows, const uint8_t* plane1, const uint8_t* plane2,
                const uint8_t* plane3, const uint8_t* plane4);
// Joins the band bitmaps written since the last join into Velmora_<NNN>.BMP
// (the first free number), rowsPerBand rows from each band, first band at
// the top; the band files are deleted unless kept. The band counter returns
// to 0. 1 on success, 0 when a band file is missing or damaged or the page
// file cannot be written.
int JoinBandBmps(int planes, uint32_t widthBytes, uint32_t rowsPerBand);

}  // namespace rm
