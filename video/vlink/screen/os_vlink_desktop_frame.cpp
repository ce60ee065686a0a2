#include "desktop_frame.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "vlink_log.h"

namespace {

std::mutex g_countMutex;
int32_t g_memCount = 0;

void FreeNodeBlock(MemDataNode &node)
{
    free(node.block);
    node.block = nullptr;
    node.aligned = nullptr;
    node.capacity = 0;
}

int32_t RoundHalfAway(double v)
{
    return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

}  // namespace

DesktopFrame::DesktopFrame(DesktopSize size, int32_t stride, uint8_t *data, void *sharedMemory)
    : data_(data), sharedMemory_(sharedMemory), size_(size), stride_(stride)
{
}

DesktopFrame::~DesktopFrame() = default;

void DesktopFrame::CopyPixelsFrom(const uint8_t *src, int32_t srcStride, const DesktopRect &destRect)
{
    if (!DesktopRect::MakeSize(size_).ContainsRect(destRect)) {
        VLINK_ERR("dst Rect is smaller than src Rect");
        return;
    }
    if (src == nullptr || data_ == nullptr || destRect.IsEmpty()) {
        return;
    }
    uint8_t *dest = GetFrameDataAtPos(destRect.top_left());
    const size_t rowBytes = 4 * static_cast<size_t>(destRect.width());
    for (int32_t y = 0; y < destRect.height(); ++y) {
        memcpy(dest, src, rowBytes);
        src += srcStride;
        dest += stride_;
    }
}

void DesktopFrame::CopyPixelsFrom(const DesktopFrame &srcFrame, const DesktopVector &srcPos,
                                  const DesktopRect &destRect)
{
    const DesktopRect from = DesktopRect::MakeXYWH(srcPos.x, srcPos.y, destRect.width(), destRect.height());
    if (!DesktopRect::MakeSize(srcFrame.size()).ContainsRect(from)) {
        VLINK_ERR("dst Rect is smaller than src Rect");
        return;
    }
    CopyPixelsFrom(srcFrame.GetFrameDataAtPos(srcPos), srcFrame.stride(), destRect);
}

bool DesktopFrame::CopyIntersectingPixelsFrom(const DesktopFrame &src, double xScale, double yScale)
{
    DesktopVector offset = src.top_left().Subtract(top_left());
    DesktopRect r = src.rect();
    if (xScale != 1 || yScale != 1) {
        const DesktopVector adjust(RoundHalfAway((xScale - 1) * offset.x), RoundHalfAway((yScale - 1) * offset.y));
        r.Translate(adjust);
        offset = offset.Add(adjust);
    }
    r.IntersectWith(rect());
    if (r.IsEmpty()) {
        return false;
    }
    r.Translate(-top_left().x, -top_left().y);
    CopyPixelsFrom(src, DesktopVector(std::max(0, -offset.x), std::max(0, -offset.y)), r);
    return true;
}

void DesktopFrame::CopyFrameInfoFrom(const DesktopFrame &other)
{
    info1_ = other.info1_;
    info2_ = other.info2_;
    updatedRegion_ = other.updatedRegion_;
    topLeft_ = other.topLeft_;
    infoText_ = other.infoText_;
}

void DesktopFrame::MoveFrameInfoFrom(DesktopFrame *other)
{
    info1_ = other->info1_;
    info2_ = other->info2_;
    updatedRegion_.Swap(other->updatedRegion_);
    topLeft_ = other->topLeft_;
    infoText_ = other->infoText_;
}

MemDataNode *MemPool::GetMem(MemDataNodePool &pool, int32_t size)
{
    if (size < 1 || pool.nodes == nullptr || pool.count <= 0) {
        return nullptr;
    }
    for (int32_t i = 0; i < pool.count; ++i) {
        MemDataNode &node = pool.nodes[i];
        // Claimed before anything else: two threads never take one node.
        bool expected = false;
        if (!node.inUse.compare_exchange_strong(expected, true)) {
            continue;
        }
        std::lock_guard<std::recursive_mutex> lock(node.mutex);
        if (node.block != nullptr && node.capacity < size) {
            FreeNodeBlock(node);
        }
        if (node.block == nullptr) {
            node.block = static_cast<uint8_t *>(malloc(static_cast<size_t>(size) + 16));
            if (node.block == nullptr) {
                node.inUse.store(false);
                return nullptr;
            }
            node.capacity = size;
            const uintptr_t start = reinterpret_cast<uintptr_t>(node.block);
            const uintptr_t aligned = (start + 16) & ~static_cast<uintptr_t>(15);
            node.aligned = node.block + (aligned - start);
            node.aligned[-1] = static_cast<uint8_t>(aligned - start);
        }
        return &node;
    }
    return nullptr;
}

void MemPool::PutMem(MemDataNodePool &pool, MemDataNode *node)
{
    node->inUse.store(false);
    for (int32_t i = 0; i < pool.count; ++i) {
        MemDataNode &n = pool.nodes[i];
        std::lock_guard<std::recursive_mutex> lock(n.mutex);
        if (!n.inUse.load() && n.block != nullptr) {
            FreeNodeBlock(n);
        }
    }
}

MemDataNodePool &BasicDesktopFrame::Pool()
{
    static MemDataNode nodes[kPoolNodes];
    static MemDataNodePool pool{nodes, kPoolNodes};
    return pool;
}

bool BasicDesktopFrame::AddMemCount(int32_t size, bool add)
{
    if (size < kLargeFrameBytes) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_countMutex);
    g_memCount = add ? g_memCount + size : g_memCount - size;
    return true;
}

