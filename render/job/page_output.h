// The page output path: finished pages go band by band to the output library.
//
// EndPage fills the page's descriptor (FillPageInfo), closes the page's
// display lists into a PageListRecord (ClosePageDisplayList: every band with
// commands is rendered and stored as a packed band bitmap first), and checks
// the page in (prt_CheckInPage): each band is drawn by the print-time
// renderer into the output band buffer, tested for blank, dot-thinned and
// handed to the output library as a strip. Printing is synchronous, so one
// descriptor is in use at a time; the record is freed once the page has been
// printed.
//
// Wherever a page is walked the band count is at most min(80, BandCount) and
// a row at most BandRowWords x 4 bytes (and what the output band buffer holds), so a
// descriptor can never lead past the band lists or the buffers.
#pragma once
#include <cstdint>

#include "base/page_state.h"
#include "raster/band_tables.h"

namespace rm {

// What the page's components hand over with the band lists at page close:
// the glyphs made for this page alone, which the text code fills and frees
// through the hooks below.
struct PageSideLists {
  void* glyphs;
};

// A closed page: its band lists with their tables and nodes, and what the
// page's components handed over.
struct PageListRecord {
  PageBandLists bands;  // bands.pageCounter != 0: the page had band lists
  PageSideLists side;
};

// Output parameters of one page.
struct pPageInfo {
  uint32_t resolutionMode;  // 1 or 2 (the device record's)
  uint32_t reserved0;
  uint32_t paperRow;        // MediaSizeTable row: media code, 11 + code fed rotated, 22 custom
  uint32_t linesPerBand;    // 256
  uint32_t bandRowBytes;
  uint32_t paperLength;     // page length in dots
  uint32_t trayCode;
  uint32_t reserved1[3];
  uint8_t reserved2;
  uint32_t reserved3[2];
  uint16_t reserved4[2];
  uint16_t copies;          // the page's PageCopies (how many print follows dmCopies)
  uint32_t reserved5;
  uint32_t flags;           // bit 0: render the bands
  uint8_t flagBytes[2];     // 1, 0
  uint32_t reserved6;
  uint32_t blankPage;
  uint32_t lastBandMargin;  // LastBandMargin at the resolution the page was filled with
};
constexpr uint32_t kRenderBands = 1;

enum BandState : uint32_t { kOutputBandEmpty = 0, kOutputBandList = 1 };

// One page to print.
struct pPageDesc {
  uint32_t kind;  // 2 = page
  uint32_t one;
  uint64_t reserved0;
  uint8_t reserved1;
  uint32_t reserved2;
  pPageInfo* info;
  uint32_t bandCount;            // bands to print, at most min(80, BandCount)
  uint32_t bandStates[kMaxBands];
  PageListRecord* record;        // set by ClosePageDisplayList
};

constexpr int kPageDescSlots = 20;
struct PageDescRingRecord {
  pPageDesc desc[kPageDescSlots];  // desc[i].info == &info[i]
  pPageInfo info[kPageDescSlots];
  uint32_t index;
};

constexpr uint32_t kBandBufferBytes = 768000;

// Slot (index mod 20) of the ring; the index advances.
pPageDesc* NextPageDescriptor();
// Takes the next slot as the current descriptor and fills it for a page of
// `copies` copies. The resolution rule runs again with CurrentOrientation;
// its dpi give the last band's margin, which the band count leaves out.
void FillPageInfo(uint16_t copies);
// Renders and stores every band of the page, then moves the band lists into
// a new record of the current descriptor. 1; 0 when the page is abandoned
// (PageOutOfMemory raised): its lists are discarded.
int ClosePageDisplayList();
// Discards the lists of the page being built: its band lists and what its
// components would hand over with them (taken and freed at once).
void DiscardPageLists();
// Frees a printed (or abandoned) page's record and counts the page as gone:
// PagesPending down, PrintedPageCount up.
void FreePageDisplayList(pPageDesc* desc);

enum PrintResult {
  kPagePrinted = 1,
  kPageOutOfMemory = 0,  // a buffer could not be had, or a stored band did not decode
  kPageRefused = -1,     // the library refused the page start again after a restart
};
// Prints the page (at the margin FillPageInfo gave it), then frees its record.
PrintResult prt_CheckInPage(pPageDesc* desc);

// Bands and row bytes of a page as the walks use them (see the file comment).
uint32_t PageBandCount(const pPageDesc& desc);
uint32_t PageRowBytes(const pPageDesc& desc);

// Lines of band `band` that go to the printer: 256, fewer for the last bands
// (they stop 196 x dpi / 600 lines above the paper length), 0 past them.
uint32_t BandOutputLines(const pPageDesc& desc, uint32_t band, uint32_t marginLines);
// The margin of the last band: 196 x dpi / 600 with the dpi along the paper.
uint32_t LastBandMargin(uint32_t xDpi, uint32_t yDpi);

// Dot thinning: every byte of row j ANDed with EE, DD, BB, 77 by j mod 4.
void ThinDots(uint8_t* rows, uint32_t rowBytes, uint32_t lines);

// What ZStartPage is told of a sheet besides the job record's values.
struct SheetFormat {
  uint32_t widthPixels;  // row bytes x 8
  uint16_t lengthLines;  // paper length
  uint8_t paperCode;
};
// Starts a sheet at the library; a refused start restarts the job and the
// document once and tries again. 1 when the sheet is open.
int StartSheet(const SheetFormat& format);
// Calls of the library for one sheet, each under the printer-write lock.
void OutputStrip(const uint8_t* rows, uint16_t firstLine, uint32_t lines);
void EndSheet();

// Starts job and document again after a refused page start (session code).
int RestartJobAndDocument();

// Poster printing (page_poster.cpp).
struct PosterPage {
  uint8_t* rows;            // rowBytes x lines, from ModuleAlloc
  uint32_t rowBytes;
  uint32_t lines;           // rows held: 256 x band count
  uint32_t printableLength; // PageClipBottom
  uint32_t printableWidth;  // PageClipRight
  SheetFormat format;
  uint8_t orientation;      // CurrentOrientation
  int32_t rotatedFeed;
  uint8_t resolutionMode;
};
// Prints `page` magnified over c x c sheets; `paired` (or null) is ORed onto
// every sheet unmagnified. 1, or 0 when the library refused a sheet.
int OutputPageStrips(const PosterPage& page, const PosterPage* paired);
// Magnifies source lines firstSourceLine.. (held to lastSourceLine) of tile
// column `tileColumn` by `factor` into `out` (sourceLines x factor rows of
// rowBytes). Rows past the page's held rows come out white.
void ScaleBandRows(const PosterPage& page, uint32_t sourceLines, uint32_t tileColumn, uint32_t firstSourceLine,
                   uint32_t lastSourceLine, uint32_t factor, uint32_t widthPixels, uint8_t* out);
// The job's page output (CurrentJob().output).
struct PageOutputRecord {
  PageOutputRecord();   // each descriptor of the ring points at its page information
  ~PageOutputRecord();  // frees the band buffer and the kept page
  PageOutputRecord(const PageOutputRecord&) = delete;
  PageOutputRecord& operator=(const PageOutputRecord&) = delete;

  PageDescRingRecord pageDescRing{};
  pPageDesc* currentPageDesc = nullptr;  // the page being handed over
  // The output band buffer (job lifetime; null when it could not be had).
  uint8_t* bandBuffer = nullptr;
  // Bytes at its start known to be zero: a band that nothing was drawn into
  // leaves the buffer as it was cleared (the library only reads the strips
  // it is handed), so the next such band need not clear it again. 0 when
  // the buffer is made and whenever a band or poster strip is drawn into it.
  uint32_t bandBufferClearBytes = 0;
  // The first device line of the next strip handed to the library.
  uint16_t stripLine = 0;
  // The page kept for page pairing (none: rows null); held across pages of
  // a session.
  PosterPage keptPosterPage{};
};

// Prints a kept page on its own (end of session) and frees it; 1, or 0
// when the library refused a sheet.
int FlushKeptPosterPage();
void FreePosterPage(PosterPage* page);

}  // namespace rm
