// The microphone frequency shift and the echo-path check (see auds_sf.h).
#include "aud_msg_ids.h"
#include "auds_sf.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "apa_d_api.h"
#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "audm_log.h"
#include "auds_apa.h"
#include "auds_apa_coef.h"
#include "auds_apa_internal.h"
#include "auds_apatask.h"
#include "iae_api.h"
#include "vyra_os_thread.h"

namespace {

constexpr float kMinShift = 0.02f;
constexpr float kMaxShiftHz = 15.0f;
constexpr int32_t kMaxShiftMilli = 15000;
constexpr float kChooseFloorDb = -70.0f;
constexpr float kChooseStartDb = -71.0f;
constexpr uint32_t kNoiseBlock = 4608;
constexpr uint32_t kNoiseBlocks = 256;
constexpr uint32_t kEchoBlock = 192000;
constexpr uint32_t kEchoBlocks = 6;
constexpr float kEchoFloorDb = -60.0f;
constexpr float kEchoOverNoiseDb = 9.5f;
constexpr uint32_t kFsBlock = 73728;
constexpr float kFsNone = 10000.0f;
constexpr float kFsMinQuality = 0.25f;
constexpr float kFsMaxSpread = 0.15f;
constexpr uint32_t kFsMinBlocks = 3;
constexpr uint32_t kRefCheckRise = 154;
constexpr uint32_t kStatusCounterPos = 816;
constexpr uint32_t kRetryMs = 2;
constexpr uint32_t kSettleMs = 1000;
constexpr uint32_t kRegionRef0 = 15;

AudSfCtx g_ctx;
AudApaParamRecord g_check;
// What the worker leaves for the voice-processing task's thread when a check ends: a leak level
// to apply (-1: none) and the real record's re-application.
std::atomic<int32_t> g_pendingLevel{-1};
std::atomic<uint32_t> g_pendingApply{0};

// Runs on the voice-processing task's thread once the check has ended.
void ApplyPending()
{
    const int32_t level = g_pendingLevel.exchange(-1);
    if (level >= 0) {
        AudApaUpdateLevel(static_cast<uint32_t>(level));
    }
    if (g_pendingApply.exchange(0u) != 0u) {
        const uint32_t handle = AudApaGetChnCtx()->apaHandle;
        if (handle != 0u) {
            (void)ApaPreControl(handle, APA_CMD_SET_PARAMS, AudApaGetParam());
        }
    }
}
std::mutex g_wakeMu;
std::condition_variable g_wakeCv;
uint32_t g_wakePending = 0;
std::thread g_worker;
std::chrono::steady_clock::time_point g_started;

float ToDb(float level) { return 20.0f * std::log10((level + 1e-8f) / 32768.0f); }

float *Region(uint32_t r) { return g_ctx.recBuf + static_cast<size_t>(r) * AUDS_SF_REGION_SAMPLES; }

void RaiseEvent(uint32_t type, uint32_t value, const char *text)
{
    IAEEvent ev = {};
    ev.type = type;
    ev.subType = 0u;
    ev.arg1 = value;
    ev.arg2 = value;
    ev.data = const_cast<char *>(text);
    ev.dataLen = static_cast<uint32_t>(std::strlen(text) + 1u);
    IAEOnEvent(&ev);
}

void RaiseConfig(const char *key, int32_t value)
{
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]IAESetConfig %s %d", "IAESetConfig", key, static_cast<int>(value));
    RaiseEvent(AUDS_SF_EVENT_CONFIG, static_cast<uint32_t>(value), key);
}

void TestSound(bool start)
{
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_PLAY_COMPOUND;
    m.sdwParam1 = start ? AUDS_SF_COMPOUND_PROMPT : 0;
    m.sdwParam2 = start ? 1 : 2;
    (void)AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &m, 0u);
}

void Report(const char *result, const char *detail)
{
    g_ctx.resultText = result;
    g_ctx.detailText = (g_ctx.stop.load() != 0u && g_ctx.reason[0] != '\0') ? g_ctx.reason : detail;
    RaiseEvent(AUDS_SF_EVENT_RESULT, std::strcmp(result, "success") == 0 ? 1u : 0u, g_ctx.detailText);
    (void)AudsSlaveLog(2, __FILE__, __LINE__, "end sf %s %s %s %d", AudSfStateName(g_ctx.state.load()), result,
                       g_ctx.detailText, static_cast<int>(g_ctx.lossCount));
}

