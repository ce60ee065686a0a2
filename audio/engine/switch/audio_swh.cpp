// The packet switch task AUDSWH: its message handler (dispatched by the sending task), the
// report tables of the encoder and decoder sites and the send callbacks of its streams.
#include <atomic>
#include <cstring>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "aud_task_parse.h"
#include "audio_swh.h"
#include "audm_cap_task.h"
#include "audm_log.h"
#include "auds_codec_stream.h"
#include "iae_api.h"
#include "iae_stream_data.h"
#include "iae_stream_impl.h"
#include "vyra_os_thread.h"

namespace {

// Sites that may have a report. Channel 0, the local loop, is outside the range.
constexpr uint32_t kSiteMin = 1u;
constexpr uint32_t kSiteMax = 39u;

// Indexed directly by channel, with row 0 unused, so AUD_SWH_CHANNEL_NUM must be larger than
// kSiteMax.
uint8_t g_encReports[AUD_SWH_CHANNEL_NUM][AUD_SWH_ENC_REPORT_SIZE];
uint8_t g_decReports[AUD_SWH_CHANNEL_NUM][AUD_SWH_DEC_REPORT_SIZE];
// Plain statistics: nothing is ordered by these two counters, so relaxed access is enough.
std::atomic<uint32_t> g_msgCount{0};
std::atomic<uint32_t> g_encStreamCount{0};
// The encoder's runs opened and not yet ended: while one is, the out streams' notices of what is
// cached wait for its end.
std::atomic<uint32_t> g_encRuns{0};

// A run's end: one run fewer, and the readers hear of everything cached so far (a run opened
// meanwhile keeps only its own packets back).
void EndRun()
{
    // Subtracts only from a count above 0. A bare decrement at 0 would wrap to 4294967295 and keep
    // later RTP notices held back. When the exchange fails, n is reloaded and tested again.
    uint32_t n = g_encRuns.load();
    while (n != 0u && !g_encRuns.compare_exchange_weak(n, n - 1u)) {
    }
    // Comes after the count has dropped, and also when it was already 0.
    IAENoticeHeld();
}

const char *TaskName()
{
    return AudSerGetTaskName(TASKIDX_AUDSWH);
}

// The high byte of the sub id counts bytes that are not part of the data: taken off the length,
// then cleared, before any handler looks at the data.
void AdjustDataLength(AudSerMsg *msg)
{
    // With a sub id of 0x0305 and a length of 100, 3 bytes come off: the length becomes 97 and the
    // sub id 0x05. A length of 2 would become 0 and not negative. As the high byte is cleared, a
    // second call changes nothing.
    const uint32_t cut = msg->uwSubMsgID >> 8;
    if (cut != 0u) {
        msg->sdwParam2 = msg->sdwParam2 > static_cast<int32_t>(cut) ? msg->sdwParam2 - static_cast<int32_t>(cut) : 0;
    }
    msg->uwSubMsgID = static_cast<uint16_t>(msg->uwSubMsgID & 0xFFu);
}

const void *DataOf(const AudSerMsg *msg, uint32_t expected, const char *name)
{
    // The expected size goes along with the request, and a null result is logged under the
    // caller's name for the data. Callers only have to test for null.
    const void *data = AudSerMsgGetData(msg, expected);
    if (data == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", TaskName(), name);
    }
    return data;
}

void RaiseEvent(uint32_t type, uint32_t channel, uint32_t portId, const void *data, uint32_t length)
{
    IAEEvent ev = {};
    ev.type = type;
    ev.subType = 0u;
    ev.arg1 = channel;
    ev.arg2 = portId;
    // The event's field is not const, hence the cast.
    ev.data = const_cast<void *>(data);
    ev.dataLen = length;
    IAEOnEvent(&ev);
}

// Stores a site's report by its channel and raises the event.
void UpdateSiteReport(uint8_t *table, const void *data, uint32_t size, uint32_t event)
{
    // Copied out instead of read through a cast pointer, so the data needs no particular
    // alignment.
    AudSwhReportHead head = {};
    std::memcpy(&head, data, sizeof(head));
    // Checked before the channel becomes an index, since it comes straight from the message.
    if (head.channel < kSiteMin || head.channel > kSiteMax) {
        AUDM_LOGE("[%s]invalid report info msg, channel[%d], portId[0x%x]", TaskName(), static_cast<int>(head.channel),
                  head.portId);
        return;
    }
    // The table arrives as a flat pointer to its first row, so size must be exactly the row
    // length. Channel 3 starts at 3 * size.
    uint8_t *slot = table + static_cast<size_t>(head.channel) * size;
    std::memcpy(slot, data, size);
    // Raised after the copy and pointing at the slot, so a listener that asks the getter during
    // the event finds the same report.
    RaiseEvent(event, head.channel, head.portId, slot, size);
}

// A packet buffer of the encode path: its site and packet, bounded by the buffer.
const AudSwhPktBuffer *PacketOf(const AudSerMsg *msg)
{
    // The message must hold the full buffer structure, however short the packet in it is.
    const auto *buf = static_cast<const AudSwhPktBuffer *>(DataOf(msg, sizeof(AudSwhPktBuffer), "pstPktBuf"));
    if (buf == nullptr) {
        return nullptr;
    }
    // length is the sender's figure; past this check it can be used to read packet.
    if (buf->length > AUD_SWH_PKT_MAX) {
        AUDM_LOGE("[%s]invalid packet length[%u] of channel[%u]", TaskName(), buf->length, buf->site);
        return nullptr;
    }
    return buf;
}

void HandleEncStream(const AudSerMsg *msg)
{
    switch (msg->uwMsgID) {
        case AUDS_MSG_ENC_STREAM: {
            const AudSwhPktBuffer *buf = PacketOf(msg);
            if (buf == nullptr) {
                return;
            }
            // Counted before the send, so packets whose send fails are included.
            g_encStreamCount.fetch_add(1u, std::memory_order_relaxed);
            // The send callback brings the packet back to SendOut in this file, which picks the
            // engine API or the local loop.
            const uint32_t ret = AudSwhSendStream(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_SND, buf->site, buf->packet,
                                                  buf->length, AusSwhSendRtpPkt, 0u);
            if (ret != 0u) {
                AUDM_LOGE("[%s]AudSwhSendEncStream failed! ret = %d", TaskName(), static_cast<int>(ret));
            }
            return;
        }
        // Arrives behind the run's packets in the same queue, so these have gone through the case
        // above by now.
        case AUDS_MSG_ENC_RUN_END:
            EndRun();
            return;
        // A reset takes the same path as a report: its content overwrites the site's slot and
        // raises the same event.
        case AUDS_MSG_REPORT_ENC_INFO:
        case AUDS_MSG_RESET_ENC_INFO: {
            const void *data = DataOf(msg, AUD_SWH_ENC_REPORT_SIZE, "pstEncReport");
            if (data != nullptr) {
                UpdateSiteReport(&g_encReports[0][0], data, AUD_SWH_ENC_REPORT_SIZE, AUD_SWH_EVENT_ENC_REPORT);
            }
            return;
        }
        case AUDS_MSG_RTCP_STREAM: {
            const AudSwhPktBuffer *buf = PacketOf(msg);
            if (buf != nullptr) {
                (void)AudSwhSendStream(AUD_SWH_TYPE_RTCP, AUD_SWH_DIRECT_SND, buf->site, buf->packet, buf->length,
                                       AusSwhSendRtcpPkt, 0u);
            }
            return;
        }
        // Not tied to a site: nothing is stored, and the event points at the message's own data.
        case AUDS_MSG_REPORT_STATISTICS_INFO: {
            const void *data = DataOf(msg, AUD_SWH_STAT_REPORT_SIZE, "pstStatReport");
            if (data != nullptr) {
                RaiseEvent(AUD_SWH_EVENT_STATISTICS, 0u, 0u, data, AUD_SWH_STAT_REPORT_SIZE);
            }
            return;
        }
        case AUD_MSG_OUT_STREAM_START: (void)IAEStopSendRtpStream(msg); return;
        default:
            AUDM_LOGE("[%s]AudSwhTsk rcv invalid msg, msgid:[%d]", TaskName(), static_cast<int>(msg->uwMsgID));
            return;
    }
}

void HandleDecMsg(const AudSerMsg *msg)
{
    // The id is checked before the data is touched, so a foreign message is logged as invalid and
    // not as missing data.
    if (msg->uwMsgID != AUDS_MSG_REPORT_DEC_INFO && msg->uwMsgID != AUDS_MSG_RESET_DEC_INFO) {
        AUDM_LOGE("[%s]AudSwhTsk rcv invalid msg[%d]", TaskName(), static_cast<int>(msg->uwMsgID));
        return;
    }
    const void *data = DataOf(msg, AUD_SWH_DEC_REPORT_SIZE, "pstDecReport");
    if (data != nullptr) {
        UpdateSiteReport(&g_decReports[0][0], data, AUD_SWH_DEC_REPORT_SIZE, AUD_SWH_EVENT_DEC_REPORT);
    }
}

void HandleCtrl(const AudSerMsg *msg)
{
    // The manager may only stop a stream here; the handler sends the answer afterwards.
    if (msg->uwMsgID != AUD_MSG_STOP_SEND_STREAM) {
        AUDM_LOGE("[%s]AudSwhTsk rcv invalid ctrl msg.", TaskName());
        return;
    }
    (void)AudSwhStopSendStream(msg);
}

}  // namespace

