// Audio packets as the client sends them to the room device, after the air protection: the first
// byte picks the payload type (G.711 of either law, Opus, or another), the rest is the payload.
// Every input is decoded or refused without a fault; the tone analysis reads what came out.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "room_peer_audio_rx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::unique_ptr<roompeer::AudioReceiver> rx;
    static uint32_t inputs = 0;
    // A fresh receiver now and then, so what one keeps stays small.
    if (rx == nullptr || ++inputs % 1000u == 0u) {
        rx = std::make_unique<roompeer::AudioReceiver>();
    }
    if (size < 1) {
        return 0;
    }
    static const uint8_t kTypes[] = {roompeer::kPtPcmu, roompeer::kPtPcma, roompeer::kPtShareOpus, 96};
    roompeer::RtpView v;
    v.pt = kTypes[data[0] % 4u];
    v.seq = uint16_t(inputs);
    v.ts = inputs * 960u;
    v.ssrc = data[0];
    v.payload = data + 1;
    v.payloadLen = size - 1;
    rx->Push(v, data + 1, size - 1, inputs);
    if (inputs % 100u == 0u) {
        (void)roompeer::AnalyseTone(rx->Pcm(), rx->rate(), 1000.0, 0.3);
    }
    return 0;
}
