// The port and event vocabularies and the format tables.
#include "devmon_internal.h"

namespace {

// Indexed by the port value, so the order matters; 13 has no name and yields null.
const char *const kPortNames[] = {
    "AI_HDAI",     "AI_LINEIN",   "AI_HDMI1",       "AI_HDMI2",         "AI_HDMI3",     "AI_HDMI4",
    "AI_MAIN",     "AI_TYPEC",    "AI_UAC",         "AO_LINEOUT",       "AO_HDMI1",     "AO_HDMI2",
    "AO_HDMI3",    nullptr,       "AI_TYPEC3",      "AO_UAC",           "USB_MIC",      "USB_SPK",
    "UAC_PCM",     "UAC_OPS",     "AUDIO_SHARE",    "AUDIO_BYOM",       "AUDIO_SOFT_MIC", "AUDIO_PORT_SOFT_SPK",
    "SHARE_KEY",   "SOFT_VIRTURE", "AUDIO_ULTRA",   "BUTT",
};
static_assert(sizeof(kPortNames) / sizeof(kPortNames[0]) == AUD_PORT_BUTT + 1, "one name per port type");

const char *const kEventNames[] = {"CONNECT_CHANGE", "SAMPLE_CHANGE", "UAC_STREAM_STATE", "SET_MUTE"};

}  // namespace

extern "C" const char *MonitPortTypeName(uint32_t value)
{
    // AUD_PORT_BUTT itself has an entry, so 27 gives "BUTT" and 28 the fallback text.
    return value <= AUD_PORT_BUTT ? kPortNames[value] : "unknow";
}

extern "C" const char *MonitEventTypeName(uint32_t value)
{
    return value <= AUD_MONIT_EVENT_SET_MUTE ? kEventNames[value] : "unkown";
}

extern "C" uint32_t AudioFormatSampleBit(uint32_t bits)
{
    switch (bits) {
        case 24:
            return 4;
        case 32:
            return 1;
        default:
            return 0;  // 16 and every other width
    }
}

extern "C" uint32_t AudioGetPeriodSizeByRate(uint32_t rate)
{
    // 8 ms periods, except 10 ms at 44100 Hz (8 ms is no whole number of samples there).
    switch (rate) {
        case 8000:
        case 16000:
        case 32000:
        case 48000:
        case 96000:
        case 192000:
            // 8 ms is rate * 8 / 1000 samples, that is rate / 125: 48000 gives 384 and 8000 gives
            // 64. Each rate listed above divides by 125 without a remainder.
            return rate / 125;
        case 44100:
            return 441;
        default:
            // An unlisted rate such as 88200 gives 0 rather than a rounded period, so a caller has
            // to test the result before dividing by it.
            return 0;
    }
}
