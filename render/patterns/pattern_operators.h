// The raster pattern operators, which the job's operator table
// (job/operators.h) calls. Each takes no arguments, reads the job's attribute
// list and returns 1 on success or 0 after setting the error state.
#pragma once

namespace rm {

int BeginRastPattern();  // 0xB3
int ReadRastPattern();  // 0xB4
int EndRastPattern();  // 0xB5

}  // namespace rm
