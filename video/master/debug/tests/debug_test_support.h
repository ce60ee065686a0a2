// What the debug shell's tests share: the recording debug-shell client and a handler call with
// the words of a typed command.
#ifndef JBXV_DEBUG_TEST_SUPPORT_H
#define JBXV_DEBUG_TEST_SUPPORT_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "master_test_support.h"
#include "vyra_test_paths.h"
#include "vyra_test_ssh_recorder.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_log.h"

namespace jbxv_debug_test {

inline vyra::test::SshRecorder &Shell()
{
    static vyra::test::SshRecorder r;
    return r;
}

// A test whose replies go to the recording client (bound as the service binds the product's),
// with the trace lines captured after the binding.
class RecordedShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Shell().Load(RECORDING_SSH_CLIENT));
        VyraVideoLogInitSshFuns();
        video_master_test::CaptureLines();
        Shell().Reset();
    }
    void TearDown() override { video_master_test::StopCapture(); }
};

// Calls a handler with the words given (argv ends with a null entry, as a shell's does).
inline int Call(JbxvDbgHandler h, std::vector<std::string> words, uint32_t a = 7u, uint32_t b = 8u)
{
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    return h(static_cast<uint32_t>(words.size()), argv.data(), a, b);
}

}  // namespace jbxv_debug_test

#endif
