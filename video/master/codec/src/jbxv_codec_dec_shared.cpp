// What the decoder paths and the decoder plug-ins' callbacks share: the decoder and wallpaper
// records, error counting, I-frame requests and reports, format reports, interval statistics
// and the colour values of a decoded stream.
#include <atomic>
#include <cstring>
#include <mutex>

#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_common.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_timer.h"

namespace {

// Slots are addressed by decoder index, while DecNo inside a record is the number used in messages
// to other tasks. Pointers into this array are handed out by JBXV_CodecGetDecMgntByIdx, so a
// record is reset in place and stays at its address.
JbxvDecMgnt g_astJbxvDecChnInfo[JBXV_DEC_NUM];
// Created once: a record reset never re-creates a lock another thread may hold.
OsSem g_decSem[JBXV_DEC_NUM];
// Set once JbxvSemCreate has returned 0 for the slot. A failed creation leaves it false, so the
// next reset of that record tries again.
bool g_decSemCreated[JBXV_DEC_NUM];
OsSem g_decSideSem;
bool g_decSideSemCreated = false;
uint8_t g_decSideAreas[2][112];

// Indexed by wallpaper location, not by decoder index; a decoder index needs
// JBXV_WALLPAPER_DEC_IDX subtracted first.
JbxvWallpaperDecMnt g_wallpaperDec[JBXV_WALLPAPER_NUM];
uint8_t g_wallpaperStmCfg[512];
char g_wallpaperFile[JBXV_WALLPAPER_NUM][260];

std::atomic<uint32_t> g_isRepeatDec{0u};
// 28: no decoder elected yet.
std::atomic<uint32_t> g_repeatDecPort{JBXV_DEC_NUM};
// Kept outside the decoder record, so the memset in JBXV_CodecDeInitDecInfo does not clear it; a
// reset that should drop the flag has to use the setter.
std::atomic<uint32_t> g_fullIFrame[JBXV_DEC_NUM];

// Null selects the platform clock in JbxvCodecNow.
std::atomic<uint32_t (*)()> g_clock{nullptr};

void DecIdxOutOfRange(uint32_t decIdx)
{
    CODEC_LOG_ERR("Get decIdx out of range! decIdx = %d", static_cast<int>(decIdx));
}

// The slot of an error type among the record's error words; -1 for a type not counted.
int ErrorSlot(int errorType)
{
    // Compared as unsigned, so a negative code becomes a large value and falls to the default
    // instead of passing the range test.
    uint32_t t = static_cast<uint32_t>(errorType);
    // Types 1 to 9 map straight to slots 0 to 8: type 3 is counted in slot 2.
    if (t >= 1u && t <= 9u) {
        return static_cast<int>(t - 1u);
    }
    // Type 10 and three wide codes share slot 9, so their counts cannot be told apart afterwards;
    // type 11 has slot 10 to itself.
    switch (t) {
    case 10u:
    case 0x1000000Au:
    case 0x20000010u:
    case 0x4000000Au:
        return 9;
    case 11u:
        return 10;
    default:
        return -1;
    }
}

uint32_t Since(uint32_t now, uint32_t earlier)
{
    // Unsigned subtraction keeps the distance right when the millisecond clock wraps: now 5 and
    // earlier 0xFFFFFFFB give 10.
    return now - earlier;
}

int SendToTask(uint32_t receiver, uint16_t id, uint16_t sub, uintptr_t p1, uint32_t p2, void *buffer, uint32_t type)
{
    // The buffer pointer decides the second and third arguments but is not itself passed on, so a
    // caller sending a buffer must also put its address into p1. Without a buffer the type
    // argument is ignored.
    return jbxv_codec::SendLocal(receiver, buffer != nullptr ? 1u : 0u,
                                 buffer != nullptr ? type : static_cast<uint32_t>(JBXV_BUFFER_BUTT), id, sub, p1, p2);
}

// The key is the code found in the decoder's format information, the value the code handed on. The
// rows are equal pairs, so the tables act as lists of accepted codes.
struct ColourRow {
    uint32_t key;
    uint32_t value;
};
const ColourRow kDepthMap[] = {{2u, 2u}, {3u, 3u}};
const ColourRow kGamutMap[] = {{0u, 0u}, {1u, 1u}, {2u, 2u}};
const ColourRow kRangeMap[] = {{0u, 0u}, {1u, 1u}};

template <size_t N>
bool MapColour(const ColourRow (&map)[N], uint32_t key, uint32_t *out)
{
    // A miss leaves *out untouched; the caller has to write its own default after a false return.
    for (const ColourRow &r : map) {
        if (r.key == key) {
            *out = r.value;
            return true;
        }
    }
    return false;
}

// One interval sample: the clock goes alternately into the two time slots, the sample is their
// distance; samples of 50 ms and more land in one bucket.
void IntervalSample(JbxvCodecIntervalStat *s)
{
    // Lower bounds in falling order, because the first one reached wins: a sample of 700 fails
    // 3000 and 1000 and is counted in bucket 2.
    static const uint32_t kFloor[JBXV_STAT_BUCKETS] = {3000u, 1000u, 650u, 400u, 200u, 100u, 50u};
    // The index moves before the write, so it names the newest sample. Alternating by idx & 1
    // relies on an even JBXV_STAT_RING; with an odd one the wrap from the last slot to slot 0
    // would hit the same time slot twice.
    uint32_t idx = (s->index + 1u) % JBXV_STAT_RING;
    s->index = idx;
    s->time[idx & 1u] = JbxvCodecNow();
    uint32_t a = s->time[0];
    uint32_t b = s->time[1];
    // Either slot may hold the newer time, so the larger minus the smaller is taken: 1040 and 1000
    // give 40 in both orders.
    uint32_t sample = a > b ? a - b : b - a;
    s->samples[idx] = sample;
    // Two calls in the same clock tick leave a zero in the ring but touch neither total nor
    // buckets.
    if (sample == 0u) {
        return;
    }
    // Added before the bucket search, so a sample below 50 still counts in the total although no
    // bucket takes it.
    s->total += sample;
    for (uint32_t i = 0; i < JBXV_STAT_BUCKETS; ++i) {
        if (sample >= kFloor[i]) {
            s->buckets[i] += 1u;
            return;
        }
    }
}

}  // namespace

