// How each media-process message id travels: read by the client to build requests and check
// replies, and by the service frame to check requests and size replies.
#include "vyra_mediaprocess_protocol.h"

namespace {

constexpr uint32_t kOneWay = 0;
constexpr uint32_t kSync = 1;

// {id, header type, waits, body, body per item, reply, reply per item}
const MediaProcessMsgInfo kTable[] = {
    {MEDIAPROCESS_MSG_INIT_USER, kSync, 1, 4, 0, 8, 0},
    {MEDIAPROCESS_MSG_DEINIT_USER, kSync, 1, 4, 0, 4, 0},
    {MEDIAPROCESS_MSG_ADD_STRM, kSync, 1, 8, 0, 4, 0},
    {MEDIAPROCESS_MSG_BIND_QUEUE, kSync, 1, sizeof(MediaProcessBindQueueBody), 0, 4, 0},
    {MEDIAPROCESS_MSG_DEL_STRM, kSync, 1, 4, 0, 4, 0},
    {MEDIAPROCESS_MSG_ENABLE_STRM, kOneWay, 0, 4, 0, 0, 0},
    {MEDIAPROCESS_MSG_DISABLE_STRM, kOneWay, 0, 4, 0, 0, 0},
    {MEDIAPROCESS_MSG_SOCKET_BYPASS, kSync, 1, sizeof(MediaProcessSocketBypassBody), 0, 4, 0},
    {MEDIAPROCESS_MSG_CONFIG_PARAM, kSync, 1, sizeof(MediaProcessConfigParamBody), 0,
     sizeof(MediaProcessConfigParamReply), 0},
    {MEDIAPROCESS_MSG_CONFIG_ENCRYPT, kOneWay, 0, sizeof(MediaProcessEncryptBody), 0, 0, 0},
    {MEDIAPROCESS_MSG_GET_STATISTICS, kSync, 1, 4, 0, 4 + MEDIAPROCESS_STATISTICS_LEN, 0},
    {MEDIAPROCESS_MSG_GET_STATISTIC_INFOS, kSync, 1, 4, 4, 8, 4 + MEDIAPROCESS_STATISTICS_LEN},
    {MEDIAPROCESS_MSG_GET_CHR, kSync, 1, 4, 0, 4 + MEDIAPROCESS_CHR_LEN, 0},
    {MEDIAPROCESS_MSG_FLOW_INDICATION, kSync, 1, 8, 0, 4, 0},
    {MEDIAPROCESS_MSG_FLOW_REQUEST, kSync, 1, 8, 0, 4, 0},
    {MEDIAPROCESS_MSG_FIR_REQUEST, kSync, 1, 4, 0, 4, 0},
    {MEDIAPROCESS_MSG_PLI_FEEDBACK, kSync, 1, 4, 0, 4, 0},
    {MEDIAPROCESS_MSG_MULTI_FLOW_REQUEST, kSync, 1, sizeof(MediaProcessMultiFlowBody), 0, 4, 0},
    {MEDIAPROCESS_MSG_APP_CTRL_QUEUE, kSync, 1, 8, 0, 4, 0},
    {MEDIAPROCESS_MSG_INITIALIZE, kSync, 1, MEDIAPROCESS_INIT_NAME_LEN, 0, 4, 0},
    {MEDIAPROCESS_MSG_KEEP_ALIVE, kSync, 1, sizeof(MediaProcessKeepAliveBody), 0, 4, 0},
    {MEDIAPROCESS_MSG_FREE_QUEUE, kSync, 1, 4, 0, 4, 0},
    {MEDIAPROCESS_MSG_CREATE_QUEUE, kSync, 1, 4, 0, 4, 0},
    {MEDIAPROCESS_MSG_USER_PARAM, kSync, 1, sizeof(MediaProcessUserParamBody), 0, 4, 0},
    // Sent asynchronously, yet with header type 1.
    {MEDIAPROCESS_MSG_EXTERNAL_JITTER, kSync, 0, sizeof(MediaProcessExternalJitterBody), 0, 0, 0},
    {MEDIAPROCESS_MSG_LOG_THRESHOLD, kSync, 0, sizeof(MediaProcessLogThresholdBody), 0, 0, 0},
    {MEDIAPROCESS_MSG_DISPATCH, kOneWay, 0, 4, 1, 0, 0},
    {MEDIAPROCESS_MSG_POSTED_FUNC, kOneWay, 0, 4, 0, 0, 0},
    {MEDIAPROCESS_MSG_HID_STATUS, kOneWay, 0, 1, 0, 0, 0},
    {MEDIAPROCESS_MSG_REQUEST_LOCAL_ADDR, kSync, 1, sizeof(MediaProcessAddr), 0, sizeof(MediaProcessLocalAddrReply), 0},
    {MEDIAPROCESS_MSG_FREE_LOCAL_ADDR, kSync, 1, sizeof(MediaProcessAddr), 0, 4, 0},
};
constexpr uint32_t kCount = sizeof(kTable) / sizeof(kTable[0]);
static_assert(kCount == MEDIAPROCESS_MSG_LAST - MEDIAPROCESS_MSG_FIRST + 1, "one entry per id");

} // namespace

const MediaProcessMsgInfo *MediaProcessMsgInfoOf(uint32_t msgId)
{
    if (msgId < MEDIAPROCESS_MSG_FIRST || msgId > MEDIAPROCESS_MSG_LAST) {
        return nullptr;
    }
    const MediaProcessMsgInfo *info = &kTable[msgId - MEDIAPROCESS_MSG_FIRST];
    return info->msgId == msgId ? info : nullptr;
}

const MediaProcessMsgInfo *MediaProcessMsgTable(uint32_t *count)
{
    if (count != nullptr) {
        *count = kCount;
    }
    return kTable;
}
