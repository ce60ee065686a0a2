// The video channel tables, the video RTP check, the send stream's priority marking, the receive
// stream's frame reader and the debug counters.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "rtp_pool.h"
#include "rtp_util.h"
#include "stream/strm_channel.h"
#include "stream/strm_video.h"
#include "vid_internal.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_om_log_client.h"
#include "vyra_om_ssh_client.h"
#include "vyra_rtp.h"

namespace {

constexpr uint16_t kStormLogType = 3;
constexpr uint32_t kIntervals = 60;
// Three seconds, handed to StreamUpdateJitterWindow on a channel's first read; later reads pass 0.
constexpr uint32_t kFirstWindowUs = 3000000;
constexpr uint32_t kLogLen = 512;

// Debug event numbers.
enum : uint32_t {
    // The values index g_counters and appear as t[n] in the counter dump, so renumbering changes
    // what the dump says. VidDebugCount silently drops an index at or above VID_DEBUG_COUNTERS.
    kEvFetch = 0,
    kEvNoOutput = 1,
    kEvFecPath = 2,
    kEvFecNothing = 3,
    kEvNormalPath = 4,
    kEvNormalNothing = 5,
    kEvAttempt = 50,
    kEvFetchFailed = 51,
    kEvFetchNothing = 52,
    kEvNoData = 53,
    kEvCheckFailed = 54,
    kEvFrameEnd = 55,
    kEvMarker = 61,
    kEvShort = 62,
    kEvExtension = 63,
    kEvProfile = 64,
    kEvExtensionLong = 65,
    kEvCheckPassed = 66,
    kEvFiftyCalls = 100,
    kEvRingWrapped = 101,
};

// Read statistics of one channel, guarded by infoLock. It has to stay plain data, because
// VidProcCreateChannel clears it with memset.
struct VidChannelInfo {
    uint32_t stmNo;
    uint32_t shortMeanUs;
    uint32_t longMeanUs;
    uint32_t readCalls;
    uint32_t packetsThisCall;
    uint32_t packetsPer3Calls;
    uint32_t packetsPer10Calls;
    uint32_t frameCount;
    // Zero after creation, so the first packet opens a frame unless its own timestamp is 0.
    uint32_t lastTimestamp;
    uint8_t frameChanged;
    uint32_t lastFrameTimeUs;
    uint32_t frameIntervalsMs[kIntervals];
    // The next slot to write. It can rest at kIntervals until the following write takes it back to
    // 0.
    uint32_t intervalIndex;
};

// Each map has its own lock. The frame reader holds infoLock while KindOf takes mgntLock, so the
// order is info before mgnt; the reverse could deadlock. std::mutex is not recursive, so nothing
// called during a read may take infoLock again.
struct Tables {
    std::mutex infoLock;
    std::unordered_map<uint32_t, VidChannelInfo> info;
    std::mutex mgntLock;
    std::unordered_map<uint32_t, VidChanMgnt> mgnt;
};

Tables &T()
{
    static Tables *tables = new Tables(); // outlives the threads still running at exit
    return *tables;
}

// Static storage starts the counters at 0. Relaxed order is enough for them because no other data
// is published through a count.
std::atomic<uint32_t> g_counters[VID_DEBUG_COUNTERS];
std::atomic<VidLogTap> g_tap{nullptr};

// The user sits in the upper 16 bits: 0x00010005 belongs to user 1.
bool IsUser1Or2(uint32_t strmNo)
{
    const uint32_t user = strmNo >> 16;
    return user == 1 || user == 2;
}

// The frame-end check of one packet: true at the marker bit.
bool FrameEnds(VidChannelInfo &ci, const QueueBuffer *buf)
{
    // The header bytes are read without a length test, so the packet must have passed VidRTPCheck.
    const uint8_t *p = buf->data;
    const uint32_t ts = (uint32_t{p[4]} << 24) | (uint32_t{p[5]} << 16) | (uint32_t{p[6]} << 8) | p[7];
    ci.frameChanged = 0;
    // Any difference opens a frame, so a wrapped timestamp needs no special case. frameCount moves
    // here and not at the marker.
    if (ts != ci.lastTimestamp) {
        ci.frameCount += 1;
        ci.frameChanged = 1;
    }
    ci.lastTimestamp = ts;
    const bool marker = (p[1] & 0x80u) != 0;
    if (marker) {
        VidDebugCount(kEvMarker);
        ci.frameChanged = 1;
    }
    // A frame of several packets leaves two entries, one at its first packet and one at its
    // marker; a single packet that is both leaves one.
    if (ci.frameChanged != 0) {
        const uint32_t now = RtpUtilGetUsTime();
        if (ci.intervalIndex >= kIntervals) {
            ci.intervalIndex = 0;
            VidDebugCount(kEvRingWrapped);
        }
        // Unsigned subtraction survives the wrap of the 32-bit microsecond clock: from 4294966296
        // to 2000 is 3000 us, stored as 3.
        ci.frameIntervalsMs[ci.intervalIndex] = (now - ci.lastFrameTimeUs) / 1000u;
        ci.lastFrameTimeUs = now;
        ci.intervalIndex += 1;
    }
    return marker;
}

// Adapters of the stream layer's hook shapes.
void SendHook(uint32_t strmNo, void *buf)
{
    // The stream layer passes an untyped pointer. Here it is one packet, in ReadHook an array of
    // packet pointers, so the two hooks must not be mixed up.
    VidSetRtpExtendNriBySvcLayer(strmNo, static_cast<QueueBuffer *>(buf));
}

uint32_t ReadHook(uint32_t strmNo, void *bufs, uint32_t max)
{
    return VidReceiveRTPBufferFromJitterBuffer(strmNo, static_cast<QueueBuffer **>(bufs), max);
}

} // namespace