uint32_t JbxvCodecNow()
{
    // Loaded once into a local: a concurrent JbxvCodecSeamSetClock(nullptr) between test and call
    // cannot lead to a call through null.
    uint32_t (*clock)() = g_clock.load();
    return clock != nullptr ? clock() : JBXV_CLK_getltime();
}

void JbxvCodecSeamSetClock(uint32_t (*clock)())
{
    // Replaces the time source for the request gaps, report gaps and interval samples together;
    // null returns to the platform clock.
    g_clock.store(clock);
}

uint32_t JBXV_CodecGetIsRepeatDec(void)
{
    return g_isRepeatDec.load();
}

void JBXV_CodecSetIsRepeatDec(uint32_t value)
{
    g_isRepeatDec.store(value);
}

uint32_t JBXV_CodecGetRepeatDecPort(void)
{
    return g_repeatDecPort.load();
}

void JBXV_CodecSetRepeatDecPort(uint32_t value)
{
    g_repeatDecPort.store(value);
}

uint32_t JBXV_GetCodecRecvFullIFrameFlag(uint32_t decIdx)
{
    // An index out of range reads as 0, which a caller cannot tell from a flag that is not set.
    return decIdx < JBXV_DEC_NUM ? g_fullIFrame[decIdx].load() : 0u;
}

void JBXV_SetCodecRecvFullIFrameFlag(uint32_t decIdx, uint32_t value)
{
    if (decIdx < JBXV_DEC_NUM) {
        g_fullIFrame[decIdx].store(value);
    }
}

void *JBXV_CodecGetWallpaperStmCfg(void)
{
    return g_wallpaperStmCfg;
}

int JBXV_GetWallpaperFileInfo(int which, char **out)
{
    // Checked before the write through out. Any non-zero which selects the second name, so 5 and 1
    // give the same buffer; the caller receives the buffer itself, not a copy.
    if (out == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "fileName");
        return 1;
    }
    *out = g_wallpaperFile[which != 0 ? 1 : 0];
    return 0;
}

