// The capture routine of every input device thread, the conversion of a frame into the 16-bit
// channel buffers, the frame records handed to the engine, and the device events of command 29.
#include <cstring>

#include "ai_diag.h"
#include "aud_backends.h"
#include "ai_state.h"
#include "aud_hal_clock.h"
#include "aud_hal_names.h"
#include "ivoxel.h"
#include "vyra_os_msg.h"

namespace {

const char kBusTask[] = "AUDHALAI";
std::atomic<AiReadFunc> g_read{nullptr};

int32_t ReadFrame(PcmBackendHandle *handle, void *buffer, uint32_t bytes)
{
    AiReadFunc read = g_read.load();
    return (read != nullptr) ? read(handle, buffer, bytes) : AudioRead(handle, buffer, bytes);
}

// While nothing is recorded: waits for the device's next data, a stop or timeoutMs, in the
// stead of polling each frame period. 1 when data came, 0 when none did, -1 when the device's
// back end cannot wait so (or a test reads in its stead): the caller sleeps a period then.
int32_t WaitForData(AudPcmDevInfo *d, uint32_t timeoutMs)
{
    if (g_read.load() != nullptr || d->AudioType != AUD_BACKEND_WINAUDIO || d->handle == nullptr) {
        return -1;
    }
    return WinAudioWaitReadable(AudioGetImp(d->handle), timeoutMs);
}

int16_t Clip16(int64_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// The two most significant bytes of a sample, the higher one first.
int16_t Msb16(uint8_t high, uint8_t low)
{
    return static_cast<int16_t>(static_cast<uint16_t>((high << 8) | low));
}

// A frame whose read blocked past the delivery limit is not handed to the engine. That is sound
// lost, and a capture that loses sound is never quiet about it: logged where it happens with the
// count so far, the first one and then one in every AI_NOT_DELIVERED_LOG_EVERY.
void NoteNotDelivered(const AudPcmDevInfo *d, AudInRun &run, uint32_t blockUs)
{
    ++run.notDelivered;
    if (run.notDelivered == 1u || run.notDelivered % AI_NOT_DELIVERED_LOG_EVERY == 0u) {
        AUD_HAL_LOG(3, "%s frame not delivered: its read blocked %u us, past %u us, %u so far", d->pcmName, blockUs,
                    AI_DELIVER_MAX_BLOCK_US, run.notDelivered);
    }
}

void ApplyStatus(AudPcmDevInfo *d, const AudInRun &run, uint32_t status)
{
    HalAIInfo &s = AiState();
    if (status != d->streamStatus && d->portType != AI_PORT_TYPE_NONE) {
        AUD_HAL_INFO("pcmDevInfo streamStatus change:%u", status);
        if (s.callBack.portStatusFunc != nullptr) {
            s.callBack.portStatusFunc(run.inPort, 1, status);
        }
    }
    d->streamStatus = (d->pcmOpenFlag.load() != 0) ? status : 0u;
    if (d->streamStatus == 0) {
        AudHalSleepMs(8);
    }
}

void DriverPacing(const AudInPcmCap *cap)
{
    HalAIInfo &s = AiState();
    if (cap->isDriver == 0 || cap->driverType != 0) {
        return;
    }
    s.iis1InProCnt.fetch_add(1);
    if ((s.audSleepState.load() == 0 || s.srEnable.load() != 0) && s.callBack.driveAIFunc != nullptr) {
        s.callBack.driveAIFunc();
        s.driveAICnt.fetch_add(1);
    }
}

// One frame in the stead of a capture device that is down: a driver device wakes the engine.
void AiFillFrame(uint32_t id)
{
    const AudInPcmCap *cap = AudGetInPcmCapById(id);
    if (cap != nullptr) {
        DriverPacing(cap);
    }
}

bool AiRunning()
{
    return AiState().aiThreadRunFlag.load() != 0;
}

bool AiDrives(uint32_t id)
{
    const AudInPcmCap *cap = AudGetInPcmCapById(id);
    return cap != nullptr && cap->isDriver != 0 && cap->driverType == 0;
}

const AudPcmDownOps kAiDownOps = {AiFillFrame, AiRunning, AiDrives};

void ResetI2s()
{
    HalAIInfo &s = AiState();
    for (uint32_t i = 0; i <= 2; ++i) {
        s.devices[i].needReOpen.store(1);
        s.devices[i].pcmOpenFlag.store(0);
    }
    AiClearSlotCheckArea();
    s.iisResetCnt.fetch_add(1);
    s.iisNeedReset.store(0);
    s.iisReopenTest.store(0);
}

// The 16-bit form of a frame, interleaved as the device delivers it; null for 16-bit codes,
// whose samples are taken from the capture buffer as they are.
const int16_t *To16Bit(uint32_t id, uint32_t format, uint32_t count)
{
    HalAIInfo &s = AiState();
    const uint8_t *in = s.capBuffer[id];
    int16_t *out = s.convBuffer[id];
    switch (format) {
        case 3:  // 24-bit in 4 bytes, little-endian
            for (uint32_t i = 0; i < count; ++i) {
                out[i] = Msb16(in[4 * i + 2], in[4 * i + 1]);
            }
            return out;
        case 4:  // 24-bit packed, little-endian
            for (uint32_t i = 0; i < count; ++i) {
                out[i] = Msb16(in[3 * i + 2], in[3 * i + 1]);
            }
            return out;
        case 6:  // 24-bit in the low three of 4 bytes, big-endian
            for (uint32_t i = 0; i < count; ++i) {
                out[i] = Msb16(in[4 * i + 1], in[4 * i + 2]);
            }
            return out;
        case 7:  // 24-bit packed, big-endian
            for (uint32_t i = 0; i < count; ++i) {
                out[i] = Msb16(in[3 * i], in[3 * i + 1]);
            }
            return out;
        case 1:  // 32-bit little-endian
            for (uint32_t i = 0; i < count; ++i) {
                out[i] = Msb16(in[4 * i + 3], in[4 * i + 2]);
            }
            return out;
        case 8:  // 32-bit big-endian
            for (uint32_t i = 0; i < count; ++i) {
                out[i] = Msb16(in[4 * i], in[4 * i + 1]);
            }
            return out;
        default:
            return nullptr;
    }
}

int16_t FloatTo16(const uint8_t *p)
{
    float f;
    memcpy(&f, p, sizeof(f));
    float v = f * 32767.0f;
    // Values beyond full scale are limited rather than wrapped.
    if (!(v < 32767.0f)) {
        return (v != v) ? 0 : 32767;
    }
    if (v <= -32768.0f) {
        return -32768;
    }
    return static_cast<int16_t>(v);
}

bool TryTakeUsbSlot(uint32_t *slot)
{
    HalAIInfo &s = AiState();
    for (uint32_t i = 0; i < AI_PCM_USB_MIC_NUM; ++i) {
        if (s.usbSlotTaken[i] == 0) {
            s.usbSlotTaken[i] = 1;
            *slot = i;
            return true;
        }
    }
    return false;
}

void ReportUsbPort(uint32_t port, uint32_t state, uint32_t cardId)
{
    HalAIInfo &s = AiState();
    if (s.callBack.portStatusFunc != nullptr) {
        s.callBack.portStatusFunc(port, 0, state);
    }
    if (s.callBack.setAIMapFunc != nullptr) {
        (void)s.callBack.setAIMapFunc(port, 0, state);
    }
    if (s.callBack.setUsbMicCardFunc != nullptr) {
        s.callBack.setUsbMicCardFunc(port, cardId);
    }
}

void UsbMicEvent(const AudMonitEventInfo *event)
{
    HalAIInfo &s = AiState();
    std::lock_guard<std::mutex> lock(s.libMutex);
    if (event->insert != 0) {
        uint32_t slot = 0;
        if (!TryTakeUsbSlot(&slot)) {
            AUD_HAL_INFO("usb mic slots all taken, insert ignored");
            return;
        }
        AudPcmDevInfo *d = &s.devices[AI_PCM_USB_MIC_FIRST + slot];
        AudHalSetPcmDevParam(d, event, event->direct);
        if (AudHalOpenPcmDev(d) != 0) {
            s.usbSlotTaken[slot] = 0;
            return;
        }
        ReportUsbPort(AI_PCM_USB_MIC_FIRST + slot + 16u, 1, d->cardId);
        return;
    }
    for (uint32_t slot = 0; slot < AI_PCM_USB_MIC_NUM; ++slot) {
        AudPcmDevInfo *d = &s.devices[AI_PCM_USB_MIC_FIRST + slot];
        if (s.usbSlotTaken[slot] != 0 && static_cast<int32_t>(d->cardId) == event->cardId) {
            (void)AudHalClosePcmDev(d);
            s.usbSlotTaken[slot] = 0;
            ReportUsbPort(AI_PCM_USB_MIC_FIRST + slot + 16u, 0, 0);
            return;
        }
    }
}

void WaitMutexDevices(const AudInPcmCap *cap)
{
    HalAIInfo &s = AiState();
    const char *target = s.devices[cap->dev.pcmDevID].pcmName;
    for (uint32_t i = 0; i < cap->mutexNum && i < AI_MUTEX_PCM_MAX; ++i) {
        uint32_t other = cap->mutexPcm[i];
        if (other >= AI_PCM_DEV_NUM) {
            AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "mutexPcmInfo");
            return;
        }
        AudPcmDevInfo &m = s.devices[other];
        AUD_HAL_INFO("mutex pcm[%s] status[%u], try open target pcm[%s] start.", m.pcmName, m.threadCreated.load(),
                     target);
        uint32_t cnt = 0;
        while (m.threadCreated.load() != 0 && cnt < AI_MUTEX_WAIT_TRIES) {
            AudHalSleepMs(AI_MUTEX_WAIT_MS);
            ++cnt;
        }
        if (m.threadCreated.load() != 0) {
            AUD_HAL_INFO("pcm dev[%s] is waiting for openning, dev[%s] now is [%u]. stop wait time:%ums.", target,
                         m.pcmName, m.threadCreated.load(), 1000u);
            return;
        }
        AUD_HAL_INFO("mutex pcm[%s] status[%u], try open target pcm[%s] end. cnt:%d", m.pcmName,
                     m.threadCreated.load(), target, static_cast<int>(cnt));
    }
}

}  // namespace

