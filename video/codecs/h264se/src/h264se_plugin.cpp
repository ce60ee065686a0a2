// What the software H.264 encoder adds to the plug-in frame.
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

// 1920 x 1080 at 60 frames/s on a strong processor, at 30 otherwise.
void FillAbility(VyraVideoCodecAbility *ability)
{
    ability->maxMbPerSec = IsSoftHighCpu() ? 486000u : 243000u;
}

const EncPluginOps kOps = {VYRA_VIDEO_CODEC_TYPE_H264_SW, MakeEncoder, FillAbility};

} // namespace

const EncPluginOps &EncPluginSelf()
{
    return kOps;
}
