// The operation log of the debug commands through the real log service, run on a thread of a
// fresh child as the boot would run it: traceon answered and refused leave their lines in the
// video module log, each with its level.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "vyra_om_log_client.h"
#include "vyra_om_log_server.h"
#include "vyra_os_msg.h"
#include "vyra_test_files.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_log_service.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_threads.h"
#include "vyra_test_wait.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_log.h"

namespace {

void RunTraceCommandsAgainstTheLogService()
{
    vyra::test::TempDir dir;
    const std::string app = vyra::test::PrepareLogService(dir.path(), SHIPPED_CONFIG_DIR);
    ASSERT_FALSE(app.empty());
    std::thread service([] { (void)VyraLogTaskMain(); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return vyra::test::LogServiceRequest(PLOG_MSG_GET_VERSION) == 0; }, 10000));
    ASSERT_EQ(JbxvLogInit("VIDEO"), 0u);
    ASSERT_EQ(VyraVideoPrivateLogInit("Video.log", VYRA_VIDEO_PRIVATE_LOG_VIDEO), 0u);
    char arg[] = "1";
    char *argv[] = {arg, nullptr};
    EXPECT_EQ(JbxvTraceOn(0u, argv, 1u, 2u), 0);
    EXPECT_EQ(JbxvTraceOn(1u, argv, 1u, 2u), 0);
    std::string text;
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            (void)SendLogCacheToServer();
            (void)VyraOmLogSaveCreateLog(VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO));
            (void)vyra::test::LogServiceRequest(PLOG_MSG_CACHE_TO_FILE);
            const std::string file = vyra::test::FindFile(app, "Video");
            text = file.empty() ? "" : vyra::test::ReadFile(file);
            return text.find("Command executed failed: jbxv traceon") != std::string::npos;
        },
        10000))
        << text;
    // Each line at its level, under the command's source.
    EXPECT_NE(text.find("[info][VIDEO]"), std::string::npos) << text;
    EXPECT_LT(text.find("[info][VIDEO]"), text.find("Command executed successfully: jbxv traceon")) << text;
    EXPECT_NE(text.find("[error][VIDEO]"), std::string::npos) << text;
    EXPECT_LT(text.find("[error][VIDEO]"), text.find("Command executed failed: jbxv traceon")) << text;
    EXPECT_NE(text.find("[jbxv_debug_command:"), std::string::npos) << text;
    // The same line in the general (operation) log, each at its level.
    std::string oper;
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] {
            (void)vyra::test::LogServiceRequest(PLOG_MSG_CACHE_TO_FILE);
            oper.clear();
            for (const auto &f : std::filesystem::recursive_directory_iterator(app)) {
                if (f.is_regular_file() && f.path().parent_path().filename() == "oper") {
                    oper += vyra::test::ReadFile(f.path().string());
                }
            }
            return oper.find("Command executed failed: jbxv traceon") != std::string::npos;
        },
        10000))
        << oper;
    EXPECT_NE(oper.find("[info][Oper]"), std::string::npos) << oper;
    EXPECT_LT(oper.find("[info][Oper]"), oper.find("Command executed successfully: jbxv traceon")) << oper;
    EXPECT_NE(oper.find("[error][Oper]"), std::string::npos) << oper;
    EXPECT_LT(oper.find("[error][Oper]"), oper.find("Command executed failed: jbxv traceon")) << oper;
    EXPECT_TRUE(vyra::test::WaitFor([] { return !vyra::test::ThreadNamed("PLogCacheSize"); }, 30000));
    (void)OsMsgUninit();
    service.join();
}

}  // namespace

TEST(DebugOperLogTest, TraceCommandsLeaveTheirLinesInTheVideoLog)
{
    // The log service and its forced properties are set up once per process: a fresh child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunTraceCommandsAgainstTheLogService();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}