void AiSetReadSeam(AiReadFunc read)
{
    g_read.store(read);
}

extern "C" AudPcmDevInfo *AudHalAiGetPcmDev(uint32_t id)
{
    if (id >= AI_PCM_DEV_NUM) {
        AUD_HAL_LOG(3, "AudInCap error device id: %d", static_cast<int>(id));
        return nullptr;
    }
    return &AiState().devices[id];
}

extern "C" void *SwapsBigSmallEndian(void *buffer, uint32_t bytes)
{
    if (buffer == nullptr || bytes <= 1) {
        return buffer;
    }
    auto *p = static_cast<uint8_t *>(buffer);
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        uint8_t t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
    return buffer;
}

const AudPcmDownOps *AudAiDownOps(void)
{
    return &kAiDownOps;
}

void AudInCap(uint32_t id)
{
    AUD_HAL_INFO("AudInCap start device id: %d", static_cast<int>(id));
    AudPcmDevInfo *d = AudHalAiGetPcmDev(id);
    if (d == nullptr) {
        return;
    }
    const AudInPcmCap *cap = AudGetInPcmCapById(id);
    if (cap == nullptr) {
        return;
    }
    HalAIInfo &s = AiState();
    AudInRun &run = s.run[id];
    run = AudInRun{cap->inPort, 0, 0, 0, 0};
    d->isDriver.store(cap->isDriver);
    d->portType = cap->portType;
    d->streamStatus = 0;
    bool busTask = false;
    if (cap->isDriver != 0) {
        uint32_t ret = OsMsgRegTask(kBusTask, 0, nullptr);
        if (ret != 0) {
            AUD_HAL_ERROR("AudInCap, OsMsgRegTask Failed, ret[%d]", static_cast<int>(ret));
        } else {
            busTask = true;
        }
    }
    char threadName[32] = {};
    snprintf(threadName, sizeof(threadName), "AudCap_%.24s", d->pcmName);

    while (s.aiThreadRunFlag.load() != 0) {
        while (s.bAIOActiveAiThread.load() == 0 && s.aiThreadRunFlag.load() != 0 &&
               d->pcmStatus.load() != AUD_PCM_STATUS_CLOSED) {
            AudHalSleepMs(8);
        }
        if (id <= 2 && s.iisNeedReset.load() != 0) {
            ResetI2s();
        }
        uint32_t status = AudCheckPcmDevStatus(d);
        if (status != 0) {
            AUD_HAL_LOG(3, "%s thread return, Ret[0x%x]", threadName, status);
            break;
        }
        AudPcmCfg cfg{};
        AudPcmGetFormat(d, &cfg.rate, &cfg.channels, &cfg.format);
        // A format change may have given the device a frame its buffers cannot take.
        if (!AudPcmCaptureFrameFits(&cfg, AudGetFrameLen())) {
            AUD_HAL_LOG(3, "%s thread return, frame of rate[%u] channels[%u] format[%u] too large", threadName,
                        cfg.rate, cfg.channels, cfg.format);
            (void)AudHalClosePcmDev(d);
            break;
        }
        const uint32_t frameBytes = AudGetMonoSampleNum(cfg.rate) * AudGetFormatSize(cfg.format) * cfg.channels;
        int64_t s0 = 0, u0 = 0, s1 = 0, u1 = 0;
        AudPcmNow(&s0, &u0);
        int32_t result = ReadFrame(d->handle, s.capBuffer[id], frameBytes);
        AudPcmNow(&s1, &u1);
        int64_t blockUs = (s1 - s0) * 1000000 + (u1 - u0);
        const uint32_t block = blockUs < 0 ? 0u : (blockUs > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(blockUs));
        d->pcmBlockTime = block;

        if (result == AUD_BACKEND_DEVICE_LOST) {
            // The stream is gone for good: the device thread opens the device anew and a timer
            // keeps a driver device's frames meanwhile. Nothing read, nothing delivered.
            run.successRun = 0;
            ApplyStatus(d, run, 0);
            AUD_HAL_INFO("Pcm Device [%d] stream lost, reopening", static_cast<int>(id));
            (void)AudReOpenPcmDevice(d);
            continue;
        }
        if (result == AUD_BACKEND_READ_SHORT) {
            run.failedRun++;
            if (run.failedRun > d->streamMaxErrCnt) {
                d->streamMaxErrCnt = run.failedRun;
            }
            uint32_t sleepUs = (block >= AI_FRAME_PERIOD_US) ? AI_FRAME_PERIOD_US : AI_FRAME_PERIOD_US - block;
            uint32_t next;
            if (run.failedRun > AI_STREAM_DOWN_AFTER) {
                run.successRun = 0;
                next = 0;
            } else {
                next = (run.successRun >= AI_STREAM_UP_READS) ? 1u : 0u;
            }
            ApplyStatus(d, run, next);
            // A back end that delivers several frames a fragment wakes this thread once a
            // fragment; a wait that saw nothing counts each period it lasted as a failed read,
            // so the stream is taken as down after as long as when polled.
            int64_t w0s = 0, w0u = 0, w1s = 0, w1u = 0;
            AudPcmNow(&w0s, &w0u);
            const int32_t waited = WaitForData(d, AI_DATA_WAIT_MS);
            if (waited < 0) {
                AudHalSleepUs(sleepUs);
            } else if (waited == 0) {
                AudPcmNow(&w1s, &w1u);
                const int64_t us = (w1s - w0s) * 1000000 + (w1u - w0u);
                if (us > AI_FRAME_PERIOD_US) {
                    run.failedRun += static_cast<uint32_t>(us / AI_FRAME_PERIOD_US) - 1u;
                }
            }
            if (!AudPcmFilling(d)) {
                DriverPacing(cap);  // the timer paces the engine until the first frame comes
            }
            continue;
        }
        run.successRun++;
        run.failedRun = 0;
        ApplyStatus(d, run, run.successRun >= AI_STREAM_UP_READS ? 1u : 0u);
        if (!AudPcmResultFailed(result)) {
            AudPcmEndFill(d);  // a device opened again paces the engine from its first frame
        }

        bool silent = (id == AI_PCM_UAC_IN && block >= AI_UAC_SILENT_BLOCK_US);
        // A microphone's first frames after the open are silenced, the pop of its start. What a
        // render endpoint plays has no such start: it is the sound already under way (the
        // share's), and its first half second would be lost from it.
        const bool keepsItsStart = (id == AI_PCM_ULTRA_MIC && d->direction == AUD_PCM_DIRECT_IN) ||
                                   d->direction == AUD_PCM_DIRECT_STREAM_CAPTURE;
        if (!keepsItsStart && run.firstSilence < AI_FIRST_SILENT_READS) {
            run.firstSilence++;
            silent = true;
        }
        if (silent) {
            memset(s.capBuffer[id], 0, frameBytes);
        }
        // Back-end results are 32-bit: 0x801B0010 and its kind are failures, not byte counts.
        if (AudPcmResultFailed(result)) {
            if (result == -2) {
                if (++d->processFailedCnt >= AI_FAILED_REOPEN_AFTER) {
                    d->processFailedCnt = 0;
                    if (d->reOpenCnt <= AI_REOPEN_MAX) {
                        d->reOpenCnt++;
                        (void)AudReOpenPcmDevice(d);
                        AUD_HAL_INFO("Pcm Device reOpenCnt %d [%d]", static_cast<int>(d->reOpenCnt), static_cast<int>(id));
                    } else {
                        (void)AudHalClosePcmDev(d);
                        AUD_HAL_INFO("Pcm Device reOpenCnt over5 [%d]", static_cast<int>(id));
                    }
                }
            } else {
                d->processFailedCnt = 0;
            }
            d->retNoneZreoTime++;
            d->pcmReturnErrTimes++;
            if (block <= 3999) {
                AudHalSleepMs((AI_FRAME_PERIOD_US - block) / 1000u);
            }
        } else {
            d->processFailedCnt = 0;
            d->pcmReturnErrTimes = 0;
        }
        if (d->endianSwap != 0) {
            (void)SwapsBigSmallEndian(s.capBuffer[id], frameBytes);
        }
        AudRecordPcmBlockTime(d, s0, u0, s1, u1);
        if (id == 0 && s.is3ACpu != 0 && s.isCodecCpu != 0 && AiCapability().arrayMicCtrl != 0) {
            AudHalAdaptProMicArrayInfo(s.capBuffer[id]);
        }
        AiTakeSnapshot(id, s.capBuffer[id], frameBytes);
        if (s.callBack.capDataFunc != nullptr) {
            s.callBack.capDataFunc(id + AI_CAP_DATA_ID_BASE, AudGetSampleRateIdx(cfg.rate), s.capBuffer[id], frameBytes);
        }
        if (block <= AI_DELIVER_MAX_BLOCK_US && (s.audSleepState.load() == 0 || s.srEnable.load() != 0)) {
            AudSendDevDataToAI(d);
        } else if (block > AI_DELIVER_MAX_BLOCK_US) {
            NoteNotDelivered(d, run, block);
        }
        if (!AudPcmFilling(d)) {
            DriverPacing(cap);
        }
    }

    if (busTask && OsMsgUnregTask(nullptr, 0, kBusTask) != 0) {
        AUD_HAL_ERROR("AudInCap, OsMsgUnregTask Failed, ret[%d]", 1);
    }
    if (s.callBack.portStatusFunc != nullptr) {
        s.callBack.portStatusFunc(run.inPort, 1, 0);
    }
    AUD_HAL_INFO("AudInCap [%s] stop device id: %d", threadName, static_cast<int>(id));
}

