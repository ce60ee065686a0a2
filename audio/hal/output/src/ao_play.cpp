// The playback side of the output data path: each output device thread asks the engine for its
// equipments, interleaves them into the device's sample format, writes the frame to its back end
// and, on the driver device that holds the engine's clock, wakes the engine so that it runs at the
// sound card's pace. Write errors lead to reopens; the stream status follows the runs of taken and
// refused writes.
#include <cstdio>
#include <cstring>

#include "ao_play.h"
#include "aud_hal_clock.h"
#include "ivoxel.h"
#include "vyra_os_msg.h"

namespace {

const char kBusTask[] = "AUDHALAO";
constexpr uint32_t kPcmByom = 10;
constexpr uint32_t kPcmUac = 5, kPcmUvac = 8, kPcmOps = 9;
constexpr uint32_t kBackendVirtual = 6;
constexpr uint32_t kIdleWaitMs = 8;
constexpr uint32_t kEmptyWaitMs = 4;
// How many frames' time the BYOM device waits for a frame the engine mixes late.
constexpr uint32_t kLateFrameWaits = 3;
constexpr uint32_t kErrorWaitMs = 10;
constexpr uint32_t kRate44k = 44100;
constexpr uint32_t kAccStep44kMs = 10;

alignas(16) uint8_t g_outBuffer[AO_PCM_DEV_NUM][AO_OUT_BUFFER_BYTES];
alignas(16) const uint8_t g_silence[AO_OUT_BUFFER_BYTES] = {};
uint8_t g_captureCopy[AO_PCM_DEV_NUM][AO_CAPTURE_COPY_BYTES];
std::atomic<AoWriteFunc> g_write{nullptr};
// An engine without the echo reference says so once per start, not at every output cycle.
std::atomic<bool> g_refDataMissingLogged{false};
// The engine keeps one clock: of the devices configured to drive it (the PC's speaker, and the
// BYOM device that plays when nothing else does), the first whose loop drives holds the clock
// until its loop leaves; the others play at that pace. -1: no device holds it.
constexpr int32_t kNoClock = -1;
std::atomic<int32_t> g_clockOwner{kNoClock};

// Whether device id drives the engine now: it holds the clock, or the clock is free and it takes
// it (take) or only stands in while it is free (a device that is down: its loop took none).
bool HoldsClock(uint32_t id, bool take)
{
    int32_t owner = g_clockOwner.load();
    if (owner == static_cast<int32_t>(id)) {
        return true;
    }
    if (!take) {
        return owner == kNoClock;
    }
    if (owner == kNoClock && g_clockOwner.compare_exchange_strong(owner, static_cast<int32_t>(id))) {
        AUD_HAL_INFO("pcm device %u drives the output engine", id);
        return true;
    }
    return false;
}

void ReleaseClock(uint32_t id)
{
    int32_t owner = static_cast<int32_t>(id);
    if (g_clockOwner.compare_exchange_strong(owner, kNoClock)) {
        AUD_HAL_INFO("pcm device %u stops driving the output engine", id);
    }
}

int32_t WriteFrame(PcmBackendHandle *handle, const void *buffer, uint32_t bytes)
{
    AoWriteFunc write = g_write.load();
    return (write != nullptr) ? write(handle, buffer, bytes) : AudioWrite(handle, buffer, bytes);
}

bool OutputAllowed(const HalAOInfo &s)
{
    return s.sysSpeakMute.load() == 0 && (s.audSleepState.load() == 0 || s.srEnable.load() != 0);
}

// The mix of a mono device fed by several equipments: about one half of the sum, the loudest
// sums pinned to full scale.
int16_t MonoMix(int32_t sum)
{
    if (sum >= 65393) {
        return 32767;
    }
    if (sum < -65394) {
        return -32768;
    }
    return static_cast<int16_t>((sum * 4105) / 8192);
}

void PutSample(uint8_t *out, uint32_t format, uint32_t position, int16_t sample)
{
    const uint16_t u = static_cast<uint16_t>(sample);
    switch (format) {
    case 0:
        memcpy(out + position * 2u, &sample, 2);
        break;
    case 2:
        out[position] = static_cast<uint8_t>(u >> 8);
        break;
    case 4:
        out[position * 3u] = 0;
        out[position * 3u + 1u] = static_cast<uint8_t>(u & 0xFFu);
        out[position * 3u + 2u] = static_cast<uint8_t>(u >> 8);
        break;
    case 1:
    case 3: {
        const int32_t wide = static_cast<int32_t>(static_cast<uint32_t>(u) << 16);
        memcpy(out + position * 4u, &wide, 4);
        break;
    }
    default:
        break;
    }
}

uint32_t FetchEquipments(const AudOutPcmCap *cap, uint32_t rate, uint32_t format)
{
    HalAOInfo &s = AoState();
    const AoAdaptCallbackTable &cb = s.callback;
    if (cb.getDataFunc == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "AudAoCallback()->getDataFunc");
        return AO_ADAPT_NULL_PTR;
    }
    const uint32_t bytes = AudGetMonoSampleNum(rate) * AudGetFormatSize(0);
    uint32_t result = 0;
    for (uint32_t i = 0; i < cap->devItemNum && i < AO_DEV_ITEM_MAX; ++i) {
        uint32_t first = 0, count = 0;
        AudAoItemEquipRange(&cap->items[i], &first, &count);
        for (uint32_t e = first; e < first + count; ++e) {
            uint8_t *port = AudGetOutputPortData(static_cast<int32_t>(e));
            AoGetDataRequest req{port, bytes, 0, AudGetSampleRateIdx(rate), format, 0};
            int32_t ret = cb.getDataFunc(e, &req, cap->items[i].delayQueNum);
            // The BYOM device feeds the virtual microphone's sink, which holds far more than a
            // few frames: a frame the engine has not mixed yet (its tasks run late on a busy
            // machine) is waited for, up to three frames' time, which the write's pacing still
            // catches up. Written as silence, it would be a hole a meeting hears, and the late
            // frame one more frame of delay.
            for (uint32_t waited = 0; static_cast<uint32_t>(ret) == AO_ADAPT_NO_DATA && cap->dev.pcmDevID == kPcmByom &&
                                      waited < kLateFrameWaits * (AudGetFrameLen() != 0 ? AudGetFrameLen() : 8u);
                 waited += kEmptyWaitMs) {
                AudHalSleepMs(kEmptyWaitMs);
                ret = cb.getDataFunc(e, &req, cap->items[i].delayQueNum);
            }
            const bool allowed = OutputAllowed(s) || (cb.outputAllowedFunc != nullptr && cb.outputAllowedFunc() != 0);
            AudPcmDevInfo &d = s.devices[cap->dev.pcmDevID];
            if (!allowed) {
                const uint32_t clear = bytes * 2u < AO_PORT_DATA_BYTES ? bytes * 2u : AO_PORT_DATA_BYTES;
                memset(port, 0, clear);
            } else if (static_cast<uint32_t>(ret) == AO_ADAPT_OK && req.buffer != nullptr) {
                d.contEmptyCnt = 0;
            } else if (static_cast<uint32_t>(ret) == AO_ADAPT_NO_DATA && cap->devItemNum == 1) {
                d.getEmptyCnt++;
                d.contEmptyCnt++;
                result = AO_ADAPT_NO_DATA;
            } else {
                d.fillZeroTimes++;
            }
        }
    }
    return result;
}

