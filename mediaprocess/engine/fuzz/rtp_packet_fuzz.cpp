// Every parser of the engine's RTP, RTCP, ARQ and "ECEC" packets on any datagram: the first
// input byte chooses the parser, the rest is the datagram, exactly as long as it is. The compound
// walk runs over the whole datagram. Nothing is read past the datagram and no parser claims more
// items than the datagram holds.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vyra_rtp_packet.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096) {
        return 0;
    }
    const std::vector<uint8_t> packet(data + 1, data + size);
    const uint8_t *p = packet.empty() ? nullptr : packet.data();
    const uint32_t len = static_cast<uint32_t>(packet.size());
    RtcpReportRecord report;
    RtcpFeedbackRecord fb;
    int32_t n = 0;
    switch (data[0] % 11u) {
    case 0: {
        RtpHeaderFields h;
        Check(RtpHeaderUnpack(p, len, &h) == (len >= 12 ? 0u : 1u));
        break;
    }
    case 1:
        n = RtcpUnpackSR(p, len, &report);
        Check(n < 0 || 28u + 24u * static_cast<uint32_t>(n) <= len);
        break;
    case 2:
        n = RtcpUnpackRR(p, len, &report);
        Check(n < 0 || 8u + 24u * static_cast<uint32_t>(n) <= len);
        break;
    case 3: {
        uint32_t sender = 0;
        RtcpCtlnItem items[RTCP_MAX_ITEMS];
        n = RtcpUnpackCtln(p, len, &sender, items);
        Check(n < 0 || (n >= 1 && n <= 32 && 12u + 8u * static_cast<uint32_t>(n) <= len));
        break;
    }
    case 4:
        n = RtcpUnpackNack(p, len, &fb);
        Check(n < 0 || (n <= 32 && 12u + 4u * static_cast<uint32_t>(n) <= len));
        break;
    case 5:
        n = RtcpUnpackTmmbx(p, len, &fb);
        Check(n < 0 || (n <= 32 && 12u + 8u * static_cast<uint32_t>(n) <= len));
        for (int32_t k = 0; k < n; ++k) {
            Check(fb.u.tmmb[k].ssrc != 0);
            (void)RtcpTmmbrKbps(fb.u.tmmb[k].word);
        }
        break;
    case 6:
        n = RtcpUnpackPli(p, len, &fb);
        Check(n < 0 || len >= 12);
        break;
    case 7:
        n = RtcpUnpackFir(p, len, &fb);
        Check(n < 0 || len >= 20);
        break;
    case 8: {
        RtpArqInfo info;
        Check(RtpUnpackArq(p, len, &info) != 0 || len == 84);
        break;
    }
    case 9: {
        RtpEcecInfo info;
        Check(RtpUnpackEcec(p, len, &info) != 0 || len == 84);
        break;
    }
    default: {
        // The compound walk: advance by each packet's length, stop at the first 0.
        uint32_t at = 0;
        while (at < len) {
            const uint32_t step = RtcpCheckPacket(p + at, len - at);
            if (step == 0) {
                break;
            }
            Check(step <= len - at && step >= 4);
            at += step;
        }
        break;
    }
    }
    return 0;
}