void FreeRecording()
{
    delete[] g_ctx.recBuf;
    g_ctx.recBuf = nullptr;
}

void EndCheck(const char *detail)
{
    Report("success", detail);
    TestSound(false);
    FreeRecording();
    g_ctx.lastState = g_ctx.state.load();
    g_ctx.state.store(0u);
}

bool Stopped() { return g_ctx.stop.load() != 0u || g_ctx.exit.load() != 0u; }

const float *MicHalf(const float *frame, uint32_t slot) { return frame + slot * AUDS_APA_FRAME_SLOT_LEN; }
const float *RefHalf(const float *frame, uint32_t slot)
{
    return frame + slot * AUDS_APA_FRAME_SLOT_LEN + AUDS_APA_FRAME_SLOT_LEN / 2u;
}

void StoreFrame(const float *frame, uint32_t n, uint32_t r)
{
    if (g_ctx.frameCount >= AUDS_SF_FRAMES) {
        return;
    }
    const size_t at = static_cast<size_t>(g_ctx.frameCount) * AUDS_SF_FRAME_LEN;
    for (uint32_t k = 0; k < n && k < AUDS_SF_CHN_NUM; ++k) {
        std::memcpy(Region(1u + k) + at, MicHalf(frame, k), AUDS_SF_FRAME_LEN * sizeof(float));
    }
    for (uint32_t j = 0; j < r && j < 2u; ++j) {
        std::memcpy(Region(kRegionRef0 + j) + at, RefHalf(frame, j), AUDS_SF_FRAME_LEN * sizeof(float));
    }
}

bool AioBusy() { return AudApaCaptureSpkQuiet() != 0u || AudApaCaptureMicMute() != 0u; }

// State 1: record, sum the unmuted channels' levels and choose the loudest at frame 1000.
void StartFrame(const float *frame, uint32_t n, uint32_t r)
{
    StoreFrame(frame, n, r);
    const AudApaParamRecord &p = *AudApaGetParam();
    for (uint32_t k = 0; k < n && k < AUDS_SF_CHN_NUM; ++k) {
        if (p.chnMute[k] != 0u) {
            continue;
        }
        const float *x = MicHalf(frame, k);
        double sum = 0.0;
        for (uint32_t i = 0; i < AUDS_SF_FRAME_LEN; ++i) {
            sum += static_cast<double>(x[i]) * x[i];
        }
        g_ctx.energy[k] += static_cast<float>(std::sqrt((sum + 1e-8) / AUDS_SF_FRAME_LEN));
    }
    g_ctx.frameCount += 1u;
    if (g_ctx.frameCount == AUDS_SF_START_SOUND_FRAME) {
        TestSound(true);
    }
    if (g_ctx.frameCount < AUDS_SF_CHOOSE_FRAME) {
        return;
    }
    float best = kChooseStartDb;
    for (uint32_t k = 0; k < n && k < AUDS_SF_CHN_NUM; ++k) {
        g_ctx.energy[k] = 20.0f * std::log10((g_ctx.energy[k] / AUDS_SF_CHOOSE_FRAME + 1e-8f) / 32768.0f);
        if (g_ctx.energy[k] > best) {
            best = g_ctx.energy[k];
            g_ctx.chosenChn = k;
        }
    }
    if (best >= kChooseFloorDb) {
        g_ctx.state.store(2u);
    } else {
        EndCheck("errAioMode");
    }
}

float BlockRms(const float *x, uint32_t len)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < len; ++i) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return static_cast<float>(std::sqrt(sum / len));
}