bool AiConvertFrame(uint32_t id, const AudInPcmCap *cap)
{
    HalAIInfo &s = AiState();
    const uint32_t n = cap->items[0].channel;
    const uint32_t c0 = cap->items[0].equip;
    if (static_cast<uint64_t>(n) + c0 > AI_CHANNEL_NUM) {
        return false;
    }
    uint32_t rate = 0, ch = 0, format = 0;
    AudPcmGetFormat(&s.devices[id], &rate, &ch, &format);
    uint32_t samples = AudGetMonoSampleNum(rate);
    if (samples > AI_CHANNEL_SAMPLES) {
        samples = AI_CHANNEL_SAMPLES;
    }
    if (ch == 0) {
        return true;
    }
    if (format == 9) {
        const uint8_t *in = s.capBuffer[id];
        for (uint32_t i = 0; i < samples; ++i) {
            for (uint32_t j = 0; j < n; ++j) {
                int16_t v = 0;
                if (ch == 1) {
                    v = FloatTo16(in + 4u * i);
                } else if (j < ch) {
                    v = FloatTo16(in + 4u * (i * ch + j));
                }
                s.chanBuf16[c0 + j][i] = v;
            }
        }
        return true;
    }
    if (static_cast<uint64_t>(samples) * ch * sizeof(int16_t) > AI_CAP_BUFFER_BYTES) {
        samples = AI_CAP_BUFFER_BYTES / (ch * static_cast<uint32_t>(sizeof(int16_t)));
    }
    const int16_t *pcm = To16Bit(id, format, samples * ch);
    if (pcm == nullptr) {
        pcm = reinterpret_cast<const int16_t *>(s.capBuffer[id]);
    }
    if (ch == 1) {
        for (uint32_t j = 0; j < n; ++j) {
            memcpy(s.chanBuf16[c0 + j], pcm, samples * sizeof(int16_t));
        }
    } else if (n == 1) {
        for (uint32_t i = 0; i < samples; ++i) {
            int64_t sum = 0;
            for (uint32_t k = 0; k < ch; ++k) {
                sum += pcm[i * ch + k];
            }
            s.chanBuf16[c0][i] = Clip16(sum * 4105 / 8192);
        }
    } else {
        // Channel by channel: each channel buffer is written in one run.
        for (uint32_t j = 0; j < n; ++j) {
            int16_t *out = s.chanBuf16[c0 + j];
            if (j >= ch) {
                memset(out, 0, samples * sizeof(int16_t));
                continue;
            }
            const int16_t *in = pcm + j;
            for (uint32_t i = 0; i < samples; ++i) {
                out[i] = in[static_cast<size_t>(i) * ch];
            }
        }
    }
    return true;
}

