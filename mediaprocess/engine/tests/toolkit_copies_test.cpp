// Each library that links the toolkit keeps its own log ids and rings; only the client library
// exports the toolkit's names.
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <set>
#include <string>

#include "mediapro_toolkit_internal.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_test_paths.h"

namespace {

// Runs nm through a shell pipe and keeps the global names it lists. A command that cannot start,
// or that prints nothing, gives an empty set and no error, so a caller has to check for empty
// before it reads anything into a missing name.
std::set<std::string> DynamicNames(const std::string &library)
{
    std::set<std::string> names;
    FILE *nm = popen(("nm -D --defined-only " + library).c_str(), "r");
    if (nm == nullptr) {
        return names;
    }
    char line[512];
    while (fgets(line, sizeof(line), nm) != nullptr) {
        char addr[64] = {0};
        char type = 0;
        char name[400] = {0};
        // Only lines with all three fields count, such as "0000000000001139 T MediaProLog". For a
        // defined symbol nm prints a capital letter when it is global, and lines with a small
        // letter are passed over.
        if (std::sscanf(line, "%63s %c %399s", addr, &type, name) == 3 && type >= 'A' && type <= 'Z') {
            names.insert(name);
        }
    }
    pclose(nm);
    return names;
}

const char *const kToolkit[] = {"MediaProLogInit", "MediaProGetLogId", "MediaProLog", "MediaProStreamLog",
                                "MediaProCallBackLog", "MediaProSshLog", "GetLocalString", "PrintForwardSeq",
                                "PrintBackwardSeq", "PrintAllCommandLog", "MediaIpAdapterFilterIpStr",
                                "CheckProcName", "PrintTxDropRet", "CycleDelayWaitTime", "GetSocketBuffLen"};

TEST(ToolkitCopies, OnlyTheClientExportsTheToolkit)
{
    const std::set<std::string> client = DynamicNames(MEDIAPROCESS_CLIENT_LIBRARY);
    const std::set<std::string> server = DynamicNames(MEDIAPROCESS_SERVER_LIBRARY);
    // An empty set would satisfy every check below that expects a count of 0, so a failed nm run
    // has to end the test here.
    ASSERT_FALSE(client.empty());
    ASSERT_FALSE(server.empty());
    for (const char *name : kToolkit) {
        EXPECT_EQ(client.count(name), 1u) << name;
        EXPECT_EQ(server.count(name), 0u) << name;
    }
    // The protocol's id table is no library's interface.
    EXPECT_EQ(client.count("MediaProcessMsgInfoOf"), 0u);
    EXPECT_EQ(server.count("MediaProcessMsgInfoOf"), 0u);
}

TEST(ToolkitCopies, ClientAndThisProgramKeepTheirOwnRings)
{
    // Kept loaded after the close: the engine the client links keeps what its libraries'
    // static set-up allocated.
    void *lib = dlopen(MEDIAPROCESS_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(lib, nullptr) << dlerror();
    using SshLog = void (*)(uint32_t, uint32_t, const char *, uint32_t, const char *, ...);
    using PrintAll = int32_t (*)(uint32_t, int32_t, int32_t, char *, uint32_t);
    using GetId = uint16_t (*)();
    auto clientLog = reinterpret_cast<SshLog>(dlsym(lib, "MediaProSshLog"));
    auto clientPrint = reinterpret_cast<PrintAll>(dlsym(lib, "PrintAllCommandLog"));
    auto clientId = reinterpret_cast<GetId>(dlsym(lib, "MediaProGetLogId"));
    ASSERT_NE(clientLog, nullptr);
    ASSERT_NE(clientPrint, nullptr);
    ASSERT_NE(clientId, nullptr);
    // Different addresses show that dlsym found the library's own function. With a single shared
    // copy the ring checks below would prove nothing.
    ASSERT_NE(reinterpret_cast<void *>(clientPrint), reinterpret_cast<void *>(&PrintAllCommandLog));

    MediaProRingResetForTest(); // this program's copy only
    clientLog(3, MEDIAPRO_RING_NORMAL, "client.cpp", 1, "from the client");
    MediaProSshLog(3, MEDIAPRO_RING_NORMAL, "program.cpp", 2, "from the program");
    char text[1024] = {0};
    // Only this program's ring was emptied, so the client's may hold earlier lines and at least
    // one is asked for. The program's own ring, read further down, must print exactly one.
    ASSERT_GE(clientPrint(MEDIAPRO_RING_NORMAL, 0, -10, text, sizeof(text)), 1);
    EXPECT_NE(std::string(text).find("from the client"), std::string::npos);
    EXPECT_EQ(std::string(text).find("from the program"), std::string::npos);
    char own[1024] = {0};
    ASSERT_EQ(PrintAllCommandLog(MEDIAPRO_RING_NORMAL, 0, -10, own, sizeof(own)), 1);
    EXPECT_NE(std::string(own).find("from the program"), std::string::npos);
    // rfind with position 0 matches at the very start of the text only, so the numbering has to
    // begin at 1 again after the reset.
    EXPECT_EQ(std::string(own).rfind("[0001]", 0), 0u);
    EXPECT_EQ(clientId(), 0u);
    EXPECT_EQ(MediaProGetLogId(), 0u);
    dlclose(lib);
}

} // namespace