JbxvDecMgnt *JBXV_CodecGetDecMgntByIdx(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        DecIdxOutOfRange(decIdx);
        return nullptr;
    }
    // This is the live record, also for a decoder that is not active; callers check bIsActive
    // themselves and use the atomic helpers for words that plug-in threads change.
    return &g_astJbxvDecChnInfo[decIdx];
}

OsSem *JBXV_CodecGetDecSemByIdx(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("decIdx Out of range! decIdx(%d).", static_cast<int>(decIdx));
        return nullptr;
    }
    // The slot is usable once JBXV_CodecInitAllDecInfo or a reset of this index has created the
    // semaphore; this getter does not check that.
    return &g_decSem[decIdx];
}

void JBXV_CodecDeInitDecInfo(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        DecIdxOutOfRange(decIdx);
        CODEC_LOG_ERR("%s is NULL!", "pstDecInfo");
        return;
    }
    JbxvDecMgnt *d = &g_astJbxvDecChnInfo[decIdx];
    std::memset(d, 0, sizeof *d);
    // Zero would match a lookup for decoder number 0, so a free record gets an all-ones number
    // after the memset. A lookup for -1 does match it, but then stops at the bIsActive test.
    d->DecNo = 0xFFFFFFFFu;
    d->sccPause = 0u;
    if (!g_decSemCreated[decIdx]) {
        if (JbxvSemCreate(&g_decSem[decIdx], 0, 1u) != 0) {
            CODEC_LOG_ERR("Create pstDecSem Fail, decIdx[%u]!", decIdx);
            return;
        }
        g_decSemCreated[decIdx] = true;
    }
}

void JBXV_CodecInitAllDecInfo(void)
{
    for (uint32_t i = 0; i < JBXV_DEC_NUM; ++i) {
        JBXV_CodecDeInitDecInfo(i);
    }
    std::memset(g_decSideAreas, 0, sizeof g_decSideAreas);
    // As with the per-decoder semaphores, a repeated initialisation keeps the existing one, and a
    // failed creation is tried again at the next call.
    if (!g_decSideSemCreated && JbxvSemCreate(&g_decSideSem, 0, 1u) == 0) {
        g_decSideSemCreated = true;
    }
}

uint32_t JBXV_CodecGetDecIdxByDecNo(int decNo)
{
    for (uint32_t i = 0; i < JBXV_DEC_NUM; ++i) {
        const JbxvDecMgnt &d = g_astJbxvDecChnInfo[i];
        // Decoder numbers are expected to be unique among the records: the first match decides,
        // and later slots are not looked at even when that match is inactive.
        if (d.DecNo != static_cast<uint32_t>(decNo)) {
            continue;
        }
        if (JbxvAtomicLoad(d.bIsActive) == 0u) {
            VM_TRACE_ERR("decNo[%u] decIdx[%u] is not active", static_cast<uint32_t>(decNo), i);
            // JBXV_DEC_NUM stands for both "unknown" and "not active"; it is one past the last
            // slot, so callers must test for it before indexing.
            return JBXV_DEC_NUM;
        }
        return i;
    }
    VM_TRACE_ERR("No match decIdx for decNo[%u]", static_cast<uint32_t>(decNo));
    return JBXV_DEC_NUM;
}

void JbxvCodecInitWallpaperInfo(void)
{
    std::memset(g_wallpaperDec, 0, sizeof g_wallpaperDec);
    for (uint32_t i = 0; i < JBXV_WALLPAPER_NUM; ++i) {
        // Has to follow the memset, which would set every location back to 0.
        g_wallpaperDec[i].location = i;
    }
    std::memset(g_wallpaperStmCfg, 0, sizeof g_wallpaperStmCfg);
    std::memset(g_wallpaperFile, 0, sizeof g_wallpaperFile);
}

