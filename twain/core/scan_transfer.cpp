/*
 * Resets and measures page progress in the one process-wide transfer record.
 */
#include "core/scan_transfer.h"

int32_t g_scanJobPending = 0;

void CScanTransfer::StartPage() noexcept {
  m_acquired = m_acquiring = 0;
  m_currentLine = 0;
}

int CScanTransfer::ProgressPercent() const noexcept {
  if (m_acquiring == 0) return 0;
  // Widened before multiplying, as 32 bits would wrap above 42949672 lines; 1650 of 3300 gives 50.
  const uint64_t percent = uint64_t{m_acquired} * 100 / m_acquiring;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

CScanTransfer& CurrentTransfer() {
  static CScanTransfer transfer;
  return transfer;
}
