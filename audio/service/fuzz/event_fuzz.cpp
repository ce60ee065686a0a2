// The engine-event handler fed with arbitrary events: type, sub type and arguments from the
// first 16 bytes, the rest as the event's data block of any length. Nothing may be read past
// the block. There is no bus: whatever the handler posts fails at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "control/audio_engine_events.h"
#include "registry/audio_layer_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = AudmCtrlInitLayerEventManage() == 0u;
    (void)ready;
    if (size < 16) {
        return 0;
    }
    uint32_t w[4];
    memcpy(w, data, sizeof(w));
    std::vector<uint8_t> block(data + 16, data + size);
    AudIaeEventCopy e;
    memset(&e, 0, sizeof(e));
    e.type = w[0] % 20u;
    e.subType = w[1] % 26u;
    e.arg1 = w[2];
    e.arg2 = w[3];
    e.data = block.empty() ? nullptr : block.data();
    e.dataLen = static_cast<uint32_t>(block.size());
    AudOnIAEEvent(&e);
    return 0;
}
