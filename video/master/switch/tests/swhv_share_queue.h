// What the road tests around the real switch share: the engine's share queues (made and
// attached as the engine makes them, read and drained as it reads them), the switch's routes as
// main control builds them, and the free count of a switch pool.
#ifndef VIDEO_SWHV_SHARE_QUEUE_H
#define VIDEO_SWHV_SHARE_QUEUE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "swhv_internal.h"
#include "vyra_os_queue.h"
#include "vyra_video_swhv.h"

namespace swhv_share_queue {

inline uint32_t FreeInPool(SwhvHandle pool)
{
    return static_cast<uint32_t>(reinterpret_cast<SwhBufPool *>(pool)->QueHandle->count);
}

// A share queue of `count` buffers, attached by the engine and the video service.
inline uint32_t MakeQueue(uint32_t count)
{
    OsShmQueueDesc desc{};
    desc.sizeClass = 1u;
    desc.count = count;
    uint32_t id = 0;
    EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "engine"), 0);
    EXPECT_EQ(OsShmAdvancedInitQueue(id, "VIDEO"), 0);
    EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
    return id;
}

// Reads every packet in the queue (appended to `out` when given), its buffer freed; how many.
inline size_t Drain(uint32_t id, std::vector<std::vector<uint8_t>> *out = nullptr)
{
    size_t n = 0;
    QueueBuffer *bufs[16];
    uint32_t got;
    while ((got = OsShmAdvancedReadBulkQueue(id, 0u, bufs, 16)) > 0u) {
        for (uint32_t i = 0; i < got; ++i) {
            if (out != nullptr) {
                out->emplace_back(bufs[i]->data, bufs[i]->data + bufs[i]->len);
            }
            (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
        }
        n += got;
    }
    return n;
}

// A route record of main control for the switch's add-channel message.
inline SWHV_ADD_ROUTER Route(uint8_t isLocOrRem, uint8_t rcv, uint8_t snd, uint8_t dir, uint32_t handle,
                             uint8_t protocol)
{
    SWHV_ADD_ROUTER r{};
    r.isLocOrRem = isLocOrRem;
    r.ucStmType = 0u;
    r.ucRcvStrmNo = rcv;
    r.ucSndStrmNo = snd;
    r.ucDir = dir;
    r.ucProtocol = protocol;
    r.ucType = 96u;
    r.uwRate = 1280u;
    r.shareQHandle = handle;
    return r;
}

}  // namespace swhv_share_queue

#endif
