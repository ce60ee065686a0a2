// What every test of the video service library shares: the lines it logs and traces, and the
// files a test writes.
#ifndef VIDEO_MASTER_TEST_SUPPORT_H
#define VIDEO_MASTER_TEST_SUPPORT_H

#include <string>

#include "vyra_test_line_log.h"

namespace video_master_test {

// Log lines (through the library's tap) and trace lines (through the debug-shell slot), both.
vyra::test::LineLog &Lines();
// Starts capturing at the highest trace level, the lines cleared.
void CaptureLines();
void StopCapture();

void WriteText(const std::string &path, const std::string &text);

}  // namespace video_master_test

#endif