// 0 pass, else the failure's detail.
const char *CheckSignal()
{
    float *hp = Region(0);
    const float *mic = Region(1u + g_ctx.chosenChn);
    const uint32_t h = HpCreate(0u);
    if (h == 0u) {
        return "errAioMode";
    }
    (void)HpProc(h, mic, hp, AUDS_SF_REGION_SAMPLES);
    HpDel(h);
    float minRms = 1e30f;
    for (uint32_t b = 0; b < kNoiseBlocks; ++b) {
        const float v = BlockRms(hp + b * kNoiseBlock, kNoiseBlock);
        minRms = v < minRms ? v : minRms;
    }
    float maxRms = 0.0f;
    for (uint32_t b = 0; b < kEchoBlocks; ++b) {
        const float v = BlockRms(hp + b * kEchoBlock, kEchoBlock);
        maxRms = v > maxRms ? v : maxRms;
    }
    g_ctx.noiseDb = ToDb(minRms);
    g_ctx.echoDb = ToDb(maxRms);
    if (g_ctx.echoDb > kEchoFloorDb && g_ctx.echoDb - g_ctx.noiseDb > kEchoOverNoiseDb) {
        return nullptr;
    }
    return g_ctx.echoDb < kEchoFloorDb ? "errAioMode" : "errSignalMode";
}

bool MeasureOffset()
{
    const uint32_t d = CreateDetectFs();
    if (d == 0u) {
        return false;
    }
    uint32_t used = 0;
    float sum = 0.0f;
    float hi = -1e30f;
    float lo = 1e30f;
    // The detector takes the microphone's 16-bit block followed by reference 0's.
    std::vector<int16_t> pair(2u * kFsBlock);
    auto toPcm = [](const float *x, int16_t *y) {
        for (uint32_t i = 0; i < kFsBlock; ++i) {
            const float v = x[i] > 32767.0f ? 32767.0f : (x[i] < -32768.0f ? -32768.0f : x[i]);
            y[i] = static_cast<int16_t>(v);
        }
    };
    for (uint32_t b = 0; b < AUDS_SF_BLOCKS; ++b) {
        toPcm(Region(1u + g_ctx.chosenChn) + b * kFsBlock, pair.data());
        toPcm(Region(kRegionRef0) + b * kFsBlock, pair.data() + kFsBlock);
        // A detector that keeps its own quality floor answers "none" below it and may leave the
        // quality slot as it is: an offset it gives counts as good enough.
        g_ctx.fsQuality[b] = 1.0f;
        const float off = DetectFsProcess(d, pair.data(), &g_ctx.fsQuality[b]);
        g_ctx.fsResult[b] = off;
        if (off < kFsNone && g_ctx.fsQuality[b] >= kFsMinQuality) {
            ++used;
            sum += off;
            hi = off > hi ? off : hi;
            lo = off < lo ? off : lo;
        }
    }
    DelDetectFs(d);
    if (used < kFsMinBlocks || hi - lo > kFsMaxSpread) {
        return false;
    }
    float avg = sum / static_cast<float>(used);
    (void)AudsSlaveLog(2, __FILE__, __LINE__, "check sf %f", static_cast<double>(avg));
    avg = std::round(avg * 1000.0f) / 1000.0f;
    avg = avg > kMaxShiftHz ? kMaxShiftHz : (avg < -kMaxShiftHz ? -kMaxShiftHz : avg);
    g_ctx.tmpFreq = avg;
    return true;
}

// The check's record: the copy of the parameter record taken on the voice-processing task's
// thread when the recording ended, with the check's own settings.
void PrepareCheckRecord()
{
    AudApaParamRecord &c = g_check;
    c.adaptSwitch = 1u;
    c.delayEstSwitch = 1u;
    c.aecLevel = 0u;
    c.nullCallback = nullptr;
    c.vadPostProcess = nullptr;
    for (uint32_t k = 0; k < c.echoChnNum && k < APA_PARAM_CHN_NUM; ++k) {
        c.chnGain[k] = 1.0f;
        c.chnDelay[k] = 0u;
        c.chnMute[k] = k != g_ctx.chosenChn ? 1u : 0u;
    }
    c.aiResSwitch = 0u;
    c.used32Ms = 0u;
    c.computeSwitch = 0u;
    c.nsSwitch = 0u;
    c.resSwitch = 0u;
    c.aiDenoise = 0u;
    c.aiDereverb = 0u;
    c.eqSwitch = 0u;
    c.deEsserSwitch = 0u;
    c.extProcFlag = 0u;
    c.kalmanSwitch = 0u;
    c.hpSwitch = 1u;
    c.nlpSwitch = 1u;
    c.checkChn[0] = g_ctx.chosenChn;
    c.checkChn[1] = g_ctx.chosenChn;
    c.coefListA = nullptr;
    c.coefListB = nullptr;
    c.coefBlockNum = 0u;
}