extern "C" int AudSwhMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        AUDM_CHECK_PTR_LOG("osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    // A message that fails to parse is neither counted nor dispatched, and its check value becomes
    // the return value.
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, __FUNCTION__, AUD_TASK_LOG_MANAGER);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    g_msgCount.fetch_add(1u, std::memory_order_relaxed);
    // Has to run before the dispatch, as the handlers check their data against the shortened
    // length.
    AdjustDataLength(&msg);
    // The sender selects the handler and the handler then looks at the id, so a known id from the
    // wrong task is logged as invalid.
    switch (msg.udwTaskID) {
        case TASKIDX_AUDAM:
        case TASKIDX_MSC:
        case TASKIDX_MCMSG: HandleEncStream(&msg); break;
        case TASKIDX_AUDDEC: HandleDecMsg(&msg); break;
        case TASKIDX_AUDMCTRL: HandleCtrl(&msg); break;
        case TASKIDX_API: break; // accepted; nothing to do
        default:
            AUDM_LOGE("[%s]%s() rcv invalid msg. udwTaskID(%u) uwMsgID(%u).", TaskName(), __FUNCTION__, msg.udwTaskID,
                      static_cast<unsigned>(msg.uwMsgID));
            break;
    }
    // Answered after the handling, so the response goes out once the stop has been carried out.
    // The test looks at the id alone: a stop from a sender not served above is answered as well.
    if (msg.uwMsgID == AUD_MSG_STOP_SEND_STREAM) {
        const uint32_t ret = OsMsgSynSendResp(osMsg, nullptr, 0u);
        AUDM_LOGI("OsMsgSynSendResp respRet:0x%x", ret);
    }
    return 0;
}

