// A check that needs a process of its own (state set up once per process: a booted bus, a log
// service, a capability file read once) runs in a fresh child through a death test:
//
//     GTEST_FLAG_SET(death_test_style, "threadsafe");
//     EXPECT_EXIT({ Check(); vyra::test::EndFreshProcess(); }, ::testing::ExitedWithCode(0), "");
//
// The child's own failures are not printed by the child's test runner; EndFreshProcess writes
// them to the standard error, which the parent shows when the child fails, and ends the child
// with 1 when anything failed, else 0, without running exit handlers; the temporary directories
// the child made go with it.
#ifndef VYRA_TEST_FRESH_PROCESS_H
#define VYRA_TEST_FRESH_PROCESS_H

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "vyra_test_temp_dir.h"

namespace vyra::test {

[[noreturn]] inline void EndFreshProcess()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info != nullptr) {
        const ::testing::TestResult *result = info->result();
        for (int i = 0; i < result->total_part_count(); ++i) {
            const ::testing::TestPartResult &part = result->GetTestPartResult(i);
            if (part.failed()) {
                std::fprintf(stderr, "%s:%d: %s\n", part.file_name() != nullptr ? part.file_name() : "?",
                             part.line_number(), part.message());
            }
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    EndOwnTempDirs();
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace vyra::test

#endif  // VYRA_TEST_FRESH_PROCESS_H
