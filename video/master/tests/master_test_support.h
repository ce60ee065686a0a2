// What every test of the video service library shares: the lines it logs and traces, and the
// files a test writes.
#ifndef VIDEO_MASTER_TEST_SUPPORT_H
#define VIDEO_MASTER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "vyra_test_line_log.h"
#include "vyra_test_temp_dir.h"

namespace video_master_test {

// Log lines (through the library's tap) and trace lines (through the debug-shell slot), both.
vyra::test::LineLog &Lines();
// Starts capturing at the highest trace level, the lines cleared.
void CaptureLines();
void StopCapture();

void WriteText(const std::string &path, const std::string &text);

// A test whose video configuration directory is a fresh folder, with the lines captured.
class VideoConfigDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    vyra::test::TempDir dir_;
};

}  // namespace video_master_test

#endif
