// The detector's front end: 16 kHz frames of 256 samples over a 512-sample history, a 400-point
// scaled Hamming window, a 512-point real transform and 257 linear magnitudes into the network.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "aud_real_fft.h"
#include "auds_queue.h"
#include "vad_internal.h"

namespace {

// The cosine has a period of 511 samples over only 400 entries, so the window is not symmetric: it
// starts at about 0.063, peaks at about 0.793 near n = 255 and ends at about 0.358.
struct WindowTable {
    float w[kVadWindowLen];
    WindowTable()
    {
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < kVadWindowLen; ++n) {
            w[n] = static_cast<float>(0.4283017 - 0.3648496 * std::cos(2.0 * pi * n / 511.0));
        }
    }
};

const WindowTable &Window()
{
    // Built once, on the first call; VadInit makes that call so that no audio frame pays for the
    // 400 cosines.
    static const WindowTable table;
    return table;
}

void Magnitudes(VadFrontState *front, const float *spectrum)
{
    // The last bin, k = 256, reads elements 512 and 513, so the spectrum must hold 514 floats.
    for (int k = 0; k < kVadBins; ++k) {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        front->magnitudes[k] = std::sqrt(re * re + im * im);
    }
}

} // namespace

extern "C" int32_t VadInit(void **handle)
{
    if (handle == nullptr) {
        return VAD_ERR_NO_MEMORY;
    }
    *handle = nullptr;
    (void)Window();
    auto *vad = static_cast<VadHandle *>(VadAlloc(sizeof(VadHandle), "vad_init", __LINE__));
    if (vad == nullptr) {
        return VAD_ERR_NO_MEMORY;
    }
    vad->front = nullptr;
    vad->rnn = nullptr;
    vad->front = static_cast<VadFrontState *>(VadAlloc(sizeof(VadFrontState), "vad_init", __LINE__));
    if (vad->front == nullptr) {
        AudsMemFree(vad, "vad_init", __LINE__);
        return VAD_ERR_NO_MEMORY;
    }
    // Any null from RnnoiseInit is reported as a network error, even if memory was the cause.
    vad->rnn = static_cast<VadRnnState *>(RnnoiseInit());
    if (vad->rnn == nullptr) {
        AudsMemFree(vad->front, "vad_init", __LINE__);
        AudsMemFree(vad, "vad_init", __LINE__);
        return VAD_ERR_NETWORK;
    }
    // Clearing must come before the fields below are set. It also makes the history silent, so the
    // first frame follows 256 zeros.
    std::memset(vad->front, 0, sizeof(VadFrontState));
    vad->front->sampleRate = 16000;
    vad->front->frameSize = static_cast<int32_t>(VAD_FRAME_SIZE);
    vad->front->windowLen = kVadWindowLen;
    *handle = vad;
    return VAD_OK;
}

// Neither window nor 1/32767 scaling is applied here, so the caller's spectrum must already carry
// them to match VadProcess. The sample history stays as it was.
extern "C" void VadUpdateSpectrum(void *handle, const float *spectrum, uint32_t binCount, float *outputs)
{
    if (handle == nullptr || spectrum == nullptr || outputs == nullptr || binCount != VAD_SPECTRUM_BINS) {
        return;
    }
    auto *vad = static_cast<VadHandle *>(handle);
    Magnitudes(vad->front, spectrum);
    VadRnnRun(vad->rnn, vad->front->magnitudes, outputs);
}

extern "C" void VadProcess(const int16_t *samples, uint32_t frameSize, void *handle, float *outputs)
{
    if (samples == nullptr || handle == nullptr) {
        return;
    }
    if (frameSize != VAD_FRAME_SIZE) {
        std::fputs("The frame size is wrong!\n", stdout);
        std::fflush(stdout);
        return;
    }
    // Returning before the shift keeps this frame out of the history.
    if (outputs == nullptr) {
        return;
    }
    auto *vad = static_cast<VadHandle *>(handle);
    VadFrontState *front = vad->front;
    const int n = static_cast<int>(VAD_FRAME_SIZE);
    std::memmove(front->history, front->history + n, sizeof(float) * n);
    for (int i = 0; i < n; ++i) {
        front->history[n + i] = static_cast<float>(samples[i]);
    }
    const float *w = Window().w;
    // The window spans the 256 previous samples and the first 144 new ones. The other 112, at 400
    // to 511, move to 144 to 255 with the next frame and are windowed then.
    for (int i = 0; i < kVadWindowLen; ++i) {
        front->windowed[i] = front->history[i] * w[i] / 32767.0f;
    }
    // Padding 400 points to 512 spaces the bins 31.25 Hz apart.
    for (int i = kVadWindowLen; i < kVadFft; ++i) {
        front->windowed[i] = 0.0f;
    }
    AudRealFft(front->windowed, front->spectrum, kVadFft);
    Magnitudes(front, front->spectrum);
    VadRnnRun(vad->rnn, front->magnitudes, outputs);
}

// The engine never deletes a detector; tests and tools that make many release them here.
void VadRelease(void *handle)
{
    auto *vad = static_cast<VadHandle *>(handle);
    if (vad == nullptr) {
        return;
    }
    // The parts go first, since their pointers live in the handle.
    VadRnnDestroy(vad->rnn);
    AudsMemFree(vad->front, "vad_init", __LINE__);
    AudsMemFree(vad, "vad_init", __LINE__);
}
