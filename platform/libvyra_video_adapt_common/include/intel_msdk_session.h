/*
 * oneVPL sessions of the hardware encoder, one per (memory kind, channel) key and shared by every
 * encoder of the process that asks for the same key. The factory holds one reference per key; a
 * session ends with its last holder, so closing a key while an encoder still works on its session
 * only makes the next request open a new one.
 */
#ifndef INTEL_MSDK_SESSION_H
#define INTEL_MSDK_SESSION_H

#include <vpl/mfxsession.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "frame_allocator.h"
#include "libvyra_video_adapt_common_export.h"
#include "vid_params_provider.h"

class VYRA_VIDEO_ADAPT_COMMON_API IntelMsdkSession {
public:
    /* Closes the session and its loader. */
    ~IntelMsdkSession();
    IntelMsdkSession(const IntelMsdkSession &) = delete;
    IntelMsdkSession &operator=(const IntelMsdkSession &) = delete;

    mfxSession GetMfxSession() const { return m_session; }
    /* Waits up to waitMs for the operation of syncPoint. */
    mfxStatus SyncOperation(mfxSyncPoint syncPoint, mfxU32 waitMs) const;
    /* The allocator of the session's frames (its memory kind). */
    std::shared_ptr<FrameAllocator> GetAllocator() const { return m_allocator; }
    TagMemType GetMemType() const { return m_memType; }
    uint32_t GetChannel() const { return m_channel; }

    /* A new session on a hardware implementation with an AVC encoder; null when none can be
     * made. */
    static std::shared_ptr<IntelMsdkSession> Open(TagMemType memType, uint32_t channel);

private:
    IntelMsdkSession(TagMemType memType, uint32_t channel, void *loader, mfxSession session);

    TagMemType m_memType;
    uint32_t m_channel;
    void *m_loader;
    mfxSession m_session;
    std::shared_ptr<FrameAllocator> m_allocator;
};

class VYRA_VIDEO_ADAPT_COMMON_API IntelMsdkSessionFactory {
public:
    /* The session of the key, opened on first request; null when it cannot be opened (a later
     * request tries again). */
    static std::shared_ptr<IntelMsdkSession> GetInstance(TagMemType memType, uint32_t channel);
    /* Drops the factory's reference of the key; holders keep theirs. */
    static void CloseInstance(TagMemType memType, uint32_t channel);
    /* Keys the factory holds a session for. */
    static size_t HeldCount();
};

#endif
