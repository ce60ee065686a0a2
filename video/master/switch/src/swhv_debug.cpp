// The switch's debug output: the one output buffer its shell commands format into, the print
// routine that sends it in pieces to the asking connection, the test counters and their
// "testInfo" command, and the record of the last task messages the switch received.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "swhv_internal.h"
#include "vyra_om_ssh_client.h"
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

// ---- The channel and queue commands ------------------------------------------------------------

namespace {

char m_aszDstSwhvChanInfo[512];

constexpr uint32_t kAllOnesWord = 0xFFFFFFFFu;
// What "osQueInfo" reads for an argument that is not a whole number: a stream that is none.
constexpr uint32_t kNoStream = 0x0FFFFFFFu;

// A whole decimal number with nothing behind it.
bool ParseDecimal(const char *text, uint32_t *value)
{
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || v > UINT32_MAX) {
        return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

uint32_t Stat(const uint32_t &counter)
{
    return SwhvLoad(counter);
}

// The whole table: the title and header, then each assigned channel's row, each sent alone.
int PrintAllChannels(uint32_t client, uint32_t conn)
{
    char *buf = g_swhvOutBuf;
    const std::size_t size = sizeof g_swhvOutBuf;
    int n = std::snprintf(buf, size, "%s%s", "\n\r       All video channels' information show below:\r\n\r\n",
                          "NO.   RBnd Rpt RTy RSvc   SBnd SPT RTy SSvc Band StmNO SrcChn DaChn IsMP IsLoc Adpt Ec Time "
                          "RcH263+ SdH263+ Pkgs QueId\r\n");
    std::size_t len = static_cast<std::size_t>(n);
    const uint32_t all = JBXV_GetMaxSwhvChanNum();
    const uint32_t rem = JBXV_GetMaxRemChanNum();
    for (uint32_t ch = 0; ch < all; ++ch) {
        const SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(ch);
        if (c == nullptr) {
            return 1;
        }
        if (c->stmNO == kAllOnesWord) {
            continue;
        }
        n = std::snprintf(buf + len, size - len, "\r\n");
        if (n < 0 || static_cast<std::size_t>(n) >= size - len) {
            VM_TRACE_ERR("%s is %u.", "sdwBufLen", SWHV_OUTPUT_BUF_SIZE);
            return 1;
        }
        len += static_cast<std::size_t>(n);
        VyraVideoLogSshSend(client, conn, buf, static_cast<int32_t>(len));
        const SWHV_VIDEO_ATTRIB_S &r = c->stRcvAttrib;
        const SWHV_VIDEO_ATTRIB_S &s = c->stSndAttrib;
        const bool remote = ch < rem;
        const uint32_t dataNo = remote ? SwhvLoad(c->udwS2VDataChanNo) : SwhvLoad(c->udwV2SDataChanNo);
        n = std::snprintf(buf, size,
                          " %2u %6u %3u %3u %4u %6u %3u %3u %4u %4u %5u %6u %5u%s%s %3u %2u %4u %6u %5u", ch,
                          r.udwBand, r.udwProtocol, r.udwType, r.bIsSvc, s.udwBand, s.udwProtocol, s.udwType,
                          s.bIsSvc, c->udwBand, c->stmNO, c->udwLastSrcChanNo, dataNo,
                          c->udwIsMultiPic == 1u ? "  Y  " : "  N  ", c->udwIsSelSrc == 1u ? "   Y  " : "   N  ",
                          c->udwAdaptCnt, c->udwEcCap, c->udwKeyFrameCnt, r.bIsH263Plus, s.bIsH263Plus);
        if (n < 0 || static_cast<std::size_t>(n) >= size) {
            VM_TRACE_ERR("%s is %u.", "sdwBufLen", SWHV_OUTPUT_BUF_SIZE);
            return 1;
        }
        len = static_cast<std::size_t>(n);
        n = remote ? std::snprintf(buf + len, size - len, " %5u %5u\n\r", Stat(c->udwRtpPktNum), c->udwQueId)
                   : std::snprintf(buf + len, size - len, "\n\r");
        if (n < 0 || static_cast<std::size_t>(n) >= size - len) {
            VM_TRACE_ERR("%s is %u.", "sdwBufLen", SWHV_OUTPUT_BUF_SIZE);
            return 1;
        }
        len += static_cast<std::size_t>(n);
    }
    VyraVideoLogSshSend(client, conn, buf, static_cast<int32_t>(len));
    return 0;
}

void PrintOneChannel(const SWHV_CHAN_INFO_S *c)
{
    const SWHV_CHAN_STAT_S &st = c->stStat;
    const char *dst = SwhvGetDstSwhvChanBySrcChanNo(c->udwChanNo);
    dst = dst != nullptr ? dst : "--";
    SwhvDbgPrint("\n\r          The buf statistic info of swhv chan[%d] show blow:\r\n\r\n", static_cast<int>(c->udwChanNo));
    if (c->udwChanNo >= JBXV_GetMaxRemChanNum()) {
        SwhvDbgPrint("Step 1: VID[StmNo=%d] send rtp packet to me(SWHV[%d]),\r\n   Then the packet will be switched to "
                     "DstChan[%s]:\r\n   GetEmpyBufForRevVidOk   : %d\r\n   GetEmpyBufForRevVidFail : %d\r\n   "
                     "RevFullBufFromVidOk     : %d\r\n   RtnClearBufOk           : %d\r\n   RtnClearBufFail         : "
                     "%d\r\n\r\n",
                     static_cast<int>(c->stmNO), static_cast<int>(c->udwChanNo), dst,
                     static_cast<int>(Stat(st.udwGetEmpyBufForRevVidOk)),
                     static_cast<int>(Stat(st.udwGetEmpyBufForRevVidFail)),
                     static_cast<int>(Stat(st.udwRevFullBufFromVidOk)), static_cast<int>(Stat(st.udwRtnClearBufOk)),
                     static_cast<int>(Stat(st.udwRtnClearBufFail)));
        return;
    }
    int step = 1;
    SwhvDbgPrint("Step %d: I (SWHV, VID[stmNo=%d]) recv rtp packet from H323 site[%d,%d],\r\n   Then the packet will be "
                 "switched to Dst[%s]:\n\r   RevFromRtpFullBufOk       : %d\r\n   RtnToRtpClearBufOk        : %d\r\n   "
                 "RtnToRtpClearBufFail      : %d\r\n   udwLatestRtpSeqNum        : %u\r\n   udwDisconRtpSeqNum        : "
                 "%u\r\n   packetsPolled             : %u\r\n\r\n",
                 step++, static_cast<int>(c->stmNO), static_cast<int>(c->udwStmType), static_cast<int>(c->udwChanNo), dst,
                 static_cast<int>(Stat(st.udwRevFromRtpFullBufOk)), static_cast<int>(Stat(st.udwRtnToRtpClearBufOk)),
                 static_cast<int>(Stat(st.udwRtnToRtpClearBufFail)), Stat(st.udwLatestRtpSeqNum),
                 Stat(st.udwDisconRtpSeqNum), Stat(st.udwPacketsPolled));
    if (c->udwIsMultiPic != 0u || c->udwAdaptCnt != 0u || c->udwIsSelSrc != 0u) {
        SwhvDbgPrint("Step %d: I (SWHV[%d]) send rtp packet to VID[stmNo=%d] (To loc):\r\n   GetVidEmpyBufFromSWHOk    : "
                     "%d\r\n   GetVidEmpyBufFromSWHFail  : %d\r\n   SndToVidFullBufOk         : %d\r\n   "
                     "SndToVidFullBufFail       : %d\r\n\r\n",
                     step++, static_cast<int>(c->udwChanNo), static_cast<int>(c->stmNO),
                     static_cast<int>(Stat(st.udwGetVidEmpyBufFromSWHOk)),
                     static_cast<int>(Stat(st.udwGetVidEmpyBufFromSWHFail)),
                     static_cast<int>(Stat(st.udwSndToVidFullBufOk)), static_cast<int>(Stat(st.udwSndToVidFullBufFail)));
    }
    SwhvDbgPrint("Step %d: I (SWHV[%d],site[%d], VID[stmNo=%d]) recv rtp packet from SWHV[%d], send to rtp:\r\n   "
                 "GetFromRtpEmpyBufOk       : %d\r\n   GetFromRtpEmpyBufFail     : %d\r\n   SndToRtpFullBufOk         : "
                 "%d\r\n   SndToRtpFullBufFail       : %d\r\n   GetFromRtpEmpyBufFatalErr : %d\r\n\r\n",
                 step, static_cast<int>(c->udwChanNo), static_cast<int>(c->udwStmType), static_cast<int>(c->stmNO),
                 static_cast<int>(c->udwLastSrcChanNo), static_cast<int>(Stat(st.udwGetFromRtpEmpyBufOk)),
                 static_cast<int>(Stat(st.udwGetFromRtpEmpyBufFail)), static_cast<int>(Stat(st.udwSndToRtpFullBufOk)),
                 static_cast<int>(Stat(st.udwSndToRtpFullBufFail)),
                 static_cast<int>(Stat(st.udwGetFromRtpEmpyBufFatalErr)));
}

// The figures are copied under the pool's or channel's lock (held only for the copy), so the
// shell's thread never reads a word the packet tasks are writing.
void PrintPool(const char *name, SwhvHandle handle)
{
    const SwhBufPool *pool = reinterpret_cast<const SwhBufPool *>(handle);
    const BiDirQueue *ring = pool != nullptr ? pool->QueHandle : nullptr;
    OsSem *sem = handle != 0u ? SwhGetBufPoolSemIdByHandle(handle) : nullptr;
    int capacity = 0;
    int count = 0;
    if (ring != nullptr && sem != nullptr && SwhvSemTake(sem, "pstSemID", __func__, __LINE__)) {
        capacity = static_cast<int>(ring->capacity);
        count = ring->count;
        SwhvSemGive(sem, "pstSemID", __func__, __LINE__);
    }
    SwhvDbgPrint("%s: Lenth: %d, Item: %d\n\r", name, capacity, count);
}

void CopyUnderLock(OsSem *sem, const char *semName, const SwhQueInfo &from, SwhQueInfo *to)
{
    if (SwhvSemTake(sem, semName, __func__, __LINE__)) {
        *to = from;
        SwhvSemGive(sem, semName, __func__, __LINE__);
    }
}

}  // namespace

const char *SwhvGetDstSwhvChanBySrcChanNo(unsigned srcChanNo)
{
    std::memset(m_aszDstSwhvChanInfo, 0, sizeof m_aszDstSwhvChanInfo);
    if (srcChanNo == kAllOnesWord) {
        std::snprintf(m_aszDstSwhvChanInfo, sizeof m_aszDstSwhvChanInfo, "--");
        return m_aszDstSwhvChanInfo;
    }
    std::size_t len = 0;
    const uint32_t all = JBXV_GetMaxSwhvChanNum();
    for (uint32_t ch = 0; ch < all; ++ch) {
        const SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(ch);
        if (c == nullptr || c->udwLastSrcChanNo != srcChanNo) {
            continue;
        }
        const std::size_t room = sizeof m_aszDstSwhvChanInfo - len;
        const int n = std::snprintf(m_aszDstSwhvChanInfo + len, room, "%u,", ch);
        if (n < 0) {
            SWHV_TRACE_ERR("snprintf_s Err.");
            VM_LOG_ERR("snprintf_s Err.");
            SWHV_DebugLog(__func__, __LINE__, "snprintf_s Err.");
            return nullptr;
        }
        if (static_cast<std::size_t>(n) >= room) {
            m_aszDstSwhvChanInfo[len] = '\0';
            VM_TRACE_ERR("%s is %u.", "sizeof(m_aszDstSwhvChanInfo)", static_cast<unsigned>(sizeof m_aszDstSwhvChanInfo));
            return m_aszDstSwhvChanInfo;
        }
        len += static_cast<std::size_t>(n);
    }
    if (len > 0u) {
        m_aszDstSwhvChanInfo[len - 1u] = '\0';
    } else {
        std::snprintf(m_aszDstSwhvChanInfo, sizeof m_aszDstSwhvChanInfo, "--");
    }
    return m_aszDstSwhvChanInfo;
}

int SwhDbGetVideoInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn)
{
    if (argc == 0u) {
        return PrintAllChannels(client, conn);
    }
    if (argc >= 2u) {
        SWHV_TRACE(JBXV_TRACE_WARN, "Abnormal Argc\n");
        return 1;
    }
    uint32_t ch = 0;
    if (argv == nullptr || !ParseDecimal(argv[0], &ch) || ch >= SWHV_CHAN_NUM) {
        return 1;
    }
    const SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(ch);
    if (c == nullptr) {
        return 1;
    }
    SwhvPrintStart(client, conn);
    PrintOneChannel(c);
    SwhvPrintEnd();
    return 0;
}

int SwhDbGetVideoQueueInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn)
{
    (void)argv;
    if (argc != 0u) {
        return 1;
    }
    SwhvPrintStart(client, conn);
    SwhvDbgPrint("\n\r       All video channels' queue information show below:\n\r");
    SwhvDbgPrint("NO. EQLh   EQGtOK EQGtFd   EQRnOK EQRnFd  FQLh   FQSdOK FQSdFd   FQGtOK FQGtFd\n\r");
    for (uint32_t n = 0; n < SWHV_REM_CHAN_NUM; ++n) {
        const SWHV_S2V_DATA_CHAN_S *d = SwhvGetS2VDataChan(n);
        SwhQueInfo e{};
        if (d != nullptr) {
            CopyUnderLock(d->pSem, kSwhvS2VSemName, d->stEmptyQueInfo, &e);
        }
        SwhvDbgPrint("%3d %4d %8d %6d %8d %6d    --       --     --       --     -- \n\r", static_cast<int>(n),
                     static_cast<int>(e.udwQueLen), static_cast<int>(e.udwGetOk), static_cast<int>(e.udwGetEmpty),
                     static_cast<int>(e.udwRtnOk), static_cast<int>(e.udwRtnFull));
    }
    SwhvDbgPrint("\n\r");
    for (uint32_t n = 0; n < SWHV_LOC_CHAN_NUM; ++n) {
        const SWHV_V2S_DATA_CHAN_S *d = SwhvGetV2SDataChan(n);
        SwhQueInfo e{};
        SwhQueInfo f{};
        if (d != nullptr) {
            CopyUnderLock(d->pSem, kSwhvV2SSemName, d->stEmptyQueInfo, &e);
            f = d->stFullQueInfo;  // the switch task's own record
        }
        SwhvDbgPrint("%3d %4d %8d %6d %8d %6d  %4d %8d %6d %8d %6d\n\r", static_cast<int>(SWHV_REM_CHAN_NUM + n),
                     static_cast<int>(e.udwQueLen), static_cast<int>(e.udwGetOk), static_cast<int>(e.udwGetEmpty),
                     static_cast<int>(e.udwRtnOk), static_cast<int>(e.udwRtnFull), static_cast<int>(f.udwQueLen),
                     static_cast<int>(f.udwRtnOk), static_cast<int>(f.udwRtnFull), static_cast<int>(f.udwGetOk),
                     static_cast<int>(f.udwGetErr));
    }
    PrintPool("m_SwhToVidBufPool", SwhGetSwhToVidBufPoolHandle());
    PrintPool("m_VidToSwhBufPool", SwhGetVidToSwhBufPoolHandle());
    PrintPool("m_SecBufPool", SwhGetSecBufPoolHandle());
    PrintPool("m_SecDecBufPool", SwhGetSecDecBufPoolHandle());
    PrintPool("m_VidH263PlusVsH263BuffPool", SwhGetH263PlusVsH263BufPoolHandle());
    SwhvPrintEnd();
    return 0;
}

int SwhvDbgShowOsQueInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn)
{
    if (argc != 1u || argv == nullptr) {
        return 1;
    }
    uint32_t strmNo = kNoStream;
    if (!ParseDecimal(argv[0], &strmNo)) {
        strmNo = kNoStream;
    }
    VyraVideoSwhvQue q{};
    if (SwhvGetVyraVideoSwhvQue(strmNo, &q) != 0u) {
        return 1;
    }
    SwhvPrintStart(client, conn);
    SwhvDbgPrint("\n\rqueFreeBuffCnt=%u  queState=%u  shareQHandle=0x%x\n\r", q.queFreeBuffCnt, q.queState,
                 q.shareQHandle);
    SwhvDbgPrint("allocCnt=%u  freeCnt=%u  writeCnt=%u readCnt=%u\n\r", q.udwAllocCnt, q.udwFreeCnt, q.udwWriteCnt,
                 q.udwReadCnt);
    SwhvPrintEnd();
    return 0;
}

// ---- Registration with the debug shell -----------------------------------------------------

namespace {

const VyraOmSshCmdEntry kSwhvCommands[] = {
    {1, 0, "VidInfo", "show the switch channels",
     "example:\n\rswitch VidInfo <enum> : [0~56|null], null: get all; 0~56: channelNo, Remote(0~44), Local(45~56)\n\r",
     SwhDbGetVideoInfo, 3},
    {1, 0, "VidQueInfo", "show the data channel queues and the pools", "example:\n\r switch VidQueInfo \n\r",
     SwhDbGetVideoQueueInfo, 3},
    {1, 0, "testInfo", "show the switch test counters", "example:\n\r switch testInfo \n\r", JbxvDbgShowSwhvTestInfo,
     3},
    {1, 0, "logprint", "print the switch's last events",
     "example:\n\r switch logprint <enum>\n\r >> <enum> : [0~1000], 0:get all, 1~1000:msg number\r\n",
     SWHV_DbgVidLogPrint, 3},
    {1, 0, "osQueInfo", "show one stream's share queue",
     "example:\n\r switch osQueInfo <enum>\n\r >> <enum> : [0~254], stream number\r\n", SwhvDbgShowOsQueInfo, 3},
};
constexpr uint32_t kSwhvCommandNum = sizeof kSwhvCommands / sizeof kSwhvCommands[0];
static_assert(kSwhvCommandNum == 5, "five switch commands");

}  // namespace

const VyraOmSshCmdEntry *SwhvDebugCommands()
{
    return kSwhvCommands;
}

void SwhvRegisterDebugCommands()
{
    auto *module = static_cast<VyraOmSshModule *>(SwhvAlloc(sizeof(VyraOmSshModule)));
    if (module == nullptr) {
        SWHV_TRACE_ERR("Fail to alloc memory for register operation!");
        return;
    }
    std::memset(module, 0, sizeof *module);
    const int a = std::snprintf(module->szModuleName, sizeof module->szModuleName, "%.8s", "Switch");
    const int b = std::snprintf(module->szModuleHelp, sizeof module->szModuleHelp, "%.15s", "Switch Module");
    if (a < 0 || b < 0) {
        VM_LOG_ERR("snprintf_s Err!");
        SWHV_TRACE_ERR("snprintf_s Err!");
        SWHV_DebugLog(__func__, __LINE__, "snprintf_s Err!");
        std::free(module);
        return;
    }
    module->cmdCount = kSwhvCommandNum;
    (void)VyraVideoLogSshRegisterCmd(kSwhvCommands, module, kSwhvCommandNum, 1u);
    std::free(module);
}