JbxvWallpaperDecMnt *JBXV_GetWallpaperDecMnt(int location)
{
    // The sign is tested before the cast, which would otherwise turn -1 into a huge index.
    if (location < 0 || static_cast<uint32_t>(location) >= JBXV_WALLPAPER_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "wallpaperloc", static_cast<uint32_t>(location),
                      "JBX_V_WALLPAPER_BUTT", JBXV_WALLPAPER_NUM);
        return nullptr;
    }
    return &g_wallpaperDec[location];
}

uint32_t JbxvCodecGetWallpaperLocByDecIdx(uint32_t decIdx)
{
    if (decIdx >= JBXV_WALLPAPER_CHN_BUTT) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "channelId", decIdx, "WALLPAPER_DEC_CHANNEL_BUTT",
                      JBXV_WALLPAPER_CHN_BUTT);
        return JBXV_WALLPAPER_NUM;
    }
    // JBXV_WALLPAPER_DEC_IDX + 1 gives location 1. A smaller index belongs to an ordinary decoder,
    // a normal answer that returns JBXV_WALLPAPER_NUM without an error line.
    if (decIdx >= JBXV_WALLPAPER_DEC_IDX) {
        return decIdx - JBXV_WALLPAPER_DEC_IDX;
    }
    return JBXV_WALLPAPER_NUM;
}

uint32_t JbxvCodecGetDecIdxByWallpaperLoc(int location)
{
    if (location < 0 || static_cast<uint32_t>(location) >= JBXV_WALLPAPER_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "wallpaperloc", static_cast<uint32_t>(location),
                      "JBX_V_WALLPAPER_BUTT", JBXV_WALLPAPER_NUM);
        return JBXV_WALLPAPER_CHN_BUTT;
    }
    // The inverse of JbxvCodecGetWallpaperLocByDecIdx. The failure value above,
    // JBXV_WALLPAPER_CHN_BUTT, is refused by that function too, so an error does not turn back
    // into a location.
    return JBXV_WALLPAPER_DEC_IDX + static_cast<uint32_t>(location);
}

uint32_t JbxvCodecGetOsDecportByWallpaperLoc(int location)
{
    if (location < 0 || static_cast<uint32_t>(location) >= JBXV_WALLPAPER_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "wallpaperloc", static_cast<uint32_t>(location),
                      "JBX_V_WALLPAPER_BUTT", JBXV_WALLPAPER_NUM);
        return JBXV_WALLPAPER_CHN_BUTT;
    }
    // Ports count from their own base, so this result must not be used where a decoder index is
    // expected.
    return JBXV_WALLPAPER_OS_DEC_PORT + static_cast<uint32_t>(location);
}

bool JbxvIsWallpaperDecoder(int decIdx)
{
    // These indexes lie beyond the decoder records, so callers ask this before their JBXV_DEC_NUM
    // range check, which would reject them.
    return decIdx == 28 || decIdx == 29;
}

int JBXV_CodecRePortDecFormat(JbxvDecMgnt *dec, int subId)
{
    if (dec == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "pstDecInfo");
        return 1;
    }
    int decNo = static_cast<int>(dec->DecNo);
    // Once the send has succeeded, this function no longer touches the buffer; only after a failed
    // send does it give the buffer back.
    auto *report = static_cast<JbxvDecFormatReport *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_DEC_FORMAT_REPORT_LEN, __func__, __LINE__));
    if (report == nullptr) {
        CODEC_LOG_ERR("DecNo %d get pAckDecParams buffer error!", decNo);
        return 1;
    }
    std::memset(report, 0, sizeof *report);
    report->decNo = dec->DecNo;
    report->format = JBXV_CodecGetFormatByWH(dec->realWidth, dec->realHeight);
    report->realWidth = dec->realWidth;
    report->realHeight = dec->realHeight;
    // An unknown rate of 0 is reported as 60, while the trace at the end prints the measured 0.
    report->frameRate = dec->ulRealFr != 0u ? dec->ulRealFr : 60u;
    report->localCpuId = JBXV_GetLocalCpuId();
    report->colorDepth = dec->colorDepth;
    report->colorGamut = dec->colorGamut;
    report->dynamicRange = dec->dynamicRange;
    // The report appears twice: as a number in p1, which carries the address, and as the buffer
    // argument, which marks the message as carrying a JBXV_BUFFER_QMSG buffer.
    if (SendToTask(TASKIDX_VSPC, VID_SUB_REPORT_DEC_FORMAT, static_cast<uint16_t>(subId),
                   reinterpret_cast<uintptr_t>(report), JBXV_DEC_FORMAT_REPORT_LEN, report, JBXV_BUFFER_QMSG) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(report, JBXV_DEC_FORMAT_REPORT_LEN, JBXV_BUFFER_QMSG, __func__, __LINE__);
        CODEC_LOG_ERR("DecNo %d report format fail!", decNo);
        return 1;
    }
    VM_TRACE_INFO("DecNo %d report format Success! RealW[%u] RealH[%u] FR[%u] colorD[%u] colorG[%u] DynamicR[%u]",
                  decNo, dec->realWidth, dec->realHeight, dec->ulRealFr, dec->colorDepth, dec->colorGamut,
                  dec->dynamicRange);
    return 0;
}

