/*
 * The inspection client: the calls every library uses. Registration and the client task are
 * the engine client's; the requests are built here and sent through its transport.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "boundsafe.h"
#include "inspect_client_internal.h"
#include "vyra_om_inspect_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"

namespace {

constexpr uint32_t kLogError = VYRA_OM_LOG_LEVEL_ERROR;
constexpr char kEmptyRequest[] = INSPECT_EMPTY_REQUEST;

std::atomic<VyraOmLogTap> g_logTap{nullptr};

bool HasText(const char *text)
{
    return text != nullptr && text[0] != '\0';
}

/* A record without request text is given "{}" in the caller's memory. */
void FillEmptyRequest(InspectItemInfo *item)
{
    if (!HasText(item->param) || item->paramLen == 0u) {
        item->param = kEmptyRequest;
        item->paramLen = static_cast<uint32_t>(sizeof(kEmptyRequest));
    }
}

TagMsgBlock Message(uint32_t msgId, const void *data, uint32_t len)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = msgId;
    msg.data = const_cast<void *>(data);
    msg.dataLen = data != nullptr ? len : 0u;
    return msg;
}

/* Sends a synchronous request whose reply is one u32. */
int U32Request(TagMsgBlock *msg, uint32_t *value)
{
    InspectRespBuffer reply = {value, 0u, static_cast<uint32_t>(sizeof(*value))};
    return SendSyncMsgToInspectServer(msg, &reply);
}

}  // namespace

extern "C" int VyraOmInspectClientInit(const char *name, uint32_t nameLen)
{
    (void)nameLen;
    return InspectClientInit(name);
}

extern "C" int VyraOmInspectClientUnInit(const char *name, uint32_t nameLen)
{
    (void)name;
    (void)nameLen;
    return InspectClientUnInit();
}

extern "C" uint32_t VyraOmInspectNotifyCallback(InspectNotifyFunc callback)
{
    return InspectNotifyCallback(callback);
}

extern "C" int VyraOmInspectRegHandler(const InspectItemInfo *items, uint32_t count)
{
    return InspectRegHandler(items, count);
}

extern "C" int VyraOmInspectUnRegHandler(const char *const *names, uint32_t count)
{
    return InspectUnRegHandler(names, count);
}

extern "C" int VyraOmInspectSyncRequest(InspectItemInfo *item, InspectItemResult *result)
{
    if (item == nullptr || result == nullptr) {
        return INSPECT_ERR_PARAM;
    }
    FillEmptyRequest(item);
    return InspectSyncRequest(item, result);
}

extern "C" int VyraOmInspectASyncRequest(InspectItemInfo *item)
{
    if (item == nullptr) {
        return INSPECT_ERR_PARAM;
    }
    FillEmptyRequest(item);
    TagMsgBlock msg = Message(INSPECT_MSG_ASYNC_REQUEST, item->param, item->paramLen);
    int r = SendASyncMsgToInspectServer(&msg);
    if (r != INSPECT_OK) {
        CLIENT_LOG(kLogError, "ASyncRequest err, ret = %u ", static_cast<uint32_t>(r));
    }
    return r;
}

extern "C" int VyraOmInspectSendResult(const InspectItemResult *result)
{
    if (result == nullptr) {
        return INSPECT_ERR_PARAM;
    }
    TagMsgBlock msg = Message(INSPECT_MSG_SEND_RESULT, result, static_cast<uint32_t>(sizeof(*result)));
    int r = SendASyncMsgToInspectServer(&msg);
    if (r != INSPECT_OK) {
        CLIENT_LOG(kLogError, "SendResult err, ret = %u ", static_cast<uint32_t>(r));
    }
    return r;
}

