// Sets a parameter set on a channel of the RTP channel plug-in loaded by the module manager.
#ifndef CODECS_VIDEO_TEST_RTP_CHANNEL_CONFIG_H
#define CODECS_VIDEO_TEST_RTP_CHANNEL_CONFIG_H

#include <string>

#include "media_control.h"

namespace codec_test {

// The channel's own parameter set read from the JSON text and applied: the channel's result,
// -1 when the control is no RTP channel or the text is not read.
int ConfigureRtpChannel(MediaControl &channel, const std::string &json);

} // namespace codec_test

#endif
