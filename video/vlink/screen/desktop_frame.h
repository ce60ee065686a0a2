// Desktop images of 32-bit pixels (bytes B, G, R, A): frames that wrap pixels kept elsewhere, and
// frames that own theirs. Frames of 1 MiB and more take their memory from a pool of four
// reusable blocks and are counted against a process-wide budget, so a burst of large frames
// cannot exhaust memory; smaller ones come from the heap.
#ifndef VLINK_DESKTOP_FRAME_H
#define VLINK_DESKTOP_FRAME_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "desktop_geometry.h"
#include "desktop_region.h"

class DesktopFrame {
public:
    // Wraps width x height pixels at data, rows stride bytes apart; owns nothing.
    DesktopFrame(DesktopSize size, int32_t stride, uint8_t *data, void *sharedMemory);
    virtual ~DesktopFrame();
    DesktopFrame(const DesktopFrame &) = delete;
    DesktopFrame &operator=(const DesktopFrame &) = delete;

    uint8_t *data() const { return data_; }
    const DesktopSize &size() const { return size_; }
    int32_t stride() const { return stride_; }
    int32_t allocSize() const { return allocSize_; }
    void *sharedMemory() const { return sharedMemory_; }
    DesktopRegion *mutable_updated_region() { return &updatedRegion_; }
    const DesktopRegion &updated_region() const { return updatedRegion_; }
    const DesktopVector &top_left() const { return topLeft_; }
    void set_top_left(const DesktopVector &p) { topLeft_ = p; }
    DesktopRect rect() const
    {
        return DesktopRect::MakeXYWH(topLeft_.x, topLeft_.y, size_.width, size_.height);
    }
    double scale_factor() const { return 1.0; }
    int64_t captureTime() const { return info1_; }
    void setCaptureTime(int64_t v) { info1_ = v; }
    int64_t captureId() const { return info2_; }
    void setCaptureId(int64_t v) { info2_ = v; }
    const std::string &infoText() const { return infoText_; }
    void setInfoText(const std::string &text) { infoText_ = text; }

    uint8_t *GetFrameDataAtPos(const DesktopVector &pos) const
    {
        return data_ + static_cast<ptrdiff_t>(stride_) * pos.y + 4 * static_cast<ptrdiff_t>(pos.x);
    }

    // Rows of 4 x width bytes from src (rows srcStride apart) into destRect of this frame.
    void CopyPixelsFrom(const uint8_t *src, int32_t srcStride, const DesktopRect &destRect);
    // From srcFrame at srcPos into destRect of this frame.
    void CopyPixelsFrom(const DesktopFrame &srcFrame, const DesktopVector &srcPos, const DesktopRect &destRect);
    // The part of src that overlaps this frame, both placed by their top-left corners; false
    // when they do not overlap.
    bool CopyIntersectingPixelsFrom(const DesktopFrame &src, double xScale, double yScale);

    void CopyFrameInfoFrom(const DesktopFrame &other);
    // As CopyFrameInfoFrom, but the updated region is exchanged: the other's is left empty
    // when this one's was.
    void MoveFrameInfoFrom(DesktopFrame *other);

protected:
    uint8_t *data_;
    DesktopRegion updatedRegion_;
    void *sharedMemory_;
    int32_t allocSize_ = 0;
    DesktopSize size_;
    int32_t stride_;
    int64_t info1_ = 0;
    DesktopVector topLeft_;
    int64_t info2_ = 0;
    std::string infoText_;
};

// One reusable block of the large-frame pool.
struct MemDataNode {
    uint8_t *aligned = nullptr;  // 16-byte aligned, 1..16 bytes past block; that distance in aligned[-1]
    uint8_t *block = nullptr;
    int32_t capacity = 0;
    std::atomic<bool> inUse{false};
    std::recursive_mutex mutex;
};

struct MemDataNodePool {
    MemDataNode *nodes;
    int32_t count;
};

class MemPool {
public:
    // A node reserved for the caller with a block of at least size bytes, or null.
    static MemDataNode *GetMem(MemDataNodePool &pool, int32_t size);
    // Gives the node back and frees the block of every node no frame holds.
    static void PutMem(MemDataNodePool &pool, MemDataNode *node);
};

class BasicDesktopFrame : public DesktopFrame {
public:
    // Frames of this many bytes and more come from the pool and are counted.
    static constexpr int32_t kLargeFrameBytes = 1048576;
    // Large frames get no memory while the count is above this (twelve 2560 x 1440 frames).
    static constexpr int32_t kMemBudget = 176947200;
    static constexpr int32_t kPoolNodes = 4;

    explicit BasicDesktopFrame(DesktopSize size);
    ~BasicDesktopFrame() override;

    // A caller-owned copy of pixels and frame information, or null without memory.
    static BasicDesktopFrame *CopyOf(const DesktopFrame &frame);

    // Large frames' bytes: counted when size is 1 048 576 or more; returns whether it counted.
    static bool AddMemCount(int32_t size, bool add);
    static int32_t GetTotalMemCount();
    // The pool of large frames (the tests look at its nodes).
    static MemDataNodePool &Pool();

private:
    void init();

    MemDataNode *node_ = nullptr;
};

#endif
