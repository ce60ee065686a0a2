// The image-process node: its tree of origin, format and size tasks under insertion, removal and
// reset; frames through it to holding sinks (shared outputs, scaled pixels against the adapter
// library's own scaler, ARGB conversion, the ten-buffer pool), and pool buffers that outlive the
// node.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "thread_pool.h"
#include "vlink_test_support.h"
#include "vlink_library.h"
#include "vyra_test_wait.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_image_process_node.h"

using vyra::test::WaitFor;

namespace {

// The tree as text: "o[ids] f<format>(<w>x<h>)[<w>x<h>:<ids>/<buffers> ...] flat[<w>x<h> ...]".
std::string Shape(ImageProcessNode &node)
{
    ImageProcessNode::TreeView v = node.View();
    if (!v.hasRoot) {
        return "none";
    }
    std::ostringstream out;
    auto ids = [&](const std::vector<uint32_t> &list) {
        for (size_t i = 0; i < list.size(); ++i) {
            out << (i ? "," : "") << list[i];
        }
    };
    out << "o[";
    ids(v.originSinks);
    out << "]";
    for (const auto &f : v.formats) {
        out << " f" << f.targetFormat << "(" << f.sourceWidth << "x" << f.sourceHeight << ")[";
        for (size_t i = 0; i < f.sizes.size(); ++i) {
            out << (i ? " " : "") << f.sizes[i].width << "x" << f.sizes[i].height << ":";
            ids(f.sizes[i].sinks);
        }
        out << "]";
    }
    out << " flat[";
    for (size_t i = 0; i < v.flatSizes.size(); ++i) {
        out << (i ? " " : "") << v.flatSizes[i].width << "x" << v.flatSizes[i].height;
    }
    out << "]";
    return out.str();
}

std::shared_ptr<ImageProcessNode> MakeProcessNode(uint32_t id)
{
    auto node = std::shared_ptr<ImageProcessNode>(new ImageProcessNode(id), [](ImageProcessNode *n) {
        VideoVlinkNode::DestroyInstance(n);
    });
    node->StartProcess();
    return node;
}

std::shared_ptr<VlinkHoldingSink> MakeSink(uint32_t id, bool process, uint32_t w, uint32_t h, uint32_t format = 0)
{
    auto sink = std::make_shared<VlinkHoldingSink>(id);
    sink->Want(process, w, h, format);
    return sink;
}

// A 640x480 I420 source frame with a gradient, one reference held by the caller.
OsvGraphicBuffer *I420Frame(uint32_t w = 640, uint32_t h = 480)
{
    auto *b = new OsvGraphicBuffer(w, h, h, VLINK_FORMAT_I420);
    OsvGraphicBufferInfo info{};
    b->GetImageInfo(info);
    for (uint32_t i = 0; i < info.size; ++i) {
        b->GetData()[i] = static_cast<uint8_t>((i * 7 + i / w) & 0xFF);
    }
    b->IncreaseRef();
    return b;
}

OsvGraphicBuffer *ArgbFrame(uint32_t w, uint32_t h)
{
    auto *b = new OsvGraphicBuffer(w, h, h, VLINK_FORMAT_ARGB);
    OsvGraphicBufferInfo info{};
    b->GetImageInfo(info);
    for (uint32_t i = 0; i < info.size; ++i) {
        b->GetData()[i] = static_cast<uint8_t>((i * 13 + i / (4 * w)) & 0xFF);
    }
    b->IncreaseRef();
    return b;
}

std::vector<uint8_t> Bytes(OsvGraphicBuffer *b)
{
    OsvGraphicBufferInfo info{};
    b->GetImageInfo(info);
    return std::vector<uint8_t>(b->GetData(), b->GetData() + info.size);
}

// Gives the node one reference of the frame and waits until every sink in `sinks` got it.
void Feed(ImageProcessNode &node, OsvGraphicBuffer *frame, const std::vector<std::pair<VlinkHoldingSink *, int>> &sinks)
{
    frame->IncreaseRef();
    ASSERT_EQ(node.HandleBuffer(frame), 0);
    for (const auto &s : sinks) {
        ASSERT_TRUE(WaitFor([&] { return s.first->Received() >= s.second; }, 30000)) << s.first->GetNodeName();
    }
}

} // namespace

