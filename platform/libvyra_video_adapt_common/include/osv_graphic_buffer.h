/*
 * The frame buffer every picture of the capture graph and the encoders travels in, and the
 * records that describe it.
 *
 * A buffer either owns its memory (made with a size and a format), or wraps memory or a surface
 * that its maker keeps and frees; the wrapper never frees them. Every holder of a buffer holds one
 * reference: IncreaseRef when it takes the buffer, DecreaseRef when it lets go. The DecreaseRef
 * that drops the last reference calls the release target's ReleaseBufferDeal on the dropping
 * thread, and only then lets go of the target, so a producer that keeps a pool of buffers naming
 * it as their target is kept alive by its buffers only while one of them is held downstream.
 *
 * This header is C++: the engine, the capture graph, the plug-ins and this library are built by
 * the same compiler and standard library.
 */
#ifndef OSV_GRAPHIC_BUFFER_H
#define OSV_GRAPHIC_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <atomic>

#include "libvyra_video_adapt_common_export.h"

/* Pixel formats of a frame. */
enum VyraVideoVlinkFormat : uint32_t {
    VLINK_FORMAT_I420 = 0,        /* planar Y, U, V, chroma halved both ways */
    VLINK_FORMAT_VCAM_OUTPUT = 9, /* the virtual camera's packed output (YUY2 or a JPEG picture) */
    VLINK_FORMAT_ARGB = 12,       /* 32-bit, stored as the bytes B, G, R, A */
    VLINK_FORMAT_BGR24 = 15,      /* packed 24-bit, stored as the bytes B, G, R */
};

/* Where a frame's pixels live (the memory-kind word of the description). */
enum OsvSurfaceType : uint32_t {
    OSV_SURFACE_SYSTEM_MEMORY = 0,
    OSV_SURFACE_VIDEO_MEMORY = 1,     /* a surface of the encoder's device */
    OSV_SURFACE_MAPPABLE = 2,         /* a graphics surface that can be mapped */
    OSV_SURFACE_MAPPABLE_SHARED = 3,  /* a shared graphics surface that can be mapped */
};

/* A frame's description: 64 bytes, little-endian, every other byte 0. */
struct OsvGraphicBufferInfo {
    uint32_t width;        /* 0: pixels */
    uint32_t height;       /* 4: pixels */
    uint32_t stride[3];    /* 8, 12, 16: bytes per row of planes 0, 1 and 2 */
    uint32_t size;         /* 20: image bytes */
    uint32_t reserved0;    /* 24 */
    uint32_t format;       /* 28: VyraVideoVlinkFormat */
    uint32_t rotation;     /* 32: degrees, 0, 90, 180 or 270 */
    uint8_t isGdiFrame;    /* 36: 1 in frames of the GDI capturer (rows bottom-up with rotation 180) */
    uint8_t reserved1[3];  /* 37 */
    uint32_t reserved2;    /* 40 */
    uint32_t memType;      /* 44: OsvSurfaceType; non-zero marks a hardware surface */
    uint8_t isRepeat;      /* 48: the frame repeats the previous image */
    uint8_t keepSurface;   /* 49: the encoder keeps the surface; the producer does not take it back */
    uint8_t fromScreen;    /* 50: the frame shows a captured screen (no camera, no smoothing wanted) */
    uint8_t reserved3[13]; /* 51 */
};
static_assert(sizeof(OsvGraphicBufferInfo) == 64, "frame description is 64 bytes");
static_assert(offsetof(OsvGraphicBufferInfo, width) == 0, "width");
static_assert(offsetof(OsvGraphicBufferInfo, height) == 4, "height");
static_assert(offsetof(OsvGraphicBufferInfo, stride) == 8, "stride 0");
static_assert(offsetof(OsvGraphicBufferInfo, stride) + sizeof(uint32_t) == 12, "stride 1");
static_assert(offsetof(OsvGraphicBufferInfo, stride) + 2 * sizeof(uint32_t) == 16, "stride 2");
static_assert(offsetof(OsvGraphicBufferInfo, size) == 20, "size");
static_assert(offsetof(OsvGraphicBufferInfo, reserved0) == 24, "word 24");
static_assert(offsetof(OsvGraphicBufferInfo, format) == 28, "format");
static_assert(offsetof(OsvGraphicBufferInfo, rotation) == 32, "rotation");
static_assert(offsetof(OsvGraphicBufferInfo, isGdiFrame) == 36, "GDI byte");
static_assert(offsetof(OsvGraphicBufferInfo, reserved2) == 40, "word 40");
static_assert(offsetof(OsvGraphicBufferInfo, memType) == 44, "memory kind");
static_assert(offsetof(OsvGraphicBufferInfo, isRepeat) == 48, "repeat byte");
static_assert(offsetof(OsvGraphicBufferInfo, keepSurface) == 49, "keep-surface byte");
static_assert(offsetof(OsvGraphicBufferInfo, fromScreen) == 50, "screen byte");

/* Plane addresses: Y, U, V (for NV12 the interleaved UV in the second) and a fourth, null. */
struct OsvGraphicBufferAddr {
    uint8_t *addr[4];
};
static_assert(sizeof(OsvGraphicBufferAddr) == 4 * sizeof(void *), "four native addresses");

