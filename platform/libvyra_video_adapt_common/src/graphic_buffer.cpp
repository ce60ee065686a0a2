// The reference-counted frame buffer.
#include <cstring>
#include <new>

#include "adapt_internal.h"

namespace {

// A buffer's pixels come from memory it allocates, memory the caller hands in, or a surface.
// AdaptLayout turns a format and a size into strides, plane offsets and a byte count, and InitOwn
// allocates and fills in the planes from that result. The reference count is atomic and needs no
// lock; the mutex covers the description, the plane addresses and the release target. When
// DecreaseRef takes the count from 1 to 0, the buffer goes to its release target, which decides
// what becomes of it.
std::atomic<uint32_t> g_liveBuffers{0};

} // namespace

// Returns false for a side of 0, a side above kMaxSide or a format without a case below. The
// layout is reset first, so planes that a format does not set keep their defaults.
bool AdaptLayout(uint32_t format, uint32_t width, uint32_t height, AdaptPlaneLayout *layout)
{
    *layout = AdaptPlaneLayout{};
    if (width == 0 || height == 0 || width > OsvGraphicBuffer::kMaxSide || height > OsvGraphicBuffer::kMaxSide) {
        return false;
    }
    // Sides are bounded, so the products below fit in 64 bits and in size_t.
    size_t w = width;
    size_t h = height;
    switch (format) {
    case VLINK_FORMAT_I420: {
        // Chroma sides round up, so an odd picture keeps its last column and row: 5x3 gives 3x2
        // chroma planes, offsets 0, 15 and 21, and 27 bytes in all.
        size_t cw = (w + 1) / 2;
        size_t ch = (h + 1) / 2;
        layout->stride[0] = width;
        layout->stride[1] = layout->stride[2] = static_cast<uint32_t>(cw);
        layout->offset[0] = 0;
        layout->offset[1] = w * h;
        layout->offset[2] = w * h + cw * ch;
        layout->bytes = w * h + 2 * cw * ch;
        return true;
    }
    case VLINK_FORMAT_ARGB:
        layout->stride[0] = width * 4;
        layout->bytes = w * h * 4;
        return true;
    case VLINK_FORMAT_BGR24:
        layout->stride[0] = width * 3;
        layout->bytes = w * h * 3;
        return true;
    case VLINK_FORMAT_VCAM_OUTPUT:
        // Packed YUY2, 2 bytes a pixel; a JPEG picture of the same size fits in it in practice.
        layout->stride[0] = ((width + 1) & ~1u) * 2;
        // The stride covers whole pixel pairs: width 5 is rounded to 6, giving 12 bytes a row and
        // 36 bytes for 3 rows.
        layout->bytes = static_cast<size_t>(layout->stride[0]) * h;
        return true;
    default:
        return false;
    }
}

GraphicSurface::~GraphicSurface() = default;

OsvGraphicBuffer::OsvGraphicBuffer(uint32_t width, uint32_t height, VyraVideoVlinkFormat format, bool hardware,
                                   bool clear)
{
    // Counted before the allocation is tried, so LiveCount includes buffers whose allocation
    // failed; the destructor takes one off in either case.
    g_liveBuffers.fetch_add(1, std::memory_order_relaxed);
    (void)hardware;
    InitOwn(width, height, height, format, clear);
}

OsvGraphicBuffer::OsvGraphicBuffer(uint32_t width, uint32_t height, uint32_t allocHeight, VyraVideoVlinkFormat format,
                                   bool hardware, bool clear)
{
    g_liveBuffers.fetch_add(1, std::memory_order_relaxed);
    (void)hardware;
    // An allocHeight below the picture height is raised to it, so the memory has room for at least
    // the picture.
    InitOwn(width, height, allocHeight < height ? height : allocHeight, format, clear);
}

// Wraps memory that the destructor will not free, since only InitOwn sets m_ownsMemory. No planes
// are laid out until SetImageInfo or SetImageAddr is called. A size of 0 means the size is unknown
// and turns off the check in SetImageInfo.
OsvGraphicBuffer::OsvGraphicBuffer(void *data, uint32_t size)
    : m_data(static_cast<uint8_t *>(data)), m_capacity(size), m_allocSuccess(data != nullptr)
{
    g_liveBuffers.fetch_add(1, std::memory_order_relaxed);
}

OsvGraphicBuffer::OsvGraphicBuffer(GraphicSurface *surface) : m_allocSuccess(surface != nullptr), m_surface(surface)
{
    g_liveBuffers.fetch_add(1, std::memory_order_relaxed);
}

OsvGraphicBuffer::~OsvGraphicBuffer()
{
    uint32_t refs = m_refCount.load(std::memory_order_acquire);
    if (refs != 0) {
        ADAPT_WARN("OsvGraphicBuffer destroyed with %u references held", refs);
    }
    if (m_ownsMemory) {
        delete[] m_data;
    }
    g_liveBuffers.fetch_sub(1, std::memory_order_relaxed);
}

