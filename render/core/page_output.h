// The page output path: finished pages go band by band to the output library.
//
// EndPage fills the page's output descriptor, closes the page's display lists
// into a PageListRecord and checks the page in for printing; the record is
// freed once the page has been printed (or abandoned).
#pragma once
#include <cstdint>

namespace rm {

struct PageListRecord;

// Starts job and document again after a refused page start.
int RestartJobAndDocument();
// Fills the next page descriptor for a page of `copies` copies.
void FillPageInfo(uint16_t copies);
// Moves the page's display lists into a new record; null, with
// PageOutOfMemory raised, when memory ran out.
PageListRecord* ClosePageDisplayList();
// Frees a closed page's record (null: the page had none) and counts the page
// as gone: PagesPending down, PrintedPageCount up.
void FreePageDisplayList(PageListRecord* record);
// Prints the page and frees its record; 0 when the page could not be printed
// for lack of memory.
int prt_CheckInPage(PageListRecord* record);
// Forgets a record that was closed and not checked in (session reset).
void ForgetPendingPageList();

}  // namespace rm