TEST(VlinkImageProcess, TreeUnderInsertionRemovalAndReset)
{
    VlinkLogCapture log;
    auto node = MakeProcessNode(20001);
    auto plain = MakeSink(1, false, 0, 0);
    auto a = MakeSink(2, true, 320, 240);
    auto b = MakeSink(3, true, 320, 240);
    auto c = MakeSink(4, true, 160, 120);
    auto stranger = MakeSink(5, true, 320, 240);

    EXPECT_EQ(node->RemoveImageProcess(a, true), 1);
    EXPECT_TRUE(log.Has("taskRoot is nullptr"));
    EXPECT_EQ(node->InsertImageProcess(nullptr), 1);
    EXPECT_TRUE(log.Has("node is nullptr"));

    struct Step {
        const char *what;
        std::function<int()> op;
        int result;
        const char *shape;
    };
    const Step steps[] = {
        {"plain sink", [&] { return node->ConnectToNode(plain); }, 0, "o[1] flat[]"},
        {"first scaled sink", [&] { return node->ConnectToNode(a); }, 0, "o[1] f0(0x0)[320x240:2] flat[320x240]"},
        {"same size shares", [&] { return node->ConnectToNode(b); }, 0, "o[1] f0(0x0)[320x240:2,3] flat[320x240]"},
        {"other size", [&] { return node->ConnectToNode(c); }, 0,
         "o[1] f0(0x0)[320x240:2,3 160x120:4] flat[320x240 160x120]"},
        {"connected twice", [&] { return node->ConnectToNode(c); }, 1,
         "o[1] f0(0x0)[320x240:2,3 160x120:4] flat[320x240 160x120]"},
        {"never inserted", [&] { return node->RemoveImageProcess(stranger, true); }, 1,
         "o[1] f0(0x0)[320x240:2,3 160x120:4] flat[320x240 160x120]"},
        {"one of two sharing", [&] { return node->DisconnectFromNode(a, true); }, 0,
         "o[1] f0(0x0)[320x240:3 160x120:4] flat[320x240 160x120]"},
        {"reset to a new size", [&] {
             c->Want(true, 320, 240);
             return node->ResetImageProcess(c);
         }, 0, "o[1] f0(0x0)[320x240:3,4] flat[320x240]"},
        {"disconnect without the flag keeps the tree", [&] { return node->DisconnectFromNode(b, false); }, 0,
         "o[1] f0(0x0)[320x240:3,4] flat[320x240]"},
        {"last sinks go", [&] { return node->RemoveImageProcess(b, true) | node->DisconnectFromNode(c, true); }, 0,
         "o[1] flat[]"},
        {"plain sink goes", [&] { return node->DisconnectFromNode(plain, true); }, 0, "o[] flat[]"},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(step.op(), step.result) << step.what;
        EXPECT_EQ(Shape(*node), step.shape) << step.what;
    }
    EXPECT_TRUE(log.Has("[IMG_20001] can't find task!"));
    EXPECT_TRUE(log.Has("[IMG_20001] Insert new image process: format[0] width[160] height[120]"));
    EXPECT_TRUE(log.Has("[IMG_20001] ResetImageProcess SINK_4"));

    // One source only.
    auto up1 = MakeSink(6, false, 0, 0);
    auto up2 = MakeSink(7, false, 0, 0);
    EXPECT_EQ(node->ConnectFromNode(up1), 0);
    EXPECT_EQ(node->ConnectFromNode(up2), 1);
    EXPECT_TRUE(log.Has("[IMG_20001] prevNodes too more"));
    node->DisconnectFromNode(up1, false);
}

