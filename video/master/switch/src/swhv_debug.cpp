// The switch's debug output: the one output buffer its shell commands format into, the print
// routine that sends it in pieces to the asking connection, the test counters and their
// "testInfo" command, and the record of the last task messages the switch received.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "swhv_internal.h"
#include "vyra_video_log.h"

std::atomic<uint32_t> g_ulSwhvtest[SWHV_TEST_COUNTER_NUM];

namespace {

char g_swhvOutBuf[SWHV_OUTPUT_BUF_SIZE];
// Pending text is sent before the next text once it passes this, and after a text once it
// reaches the next byte.
constexpr uint32_t kSendBefore = 3188;
constexpr uint32_t kSendAfter = 3189;
constexpr uint32_t kTestCountersPerHalf = SWHV_TEST_COUNTER_NUM / 2u;

struct PrintState {
    uint32_t client;
    uint32_t conn;
    uint32_t pending;
};
PrintState g_print{0, 0, 0};

JBXV_S_MESSAGE *g_stSwhvMsgRecord = nullptr;
SwhvMsgStore *g_stSwhvMsgStore = nullptr;
SwhvMsgContent *g_stSwhvMsgContent = nullptr;
uint32_t g_ulSwhvMsgRecordCount = 0;
uint32_t g_ulSwhvMsgContentCount = 0;

void SendPending()
{
    if (g_print.pending > 0u) {
        VyraVideoLogSshSend(g_print.client, g_print.conn, g_swhvOutBuf, static_cast<int32_t>(g_print.pending));
        g_print.pending = 0;
    }
}

}  // namespace

char *SWHV_GetSwhvOutputBuf(void)
{
    return g_swhvOutBuf;
}

uint32_t SWHV_GetSwhvOutputBufSize(void)
{
    return SWHV_OUTPUT_BUF_SIZE;
}

void SwhvPrintStart(uint32_t client, uint32_t conn)
{
    if (g_print.pending > 0u) {
        SWHV_TRACE_ERR("SwhvPrintStart rob old[%d] new[%d] \n", static_cast<int>(g_print.client),
                       static_cast<int>(client));
        SendPending();
    }
    g_print.client = client;
    g_print.conn = conn;
    g_print.pending = 0;
}

void SwhvDbgPrint(const char *format, ...)
{
    if (format == nullptr) {
        SWHV_TRACE_ERR("SwhvDbgPrint input is invalid!");
        return;
    }
    if (g_print.pending > kSendBefore) {
        SendPending();
    }
    const std::size_t room = sizeof g_swhvOutBuf - g_print.pending;
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(g_swhvOutBuf + g_print.pending, room, format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n < 0) {
        SWHV_TRACE_ERR("SwhvDbgPrint vsnprintf_s err!");
        return;
    }
    // A text cut at the buffer's end keeps what fitted, as the bounded formatter leaves it.
    const std::size_t added = static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room - 1u;
    g_print.pending += static_cast<uint32_t>(added);
    if (g_print.pending >= kSendAfter) {
        SendPending();
    }
}

void SwhvPrintEnd()
{
    SendPending();
}

uint32_t SwhvPrintPending()
{
    return g_print.pending;
}

void SwhvTestCount(uint32_t index)
{
    if (index < SWHV_TEST_COUNTER_NUM) {
        g_ulSwhvtest[index].fetch_add(1u, std::memory_order_relaxed);
    }
}

int JbxvDbgShowSwhvTestInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn)
{
    (void)argv;
    if (argc != 0u) {
        return 1;
    }
    const char *lenName[2] = {"sdwBufLen", "(unsigned int)sdwBufLen"};
    for (uint32_t half = 0; half < 2u; ++half) {
        uint32_t len = 0;
        for (uint32_t i = half * kTestCountersPerHalf; i < (half + 1u) * kTestCountersPerHalf; i += 5u) {
            uint32_t v[5];
            for (uint32_t k = 0; k < 5u; ++k) {
                v[k] = g_ulSwhvtest[i + k].load(std::memory_order_relaxed);
            }
            const std::size_t room = sizeof g_swhvOutBuf - len;
            const int n = std::snprintf(g_swhvOutBuf + len, room,
                                        "t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u  t[%3u]=%8u \r\n", i, v[0],
                                        i + 1u, v[1], i + 2u, v[2], i + 3u, v[3], i + 4u, v[4]);
            if (n < 0) {
                VM_TRACE_ERR("%s is %d.", "tempSdwCount", -1);
                return 1;
            }
            if (static_cast<std::size_t>(n) >= room) {
                VM_TRACE_ERR("%s is %u.", lenName[half], SWHV_OUTPUT_BUF_SIZE);
                return 1;
            }
            len += static_cast<uint32_t>(n);
        }
        VyraVideoLogSshSend(client, conn, g_swhvOutBuf, static_cast<int32_t>(len));
    }
    return 0;
}

// ---- Message record --------------------------------------------------------------------------

