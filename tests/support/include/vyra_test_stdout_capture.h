// This process's standard output captured for a test (lines a program under test prints), given
// back to the test's own output on every way out that did not take it, so that a failed assertion
// inside the capture still shows the test's report.
#ifndef VYRA_TEST_STDOUT_CAPTURE_H
#define VYRA_TEST_STDOUT_CAPTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vyra::test {

class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    ~StdoutCapture()
    {
        if (!taken_) {
            std::fputs(testing::internal::GetCapturedStdout().c_str(), stderr);
        }
    }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;
    std::string Take()
    {
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

}  // namespace vyra::test

#endif  // VYRA_TEST_STDOUT_CAPTURE_H
