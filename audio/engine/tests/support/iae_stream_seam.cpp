// The seam of iae_stream_seam.h: the functions under the names the stream code calls.
#include "iae_stream_seam.h"

#include <cstring>

// Records each channel, codec and plug call under the one lock of Conf(), for the test to read,
// and answers the channel and codec calls with the results the test scripted.
struct AudmCodecDesc;

namespace audtest {
ConfSeam &Conf()
{
    static auto *s = new ConfSeam;
    return *s;
}
}  // namespace audtest

using audtest::Conf;

extern "C" int32_t AudCreateChannel(uint32_t direct, uint32_t track, uint32_t *channel)
{
    std::lock_guard<std::mutex> lock(Conf().mu);
    // nextChannel does not advance by itself: two calls get the same channel unless the test
    // changes it.
    Conf().creates.push_back({direct, track});
    *channel = Conf().nextChannel;
    return Conf().createResult;
}

namespace {
int32_t SetCodec(bool send, uint32_t channel, const AudmCodecDesc *desc)
{
    std::lock_guard<std::mutex> lock(Conf().mu);
    const auto *p = reinterpret_cast<const uint8_t *>(desc);
    // The type is opaque here, so desc must point to at least 56 readable bytes.
    Conf().codecs.push_back({send, channel, std::vector<uint8_t>(p, p + 56)});
    return Conf().codecResult;
}
}  // namespace

extern "C" int32_t AudmSetSendCodec(uint32_t channel, const AudmCodecDesc *desc)
{
    return SetCodec(true, channel, desc);
}

extern "C" int32_t AudmSetRcvCodec(uint32_t channel, const AudmCodecDesc *desc)
{
    return SetCodec(false, channel, desc);
}

extern "C" void AudUpdateOutPortPlug(uint32_t adapterId, uint32_t state)
{
    std::lock_guard<std::mutex> lock(Conf().mu);
    Conf().plugs.push_back({adapterId, state});
}