uint32_t StatusCounter(uint32_t handle)
{
    AudApaStatusRecord st;
    std::memset(&st, 0, sizeof(st));
    (void)ApaPreControl(handle, APA_CMD_GET_STATUS, &st);
    return AudApaRecordWord(&st, kStatusCounterPos + 4u * g_ctx.chosenChn);
}

void FeedAlg(uint32_t channels, uint32_t handle, uint32_t refs)
{
    const uint32_t slots = channels > refs ? channels : refs;
    std::vector<float> frame(static_cast<size_t>(slots) * AUDS_APA_FRAME_SLOT_LEN, 0.0f);
    for (uint32_t f = 0; f < AUDS_SF_FRAMES && !Stopped(); ++f) {
        const size_t at = static_cast<size_t>(f) * AUDS_SF_FRAME_LEN;
        for (uint32_t k = 0; k < channels && k < AUDS_SF_CHN_NUM; ++k) {
            std::memcpy(&frame[k * AUDS_APA_FRAME_SLOT_LEN], Region(1u + k) + at, AUDS_SF_FRAME_LEN * sizeof(float));
        }
        for (uint32_t j = 0; j < refs && j < 2u; ++j) {
            std::memcpy(&frame[j * AUDS_APA_FRAME_SLOT_LEN + AUDS_APA_FRAME_SLOT_LEN / 2u],
                        Region(kRegionRef0 + j) + at, AUDS_SF_FRAME_LEN * sizeof(float));
        }
        while (!Stopped() && ApaPreProcess(handle, frame.data(), AUDS_SF_FRAME_LEN, 0u) != 0) {
            AudClockSleepMs(kRetryMs);
        }
    }
}

bool SfAecCheck(uint32_t s, uint32_t handle, uint32_t channels, uint32_t refs)
{
    g_ctx.state.store(s);
    g_check.aiResSwitch = 0u;
    (void)ApaPreControl(handle, APA_CMD_SET_LEVEL, &g_check);
    (void)ApaPreControl(handle, APA_CMD_RESET_AEC, &g_check);
    const uint32_t before = StatusCounter(handle);
    FeedAlg(channels, handle, refs);
    uint32_t rise = 0;
    if (!Stopped()) {
        AudClockSleepMs(kSettleMs);
        rise = StatusCounter(handle) - before;
    }
    g_ctx.stats[s - 3u].flg = rise;
    (void)AudsSlaveLog(2, __FILE__, __LINE__, "SfAecCheck %s (%d %d)", AudSfStateName(s), static_cast<int>(rise),
                       static_cast<int>(AUDS_SF_CHECK_RISE));
    return rise > AUDS_SF_CHECK_RISE;
}

void ShiftRecording(float shift, uint32_t refs)
{
    for (uint32_t ch = 0; ch < (refs != 1u ? 2u : 1u); ++ch) {
        float *x = Region(1u + ch);
        for (uint32_t f = 0; f < AUDS_SF_FRAMES; ++f) {
            FsShifProcess(g_ctx.shift[ch], shift, x + static_cast<size_t>(f) * AUDS_SF_FRAME_LEN);
        }
    }
}