// Formats once into a stack buffer, cutting the text at 511 characters, and gives the same text to
// the tap and the storm log. A tap that wants to keep the text has to copy it, since the buffer
// ends with the call.
void VidLog(uint8_t level, const char *source, uint32_t line, const char *format, ...)
{
    char text[kLogLen];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Pairs with the release store in VidSetLogTapForTest, so what was prepared before installing
    // the tap is visible to it. One load serves both the null test and the call.
    VidLogTap tap = g_tap.load(std::memory_order_acquire);
    if (tap != nullptr) {
        tap(level, text);
    }
    // The finished text goes in as an argument, not as the format, so a percent sign in it does no
    // harm. The length of the source name is passed in one byte, so the name should stay within
    // 255 characters.
    VyraOmLogStormLogRecord(level, kStormLogType, source, static_cast<uint8_t>(std::strlen(source)), line, "%s",
                            text);
}

extern "C" {

void VidSetLogTapForTest(VidLogTap tap)
{
    g_tap.store(tap, std::memory_order_release);
}

void VidDebugCount(uint32_t index)
{
    if (index < VID_DEBUG_COUNTERS) {
        g_counters[index].fetch_add(1, std::memory_order_relaxed);
    }
}

uint32_t VidDebugCounter(uint32_t index)
{
    return index < VID_DEBUG_COUNTERS ? g_counters[index].load(std::memory_order_relaxed) : 0u;
}

// A line takes 81 characters while its counters fit eight digits, and the buffer needs room for
// all lines plus the terminator. When space runs out, the result is 1 and the text holds what
// fitted.
uint32_t VidFormatTestInfo(char *text, uint32_t size)
{
    if (text == nullptr || size == 0) {
        return 1;
    }
    uint32_t used = 0;
    text[0] = '\0';
    // i + 1 to i + 4 may run past the table on the last line; VidDebugCounter answers 0 there.
    for (uint32_t i = 0; i < VID_DEBUG_COUNTERS; i += 5) {
        const int n = std::snprintf(text + used, size - used, "t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u\r\n",
                                    i, VidDebugCounter(i), i + 1, VidDebugCounter(i + 1), i + 2,
                                    VidDebugCounter(i + 2), i + 3, VidDebugCounter(i + 3), i + 4,
                                    VidDebugCounter(i + 4));
        // snprintf returns the length it wanted, so reaching the remaining space means a cut line.
        // The test also keeps used below size, and size - used cannot wrap.
        if (n < 0 || static_cast<uint32_t>(n) >= size - used) {
            VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:snprintf_s failed.strLen[%d]\n", static_cast<int>(used));
            return 1;
        }
        used += static_cast<uint32_t>(n);
    }
    return 0;
}

uint32_t VidShowTestInfo(uint32_t session, uint32_t channel)
{
    char text[VID_TEST_INFO_LEN];
    if (VidFormatTestInfo(text, sizeof(text)) != 0) {
        return 1;
    }
    VyraOmSshSend(session, channel, text, static_cast<int32_t>(std::strlen(text)));
    return 0;
}

// Keeps entries that already exist, so a repeated call loses neither statistics nor parameters. A
// new parameter entry is zeroed, which leaves configured at 0 until VidSetStreamParam fills it.
uint32_t VidProcCreateChannel(uint32_t strmNo)
{
    Tables &t = T();
    {
        // Released at the end of the block, before mgntLock is taken, so the two locks are not
        // nested here.
        std::lock_guard<std::mutex> guard(t.infoLock);
        if (t.info.find(strmNo) == t.info.end()) {
            VidChannelInfo ci;
            std::memset(&ci, 0, sizeof(ci));
            ci.stmNo = strmNo;
            t.info.emplace(strmNo, ci);
            VID_PROC_LOG(VID_LOG_INFO, "[%s][%d]:rtpStmNo[%u] vidchannelInfo init success", strmNo);
        } else {
            VID_PROC_LOG(VID_LOG_INFO, "[%s][%d]:rtpStmNo[%u] vidchannelInfo has been inited!", strmNo);
        }
    }
    std::lock_guard<std::mutex> guard(t.mgntLock);
    if (t.mgnt.find(strmNo) == t.mgnt.end()) {
        VidChanMgnt m;
        std::memset(&m, 0, sizeof(m));
        m.stmNo = strmNo;
        t.mgnt.emplace(strmNo, m);
        VID_PROC_LOG(VID_LOG_INFO, "[%s][%d]:rtpStmNo[%u] ChanMgnt init success", strmNo);
    } else {
        VID_PROC_LOG(VID_LOG_INFO, "[%s][%d]:rtpStmNo[%u] ChanMgnt has been inited!", strmNo);
    }
    return 0;
}

uint32_t VidProcDeleteChannel(uint32_t strmNo)
{
    Tables &t = T();
    {
        // Waits for a read in progress, which works on a reference into this map. A missing entry
        // is logged and still gives 0.
        std::lock_guard<std::mutex> guard(t.infoLock);
        if (t.info.erase(strmNo) != 0) {
            VID_PROC_LOG(VID_LOG_INFO, "[%s][%d]:vidchannelInfo rtpStmNo[%u] delete success", strmNo);
        } else {
            VID_PROC_LOG(VID_LOG_INFO, "[%s][%d]:vidchannelInfo rtpStmNo[%u] not exist!", strmNo);
        }
    }
    std::lock_guard<std::mutex> guard(t.mgntLock);
    if (t.mgnt.erase(strmNo) != 0) {
        VID_PROC_LOG(VID_LOG_INFO, "[%s][%d]:ChanMgnt rtpStmNo[%u] delete success", strmNo);
    } else {
        VID_PROC_LOG(VID_LOG_INFO, "[%s][%d]:ChanMgnt rtpStmNo[%u] not exist!", strmNo);
    }
    return 0;
}

// Fills an existing entry and does not create one, so VidProcCreateChannel has to come first.
uint32_t VidSetStreamParam(uint32_t strmNo, const VidCfgParam *param)
{
    if (param == nullptr) {
        VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", "param");
        return 1;
    }
    Tables &t = T();
    std::lock_guard<std::mutex> guard(t.mgntLock);
    auto it = t.mgnt.find(strmNo);
    if (it == t.mgnt.end()) {
        VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:this vidchan is not create %u", strmNo);
        return 1;
    }
    VidChanMgnt &m = it->second;
    m.payload = param->payload;
    m.dtmfPayload = param->dtmfPayload;
    m.ssrc = param->ssrc;
    m.isFixed = param->isFixed;
    m.bitrate = param->bitrate;
    m.lineBitrate = param->lineBitrate;
    m.jbms = param->jbms;
    m.sample = param->sample;
    m.extendId = param->extendId;
    m.arq = param->arq;
    m.spare = 0;
    m.antiloss = param->antiloss;
    // From here on KindOf reports antiloss as the FEC kind instead of 0. Readers copy the entry
    // under the same lock and so do not see it half filled.
    m.configured = 1;
    // Taken from the stream number, not from the parameters.
    m.user = strmNo >> 16;
    m.proto = param->proto;
    return 0;
}

// Gives a copy, so the caller needs no lock afterwards, and a later VidSetStreamParam does not
// change what it holds.
uint32_t VidGetChanMgnt(uint32_t strmNo, VidChanMgnt *out)
{
    Tables &t = T();
    std::lock_guard<std::mutex> guard(t.mgntLock);
    auto it = t.mgnt.find(strmNo);
    if (it == t.mgnt.end() || out == nullptr) {
        return 1;
    }
    *out = it->second;
    return 0;
}

uint32_t VidInitProcChannel(uint32_t strmNo)
{
    STRM_INFO("[%s][%d]:VidInitProcChannel in [%u]", __func__, __LINE__, strmNo);
    if (!MediaProcessStrmNoIsVideo(strmNo)) {
        STRM_ERR("[%s][%d]:this rtp channel is not video channel", __func__, __LINE__);
        return 1;
    }
    const uint32_t dir = MediaProcessStrmDirection(strmNo);
    // Streams of other users get neither table entries nor hooks; a valid direction is still a
    // success for them.
    if (!IsUser1Or2(strmNo)) {
        return dir == MEDIAPROCESS_DIR_SEND || dir == MEDIAPROCESS_DIR_RECV ? 0u : 1u;
    }
    if (dir == MEDIAPROCESS_DIR_SEND) {
        (void)VidProcCreateChannel(strmNo);
        return StrmSetPacketHook(strmNo, SendHook);
    }
    // The entries come before the hooks, because ReadHook delivers nothing for a channel that is
    // not in the table.
    if (dir == MEDIAPROCESS_DIR_RECV) {
        (void)VidProcCreateChannel(strmNo);
        uint32_t ret = StrmSetReadHook(strmNo, ReadHook);
        // Combining the results with OR lets each hook be tried. One failure makes the result
        // nonzero but does not undo the hooks already set or the entries.
        ret |= StrmSetRecvRecoveryHook(strmNo, VidRtpCreateNackList);
        ret |= StrmSetAfterSortHook(strmNo, VidRtpUpdateSecInfoAfterSortPacket);
        return ret;
    }
    (void)VidProcDeleteChannel(strmNo);
    return 1;
}

uint32_t VidConfigureParam(const VidCfgParam *cfg)
{
    STRM_INFO("[%s][%d]:ConfigureParam in", __func__, __LINE__);
    if (cfg == nullptr) {
        STRM_ERR("[%s][%d]:VidConfigureParam, but vidCfgParam is null!", __func__, __LINE__);
        return 1;
    }
    STRM_INFO("[%s][%d]:vid, stmno[%x], proto[%d] dir[%x], pram payload[%u], dtmfPayload[%u], ssrc[%u], isFixed[%d]\n"
             "bitrate[%u], lineBitrate[%u], jbms[%u], sample[%u], extendId[%u], arq[%d]antiloss[%d], streamType[%u]",
             __func__, __LINE__, cfg->strmNo, static_cast<int>(cfg->proto), MediaProcessStrmDirection(cfg->strmNo),
             cfg->payload, cfg->dtmfPayload, cfg->ssrc, cfg->isFixed, cfg->bitrate, cfg->lineBitrate, cfg->jbms,
             cfg->sample, cfg->extendId, cfg->arq, static_cast<int>(cfg->antiloss), cfg->streamType);
    // For users 1 and 2 the channel must exist already, so VidInitProcChannel has to run first.
    // For other users the parameters are logged and not stored.
    if (IsUser1Or2(cfg->strmNo) && VidSetStreamParam(cfg->strmNo, cfg) != 0) {
        return 1;
    }
    STRM_INFO("[%s][%d]:VidConfigureParam success!", __func__, __LINE__);
    return 0;
}

// Accepts a packet, with 0, when the fixed header, the CSRC list and an extension fit into len. A
// payload is not required, so a bare header passes and callers that need one test for it
// themselves.
uint32_t VidRTPCheckData(const uint8_t *data, uint32_t len)
{
    if (data == nullptr) {
        return 1;
    }
    const uint32_t h = RTP_HEADER_LEN + 4u * (data[0] & 0x0Fu);
    if (len < h) {
        VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:RTP fullLen is less than RTPHeader [%u]", len);
        VidDebugCount(kEvShort);
        return 1;
    }
    if ((data[0] & 0x10u) == 0) {
        VidDebugCount(kEvCheckPassed);
        return 0;
    }
    VidDebugCount(kEvExtension);
    if (len < h + 4u) {
        VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:rtpfullLen[%u] < rtpHeaderLen + sizeof(VidRtpExtHeader)=%u", len,
                     h + 4u);
        return 1;
    }
    const uint32_t profile = (uint32_t{data[h]} << 8) | data[h + 1];
    // These mark the one-byte and the two-byte form of RTP header extensions. The comparison is
    // exact, so 0x1001 is refused.
    if (profile != 0xBEDEu && profile != 0x1000u) {
        VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:RTP profile is unknown! usProfile [%x]", profile);
        VidDebugCount(kEvProfile);
        return 1;
    }
    const uint32_t extLen = ((uint32_t{data[h + 2]} << 8) | data[h + 3]) * 4u;
    // The test for h + 4 above keeps this subtraction from wrapping. With len 40 and h 12, 24
    // bytes remain: six extension words pass, seven do not.
    if (extLen > len - h - 4u) {
        VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:RTP rtpExtHeaderLen is out of range! ExtHeaderLen [%u]", extLen);
        VidDebugCount(kEvExtensionLong);
        return 1;
    }
    VidDebugCount(kEvCheckPassed);
    return 0;
}

