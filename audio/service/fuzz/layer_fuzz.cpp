// The client-layer registry fed with arbitrary layer messages: each step of the input picks a
// message id (or a heartbeat round, or a notification) and gives the rest of the step as its
// record, of any length. Nodes grow and are reused, but nothing may be read past a record or a
// process-name field. There is no bus: every send to a layer fails at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio_service_internal.h"
#include "registry/audio_layer_registry.h"
#include "streams/audio_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)AudmCtrlInitLayerEventManage();
    size_t at = 0;
    // Steps of {selector, length, record bytes}; a registry of at most a few dozen nodes.
    for (int step = 0; step < 64 && at + 2 <= size; ++step) {
        const uint8_t sel = data[at];
        const size_t want = data[at + 1];
        at += 2;
        const size_t len = want < size - at ? want : size - at;
        std::vector<uint8_t> rec(data + at, data + at + len);
        at += len;
        AudSerMsg m;
        memset(&m, 0, sizeof(m));
        m.udwTaskID = TASKIDX_AUDLAYER;
        m.udwForm = AUD_MSG_FORM_DATA;
        m.sdwParam1 = rec.empty() ? 0 : reinterpret_cast<intptr_t>(rec.data());
        m.sdwParam2 = static_cast<int32_t>(rec.size());
        switch (sel % 10u) {
            case 0: m.uwMsgID = AUD_SER_MSG_LAYER_WHOIS_MASTER; break;
            case 1: case 2: m.uwMsgID = AUD_SER_MSG_LAYER_CONNECT; break;
            case 3: m.uwMsgID = AUD_SER_MSG_LAYER_SUBSCRIBE_EVENT; break;
            case 4:
            case 5: {
                // A plain message: the session is the first record word.
                uint32_t v = 0;
                if (!rec.empty()) {
                    memcpy(&v, rec.data(), rec.size() < 4 ? rec.size() : 4);
                }
                m.udwForm = AUD_MSG_FORM_PLAIN;
                m.sdwParam1 = static_cast<intptr_t>(v % 8u);
                m.sdwParam2 = 0;
                m.uwMsgID = sel % 10u == 4 ? AUD_SER_MSG_LAYER_DISCONNECT : AUD_SER_MSG_LAYER_CANCEL_ALL_EVENT;
                break;
            }
            case 6: m.uwMsgID = AUD_SER_MSG_LAYER_HEARTBEAT; break;
            case 7:
                AudmCtrlProLayerTimer(&m);
                continue;
            case 8:
                AudioNotifyEvent(sel / 10u, rec.empty() ? nullptr : rec.data(), static_cast<int32_t>(rec.size()));
                continue;
            default: m.uwMsgID = static_cast<uint16_t>(sel); break;
        }
        AudmCtrlProLayerMsg(&m);
    }
    return 0;
}