void AudsAiProcTerminalI2SData(AudPcmDevInfo *)
{
    // The terminal's I2S inputs do not exist on this platform.
}

void AudSendDevDataToAI(AudPcmDevInfo *device)
{
    AUD_CHECK_PTR(device, );
    device->isReady.store(1);
    const AudInPcmCap *termDevCfg = AudGetInPcmCapById(device->pcmDevID);
    AUD_CHECK_PTR(termDevCfg, );
    if (device->pcmDevID <= 2) {
        AudsAiProcTerminalI2SData(device);
    } else if (termDevCfg->itemNum > 0) {
        (void)AiConvertFrame(device->pcmDevID, termDevCfg);
    }
    AudPutFrameIntoAI(device, termDevCfg);
}

void AudPutFrameIntoAI(AudPcmDevInfo *device, const AudInPcmCap *capability)
{
    HalAIInfo &s = AiState();
    AUD_CHECK_PTR(device, );
    AUD_CHECK_PTR(capability, );
    if (s.callBack.putFrameFunc == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "halAIInfoPtr->callBack.putFrameFunc");
        return;
    }
    if (device->pcmDevID >= AI_PCM_DEV_NUM) {
        AUD_HAL_ERROR("Invalid pcmDevID, pcmDevID = %d.", static_cast<int>(device->pcmDevID));
        return;
    }
    uint32_t isDriver = 0;
    if (capability->isDriver != 0 && capability->driverType != 0) {
        AudPcmDevInfo *remembered = s.driverDevice.load();
        if (remembered == nullptr || remembered->pcmOpenFlag.load() == 0) {
            // Only a device thread replaces the memory; a race between two leaves one of them.
            (void)s.driverDevice.compare_exchange_strong(remembered, device);
        }
        isDriver = (s.driverDevice.load() == device) ? 1u : 0u;
    }
    uint32_t rate = 0, channels = 0, format = 0;
    AudPcmGetFormat(device, &rate, &channels, &format);
    for (uint32_t i = 0; i < capability->itemNum; ++i) {
        const AudInItem &item = capability->items[i];
        if (item.equip >= AI_CHANNEL_NUM) {
            AUD_HAL_ERROR("Invalid dataAdrrIndex[%d]", static_cast<int>(item.equip));
            continue;
        }
        AiPutFrameInfo frame;
        memset(&frame, 0, sizeof(frame));
        frame.inPort = item.inPort;
        frame.frameLenIdx = (rate == 44100) ? 1u : s.frameLenIdx.load();
        frame.sampleRateIdx = (item.inPort == AI_INPORT_SCO) ? (s.scoSample != 0 ? 1u : 0u) : AudGetSampleRateIdx(rate);
        frame.channel = item.channel;
        frame.bytesPerSample = (item.bit == 24) ? 4u : 2u;
        frame.data = (item.bit == 24) ? static_cast<void *>(s.chanBuf32[item.equip])
                                      : static_cast<void *>(s.chanBuf16[item.equip]);
        frame.isDriver = isDriver;
        (void)s.callBack.putFrameFunc(&frame);
    }
}

