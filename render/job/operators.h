// The operator table, the tag classes and the operator sequence check, and
// the job layer's own operator handlers (session, page, data source, user
// streams, page transform). The handlers of the layers below are declared by
// their own folders, included here for the table: graphics/graphics_operators.h,
// text/text_operators.h, images/image_operators.h, patterns/pattern_operators.h
// and scan_lines/scan_line_operators.h.
//
// Every handler takes no arguments, reads the job's attribute list and returns 1 on
// success or 0 after setting the error state. The OperatorTable has one slot
// per operator tag 0x00-0xBF.
#pragma once
#include <cstdint>

#include "base/job_context.h"

#include "graphics/graphics_operators.h"
#include "images/image_operators.h"
#include "patterns/pattern_operators.h"
#include "scan_lines/scan_line_operators.h"
#include "text/text_operators.h"

namespace rm {

using OperatorHandler = int (*)();

extern const int8_t TagClassTable[256];
extern const OperatorHandler OperatorTable[192];

// The sequence check: while CurrentJob().expectedOperators[0] is non-zero
// only those two tags (or a session/page bracket) may come next. Inline with
// the tag's class, which the main loop has at hand for every operator.
inline int OperatorSequenceAllows(uint8_t tag, int cls) {
  const JobContext& job = CurrentJob();
  if (cls == 1) {
    if (!job.session.SessionOpen || !job.session.PageOpen) return 0;
  } else if (cls == 2) {
    if (!job.session.SessionOpen) return 0;
  } else {
    return 1;
  }
  const uint16_t* expected = job.expectedOperators;
  return expected[0] == 0 || tag == expected[0] || tag == expected[1];
}
inline int CheckOperatorSequence(uint8_t tag) { return OperatorSequenceAllows(tag, TagClassTable[tag]); }
int UnassignedOperator();

// The job layer's handlers, by operator tag.
int BeginSession();  // 0x41
int EndSession();  // 0x42
int BeginPage();  // 0x43
int EndPage();  // 0x44
int OpenDataSource();  // 0x48
int CloseDataSource();  // 0x49
int BeginStream();  // 0x5B
int ReadStream();  // 0x5C
int EndStream();  // 0x5D
int ExecStream();  // 0x5E
int RemoveStream();  // 0x5F
int SetPageDefaultCTM();  // 0x74
int SetPageOrigin();  // 0x75
int SetPageRotation();  // 0x76
int SetPageScale();  // 0x77

}  // namespace rm
