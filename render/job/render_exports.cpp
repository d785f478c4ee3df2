// The exported entries of VelmoraRP. No C++ exception leaves them.
#include "job/job_lists.h"
#include "job/render_exports.h"

#if defined(_WIN32)
#define RM_EXPORT extern "C"
#else
// Keeps the symbol in the shared object's export table even when the build hides symbols by
// default.
#define RM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

RM_EXPORT int32_t RM_CALL PCLXL_PostToRenderModule(void* printer, const char* spoolPath, void* jobInfo) {
  try {
    return rm::PostFileJob(printer, spoolPath, jobInfo);
  } catch (...) {
    // PostFileJob has already unwound here, so this record is what lets a later PCLXL_GetJobError
    // tell the host that the job failed.
    rm::RecordUnexpectedJobFailure();
    // Differs from 0, the answer when the spool file closed.
    return -1;
  }
}

// The two unnamed pointers hold their place in the host's argument list and are ignored;
// PostHostJob gets the other four arguments.
RM_EXPORT uint32_t RM_CALL xl_PCL6C_PostToRenderModule(rm::HostReadFn read, rm::HostWriteFn write, void*, void*,
                                                      const uint8_t* firstBlock, uint32_t firstBlockLength) {
  try {
    return rm::PostHostJob(read, write, firstBlock, firstBlockLength);
  } catch (...) {
    rm::RecordUnexpectedJobFailure();
    return rm::kJobCompleted;  // not cancelled; the failure is GetJobError's to report
  }
}

RM_EXPORT int32_t RM_CALL PCLXL_GetJobError(rm::XlJobError* out) {
  try {
    return rm::GetJobError(out);
  } catch (...) {
    return 0;
  }
}

RM_EXPORT int32_t RM_CALL SetJobManageHandle(void* record) {
  try {
    return rm::SetJobManageHandle(record);
  } catch (...) {
    // The same answer as for a null record.
    return 0;
  }
}

RM_EXPORT void* RM_CALL InitJobManage() {
  try {
    return rm::InitJobManage();
  } catch (...) {
    // Also the answer while no record is registered, so one null check covers both.
    return nullptr;
  }
}

RM_EXPORT int32_t RM_CALL EnterAJobInfo(const void* jobInfo) {
  try {
    return rm::EnterAJobInfo(jobInfo);
  } catch (...) {
    return 0;
  }
}

RM_EXPORT int32_t RM_CALL SetQueueManageHandle(void* record) {
  try {
    return rm::SetQueueManageHandle(record);
  } catch (...) {
    return 0;
  }
}

RM_EXPORT void* RM_CALL InitQueueManage() {
  try {
    return rm::InitQueueManage();
  } catch (...) {
    return nullptr;
  }
}

RM_EXPORT int32_t RM_CALL EnterQueue(const void* block) {
  try {
    return rm::EnterQueue(block);
  } catch (...) {
    return 0;
  }
}
