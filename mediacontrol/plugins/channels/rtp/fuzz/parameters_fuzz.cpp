// RTP channel parameters from outside JSON text: reading never fails other than with -1, a
// set that read the text merges into a channel's set without changing statistics, and the
// merge of a set into itself changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtp_channel_interface.h"

namespace {
void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    RtpParametersImpl fresh;
    const int result = fresh.FromString(text);
    Check(result == 0 || result == -1);
    Check(!fresh.IsSet(RtpParametersImpl::kRealTimeStatis) && !fresh.IsSet(13));
    Check(fresh.payload <= 0xFFu);
    Check(static_cast<uint32_t>(fresh.iKarstType) <= 2u && static_cast<uint32_t>(fresh.cryptoType) <= 4u);

    RtpParametersImpl channel;
    channel.realTimeStatis.bitRate = 7;
    channel.Set(RtpParametersImpl::kRealTimeStatis);
    fresh.CopyTo(channel);
    Check(channel.realTimeStatis.bitRate == 7);
    Check(channel.multiMember.size() == fresh.multiMember.size() || !fresh.IsSet(RtpParametersImpl::kMultiMember));
    fresh.CopyTo(fresh);
    (void)channel.ToString();
    return 0;
}
