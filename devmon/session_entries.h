// Session entries shared with the rest of the library.
#pragma once
#include <cstdint>

namespace dm {

struct DevMonSession;

// The registry switch "TestFlag" as DevMon_Open applies it: low four bits 1
// or 3 give push mode 1; the value 6 push mode 2, 7 push mode 3, 8 push mode
// 4; 10 sets the adjustment word to media 10, filter 0, descreen 0.
void ApplyTestFlag(DevMonSession& session, uint8_t testFlag);

// The body of DevMon_Close: releases everything of the current session and
// frees it. 0, or -99 without a session.
int32_t CloseSession();

// Process attach and detach, called by the library's entry point.
void AttachProcess(void* module);
void DetachProcess(void* module, uint32_t threadId);

}  // namespace dm
