// The "configget" command as the debug shell sees it, through a shell library of the test's
// own that the running service bound by path.
#include "test_support.h"

#include "vyra_config_debug.h"
#include "vyra_om_config_client.h"

#include <dlfcn.h>

#include <cstring>

#include <chrono>
#include <thread>
#include "vyra_test_paths.h"

namespace {
using RegistrationsFn = int (*)(ConfigSshCmdEntry *, ConfigSshModule *, char *, size_t);
using LastTextFn = size_t (*)(char *, size_t);

// RTLD_NOLOAD yields a handle only if the library is already in the process, so a non-null handle
// shows that the service has bound it. The two function pointers are initialised from handle, so
// handle must stay declared before them.
struct Shell {
    void *handle = dlopen(CONFIG_TEST_SHELL_PATH, RTLD_NOW | RTLD_NOLOAD);
    RegistrationsFn registrations = handle ? reinterpret_cast<RegistrationsFn>(dlsym(handle, "TestShellRegistrations"))
                                           : nullptr;
    LastTextFn lastText = handle ? reinterpret_cast<LastTextFn>(dlsym(handle, "TestShellLastText")) : nullptr;
    ~Shell()
    {
        if (handle != nullptr) {
            // This gives back only the reference taken by dlopen above; a reference held by the
            // service keeps the library loaded.
            dlclose(handle);
        }
    }
};

// The handler sends its answer to the shell and not to the caller, so the text is fetched from the
// library afterwards. The return value is 0 even for refused input, which leaves the text as the
// only sign of an error.
std::string RunCommand(const Shell &shell, ConfigSshCmdFunc handler, std::vector<const char *> params)
{
    std::vector<char *> argv;
    for (const char *p : params) {
        argv.push_back(const_cast<char *>(p));
    }
    EXPECT_EQ(handler(static_cast<uint32_t>(argv.size()), argv.empty() ? nullptr : argv.data(), 1, 2), 0);
    char text[1100] = {};
    shell.lastText(text, sizeof(text));
    return text;
}
} // namespace

TEST(DebugShell, ConfiggetAnswersEveryInput)
{
    Shell shell;
    ASSERT_NE(shell.handle, nullptr) << "the service did not bind the shell library";
    ASSERT_NE(shell.registrations, nullptr);
    ConfigSshCmdEntry command{};
    ConfigSshModule module{};
    char init[32] = {};
    // Registration happens in the running service, so the test polls for up to 500 times 10 ms,
    // about 5 seconds.
    for (int i = 0; i < 500 && shell.registrations(&command, &module, init, sizeof(init)) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(shell.registrations(&command, &module, init, sizeof(init)), 1);
    EXPECT_STREQ(init, "omconfig");
    EXPECT_STREQ(command.cmdName, "configget");
    EXPECT_EQ(command.cmdType, 1u);
    EXPECT_EQ(command.paramMax, 3u);
    EXPECT_STREQ(module.szProcName, "omconfig");
    EXPECT_STREQ(module.szModuleHelp, "cmd register");
    EXPECT_EQ(module.cmdCount, 1u);
    ASSERT_NE(command.handler, nullptr);

    // The first parameter is matched as text: "0" and "1" are accepted, but "01" is refused
    // although it has the same numeric value. Item names are accepted in lower case.
    struct Case {
        std::vector<const char *> params;
        const char *reply;
    } cases[] = {
        {{"1", "audio.para.1"}, "2"},
        {{"0", "SYS.RO"}, "fixed"},
        {{"1"}, "Invalid input param count"},
        {{"2", "audio.mute"}, "Invalid param, please check debug param"},
        {{"01", "audio.mute"}, "Invalid param, please check debug param"},
        {{"x", "audio.mute"}, "Invalid param, please check debug param"},
        {{"0", "no.such.item"}, "Invalid input item name, please check debug item name"},
        {{"0", "sys.secret"}, "View is not supported"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RunCommand(shell, command.handler, c.params), c.reply) << (c.params.empty() ? "" : c.params[0]);
    }

    // The shell asks the service to register again.
    const int before = shell.registrations(&command, &module, init, sizeof(init));
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = VYRA_OM_CONFIG_SSHREG;
    std::strcpy(msg.recvProcName, "omconfig");
    std::strcpy(msg.recvTaskName, "MSG_TASK");
    ASSERT_EQ(OsMsgAsynSend(&msg), 0u);
    // The message is sent without waiting for an answer, so the effect is polled for up to 3
    // seconds. One request must add exactly one registration.
    for (int i = 0; i < 300 && shell.registrations(&command, &module, init, sizeof(init)) == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(shell.registrations(&command, &module, init, sizeof(init)), before + 1);
}
