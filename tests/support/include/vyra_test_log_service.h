// The log service of a test program: its directories and configuration laid out under a
// directory of the test, and its synchronous requests. For programs that link the log service,
// its configuration library, the customisation paths and the OS log.
#ifndef VYRA_TEST_LOG_SERVICE_H
#define VYRA_TEST_LOG_SERVICE_H

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "vyra_om_cust_util.h"
#include "vyra_om_log_config.h"
#include "vyra_om_log_server.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"

namespace vyra::test {

// Lays out home, cfg (with the shipped log configuration of shippedConfigDir) and app under
// root, points the process's home, log path, configuration path and forced log properties at
// them, and returns the app directory where the module logs land; "" when a step fails.
inline std::string PrepareLogService(const std::string &root, const std::string &shippedConfigDir)
{
    const std::string home = root + "/home";
    const std::string cfg = root + "/cfg";
    const std::string app = root + "/app";
    std::error_code ec;
    for (const std::string &d : {home, cfg + "/om", app}) {
        std::filesystem::create_directories(d, ec);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", home.c_str(), 1);
    (void)OsSetLogPath(home.c_str(), static_cast<uint32_t>(home.size()));
    if (!std::filesystem::copy_file(shippedConfigDir + "/om/log_config.xml", cfg + "/om/log_config.xml", ec) ||
        VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())) != 0) {
        return "";
    }
    LogForceProperties props;
    std::memset(&props, 0, sizeof(props));
    props.level = 4;
    std::strncpy(props.appDataPath, app.c_str(), sizeof(props.appDataPath) - 1);
    return VyraOmLogForceSetProperties(&props) == 0 ? app : "";
}

// A synchronous request without data to the log service's task; 0 when answered.
inline uint32_t LogServiceRequest(uint32_t id, uint32_t timeoutMs = 500)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = 1;
    msg.msgId = id;
    std::strcpy(msg.recvProcName, PLOG_SERVER_PROC_NAME);
    std::strcpy(msg.recvTaskName, PLOG_SERVER_TASK_NAME);
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = OsMsgSynSend(&msg, &resp, timeoutMs);
    if (resp != nullptr) {
        (void)OsMsgSynRespFree(resp);
    }
    return ret;
}

}  // namespace vyra::test

#endif  // VYRA_TEST_LOG_SERVICE_H
