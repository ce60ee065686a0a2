/*
 * Frames of the hardware encoder's oneVPL sessions and the surfaces made of them.
 *
 * `FrameAllocator` allocates the frames an encoder or pre-processor asks for. System-memory frames
 * are plain aligned buffers (NV12 or 32-bit RGB); video-memory frames need a GPU device, which
 * this platform does not give the encoder, so they are refused. The allocator also offers oneVPL's
 * allocator callbacks, for a session that is to allocate through it.
 *
 * `SurfaceHandle` holds the surfaces over one allocation: `Dequeue` takes a free one for the
 * caller, `Queue` gives it back, `GetFreeSurface` names one that is neither taken nor locked by the
 * runtime without taking it.
 */
#ifndef FRAME_ALLOCATOR_H
#define FRAME_ALLOCATOR_H

#include <vpl/mfxstructures.h>
#include <vpl/mfxvideo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "libvyra_video_adapt_common_export.h"
#include "osv_graphic_buffer.h"
#include "vid_params_provider.h"

class VYRA_VIDEO_ADAPT_COMMON_API FrameAllocator {
public:
    explicit FrameAllocator(TagMemType memType);
    ~FrameAllocator();
    FrameAllocator(const FrameAllocator &) = delete;
    FrameAllocator &operator=(const FrameAllocator &) = delete;

    /* Allocates the suggested number of frames of the request (at least its minimum, at least
     * one); the response lists their memory ids. */
    mfxStatus AllocFrame(mfxFrameAllocRequest *request, mfxFrameAllocResponse *response);
    /* Frees the frames of a response this allocator gave; the response is emptied. */
    mfxStatus FreeFrame(mfxFrameAllocResponse *response);
    /* Makes the device usable again after a failure: 0 for system memory; -17 (device failed)
     * when the frames need a device this platform cannot give. */
    mfxStatus ResetDevice();
    /* Fills the planes of a frame given by its memory id. */
    mfxStatus LockFrame(mfxMemId mid, mfxFrameData *data) const;

    /* oneVPL's allocator callbacks over this allocator. */
    mfxFrameAllocator *GetNative() { return &m_native; }
    TagMemType GetMemType() const { return m_memType; }
    /* Frames currently allocated. */
    size_t LiveFrames() const;

private:
    struct Frame;

    TagMemType m_memType;
    mfxFrameAllocator m_native;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Frame>> m_frames;
};

class VYRA_VIDEO_ADAPT_COMMON_API SurfaceHandle {
public:
    SurfaceHandle() = default;
    SurfaceHandle(const SurfaceHandle &) = delete;
    SurfaceHandle &operator=(const SurfaceHandle &) = delete;

    /* Surfaces over the frames of a response of `allocator`, their planes filled. */
    mfxStatus Assign(FrameAllocator &allocator, const mfxFrameAllocResponse &response);
    /* Forgets every surface (the frames stay with the allocator's response). */
    void Clear();
    /* The frame info of every surface. */
    void SetSurfaceFrameInfo(const mfxFrameInfo &info);
    /* A free surface, now taken by the caller; null when none is free. */
    mfxFrameSurface1 *Dequeue();
    /* Gives back a surface taken with Dequeue; false for one that is not this handle's. */
    bool Queue(mfxFrameSurface1 *surface);
    /* A surface neither taken nor locked by the runtime, left free; null when none. */
    mfxFrameSurface1 *GetFreeSurface();
    size_t Size() const;
    size_t FreeCount() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<mfxFrameSurface1>> m_surfaces;
    std::vector<bool> m_taken;
};

/* A surface of a SurfaceHandle as the encoder's picture loading sees it: Map gives the planes of
 * its crop rectangle (NV12), the native handle is the oneVPL surface itself. Owns nothing. */
class VYRA_VIDEO_ADAPT_COMMON_API VplGraphicSurface : public GraphicSurface {
public:
    explicit VplGraphicSurface(mfxFrameSurface1 *surface) : m_surface(surface) {}
    ~VplGraphicSurface() override;
    /* 0; -2 without a surface; -3 for a surface that is not NV12 or has no planes. */
    int Map(TagSurfaceImage *image) override;
    int Unmap() override;
    /* The mfxFrameSurface1 (null when none). */
    void *GetNativeHandle() override;

private:
    mfxFrameSurface1 *m_surface;
};

#endif
