// The initialiser's entry points: the types it reports, what loading binds and registers, the
// computing client beside the library, and what unloading releases.
#include <gtest/gtest.h>

#include "engine_env.h"
#include "media.h"
#include "media_init_module_entry.h"
#include "media_module.h"
#include "media_video_server.h"
#include "scripted_vctl.h"
#include "vyra_test_wait.h"
#include "vyra_video_interface.h"
#include "wired_source_interface.h"
#include "vyra_test_paths.h"

extern "C" {
// C linkage leaves parameter types out of the symbol name, so the linker can't detect a signature
// here that differs from the definition.
void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types);
int vyra_mediacontrol_module_load(LoadInfo *info);
void vyra_mediacontrol_module_unload(uint32_t type);
}

using vctl_test::Vctl;

namespace {
class ModuleEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: Reset wipes the scripted answers, so the replies that the load needs
        // go in after it.
        engine_test::StartServices();
        engine_test::Reset();
        engine_test::AnswerVideoInit();
    }
    void TearDown() override
    {
        // Directory and queue name outlive a test, so both go back to empty for the next one.
        MediaSetComputingDirectoryForTest("");
        SetQueueServerName("");
        Media *wired = Media::GetRegisterMedia(static_cast<int>(kDeviceWiredSource));
        // Null is expected after a test that registered no wired source.
        if (wired != nullptr) {
            wired->Shutdown();
        }
    }
    static bool Logged(const std::string &text) { return engine_test::Log().Contains(text); }
};
} // namespace

TEST_F(ModuleEntry, QueryAppendsItsTwoTypes)
{
    // The two entries already present show that the query appends to the caller's list and doesn't
    // replace it.
    std::vector<uint32_t> types = {7, 8};
    vyra_mediacontrol_module_query("media_core_api_1_0", &types);
    EXPECT_EQ(types, (std::vector<uint32_t>{7, 8, 0xFFFFFFFFu, 0x1830000u}));
}

TEST_F(ModuleEntry, LoadBindsTheEnginesAndTheComputingClientAndRegistersTheWiredSource)
{
    MediaSetComputingDirectoryForTest(COMPUTING_TEST_DIR);
    LoadInfo info;
    info.queueServerName = "MC_TEST";
    // A type registered earlier must survive the load, which adds its own two behind it.
    info.registeredTypes = {5};
    EXPECT_EQ(vyra_mediacontrol_module_load(&info), 0);
    EXPECT_EQ(info.registeredTypes, (std::vector<uint32_t>{5, 0xFFFFFFFFu, 0x1830000u}));
    EXPECT_NE(IMedia::GetMedia(0x1830000), nullptr);
    EXPECT_EQ(QueueServerName(), "MC_TEST");
    EXPECT_TRUE(Logged("3|InitAudioServer|AudioServer|Init audio client end"));
    EXPECT_TRUE(Logged("3|InitVideoServer|VideoServer|Init video client end"));
    EXPECT_TRUE(Logged("3|InitComputingServer|MediaInitModule|Init computing client end"));
    // This line is what a refusing computing client leaves in the log, so its absence shows that
    // the client accepted the name MC_TEST.
    EXPECT_FALSE(Logged("init queue error"));
    EXPECT_TRUE(Logged("3|vyra_mediacontrol_module_load|MediaInitModule|Load module succeed!"));

    // Unloading exits the video client and shuts the media of the type down.
    const size_t exits = Vctl::RequestsOf(VYRA_VIDEO_MSG_EXIT).size();
    // The exit count is taken just before this call, so the check below passes only on a request
    // sent by the unload itself.
    vyra_mediacontrol_module_unload(0x1830000u);
    EXPECT_EQ(IMedia::GetMedia(0x1830000), nullptr);
    // The type is logged in decimal: 0x1830000 is 0x183 * 65536 = 387 * 65536 = 25362432.
    EXPECT_TRUE(Logged("1|vyra_mediacontrol_module_unload|MediaInitModule|unload 25362432"));
    EXPECT_TRUE(Logged("1|vyra_mediacontrol_module_unload|MediaInitModule|VyraVideoExit 0"));
    EXPECT_TRUE(vyra::test::WaitFor([&] { return Vctl::RequestsOf(VYRA_VIDEO_MSG_EXIT).size() > exits; }));
}

TEST_F(ModuleEntry, AComputingClientThatRefusesOrIsAbsentLeavesTheLoadSucceeding)
{
    MediaSetComputingDirectoryForTest(COMPUTING_TEST_DIR);
    LoadInfo other;
    // The computing client in the test directory refuses this name, yet the load still returns 0.
    other.queueServerName = "OTHER";
    EXPECT_EQ(vyra_mediacontrol_module_load(&other), 0);
    EXPECT_TRUE(Logged("1|InitComputingServer|MediaInitModule|init queue error"));
    vyra_mediacontrol_module_unload(0x1830000u);

    // Drops the first load's lines, so the checks below can match only the second load.
    engine_test::Log().Clear();
    // With no such directory the library can't be opened, which fails one step earlier than the
    // refusal above.
    MediaSetComputingDirectoryForTest("/nonexistent-computing-dir");
    LoadInfo info;
    info.queueServerName = "MC_TEST";
    EXPECT_EQ(vyra_mediacontrol_module_load(&info), 0);
    EXPECT_TRUE(Logged("1|InitComputingServer|MediaInitModule|OsDLibraryOpen error"));
    // Both types are still reported, so a missing computing client doesn't shorten the list.
    EXPECT_EQ(info.registeredTypes, (std::vector<uint32_t>{0xFFFFFFFFu, 0x1830000u}));
    vyra_mediacontrol_module_unload(0x1830000u);
}
