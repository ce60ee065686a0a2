// The eleven names the video engine binds in an encoder plug-in. The engine is C: no exception
// leaves an export; one raised by the work inside (allocation, thread creation) is logged and
// answered with the failure code.
#include <atomic>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>

#include "codec_log.h"
#include "enc_os_adapt.h"
#include "enc_plugin_frame.h"

extern "C" {
/* The engine's codec thread pool: kept for the engine, not used by the encoders. */
VYRA_CODEC_PLUGIN_EXPORT JbxvThreadPool *g_codecThreadPool = nullptr;
}

namespace {

constexpr uint32_t kWidthAlign = 16;

std::atomic<int> g_adaptEncType{0};
std::atomic<VyraVideoCapReportFunc> g_codecCapReportCallback{nullptr};
// Guards g_encImgFailCnt alone. It is taken only after the manager's call has returned, so the two
// locks are never nested here.
std::mutex g_failMutex;
std::map<uint32_t, uint32_t> g_encImgFailCnt;

// Counts the failed images of a channel and logs the 1st, 1001st, 2001st and so on. A good image
// does not reset this count, unlike the manager's; deleting the encoder does. A channel without an
// encoder gets its entry here, starting from 0.
void CountImageFailure(uint32_t channel)
{
    std::lock_guard<std::mutex> lock(g_failMutex);
    uint32_t count = ++g_encImgFailCnt[channel];
    if (count % 1000 == 1) {
        CODEC_ERR("Encoder[%d] process image failed cnt[%u]!", static_cast<int>(channel), count);
    }
}

// Runs the work and passes its result through unchanged; an exception becomes a log line and
// ENC_PLUGIN_FAIL. The name is the export's own __func__, taken outside the lambda, since inside
// it would name the lambda's call operator.
template <typename Work>
int Guarded(const char *name, Work &&work)
{
    try {
        return work();
    } catch (const std::exception &e) {
        CODEC_ERR("%s failed by exception: %s", name, e.what());
    } catch (...) {
        CODEC_ERR("%s failed by exception", name);
    }
    return ENC_PLUGIN_FAIL;
}

// Rounds the width up in the caller's own structure, so the caller sees the new value afterwards.
// With 16, a width of 1366 becomes 1381 / 16 * 16 = 1376, while 1920 stays 1920. Without the hook,
// or when it answers false, nothing changes.
void AlignWidth(VyraVideoEncAdaptInfo &enc)
{
    const EncPluginOps &self = EncPluginSelf();
    if (self.widthAlign != nullptr && self.widthAlign(kWidthAlign)) {
        enc.encParam.width = (enc.encParam.width + kWidthAlign - 1) / kWidthAlign * kWidthAlign;
    }
}

} // namespace

int EncPluginAdaptEncType()
{
    return g_adaptEncType.load();
}

VyraVideoCapReportFunc EncPluginCapReport()
{
    return g_codecCapReportCallback.load();
}