extern "C" uint32_t AudUsbMicPortEventStatus(uint32_t slot, uint32_t status, uint32_t cardId)
{
    if (slot < AI_PCM_USB_MIC_FIRST || slot >= AI_PCM_USB_MIC_FIRST + AI_PCM_USB_MIC_NUM) {
        return 0;
    }
    HalAIInfo &s = AiState();
    const uint32_t port = slot + 16u;
    if (s.callBack.portStatusFunc != nullptr) {
        s.callBack.portStatusFunc(port, 0, status);
    }
    if (s.callBack.setAIMapFunc != nullptr) {
        (void)s.callBack.setAIMapFunc(port, 0, status);
    }
    if (s.callBack.setUsbMicCardFunc != nullptr) {
        s.callBack.setUsbMicCardFunc(port, cardId);
    }
    return 0;
}

uint32_t AudHaiProMonitorEvent(const AudMonitEventInfo *event)
{
    AUD_CHECK_PTR(event, AI_ADAPT_NULL_PTR);
    HalAIInfo &s = AiState();
    const char *typeName = AudsGetPortTypeEnumName(static_cast<int32_t>(event->portType));
    AUD_HAL_INFO("AudHai ProMonitorEvent.portType: %s \n", typeName != nullptr ? typeName : "");
    if (event->eventType == AUD_MONIT_EVENT_CONNECT_CHANGE && event->portType == AI_PORT_TYPE_USB_MIC) {
        UsbMicEvent(event);
        return AI_ADAPT_OK;
    }
    const AudInPcmCap *config = AudGetInPcmCapByPortType(event->portType);
    if (config == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "config");
        return AI_ADAPT_NULL_PTR;
    }
    if (config->openpcm != 0 && config->dev.pcmDevID < AI_PCM_DEV_NUM) {
        AudPcmDevInfo *d = &s.devices[config->dev.pcmDevID];
        if (event->eventType != AUD_MONIT_EVENT_CONNECT_CHANGE) {
            WaitMutexDevices(config);
            AudHalPorcPcmSmapleChange(d, event);
        } else {
            AudHalSetPcmDevParam(d, event, event->direct);
            d->processFailedCnt = 0;
            d->reOpenCnt = 0;
            uint32_t ret = 0;
            uint32_t rate = 0, channels = 0, format = 0;
            AudPcmGetFormat(d, &rate, &channels, &format);
            if (event->insert == 0) {
                ret = AudHalClosePcmDev(d);
            } else if (rate >= 8000 && d->needReOpen.load() == 0) {
                WaitMutexDevices(config);
                ret = AudHalOpenPcmDev(d);
            }
            if (ret != 0) {
                AUD_HAL_LOG(3, "ProOutPortDevEvent insert[%u] Failed to operate the PCM.", event->insert);
                return AI_ADAPT_FAILED;
            }
        }
    }
    uint32_t state = event->insert;
    if (event->hasRate != 0 && event->pcmConfig.rate < 8000) {
        state = 0;
    }
    const uint32_t inPort = config->inPort;
    if (inPort < AI_INPORT_NONE) {
        s.portStatus[inPort] = state;
    }
    if (inPort != AI_INPORT_OPS && s.callBack.setAIMapFunc != nullptr) {
        (void)s.callBack.setAIMapFunc(inPort, 0, state);
    }
    if (s.callBack.portStatusFunc != nullptr) {
        s.callBack.portStatusFunc(inPort, event->eventType != AUD_MONIT_EVENT_CONNECT_CHANGE ? 1u : 0u, state);
    }
    return AI_ADAPT_OK;
}
