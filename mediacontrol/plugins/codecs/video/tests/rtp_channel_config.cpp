/*
 * Has the channel create its own parameter object, fills that from the text and hands it back; any
 * failure before UpdateParam returns -1 without calling it.
 */
#include "rtp_channel_config.h"

#include <memory>

#include "rtp_channel_interface.h"

namespace codec_test {

int ConfigureRtpChannel(MediaControl &channel, const std::string &json)
{
    auto *rtp = static_cast<RtpInterface *>(channel.Interfaces());
    if (rtp == nullptr) {
        return -1;
    }
    std::unique_ptr<RtpParametersImpl> params = rtp->CreateRtpParam();
    if (params == nullptr || params->FromString(json) != 0) {
        return -1;
    }
    return rtp->UpdateParam(*params);
}

} // namespace codec_test