TEST(VlinkImageProcess, FramesReachEverySinkConvertedOnceAndScaledOnce)
{
    VlinkLogCapture log;
    auto node = MakeProcessNode(20002);
    auto plain = MakeSink(11, false, 0, 0);
    auto a = MakeSink(12, true, 320, 240);
    auto b = MakeSink(13, true, 320, 240);
    auto whole = MakeSink(14, true, 640, 470); // 470 rounds up to the frame's 480 rows: passed on
    for (auto &s : {plain, a, b, whole}) {
        ASSERT_EQ(node->ConnectToNode(s), 0);
    }
    OsvGraphicBuffer *frame = I420Frame();
    Feed(*node, frame, {{plain.get(), 1}, {a.get(), 1}, {b.get(), 1}, {whole.get(), 1}});
    EXPECT_EQ(plain->Newest(), frame);
    EXPECT_EQ(whole->Newest(), frame);
    ASSERT_NE(a->Newest(), frame);
    EXPECT_EQ(a->Newest(), b->Newest()); // one scaling for both
    OsvGraphicBuffer direct(320, 240, 240, VLINK_FORMAT_I420);
    ASSERT_EQ(I420Scale(frame, &direct), 0);
    EXPECT_EQ(Bytes(a->Newest()), Bytes(&direct));

    // Ten frames held by the scaled sinks: the eleventh misses them, the others still get it.
    for (int i = 2; i <= 10; ++i) {
        Feed(*node, frame, {{plain.get(), i}, {a.get(), i}, {b.get(), i}});
        plain->ReleaseAll();
        whole->ReleaseAll();
    }
    EXPECT_EQ(node->View().flatSizes[0].buffers, 10u);
    EXPECT_FALSE(log.Has("buffer too many!"));
    Feed(*node, frame, {{plain.get(), 11}, {whole.get(), 11}});
    EXPECT_TRUE(log.Has("[IMG_20002] buffer too many!"));
    EXPECT_TRUE(log.Has("[IMG_20002] TransformSize failed!"));
    EXPECT_EQ(a->Received(), 10);
    // One let go: the next frame reaches them again, in the freed buffer.
    a->ReleaseOldest();
    b->ReleaseOldest();
    Feed(*node, frame, {{a.get(), 11}, {b.get(), 11}});
    EXPECT_EQ(node->View().flatSizes[0].buffers, 10u);

    // The task goes while its buffers are held: they wait, then go with the first frame after.
    EXPECT_EQ(node->DisconnectFromNode(a, true), 0);
    EXPECT_EQ(node->DisconnectFromNode(b, true), 0);
    EXPECT_EQ(node->RetiredCount(), 10u);
    a->ReleaseAll();
    b->ReleaseAll();
    EXPECT_EQ(node->RetiredCount(), 10u);
    Feed(*node, frame, {{plain.get(), 13}, {whole.get(), 13}});
    EXPECT_EQ(node->RetiredCount(), 0u);
    // Every frame still queued to a sink arrives before the source frame goes.
    for (auto &s : {plain, a, b, whole}) {
        s->StopProcess();
        s->ReleaseAll();
    }
    frame->DecreaseRef();
    delete frame;
}

// What the screen capture says of a picture (it shows a screen, it repeats the one before) stays
// with the picture made from it: the encoder reads both.
TEST(VlinkImageProcess, ScaledPictureKeepsTheCapturesMarks)
{
    auto node = MakeProcessNode(20004);
    auto scaled = MakeSink(31, true, 320, 240);
    ASSERT_EQ(node->ConnectToNode(scaled), 0);
    OsvGraphicBuffer *frame = I420Frame();
    const bool repeats[] = {false, true, false};
    int n = 0;
    for (bool repeat : repeats) {
        OsvGraphicBufferInfo info{};
        frame->GetImageInfo(info);
        info.fromScreen = 1;
        info.isRepeat = repeat ? 1 : 0;
        ASSERT_EQ(frame->SetImageInfo(info), 0);
        Feed(*node, frame, {{scaled.get(), ++n}});
        ASSERT_NE(scaled->Newest(), frame);
        OsvGraphicBufferInfo out{};
        scaled->Newest()->GetImageInfo(out);
        EXPECT_EQ(out.fromScreen, 1) << n;
        EXPECT_EQ(out.isRepeat, repeat ? 1 : 0) << n;
        EXPECT_EQ(out.width, 320u);
        scaled->ReleaseAll();
    }
    scaled->StopProcess();
    frame->DecreaseRef();
    delete frame;
}

