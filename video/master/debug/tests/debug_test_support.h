// What the debug shell's tests share: the recording debug-shell client and a handler call with
// the words of a typed command.
#ifndef JBXV_DEBUG_TEST_SUPPORT_H
#define JBXV_DEBUG_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "vyra_test_ssh_recorder.h"
#include "vyra_video_debug_cmd.h"

namespace jbxv_debug_test {

inline vyra::test::SshRecorder &Shell()
{
    static vyra::test::SshRecorder r;
    return r;
}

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
