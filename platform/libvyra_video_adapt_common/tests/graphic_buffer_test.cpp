// The frame buffer: its description record byte for byte, its memory, and the reference and
// release-target contract under threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "adapt_internal.h"

namespace {

// Builds the value from single bytes, so it gives the same result on any host: 44 33 22 11 reads
// as 0x11223344. The casts come before the shifts because a byte promotes to int, and 0xA0 shifted
// by 24 would not fit there.
uint32_t LoadLe32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

TEST(GraphicBufferInfo, BytesRoundTripAtTheirOffsets)
{
    OsvGraphicBufferInfo info{};
    // The values differ from each other, and these two also in each of their bytes, so swapped
    // fields or a wrong byte order show up as a mismatch.
    info.width = 0x11223344;
    info.height = 0x01020304;
    info.stride[0] = 1920;
    info.stride[1] = 960;
    info.stride[2] = 961;
    info.size = 0xA0B0C0D0;
    info.format = VLINK_FORMAT_BGR24;
    info.rotation = 270;
    info.isGdiFrame = 1;
    info.memType = OSV_SURFACE_MAPPABLE_SHARED;
    info.isRepeat = 1;
    info.keepSurface = 0x5A;
    uint8_t bytes[64];
    std::memcpy(bytes, &info, sizeof(bytes));
    // Pairs of byte offset and expected word. The three strides sit at 8, 12 and 16 and the size
    // at 20. The entries at 28 and 44 also pin the numbers behind the enum names:
    // VLINK_FORMAT_BGR24 is stored as 15 and OSV_SURFACE_MAPPABLE_SHARED as 3.
    const struct {
        size_t offset;
        uint32_t value;
    } words[] = {{0, 0x11223344}, {4, 0x01020304}, {8, 1920}, {12, 960}, {16, 961}, {20, 0xA0B0C0D0},
                 {24, 0},         {28, 15},         {32, 270}, {40, 0},  {44, 3}};
    for (const auto &w : words) {
        EXPECT_EQ(LoadLe32(bytes + w.offset), w.value) << "offset " << w.offset;
    }
    // These fields are one byte wide, so they are checked singly; the bytes between them and the
    // next field must be zero.
    EXPECT_EQ(bytes[36], 1);
    EXPECT_EQ(bytes[48], 1);
    EXPECT_EQ(bytes[49], 0x5A);
    for (size_t i : {37u, 38u, 39u}) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
    for (size_t i = 50; i < 64; ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }

    // The same bytes read back through a buffer's description.
    OsvGraphicBufferInfo fromBytes;
    std::memcpy(&fromBytes, bytes, sizeof(bytes));
    // 0xA0B0C0D0 >> 20 is 0xA0B, so 2571 bytes stand behind a description that claims far more.
    // The wrapper is made with length 0 and is expected to accept it; the test does not touch the
    // pixels.
    std::vector<uint8_t> memory(0xA0B0C0D0u >> 20);
    OsvGraphicBuffer wrapper(memory.data(), 0);
    ASSERT_EQ(wrapper.SetImageInfo(fromBytes), 0);
    OsvGraphicBufferInfo back;
    ASSERT_EQ(wrapper.GetImageInfo(back), 0);
    EXPECT_EQ(std::memcmp(&back, bytes, sizeof(bytes)), 0);
}

TEST(GraphicBuffer, OwnMemoryIsLaidOutPerFormat)
{
    // In the 17 x 9 I420 case odd sides round up for chroma: stride (17 + 1) / 2 = 9 and (9 + 1) /
    // 2 = 5 rows, so 153 + 2 * 45 = 243 bytes. The BGR24 row is 33 * 3 = 99 bytes with no padding.
    const struct {
        VyraVideoVlinkFormat format;
        uint32_t width, height, allocHeight;
        uint32_t stride0, stride1;
        size_t bytes;
    } cases[] = {
        {VLINK_FORMAT_I420, 1920, 1080, 1088, 1920, 960, 1920u * 1088 * 3 / 2},
        {VLINK_FORMAT_I420, 17, 9, 9, 17, 9, 17u * 9 + 2 * 9 * 5},
        {VLINK_FORMAT_ARGB, 1366, 768, 768, 1366 * 4, 0, 1366u * 768 * 4},
        {VLINK_FORMAT_BGR24, 33, 7, 7, 99, 0, 33u * 7 * 3},
        {VLINK_FORMAT_VCAM_OUTPUT, 33, 7, 7, 68, 0, 68u * 7},
    };
    for (const auto &c : cases) {
        OsvGraphicBuffer buf(c.width, c.height, c.allocHeight, c.format, false, true);
        ASSERT_TRUE(buf.IsAllocSuccess()) << c.format;
        OsvGraphicBufferInfo info;
        OsvGraphicBufferAddr addr;
        ASSERT_EQ(buf.GetImageInfo(info), 0);
        ASSERT_EQ(buf.GetImageAddr(addr), 0);
        EXPECT_EQ(info.width, c.width);
        // The description keeps the visible height, while the size counts the allocated rows: 1080
        // against 1088 in the first case.
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.stride[0], c.stride0);
        EXPECT_EQ(info.stride[1], c.stride1);
        EXPECT_EQ(info.size, c.bytes);
        EXPECT_EQ(buf.GetCapacity(), c.bytes);
        EXPECT_EQ(addr.addr[0], buf.GetData());
        EXPECT_EQ(addr.addr[3], nullptr);
        if (c.format == VLINK_FORMAT_I420) {
            size_t luma = static_cast<size_t>(c.width) * c.allocHeight;
            // The chroma planes start after the allocated rows, not the visible ones. For 1920 x
            // 1080 on 1088 rows the second plane is at 2088960 and the third 960 * 544 bytes
            // later, at 2611200.
            EXPECT_EQ(addr.addr[1], buf.GetData() + luma);
            EXPECT_EQ(addr.addr[2], buf.GetData() + luma + static_cast<size_t>(c.stride1) * ((c.allocHeight + 1) / 2));
            // Cleared to black: Y 0, chroma 128.
            EXPECT_EQ(addr.addr[0][luma - 1], 0);
            EXPECT_EQ(addr.addr[2][0], 128);
        }
    }
}

