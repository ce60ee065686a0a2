// The twelve names the video engine binds in a decoder plug-in. No exception leaves them.
#include <atomic>

#include "decoder_manager.h"
#include "sd_log.h"

extern "C" {
// The exports that work on a decoder check their pointers, take the channel from the caller's
// record and pass the call to the DecoderManager singleton, which finds the decoder by that
// channel. These bodies run inside Guarded, and a nonzero manager result is logged and flattened
// to one failure code. The other exports store the thread pool, fill in fixed values or just
// answer. A channel has to be created before it can be fed, updated, paused or deleted, but
// pictures may still come back after the delete.
VYRA_CODEC_PLUGIN_EXPORT JbxvThreadPool *g_codecThreadPool = nullptr;
}

namespace {

// Returns what body returns, or onThrow after a throw of any type. The callers bind these
// functions through C linkage, so an exception has to end here instead of unwinding into them. The
// lambdas' return type is deduced, so all their return statements must give an int.
template <typename F>
int Guarded(F body, int onThrow = -1)
{
    try {
        return body();
    } catch (...) {
        CODEC_ERR("decoder plug-in call failed by an exception");
        return onThrow;
    }
}

// The engine unloads the plug-in only after deleting its decoders; whatever is left is stopped
// and joined here, before the code goes away.
__attribute__((destructor)) void ReleaseDecodersAtUnload()
{
    // The manager's own destructor may have run first; then it has released everything itself.
    if (!DecoderManager::Alive()) {
        // The flag is read first because GetInstance would hand out a destroyed object at this
        // point. It is also false if no export ever needed the manager, and then none is built
        // just to be torn down.
        return;
    }
    try {
        DecoderManager::GetInstance().ReleaseAll();
    } catch (...) {
    }
}

} // namespace

