// Resets and releases of the image state and the image bands, which the job
// calls at job, session and page start and end (job/job_driver.cpp,
// job/session.cpp, job/begin_page.cpp).
#pragma once

namespace rm {

// Job start.
void InitImageState();
void InitImageBands();

// Session start and end.
void ReleaseImageBuffers();
void FreeImageBands();

// Page start (BeginPage).
void ResetImagePageState();

}  // namespace rm
