// Datagrams as the client sends them to the room device: the multiplex id, the RTP header, the
// air protection, the H.264 payload forms, the mouse stream's pointer record and RTCP feedback
// must be refused or taken without a fault and without unbounded growth.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "room_peer_rx.h"

namespace {

roompeer::AirKeys Keys(uint32_t cipher)
{
    roompeer::AirKeys k;
    k.cipher = cipher;
    k.key.assign(32, 0x42);
    k.iv.assign(16, 0x24);
    k.aad.assign(16, 0x11);
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static roompeer::H264Depacketizer depay;
    static const roompeer::AirKeys gcm = Keys(roompeer::kAirGcm);
    static const roompeer::AirKeys cbc = Keys(roompeer::kAirCbc);
    (void)roompeer::NackedSeqs(data, size);
    const auto mux = roompeer::ParseMuxId(data, size);
    if (!mux || size < 2) {
        return 0;
    }
    roompeer::RtpView rtp;
    if (!roompeer::ParseRtp(data + 2, size - 2, rtp)) {
        return 0;
    }
    (void)roompeer::AirOpen(mux->flag ? cbc : gcm, rtp.payload, rtp.payloadLen);
    // The payload as a pointer record of the mouse stream: read back, it writes the same bytes.
    if (const auto cursor = roompeer::ParseCursorRecord(rtp.payload, rtp.payloadLen)) {
        (void)roompeer::CursorRecordWellFormed(*cursor);
        const roompeer::Buf again = roompeer::CursorRecordBytes(*cursor);
        if (again.size() != rtp.payloadLen || std::memcmp(again.data(), rtp.payload, again.size()) != 0) {
            __builtin_trap();
        }
    }
    // The payload as if it had opened: the depacketiser sees every form.
    std::vector<roompeer::AccessUnit> units;
    depay.Push(rtp, units);
    if (units.size() > 2) {
        __builtin_trap();  // one packet closes at most the unit before it and its own
    }
    return 0;
}