void Interleave(uint32_t id, const AudOutPcmCap *cap, uint32_t rate, uint32_t channels, uint32_t format)
{
    const AudOutDevItem &item = cap->items[0];
    uint32_t first = 0, count = 0;
    AudAoItemEquipRange(&item, &first, &count);
    if (count == 0 || channels == 0) {
        return;
    }
    uint32_t samples = AudGetMonoSampleNum(rate);
    const uint32_t size = AudGetFormatSize(format);
    if (size == 0 || static_cast<uint64_t>(samples) * channels * size > AO_OUT_BUFFER_BYTES) {
        AUD_HAL_LOG(3, "pcm[%u] frame of %u samples x %u channels does not fit", id, samples, channels);
        return;
    }
    if (samples * 2u > AO_PORT_DATA_BYTES) {
        samples = AO_PORT_DATA_BYTES / 2u;
    }
    auto block = [](uint32_t equip) { return reinterpret_cast<int16_t *>(AudGetOutputPortData(static_cast<int32_t>(equip))); };
    if (count >= 2 && channels == 1) {
        int16_t *dst = block(first);
        for (uint32_t n = 0; n < samples; ++n) {
            int32_t sum = 0;
            for (uint32_t e = first; e < first + count; ++e) {
                sum += block(e)[n];
            }
            dst[n] = MonoMix(sum);
        }
    }
    uint8_t *out = g_outBuffer[id];
    const bool sameEquip = (id == kPcmUac || id == kPcmUvac || id == kPcmOps);
    for (uint32_t c = 0; c < channels; ++c) {
        // A channel past the item's equipments repeats its first one (a stereo device fed by a
        // mono item plays it on both sides) instead of reading an equipment nobody fetched.
        uint32_t equip = (sameEquip || c >= count) ? first : first + c;
        if (equip >= AUD_OUTPUT_EQUIP_NUM) {
            continue;
        }
        const int16_t *src = block(equip);
        for (uint32_t n = 0; n < samples; ++n) {
            PutSample(out, format, n * channels + c, src[n]);
        }
    }
}