int JBXV_CodecRePortWallpaperDecFormat(int streamNumber)
{
    if (SendToTask(TASKIDX_VCTL, VID_SUB_REPORT_WPDEC_FORMAT, 0u, static_cast<uintptr_t>(streamNumber), 0u, nullptr,
                   0u) != 0) {
        CODEC_LOG_ERR("wallpaper report format fail! stmNo:%u ", static_cast<uint32_t>(streamNumber));
        return 1;
    }
    return 0;
}

void JBXV_CodecReportDecError(uint32_t decIdx, int errorType)
{
    if (decIdx >= JBXV_DEC_NUM) {
        DecIdxOutOfRange(decIdx);
        return;
    }
    JbxvDecMgnt &d = g_astJbxvDecChnInfo[decIdx];
    // This code is a state, not a count: its own word is set to 1 and repeats do not add up.
    if (static_cast<uint32_t>(errorType) == 0x4000000Cu) {
        JbxvAtomicStore(d.decErrCnt[JBXV_DEC_ERR_FLAG_WORD], 1u);
        return;
    }
    int slot = ErrorSlot(errorType);
    // Type 0 and codes without a slot come back as -1 and must not reach the array.
    if (slot >= 0) {
        JbxvAtomicAdd(d.decErrCnt[slot]);
    }
}

int JBXV_DecNotifyError(unsigned int decIdx, int errorType)
{
    if (JbxvIsWallpaperDecoder(static_cast<int>(decIdx))) {
        JBXV_WallpaperDecNotifyError(decIdx, errorType);
        return 0;
    }
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("Wrong DecNo[%u] decErrType[0x%x]!", decIdx, static_cast<uint32_t>(errorType));
        return 1;
    }
    JbxvDecMgnt &d = g_astJbxvDecChnInfo[decIdx];
    // An error for a decoder that is not active is dropped with 0, so a free record gains no
    // counts and no I-frame is requested under its invalid number.
    if (JbxvAtomicLoad(d.bIsActive) == 0u) {
        VM_TRACE_ERR("Dec[%u] bIsActive is false!", decIdx);
        return 0;
    }
    JBXV_CodecReportDecError(decIdx, errorType);
    if (errorType != 0) {
        VM_TRACE_ERR("DecNo[%u] report dec err[0x%x]!!!", d.DecNo, static_cast<uint32_t>(errorType));
        // Passing 1 marks the request as caused by an error: inside the minimum gap it is
        // remembered rather than lost.
        JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
    }
    return 0;
}

void JBXV_WallpaperDecNotifyError(uint32_t channel, int errorType)
{
    VM_TRACE_ERR("channelID:%u dec error! decErrType:%u", channel, static_cast<uint32_t>(errorType));
    if (channel != JBXV_WALLPAPER_DEC_IDX && channel != JBXV_WALLPAPER_DEC_IDX + 1u) {
        CODEC_LOG_ERR("%s is NULL!", "wallpaperMnt");
        return;
    }
    // Wallpaper channels keep one sum over all error types, and no I-frame is requested for them.
    JbxvAtomicAdd(g_wallpaperDec[channel - JBXV_WALLPAPER_DEC_IDX].decErrNum);
}

