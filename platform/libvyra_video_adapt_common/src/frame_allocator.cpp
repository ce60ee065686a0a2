// Frames and surfaces of the hardware encoder's oneVPL sessions.
#include "frame_allocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "adapt_internal.h"

namespace {

// Used twice: rows are padded to a multiple of it, and each frame's memory starts on such an
// address.
constexpr size_t kPitchAlign = 64;
// Upper bound for one request, checked before any memory is taken.
constexpr mfxU16 kMaxFrames = 256;

// Integer division drops the remainder, so a need not be a power of two, only nonzero: (1366 + 63)
// / 64 is 22, giving 1408.
size_t AlignUp(size_t v, size_t a)
{
    return (v + a - 1) / a * a;
}

} // namespace

// One picture in system memory. Its address is the mfxMemId given to the runtime, so a Frame must
// not move; the list holds unique_ptrs and may therefore grow freely.
struct FrameAllocator::Frame {
    mfxU32 fourCC = 0;
    mfxU16 width = 0;
    mfxU16 height = 0;
    size_t pitch = 0;
    uint8_t *data = nullptr;
    size_t size = 0;

    // The memory comes from std::aligned_alloc, so it has to go back through free, not delete.
    ~Frame() { std::free(data); }
};

// oneVPL calls plain C function pointers, so lambdas without captures find the object again
// through pthis. The table holds this object's address: the allocator must stay in place and
// outlive any session using it.
FrameAllocator::FrameAllocator(TagMemType memType) : m_memType(memType), m_native{}
{
    m_native.pthis = this;
    m_native.Alloc = [](mfxHDL pthis, mfxFrameAllocRequest *request, mfxFrameAllocResponse *response) {
        return static_cast<FrameAllocator *>(pthis)->AllocFrame(request, response);
    };
    m_native.Free = [](mfxHDL pthis, mfxFrameAllocResponse *response) {
        return static_cast<FrameAllocator *>(pthis)->FreeFrame(response);
    };
    m_native.Lock = [](mfxHDL pthis, mfxMemId mid, mfxFrameData *data) {
        return static_cast<FrameAllocator *>(pthis)->LockFrame(mid, data);
    };
    m_native.Unlock = [](mfxHDL, mfxMemId, mfxFrameData *data) {
        if (data != nullptr) {
            // Frames stay addressable all the time, so unlocking only clears the pointers. In
            // mfxFrameData these members share storage with R, UV or G, and B, so both frame
            // formats are covered.
            data->Y = data->U = data->V = data->A = nullptr;
        }
        return MFX_ERR_NONE;
    };
    m_native.GetHDL = [](mfxHDL, mfxMemId, mfxHDL *) { return MFX_ERR_UNSUPPORTED; };
}

FrameAllocator::~FrameAllocator() = default;

