#include "vlink_buffer_reclaimer.h"

#include "vlink_library.h"

// ---- Reclaimer --------------------------------------------------------------------------------

VlinkBufferReclaimer::~VlinkBufferReclaimer()
{
    // Only reached when no buffer names this object as its target any more: every orphan has
    // come back, and the memory they described is no longer read.
    for (OsvGraphicBuffer *buffer : m_orphans) {
        delete buffer;
    }
    for (uint8_t *block : m_memory) {
        delete[] block;
    }
    // The last picture of the node's pool is gone: what the pool held goes back to the system.
    (void)VlinkReleaseFreedMemory();
}

void VlinkBufferReclaimer::AdoptMemory(uint8_t *block)
{
    if (block != nullptr) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_memory.push_back(block);
    }
}

void VlinkBufferReclaimer::ReleaseBufferDeal(OsvGraphicBuffer *buffer)
{
    bool orphan = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_out.erase(buffer);
        orphan = m_orphans.erase(buffer) != 0;
    }
    if (orphan) {
        delete buffer; // the buffer is not touched by its release after this call
    }
}

void VlinkBufferReclaimer::MarkOut(OsvGraphicBuffer *buffer)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_out.insert(buffer);
    }
    buffer->SetReleaseTarget(shared_from_this());
}

bool VlinkBufferReclaimer::IsFree(OsvGraphicBuffer *buffer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_out.count(buffer) == 0 && buffer->IsAvailable();
}

void VlinkBufferReclaimer::Adopt(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_out.count(buffer) != 0) {
            m_orphans.insert(buffer);
            return;
        }
    }
    delete buffer;
}

size_t VlinkBufferReclaimer::OrphanCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_orphans.size();
}