void MarkReopen(AudPcmDevInfo &d, uint32_t id)
{
    if (d.pcmOpenFlag.load() == 0) {
        return;
    }
    d.pcmReturnErrTimes = 0;
    d.pcmOpenFlag.store(0);
    d.needReOpen.store(1);
    AUD_HAL_INFO("Pcm Device ReOpen! ID[%d] ", static_cast<int>(id));
}

void CallRefData(const HalAOInfo &s)
{
    if (s.callback.procRefDataFunc == nullptr) {
        if (!g_refDataMissingLogged.exchange(true)) {
            AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "AudAoCallback()->procRefDataFunc");
        }
        return;
    }
    s.callback.procRefDataFunc();
}

bool RefAllowed(const HalAOInfo &s)
{
    return s.sysSpeakMute.load() == 0 &&
           (s.st[AO_ST_IIS_RESET_CNT].load() == 0 || static_cast<int32_t>(s.st[AO_ST_IIS_OUT1_RUN_TIME].load()) >= 10);
}

// Wakes the engine as often as the device's frames ask; the number of wake-ups.
uint32_t Drive(HalAOInfo &s, AudPcmDevInfo &d, uint32_t id, bool take, const AudOutPcmCap *cap, uint32_t rate)
{
    if (d.isDriver.load() == 0 || s.callback.driveFunc == nullptr || !OutputAllowed(s) || !HoldsClock(id, take)) {
        return 0;
    }
    uint32_t wakes = 0;
    const uint32_t frameMs = s.st[AO_ST_FRAME_LEN_MS].load();
    if (cap->driverType != 0) {
        if (frameMs == 0) {
            return 0;
        }
        d.driveAccMs += (rate == kRate44k) ? kAccStep44kMs : frameMs;
        while (d.driveAccMs >= frameMs) {
            s.callback.driveFunc();
            s.st[AO_ST_DRIVE_AO_CNT].fetch_add(1);
            d.driveAccMs -= frameMs;
            wakes++;
        }
        return wakes;
    }
    s.st[AO_ST_IIS_OUT1_RUN_TIME].fetch_add(1);
    if (s.iisNeedReset.load() != 0 || s.iisReopenTest.load() != 0) {
        AudResetIISOut1();
    }
    s.st[AO_ST_IIS1_OUT_PRO_CNT].fetch_add(1);
    s.callback.driveFunc();
    s.st[AO_ST_DRIVE_AO_CNT].fetch_add(1);
    return 1;
}

void ReportStatus(const HalAOInfo &s, AudPcmDevInfo &d, uint32_t id, uint32_t status)
{
    if (status == d.streamStatus) {
        return;
    }
    AUD_HAL_INFO("audio write stream status change(%u -> %u) ", d.streamStatus, status);
    d.streamStatus = status;
    if (id == kPcmByom && s.callback.portEventFunc != nullptr) {
        s.callback.portEventFunc(d.outPort, 1, status);
    }
}

void HandOverCapture(HalAOInfo &s, uint32_t id, const void *data, uint32_t bytes, uint32_t rate)
{
    if (id >= AO_PCM_DEV_NUM) {
        AUD_HAL_ERROR("Invalid pcmDevID, pcmDevID = %d.", static_cast<int>(id));
        return;
    }
    std::atomic<uint32_t> &request = s.st[AO_ST_CAPTURE_REQUEST + id];
    if (request.load() != 0) {
        if (bytes > AO_CAPTURE_COPY_BYTES) {
            AUD_HAL_ERROR("Failed to memcpy_s, err = %d.", 34);
        } else {
            memcpy(g_captureCopy[id], data, bytes);
        }
        request.store(0);
    }
    if (s.callback.capDataFunc != nullptr) {
        s.callback.capDataFunc(AO_CAP_DATA_ID_BASE + id, AudGetSampleRateIdx(rate), data, bytes);
    }
}

