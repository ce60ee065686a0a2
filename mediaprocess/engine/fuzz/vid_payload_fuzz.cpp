// A received video packet through the payload inspection: the RTP check, the NAL kinds of both
// codecs, the SEI payload type, the I-frame test, the Reed-Solomon extension and the FEC record
// built from it, and the send stream's priority marking. The first input byte chooses the codec,
// the rest is the packet, held in a block exactly as long as it is, so that any read past its end
// is caught. Every answer stays within what the packet can hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyra_os_queue.h"
#include "vyra_vidproc.h"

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
    const uint32_t codec = (data[0] & 1u) != 0 ? VID_PROTO_H265 : VID_PROTO_H264;
    std::vector<uint8_t> packet(data + 1, data + size);
    QueueBuffer buf;
    std::memset(&buf, 0, sizeof(buf));
    buf.data = packet.empty() ? nullptr : packet.data();
    buf.len = static_cast<uint32_t>(packet.size());
    buf.size = buf.len;

    const uint32_t valid = VidRTPCheck(&buf);
    (void)VidIsIFrame(&buf);
    Check(VidGetH264NalType(&buf) < 32u);
    Check(VidGetH265NalType(&buf) < 64u);
    (void)VidGetH264SeiPt(&buf);
    (void)VidGetH265SeiPt(&buf);
    (void)VidIsSeiPackage(&buf, codec);
    uint8_t out[8];
    uint8_t scratch[32];
    (void)VidGetRtpRsExt(&buf, out, 4, scratch, 11);
    (void)VidGetRtpRsExt(&buf, out, 8, scratch, 17);

    VidSecInfo info;
    VidGetRtpPacketSecInfo(&buf, codec, &info);
    if (info.isSecPkg != 0) {
        // A repair packet's group never spans more than 60 numbers.
        const uint16_t span = static_cast<uint16_t>(info.lastSN - info.firstSN);
        Check(span <= VID_GROUP_SPAN_MAX);
        Check(info.secPt == VID_SEC3_PT || info.secPt == VID_SEC6_PT);
    }
    Check(VidStreamBufferWriteExtra(&buf, &info, sizeof(info)) == 0);
    VidSecInfo back;
    Check(VidReadSecInfo(&buf, &back) == 0 && std::memcmp(&back, &info, sizeof(info)) == 0);

    // The send hook with each layer kind; it writes only inside a packet that passed the check.
    const std::vector<uint8_t> before = packet;
    for (uint8_t kind = 1; kind <= 2; ++kind) {
        const uint8_t extra[3] = {kind, 1, 1};
        Check(VidStreamBufferWriteExtra(&buf, extra, sizeof(extra)) == 0);
        VidSetRtpExtendNriBySvcLayer(0x10100, &buf);
    }
    if (valid != 0) {
        Check(packet == before);
    }
    return 0;
}
