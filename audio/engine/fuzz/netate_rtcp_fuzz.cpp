// Feedback packets from the far end: the APP loss report (first byte of the input chooses the
// "S"/"L" or the FEC3 form) and the control pass it drives.
#include "netate_fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    void *inst = netate_fuzz::Fresh(static_cast<uint8_t>(data[0] & 1u));
    if (inst == nullptr) {
        return 0;
    }
    std::vector<uint8_t> pkt(data + 1, data + size);
    int32_t handled = 0;
    JBX_NetATE_Recv_PutRTCP(inst, pkt.data(), static_cast<int32_t>(pkt.size()), &handled);
    JBX_NetATE_Recv_PutRTCP(inst, pkt.data(), static_cast<int32_t>(pkt.size()), &handled);
    return 0;
}
