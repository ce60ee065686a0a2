// The name tables of the codec and stream path, used in log lines and debug printouts.
#include <cstdio>

#include "aud_ser_comm.h"
#include "auds_codec_stream.h"

namespace {

// Translates numeric codes into constant strings for printing. Dense codes go through Pick, which
// takes the table size from the array type and answers "Unknow" for an index past the end, so
// these lookups never return null. Bit rates are searched by value, and the payload name is copied
// into a buffer of the caller instead.
template <size_t N>
const char *Pick(const char *const (&table)[N], uint32_t index)
{
    return index < N ? table[index] : "Unknow";
}

const char *const kRateNames[] = {"8000", "16000", "22050", "32000", "44100", "48000"};
const char *const kDirectNames[] = {"rcv", "snd"};
const char *const kTypeNames[] = {"raw", "rtp", "vad", "android", "rtcp", "submix", "audroid_hdmi"};
const char *const kFecRateNames[] = {"100%", "66%", "50%", "33%"};
const char *const kPayloadNames[] = {"PCMU",   "PCMA",   "G722",   "G722",   "G722", "G7231", "G728",
                                     "G729X",  "G729",   "AAC_LD", "AAC_LC", "QVA_LD", "AMR", "G722_1",
                                     "G722_1", "G722_1", "G719",   "opus",   "PCM"};
// AudGetProtocolCodecName checks its index against AUDS_PROTOCOL_NUM, not the table size, so a
// shorter table would be read past its end.
static_assert(sizeof(kPayloadNames) / sizeof(kPayloadNames[0]) == AUDS_PROTOCOL_NUM, "a payload name per protocol");

// Keyed by the rate itself, because the values are too scattered to serve as indexes.
struct BitRateName {
    uint32_t kbps;
    const char *name;
};
const BitRateName kBitRates[] = {{7, "7k"},   {8, "8k"},   {16, "16k"}, {24, "24k"},  {30, "30k"},  {32, "32k"},
                                 {36, "36k"}, {40, "40k"}, {48, "48k"}, {56, "56k"},  {63, "63k"},  {64, "64k"},
                                 {88, "88k"}, {96, "96k"}, {112, "112k"}, {128, "128k"}};

}  // namespace

extern "C" const char *AudGetProtocolName(uint32_t protocol)
{
    return AudSerGetProtocolName(protocol);
}

extern "C" const char *AudGetSampleRateName(uint32_t index)
{
    return Pick(kRateNames, index);
}

extern "C" const char *AudGetStreamDirectName(uint32_t direct)
{
    return Pick(kDirectNames, direct);
}

extern "C" const char *AudGetStreamTypeName(uint32_t type)
{
    return Pick(kTypeNames, type);
}

extern "C" const char *AudGetBitRateName(uint32_t kbps)
{
    for (const BitRateName &b : kBitRates) {
        if (b.kbps == kbps) {
            return b.name;
        }
    }
    return "Unknow";
}

extern "C" const char *AudGetFecRateName(uint32_t makeMode)
{
    return Pick(kFecRateNames, makeMode);
}

// Returns -1 for a null or zero-sized buffer, 1 for an unknown protocol and 0 on success. The
// protocol is checked before the size. A name too long for the buffer is cut but still terminated.
extern "C" int32_t AudGetProtocolCodecName(uint32_t protocol, char *buffer, uint32_t size)
{
    if (buffer == nullptr) {
        return -1;
    }
    if (protocol >= AUDS_PROTOCOL_NUM) {
        return 1;
    }
    if (size == 0u) {
        return -1;
    }
    (void)std::snprintf(buffer, size, "%s", kPayloadNames[protocol]);
    return 0;
}
