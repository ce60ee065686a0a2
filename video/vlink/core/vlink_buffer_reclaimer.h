#ifndef VLINK_BUFFER_RECLAIMER_H
#define VLINK_BUFFER_RECLAIMER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "osv_graphic_buffer.h"

// The release target of the buffers a node hands on. It knows which buffers are out (handed on,
// last release not yet arrived) and takes over the buffers the node lets go of while they are
// out, deleting each on its last release: a consumer such as the engine's encoder may hold a frame
// longer than the pool, or the node, that made it. Memory the buffers describe can be given to it
// as well; it is freed when the last of them has come back.
class VlinkBufferReclaimer : public OsvReleaseBase<OsvGraphicBuffer>,
                              public std::enable_shared_from_this<VlinkBufferReclaimer> {
public:
    ~VlinkBufferReclaimer() override;
    void ReleaseBufferDeal(OsvGraphicBuffer *buffer) override;
    // Before a buffer is handed on: it is out until its last release comes back.
    void MarkOut(OsvGraphicBuffer *buffer);
    // No holder and no release on its way.
    bool IsFree(OsvGraphicBuffer *buffer);
    // The node gives the buffer up: deleted now when free, else on its last release.
    void Adopt(OsvGraphicBuffer *buffer);
    // new[] memory freed once no buffer names this object any more.
    void AdoptMemory(uint8_t *block);
    size_t OrphanCount();

private:
    std::mutex m_mutex;
    std::set<OsvGraphicBuffer *> m_out;
    std::set<OsvGraphicBuffer *> m_orphans;
    std::vector<uint8_t *> m_memory;
};

#endif