uint32_t VidRTPCheck(const QueueBuffer *buf)
{
    return buf == nullptr ? 1u : VidRTPCheckData(buf->data, buf->len);
}

// Writes a priority into two bits of the header extension, in place. On this path the packet's
// extra bytes are marks and not a VidSecInfo: extra[0] selects where the priority comes from. A
// packet with fewer than three marks, or without an extension, stays unchanged.
void VidSetRtpExtendNriBySvcLayer(uint32_t strmNo, QueueBuffer *buf)
{
    (void)strmNo;
    if (buf == nullptr || buf->data == nullptr) {
        VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", "rtpBuffer");
        return;
    }
    if (VidRTPCheck(buf) != 0) {
        VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:RTP packet check failed!");
        return;
    }
    uint8_t *extra = nullptr;
    if (VidStreamBufferGetExtra(buf, &extra) < 3u) {
        return;
    }
    uint8_t *p = buf->data;
    if ((p[0] & 0x10u) == 0) {
        return;
    }
    const uint32_t h = RTP_HEADER_LEN + 4u * (p[0] & 0x0Fu);
    uint32_t priority = 0;
    if (extra[0] == 2) {
        priority = 3;
    } else if (extra[0] == 1) {
        // The NAL header follows the three extension words.
        if (h + 16u >= buf->len) {
            VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", "pucNalu");
            return;
        }
        // h + 16 skips the extension's four header bytes and its 12 data bytes. The NRI is in bits
        // 5 and 6: a NAL byte of 0x41 gives 2, which is lowered to 1 when both further marks are
        // 1.
        const uint32_t nri = (p[h + 16u] >> 5) & 3u;
        priority = extra[1] == 1 && extra[2] == 1 && nri == 2 ? 1u : nri;
    } else {
        return;
    }
    if (h + 5u >= buf->len) {
        return;
    }
    // Touches bits 4 and 5 alone: 0xC7 with priority 2 becomes 0xE7.
    p[h + 5u] = static_cast<uint8_t>((p[h + 5u] & ~0x30u) | (priority << 4));
}