int32_t BasicDesktopFrame::GetTotalMemCount()
{
    std::lock_guard<std::mutex> lock(g_countMutex);
    return g_memCount;
}

BasicDesktopFrame::BasicDesktopFrame(DesktopSize size) : DesktopFrame(size, size.width * 4, nullptr, nullptr)
{
    init();
}

void BasicDesktopFrame::init()
{
    // The product is checked before it is formed: a size no display has must not wrap around.
    const int64_t bytes = static_cast<int64_t>(size_.width) * size_.height * 4;
    if (size_.width < 0 || size_.height < 0 || bytes > INT32_MAX) {
        VLINK_ERR("frame of %d x %d is too large", size_.width, size_.height);
        allocSize_ = 0;
        return;
    }
    int32_t s = static_cast<int32_t>(bytes);
    const int32_t count = GetTotalMemCount();
    if (count > kMemBudget && s > kLargeFrameBytes) {
        VLINK_ERR("data_ malloc failed! GetMemCount:%d", count);
        allocSize_ = 0;
        return;
    }
    if (s <= 0) {
        VLINK_ERR("allocSize[%d] smaller than 0", s);
        allocSize_ = 0;
        return;
    }
    if (s < kLargeFrameBytes) {
        data_ = new (std::nothrow) uint8_t[static_cast<size_t>(s)];
        allocSize_ = data_ != nullptr ? s : 0;
        return;
    }
    node_ = MemPool::GetMem(Pool(), s);
    if (node_ == nullptr || node_->block == nullptr) {
        VLINK_ERR("data_ malloc failed!");
        node_ = nullptr;
        allocSize_ = 0;
        return;
    }
    data_ = node_->aligned;
    allocSize_ = s;
    AddMemCount(s, true);
}

BasicDesktopFrame::~BasicDesktopFrame()
{
    if (data_ == nullptr) {
        return;
    }
    AddMemCount(allocSize_, false);
    if (node_ == nullptr) {
        delete[] data_;
    } else {
        MemPool::PutMem(Pool(), node_);
        node_ = nullptr;
    }
    data_ = nullptr;
}

BasicDesktopFrame *BasicDesktopFrame::CopyOf(const DesktopFrame &frame)
{
    auto *copy = new (std::nothrow) BasicDesktopFrame(frame.size());
    if (copy == nullptr) {
        return nullptr;
    }
    if (copy->data() == nullptr) {
        delete copy;
        return nullptr;
    }
    const size_t rowBytes = 4 * static_cast<size_t>(frame.size().width);
    for (int32_t y = 0; y < frame.size().height; ++y) {
        memcpy(copy->data() + static_cast<size_t>(y) * copy->stride(),
               frame.data() + static_cast<size_t>(y) * frame.stride(), rowBytes);
    }
    copy->CopyFrameInfoFrom(frame);
    return copy;
}