// All or nothing: frames gather in a local list and are handed over only once each has its memory.
// An early return frees those made so far and leaves response zeroed.
mfxStatus FrameAllocator::AllocFrame(mfxFrameAllocRequest *request, mfxFrameAllocResponse *response)
{
    if (request == nullptr || response == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    *response = mfxFrameAllocResponse{};
    if (m_memType != MEM_TYPE_SYSTEM || (request->Type & MFX_MEMTYPE_SYSTEM_MEMORY) == 0) {
        ADAPT_ERR("frames of memory kind %u type 0x%x need a GPU device: refused", static_cast<unsigned>(m_memType),
                  static_cast<unsigned>(request->Type));
        return MFX_ERR_UNSUPPORTED;
    }
    const mfxFrameInfo &fi = request->Info;
    if (fi.Width == 0 || fi.Height == 0 || (fi.FourCC != MFX_FOURCC_NV12 && fi.FourCC != MFX_FOURCC_RGB4)) {
        ADAPT_ERR("frame request %ux%u fourcc 0x%x not supported", fi.Width, fi.Height, static_cast<unsigned>(fi.FourCC));
        return MFX_ERR_UNSUPPORTED;
    }
    // The suggested count wins if it is the larger; a request naming neither count still gets one
    // frame.
    mfxU16 count = std::max<mfxU16>({request->NumFrameSuggested, request->NumFrameMin, 1});
    if (count > kMaxFrames) {
        ADAPT_ERR("frame request of %u frames refused", static_cast<unsigned>(count));
        return MFX_ERR_UNSUPPORTED;
    }
    // NV12 chroma is halved both ways, so the sides are made even to give chroma whole rows and
    // pairs.
    const size_t width = AlignUp(fi.Width, 2);
    const size_t height = AlignUp(fi.Height, 2);
    const size_t pitch = AlignUp(fi.FourCC == MFX_FOURCC_RGB4 ? width * 4 : width, kPitchAlign);
    // NV12 adds half the luma size for chroma: 1920 x 1080 has pitch 1920 and takes 3110400 bytes.
    const size_t size = fi.FourCC == MFX_FOURCC_RGB4 ? pitch * height : pitch * height * 3 / 2;
    if (pitch > 0xFFFFFFFFu) {
        return MFX_ERR_UNSUPPORTED;
    }
    std::vector<std::unique_ptr<Frame>> frames;
    for (mfxU16 i = 0; i < count; ++i) {
        std::unique_ptr<Frame> f(new Frame);
        f->fourCC = fi.FourCC;
        f->width = fi.Width;
        f->height = fi.Height;
        f->pitch = pitch;
        f->size = size;
        // aligned_alloc wants a size that is a multiple of the alignment, hence the second
        // rounding; f->size keeps the unrounded value.
        f->data = static_cast<uint8_t *>(std::aligned_alloc(kPitchAlign, AlignUp(size, kPitchAlign)));
        if (f->data == nullptr) {
            ADAPT_ERR("frame memory of %zu bytes not available", size);
            return MFX_ERR_MEMORY_ALLOC;
        }
        std::memset(f->data, 0, size);
        frames.push_back(std::move(f));
    }
    mfxMemId *mids = new mfxMemId[count];
    // Taken only now, so that allocating and clearing the frames does not hold up LockFrame in
    // other threads.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (mfxU16 i = 0; i < count; ++i) {
        mids[i] = frames[i].get();
        m_frames.push_back(std::move(frames[i]));
    }
    // The id array now belongs to the response, and FreeFrame deletes it.
    response->mids = mids;
    response->NumFrameActual = count;
    response->AllocId = request->AllocId;
    return MFX_ERR_NONE;
}

// Releases what it recognises and carries on past unknown ids, reporting them at the end. Pointers
// obtained from LockFrame die here, so surfaces built on these frames must be out of use first. A
// second call with the same response finds mids null and does nothing.
mfxStatus FrameAllocator::FreeFrame(mfxFrameAllocResponse *response)
{
    if (response == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    mfxStatus st = MFX_ERR_NONE;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (mfxU16 i = 0; response->mids != nullptr && i < response->NumFrameActual; ++i) {
            auto it = std::find_if(m_frames.begin(), m_frames.end(),
                                   [&](const std::unique_ptr<Frame> &f) { return f.get() == response->mids[i]; });
            if (it == m_frames.end()) {
                st = MFX_ERR_INVALID_HANDLE; // not one of ours: left alone
                continue;
            }
            m_frames.erase(it);
        }
    }
    delete[] response->mids;
    response->mids = nullptr;
    response->NumFrameActual = 0;
    return st;
}

mfxStatus FrameAllocator::ResetDevice()
{
    if (m_memType == MEM_TYPE_SYSTEM) {
        return MFX_ERR_NONE;
    }
    ADAPT_WARN("no GPU device for memory kind %u", static_cast<unsigned>(m_memType));
    return MFX_ERR_DEVICE_FAILED;
}

// Looks mid up by address without following it, so a stale or foreign id gives an error. The mutex
// covers only the lookup: the pointers written to data stay valid until FreeFrame.
mfxStatus FrameAllocator::LockFrame(mfxMemId mid, mfxFrameData *data) const
{
    if (data == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_frames.begin(), m_frames.end(),
                           [&](const std::unique_ptr<Frame> &f) { return f.get() == mid; });
    if (it == m_frames.end()) {
        return MFX_ERR_INVALID_HANDLE;
    }
    const Frame &f = **it;
    // oneVPL splits the pitch into 16-bit halves: 80000 is stored as high 1 and low 14464, and Map
    // joins them again.
    data->PitchHigh = static_cast<mfxU16>(f.pitch >> 16);
    data->PitchLow = static_cast<mfxU16>(f.pitch & 0xFFFF);
    if (f.fourCC == MFX_FOURCC_NV12) {
        data->Y = f.data;
        // Chroma starts after the padded luma rows. The height must be rounded exactly as in
        // AllocFrame, or the two would disagree on the place.
        data->UV = f.data + f.pitch * AlignUp(f.height, 2);
        data->V = data->UV + 1;
        data->A = nullptr;
    } else {
        // RGB4 lies in memory as B, G, R, A, so the four pointers are one byte apart.
        data->B = f.data;
        data->G = f.data + 1;
        data->R = f.data + 2;
        data->A = f.data + 3;
    }
    return MFX_ERR_NONE;
}

