// Resets and releases of the job layer's own records (the session state,
// user-defined streams, the page-descriptor ring and the output band buffer,
// the page's lists, the warning page), called at job start and end and at
// session and page start and end (job_driver.cpp, session.cpp); and whether a
// job context is installed.
#pragma once

namespace rm {

struct PageSideLists;

// Whether a context other than the idle one (job_context.cpp) is installed:
// a job's entry runs in the caller's context then, else in one of its own.
bool JobContextInstalled();

// Job start and end.
void ResetStreams();
void FreeStreams();
void ResetSessionState();
// The page-descriptor ring and the output band buffer (the input reader
// reaches the first through CurrentJob().baseInputs).
void InitPageDescRing();
void FreeBandBuffer();
void ResetPageLists();

// Page end (EndPage), in this order: at page close the glyphs made for the
// page alone move into its record and are freed with it once the page has
// printed.
void TakePageSideLists(PageSideLists* out);
void FreePageSideLists(PageSideLists* lists);
// After a page: the page of the collected warnings, when the session asks
// for it; the list is empty afterwards. A step that fails leaves its error
// set, as the operator does, and the remaining steps still run. While it
// begins its page, which takes no job record, the warning page sets
// CurrentJob().warningPageRunning.
void PrintWarningPage();

}  // namespace rm
