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
#include "vyra_test_temp_dir.h"
#include "vyra_test_threads.h"
#include "vyra_test_wait.h"

namespace {
uint32_t Request(uint32_t id)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = 1;
    msg.msgId = id;
    std::strcpy(msg.recvProcName, PLOG_SERVER_PROC_NAME);
    std::strcpy(msg.recvTaskName, PLOG_SERVER_TASK_NAME);
    TagMsgBlock *resp = nullptr;
    uint32_t ret = OsMsgSynSend(&msg, &resp, 500);
    if (resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
    return ret;
}


} // namespace

namespace {
void CreateLogAndWriteALine()
{
    vyra::test::TempDir dir;
    const std::string home = dir.path() + "/home";
    const std::string cfg = dir.path() + "/cfg";
    const std::string app = dir.path() + "/app";
    for (const std::string &d : {home, cfg + "/om", app}) {
        std::filesystem::create_directories(d);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", home.c_str(), 1);
    (void)OsSetLogPath(home.c_str(), static_cast<uint32_t>(home.size()));
    std::filesystem::copy_file(std::string(SHIPPED_CONFIG_DIR) + "/om/log_config.xml", cfg + "/om/log_config.xml");
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    LogForceProperties props;
    std::memset(&props, 0, sizeof(props));
    props.level = 4;
    std::strncpy(props.appDataPath, app.c_str(), sizeof(props.appDataPath) - 1);
    ASSERT_EQ(VyraOmLogForceSetProperties(&props), 0u);

    std::thread service([] { (void)VyraLogTaskMain(); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return Request(PLOG_MSG_GET_VERSION) == 0; }, 10000));

    MediaOmLogServerInit("MC");
    EXPECT_NE(MediaLogModuleId(), 0u);
    MediaLogger::LogPrint(MediaLogger::ERROR, "HiddenFunctionName", "InitModule", 4242, "hello media control");
    std::string file;
    EXPECT_TRUE(vyra::test::WaitFor(
        [&file, &app] {
            (void)SendLogCacheToServer();
            (void)VyraOmLogSaveCreateLog(MediaLogModuleId());
            (void)Request(PLOG_MSG_CACHE_TO_FILE);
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