// Called from the decoder task and from plug-in threads (the error callback); the request
// words are relaxed atomics, so two racing callers can at worst both send.
void JBXV_CodecIFrameReq(int decIdx, int bError)
{
    if (decIdx < 0 || static_cast<uint32_t>(decIdx) >= JBXV_DEC_NUM) {
        DecIdxOutOfRange(static_cast<uint32_t>(decIdx));
        return;
    }
    JbxvDecMgnt &d = g_astJbxvDecChnInfo[decIdx];
    uint32_t now = JbxvCodecNow();
    // Measured from the last request that was sent, since iFrmReqTime is written only after a
    // successful send.
    uint32_t gap = Since(now, JbxvAtomicLoad(d.iFrmReqTime));
    if (gap < JBXV_IFRAME_REQ_GAP_MS) {
        // Too early to send, so an error leaves a mark. With a request sent at 1000, an error at
        // 1001 sets the mark, and the first call at or after 1000 + JBXV_IFRAME_REQ_GAP_MS sends,
        // even with bError 0.
        if (bError != 0) {
            JbxvAtomicStore(d.iFrmReqPending, 1u);
        }
        return;
    }
    // A call without an error sends only what is still pending, so it can be made repeatedly
    // without creating requests.
    if (bError == 0 && JbxvAtomicLoad(d.iFrmReqPending) != 1u) {
        return;
    }
    int rc = SendToTask(TASKIDX_VSPR, VID_SUB_DEC_REQ_IFRAME, 0u, d.DecNo, JBXV_GetLocalCpuId(), nullptr, 0u);
    // Time and mark stay as they were, so a failed send does not start a new gap.
    if (rc != 0) {
        CODEC_LOG_ERR("DecNo %d Requst I Frame fail!", static_cast<int>(d.DecNo));
        return;
    }
    // Stays set after the send, so calls with bError 0 repeat the request after each gap until
    // JBXV_ReportDecFinish clears the mark.
    JbxvAtomicStore(d.iFrmReqPending, 1u);
    JbxvAtomicStore(d.iFrmReqTime, now);
    // Kept beside the tick time but not used for the gap, so a change of the system time does not
    // shift requests.
    __atomic_store_n(&d.iFrmReqWallTime, JbxvGetSystemTime(), __ATOMIC_RELAXED);
    VM_TRACE_INFO("Fast Update I Req: DecNo = %d, result = %d, bError = %d", static_cast<int>(d.DecNo), rc, bError);
}

void JBXV_CodecDecReportIFrame(int decIdx)
{
    if (decIdx < 0 || static_cast<uint32_t>(decIdx) >= JBXV_DEC_NUM) {
        DecIdxOutOfRange(static_cast<uint32_t>(decIdx));
        return;
    }
    JbxvDecMgnt &d = g_astJbxvDecChnInfo[decIdx];
    uint32_t now = JbxvCodecNow();
    // The count tells a first report from a zeroed time: without it, an I-frame soon after the
    // clock started would look like a repeat and be held back.
    if (JbxvAtomicLoad(d.iFrmReportNum) != 0u &&
        Since(now, JbxvAtomicLoad(d.iFrmReportTime)) < JBXV_IFRAME_REPORT_GAP_MS) {
        return;
    }
    if (SendToTask(TASKIDX_VSPR, MSG_APP_STMPROC_DEC_REPORT_IFRAME, 0u, d.DecNo, JBXV_GetLocalCpuId(), nullptr, 0u) !=
        0) {
        CODEC_LOG_ERR("DecNo %d Receive IDR Frame, but report Fail!", static_cast<int>(d.DecNo));
        return;
    }
    // Written after the send, so a failed report leaves the next I-frame free to report at once.
    JbxvAtomicStore(d.iFrmReportTime, now);
    JbxvAtomicAdd(d.iFrmReportNum);
    VM_TRACE_INFO("Report DecNo %d decode IDR Frame!", static_cast<int>(d.DecNo));
}