// Size and format are stored before anything can fail, so a failed buffer still reports them;
// m_allocSuccess is set only once the memory is there. It runs from the constructors, before the
// buffer is shared, and so takes no lock.
void OsvGraphicBuffer::InitOwn(uint32_t width, uint32_t height, uint32_t allocHeight, VyraVideoVlinkFormat format,
                               bool clear)
{
    AdaptPlaneLayout layout;
    m_info.width = width;
    m_info.height = height;
    m_info.format = format;
    m_allocHeight = allocHeight;
    if (!AdaptLayout(format, width, allocHeight, &layout)) {
        ADAPT_ERR("OsvGraphicBuffer: no memory for width[%u] height[%u] format[%u]", width, allocHeight, format);
        return;
    }
    m_data = new (std::nothrow) uint8_t[layout.bytes];
    if (m_data == nullptr) {
        ADAPT_ERR("OsvGraphicBuffer: allocation of %zu bytes failed", layout.bytes);
        return;
    }
    m_ownsMemory = true;
    m_capacity = layout.bytes;
    m_allocSuccess = true;
    m_info.size = static_cast<uint32_t>(layout.bytes);
    for (int i = 0; i < 3; ++i) {
        m_info.stride[i] = layout.stride[i];
        // A stride of 0 marks a plane the format does not have: packed formats get one address and
        // null for the rest.
        m_addr.addr[i] = layout.stride[i] != 0 ? m_data + layout.offset[i] : nullptr;
    }
    if (clear) {
        // Black in I420 is luma 0 with chroma 128; zeros in the chroma planes would show green.
        // offset[1] is where luma ends, so the two fills cover the whole block.
        if (format == VLINK_FORMAT_I420) {
            std::memset(m_data, 0, layout.offset[1]);
            std::memset(m_data + layout.offset[1], 128, layout.bytes - layout.offset[1]);
        } else {
            std::memset(m_data, 0, layout.bytes);
        }
    }
}

// Planes over the memory as the description lays them out: I420 rows of stride 0, then the U
// and V planes of the chroma strides over the rows the memory has room for.
void OsvGraphicBuffer::LayOutPlanes()
{
    m_addr = OsvGraphicBufferAddr{};
    if (m_data == nullptr) {
        return;
    }
    m_addr.addr[0] = m_data;
    if (m_info.format == VLINK_FORMAT_I420) {
        // The larger height is used because InitOwn placed chroma after the allocated rows: with
        // 1088 rows allocated and a 1080 picture described, U still starts at stride[0] * 1088.
        size_t h = m_allocHeight > m_info.height ? m_allocHeight : m_info.height;
        size_t ch = (h + 1) / 2;
        m_addr.addr[1] = m_data + static_cast<size_t>(m_info.stride[0]) * h;
        m_addr.addr[2] = m_addr.addr[1] + static_cast<size_t>(m_info.stride[1]) * ch;
    }
}

void OsvGraphicBuffer::IncreaseRef()
{
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void OsvGraphicBuffer::DecreaseRef()
{
    uint32_t refs = m_refCount.load(std::memory_order_relaxed);
    do {
        // A plain subtraction at 0 would wrap to the largest uint32_t. A failed exchange reloads
        // refs, so this check runs again on the fresh value.
        if (refs == 0) {
            ADAPT_ERR("OsvGraphicBuffer DecreaseRef without a reference");
            return;
        }
    } while (!m_refCount.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    // refs still holds the count from before the exchange: 3 means two references remain, 1 means
    // this call dropped the last.
    if (refs != 1) {
        return;
    }
    // The last reference: the target is taken out first, so the buffer holds its producer no
    // longer than it is referenced, and the producer may recycle or delete the buffer in the
    // call (nothing of the buffer is touched after it).
    std::shared_ptr<OsvReleaseBase<OsvGraphicBuffer>> target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target.swap(m_target);
    }
    if (target) {
        target->ReleaseBufferDeal(this);
    }
}

bool OsvGraphicBuffer::IsAvailable() const
{
    // Acquire pairs with the release in DecreaseRef: a thread that sees 0 here also sees what the
    // former holders wrote before letting go.
    return m_refCount.load(std::memory_order_acquire) == 0;
}

uint32_t OsvGraphicBuffer::GetRefCount() const
{
    return m_refCount.load(std::memory_order_acquire);
}

// A target serves one round, because DecreaseRef takes it out on the last release; a recycled
// buffer needs it set again.
void OsvGraphicBuffer::SetReleaseTarget(std::shared_ptr<OsvReleaseBase<OsvGraphicBuffer>> target)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_target = std::move(target);
}

int OsvGraphicBuffer::GetImageInfo(OsvGraphicBufferInfo &info) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    info = m_info;
    return 0;
}

int OsvGraphicBuffer::SetImageInfo(const OsvGraphicBufferInfo &info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Memory of a known size must hold the picture the description claims.
    if (m_data != nullptr && m_capacity != 0 && info.size > m_capacity) {
        ADAPT_ERR("SetImageInfo: size[%u] exceeds the buffer's %zu bytes", info.size, m_capacity);
        return 1;
    }
    m_info = info;
    // Addresses given through SetImageAddr win: a later description changes m_info but leaves
    // those planes alone.
    if (!m_ownAddr) {
        LayOutPlanes();
    }
    return 0;
}

int OsvGraphicBuffer::GetImageAddr(OsvGraphicBufferAddr &addr) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copied even when the result is 1; the caller then finds a null first plane.
    addr = m_addr;
    return m_addr.addr[0] != nullptr ? 0 : 1;
}

int OsvGraphicBuffer::SetImageAddr(const OsvGraphicBufferAddr &addr)
{
    if (addr.addr[0] == nullptr) {
        ADAPT_ERR("SetImageAddr: no plane address");
        return 1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_addr = addr;
    m_addr.addr[3] = nullptr;
    m_ownAddr = true;
    return 0;
}

uint32_t OsvGraphicBuffer::GetCapacity() const
{
    return static_cast<uint32_t>(m_capacity);
}

void *OsvGraphicBuffer::GetBufHandle() const
{
    return m_surface != nullptr ? m_surface->GetNativeHandle() : nullptr;
}

uint32_t OsvGraphicBuffer::GetWidth() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info.width;
}

uint32_t OsvGraphicBuffer::GetHeight() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info.height;
}

uint32_t OsvGraphicBuffer::LiveCount()
{
    return g_liveBuffers.load(std::memory_order_relaxed);
}
