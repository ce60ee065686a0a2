// Texts the media-control service returns: the statistics documents of a stream (each of the four
// readers takes the same text), the screen-input device's list and the event documents. What must hold: nothing
// crashes, a reader that fails leaves its value as it was, a failed list leaves the records
// untouched, and a read list stays within its bound with screen ids that carry no device-kind bits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "projection_client_capture.h"
#include "projection_client_internal.h"
#include "projection_client_media_event.h"
#include "projection_client_monitor.h"

namespace {

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

void Check(bool cond)
{
    if (!cond) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ProjectionClientLogSeamSetTap(Quiet);
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (auto parse : {ParseFramerateJson, ParseTotalPacketsJson, ParseTotalControlRecvPacketsJson,
                       ParseStreamFrameRateJson}) {
        uint32_t value = 0xA5A5A5A5u;
        if (parse(text.c_str(), text.size(), &value) != 0u) {
            Check(value == 0xA5A5A5A5u);
        }
    }
    std::vector<ScreenRecord> screens(1);
    screens[0].deviceId = 77u;
    if (ScreenListParse(text.c_str(), text.size(), 9u, &screens)) {
        Check(screens.size() <= SCREEN_LIST_MAX);
        for (const ScreenRecord &s : screens) {
            Check((s.screenId & 0x00ff0000u) == 0u);
            Check(s.capability == 9u);
            Check(s.connected == (s.linkState != 0u ? 1u : 0u));
        }
    } else {
        Check(screens.size() == 1u && screens[0].deviceId == 77u);
    }
    PlugInfo plug;
    plug.deviceId = 5u;
    if (ParsePlugInfo(text.c_str(), text.size(), &plug)) {
        Check(plug.deviceType == (plug.deviceId & 0xFFFF0000u));
    } else {
        Check(plug.deviceId == 5u);
    }
    int32_t event = 0;
    int32_t value = 0;
    (void)ParseVideoNotify(text.c_str(), text.size(), &event, &value);
    bool handled = false;
    CorvalinkUltrasoundResult result;
    if (ParseUltrasoundResult(text.c_str(), text.size(), &handled, &result) && handled) {
        Check(result.status <= 1u);
        Check(result.code[sizeof(result.code) - 1u] == '\0');
    }
    return 0;
}
