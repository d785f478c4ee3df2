/*
 * Bounds a raw job record in place and fills the current job's warning buffers, from resources
 * first and built-in text otherwise.
 */
#include "base/job_info.h"

#include "base/platform.h"

namespace rm {

namespace {

void CopyText(char16_t* out, int capacity, const char* text) {
  int i = 0;
  // Widened through unsigned char, so bytes from 0x80 up are not sign-extended; one unit stays
  // free for the terminator.
  for (; text[i] && i < capacity - 1; ++i) out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  out[i] = 0;
}

}  // namespace

void SanitiseJobRecord(uint8_t* record) {
  // 2704 - 68 = 2636: a length of 3000 becomes 2636, smaller ones stay.
  constexpr uint16_t kMaxDocBlock = static_cast<uint16_t>(job::kSize - job::kDocBlock);
  uint16_t length;
  std::memcpy(&length, record + job::kDocBlockLength, 2);
  if (length > kMaxDocBlock) std::memcpy(record + job::kDocBlockLength, &kMaxDocBlock, 2);
  record[job::kSize - 1] = 0;
}

void LoadDiskSpaceTexts() {
  JobContext& job = CurrentJob();
  if (g_platform.loadString(ModuleHandle, 2, job.diskSpaceText, 256) <= 0)
    CopyText(job.diskSpaceText, 256,
             "you have not sufficient disk space on system drive.\r\nClick OK  to stop printing.\r\n");
  if (g_platform.loadString(ModuleHandle, 1, job.diskSpaceCaption, 128) <= 0)
    CopyText(job.diskSpaceCaption, 128, "Warning");
}

}  // namespace rm