TEST(GraphicBuffer, RefusesWhatItCannotHold)
{
    // Construction reports failure through IsAllocSuccess, so a caller has to ask before using the
    // buffer. One past kMaxSide is the smallest width over the limit.
    OsvGraphicBuffer tooWide(OsvGraphicBuffer::kMaxSide + 1, 2, VLINK_FORMAT_ARGB, false, false);
    EXPECT_FALSE(tooWide.IsAllocSuccess());
    OsvGraphicBuffer unknown(16, 16, static_cast<VyraVideoVlinkFormat>(7), false, false);
    EXPECT_FALSE(unknown.IsAllocSuccess());
    OsvGraphicBufferAddr addr;
    EXPECT_NE(unknown.GetImageAddr(addr), 0);

    OsvGraphicBuffer own(16, 16, VLINK_FORMAT_I420, false, false);
    OsvGraphicBufferInfo info;
    own.GetImageInfo(info);
    // For memory the buffer allocated itself, a description one byte larger than the capacity is
    // refused with 1, unlike the length-0 wrapper above.
    info.size = own.GetCapacity() + 1;
    EXPECT_EQ(own.SetImageInfo(info), 1);
    OsvGraphicBufferAddr none{};
    EXPECT_EQ(own.SetImageAddr(none), 1);
}

// Counts live instances through a counter the test owns, which must outlive the surface. Map
// reports failure, and GetNativeHandle returns the object's own address, the one the test compares
// GetBufHandle with.
class CountingSurface : public GraphicSurface {
public:
    explicit CountingSurface(std::atomic<int> *alive) : alive_(alive) { alive_->fetch_add(1); }
    ~CountingSurface() override { alive_->fetch_sub(1); }
    int Map(TagSurfaceImage *) override { return -1; }
    int Unmap() override { return 0; }
    void *GetNativeHandle() override { return this; }

private:
    std::atomic<int> *alive_;
};