extern "C" {

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoCodecInit(int, uint32_t *, int hwCodecType)
{
    return Guarded([&] {
        CODEC_INFO("VyraVideoCodecInit");
        // Only 0 and 1 are stored; another value leaves the earlier type in place and the call
        // still returns 0. CreateDecoder copies the type into each new decoder, so decoders
        // already listed keep theirs.
        if (hwCodecType == 0 || hwCodecType == 1) {
            DecoderManager::GetInstance().SetAdaptDecType(hwCodecType);
        }
        return 0;
    });
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoCodecRegisterThreadPool(JbxvThreadPool *pool)
{
    // The pointer is stored before it is tested, so a null pool replaces the earlier one and is
    // also reported as -1.
    g_codecThreadPool = pool;
    if (pool == nullptr) {
        CODEC_ERR("Create codec thread pool failed.");
        return -1;
    }
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoGetCodecAbility(VyraVideoCodecAbility *ability)
{
    // The answers are constants and no decoder or device is asked. Fields not assigned below keep
    // what the caller had in them.
    if (ability == nullptr) {
        return -1;
    }
    // The 16-bit supported flag spans bytes 0 and 1 of the record.
    ability->hwEncUsable = 1;
    ability->supported = 0;
    ability->maxMbPerSec = 983040;
    ability->maxWidth = 3840;
    ability->minWidth = 240;
    ability->maxHeight = 2160;
    ability->minHeight = 180;
    ability->word24 = 28;
    ability->byte28 = 1;
    ability->word32 = 1;
    ability->bytes68[0] = 1;
    ability->bytes68[1] = 1;
    ability->bytes68[2] = 1;
    ability->bytes68[3] = 1;
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoCreateDecoder(VyraVideoDecAdaptInfo *dec)
{
    return Guarded([&] {
        if (dec == nullptr) {
            VyraVideoLogSshTracePrintf("%s is NULL!", "decMgnt");
            return -1;
        }
        uint32_t channel = dec->decParam.channel;
        CODEC_INFO("VyraVideoCreateDecoder start %u", channel);
        int rc = DecoderManager::GetInstance().CreateDecoder(&dec->decHandle, &dec->decParam);
        if (rc != 0) {
            CODEC_ERR("VyraVideoCreateDecoder Dec[%u] failed, ret[%d].", channel, rc);
            return -1;
        }
        CODEC_INFO("VyraVideoCreateDecoder success %u", channel);
        return 0;
    });
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoUpdateDecParam(VyraVideoDecAdaptInfo *dec)
{
    return Guarded([&] {
        if (dec == nullptr) {
            VyraVideoLogSshTracePrintf("%s is NULL!", "decMgnt");
            return -1;
        }
        CODEC_INFO("VyraVideoUpdateDecParam start %u", dec->decParam.channel);
        // An error here means a channel that is out of range or has no decoder; the manager does
        // not pass on the decoder's own verdict on the parameters.
        if (DecoderManager::GetInstance().UpdateDecoder(&dec->decParam) != 0) {
            CODEC_ERR("VyraVideoUpdateDecParam Dec[%u] failed, ret[%d].", dec->decParam.channel, -1);
            return -1;
        }
        return 0;
    });
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoPauseDecoder(VyraVideoDecAdaptInfo *dec)
{
    return Guarded([&] {
        if (dec == nullptr) {
            VyraVideoLogSshTracePrintf("%s is NULL!", "decMgnt");
            return -1;
        }
        uint32_t channel = dec->decParam.channel;
        CODEC_INFO("VyraVideoPauseDecoder start %u", channel);
        int rc = DecoderManager::GetInstance().PauseDecoder(channel);
        if (rc != 0) {
            CODEC_ERR("VyraVideoPauseDecoder Dec[%u] failed, ret[%d].", channel, rc);
            return -1;
        }
        CODEC_INFO("VyraVideoPauseDecoder success %u.", channel);
        return 0;
    });
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoDeleteDecoder(VyraVideoDecAdaptInfo *dec)
{
    return Guarded([&] {
        if (dec == nullptr) {
            VyraVideoLogSshTracePrintf("%s is NULL!", "decMgnt");
            return -1;
        }
        uint32_t channel = dec->decParam.channel;
        CODEC_INFO("VyraVideoDeleteDecoder start Dec[%u]!", channel);
        // After a 0 the channel number is free for a new decoder.
        int rc = DecoderManager::GetInstance().DeleteDecoder(channel);
        if (rc != 0) {
            CODEC_ERR("VyraVideoDeleteDecoder Dec[%u] failed, ret[%d].", channel, rc);
            return -1;
        }
        return 0;
    });
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoDecOneStream(VyraVideoDecAdaptInfo *dec, const uint8_t *stream, int length)
{
    return Guarded([&] {
        if (dec == nullptr) {
            VyraVideoLogSshTracePrintf("%s is NULL!", "decMgnt");
            return -1;
        }
        if (stream == nullptr) {
            VyraVideoLogSshTracePrintf("%s is NULL!", "rawStream");
            return -1;
        }
        // The length is signed here and unsigned further down, where -1 would become 4294967295,
        // so negative values must be stopped before the cast.
        if (length <= 0) {
            CODEC_ERR("VyraVideoDecOneStream Dec[%u] failed, ret[%d].", dec->decParam.channel, -1);
            return -1;
        }
        // The record goes along with the data because the manager reads both the channel and the
        // current freeze setting from it.
        int rc = DecoderManager::GetInstance().DecoderProcessBuffer(stream, static_cast<unsigned>(length),
                                                                     &dec->decParam);
        if (rc != 0) {
            CODEC_ERR("VyraVideoDecOneStream Dec[%u] failed, ret[%d].", dec->decParam.channel, rc);
            return -1;
        }
        return 0;
    });
}

VYRA_CODEC_PLUGIN_EXPORT uint8_t VyraVideoRelaseDecBuffer(tagOS_S_VIDEO_CODEC_IMG_INFO *img)
{
    int rc = Guarded([&] {
        if (img == nullptr) {
            VyraVideoLogSshTracePrintf("%s is NULL!", "buffer");
            return -1;
        }
        int r = DecoderManager::GetInstance().DecoderReleaseBuffer(img);
        if (r != 0) {
            // The channel is read for the log only if the notice points back to img, the same test
            // the manager uses to recognise a picture. Otherwise 4294967295 is logged as a mark
            // for an unknown one.
            const auto *pic = reinterpret_cast<const SwDecPicture *>(img);
            uint32_t channel = pic->notice.picture == img ? img->channel : 0xFFFFFFFFu;
            CODEC_ERR("SoftwareDecoderReleaseFrameBuffer failed, dec %u, ret[%d].", channel, r);
            return -1;
        }
        return 0;
    });
    // The return type is one unsigned byte, so each failure, a caught exception included, becomes
    // 255.
    return rc == 0 ? 0u : 0xFFu;
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoGetDotTrace(int selector, int *out)
{
    // The engine's binding names the buffer and the length the selector and the out word.
    if (selector != 0 && out != nullptr) {
        *out = 600;
        return 0;
    }
    // A zero selector is logged as dot even if out is null too; length is logged for a nonzero
    // selector with a null out.
    VyraVideoLogSshTracePrintf("%s is NULL!", selector != 0 ? "length" : "dot");
    return -2;
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoSetDebugTrace(int level)
{
    CODEC_TRACE(3u, "level is %d", level);
    return 0;
}

VYRA_CODEC_PLUGIN_EXPORT int VyraVideoCodecSetCapReport(VyraVideoCapReportFunc)
{
    return 0;
}

} // extern "C"