size_t FrameAllocator::LiveFrames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames.size();
}

// Builds the new list aside, so a failure leaves the old surfaces in place. Info is still zero
// afterwards: SetSurfaceFrameInfo has to follow before Map can accept a surface.
mfxStatus SurfaceHandle::Assign(FrameAllocator &allocator, const mfxFrameAllocResponse &response)
{
    std::vector<std::unique_ptr<mfxFrameSurface1>> surfaces;
    for (mfxU16 i = 0; response.mids != nullptr && i < response.NumFrameActual; ++i) {
        std::unique_ptr<mfxFrameSurface1> s(new mfxFrameSurface1{});
        s->Data.MemId = response.mids[i];
        mfxStatus st = allocator.LockFrame(response.mids[i], &s->Data);
        if (st != MFX_ERR_NONE) {
            return st;
        }
        surfaces.push_back(std::move(s));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Destroys the earlier surfaces, and with them any pointer Dequeue or GetFreeSurface gave out.
    m_surfaces = std::move(surfaces);
    m_taken.assign(m_surfaces.size(), false);
    return MFX_ERR_NONE;
}

void SurfaceHandle::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_surfaces.clear();
    m_taken.clear();
}

void SurfaceHandle::SetSurfaceFrameInfo(const mfxFrameInfo &info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &s : m_surfaces) {
        s->Info = info;
    }
}

mfxFrameSurface1 *SurfaceHandle::Dequeue()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_surfaces.size(); ++i) {
        // Two marks must both be clear: m_taken is this pool's own, while Data.Locked is raised by
        // the runtime as long as it still uses the frame.
        if (!m_taken[i] && m_surfaces[i]->Data.Locked == 0) {
            m_taken[i] = true;
            return m_surfaces[i].get();
        }
    }
    return nullptr;
}

// Ends the caller's hold only. If the runtime still has the surface locked, Dequeue goes on
// skipping it. False means the pointer is not from this pool.
bool SurfaceHandle::Queue(mfxFrameSurface1 *surface)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_surfaces.size(); ++i) {
        if (m_surfaces[i].get() == surface) {
            m_taken[i] = false;
            return true;
        }
    }
    return false;
}

// Unlike Dequeue it reserves nothing, so two calls in a row can return the same surface.
mfxFrameSurface1 *SurfaceHandle::GetFreeSurface()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_surfaces.size(); ++i) {
        if (!m_taken[i] && m_surfaces[i]->Data.Locked == 0) {
            return m_surfaces[i].get();
        }
    }
    return nullptr;
}

size_t SurfaceHandle::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_surfaces.size();
}

// A snapshot: the runtime can change Locked at any moment without taking this mutex.
size_t SurfaceHandle::FreeCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (size_t i = 0; i < m_surfaces.size(); ++i) {
        n += (!m_taken[i] && m_surfaces[i]->Data.Locked == 0) ? 1 : 0;
    }
    return n;
}

VplGraphicSurface::~VplGraphicSurface() = default;

// Describes the visible part of an NV12 surface whose data pointers are already set. Returns 0 or
// an mfx error, and leaves image untouched on error.
int VplGraphicSurface::Map(TagSurfaceImage *image)
{
    if (m_surface == nullptr || image == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    const mfxFrameInfo &fi = m_surface->Info;
    const mfxFrameData &d = m_surface->Data;
    const uint32_t pitch = (static_cast<uint32_t>(d.PitchHigh) << 16) | d.PitchLow;
    if (fi.FourCC != MFX_FOURCC_NV12 || d.Y == nullptr || d.UV == nullptr || pitch == 0) {
        return MFX_ERR_UNSUPPORTED;
    }
    // A crop size of 0 means none was set, so the full side is used.
    image->width = fi.CropW != 0 ? fi.CropW : fi.Width;
    image->height = fi.CropH != 0 ? fi.CropH : fi.Height;
    image->pitch = pitch;
    image->y = d.Y + static_cast<size_t>(fi.CropY) * pitch + fi.CropX;
    // UV rows are half as many, so CropY is halved, but each row is as many bytes wide as luma, so
    // CropX is not. It is made even to start on a U byte: crop (3, 8) starts at row 4, byte 2.
    image->uv = d.UV + static_cast<size_t>(fi.CropY / 2) * pitch + (fi.CropX & ~1u);
    return 0;
}

// Map only computes pointers and locks nothing, so there is nothing to undo.
int VplGraphicSurface::Unmap()
{
    return 0;
}

void *VplGraphicSurface::GetNativeHandle()
{
    return m_surface;
}