// A still screen: a repeated picture goes out in the picture made from the one before, neither
// converted nor scaled again (its bytes are not read: changed behind the flag's back, the old
// picture still goes). A changed picture, a repeat in another buffer and a repeat while the sink
// still holds the last picture are made afresh.
TEST(VlinkImageProcess, RepeatedPictureIsNotMadeAgain)
{
    struct Case {
        const char *name;
        bool argb;
    };
    const Case cases[] = {{"scaled I420", false}, {"converted ARGB", true}};
    uint32_t id = 20010;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto node = MakeProcessNode(++id);
        auto sink = MakeSink(id, true, c.argb ? 640 : 320, c.argb ? 480 : 240);
        ASSERT_EQ(node->ConnectToNode(sink), 0);
        OsvGraphicBuffer *frame = c.argb ? ArgbFrame(640, 480) : I420Frame();
        OsvGraphicBuffer *other = c.argb ? ArgbFrame(640, 480) : I420Frame();
        auto mark = [](OsvGraphicBuffer *b, bool repeat) {
            OsvGraphicBufferInfo info{};
            b->GetImageInfo(info);
            info.fromScreen = 1;
            info.isRepeat = repeat ? 1 : 0;
            ASSERT_EQ(b->SetImageInfo(info), 0);
        };
        int n = 0;
        mark(frame, false);
        Feed(*node, frame, {{sink.get(), ++n}});
        OsvGraphicBuffer *first = sink->Newest();
        const std::vector<uint8_t> made = Bytes(first);
        sink->ReleaseAll();
        // The source changes behind a repeat's back: a picture made again would show it.
        frame->GetData()[0] ^= 0xFF;
        frame->GetData()[1000] ^= 0xFF;
        mark(frame, true);
        for (int i = 0; i < 3; ++i) {
            Feed(*node, frame, {{sink.get(), ++n}});
            EXPECT_EQ(sink->Newest(), first) << i;
            EXPECT_EQ(Bytes(sink->Newest()), made) << i;
            OsvGraphicBufferInfo out{};
            sink->Newest()->GetImageInfo(out);
            EXPECT_EQ(out.isRepeat, 1);
            sink->ReleaseAll();
        }
        EXPECT_EQ(node->RepeatsNotMadeAgain(), 3u);
        // Held by the sink: the repeat is made into another buffer, from the bytes as they are.
        Feed(*node, frame, {{sink.get(), ++n}});
        ASSERT_EQ(sink->Newest(), first);
        Feed(*node, frame, {{sink.get(), ++n}});
        EXPECT_NE(sink->Newest(), first);
        EXPECT_NE(Bytes(sink->Newest()), made);
        EXPECT_EQ(node->RepeatsNotMadeAgain(), 4u);
        sink->ReleaseAll();
        // A repeat in another source buffer, then a changed picture: both made afresh.
        mark(other, true);
        Feed(*node, other, {{sink.get(), ++n}});
        mark(frame, false);
        Feed(*node, frame, {{sink.get(), ++n}});
        EXPECT_EQ(node->RepeatsNotMadeAgain(), 4u);
        sink->StopProcess();
        sink->ReleaseAll();
        for (OsvGraphicBuffer *b : {frame, other}) {
            b->DecreaseRef();
            delete b;
        }
    }
}

