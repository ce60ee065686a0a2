// Initialisation with the plug-ins of the library file, and the client connection requests.
#include <cstring>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "media.h"
#include "media_capability.h"
#include "media_parameters.h"
#include "media_module.h"
#include "media_resource_manager.h"
#include "media_server_internal.h"
#include "server_env.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_temp_dir.h"

using namespace server_test;

namespace {
class Initialise : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfg_ = dir_.path() + "/cfg1";
        std::filesystem::create_directories(cfg_ + "/mediacontrol/library");
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg_.c_str(), static_cast<uint32_t>(cfg_.size())), 0u);
        ClearLines();
    }
    void TearDown() override
    {
        UninitializeOnServerTask();
    }
    void WriteXml(const std::string &text)
    {
        std::ofstream(cfg_ + "/mediacontrol/library/library.xml") << text;
    }
    vyra::test::TempDir dir_;
    std::string cfg_;
};
} // namespace

TEST(LibraryNames, OnlyPlainNamesAreAccepted)
{
    for (const char *good : {"libvyra_mediacontrol_init_module", "a", "A_9"}) {
        EXPECT_TRUE(MediaIsValidLibraryName(good)) << good;
    }
    for (const char *bad : {"", "../x", "/abs", "a.so", " a", "a b", "a\n", "a-b"}) {
        EXPECT_FALSE(MediaIsValidLibraryName(bad)) << bad;
    }
    EXPECT_EQ(MediaMaskPath("/tmp/cfg1/mediacontrol/x.xml"), "/tmp/**/mediacontrol/x.xml");
    EXPECT_EQ(MediaMaskPath("a\\b2\\c"), "a\\**\\c");
}

TEST_F(Initialise, LibraryFileTable)
{
    struct Case {
        const char *xml;  // null: no file
        std::vector<std::string> names;
        bool ok;
    };
    const Case cases[] = {
        {"<r><x>skipped</x><lib>a</lib><other>b</other><lib></lib><lib>c</lib></r>", {"a", "b", "c"}, true},
        {"<r><x>a</x></r>", {}, false},
        {"<r><lib></lib><lib/></r>", {}, false},
        {"<r><lib> a </lib></r>", {" a "}, true},
        {"<r><lib>&#108;ib</lib></r>", {"lib"}, true},
        {"<r><lib>a</r>", {}, false},
        {nullptr, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml != nullptr ? c.xml : "(none)");
        std::filesystem::remove(cfg_ + "/mediacontrol/library/library.xml");
        if (c.xml != nullptr) {
            WriteXml(c.xml);
        }
        std::vector<std::string> names;
        ClearLines();
        EXPECT_EQ(ParseLibraryXml(cfg_.c_str(), names), c.ok);
        EXPECT_EQ(names, c.names);
    }
    // The directory with a digit in its name is hidden in the log.
    EXPECT_TRUE(HasLine("/**/mediacontrol/library/library.xml failed"));
    std::vector<std::string> names;
    EXPECT_FALSE(ParseLibraryXml(nullptr, names));
    EXPECT_TRUE(HasLine("VyraOmCustUtilGetCfgPath error"));
}

TEST_F(Initialise, LoadsListedPluginsAndGoesOnPastFailures)
{
    WriteXml("<r><lib>srvtest_plugin_good</lib><lib>srvtest_plugin_loadfails</lib><lib>no_such_lib</lib>"
             "<lib>../srvtest_plugin_good</lib><lib>srvtest_plugin_second</lib></r>");
    ASSERT_EQ(MediaInitialize("./"), 0);
    EXPECT_TRUE(MediaSrvIsInitialized());
    EXPECT_TRUE(HasLine("test plugin srvtest_plugin_good.so loaded"));
    EXPECT_TRUE(HasLine("test plugin srvtest_plugin_second.so loaded"));
    EXPECT_TRUE(HasLine("MediaLoadLibrary|load library[srvtest_plugin_loadfails.so] failed"));
    EXPECT_TRUE(HasLine("MediaLoadLibrary|load library[no_such_lib.so] failed"));
    EXPECT_TRUE(HasLine("MediaLoadLibrary|load library[../srvtest_plugin_good.so] failed"));
    EXPECT_TRUE(HasLine("MediaInitialize|The component has been initialized!"));
    ClearLines();
    EXPECT_EQ(MediaInitialize("./"), 0);
    EXPECT_TRUE(HasLine("MediaInitialize|srv has initialized"));
}