/* A mapped surface: its size, row pitch in bytes and its luma and chroma planes. */
struct TagSurfaceImage {
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
    uint8_t *y;
    uint8_t *uv;
};

/* A picture in device memory. The encoder's allocator makes them; frames may wrap one. */
class VYRA_VIDEO_ADAPT_COMMON_API GraphicSurface {
public:
    virtual ~GraphicSurface();
    /* Makes the pixels reachable: 0, or a negative code. */
    virtual int Map(TagSurfaceImage *image) = 0;
    virtual int Unmap() = 0;
    /* The device's own handle of the surface. */
    virtual void *GetNativeHandle() = 0;
};

/* What a buffer calls when its last reference is dropped. Every graph node implements it. */
template <typename T>
class OsvReleaseBase {
public:
    virtual ~OsvReleaseBase() = default;
    virtual void ReleaseBufferDeal(T *buffer) = 0;
};

class VYRA_VIDEO_ADAPT_COMMON_API OsvGraphicBuffer {
public:
    /* Largest width or height a buffer of its own memory is made for. */
    static constexpr uint32_t kMaxSide = 16384;

    /* A buffer with memory of its own for width x height pixels of format; allocHeight rows are
     * reserved (at least height; encoders ask for the height rounded up to 16). hardware asks for
     * a device surface: until the encoder's allocator is in, the memory is system memory either
     * way. clear fills the picture black. Whether the memory came is IsAllocSuccess(). */
    OsvGraphicBuffer(uint32_t width, uint32_t height, VyraVideoVlinkFormat format, bool hardware, bool clear);
    OsvGraphicBuffer(uint32_t width, uint32_t height, uint32_t allocHeight, VyraVideoVlinkFormat format,
                     bool hardware = false, bool clear = false);
    /* Wraps size bytes at data (size 0: as many as the description set later says). */
    OsvGraphicBuffer(void *data, uint32_t size);
    /* Wraps a device surface. */
    explicit OsvGraphicBuffer(GraphicSurface *surface);
    virtual ~OsvGraphicBuffer();

    OsvGraphicBuffer(const OsvGraphicBuffer &) = delete;
    OsvGraphicBuffer &operator=(const OsvGraphicBuffer &) = delete;

    bool IsAllocSuccess() const { return m_allocSuccess; }

    /* References: one per holder. A DecreaseRef without a reference held is refused. */
    void IncreaseRef();
    void DecreaseRef();
    /* True when no reference is held. */
    bool IsAvailable() const;
    uint32_t GetRefCount() const;
    /* The object whose ReleaseBufferDeal the last DecreaseRef calls; held until then. */
    void SetReleaseTarget(std::shared_ptr<OsvReleaseBase<OsvGraphicBuffer>> target);

    /* 0, or 1 for a description the memory cannot hold. Setting a description of a buffer
     * without plane addresses of their own lays the planes out over the memory. */
    int GetImageInfo(OsvGraphicBufferInfo &info) const;
    int SetImageInfo(const OsvGraphicBufferInfo &info);
    /* 0, or 1 when there are no planes (a surface that is not mapped, no memory). */
    int GetImageAddr(OsvGraphicBufferAddr &addr) const;
    int SetImageAddr(const OsvGraphicBufferAddr &addr);

    uint8_t *GetData() const { return m_data; }
    /* Bytes the memory holds (0 for a wrapper of unknown size: the description's size counts). */
    uint32_t GetCapacity() const;
    GraphicSurface *GetSurface() const { return m_surface; }
    /* The surface's native handle, or null. */
    void *GetBufHandle() const;

    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    uint32_t GetAllocHeight() const { return m_allocHeight; }

    /* The image number of the node the picture came from. */
    void SetSrcImgNo(uint32_t imgNo) { m_srcImgNo.store(imgNo, std::memory_order_relaxed); }
    uint32_t GetSrcImgNo() const { return m_srcImgNo.load(std::memory_order_relaxed); }

    /* Buffers alive in the process (made and not yet destroyed). */
    static uint32_t LiveCount();

    /* Frame kind of a decoded picture; written and read by the decoder. */
    int32_t m_frameType = 0;

private:
    void InitOwn(uint32_t width, uint32_t height, uint32_t allocHeight, VyraVideoVlinkFormat format, bool clear);
    void LayOutPlanes();

    mutable std::mutex m_mutex; /* description, planes, release target */
    OsvGraphicBufferInfo m_info{};
    OsvGraphicBufferAddr m_addr{};
    bool m_ownAddr = false; /* plane addresses set by SetImageAddr */
    std::shared_ptr<OsvReleaseBase<OsvGraphicBuffer>> m_target;
    std::atomic<uint32_t> m_refCount{0};
    std::atomic<uint32_t> m_srcImgNo{0};
    uint8_t *m_data = nullptr;
    size_t m_capacity = 0;
    bool m_ownsMemory = false;
    bool m_allocSuccess = false;
    uint32_t m_allocHeight = 0;
    GraphicSurface *m_surface = nullptr;
};

#endif
