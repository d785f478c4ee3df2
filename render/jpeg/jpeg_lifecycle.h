// The JPEG decoder's Huffman tables, reset at session start and freed at
// session end and with the job's context (job/session.cpp,
// job/job_context.cpp).
#pragma once

namespace rm {

void JpegResetTables();
void JpegFreeTables();

}  // namespace rm