int JBXV_ReportDecFinish(unsigned int decIdx, int frameType, int decSuccess)
{
    if (JbxvIsWallpaperDecoder(static_cast<int>(decIdx))) {
        return 0;
    }
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("Wrong DecIdx[%u] eFrameType[%u] decSuccess[%u]!", decIdx, static_cast<uint32_t>(frameType),
                      static_cast<uint32_t>(decSuccess));
        return 1;
    }
    JbxvDecMgnt &d = g_astJbxvDecChnInfo[decIdx];
    if (JbxvAtomicLoad(d.bIsActive) == 0u) {
        return 0;
    }
    JbxvAtomicAdd(d.decFrames);
    // Types 2 and 3 both count as I-frames. A failed frame of type 3 raises decFrames, decErr,
    // decI and errI; a failed frame of type 0 raises decFrames, decErr and errP.
    bool iFrame = frameType == 2 || frameType == 3;
    if (decSuccess != 0) {
        JbxvAtomicAdd(d.decOk);
    } else {
        JbxvAtomicAdd(d.decErr);
    }
    if (iFrame) {
        JbxvAtomicAdd(d.decI);
        JbxvAtomicAdd(decSuccess != 0 ? d.okI : d.errI);
    } else if (frameType == 0 && decSuccess == 0) {
        JbxvAtomicAdd(d.errP);
    }
    if (iFrame && d.stProcCfgInfo.udwDecProto == 1u) {
        JBXV_CodecDecReportIFrame(static_cast<int>(decIdx));
        // Settles the outstanding request, so JBXV_CodecIFrameReq stops repeating it; this does
        // not depend on whether the report was held back by its gap.
        JbxvAtomicStore(d.iFrmReqPending, 0u);
    }
    return 0;
}

int JbxvReportVpDecInfo(unsigned int decIdx, const VyraVideoDecStatInfo *info)
{
    if (decIdx >= JBXV_DEC_NUM || info == nullptr) {
        CODEC_LOG_ERR("Wrong DecIdx[%u] or nullptr", decIdx);
        return 1;
    }
    JbxvDecMgnt &d = g_astJbxvDecChnInfo[decIdx];
    if (JbxvAtomicLoad(d.bIsActive) == 0u) {
        VM_TRACE_ERR("Dec[%u] bIsActive is false!", decIdx);
        return 1;
    }
    const VyraVideoDecStatInfo s = *info;
    // The plug-in delivers totals, so they are stored, not added, and replace what
    // JBXV_ReportDecFinish counted in the same words.
    JbxvAtomicStore(d.decFrames, s.decFrames);
    JbxvAtomicStore(d.decErr, s.decErr);
    JbxvAtomicStore(d.decOk, s.decOk);
    JbxvAtomicStore(d.decI, s.decI);
    JbxvAtomicStore(d.normalI, s.normalI);
    JbxvAtomicStore(d.okI, s.okI);
    JbxvAtomicStore(d.errI, s.errI);
    JbxvAtomicStore(d.errP, s.errP);
    // A zero leaves the last real error code in the record. A non-zero one is also counted by
    // type, but unlike JBXV_DecNotifyError this path requests no I-frame.
    if (s.lastDecErr != 0u) {
        JbxvAtomicStore(d.lastDecErr, s.lastDecErr);
        JBXV_CodecReportDecError(decIdx, static_cast<int>(s.lastDecErr));
    }
    return 0;
}

int JBXV_CodecAnnoImgNotifyOutput(int, int width, int height, uintptr_t buffer)
{
    if (buffer == 0u) {
        VM_TRACE_ERR("%s is NULL!", "annoBuff");
        return 1;
    }
    VM_TRACE_INFO("report anno image success width[%u] height[%u]", static_cast<uint32_t>(width),
                  static_cast<uint32_t>(height));
    return 0;
}

void JBXV_CodecCalcDecImgSendTime(uint32_t *ring, uint32_t *index, uint32_t value)
{
    if (ring == nullptr || index == nullptr) {
        return;
    }
    // The modulo keeps the write inside the ring whatever index the caller starts with. Here the
    // index names the next free slot, unlike in IntervalSample, where it names the newest sample.
    ring[*index % JBXV_STAT_RING] = value;
    *index = (*index + 1u) % JBXV_STAT_RING;
}

