// Command buffers coming back from a microphone array, arbitrary: as an acknowledgement
// (forwarded to the master) and as a status refresh (stored in the local copy), then the status
// report. Whatever the array id, command, type and length say, nothing is read or written
// outside the buffer or the status records.
#include <cstdint>
#include <cstring>

#include "ai_mic_ctrl.h"
#include "ai_state.h"

namespace {

int32_t Forward(const AiTransDataMsg *message, uint32_t, uint32_t)
{
    const auto *p = static_cast<const volatile uint8_t *>(message->buffer);
    uint8_t sum = 0;
    for (uint32_t i = 0; i < message->length; ++i) {
        sum ^= p[i];
    }
    return sum & 0;
}

uint32_t Master()
{
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        AiAdaptCallbackTable t;
        memset(&t, 0, sizeof(t));
        t.transDataFunc = Forward;
        t.getMasterCpuIDFunc = Master;
        AudAiAdaptSetCallBack(&t);
        return true;
    }();
    (void)ready;
    AudioMicCmdBuf buffer;
    memset(&buffer, 0, sizeof(buffer));
    memcpy(&buffer, data, size < sizeof(buffer) ? size : sizeof(buffer));
    (void)AIAdaptCMDControl(13, &buffer);
    (void)AIAdaptCMDControl(11, &buffer);
    char text[1024];
    AudioMicReportCmd report{};
    report.text = text;
    report.size = sizeof(text);
    (void)AIAdaptCMDControl(26, &report);
    return 0;
}