// One frame in the stead of a device that is down: a driver device wakes the engine as its
// writes would. Its frames are left with the engine, as when no device is open at all; the
// device's own counters stay the device thread's.
void AoFillFrame(uint32_t id)
{
    const AudOutPcmCap *cap = AudGetOutPcmCapById(id);
    HalAOInfo &s = AoState();
    if (id >= AO_PCM_DEV_NUM || cap == nullptr || cap->driverEnable == 0 || s.activeAoThread[id].load() == 0) {
        return;
    }
    AudPcmDevInfo &d = s.devices[id];
    d.isDriver.store(1);
    uint32_t rate = 0, channels = 0, format = 0;
    AudPcmGetFormat(&d, &rate, &channels, &format);
    (void)Drive(s, d, id, false, cap, rate);
}

bool AoRunning()
{
    return AoState().aoThreadRunFlag.load() != 0;
}

bool AoDrives(uint32_t id)
{
    const AudOutPcmCap *cap = AudGetOutPcmCapById(id);
    return cap != nullptr && cap->driverEnable != 0;
}

const AudPcmDownOps kAoDownOps = {AoFillFrame, AoRunning, AoDrives};

}  // namespace

void AudAoRearmStartLogs(void)
{
    g_refDataMissingLogged.store(false);
}

const AudPcmDownOps *AudAoDownOps(void)
{
    return &kAoDownOps;
}

void AoSetWriteSeam(AoWriteFunc write)
{
    g_write.store(write);
}

const uint8_t *AudAoOutBuffer(uint32_t id)
{
    return id < AO_PCM_DEV_NUM ? g_outBuffer[id] : nullptr;
}

void AudReOpenPcmOutDev(uint32_t id)
{
    if (id < AO_PCM_DEV_NUM) {
        MarkReopen(AoState().devices[id], id);
    }
}

void AudReOpenAllPcmOutDev(void)
{
    for (uint32_t id = 0; id < AO_PCM_DEV_NUM; ++id) {
        MarkReopen(AoState().devices[id], id);
    }
}

void AudResetIISOut1(void)
{
    HalAOInfo &s = AoState();
    MarkReopen(s.devices[0], 0);
    s.st[AO_ST_IIS_OUT1_RUN_TIME].store(0);
    s.iisNeedReset.store(0);
    s.iisReopenTest.store(0);
    s.st[AO_ST_IIS_RESET_CNT].fetch_add(1);
}

void AudAOCheckReturnStatus(uint32_t id, int32_t result)
{
    HalAOInfo &s = AoState();
    if (id >= AO_PCM_DEV_NUM) {
        return;
    }
    AudPcmDevInfo &d = s.devices[id];
    if (d.pcmReturnErrTimes < AO_ESCALATE_ERRORS) {
        return;
    }
    // The last call second comes from the recorder's monotonic clock: a wall-clock step can
    // neither start nor hold back a mass reopen.
    const int64_t now = d.lastStartSec;
    const uint32_t times = s.st[AO_ST_PCM_DEVICE_REOPEN_TIMES].load();
    const int64_t last = static_cast<int32_t>(s.st[AO_ST_PCM_REOPEN_SEC_TIME].load());
    if (times != 0 && now - last < AO_ESCALATE_QUIET_SEC) {
        return;
    }
    AudReOpenAllPcmOutDev();
    s.st[AO_ST_PCM_DEVICE_REOPEN_TIMES].fetch_add(1);
    AUD_HAL_INFO("All Pcm Device ReOpen! PcmReopenTimes[%d] pcm_write return [%d] pcmReOpenSecTime [%d]  "
                 "callTime.tv_sec [%d]",
                 static_cast<int>(times + 1), result, static_cast<int>(last), static_cast<int>(now));
    s.st[AO_ST_PCM_REOPEN_SEC_TIME].store(static_cast<uint32_t>(now));
}

