// A session opened by hand, so that the page operators can be called one by
// one with attribute lists of their own.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "attr_list.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "base/page_state.h"
#include "graphics/graphics_state.h"
#include "job/job_lifecycle.h"
#include "job/operators.h"
#include "stream/input_stream.h"

namespace rm {

class PageFixture : public ::testing::Test {
 protected:
  JobContext job_;
  JobScope jobScope_{job_};

  void SetUp() override {
    ResetPageLists();
    std::memset(CurrentJob().printJobInfo, 0, sizeof CurrentJob().printJobInfo);
    CreateDeviceRecord();
    ResetSessionState();
    ClearXlError();
    ClearXlWarnings();
    CurrentJob().input.hostMode = 1;
    CurrentJob().session.SessionOpen = 1;
    Session(0, 600, 600);
  }
  void TearDown() override {
    ResetPageLists();  // the pages begun by hand keep their band tables otherwise
  }

  static void Session(uint8_t measure, float x, float y) {
    CurrentJob().session.Measure = measure;
    CurrentJob().session.UnitsPerMeasure[0] = x;
    CurrentJob().session.UnitsPerMeasure[1] = y;
  }
  // Runs BeginPage; the page is closed again by hand, so that the next one
  // can begin.
  static int Begin(const rmtest::AttrList& attrs) {
    CurrentJob().session.PageOpen = 0;
    const int r = attrs.Run(BeginPage);
    return r;
  }
  static bool Warned(uint16_t code) {
    for (int i = 0; i < CurrentJob().warnings.count; ++i)
      if (CurrentJob().warnings.entries[i].code == code) return true;
    return false;
  }
  static int WarningCount() { return CurrentJob().warnings.count; }
};

}  // namespace rm