extern "C" int VyraOmInspectASyncGroupRequest(const InspectItemInfo *items, uint32_t count, uint32_t *groupId)
{
    if (items == nullptr || count == 0u || groupId == nullptr) {
        return INSPECT_ERR_PARAM;
    }
    if (count > INSPECT_GROUP_MAX) {
        return INSPECT_ERR_TOO_MANY;
    }
    // Every text with its NUL, then one more NUL closing the list.
    size_t total = 1u;
    for (uint32_t i = 0; i < count; ++i) {
        const char *text = HasText(items[i].param) ? items[i].param : kEmptyRequest;
        total += std::strlen(text) + 1u;
    }
    if (total > OS_MSG_MAX_DATA_LEN) {
        CLIENT_LOG(kLogError, "ASyncGroupRequest 2data err, ret = %u ", static_cast<uint32_t>(INSPECT_ERR_COPY));
        return INSPECT_ERR_COPY;
    }
    auto *block = static_cast<char *>(std::calloc(total, 1u));
    if (block == nullptr) {
        CLIENT_LOG(kLogError, "ASyncGroupRequest 2data err, ret = %u ", static_cast<uint32_t>(INSPECT_ERR_NOMEM));
        return INSPECT_ERR_NOMEM;
    }
    size_t off = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char *text = HasText(items[i].param) ? items[i].param : kEmptyRequest;
        int r = strcpy_s(block + off, total - off, text);
        if (r != 0) {
            CLIENT_LOG(kLogError, "ASyncGroupRequest 2data err, ret = %u ", static_cast<uint32_t>(INSPECT_ERR_COPY));
            std::free(block);
            return INSPECT_ERR_COPY;
        }
        off += std::strlen(text) + 1u;
    }
    TagMsgBlock msg = Message(INSPECT_MSG_GROUP_REQUEST, block, static_cast<uint32_t>(total));
    int r = U32Request(&msg, groupId);
    std::free(block);
    if (r != INSPECT_OK) {
        CLIENT_LOG(kLogError, "ASyncGroupRequest msg err, ret = %u ", static_cast<uint32_t>(r));
        return r;
    }
    if (*groupId >= INSPECT_GROUP_ID_MIN) {
        return INSPECT_OK;
    }
    int code = static_cast<int>(*groupId);
    *groupId = 0u;
    return code;
}

extern "C" int VyraOmInspectGetServerState(const void *data, uint32_t length)
{
    if (data == nullptr) {
        return INSPECT_ERR_SERVER_STATE;
    }
    TagMsgBlock msg = Message(INSPECT_MSG_SERVER_STATE, data, length);
    uint32_t state = 0;
    if (U32Request(&msg, &state) != INSPECT_OK) {
        return INSPECT_ERR_SERVER_STATE;
    }
    return static_cast<int>(state);
}

extern "C" int VyraOmInspectStop(uint32_t groupId)
{
    TagMsgBlock msg = Message(groupId != 0u ? INSPECT_MSG_STOP_GROUP : INSPECT_MSG_STOP_SINGLE, nullptr, 0u);
    msg.params[INSPECT_PARAM_VALUE_WORD] = groupId;
    uint32_t value = 0;
    int r = U32Request(&msg, &value);
    if (r != INSPECT_OK) {
        CLIENT_LOG(kLogError, "Stop msg err, ret = %u ", static_cast<uint32_t>(r));
    }
    return r;
}

extern "C" int VyraOmInspectSyncGroupRequest(void) { return INSPECT_OK; }
extern "C" int VyraOmInspectGetGroupItemNum(void) { return INSPECT_OK; }
extern "C" int VyraOmInspectGetGroupList(void) { return INSPECT_OK; }
extern "C" int VyraOmInspectFreeGroupList(void) { return INSPECT_OK; }
extern "C" int VyraOmInspectGetVersion(void) { return INSPECT_OK; }
extern "C" int VyraOmInspectEventReport(void) { return INSPECT_OK; }

extern "C" void InspectClientSeamSetLogTap(VyraOmLogTap tap)
{
    g_logTap.store(tap);
}

extern "C" VyraOmLogTap InspectClientCurrentLogTap(void)
{
    return g_logTap.load();
}
