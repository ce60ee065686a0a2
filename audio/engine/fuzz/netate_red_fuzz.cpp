// Received RED packets: the block-header walk, the rebuilt packets and the reorder queue.
#include "netate_fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    void *inst = netate_fuzz::Fresh(0);
    if (inst == nullptr) {
        return 0;
    }
    std::vector<uint8_t> pkt(data, data + size);
    int32_t red = 0;
    JBX_NetATE_RED_RFC2198Parse(inst, pkt.data(), static_cast<int32_t>(pkt.size()), netate_fuzz::Clock(), &red);
    JBX_NetATE_Recv_PutRTP(inst, pkt.data(), static_cast<int32_t>(pkt.size()), netate_fuzz::Clock(), 1, &red);
    uint8_t out[JBX_NETATE_MAX_PKT];
    int32_t lf[2];
    for (int i = 0; i < 8; ++i) {
        JBX_NetATE_Recv_GetRTP(inst, out, lf);
    }
    return 0;
}
