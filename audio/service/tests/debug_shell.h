// The recording debug-shell client (the product client's calls, keeping what they were given)
// put in the service's place of the client, and a debug command called with the words of a
// typed command line.
#ifndef AUDIO_SERVICE_TEST_DEBUG_SHELL_H
#define AUDIO_SERVICE_TEST_DEBUG_SHELL_H

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "debug/audio_debug.h"
#include "vyra_test_paths.h"
#include "vyra_test_ssh_recorder.h"

namespace audsvc {
namespace dbgshell {

constexpr uint32_t kW1 = 7u;
constexpr uint32_t kW2 = 8u;

inline vyra::test::SshRecorder &Shell()
{
    static vyra::test::SshRecorder r;
    return r;
}

// The recorder loaded and put in the client's place in the service.
inline void UseRecordingShell()
{
    ASSERT_TRUE(Shell().Load(vyra_test_path(RECORDING_SSH_CLIENT)));
    void *h = dlopen(vyra_test_path(RECORDING_SSH_CLIENT), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    AudSvcSshFuns funs{reinterpret_cast<VyraOmSshInitFunc>(dlsym(h, "VyraOmSshInit")),
                       reinterpret_cast<int (*)(void)>(dlsym(h, "VyraOmSshDeinit")),
                       reinterpret_cast<VyraOmSshRegisterCmdFunc>(dlsym(h, "VyraOmSshRegisterCmd")),
                       reinterpret_cast<VyraOmSshSendFunc>(dlsym(h, "VyraOmSshSend")),
                       reinterpret_cast<void (*)(uint32_t, uint32_t)>(dlsym(h, "VyraOmSshTraceSwitch"))};
    ASSERT_TRUE(funs.init && funs.deinit && funs.registerCmd && funs.send && funs.traceSwitch);
    AudSvcSetSshFuns(&funs);
    Shell().Reset();
}

// Calls a handler with the words given (argv ends with a null entry, as a shell's does).
inline int Call(AudioDbgHandler h, std::vector<std::string> words, uint32_t w1 = kW1, uint32_t w2 = kW2)
{
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    return h(static_cast<uint32_t>(words.size()), argv.data(), w1, w2);
}

inline std::string ShellText() { return Shell().Joined(); }

}  // namespace dbgshell
}  // namespace audsvc

#endif
