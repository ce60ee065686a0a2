// The media-control log file created through the real log service, which runs on a thread
// of this program as the boot would run it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "media_init_module.h"
#include "media_init_module_internal.h"
#include "media_logger.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_om_log_server.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_test_files.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_log_service.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_threads.h"
#include "vyra_test_wait.h"
#include "vyra_test_paths.h"


namespace {
void CreateLogAndWriteALine()
{
    vyra::test::TempDir dir;
    const std::string app = vyra::test::PrepareLogService(dir.path(), SHIPPED_CONFIG_DIR);
    ASSERT_FALSE(app.empty());

    std::thread service([] { (void)VyraLogTaskMain(); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return vyra::test::LogServiceRequest(PLOG_MSG_GET_VERSION) == 0; }, 10000));

    MediaOmLogServerInit("MC");
    EXPECT_NE(MediaLogModuleId(), 0u);
    MediaLogger::LogPrint(MediaLogger::ERROR, "HiddenFunctionName", "InitModule", 4242, "hello media control");
    std::string file;
    EXPECT_TRUE(vyra::test::WaitFor(
        [&file, &app] {
            (void)SendLogCacheToServer();
            (void)VyraOmLogSaveCreateLog(MediaLogModuleId());
            (void)vyra::test::LogServiceRequest(PLOG_MSG_CACHE_TO_FILE);
            file = vyra::test::FindFile(app, "MediaControl");
            return !file.empty() && vyra::test::ReadFile(file).find("hello media control") != std::string::npos;
        },
        10000));
    std::string text = vyra::test::ReadFile(file);
    EXPECT_NE(text.find("InitModule"), std::string::npos) << text;
    EXPECT_NE(text.find("4242"), std::string::npos) << text;
    EXPECT_EQ(text.find("HiddenFunctionName"), std::string::npos) << text;
    // The line also entered the logger's ring of recent lines.
    EXPECT_NE(MediaLogger::PrintAllCommandLog(0, -1).find("hello media control"), std::string::npos);

    EXPECT_TRUE(vyra::test::WaitFor([] { return !vyra::test::ThreadNamed("PLogCacheSize"); }, 30000));
    (void)OsMsgUninit();
    service.join();
}
} // namespace

TEST(LogService, MediaControlLogFileReceivesModuleLines)
{
    // The log service and its forced properties are set up once per process: a fresh child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CreateLogAndWriteALine();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}
