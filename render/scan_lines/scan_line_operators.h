// The scan-line operators, which the job's operator table (job/operators.h)
// calls. Each takes no arguments, reads the job's attribute list and returns
// 1 on success or 0 after setting the error state.
#pragma once

namespace rm {

int BeginScan();  // 0xB6
int EndScan();  // 0xB8
int ScanLineRel();  // 0xB9

}  // namespace rm