void SwhvInitMsgRecord(void)
{
    if (g_stSwhvMsgRecord != nullptr) {
        return;
    }
    auto *record = static_cast<JBXV_S_MESSAGE *>(SwhvAlloc(sizeof(JBXV_S_MESSAGE) * SWHV_MSG_RECORD_NUM));
    if (record == nullptr) {
        SWHV_TRACE_ERR("g_stSwhvMsgRecord is NULL!!!");
        return;
    }
    auto *store = static_cast<SwhvMsgStore *>(SwhvAlloc(sizeof(SwhvMsgStore) * SWHV_MSG_RECORD_NUM));
    if (store == nullptr) {
        SWHV_TRACE_ERR("g_stSwhvMsgStore is NULL!!!");
        std::free(record);
        return;
    }
    auto *content = static_cast<SwhvMsgContent *>(SwhvAlloc(sizeof(SwhvMsgContent) * SWHV_MSG_CONTENT_NUM));
    if (content == nullptr) {
        SWHV_TRACE_ERR("g_stSwhvMsgContent is NULL!!!");
        std::free(store);
        std::free(record);
        return;
    }
    std::memset(record, 0, sizeof(JBXV_S_MESSAGE) * SWHV_MSG_RECORD_NUM);
    std::memset(store, 0, sizeof(SwhvMsgStore) * SWHV_MSG_RECORD_NUM);
    for (uint32_t i = 0; i < SWHV_MSG_RECORD_NUM; ++i) {
        store[i].sdwContentIdx = -1;
    }
    std::memset(content, 0, sizeof(SwhvMsgContent) * SWHV_MSG_CONTENT_NUM);
    g_ulSwhvMsgRecordCount = 0;
    g_ulSwhvMsgContentCount = 0;
    g_stSwhvMsgStore = store;
    g_stSwhvMsgContent = content;
    g_stSwhvMsgRecord = record;
    SWHV_TRACE_INFO("SwhvInitMsgRecord Successful!!!");
}

void SwhvRecordMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_TRACE_ERR("pMsg is NULL!");
        return;
    }
    if (msg->usMsgID == SWHV_MSG_ENCODED_PACKET) {
        return;
    }
    if (g_stSwhvMsgRecord == nullptr) {
        SWHV_TRACE_ERR("g_stSwhvMsgRecord is NULL!");
        return;
    }
    if (g_stSwhvMsgContent == nullptr) {
        SWHV_TRACE_ERR("g_stSwhvMsgContent is NULL!");
        return;
    }
    if (g_stSwhvMsgStore == nullptr) {
        SWHV_TRACE_ERR("g_stSwhvMsgStore is NULL!");
        return;
    }
    const uint32_t d = g_ulSwhvMsgRecordCount >= SWHV_MSG_RECORD_NUM ? 0u : g_ulSwhvMsgRecordCount;
    g_ulSwhvMsgRecordCount = d + 1u;
    g_stSwhvMsgRecord[d] = *msg;
    JBXV_GetSysTimeEx(&g_stSwhvMsgStore[d].stTime);
    g_stSwhvMsgStore[d].sdwContentIdx = -1;
    if (msg->usMsgID != SWHV_MSG_ADD_CHANNEL) {
        return;
    }
    const uint32_t e = g_ulSwhvMsgContentCount >= SWHV_MSG_CONTENT_NUM ? 0u : g_ulSwhvMsgContentCount;
    g_ulSwhvMsgContentCount = e + 1u;
    for (uint32_t i = 0; i < SWHV_MSG_RECORD_NUM; ++i) {
        if (g_stSwhvMsgStore[i].sdwContentIdx == static_cast<int32_t>(e)) {
            g_stSwhvMsgStore[i].sdwContentIdx = -1;
        }
    }
    SwhvMsgContent &c = g_stSwhvMsgContent[e];
    std::memset(c.aucData, 0, sizeof c.aucData);
    const auto *src = reinterpret_cast<const unsigned char *>(msg->ulParam1);
    const std::size_t len = msg->ulParam2 < sizeof c.aucData ? msg->ulParam2 : sizeof c.aucData;
    if (src != nullptr && len > 0u) {
        std::memcpy(c.aucData, src, len);
    }
    c.swMsgId = static_cast<int16_t>(msg->usMsgID);
    g_stSwhvMsgStore[d].sdwContentIdx = static_cast<int32_t>(e);
}

const JBXV_S_MESSAGE *SwhvMsgRecordTable()
{
    return g_stSwhvMsgRecord;
}

const SwhvMsgStore *SwhvMsgStoreTable()
{
    return g_stSwhvMsgStore;
}

const SwhvMsgContent *SwhvMsgContentTable()
{
    return g_stSwhvMsgContent;
}

void SwhvSeamResetDebug()
{
    std::free(g_stSwhvMsgRecord);
    std::free(g_stSwhvMsgStore);
    std::free(g_stSwhvMsgContent);
    g_stSwhvMsgRecord = nullptr;
    g_stSwhvMsgStore = nullptr;
    g_stSwhvMsgContent = nullptr;
    g_ulSwhvMsgRecordCount = 0;
    g_ulSwhvMsgContentCount = 0;
    g_print = PrintState{0, 0, 0};
    for (std::atomic<uint32_t> &c : g_ulSwhvtest) {
        c.store(0u, std::memory_order_relaxed);
    }
}