TEST(GraphicBuffer, WrapperNeverFreesCallerMemoryOrSurface)
{
    // The live count is process-wide, so the test compares with the value at its start instead of
    // with zero.
    const uint32_t before = OsvGraphicBuffer::LiveCount();
    uint8_t *memory = static_cast<uint8_t *>(std::malloc(64 * 48 * 3));
    ASSERT_NE(memory, nullptr);
    std::memset(memory, 0x5C, 64 * 48 * 3);
    auto *wrapper = new OsvGraphicBuffer(memory, 64 * 48 * 3);
    OsvGraphicBufferInfo info{};
    info.width = 64;
    info.height = 48;
    info.stride[0] = 64 * 3;
    info.size = 64 * 48 * 3;
    info.format = VLINK_FORMAT_BGR24;
    // The constructor got just a pointer and a length; the format and stride have to be set before
    // plane addresses are asked for.
    ASSERT_EQ(wrapper->SetImageInfo(info), 0);
    OsvGraphicBufferAddr addr;
    ASSERT_EQ(wrapper->GetImageAddr(addr), 0);
    EXPECT_EQ(addr.addr[0], memory);
    // The count goes from 0 to 1 and back with no release target set. The wrapper itself must
    // survive that, since it is deleted explicitly afterwards.
    wrapper->IncreaseRef();
    wrapper->DecreaseRef();
    delete wrapper;
    // Still ours: the sanitizer reports a double free here if the wrapper had freed it.
    EXPECT_EQ(memory[64 * 48 * 3 - 1], 0x5C);
    std::free(memory);

    std::atomic<int> surfaces{0};
    {
        // Declared before the wrapper, so the wrapper is destroyed first, while the surface still
        // exists. Had it destroyed the surface too, the counter would end below 0.
        CountingSurface surface(&surfaces);
        OsvGraphicBuffer over(&surface);
        EXPECT_TRUE(over.IsAllocSuccess());
        EXPECT_EQ(over.GetSurface(), &surface);
        EXPECT_EQ(over.GetBufHandle(), &surface);
        EXPECT_NE(over.GetImageAddr(addr), 0); // a surface has no planes until it is mapped
    }
    EXPECT_EQ(surfaces.load(), 0);
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), before);
}

// A release target that records its calls.
class RecordingTarget : public OsvReleaseBase<OsvGraphicBuffer> {
public:
    RecordingTarget() = default;
    explicit RecordingTarget(std::thread::id *threadOut) : threadOut_(threadOut) {}
    void ReleaseBufferDeal(OsvGraphicBuffer *buffer) override
    {
        // Atomic because two threads may drop at once; the plain pointer next to it is read by a
        // test on the thread that made the drop.
        calls.fetch_add(1);
        last = buffer;
        if (threadOut_ != nullptr) {
            *threadOut_ = std::this_thread::get_id();
        }
    }
    std::atomic<int> calls{0};
    OsvGraphicBuffer *last = nullptr;

private:
    std::thread::id *threadOut_ = nullptr;
};

TEST(GraphicBuffer, AvailabilityFollowsTheReferences)
{
    OsvGraphicBuffer buf(8, 8, VLINK_FORMAT_I420, false, false);
    auto target = std::make_shared<RecordingTarget>();
    EXPECT_TRUE(buf.IsAvailable());
    // The target is set before the first reference is taken. The count then runs 2, 1, 0, and the
    // callback is due just at the step to 0.
    buf.SetReleaseTarget(target);
    buf.IncreaseRef();
    buf.IncreaseRef();
    EXPECT_FALSE(buf.IsAvailable());
    EXPECT_EQ(buf.GetRefCount(), 2u);
    buf.DecreaseRef();
    EXPECT_FALSE(buf.IsAvailable());
    EXPECT_EQ(target->calls.load(), 0);
    buf.DecreaseRef();
    EXPECT_TRUE(buf.IsAvailable());
    EXPECT_EQ(target->calls.load(), 1);
    EXPECT_EQ(target->last, &buf);
    // A drop without a reference is refused: no count below zero, no second release.
    buf.DecreaseRef();
    EXPECT_EQ(buf.GetRefCount(), 0u);
    EXPECT_TRUE(buf.IsAvailable());
    EXPECT_EQ(target->calls.load(), 1);
}

TEST(GraphicBuffer, LastDropReleasesOnTheDroppingThreadAndLetsGoOfTheTarget)
{
    OsvGraphicBuffer buf(8, 8, VLINK_FORMAT_ARGB, false, false);
    std::thread::id releasedOn;
    auto target = std::make_shared<RecordingTarget>(&releasedOn);
    std::weak_ptr<RecordingTarget> watch = target;
    buf.SetReleaseTarget(target);
    buf.IncreaseRef();
    // From here the buffer's own shared pointer is the sole owner, so the weak pointer tells
    // whether the buffer still holds the target.
    target.reset();
    EXPECT_FALSE(watch.expired()); // the buffer holds its target while referenced
    std::thread::id dropper;
    std::thread t([&] {
        dropper = std::this_thread::get_id();
        buf.DecreaseRef();
    });
    // The join orders the other thread's writes to both plain ids before they are read here.
    t.join();
    EXPECT_EQ(releasedOn, dropper);
    EXPECT_TRUE(watch.expired()); // and lets go of it after the release
}

