/* Checker registry, change packages and the internal wake-up of the configuration manager. */
#include "boundsafe.h"
#include "config_log.h"
#include "vyra_config_common.h"
#include "vyra_config_mgr.h"
#include "vyra_om_config_client.h"
#include "vyra_os_msg.h"

#include <cstdlib>
#include <cstring>

using namespace vyra_config_common;

int vyra_config_mgr::AddChecker(const char *key, const ConfigCheckerInfo &checker)
{
    std::string upper = ToUpperCopy(key != nullptr ? key : "");
    auto it = checkers.find(upper);
    if (it == checkers.end()) {
        auto inserted = checkers.emplace(upper, checker).first;
        CFG_LOG_INFO("configKey [%s] add checker, proc name : [%s]", upper.c_str(), inserted->second.procName.c_str());
    } else {
        CFG_LOG_ERR("configKey belongs to some checker, proc name : %s", it->second.procName.c_str());
    }
    return 0;
}

void *vyra_config_mgr::PackageData(const char *name, const void *data, uint32_t length, uint32_t *packageLength)
{
    char field[VYRA_OM_CONFIG_PACKAGE_NAME_LEN] = {};
    if (name == nullptr || packageLength == nullptr || std::strlen(name) >= sizeof(field)) {
        return nullptr;
    }
    std::memcpy(field, name, std::strlen(name));
    const uint64_t total = static_cast<uint64_t>(length) + sizeof(field);
    if (total > UINT32_MAX || (data == nullptr && length != 0)) {
        return nullptr;
    }
    auto *block = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(total)));
    if (block == nullptr) {
        CFG_LOG_ERR("PackageData malloc failed %u", static_cast<uint32_t>(total));
        return nullptr;
    }
    std::memcpy(block, field, sizeof(field));
    if (length != 0) {
        errno_t err = memcpy_s(block + sizeof(field), length, data, length);
        if (err != 0) {
            std::free(block);
            CFG_LOG_ERR("memcpy_s failed %u", static_cast<uint32_t>(err));
            return nullptr;
        }
    }
    *packageLength = static_cast<uint32_t>(total);
    return block;
}

uint32_t vyra_config_mgr::ConfigAsynSendMsgtoThread(uint32_t msgId, const void *data, uint32_t length,
                                                    const uint32_t *params, uint32_t paramNum,
                                                    const char *taskName)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = msgId;
    msg.sendCpuId = 0;
    msg.recvCpuId = 0;
    // The service's own threads are tasks of this process's bus, whose name the boot may have
    // chosen: addressed by that name, the message takes the bus's local path.
    if (OsMsgGetProcName(msg.recvProcName, sizeof(msg.recvProcName)) != 0u) {
        std::memcpy(msg.recvProcName, VYRA_OM_CONFIG_PROC_NAME, sizeof(VYRA_OM_CONFIG_PROC_NAME));
    }
    errno_t err = strcpy_s(msg.recvTaskName, sizeof(msg.recvTaskName), taskName != nullptr ? taskName : "");
    if (taskName == nullptr) {
        err = EINVAL;
    }
    if (err != 0) {
        return static_cast<uint32_t>(err);
    }
    msg.dataLen = length;
    msg.data = const_cast<void *>(data);
    msg.paramNum = paramNum;
    if (params != nullptr && paramNum != 0) {
        err = memcpy_s(msg.params, sizeof(msg.params), params, static_cast<size_t>(paramNum) * sizeof(uint32_t));
        if (err != 0) {
            return static_cast<uint32_t>(err);
        }
    }
    return OsMsgAsynSend(&msg);
}