// One check on the worker: returns the detail text.
const char *RunCheck()
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    const uint32_t handle = chn.apaHandle;
    if (handle == 0u || Stopped() || g_ctx.lossCount > 0u) {
        return "stop detect";
    }
    TestSound(true);
    const char *sig = CheckSignal();
    if (sig != nullptr) {
        return sig;
    }
    if (!MeasureOffset()) {
        return "errAlgMode";
    }
    PrepareCheckRecord();
    const uint32_t channels = chn.enEchoTrack;
    const uint32_t refs = chn.refNum;
    (void)AudApaFetchCoef(channels, refs);
    g_check.checkMode = 1u;
    (void)ApaPreControl(handle, APA_CMD_SET_CHECK_MODE, &g_check);
    AudClockSleepMs(kRetryMs);
    (void)ApaPreControl(handle, APA_CMD_SET_PARAMS, &g_check);
    (void)ApaPreControl(handle, APA_CMD_SET_COEF, &g_check);
    FeedAlg(channels, handle, refs);
    FeedAlg(channels, handle, refs);
    uint32_t mode = 0;
    const char *detail = nullptr;
    if (SfAecCheck(3u, handle, channels, refs)) {
        mode = 1u;
        detail = "normalMode";
    }
    if (mode == 0u && !Stopped()) {
        if (std::fabs(g_ctx.tmpFreq) >= kMinShift) {
            ShiftRecording(g_ctx.tmpFreq, refs);
        }
        if (std::fabs(g_ctx.tmpFreq) > kMinShift && SfAecCheck(4u, handle, channels, refs)) {
            mode = 2u;
            detail = "adaptMode";
        }
    }
    if (mode == 0u && !Stopped()) {
        const uint32_t before = StatusCounter(handle);
        g_ctx.state.store(8u);
        g_check.aiResSwitch = 1u;
        g_check.aecLevel = 1u;
        (void)ApaPreControl(handle, APA_CMD_SET_AI_LEVEL, &g_check);
        (void)ApaPreControl(handle, APA_CMD_SET_LEVEL, &g_check);
        FeedAlg(channels, handle, refs);
        AudClockSleepMs(kSettleMs);
        const AudSfStats &s8 = g_ctx.stats[2];
        const float fr = s8.frames != 0u ? static_cast<float>(s8.frames) : 1.0f;
        const float st = s8.engCnt != 0u ? static_cast<float>(s8.engCnt) : 1.0f;
        (void)AudsSlaveLog(2, __FILE__, __LINE__, "SfEchoCheck %s snr(%f %f %f) eng(%f %f %f)", "echo ref check data",
                           s8.snr3 / fr, s8.snr6 / fr, s8.snr12 / fr, s8.engl3 / st, s8.engl5 / st, s8.engm5 / st);
        const uint32_t rise = StatusCounter(handle) - before;
        if (rise >= kRefCheckRise) {
            mode = std::fabs(g_ctx.tmpFreq) > kMinShift ? 2u : 1u;
            detail = mode == 2u ? "adaptMode" : "normalMode";
        } else if (!Stopped()) {
            mode = 3u;
            detail = "enhanceMode";
        }
    }
    if (Stopped()) {
        mode = 0u;
        detail = "stop detect";
    }
    g_check.checkMode = 0u;
    (void)ApaPreControl(handle, APA_CMD_SET_CHECK_MODE, &g_check);
    (void)AudApaLoadCoef(channels, refs);
    if (mode != 0u) {
        g_ctx.mode = mode;
        AudApaForceCoefSave();
        if (std::fabs(g_ctx.diffFreq - g_ctx.tmpFreq) >= 0.01f) {
            AudSfSetDiffFreq(static_cast<int32_t>(std::lround(g_ctx.tmpFreq * 1000.0f)));
            RaiseConfig("AUDIO.FREQSHIFT", static_cast<int32_t>(std::lround(g_ctx.diffFreq * 1000.0f)));
        }
        const uint8_t en = (std::fabs(g_ctx.diffFreq) > kMinShift && mode != 1u) ? 1u : 0u;
        if (en != g_ctx.enable) {
            g_ctx.enable = en;
            RaiseConfig("AUDIO.FREQSHIFTENABLE", en);
            (void)AudsSlaveLog(2, __FILE__, __LINE__, "SetSfEnable %u %u", en, 1u);
        }
        const uint32_t level = mode == 3u ? 3u : 1u;
        // The parameter record is the voice-processing task's: the level and the record's
        // re-application are left to its thread (the next frame's input hook).
        g_pendingLevel.store(static_cast<int32_t>(level));
        RaiseConfig("AUDIO.LEAK_LEVEL", static_cast<int32_t>(level));
    }
    g_pendingApply.store(1u);
    return detail;
}

void Worker()
{
    (void)OsPthreadSetName("sfthread");
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(g_wakeMu);
            g_wakeCv.wait(lock, [] { return g_wakePending != 0u || g_ctx.exit.load() != 0u; });
            if (g_ctx.exit.load() != 0u) {
                return;
            }
            g_wakePending -= 1u;
        }
        const uint64_t t0 = AudClockNowMs();
        const char *detail = RunCheck();
        g_ctx.testTime = static_cast<uint32_t>(AudClockNowMs() - t0);
        EndCheck(detail);
    }
}

}  // namespace

