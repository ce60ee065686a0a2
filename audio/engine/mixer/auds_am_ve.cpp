// The automixer's voice enhancement of the processed microphone: a mono and a stereo instance,
// a pre-gain, and the rule that a failed enhancement leaves the frame as it was.
#include <atomic>
#include <cstring>

#include "aud_cap_points.h"
#include "audm_log.h"
#include "auds_aoeq.h"
#include "auds_apa.h"
#include "auds_automixer.h"
#include "ve_api.h"
#include "vyra_audio_common.h"

// Enhances microphone frames in place with one of two library instances kept in the shared
// automixer context. AudAmVeInit first tears down what is there, then builds both instances
// through AudVeNew and CreateAmVe. The teardown clears enableAmVE, so the flag has to be set after
// initialisation before AudAmVeProcess does anything. The instance pointers are plain fields, so
// creating or deleting must not overlap with processing. A hook can stand in for the library call
// and is held to the same result check.
void *AudVeNew(uint16_t channels);

namespace {

constexpr uint32_t kCapAmVe = 73u;
constexpr uint32_t kRate48k = 5u;
constexpr int32_t kUnity = 8192;
float g_amCurve[VE_DIRECT_EQ_POINTS_48K] = {0, -1, -1, 0, 0, -2, -2, 0, 0};
std::atomic<AudAmVeProcessFunc> g_hook{nullptr};

void *CreateAmVe(uint16_t channels)
{
    void *ve = AudVeNew(channels);
    if (ve == nullptr) {
        return nullptr;
    }
    // One record serves both commands, each using its own field. A refused setting is only logged,
    // and the instance is still returned.
    VeCtrlRecord r = {};
    r.aeqGain = 0.3f;
    if (VE_Control(ve, VE_CMD_SET_ADAPTIVE_EQ_GAIN, &r) != VE_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Control VE_CMD_SET_ADAPTIVE_EQ_GAIN Failed!", "AudAmVeCreate");
    }
    r.array = g_amCurve;
    if (VE_Control(ve, VE_CMD_SET_DIRECT_EQ_CURVE, &r) != VE_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Control VE_CMD_SET_DIRECT_EQ_CURVE Failed!", "AudAmVeCreate");
    }
    return ve;
}

}  // namespace

extern "C" void AudAmVeSetProcessHook(AudAmVeProcessFunc fn)
{
    g_hook.store(fn);
}

extern "C" uint32_t AudAmVeInit(void)
{
    AudAMTaskCtx *ctx = AudAMGetCtx();
    AudAmVeDeInit();
    ctx->veGain = kUnity;
    ctx->veMono = CreateAmVe(1u);
    // The stereo instance is not attempted without the mono one, so a single failure is enough to
    // report an error.
    ctx->veStereo = ctx->veMono != nullptr ? CreateAmVe(2u) : nullptr;
    if (ctx->veMono == nullptr || ctx->veStereo == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AM Create VE Failed!", __FUNCTION__);
        return AUDS_VE_ERR_LIB;
    }
    return 0u;
}

extern "C" void AudAmVeDeInit(void)
{
    AudAMTaskCtx *ctx = AudAMGetCtx();
    AudVeDelete(ctx->veMono);
    AudVeDelete(ctx->veStereo);
    ctx->veMono = nullptr;
    ctx->veStereo = nullptr;
    ctx->enableAmVE.store(0u, std::memory_order_relaxed);
}

extern "C" void AudAmVeProcess(uint32_t stereo, int16_t *data, uint32_t n)
{
    AudAMTaskCtx *ctx = AudAMGetCtx();
    if (ctx->enableAmVE.load(std::memory_order_relaxed) == 0u || AudApaGetModeFlag() != 0u) {
        return;
    }
    if (data == nullptr) {
        AUDM_CHECK_PTR_LOG("pwData");
        return;
    }
    // n counts the samples of all channels together, so a stereo frame of 2 x 384 arrives as 768
    // and has to fit the scratch buffers.
    if (stereo > 1u || n > AUDS_AM_VE_MAX_SAMPLES) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AM VE INVALID PARAM, enAMWorkMode [%d]", __FUNCTION__,
                 static_cast<int>(stereo));
        return;
    }
    void *ve = stereo != 0u ? ctx->veStereo : ctx->veMono;
    if (ve == nullptr) {
        return;
    }
    int16_t scratch[AUDS_AM_VE_MAX_SAMPLES];
    // Two copies are needed: scratch takes the pre-gain and feeds the library, while original
    // keeps the untouched frame. Restoring from scratch after a failure would leave the gain in
    // the signal.
    int16_t original[AUDS_AM_VE_MAX_SAMPLES];
    std::memcpy(original, data, static_cast<size_t>(n) * 2u);
    std::memcpy(scratch, data, static_cast<size_t>(n) * 2u);
    if (ctx->veGain != kUnity) {
        AudDigitGain(scratch, static_cast<int32_t>(n), ctx->veGain);
    }
    const AudAmVeProcessFunc hook = g_hook.load();
    const uint32_t r = hook != nullptr ? hook(ve, scratch, data) : VE_Process(ve, scratch, data);
    if (r != VE_OK) {
        // A stage that fails leaves the frame unchanged, even if the library wrote part of it.
        std::memcpy(data, original, static_cast<size_t>(n) * 2u);
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Ve Pro Failed! lRet[0x%x]", __FUNCTION__, r);
        return;
    }
    if (AudioCapIsOpen(kCapAmVe) != 0u) {
        if (stereo == 0u) {
            const void *bufs[2] = {scratch, data};
            AudioCapFrameDesc d = {kRate48k, 0u, n, 0u, 0u};
            AudioCapWriteFrames(kCapAmVe, &d, 2u, bufs);
        } else {
            // The planes lie one after the other, so the right channel starts halfway: n = 768
            // gives four buffers of 384 samples, input left and right, then output left and right.
            const uint32_t half = n / 2u;
            const void *bufs[4] = {scratch, scratch + half, data, data + half};
            AudioCapFrameDesc d = {kRate48k, 0u, half, 0u, 0u};
            AudioCapWriteFrames(kCapAmVe, &d, 4u, bufs);
        }
    }
}