extern "C" uint32_t AudGetDataFromAO(const AudOutPcmCap *cap, uint32_t id)
{
    if (cap == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "pcmOutputCfg");
        return 1;
    }
    if (id >= AO_PCM_DEV_NUM || cap->dev.pcmDevID != id) {
        AUD_HAL_ERROR("Invalid pcmDevID, pcmDevID = %d.", static_cast<int>(id));
        return 1;
    }
    if (cap->devItemNum == 0) {
        return AO_PLAY_NO_ITEMS;
    }
    uint32_t rate = 0, channels = 0, format = 0;
    AudPcmGetFormat(&AoState().devices[id], &rate, &channels, &format);
    return FetchEquipments(cap, rate, format);
}

extern "C" uint32_t AudGetPcmDevDataFromAO(uint32_t id)
{
    const AudOutPcmCap *cap = AudGetOutPcmCapById(id);
    if (cap == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "pcmOutputCfg");
        return 1;
    }
    const uint32_t ret = AudGetDataFromAO(cap, id);
    if (ret != 0 && ret != AO_ADAPT_NO_DATA) {
        return ret;
    }
    HalAOInfo &s = AoState();
    uint32_t rate = 0, channels = 0, format = 0;
    AudPcmGetFormat(&s.devices[id], &rate, &channels, &format);
    // The I2S outputs take their slots from the engine directly; nothing to interleave here.
    if (id > 1) {
        Interleave(id, cap, rate, channels, format);
    }
    return ret;
}

extern "C" uint32_t AudGetSlotData(uint32_t id)
{
    return AudGetPcmDevDataFromAO(id);
}

extern "C" void AudHalProRefData(void)
{
    const HalAOInfo &s = AoState();
    if (OutputAllowed(s) && RefAllowed(s)) {
        CallRefData(s);
    }
}

extern "C" int32_t AudFillRefData(void *destination, uint32_t size)
{
    constexpr uint32_t kRefBlock = 768;
    constexpr uint32_t kRefEquips = 3; // MAINOUT_L, MAINOUT_C, MAINOUT_R
    if (destination == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "slotDataBuf");
        return -1;
    }
    if (size < kRefBlock * kRefEquips) {
        AUD_HAL_ERROR("memcpy_s check failed err: %d", 34);
        return -1;
    }
    auto *out = static_cast<uint8_t *>(destination);
    for (uint32_t e = 0; e < kRefEquips; ++e) {
        memcpy(out + e * kRefBlock, AudGetOutputPortData(static_cast<int32_t>(e)), kRefBlock);
    }
    return 0;
}

