/*
 * The heartbeat that tells a service in a process of its own that this client lives (not
 * started where everything runs in one process), and the CHR statistics requests.
 */
#include <atomic>
#include <cstring>

#include "media_client_internal.h"
#include "vyra_os_thread.h"

namespace {

constexpr uint32_t kHeartbeatPeriodMs = 1000u;
constexpr uint32_t kChrHead = 12u;
constexpr uint32_t kChrStreamBody = 4u + VYRA_MEDIA_CHR_MAX_STREAMS * 4u;
static_assert(kChrStreamBody == 404u, "CHR stream body");

// Written by the initialising and uninitialising threads, read by the heartbeat thread.
std::atomic<uint8_t> g_running{0u};
// Used by the heartbeat thread only; never reset.
std::atomic<uint32_t> g_sequence{0u};

void SendHeartbeat(uint32_t sequence)
{
    TagMsgBlock *msg = MediaCliAllocHeader(__FILE__, __LINE__);
    if (msg == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
        return;
    }
    msg->msgType = OS_MSG_TYPE_ASYN;
    msg->recvCpuId = 0u;
    std::memcpy(msg->recvProcName, MEDIA_CTL_SRV_PROC_NAME, sizeof(MEDIA_CTL_SRV_PROC_NAME));
    std::memcpy(msg->recvTaskName, MEDIA_CTL_HEART_TASK_NAME, sizeof(MEDIA_CTL_HEART_TASK_NAME));
    msg->msgId = HEART_BEAT;
    msg->dataLen = sizeof(sequence);
    msg->data = &sequence;
    uint32_t ret = OsMsgAsynSend(msg);
    if (ret != OS_MSG_OK) {
        MEDIA_CLI_ERR("send heart msg failed! ret:%#x!", ret);
    }
    MediaCliFreeHeader(msg, __FILE__, __LINE__);
}

int ChrRequest(uint32_t id, const void *body, uint32_t len, uint32_t recordSize, void *records,
               uint32_t *recordCount)
{
    MediaCliReply reply;
    uint32_t busCode = 0u;
    MediaCliSend sent = MediaCliSync(id, body, len, reply, busCode);
    if (sent == MediaCliSend::kNoMemory) {
        return MEDIA_ERR_NO_MEMORY;
    }
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", busCode);
        return MEDIA_ERR_SEND_FAILED;
    }
    return MediaCliParseChrReply(reply.Data(), reply.Length(), recordSize, records, recordCount);
}

uint32_t ChrWord(const uint8_t *data, uint32_t at)
{
    uint32_t word = 0u;
    std::memcpy(&word, data + at, sizeof(word));
    return word;
}

}  // namespace

int MediaCliParseChrReply(const uint8_t *data, uint32_t length, uint32_t recordSize, void *records,
                          uint32_t *recordCount)
{
    if (data == nullptr || length < kChrHead) {
        MEDIA_CLI_ERR("data is null!");
        MEDIA_CLI_ERR("parse resp failed");
        return MEDIA_ERR_BAD_RESPONSE;
    }
    uint32_t copyLen = ChrWord(data, 8u);
    if (copyLen > length - kChrHead || copyLen > VYRA_MEDIA_CHR_MAX_RECORDS * recordSize) {
        MEDIA_CLI_ERR("memcpy param data failed! Cpylen[%u]", copyLen);
        MEDIA_CLI_ERR("parse resp failed");
        return MEDIA_ERR_BAD_RESPONSE;
    }
    // The caller goes through as many records as the reply counts: never more than it carried.
    const uint32_t count = ChrWord(data, 4u);
    if (recordSize == 0u || count > copyLen / recordSize) {
        MEDIA_CLI_ERR("record count %u beyond the %u bytes of records", count, copyLen);
        MEDIA_CLI_ERR("parse resp failed");
        *recordCount = 0u;
        return MEDIA_ERR_BAD_RESPONSE;
    }
    std::memcpy(records, data + kChrHead, copyLen);
    *recordCount = count;
    if (ChrWord(data, 0u) != 0u) {
        MEDIA_CLI_ERR("parse resp failed");
        return MEDIA_ERR_BAD_RESPONSE;
    }
    return 0;
}

void *MediaCliHeartbeatThread(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    (void)OsPthreadSetName(MEDIA_CTL_CLIENT_TASK_NAME);
    if (g_running.load() != 1u) {
        return nullptr;
    }
    while (g_running.load() != 0u) {
        SendHeartbeat(g_sequence.fetch_add(1u));
        MediaCliSleepMs(kHeartbeatPeriodMs);
    }
    return nullptr;
}

void MediaCliHeartbeatStart()
{
    g_running.store(1u);
    pthread_t thread;
    int err = OsPthreadCreate(&thread, nullptr, MediaCliHeartbeatThread, nullptr);
    if (err != 0) {
        MEDIA_CLI_ERR("[OsPthreadCreate]server task failed :%#x!", static_cast<uint32_t>(err));
        return;
    }
    MEDIA_CLI_INFO("client fmea init succeed!");
}

void MediaCliHeartbeatStop()
{
    g_running.store(0u);
    MEDIA_CLI_INFO("client fmea deinit succeed!");
}

bool MediaCliHeartbeatRunning()
{
    return g_running.load() != 0u;
}

uint32_t MediaCliHeartbeatNextSequence()
{
    return g_sequence.load();
}

extern "C" int VyraMediaStreamGetChrParameters(uint32_t count, const uint32_t *streamIds, void *records,
                                               uint32_t *recordCount)
{
    MEDIA_CLI_NOTE();
    if (streamIds == nullptr || records == nullptr || recordCount == nullptr) {
        MEDIA_CLI_ERR("param is NULL");
        return MEDIA_ERR_INVALID_PARAM;
    }
    uint32_t body[kChrStreamBody / 4u] = {0};
    if (count > VYRA_MEDIA_CHR_MAX_STREAMS) {
        MEDIA_CLI_ERR("memcpy failed!");
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", static_cast<uint32_t>(-1));
        return MEDIA_ERR_SEND_FAILED;
    }
    body[0] = count;
    std::memcpy(&body[1], streamIds, static_cast<size_t>(count) * sizeof(uint32_t));
    return ChrRequest(CHR_STREAM_GET_PARAM, body, sizeof(body), VYRA_MEDIA_CHR_STREAM_RECORD, records, recordCount);
}

extern "C" int VyraMediaDeviceGetChrParameters(void *records, uint32_t *recordCount)
{
    MEDIA_CLI_NOTE();
    if (records == nullptr || recordCount == nullptr) {
        MEDIA_CLI_ERR("param is NULL");
        return MEDIA_ERR_INVALID_PARAM;
    }
    return ChrRequest(CHR_DEVICE_GET_PARAM, nullptr, 0u, VYRA_MEDIA_CHR_DEVICE_RECORD, records, recordCount);
}