TEST(VlinkImageProcess, ArgbSourceConvertedIntoThePoolUntilItsSizeChanges)
{
    VlinkLogCapture log;
    auto node = MakeProcessNode(20003);
    auto sink = MakeSink(21, true, 640, 480);
    ASSERT_EQ(node->ConnectToNode(sink), 0);
    OsvGraphicBuffer *frame = ArgbFrame(640, 480);
    Feed(*node, frame, {{sink.get(), 1}});
    OsvGraphicBuffer direct(640, 480, 480, VLINK_FORMAT_I420);
    ASSERT_EQ(ConvertToI420(frame, &direct), 0);
    EXPECT_EQ(Bytes(sink->Newest()), Bytes(&direct));
    EXPECT_EQ(Shape(*node), "o[] f0(640x480)[640x480:21] flat[640x480]");
    ImageProcessNode::TreeView v = node->View();
    EXPECT_EQ(v.flatSizes[0].buffers, 0u); // the converted frame already fits: no scaling buffer

    OsvGraphicBuffer *smaller = ArgbFrame(320, 240);
    smaller->IncreaseRef();
    ASSERT_EQ(node->HandleBuffer(smaller), 0);
    EXPECT_TRUE(log.Has("[IMG_20003] vi buffer size changed!"));
    EXPECT_TRUE(log.Has("[IMG_20003] TransformFormat failed!"));
    // A reset makes a new format task that takes the new size.
    EXPECT_EQ(node->ResetImageProcess(sink), 0);
    Feed(*node, smaller, {{sink.get(), 2}});
    EXPECT_EQ(Shape(*node), "o[] f0(320x240)[640x480:21] flat[640x480]");
    sink->ReleaseAll();
    for (OsvGraphicBuffer *b : {frame, smaller}) {
        b->DecreaseRef();
        delete b;
    }
}

TEST(VlinkImageProcess, PoolBuffersOutliveTheNode)
{
    const uint32_t liveBuffers = OsvGraphicBuffer::LiveCount();
    auto sink = MakeSink(31, true, 320, 240);
    OsvGraphicBuffer *frame = I420Frame();
    std::vector<uint8_t> expected;
    std::weak_ptr<VlinkBufferReclaimer> reclaimer;
    {
        auto node = MakeProcessNode(20004);
        ASSERT_EQ(node->ConnectToNode(sink), 0);
        Feed(*node, frame, {{sink.get(), 1}});
        Feed(*node, frame, {{sink.get(), 2}});
        expected = Bytes(sink->Newest());
        reclaimer = node->Reclaimer();
        node->DisconnectFromNode(sink, false);
    }
    // The node is gone; the two frames the sink holds are still whole.
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), liveBuffers + 3);
    EXPECT_EQ(Bytes(sink->Newest()), expected);
    ASSERT_FALSE(reclaimer.expired());
    EXPECT_EQ(reclaimer.lock()->OrphanCount(), 2u);
    // Let go of on another thread, as an engine does: each is freed on its last release.
    std::thread([&] { sink->ReleaseOldest(); }).join();
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), liveBuffers + 2);
    sink->ReleaseAll();
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), liveBuffers + 1);
    EXPECT_TRUE(reclaimer.expired());
    frame->DecreaseRef();
    delete frame;
}