void JBXV_CodecCalcDecImgTimeDiff(JbxvCodecIntervalStat *stats)
{
    // Images and stream data share the same sampling, so the caller needs a separate record for
    // each; a shared one would measure the distance between unlike events.
    if (stats != nullptr) {
        IntervalSample(stats);
    }
}

void JBXV_CodecCalcDecStmTimeDiff(JbxvCodecIntervalStat *stats)
{
    if (stats != nullptr) {
        IntervalSample(stats);
    }
}

int JBXV_CodecHandleColorInfo(int decNo, const JbxvDecImgColorInfo *info, uint32_t *outColorDepth,
                              uint32_t *outColorGamut, uint32_t *outDynamicRange)
{
    const char *missing = info == nullptr            ? "decImgInfo"
                          : outColorDepth == nullptr ? "outColorDepth"
                          : outColorGamut == nullptr ? "outColorGamut"
                          : outDynamicRange == nullptr ? "outDynamicRange"
                                                       : nullptr;
    // All four pointers are checked before the first write, so a return of 1 leaves the outputs
    // unchanged.
    if (missing != nullptr) {
        VM_TRACE_ERR("%s is NULL!", missing);
        return 1;
    }
    uint32_t dec = static_cast<uint32_t>(decNo);
    *outColorDepth = info->colorDepth;
    // A bad colour code is traced and replaced, and the function still returns 0. Depth 5, gamut 4
    // and range 1 come out as 2, 1 and 1.
    if (info->colorDepth != 2u && info->colorDepth != 3u) {
        VM_TRACE_ERR("Dec[%u] report decColorDepth[%u]!", dec, info->colorDepth);
        *outColorDepth = 2u;
    }
    *outColorGamut = info->colorGamut;
    if (info->colorGamut >= 3u) {
        VM_TRACE_ERR("Dec[%u] report decColorGamut[%u]!", dec, info->colorGamut);
        *outColorGamut = 1u;
    }
    *outDynamicRange = info->dynamicRange;
    if (info->dynamicRange >= 2u) {
        VM_TRACE_ERR("Dec[%u] report decDynamicRange[%u]!", dec, info->dynamicRange);
        *outDynamicRange = 0u;
    }
    return 0;
}

int JBXV_CodecHandleFmtInfo(int decNo, const VyraVideoDecFormatInfo *info, uint32_t *outColorDepth,
                            uint32_t *outColorGamut, uint32_t *outDynamicRange)
{
    const char *missing = info == nullptr            ? "decFmtInfo"
                          : outColorDepth == nullptr ? "outColorDepth"
                          : outColorGamut == nullptr ? "outColorGamut"
                          : outDynamicRange == nullptr ? "outDynamicRange"
                                                       : nullptr;
    if (missing != nullptr) {
        VM_TRACE_ERR("%s is NULL!", missing);
        return 1;
    }
    uint32_t dec = static_cast<uint32_t>(decNo);
    // MapColour writes nothing on a miss, so each failure sets its default here: gamut 7 becomes
    // 1. The defaults match those of JBXV_CodecHandleColorInfo and should change together with
    // them.
    if (!MapColour(kDepthMap, info->colorDepth, outColorDepth)) {
        VM_TRACE_ERR("Dec[%u] report decColorDepth[%d]!", dec, static_cast<int>(info->colorDepth));
        *outColorDepth = 2u;
    }
    if (!MapColour(kGamutMap, info->colorGamut, outColorGamut)) {
        VM_TRACE_ERR("Dec[%u] report decColorGamut[%d]!", dec, static_cast<int>(info->colorGamut));
        *outColorGamut = 1u;
    }
    if (!MapColour(kRangeMap, info->dynamicRange, outDynamicRange)) {
        VM_TRACE_ERR("Dec[%u] report dynamicRange[%d]!", dec, static_cast<int>(info->dynamicRange));
        *outDynamicRange = 0u;
    }
    return 0;
}
