// What the software H.264 encoder adds to the plug-in frame.
#include <cstddef>
#include <cstring>
#include <new>

#include "enc_os_adapt.h"
#include "enc_plugin_frame.h"
#include "h264_sw_encoder.h"

namespace {

std::shared_ptr<BaseEncoder> MakeEncoder(uint32_t deviceId, uint32_t channel)
{
    H264SwEncoder *encoder = new (std::nothrow) H264SwEncoder(deviceId, channel);
    return std::shared_ptr<BaseEncoder>(encoder);
}

void SetByte(VyraVideoCodecAbility *a, size_t offset, uint8_t value)
{
    std::memcpy(reinterpret_cast<uint8_t *>(a) + offset, &value, 1);
}

// 1920 x 1080 at 60 frames/s on a strong processor, at 30 otherwise. The record is the one the
// hardware plug-in answers: main control keeps an entry only when it names a usable encoder, and
// the media-control service lists its size and rate as the encoder the share can ask for. Left
// without them the service lists no video encoder at all, and the share falls back to the
// hardware encoder's 3840 x 2160 that this plug-in never encodes. The largest picture is the one
// frame buffer of the encoder; the profiles are Baseline and High, as the hardware plug-in's.
void FillAbility(VyraVideoCodecAbility *ability)
{
    ability->hwEncUsable = 1u;
    ability->supported = 1u;
    ability->maxMbPerSec = IsSoftHighCpu() ? 486000u : 243000u;
    ability->maxWidth = 1920u;
    ability->maxHeight = 1080u;
    ability->minWidth = 240u;
    ability->minHeight = 180u;
    SetByte(ability, offsetof(VyraVideoCodecAbility, half44), 1);
    SetByte(ability, offsetof(VyraVideoCodecAbility, half46), 1);
}

const EncPluginOps kOps = {VYRA_VIDEO_CODEC_TYPE_H264_SW, MakeEncoder, FillAbility, nullptr, nullptr};

} // namespace

const EncPluginOps &EncPluginSelf()
{
    return kOps;
}