extern "C" int AudSwhTaskEntry(OsTaskInfo *self)
{
    (void)self;
    // Clears the reports of an earlier run before the message loop starts, so a restarted task
    // begins with empty tables.
    std::memset(g_encReports, 0, sizeof(g_encReports));
    std::memset(g_decReports, 0, sizeof(g_decReports));
    const char *name = TaskName();
    (void)OsPthreadSetName(name);
    AUDM_LOGI("[%s]Enter Aud Swh Ok..........................", name);
    // Serves the queue until the task ends; the lines below run only on the way out.
    const uint32_t ret = OsMsgTaskRoutineByName(name);
    if (ret != 0u) {
        AUDM_LOGE("[%s]MsgTaskRoutineByName Failed !! ret = 0x%x", name, ret);
    }
    AUDM_LOGI("[%s]Exit Aud Swh Ok...........................", name);
    return 0;
}

extern "C" uint32_t AudIsSwhMsg(uint32_t cmd)
{
    (void)cmd;
    // The answer is 0 whatever the command.
    return 0u;
}

extern "C" const uint8_t *AudSwhGetEncSiteReport(uint32_t channel)
{
    // Points into the live table, so the content changes with the site's next report. A valid site
    // that has not reported yet gives zeros, not null.
    return channel >= kSiteMin && channel <= kSiteMax ? g_encReports[channel] : nullptr;
}

extern "C" const uint8_t *AudSwhGetDecSiteReport(uint32_t channel)
{
    return channel >= kSiteMin && channel <= kSiteMax ? g_decReports[channel] : nullptr;
}

extern "C" uint32_t AudSwhGetMsgCount(void)
{
    return g_msgCount.load(std::memory_order_relaxed);
}

extern "C" uint32_t AudSwhGetEncStreamCount(void)
{
    return g_encStreamCount.load(std::memory_order_relaxed);
}

extern "C" void AudSwhEncRunOpen(void)
{
    // Each call needs one AudSwhEncRunClose; until then RTP notices of the out streams stay held.
    g_encRuns.fetch_add(1u);
}

extern "C" void AudSwhEncRunClose(void)
{
    // Sent the way the run's packets went, so that it comes behind them.
    uint32_t runs = g_encRuns.load();
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDAM;
    m.uwMsgID = AUDS_MSG_ENC_RUN_END;
    // The receiving case acts on the id alone and does not read this value.
    m.sdwParam1 = reinterpret_cast<intptr_t>(&runs);
    m.sdwParam2 = static_cast<int32_t>(sizeof(runs));
    // If the message cannot be sent, no end would arrive and the count would stay up, so the run
    // is ended right here.
    if (AudsSendDataMsgToAudSwh(&m, TASKIDX_AUDAM) != 0u) {
        EndRun();
    }
}

extern "C" uint32_t AudSwhEncRunsOpen(void)
{
    return g_encRuns.load();
}