extern "C" {

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoCodecInit(int maxColorDepth, uint32_t *, int hwCodecType)
{
    return Guarded(__func__, [&] {
        g_adaptEncType.store(hwCodecType);
        // A type of 0 is stored in the atomic only; the manager then keeps the type it already
        // has.
        if (hwCodecType != 0) {
            EncoderManager::GetInstance().SetAdaptEncType(static_cast<uint32_t>(hwCodecType));
        }
        CODEC_INFO("Cadenza encoder ColorDepth [%d]", maxColorDepth);
        return 0;
    });
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoCodecRegisterThreadPool(JbxvThreadPool *pool)
{
    // Stored before the check, so a null pool also clears one registered earlier, although the
    // call answers -1.
    g_codecThreadPool = pool;
    if (pool == nullptr) {
        CODEC_ERR("Cadenza encoder register thread pool failed");
        return -1;
    }
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoGetCodecAbility(VyraVideoCodecAbility *ability)
{
    if (ability == nullptr) {
        return -1;
    }
    return Guarded(__func__, [&] {
        EncPluginSelf().fillAbility(ability);
        return 0;
    });
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoCodecSetCapReport(VyraVideoCapReportFunc report)
{
    // Null is accepted and switches reporting off, so users of EncPluginCapReport have to test the
    // pointer before calling it.
    g_codecCapReportCallback.store(report);
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoCreateEncoder(VyraVideoEncAdaptInfo *enc)
{
    if (enc == nullptr) {
        VyraVideoLogSshTracePrintf("%s is NULL!", "encMgnt");
        return ENC_PLUGIN_NULL_INFO;
    }
    return Guarded(__func__, [&] {
        // Rounding comes first so that the manager checks, and the encoder is initialised with,
        // the width that will really be used.
        AlignWidth(*enc);
        int rc = EncoderManager::GetInstance().CreateEncoder(*enc);
        if (rc != 0) {
            // The code is printed as unsigned: ENC_PLUGIN_EXISTS (-6) appears in the log as
            // 4294967290.
            CODEC_ERR("Encoder [%d] create failed [%u]!", static_cast<int>(enc->encParam.channel),
                      static_cast<unsigned>(rc));
            return rc;
        }
        CODEC_INFO("Encoder [%d] create and init success", static_cast<int>(enc->encParam.channel));
        std::lock_guard<std::mutex> lock(g_failMutex);
        // emplace leaves a count that is already there, for instance from images sent before the
        // channel had an encoder.
        g_encImgFailCnt.emplace(enc->encParam.channel, 0u);
        return 0;
    });
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoDeleteEncoder(VyraVideoEncAdaptInfo *enc)
{
    if (enc == nullptr) {
        VyraVideoLogSshTracePrintf("%s is NULL!", "encMgnt");
        return ENC_PLUGIN_NULL_INFO;
    }
    return Guarded(__func__, [&] {
        int rc = EncoderManager::GetInstance().DeleteEncoder(*enc);
        if (rc != 0) {
            CODEC_ERR("Encoder [%d] delete failed [%u]!", static_cast<int>(enc->encParam.channel),
                      static_cast<unsigned>(rc));
            return rc;
        }
        CODEC_INFO("Encoder [%d] delete success", static_cast<int>(enc->encParam.channel));
        std::lock_guard<std::mutex> lock(g_failMutex);
        // The next encoder on this channel starts counting from zero. A failed delete returns
        // earlier and keeps the count.
        g_encImgFailCnt.erase(enc->encParam.channel);
        return 0;
    });
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoPauseEncoder(VyraVideoEncAdaptInfo *enc)
{
    if (enc == nullptr) {
        VyraVideoLogSshTracePrintf("%s is NULL!", "encMgnt");
        return ENC_PLUGIN_NULL_INFO;
    }
    return Guarded(__func__, [&] {
        // A pause is an ordinary update with runFlag 0, so the rest of encParam reaches the
        // encoder as well and must be filled in. The encoder stays in the manager's list and its
        // channel stays taken. The flag remains 0 in the caller's structure.
        enc->encParam.runFlag = 0;
        int rc = EncoderManager::GetInstance().UpdateEncoder(*enc);
        if (rc != 0) {
            CODEC_ERR("Encoder [%d] pause failed [%u]!", static_cast<int>(enc->encParam.channel),
                      static_cast<unsigned>(rc));
        } else {
            CODEC_INFO("Encoder [%d] pause success", static_cast<int>(enc->encParam.channel));
        }
        return rc;
    });
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoUpdateEncParam(VyraVideoEncAdaptInfo *enc)
{
    if (enc == nullptr) {
        VyraVideoLogSshTracePrintf("%s is NULL!", "encMgnt");
        return ENC_PLUGIN_NULL_INFO;
    }
    return Guarded(__func__, [&] {
        // The same rounding as at creation, so an unchanged size from the engine still compares
        // equal to the one the encoder was given.
        AlignWidth(*enc);
        int rc = EncoderManager::GetInstance().UpdateEncoder(*enc);
        if (rc != 0) {
            CODEC_ERR("Encoder [%d] update failed [%u]!", static_cast<int>(enc->encParam.channel),
                      static_cast<unsigned>(rc));
        } else {
            CODEC_TRACE(JBXV_TRACE_DEBUG, "Encoder [%u] update success", enc->encParam.channel);
        }
        return rc;
    });
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoEncOneImage(VyraVideoEncAdaptInfo *enc, tagVyraVideoCodecImgInfo *img)
{
    if (enc == nullptr) {
        VyraVideoLogSshTracePrintf("%s is NULL!", "encMgnt");
        return ENC_PLUGIN_NULL_INFO;
    }
    if (img == nullptr) {
        VyraVideoLogSshTracePrintf("%s is NULL!", "imgBuffer");
        return ENC_PLUGIN_NULL_IMAGE;
    }
    return Guarded(__func__, [&] {
        const EncPluginOps &self = EncPluginSelf();
        int code = 0;
        // The hook has three outcomes. False sends the image straight on. True with a non-zero
        // code refuses the image with that code, which is not counted as a failure. True with code
        // 0 first updates the encoder from *enc, which the hook may have changed; the image is
        // then submitted whatever the update answered.
        if (self.rotationFix != nullptr && self.rotationFix(*enc, img, code)) {
            if (code != 0) {
                return code;
            }
            (void)EncoderManager::GetInstance().UpdateEncoder(*enc);
        }
        int rc = EncoderManager::GetInstance().ProcessImgBuffer(*enc, img);
        if (rc != 0) {
            CountImageFailure(enc->encParam.channel);
            return rc;
        }
        CODEC_TRACE(JBXV_TRACE_DEBUG, "Encoder [%u] process one image success", enc->encParam.channel);
        return 0;
    });
}

// Not offered by the encoders: it fails for every argument and leaves the output pointer
// untouched.
VYRA_CODEC_PLUGIN_EXPORT int VyraVideoGetDotTrace(int, int *)
{
    return -1;
}

// Accepted and ignored, so the engine sees success.
VYRA_CODEC_PLUGIN_EXPORT int VyraVideoSetDebugTrace(int)
{
    return 0;
}

} // extern "C"
