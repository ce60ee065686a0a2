// The debug-shell client as the services meet it: bound by name at run time, every symbol
// they look up present, and the fixed answers of a platform without a shell.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vyra_om_ssh_client.h"
#include "vyra_test_paths.h"

namespace {

// Loads the built client library at run time and calls it through looked-up symbols, so that a
// missing or renamed export fails a test instead of the link step. The library is opened once for
// the whole suite, and the tests share its handle. They check that the names resolve, that the
// limits and fixed results hold, and that registration neither changes the caller's records nor
// runs a handler.
class SshClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW makes an unresolved function reference fail here rather than at a later call.
        // RTLD_LOCAL keeps the symbols out of the global scope, so lookups have to go through this
        // handle.
        handle_ = dlopen(SSH_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    static void TearDownTestSuite()
    {
        // The handle is null when loading failed, and then there is nothing to close.
        if (handle_ != nullptr) {
            dlclose(handle_);
            handle_ = nullptr;
        }
    }
    // The cast to F is not checked against the real signature, so the caller must name the right
    // type. An unknown symbol gives null, which the tests assert on before they call it.
    template <typename F>
    static F Sym(const char *name)
    {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    static void *handle_;
};
void *SshClientTest::handle_ = nullptr;

TEST_F(SshClientTest, EverySymbolTheServicesBindResolves)
{
    // A name is looked up as plain text, so these entries must match the extern "C" names exactly.
    const char *names[] = {"VyraOmSshInit",        "VyraOmSshDeinit",      "VyraOmSshRegisterCmd",
                           "VyraOmSshSend",        "VyraOmSshRecv",        "VyraOmSshRecvPwd",
                           "VyraOmSshTracePrintf", "VyraOmSshTraceSwitch", "VyraOmSshGetVersion",
                           "ClientMsgHandler",     "ClientSendCmdRegMsg"};
    for (const char *n : names) {
        EXPECT_NE(dlsym(handle_, n), nullptr) << n;
    }
}

TEST_F(SshClientTest, InitAcceptsNamesUpToSixteenCharacters)
{
    auto init = Sym<VyraOmSshInitFunc>("VyraOmSshInit");
    ASSERT_NE(init, nullptr);
    struct Case {
        const char *name;
        int want;
    } cases[] = {
        {nullptr, 1},
        {"", 0},
        {"omconfig", 0},
        {"0123456789abcdef", 0},   // 16
        {"0123456789abcdefg", 1},  // 17
        {"a name far longer than any the shell would take", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "<null>");
        EXPECT_EQ(init(c.name, 1u), c.want);
    }
}

TEST_F(SshClientTest, FixedAnswers)
{
    using IntFn = int (*)(void);
    struct Case {
        const char *name;
        int want;
    } cases[] = {{"VyraOmSshDeinit", 0}, {"VyraOmSshGetVersion", 0}, {"VyraOmSshRecv", 0}, {"VyraOmSshRecvPwd", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto fn = Sym<IntFn>(c.name);
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(fn(), c.want);
    }
    auto handler = Sym<int (*)(TagMsgBlock *)>("ClientMsgHandler");
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler(nullptr), 1);
    // The client header only declares TagMsgBlock, so aligned zero bytes take its place. That is
    // enough because the handler tests nothing but the pointer.
    alignas(8) unsigned char header[168] = {0};
    EXPECT_EQ(handler(reinterpret_cast<TagMsgBlock *>(header)), 0);
}

// Counts the runs of the registered handler; it has to stay 0.
int g_handlerCalls = 0;
int CountingHandler(uint32_t, char **, uint32_t, uint32_t)
{
    ++g_handlerCalls;
    return 0;
}

TEST_F(SshClientTest, RegistrationAndRepliesLeaveTheCallersRecordsUntouched)
{
    VyraOmSshCmdEntry cmd;
    // The records are compared byte by byte later, so the unused ends of the character arrays need
    // a known value too.
    std::memset(&cmd, 0, sizeof(cmd));
    cmd.cmdType = 1;
    cmd.cmdFlag = 0;
    std::strcpy(cmd.cmdName, "configget");
    std::strcpy(cmd.cmdHelp, "get single value by key");
    cmd.example = "Example:";
    cmd.handler = CountingHandler;
    cmd.paramMax = 3;
    VyraOmSshModule module;
    std::memset(&module, 0, sizeof(module));
    std::strcpy(module.szModuleName, "omconfig");
    std::strcpy(module.szProcName, "omconfig");
    std::strcpy(module.szModuleHelp, "cmd register");
    module.cmdCount = 1;
    // Both copies are taken before the first library call, so that any write through the passed
    // pointers shows up.
    VyraOmSshCmdEntry cmdBefore = cmd;
    VyraOmSshModule moduleBefore = module;

    auto reg = Sym<VyraOmSshRegisterCmdFunc>("VyraOmSshRegisterCmd");
    auto send = Sym<VyraOmSshSendFunc>("VyraOmSshSend");
    auto trace = Sym<void (*)(const char *, ...)>("VyraOmSshTracePrintf");
    auto traceSwitch = Sym<void (*)(uint32_t, uint32_t)>("VyraOmSshTraceSwitch");
    ASSERT_TRUE(reg && send && trace && traceSwitch);
    reg(&cmd, &module, 1, 1);
    // Null tables, and below a null text with length -1, must be harmless because the client does
    // not read its arguments.
    reg(nullptr, nullptr, 0, 0);
    send(1, 2, "value", 5);
    send(1, 2, nullptr, -1);
    trace("%s", "line");
    traceSwitch(1, 1);
    EXPECT_EQ(std::memcmp(&cmd, &cmdBefore, sizeof(cmd)), 0);
    EXPECT_EQ(std::memcmp(&module, &moduleBefore, sizeof(module)), 0);
    EXPECT_EQ(g_handlerCalls, 0);  // no shell, so no command ever runs
}

}  // namespace