// ---- Send callbacks ------------------------------------------------------------------------

namespace {

// Outbound packets of a channel go to the engine API's read side; channel 0 is the local loop,
// straight back through the same record towards the receiving side.
int32_t SendOut(uint32_t type, AudSwhSendCallback loop, uint32_t channel, const void *packet, uint32_t length)
{
    // The packet goes through AudSwhSendStream a second time, now with the receive callback, so
    // AusSwhSendRtpPkt leads to AusSwhRecvDecoderPkt. The result is dropped; the receive callbacks
    // log their own failures.
    if (channel == 0u) {
        (void)AudSwhSendStream(type, AUD_SWH_DIRECT_SND, 0u, packet, length, loop, 0u);
        return 0;
    }
    if (type == AUD_SWH_TYPE_RTP) {
        // The last argument tells the directions apart: 0 for sent packets here, 1 for received
        // ones in AusSwhRecvDecoderPkt.
        AudmCapLogRtpPkt(channel, packet, length, 0u);
    }
    // Only RTP is held while a run is open. RTCP packets are announced at once.
    IAEOnDataHold(packet, length, type, channel, type == AUD_SWH_TYPE_RTP && g_encRuns.load() != 0u);
    return 0;
}

// A received packet as a data message of {site, length, packet}: the data is the used part.
template <typename Rec>
AudSerMsg DataMsg(Rec *rec, uint16_t id, uint32_t site, const void *packet, uint32_t length)
{
    rec->site = site;
    rec->length = length;
    // No bound is checked here: callers must have compared length with the size of the record's
    // packet field.
    std::memcpy(rec->packet, packet, length);
    AudSerMsg msg = {};
    msg.uwMsgID = id;
    // The message points at the caller's record, so it has to be sent before that function
    // returns.
    msg.sdwParam1 = reinterpret_cast<intptr_t>(rec);
    // The 8 bytes are site and length in front of the packet: a packet of 160 bytes makes 168
    // bytes of data, not the full size of the record.
    msg.sdwParam2 = static_cast<int32_t>(length + 8u);
    return msg;
}

}  // namespace

extern "C" int32_t AusSwhSendRtpPkt(uint32_t channel, const void *packet, uint32_t length)
{
    return SendOut(AUD_SWH_TYPE_RTP, AusSwhRecvDecoderPkt, channel, packet, length);
}

extern "C" int32_t AusSwhSendRtcpPkt(uint32_t channel, const void *packet, uint32_t length)
{
    return SendOut(AUD_SWH_TYPE_RTCP, AusSwhRecvRtcpPkt, channel, packet, length);
}

extern "C" int32_t AusSwhRecvDecoderPkt(uint32_t site, const void *packet, uint32_t length)
{
    // Runs before DataMsg, which copies length bytes unchecked. Empty packets are refused as well.
    if (packet == nullptr || length == 0u || length > AUD_SWH_RTP_DATA_MAX) {
        AUDM_LOGE("[%s]Invalid Rtp Pkt, Size[%u]", TaskName(), length);
        return -1;
    }
    // Captured before the transfer, so a packet that fails to go out is still on record.
    AudmCapLogRtpPkt(site, packet, length, 1u);
    AudSwhRtpData rec;
    AudSerMsg msg = DataMsg(&rec, AUD_MSG_RTP_DATA, site, packet, length);
    const uint32_t ret = AudmMscTransferDataMsg2CodecCpu(&msg);
    if (ret != 0u) {
        AUDM_LOGE("[%s]send rtp pkt data msg failed: %d", TaskName(), static_cast<int>(ret));
        return static_cast<int32_t>(ret);
    }
    return 0;
}

extern "C" int32_t AusSwhRecvRtcpPkt(uint32_t site, const void *packet, uint32_t length)
{
    // Unlike the RTP side, a length of 0 passes here and gives a message with only the 8 byte
    // head. A null packet returns the same code as one that is too long.
    if (packet == nullptr || length > AUD_SWH_RTCP_DATA_MAX) {
        AUDM_LOGE("[%s]memcpy failed: %d", TaskName(), static_cast<int>(AUD_SWH_ERR_NO_ROOM));
        return static_cast<int32_t>(AUD_SWH_ERR_NO_ROOM);
    }
    AudSwhRtcpData rec;
    AudSerMsg msg = DataMsg(&rec, AUD_MSG_RTCP_STREAM, site, packet, length);
    // The manager's task id is given as both source and destination.
    const uint32_t ret = AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, &msg, 1u);
    if (ret != 0u) {
        AUDM_LOGE("[%s]send rtcp data msg failed, ret[0x%x] site[%d]", TaskName(), ret, static_cast<int>(site));
        return static_cast<int32_t>(ret);
    }
    return 0;
}
