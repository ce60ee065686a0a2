// The endpoint back end (type 8): render, capture, loopback and the virtual audio device.
#include <cstring>
#include <new>

#include "aud_backends.h"
#include "aud_hal_clock.h"
#include "ivoxel.h"
#include "vyra_audio_common.h"
#include "win_audio_internal.h"

extern "C" void *WinAudioOpen(const PcmBackendConfig *config)
{
    if (config == nullptr || config->direction < AUD_PCM_DIRECT_IN || config->direction > AUD_PCM_DIRECT_SOURCE_PLAY) {
        return nullptr;
    }
    void *memory = AUDIO_MALLOC(sizeof(WinAudioHandle));
    if (memory == nullptr) {
        return nullptr;
    }
    auto *h = new (memory) WinAudioHandle{};
    memcpy(&h->config, config, sizeof(PcmBackendConfig));
    h->lastUse = -1;
    if (h->config.mode == WIN_AUDIO_MODE_NO_ENDPOINT) {
        return h;
    }
    if (WinOpenAudioClient(h) != 0) {
        WinReleaseStream(h);
        h->~WinAudioHandle();
        AUDIO_FREE(h);
        return nullptr;
    }
    return h;
}

extern "C" void WinAudioClose(void *handle)
{
    auto *h = static_cast<WinAudioHandle *>(handle);
    if (h == nullptr) {
        return;
    }
    WinReleaseStream(h);
    h->~WinAudioHandle();
    AUDIO_FREE(h);
}

extern "C" int32_t WinAudioWrite(void *handle, const void *buffer, uint32_t bytes)
{
    auto *h = static_cast<WinAudioHandle *>(handle);
    if (h == nullptr) {
        return -1;
    }
    if (h->config.direction == AUD_PCM_DIRECT_OUT) {
        if (h->config.mode == WIN_AUDIO_MODE_NO_ENDPOINT) {
            return WinPaceOnePeriod(h);
        }
        return WinRenderAudio(h, buffer, bytes);
    }
    if (h->config.direction == AUD_PCM_DIRECT_SOURCE_PLAY) {
        return WinVirtualDeviceWrite(h, buffer, bytes);
    }
    return -1;
}

extern "C" int32_t WinAudioRead(void *handle, void *buffer, uint32_t bytes)
{
    auto *h = static_cast<WinAudioHandle *>(handle);
    if (h == nullptr) {
        return -1;
    }
    if (h->config.mode == WIN_AUDIO_MODE_NO_ENDPOINT) {
        return WinPaceOnePeriod(h);
    }
    return WinCaptureAudio(h, buffer, bytes);
}

extern "C" int32_t WinAudioWaitReadable(void *handle, uint32_t timeoutMs)
{
    auto *h = static_cast<WinAudioHandle *>(handle);
    return (h != nullptr) ? WinCaptureWait(h, timeoutMs) : -1;
}

extern "C" int32_t WinAudioSetParam(void *, int32_t, int32_t)
{
    return 0;
}

extern "C" void WinStop(void *handle)
{
    auto *h = static_cast<WinAudioHandle *>(handle);
    if (h == nullptr) {
        return;
    }
    // Stopping first: the data path woken by the stop sees it. Exchange makes the one stop of the
    // stream safe against a second caller.
    h->stopping.store(true);
    if (!h->stopped.exchange(true)) {
        WinStopStream(h);
    }
}

extern "C" void WinSetEventCb(void *handle, PcmBackendEventCb callback, void *user)
{
    auto *h = static_cast<WinAudioHandle *>(handle);
    if (h == nullptr || callback == nullptr) {
        return;
    }
    WIN_LOG(1, "set event callback");
    h->eventUser = user;
    h->eventCallback.store(callback);
}

int32_t WinPaceOnePeriod(WinAudioHandle *h)
{
    // On deadlines, as the virtual device: a period is not lengthened by each wake-up's lateness.
    if (h->config.rate != 0) {
        AudHalPacePeriod(&h->periodPace, static_cast<int64_t>(h->config.periodSize) * 1000000000LL / h->config.rate);
    }
    return static_cast<int32_t>(h->config.channels * h->config.periodSize);
}