TEST_F(Initialise, WithoutNamesTheBuiltInListIsTried)
{
    WriteXml("<r/>");
    ASSERT_EQ(MediaInitialize("./"), 0);
    EXPECT_TRUE(HasLine("MediaLoadLibrary|parse library xml failed"));
    ASSERT_EQ(MediaBuiltinLibraries().size(), 48u);
    EXPECT_TRUE(HasLine("load library[libvyra_mediacontrol_layout.so] failed"));
    EXPECT_TRUE(MediaSrvIsInitialized());
}

TEST_F(Initialise, ClientConnectsAndDisconnects)
{
    WriteXml("<r><lib>srvtest_plugin_good</lib></r>");
    ASSERT_EQ(MediaInitialize("./"), 0);
    MediaResourceManager::GetInstance().ClearForTest();
    // Another thread of this process asks, as a client would; twice registers once.
    for (int i = 0; i < 2; ++i) {
        Answer answer = Request(kMsgInitialize, nullptr, 0);
        ASSERT_EQ(answer.result, OS_MSG_OK);
        ASSERT_EQ(answer.data.size(), 4u);
        int32_t value;
        std::memcpy(&value, answer.data.data(), 4);
        EXPECT_EQ(value, 0);
    }
    EXPECT_TRUE(WaitLine(std::string("Initialize proc:") + kBootBusName));
    EXPECT_EQ(MediaResourceManager::GetInstance().Processes().size(), 1u);

    // With the capability at 0 (the shipped value) UNINITIALIZE changes nothing.
    ASSERT_EQ(MediaGetCapability("normal_exit_is_need_uninitialize"), 0);
    Answer answer = Request(kMsgUninitialize, nullptr, 0);
    ASSERT_EQ(answer.data.size(), 4u);
    EXPECT_TRUE(MediaSrvIsInitialized());
    // Once uninitialised the server answers as not initialised, and can initialise again.
    EXPECT_EQ(MediaUninitialize(), 0);
    answer = Request(kMsgInitialize, nullptr, 0);
    ASSERT_EQ(answer.data.size(), 4u);
    int32_t value;
    std::memcpy(&value, answer.data.data(), 4);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(MediaResourceManager::GetInstance().Processes().size(), 1u);
    ClearLines();
    EXPECT_EQ(MediaUninitialize(), 0);
    EXPECT_TRUE(HasLine("MediaUninitialize|mediaSrv not initialized"));
    EXPECT_EQ(MediaInitialize("./"), 0);
}

TEST_F(Initialise, EveryConnectionOfOneClientKeepsOneEntry)
{
    WriteXml("<r><lib>srvtest_plugin_good</lib></r>");
    ASSERT_EQ(MediaInitialize("./"), 0);
    MediaResourceManager::GetInstance().ClearForTest();
    // A client that connects again and again costs the server one entry, not one per request.
    for (int i = 0; i < 100000; ++i) {
        Answer answer = Request(kMsgInitialize, nullptr, 0);
        ASSERT_EQ(answer.result, OS_MSG_OK) << i;
    }
    const auto entries = MediaResourceManager::GetInstance().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, kBootBusName);
    EXPECT_EQ(entries[0].pid, static_cast<uint32_t>(getpid()));
    // Its exit removes it.
    MediaResourceManager::GetInstance().DeregProcess(std::string(kBootBusName));
    EXPECT_TRUE(MediaResourceManager::GetInstance().Entries().empty());
    ClearLines();
}


namespace {
std::atomic<int> g_noSlave{0};
void TraceSink(MediaLogger::Level, const char *, const char *, int, const char *text)
{
    if (std::string(text) == "no slave") {
        g_noSlave.fetch_add(1);
    }
}
} // namespace

