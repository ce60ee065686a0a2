#include "inspect_registry.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "boundsafe.h"
#include "vyra_os_msg.h"

namespace inspect {

uint32_t PipeliningMgr::AddInspection(const std::string &name, const Requester &owner)
{
    INSPECT_LOG(INSPECT_LOG_ERROR, "add inspection in pipeline: [%s] from [%s:%s] ", name.c_str(), owner.proc.c_str(),
                owner.task.c_str());
    std::unique_lock<std::shared_mutex> lock(lock_);
    (void)items_.emplace(name, owner);
    return 0u;
}

uint32_t PipeliningMgr::DelInspection(const std::string &name)
{
    INSPECT_LOG(INSPECT_LOG_ERROR, "del inspection in pipeline: [%s] ", name.c_str());
    std::unique_lock<std::shared_mutex> lock(lock_);
    (void)items_.erase(name);
    return 0u;
}

uint32_t PipeliningMgr::GetInspectResult(const ItemRequest &request, InspectResult *result)
{
    Requester owner;
    {
        std::shared_lock<std::shared_mutex> lock(lock_);
        auto it = items_.find(request.name);
        if (it == items_.end()) {
            INSPECT_LOG(INSPECT_LOG_ERROR, "[%s]not found inspect : %s ", "GetInspectResult", request.name);
            return INSPECT_ERR_NOT_REGISTERED;
        }
        owner = it->second;
    }
    // {name[32], u32 n, text and its NUL}: n + 37 bytes, n counting the text's NUL.
    const uint32_t n = static_cast<uint32_t>(request.text.size()) + 1u;
    const uint32_t len = n + INSPECT_RUN_REQUEST_HEAD_LEN + 1u;
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[len]());
    if (buf == nullptr) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "malloc error when run inspect %s %s %s", request.name, owner.proc.c_str(),
                    owner.task.c_str());
        return INSPECT_ERR_NOMEM;
    }
    std::memcpy(buf.get(), request.name, INSPECT_NAME_LEN);
    std::memcpy(buf.get() + INSPECT_NAME_LEN, &n, sizeof(n));
    std::memcpy(buf.get() + INSPECT_RUN_REQUEST_HEAD_LEN, request.text.data(), request.text.size());

    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    if (!CopyField(msg.recvProcName, sizeof(msg.recvProcName), owner.proc) ||
        !CopyField(msg.recvTaskName, sizeof(msg.recvTaskName), owner.task)) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "cpy_s error when run inspect %s %s %s", request.name, owner.proc.c_str(),
                    owner.task.c_str());
        return INSPECT_ERR_COPY;
    }
    msg.msgId = INSPECT_MSG_RUN_ITEM;
    msg.data = buf.get();
    msg.dataLen = len;
    TagMsgBlock *resp = nullptr;
    uint32_t ret = OsMsgSynSend(&msg, &resp, InspectRunTimeout());
    if (ret != OS_MSG_OK) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "OsMsgSynSend fail, start %x, ret = %x ", OS_MSG_ERR_PARAM, ret);
        return INSPECT_ERR_BUS;
    }
    if (resp == nullptr) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "[%s]: resp is null", "TransMsgBlockAndFree");
    } else {
        if (resp->data == nullptr || resp->dataLen == 0u) {
            INSPECT_LOG(INSPECT_LOG_ERROR, "[%s]: resp data is null", "TransMsgBlockAndFree");
        } else if (resp->dataLen > sizeof(*result)) {
            // A longer reply is not taken; the run itself still counts as answered.
            INSPECT_LOG(INSPECT_LOG_ERROR, "memcpy_s fail, errno = %d", 34);
        } else {
            std::memcpy(result, resp->data, resp->dataLen);
        }
        (void)OsMsgSynRespFree(resp);
    }
    if (strcpy_s(result->itemName, sizeof(result->itemName), request.name) != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "strcpy_s fail.");
        return INSPECT_ERR_BUS;
    }
    return INSPECT_OK;
}

}  // namespace inspect
