// Received FEC3 packets: the item walk, the parity slots and the restoration. The input is a
// list of packets, each preceded by a two-byte length.
#include "netate_fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    void *inst = netate_fuzz::Fresh(1);
    if (inst == nullptr) {
        return 0;
    }
    static JBX_NETATE_RTP_PACKET out[JBX_NETATE_FEC3_MAX_DEC_OUT];
    size_t pos = 0;
    while (pos + 2 <= size) {
        size_t len = static_cast<size_t>(data[pos] << 8 | data[pos + 1]);
        pos += 2;
        if (len > size - pos) {
            len = size - pos;
        }
        std::vector<uint8_t> pkt(data + pos, data + pos + len);
        JBX_NetATE_Fec3Decode(inst, pkt.data(), static_cast<int32_t>(pkt.size()), out,
                              JBX_NETATE_FEC3_MAX_DEC_OUT);
        pos += len;
    }
    return 0;
}