TEST_F(Initialise, CapabilityFileDecidesUninitialiseAndSlaveSends)
{
    // The capability file is read once per process: the check runs in a fresh child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto check = [this] {
        auto caps = [this](int uninit, int inner) {
            std::filesystem::create_directories(cfg_ + "/mediacontrol/capability");
            std::ofstream(cfg_ + "/mediacontrol/capability/capability.xml")
                << "<caps><normal_exit_is_need_uninitialize capability=\"" << uninit
                << "\"/><is_external_import_inner_camera capability=\"" << inner << "\"/></caps>";
            MediaCapabilityInit(0);
    };
    caps(1, 1);
    ASSERT_EQ(MediaGetCapability("normal_exit_is_need_uninitialize"), 1);
    ASSERT_EQ(MediaGetCapability("is_external_import_inner_camera"), 1);

    // Without a slave processor only the master is sent to.
    MediaSrvSetInitialized(true);
    MediaLogger::TraceInit(TraceSink);
    MediaLogger::TraceSwitch(true);
    g_noSlave = 0;
    uint32_t payload = 1;
    SendAsyncEventToSlave(0x700063, &payload, sizeof(payload), true);
    SendAsyncEventToSlave(0x700063, &payload, sizeof(payload), false);
    EXPECT_EQ(g_noSlave.load(), 2);
    SendAsyncEventToMaster(0x700063, &payload, sizeof(payload), false);
    EXPECT_TRUE(WaitLine("MediaSrvMsgHandler|Cannot find msg:0x700063!"));
    MediaLogger::TraceSwitch(false);
    MediaSrvSetInitialized(false);

    // At 1 UNINITIALIZE leaves the server not initialised, with its module manager in place.
    WriteXml("<r><lib>srvtest_plugin_good</lib></r>");
    ASSERT_EQ(MediaInitialize("./"), 0);
    Answer answer = Request(kMsgUninitialize, nullptr, 0);
    ASSERT_EQ(answer.data.size(), 4u);
    EXPECT_FALSE(MediaSrvIsInitialized());
    answer = Request(kMsgInitialize, nullptr, 0);
    ASSERT_EQ(answer.data.size(), 4u);
    int32_t value;
    std::memcpy(&value, answer.data.data(), 4);
    EXPECT_EQ(value, -1);
    ClearLines();
    EXPECT_EQ(MediaInitialize("./"), -1);
    EXPECT_TRUE(HasLine("MediaInitialize|start failed:0xffffffff!"));

    };
    EXPECT_EXIT(
        {
            check();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {
// A media object that notes the broadcasts it receives and the thread they arrive on.
class BroadcastWitness : public Media {
public:
    BroadcastWitness() : Media(0x7E00000, "broadcast_witness") {}
    void onBootEvent() override { Note(0); }
    void OnResourceUpdate() override { Note(2); }
    std::vector<std::pair<int, std::thread::id>> Seen()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }

private:
    void Note(int event)
    {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.emplace_back(event, std::this_thread::get_id());
    }
    std::mutex lock_;
    std::vector<std::pair<int, std::thread::id>> seen_;
};
} // namespace

TEST_F(Initialise, BootEventsReachMediaObjectsOnTheServerTaskInOrder)
{
    std::thread::id server;
    {
        // Before initialisation the server answers CALLBACK without running it.
        SyncCallback where;
        where.SetCallback([&server] { server = std::this_thread::get_id(); });
        where.Run();
        EXPECT_EQ(server, std::thread::id());
        MediaSrvSetInitialized(true);
        where.Run();
        MediaSrvSetInitialized(false);
    }
    auto *witness = new BroadcastWitness;
    Media::RegisterMedia(*witness, Parameters(""));
    WriteXml("<r><lib>srvtest_plugin_good</lib></r>");
    ASSERT_EQ(MediaInitialize("./"), 0);
    auto seen = witness->Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 0);
    EXPECT_EQ(seen[1].first, 2);
    EXPECT_EQ(seen[0].second, server);
    EXPECT_EQ(seen[1].second, server);
    EXPECT_NE(server, std::this_thread::get_id());
    Media::ForceRelease(0x7E00000);

}