// Chooses the source by FEC kind: protected streams get their packets from the recovery, others
// from the jitter buffer in order. The output is cleared first, so a caller does not find an old
// pointer there after a failure.
uint32_t VidGetOneVideoRtpPackage(uint32_t strmNo, QueueBuffer **out)
{
    VidDebugCount(kEvFetch);
    if (out == nullptr) {
        VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:rtpFullBuf is nullptr!");
        VidDebugCount(kEvNoOutput);
        return 1;
    }
    *out = nullptr;
    const uint32_t kind = vidproc::KindOf(strmNo).secType;
    if (kind == VID_SEC3 || kind == VID_SEC6) {
        VidDebugCount(kEvFecPath);
        // Here 1 means that a packet was delivered, unlike the 0 for success around it. The call
        // serves both FEC kinds.
        if (VidGetSec3RecoveryPackage(strmNo, out) == 1) {
            return 0;
        }
        VidDebugCount(kEvFecNothing);
        return 1;
    }
    VidDebugCount(kEvNormalPath);
    if (StreamRecvBuffer(strmNo, out, RTP_READ_IN_ORDER) != 0 || *out == nullptr) {
        VidDebugCount(kEvNormalNothing);
        return 1;
    }
    return 0;
}

// Stores packets until the array is full, nothing more is ready or a marker bit ends the frame, so
// a call goes no further than one marker. Stored buffers pass to the caller; rejected ones are
// released here.
uint32_t VidReceiveRTPBufferFromJitterBuffer(uint32_t strmNo, QueueBuffer **out, uint32_t capacity)
{
    // The stream lock before the table's: the order every other path takes them in.
    StrmLock streamGuard;
    Tables &t = T();
    // Held to the end, which keeps ci valid: VidProcDeleteChannel has to wait for it.
    std::lock_guard<std::mutex> guard(t.infoLock);
    auto it = t.info.find(strmNo);
    if (it == t.info.end()) {
        return 0;
    }
    VidChannelInfo &ci = it->second;
    uint32_t windowUs = ci.readCalls == 0 ? kFirstWindowUs : 0u;
    uint32_t meanUs = 0;
    // A failed update leaves the two earlier means in place.
    if (StreamUpdateJitterWindow(strmNo, &windowUs, &meanUs) == 0) {
        ci.shortMeanUs = windowUs;
        ci.longMeanUs = meanUs;
    }
    // Calls counted from 1: the 3rd, 6th, ... call clears the three-call count.
    ci.readCalls += 1;
    ci.packetsThisCall = 0;
    // Cleared before this call's packets are added. With four packets in each call the count reads
    // 8 after call 2, 4 after call 3 and 12 after call 5.
    if (ci.readCalls % 3u == 0) {
        ci.packetsPer3Calls = 0;
    }
    if (ci.readCalls % 10u == 0) {
        ci.packetsPer10Calls = 0;
    }
    if (ci.readCalls % 50u == 0) {
        VidDebugCount(kEvFiftyCalls);
        ci.frameCount = 0;
    }
    // Tested after the bookkeeping, so a call without an output array still updates the window and
    // counts as a read.
    if (out == nullptr || capacity == 0) {
        return 0;
    }
    uint32_t stored = 0;
    while (stored < capacity) {
        VidDebugCount(kEvAttempt);
        QueueBuffer *buf = nullptr;
        if (VidGetOneVideoRtpPackage(strmNo, &buf) != 0) {
            VidDebugCount(kEvFetchFailed);
            break;
        }
        if (buf == nullptr) {
            VidDebugCount(kEvFetchNothing);
            break;
        }
        // Has to come before VidRTPCheck, which takes the header length from the first byte. The
        // read ends here, and packets stored earlier still go to the caller.
        if (buf->data == nullptr || buf->len == 0) {
            VidDebugCount(kEvNoData);
            (void)RtpApiFreeBuffer(buf);
            VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:fatal error, rtp buf is error, streamNo: %d.",
                         static_cast<int>(strmNo));
            return stored;
        }
        // A refused packet takes no slot and is left out of the counts; the loop goes on with the
        // next one.
        if (VidRTPCheck(buf) != 0) {
            VidDebugCount(kEvCheckFailed);
            VID_PROC_LOG(VID_LOG_ERROR, "[%s][%d]:RTP packet check failed!");
            (void)RtpApiFreeBuffer(buf);
            continue;
        }
        ci.packetsThisCall += 1;
        ci.packetsPer3Calls += 1;
        ci.packetsPer10Calls += 1;
        out[stored++] = buf;
        if (FrameEnds(ci, buf)) {
            VidDebugCount(kEvFrameEnd);
            break;
        }
    }
    return stored;
}

} // extern "C"

// Reads the five values under one lock, so they belong to the same moment. The outputs must not be
// null and stay untouched when the channel is missing.
bool VidChannelCountersForTest(uint32_t strmNo, uint32_t *readCalls, uint32_t *thisCall, uint32_t *per3,
                               uint32_t *per10, uint32_t *frames)
{
    Tables &t = T();
    std::lock_guard<std::mutex> guard(t.infoLock);
    auto it = t.info.find(strmNo);
    if (it == t.info.end()) {
        return false;
    }
    *readCalls = it->second.readCalls;
    *thisCall = it->second.packetsThisCall;
    *per3 = it->second.packetsPer3Calls;
    *per10 = it->second.packetsPer10Calls;
    *frames = it->second.frameCount;
    return true;
}