TEST(GraphicBuffer, TwoThreadsRacingTheLastDropReleaseOnce)
{
    for (int round = 0; round < 200; ++round) {
        OsvGraphicBuffer buf(4, 4, VLINK_FORMAT_I420, false, false);
        auto target = std::make_shared<RecordingTarget>();
        buf.SetReleaseTarget(target);
        buf.IncreaseRef();
        buf.IncreaseRef();
        // Starting a thread can take longer than a drop, so each one waits until both have
        // arrived; without this gate the first drop would often be over before the second began.
        std::atomic<int> ready{0};
        auto drop = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
                std::this_thread::yield();
            }
            buf.DecreaseRef();
        };
        std::thread a(drop);
        std::thread b(drop);
        a.join();
        b.join();
        // Whatever the order, one thread takes the count from 2 to 1 and the other from 1 to 0,
        // and just the latter may call the target.
        ASSERT_EQ(target->calls.load(), 1) << "round " << round;
        ASSERT_TRUE(buf.IsAvailable());
    }
}

// A producer that keeps a pool of buffers and names itself their release target, as the graph
// nodes do; counted so the test sees it go.
std::atomic<int> g_liveProducers{0};

// The producer owns its buffers, and a buffer that is out holds a shared pointer back to the
// producer. This cycle keeps the producer alive while frames are in use and is broken when the
// last reference to each is dropped.
class PoolProducer : public OsvReleaseBase<OsvGraphicBuffer>, public std::enable_shared_from_this<PoolProducer> {
public:
    PoolProducer()
    {
        g_liveProducers.fetch_add(1);
        for (int i = 0; i < 3; ++i) {
            // No target is set here because shared_from_this does not work until a shared pointer
            // owns the object, which is after the constructor.
            pool_.emplace_back(new OsvGraphicBuffer(32, 16, VLINK_FORMAT_I420, false, false));
        }
    }
    ~PoolProducer() override { g_liveProducers.fetch_sub(1); }

    // Hands out a free pool buffer with one reference for the receiver.
    OsvGraphicBuffer *Send()
    {
        for (auto &b : pool_) {
            if (b->IsAvailable()) {
                // Needed on each send, since the buffer lets go of its target after a release. It
                // comes before the reference, so that a drop by the receiver finds a target.
                b->SetReleaseTarget(shared_from_this());
                b->IncreaseRef();
                // The pool keeps ownership; the receiver owes one DecreaseRef and must not delete
                // the buffer. With all three buffers out the result is null.
                return b.get();
            }
        }
        return nullptr;
    }
    void ReleaseBufferDeal(OsvGraphicBuffer *) override { released.fetch_add(1); }
    std::atomic<int> released{0};

private:
    std::vector<std::unique_ptr<OsvGraphicBuffer>> pool_;
};

TEST(GraphicBuffer, ProducerAndItsPoolGoWithTheLastOutsideReference)
{
    const int producersBefore = g_liveProducers.load();
    const uint32_t buffersBefore = OsvGraphicBuffer::LiveCount();
    auto producer = std::make_shared<PoolProducer>();
    OsvGraphicBuffer *a = producer->Send();
    OsvGraphicBuffer *b = producer->Send();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The receivers drop on their own threads after the producer's owner has let go.
    producer.reset();
    EXPECT_EQ(g_liveProducers.load(), producersBefore + 1);
    std::thread ta([a] { a->DecreaseRef(); });
    ta.join();
    EXPECT_EQ(g_liveProducers.load(), producersBefore + 1); // b still holds it
    // This drop releases the last shared pointer to the producer, whose destructor frees the pool,
    // and with it the very buffer DecreaseRef is running on. DecreaseRef therefore must not touch
    // its members once it has let go of the target.
    std::thread tb([b] { b->DecreaseRef(); });
    tb.join();
    EXPECT_EQ(g_liveProducers.load(), producersBefore);
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), buffersBefore);
}

TEST(GraphicBuffer, ProducerWhoseBuffersAreAllBackIsNotKeptAlive)
{
    const int producersBefore = g_liveProducers.load();
    auto producer = std::make_shared<PoolProducer>();
    // Five sends from a pool of three succeed because each buffer is back before the next send, so
    // the first one is handed out every time.
    for (int i = 0; i < 5; ++i) {
        OsvGraphicBuffer *buf = producer->Send();
        ASSERT_NE(buf, nullptr);
        buf->DecreaseRef();
    }
    EXPECT_EQ(producer->released.load(), 5);
    // One owner left means that no returned buffer still holds the producer, so the reset below
    // destroys it at once.
    EXPECT_EQ(producer.use_count(), 1);
    producer.reset();
    EXPECT_EQ(g_liveProducers.load(), producersBefore);
}

} // namespace
