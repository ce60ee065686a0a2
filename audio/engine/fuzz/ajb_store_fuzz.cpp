// The adaptive buffer's packet store on arbitrary received sequence numbers, timestamps and
// payload types, with takes and out-of-order terms between them. Each record is 8 bytes:
// op, payload type, sequence number (2), timestamp (4). The store must stay ordered by
// timestamp with its count right, and free every packet exactly once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "jbx_jb_delay.h"
#include "jbx_jb_store.h"

namespace {

std::set<void *> g_live;

void FreePacket(void *p)
{
    if (g_live.erase(p) != 1u) {
        abort(); /* freed twice or never made */
    }
    std::free(p);
}

void CheckOrder(const JbxPacketStore &store)
{
    int16_t n = 0;
    for (const JbxPacket *p = store.newest; p != nullptr; p = p->pstStoreOlder) {
        // Timestamps compare on the wrap: each packet is newer than the one after it, or exactly
        // half the circle away, where neither is newer and either order is right.
        if (p->pstStoreOlder != nullptr) {
            const uint32_t ahead = p->ulTimestamp - p->pstStoreOlder->ulTimestamp;
            if (ahead == 0u || ahead > 0x80000000u) {
                abort();
            }
        }
        ++n;
    }
    if (n != store.count) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    JbxRateObj rate{};
    rate.ulRate = 8000u * (1u + input[0] % 6u);
    rate.ulPacketTime = rate.ulRate / 50u;
    JbxPacketStore store{};
    JBX_JB_PM_Init(&store, static_cast<uint16_t>(100u + input[0] * 16u), &rate, FreePacket);
    const int32_t mode = (input[0] & 0x80u) != 0u ? JBX_JB_MODE_FIXED : JBX_JB_MODE_ADAPTIVE;
    for (size_t at = 1; at + 8u <= size; at += 8) {
        const uint8_t *r = input + at;
        const uint8_t op = r[0] % 4u;
        if (op == 0u || op == 1u) {
            auto *p = static_cast<JbxPacket *>(std::calloc(1, sizeof(JbxPacket)));
            g_live.insert(p);
            p->ucPayloadType = r[1] & 0x7Fu;
            p->usSeqNum = static_cast<uint16_t>(r[2] << 8 | r[3]);
            std::memcpy(&p->ulTimestamp, r + 4, 4);
            JBX_JB_PM_StorePacket(&store, mode, p);
        } else if (op == 2u) {
            JbxPacket *p = JBX_JB_PM_TakePacket(&store, mode, r[1]);
            if (p != nullptr) {
                rate.ulNewlyUsedTs = p->ulTimestamp + rate.ulPacketTime;
                FreePacket(p);
            } else if ((r[2] & 1u) != 0u) {
                store.force = 1;
            }
        } else {
            JBX_JB_PM_SetNetOutOfOrder(&store, r[1]);
            JBX_JB_PM_SetOutOfOrderThreshold(&store, r[2] % 16);
        }
        CheckOrder(store);
    }
    JBX_JB_PM_Clear(&store);
    if (!g_live.empty()) {
        abort(); /* a packet was lost */
    }
    return 0;
}
