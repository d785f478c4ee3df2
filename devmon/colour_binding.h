// The session's binding of the colour library: loading it and binding its
// eight entries (SetKoraxJobParameter), the page's job (SetKoraxPageParameter)
// and the two callbacks through which the library writes its output lines
// into the session's colour output buffer.
//
// The library runs on the caller's thread: the scan-data workers call
// korax from DevMon_ReadScanData (and endJob at the page end), and the
// callbacks run inside those calls.
#pragma once
#include <cstdint>
#include <string>

#include "devmon/colour_library.h"

namespace dm {

struct DevMonSession;

// The library file beside this build of the device monitor: the prefix path
// followed by this.
constexpr const char* kColourLibrarySuffix = sizeof(void*) == 8 ? "cl64.dll" : "cl.dll";

// The bound entries, module-wide; all null while no session has the library.
struct ColourEntries {
  InitKORAXFn init = nullptr;
  StartFilterJobFn startFilterJob = nullptr;
  StartAdjustJobFn startAdjustJob = nullptr;
  StartAdjustCurveJobFn startAdjustCurveJob = nullptr;
  CreateKORAXFn create = nullptr;
  KORAXFn korax = nullptr;
  EndKORAXFn endJob = nullptr;
  StartCisInfoJobFn startCisInfoJob = nullptr;
};
extern ColourEntries g_colour;

// Loads prefixPath + kColourLibrarySuffix for the current session and binds
// its entries: 1 bound; -1 the library or an entry is missing (each missing
// entry logs a line of its own), or the colour profile folder does not fit
// its 256 bytes; -99 without a session. An empty prefix path (the library's
// folder is unknown) loads nothing. The library stays with the session until
// FreeColourLibrary.
int32_t SetKoraxJobParameter(const std::string& prefixPath, const std::string& modelPrefix);

// DevMon_Open: binds the library found by the model path of the open.
bool BindColourLibrary(DevMonSession& session);

// Sets up the page's colour job on the current session from its sizes, push
// mode, adjustment word, adjustment block and tone curve: the job handle
// (negative when the library answers one); -98 the colour output buffer
// could not be made (no job is made then, the adjustments stay for the next
// try); -99 without a session; -1 the library is not bound.
int32_t SetKoraxPageParameter(int32_t mode, int32_t threshold, uint32_t deviceXResolution, uint32_t deviceStartX,
                              int32_t testFlag, int32_t scanSource);

// The callbacks of the job block. CmsGetReadPointer gives the place of the
// next output line (the buffer's start plus the bytes held);
// CmsAdvanceReadPointer adds one output line to the bytes held and answers
// the output line bytes. A line that finds the buffer full goes to the spare
// line behind it and is dropped, with a log line.
uint8_t* CmsGetReadPointer();
uint32_t CmsAdvanceReadPointer();

// Ends the session's colour job (the library tolerates a job already ended
// and the handle 0); nothing when the library is not bound.
void EndColourJob(DevMonSession& session);

// DevMon_Close: frees the session's library and forgets its entries.
void FreeColourLibrary(DevMonSession& session);

}  // namespace dm
