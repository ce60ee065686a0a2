// The three log files of the toolkit through the real log service, which runs on a thread of
// this program as the boot would run it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "mediapro_toolkit_internal.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_om_log_server.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_test_files.h"
#include "vyra_test_log_service.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_threads.h"
#include "vyra_test_wait.h"
#include "vyra_test_paths.h"

namespace {

std::string g_app;
std::thread g_service;

// The text of the log file whose name starts with prefix once it holds needle ("" if never).
std::string WaitForText(const std::string &prefix, const std::string &needle)
{
    std::string text;
    (void)vyra::test::WaitFor(
        [&] {
            (void)SendLogCacheToServer();
            for (uint16_t id : {MediaProGetLogId(), MediaProStreamLogId(), MediaProCallBackLogId()}) {
                if (id != 0) {
                    (void)VyraOmLogSaveCreateLog(id);
                }
            }
            (void)vyra::test::LogServiceRequest(PLOG_MSG_CACHE_TO_FILE, 2000);
            const std::string file = vyra::test::FindFile(g_app, prefix);
            text = file.empty() ? "" : vyra::test::ReadFile(file);
            return text.find(needle) != std::string::npos;
        },
        15000);
    return text;
}

class LogServiceEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        root_ = vyra::test::MakeTempDir();
        g_app = vyra::test::PrepareLogService(root_, SHIPPED_CONFIG_DIR);
        ASSERT_FALSE(g_app.empty());
        g_service = std::thread([] { (void)VyraLogTaskMain(); });
        ASSERT_TRUE(vyra::test::WaitFor([] { return vyra::test::LogServiceRequest(PLOG_MSG_GET_VERSION, 2000) == 0; }, 10000));
    }
    void TearDown() override
    {
        EXPECT_TRUE(vyra::test::WaitFor([] { return !vyra::test::ThreadNamed("PLogCacheSize"); }, 30000));
        (void)OsMsgUninit();
        if (g_service.joinable()) {
            g_service.join();
        }
        vyra::test::RemoveTree(root_);
    }

private:
    std::string root_;
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new LogServiceEnv);

// The checks share one log client and one set of log files, so they run in this order.
TEST(LogService, FilesAndRecords)
{
    // Before the logs are opened every line goes to log id 0 (the logs stay open for the rest of
    // the program, so a repeated run starts from there).
    std::vector<uint16_t> ids;
    static std::vector<uint16_t> *tapped = &ids;
    MediaProLogSetTapForTest([](uint16_t id, const char *) { tapped->push_back(id); });
    static bool opened = false;
    if (!opened) {
        MediaProLog(MEDIAPRO_LOG_INFO, "MP", "early.cpp", 1, "before the logs");
        MediaProStreamLog(MEDIAPRO_LOG_INFO, "MP", "early.cpp", 2, "before the logs");
        EXPECT_EQ(ids, (std::vector<uint16_t>{0, 0}));
        EXPECT_EQ(MediaProGetLogId(), 0u);
        ASSERT_EQ(MediaProLogInit("mptest", "MediaProServer.log"), 0u);
        opened = true;
    }
    EXPECT_NE(MediaProGetLogId(), 0u);
    EXPECT_NE(MediaProStreamLogId(), 0u);
    EXPECT_NE(MediaProCallBackLogId(), 0u);
    ids.clear();
    MediaProLog(MEDIAPRO_LOG_ERROR, "MP", "/src/engine/channel.cpp", 4242, "hello %s", "engine");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], MediaProGetLogId());
    MediaProLogSetTapForTest(nullptr);

    std::string server = WaitForText("MediaProServer", "hello engine");
    EXPECT_NE(server.find("hello engine"), std::string::npos) << server;
    EXPECT_NE(server.find("create process stream log success, logId"), std::string::npos) << server;
    EXPECT_NE(server.find("create process callback log success, logId"), std::string::npos) << server;

    // A 1000-character stream line: records of 380, 380 and 240 characters, each on its own line.
    const std::string line = std::string(380, 'a') + std::string(380, 'b') + std::string(240, 'c');
    MediaProStreamLog(MEDIAPRO_LOG_INFO, "MP", "stream.cpp", 7, "%s", line.c_str());
    std::string stream = WaitForText("MediaProStream", std::string(240, 'c'));
    for (const std::string &record : {std::string(380, 'a'), std::string(380, 'b'), std::string(240, 'c')}) {
        const size_t at = stream.find("\n" + record);
        ASSERT_NE(at, std::string::npos) << stream;
        const char after = stream[at + 1 + record.size()];
        EXPECT_NE(after, record[0]) << "record of " << record.size() << " runs on";
    }
    EXPECT_EQ(stream.find(std::string(381, 'a')), std::string::npos);

    // The callback log takes its line as one record.
    MediaProCallBackLog(MEDIAPRO_LOG_INFO, "MP", "cb.cpp", 9, "cb %s", std::string(300, 'q').c_str());
    std::string callback = WaitForText("MediaProCallBack", "cb " + std::string(300, 'q'));
    EXPECT_NE(callback.find("cb " + std::string(300, 'q')), std::string::npos) << callback;

    // The drop log writes its socket error to the stream log at drop 1 and 1001 only.
    const auto countDrops = [](const std::string &text) {
        size_t n = 0;
        for (size_t at = text.find("send to error"); at != std::string::npos; at = text.find("send to error", at + 1)) {
            ++n;
        }
        return n;
    };
    const size_t dropsBefore = countDrops(stream);
    for (uint32_t count = 1; count <= 1001; ++count) {
        errno = ECONNREFUSED;
        PrintTxDropRet(count, -1);
    }
    const std::string doneMark = "drops done " + std::to_string(dropsBefore);
    MediaProStreamLog(MEDIAPRO_LOG_INFO, "MP", "stream.cpp", 8, "%s", doneMark.c_str());
    stream = WaitForText("MediaProStream", doneMark);
    EXPECT_EQ(countDrops(stream) - dropsBefore, 2u) << stream;
    EXPECT_NE(stream.find(std::string("send to error ") + std::strerror(ECONNREFUSED)), std::string::npos) << stream;

    // A null source file is refused with a line of its own.
    MediaProLog(MEDIAPRO_LOG_ERROR, "MP", nullptr, 1, "never written");
    server = WaitForText("MediaProServer", "file is null.");
    EXPECT_NE(server.find("file is null."), std::string::npos);
    EXPECT_EQ(server.find("never written"), std::string::npos);
}

} // namespace