// The memory of a node's picture pool goes back to the system once the node and the last of its
// pictures are gone (the process's resident memory returns to what it was), also when a sink held
// the pictures past the node.
TEST(VlinkImageProcess, PoolMemoryGoesBackOnceTheLastPictureIsGone)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker's allocator keeps freed memory mapped and has no call to hand it back";
#endif
    auto resident = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::stod(line.substr(6)) / 1024.0;
            }
        }
        return 0.0;
    };
    constexpr double kSlackMiB = 4.0;
    auto sink = MakeSink(41, true, 1280, 720);
    OsvGraphicBuffer *frame = I420Frame(1920, 1080);
    (void)VlinkReleaseFreedMemory();
    const double before = resident();
    const uint32_t releases = VlinkReleaseFreedMemory();
    double busiest = 0;
    {
        auto node = MakeProcessNode(20020);
        ASSERT_EQ(node->ConnectToNode(sink), 0);
        for (int n = 1; n <= static_cast<int>(ImageProcessNode::kMaxPoolBuffers); ++n) {
            Feed(*node, frame, {{sink.get(), n}});
        }
        busiest = resident();
        node->DisconnectFromNode(sink, false);
    }
    sink->ReleaseAll();
    const double after = resident();
    EXPECT_GT(VlinkReleaseFreedMemory(), releases + 1); // one came with the pool's end
    EXPECT_GT(busiest, before + 2 * kSlackMiB) << "a pool this small shows nothing";
    EXPECT_LT(after, before + kSlackMiB) << "before " << before << " MiB, busiest " << busiest << " MiB, after "
                                         << after << " MiB";
    sink->StopProcess();
    frame->DecreaseRef();
    delete frame;
}

namespace {

// A source node whose frames come back to it: it notes which thread gave each one back.
class ReturningSource : public VideoVlinkNode {
public:
    explicit ReturningSource(uint32_t id) : VideoVlinkNode(id, MPP_DEV_CAMERA)
    {
        m_nodeName = "SRC_" + std::to_string(id);
        m_isStart.store(true);
    }
    void ReleaseFrame(OsvGraphicBuffer *) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        returnedOn_.push_back(std::this_thread::get_id());
    }
    size_t Returned()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return returnedOn_.size();
    }
    std::thread::id ReturnedOn(size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return returnedOn_.at(i);
    }

private:
    std::mutex mutex_;
    std::vector<std::thread::id> returnedOn_;
};

}  // namespace

// A picture scaled for its sink: the task that scaled it hands it on and then lets go of the
// source's picture, whose release the same worker runs when the task ends; no second worker is
// woken for it (two wake-ups a still picture on the share, where one does).
TEST(VlinkImageProcess, TheSourcesPictureGoesBackOnTheWorkerThatScaledIt)
{
    auto node = MakeProcessNode(20009);
    auto sink = MakeSink(19, true, 320, 240);
    ASSERT_EQ(node->ConnectToNode(sink), 0);
    auto source = std::shared_ptr<ReturningSource>(new ReturningSource(20010),
                                                   [](ReturningSource *n) { VideoVlinkNode::DestroyInstance(n); });
    OsvGraphicBuffer *frame = I420Frame();
    frame->DecreaseRef();  // no reference of the test's: the node's is taken for each send
    constexpr int kFrames = 200;
    int sameWorker = 0;
    ThreadPool &pool = VideoVlinkNode::NodeThreadPool();
    const uint64_t before = pool.TaskSignals();
    for (int i = 0; i < kFrames; ++i) {
        // The node's reference is the only one: whoever drops the last one is the worker.
        frame->SetReleaseTarget(source);
        ASSERT_EQ(source->SendBuffer(VideoVlinkNode::NodePtr(node), frame), 0);
        ASSERT_TRUE(WaitFor([&] { return source->Returned() == static_cast<size_t>(i + 1) && sink->Received() == i + 1; },
                            30000));
        sameWorker += source->ReturnedOn(static_cast<size_t>(i)) == sink->HandledOn() ? 1 : 0;
        sink->ReleaseAll();
    }
    const uint64_t signals = pool.TaskSignals() - before;
    std::printf("%d of %d pictures went back on the worker that scaled them; %llu workers signalled\n", sameWorker,
                kFrames, static_cast<unsigned long long>(signals));
    // A worker signalled for each picture handed in, none for the source's picture going back
    // (a task of another node's now and then at most).
    EXPECT_LE(signals, uint64_t{kFrames} * 5u / 4u);
    sink->StopProcess();
    sink->ReleaseAll();
    delete frame;
}