extern "C" {

AudSfCtx *AudSfGetCtx(void) { return &g_ctx; }
uint32_t AudSfGetState(void) { return g_ctx.state.load(); }
uint8_t AudSfIsEnabled(void) { return g_ctx.enable; }

int32_t AudSfInit(void)
{
    g_ctx.resultText = "";
    g_ctx.detailText = "";
    for (uint32_t i = 0; i < 2u; ++i) {
        g_ctx.shift[i] = FsShifCreate();
        if (g_ctx.shift[i] == 0u) {
            (void)AudsSlaveLog(3, __FILE__, __LINE__, "create fsShif fail[%d]", static_cast<int>(i));
            return -1;
        }
    }
    AudApaSetShiftBusySource(AudSfGetState);
    if (!g_worker.joinable()) {
        g_ctx.exit.store(0u);
        g_worker = std::thread(Worker);
    }
    return 0;
}

void AudSfDeinit(void)
{
    for (uint32_t i = 0; i < 2u; ++i) {
        if (g_ctx.shift[i] != 0u) {
            FsShifDel(g_ctx.shift[i]);
            g_ctx.shift[i] = 0u;
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_wakeMu);
        g_ctx.exit.store(1u);
    }
    g_wakeCv.notify_all();
    if (g_worker.joinable()) {
        g_worker.join();
    }
    FreeRecording();
    g_ctx.state.store(0u);
    g_wakePending = 0u;
}

void AudSfSetEnable(uint32_t enable, uint32_t notify)
{
    g_ctx.enable = enable != 0u ? 1u : 0u;
    if (notify != 0u) {
        RaiseConfig("AUDIO.FREQSHIFTENABLE", static_cast<int32_t>(g_ctx.enable));
    }
    (void)AudsSlaveLog(2, __FILE__, __LINE__, "SetSfEnable %u %u", enable, notify);
}

void AudSfSetDiffFreq(int32_t value)
{
    value = value > kMaxShiftMilli ? kMaxShiftMilli : (value < -kMaxShiftMilli ? -kMaxShiftMilli : value);
    g_ctx.diffFreq = static_cast<float>(value) / 1000.0f;
    (void)AudsSlaveLog(2, __FILE__, __LINE__, "SetSfDiffFreq %.3f %d", static_cast<double>(g_ctx.diffFreq),
                       static_cast<int>(value));
}

void AudSfStopDetect(const char *reason)
{
    g_ctx.stop.store(1u);
    if (reason != nullptr) {
        const size_t n = std::strlen(reason);
        if (n >= AUDS_SF_REASON_LEN) {
            (void)AudsSlaveLog(3, __FILE__, __LINE__, "cpy error");
        } else {
            std::memcpy(g_ctx.reason, reason, n + 1u);
        }
    }
    (void)AudsSlaveLog(2, __FILE__, __LINE__, "stop sf %d", static_cast<int>(g_ctx.lossCount));
}

void AudSfCountEmptyRef(void)
{
    const uint32_t s = g_ctx.state.load();
    if (s == 1u || s == 2u) {
        g_ctx.lossCount += 1u;
    }
}

void AudSfStartDetect(void)
{
    if (g_ctx.state.load() != 0u) {
        return;
    }
    (void)AudsSlaveLog(2, __FILE__, __LINE__, "start sf");
    AudApaDumpRestart();
    if (g_ctx.recBuf == nullptr) {
        g_ctx.recBuf = new (std::nothrow) float[static_cast<size_t>(AUDS_SF_REGIONS) * AUDS_SF_REGION_SAMPLES];
    }
    if (g_ctx.recBuf == nullptr) {
        Report("success", "errMallocErr");
        TestSound(false);
        g_ctx.lastState = g_ctx.state.load();
        g_ctx.state.store(0u);
        return;
    }
    g_ctx.stop.store(0u);
    g_ctx.frameCount = 0u;
    g_ctx.chosenChn = 0u;
    g_ctx.lossCount = 0u;
    g_ctx.reason[0] = '\0';
    g_ctx.tmpFreq = 0.0f;
    g_ctx.echoDb = 0.0f;
    g_ctx.noiseDb = 0.0f;
    for (uint32_t b = 0; b < AUDS_SF_BLOCKS; ++b) {
        g_ctx.fsResult[b] = AUDS_SF_NO_VALUE;
        g_ctx.fsQuality[b] = AUDS_SF_NO_VALUE;
    }
    std::memset(g_ctx.energy, 0, sizeof(g_ctx.energy));
    std::memset(g_ctx.stats, 0, sizeof(g_ctx.stats));
    g_ctx.state.store(1u);
    Report("running", "");
}

uint32_t AudSfProcessInput(float *frame, uint32_t echoChannels, uint32_t refChannels)
{
    if (frame == nullptr) {
        return 1u;
    }
    const uint32_t s = g_ctx.state.load();
    if (s == 0u) {
        ApplyPending();
        const float d = g_ctx.diffFreq;
        if (g_ctx.enable != 0u && refChannels > 0u && !(d > -kMinShift && d < kMinShift)) {
            FsShifProcess(g_ctx.shift[0], d, frame);
            if (refChannels != 1u) {
                FsShifProcess(g_ctx.shift[1], d, frame + AUDS_APA_FRAME_SLOT_LEN);
            }
        }
        return 1u;
    }
    if ((s == 1u || s == 2u) && Stopped()) {
        EndCheck("stop detect");
        return 0u;
    }
    if (s == 1u) {
        if (echoChannels == 0u || AioBusy()) {
            EndCheck("errAioMode");
            return 0u;
        }
        StartFrame(frame, echoChannels, refChannels);
        return 0u;
    }
    if (s == 2u) {
        if (AioBusy()) {
            EndCheck("errAioMode");
            return 0u;
        }
        if (g_ctx.frameCount > AUDS_SF_FRAMES - 1u) {
            g_check = *AudApaGetParam();
            g_ctx.state.store(3u);
            {
                std::lock_guard<std::mutex> lock(g_wakeMu);
                g_wakePending += 1u;
            }
            g_wakeCv.notify_one();
            return 0u;
        }
        if (g_ctx.frameCount == AUDS_SF_STOP_SOUND_FRAME) {
            TestSound(false);
        }
        StoreFrame(frame, echoChannels, refChannels);
        g_ctx.frameCount += 1u;
        return 0u;
    }
    return 0u;
}

uint32_t AudSfProcessOutput(const int16_t *out, int32_t samples, uint32_t channels)
{
    const uint32_t s = g_ctx.state.load();
    if (out == nullptr || samples <= 0 || s == 0u) {
        return 1u;
    }
    if (s >= 6u && s <= 8u) {
        AudSfStats &st = g_ctx.stats[s - 6u];
        st.frames += 1u;
        float e = 0.0f;
        for (uint32_t c = 0; c < channels; ++c) {
            double sum = 0.0;
            for (int32_t i = 0; i < samples; ++i) {
                const double v = out[c * static_cast<uint32_t>(samples) + static_cast<uint32_t>(i)];
                sum += v * v;
            }
            e = static_cast<float>(sum) > e ? static_cast<float>(sum) : e;
        }
        const float l = ToDb(std::sqrt((e + 1e-8f) / static_cast<float>(samples))) - g_ctx.noiseDb;
        st.snr3 += l > 3.0f ? 1u : 0u;
        st.snr6 += l > 6.0f ? 1u : 0u;
        st.snr12 += l > 12.0f ? 1u : 0u;
        st.engSum += e;
        if (st.frames % 6u == 0u) {
            const float level = ToDb(std::sqrt((st.engSum + 1e-8f) / 6.0f));
            if (st.frames > 6u) {
                const float rise = level - st.lastDb;
                st.engCnt += 1u;
                if (rise < 3.0f) {
                    st.engl3 += 1u;
                } else if (rise < 5.0f) {
                    st.engl5 += 1u;
                } else {
                    st.engm5 += 1u;
                }
            }
            st.lastDb = level;
            st.engSum = 0.0f;
        }
    }
    return 0u;
}

}  // extern "C"