void AudOutPlay(uint32_t id)
{
    AUD_HAL_INFO("AudOutPlay start device id: %d", static_cast<int>(id));
    const AudOutPcmCap *cap = AudGetOutPcmCapById(id);
    if (id >= AO_PCM_DEV_NUM || cap == nullptr) {
        return;
    }
    HalAOInfo &s = AoState();
    AudPcmDevInfo &d = s.devices[id];
    bool busTask = false;
    if (cap->driverEnable != 0) {
        uint32_t ret = OsMsgRegTask(kBusTask, 0, nullptr);
        if (ret != 0) {
            AUD_HAL_ERROR("%s Reg Task Failed, ret[%d]", kBusTask, static_cast<int>(ret));
        } else {
            busTask = true;
        }
    }
    d.isDriver.store(cap->driverEnable != 0 ? 1u : 0u);
    d.portType = cap->portType;
    d.outPort = cap->outPort;
    d.streamStatus = 0;
    char threadName[32] = {};
    snprintf(threadName, sizeof(threadName), "AudPlay_%.23s", d.pcmName);

    while (s.aoThreadRunFlag.load() != 0) {
        if (AudCheckPcmDevStatus(&d) != 0) {
            AUD_HAL_INFO("%s devices is close", threadName);
            break;
        }
        if (s.activeAoThread[id].load() == 0) {
            AudHalSleepMs(kIdleWaitMs);
            continue;
        }
        uint32_t rate = 0, channels = 0, format = 0;
        AudPcmGetFormat(&d, &rate, &channels, &format);
        // A device opened again writes silence while the timer still drives the engine; its first
        // frame taken ends the timer.
        const bool filling = AudPcmFilling(&d);
        const uint32_t wakes = filling ? 0u : Drive(s, d, id, true, cap, rate);
        const uint32_t status = AudCheckPcmDevStatus(&d);
        if (status != 0) {
            AUD_HAL_LOG(3, "%s thread return, ret = 0x%x", threadName, status);
            break;
        }
        if (!filling) {
            const uint32_t fetched = AudGetPcmDevDataFromAO(id);
            if (fetched == AO_ADAPT_NO_DATA && d.AudioType == kBackendVirtual) {
                AudHalSleepMs(kEmptyWaitMs);
                continue;
            }
        }
        const uint8_t *data = filling ? g_silence : g_outBuffer[id];
        bool silent = false;
        if (d.silenceSinceOpen < AO_OPEN_SILENT_FRAMES) {
            d.silenceSinceOpen++;
            silent = true;
        }
        if (d.silenceSinceSleepChange < AO_SLEEP_SILENT_FRAMES) {
            d.silenceSinceSleepChange++;
            silent = true;
        }
        if (silent) {
            data = g_silence;
        }
        if (d.isDriver.load() != 0 && AudIsAoI2sPcm(id) != 0 && OutputAllowed(s) && RefAllowed(s)) {
            for (uint32_t w = 0; w < wakes; ++w) {
                CallRefData(s);
            }
        }
        uint32_t bytes = AudGetMonoSampleNum(rate) * AudGetFormatSize(format) * channels;
        if (bytes > AO_OUT_BUFFER_BYTES) {
            bytes = AO_OUT_BUFFER_BYTES;
        }
        int64_t s0 = 0, u0 = 0, s1 = 0, u1 = 0;
        AudPcmNow(&s0, &u0);
        const int32_t result = WriteFrame(d.handle, data, bytes);
        AudPcmNow(&s1, &u1);
        // Recorded first: the error escalation below reads this call's second.
        AudRecordPcmBlockTime(&d, s0, u0, s1, u1);
        if (d.AudioType == kBackendVirtual) {
            if (s.callback.virtualIOStreamFunc == nullptr) {
                AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "AudAoCallback()->virtualIOStreamFunc");
            } else {
                s.callback.virtualIOStreamFunc(d.outPort, reinterpret_cast<const int16_t *>(data), channels,
                                               AudGetMonoSampleNum(rate));
            }
        }
        if (result == AUD_BACKEND_DEVICE_LOST) {
            // The stream is gone for good: the device thread opens the device anew and a timer
            // keeps the engine's frames meanwhile.
            MarkReopen(d, id);
        }
        if (result == AUD_BACKEND_WRITE_NOT_DONE || result == AUD_BACKEND_DEVICE_LOST) {
            d.successWriteRun = 0;
            d.failedWriteRun++;
            if (d.failedWriteRun > d.streamMaxErrCnt) {
                d.streamMaxErrCnt = d.failedWriteRun;
            }
        } else if (result < 0) {
            d.retNoneZreoTime++;
            d.pcmReturnErrTimes++;
            AUD_HAL_ERROR("Pcm Device [%u] pcm_write return error = %d Continuous ReturnErrorTimes[%d] ", id, result,
                          static_cast<int>(d.pcmReturnErrTimes));
            if (s.PcmReopenScheme.load() != 0) {
                AudAOCheckReturnStatus(id, result);
            }
            AudHalSleepMs(kErrorWaitMs);
        } else {
            d.pcmReturnErrTimes = 0;
            d.failedWriteRun = 0;
            d.successWriteRun++;
            if (filling) {
                AudPcmEndFill(&d);
            }
        }
        ReportStatus(s, d, id,
                     (d.failedWriteRun <= AO_STREAM_DOWN_AFTER && d.successWriteRun > AO_STREAM_UP_WRITES) ? 1u : 0u);
        HandOverCapture(s, id, data, bytes, rate);
        d.isReady.store(1);
    }

    ReleaseClock(id);
    if (busTask && OsMsgUnregTask(nullptr, 0, kBusTask) != 0) {
        AUD_HAL_ERROR("%s Unreg Task Failed, ret[%d]", kBusTask, 1);
    }
    d.streamStatus = 0;
    if (id == kPcmByom && s.callback.portEventFunc != nullptr) {
        s.callback.portEventFunc(d.outPort, 1, 0);
    }
    AUD_HAL_INFO("AudOutPlay[%s] stop device id: %d", threadName, static_cast<int>(id));
}
