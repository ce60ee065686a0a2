// The decoder output with two consumers that release each picture at different times.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <vector>

#include "osv_graphic_buffer.h"
#include "virtual_decoder_node.h"
#include "vlink_clock.h"
#include "vlink_test_support.h"
#include "vyra_video_vlink.h"

namespace {

// A consumer that keeps every picture until the test lets it go.
class DecTestConsumer : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x54534431u;
    // Marked as started here, so the test can connect a consumer without calling StartProcess on
    // it.
    explicit DecTestConsumer(uint32_t id) : VideoVlinkNode(id, MPP_DEV_PREVIEW) { m_isStart.store(true); }
    // Takes no reference of its own. The raw pointer stays in the queue and ReleaseAll later drops
    // one reference for each entry.
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        held.push_back(buffer);
        cond.notify_all();
        return 0;
    }
    // Waits without a time limit, and counts what is held now rather than everything received.
    // After ReleaseAll the count starts again from zero, so a later WaitHeld(1) waits for a new
    // picture.
    void WaitHeld(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return held.size() >= count; });
    }
    void ReleaseAll()
    {
        std::deque<OsvGraphicBuffer *> buffers;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The queue is emptied under the lock, but the references are dropped outside it, so
            // whatever the last DecreaseRef sets off never runs with this consumer's mutex held.
            buffers.swap(held);
        }
        for (OsvGraphicBuffer *buffer : buffers) {
            buffer->DecreaseRef();
        }
    }
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<OsvGraphicBuffer *> held;
};

struct DecEngine {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<void *> returned;
    // What DecEngineReturn answers to the node: 1 accepts the picture back, 0 refuses it.
    int answer = 1;
    // The node, asked from another thread while a picture comes back: that answer only comes when
    // the node does not hold its lock around the call.
    VirtualDecoderNode *node = nullptr;
    std::vector<std::future<size_t>> probes;
    int answeredDuringReturn = 0;
};
// The return callback has no context argument, so it finds the running test's engine here. The
// engine is a local of the test, so the pointer is cleared before the test ends.
DecEngine *g_decEngine = nullptr;

int DecEngineReturn(unsigned, void *descriptor)
{
    if (g_decEngine->node != nullptr) {
        VirtualDecoderNode *node = g_decEngine->node;
        std::future<size_t> probe = std::async(std::launch::async, [node] { return node->InFlight(); });
        // The time limit turns a node that holds its lock into a failed count instead of a hang.
        const bool answered = probe.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        std::lock_guard<std::mutex> lock(g_decEngine->mutex);
        g_decEngine->answeredDuringReturn += answered ? 1 : 0;
        // The destructor of a future from std::async blocks until its task ends. Dropped here, a
        // probe stuck on the node's lock would never finish, because the node is waiting for this
        // very callback.
        g_decEngine->probes.push_back(std::move(probe));  // joined by the test, never here
    }
    std::lock_guard<std::mutex> lock(g_decEngine->mutex);
    // Recorded after the probe has been counted, so a test that sees the picture in this list also
    // sees the final answeredDuringReturn for it.
    g_decEngine->returned.push_back(descriptor);
    g_decEngine->cond.notify_all();
    return g_decEngine->answer;
}

} // namespace

TEST(VlinkDecoderNode, EachPictureGoesBackOnceAfterItsLastConsumer)
{
    DecEngine engine;
    g_decEngine = &engine;
    VlinkLogCapture log;
    auto decoderNode = VideoVlinkNode::CreateNodeByUnique<VirtualDecoderNode>(20);
    ASSERT_NE(decoderNode, nullptr);
    auto decoder = std::static_pointer_cast<VirtualDecoderNode>(decoderNode);
    engine.node = decoder.get();
    tagVyraVideoVDecParam param{};
    param.imgNo = 20;
    param.returnFunc = DecEngineReturn;
    ASSERT_EQ(decoder->SetParam(param), 0);
    param.imgNo = 235;
    EXPECT_EQ(decoder->SetParam(param), 1);

    tagOS_S_VIDEO_CODEC_IMG_INFO pictures[3]{};
    // Stack buffers only suit an engine that answers 1. A refused picture has its buffer deleted
    // by the node, which is why that case further down uses one from the heap.
    OsvGraphicBuffer buffers[3] = {{16, 16, VLINK_FORMAT_I420, false, false},
                                   {16, 16, VLINK_FORMAT_I420, false, false},
                                   {16, 16, VLINK_FORMAT_I420, false, false}};
    for (int i = 0; i < 3; ++i) {
        pictures[i].imgNo = 20;
        pictures[i].videoFrame = &buffers[i];
    }
    // Not started yet: refused.
    EXPECT_EQ(VyraVideoReceiveVDecFrame(1, 20, &pictures[0]), 1);
    ASSERT_EQ(decoder->StartProcess(), 0);
    auto early = std::make_shared<DecTestConsumer>(21);
    auto late = std::make_shared<DecTestConsumer>(22);
    decoder->ConnectToNode(early);
    decoder->ConnectToNode(late);

    std::vector<VyraVideoDefreezeStrategy> freeze = {{1, 7}, {2, 9}};
    EXPECT_EQ(VyraVideoVlinkFreezeLastFrame(20, false, freeze), 0);
    EXPECT_EQ(VyraVideoVlinkFreezeLastFrame(25, false, freeze), 1);
    // 31 is the highest vdecId accepted and 32 the first refused. The refused call doesn't use up
    // the pending freeze strategy: the next accepted picture still gets {1, 7}.
    EXPECT_EQ(VyraVideoReceiveVDecFrame(32, 20, &pictures[0]), 1);
    EXPECT_TRUE(log.Has("invalid vdecId[32]!"));
    EXPECT_EQ(VyraVideoReceiveVDecFrame(31, 20, &pictures[0]), 0);
    EXPECT_EQ(VyraVideoReceiveVDecFrame(31, 20, &pictures[1]), 0);
    EXPECT_EQ(pictures[0].freezeStrategy.strategy, 1u);
    EXPECT_EQ(pictures[0].freezeStrategy.param, 7u);
    EXPECT_EQ(pictures[1].freezeStrategy.strategy, 0u); // only the next picture carries it
    EXPECT_TRUE(log.Has("dec node recv frame cnt[1]"));

    early->WaitHeld(2);
    late->WaitHeld(2);
    early->ReleaseAll();
    // Gives the node a chance to return pictures too early. The late consumer still holds both, so
    // nothing may reach the engine.
    decoder->DealTaskHandler(true);
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        EXPECT_TRUE(engine.returned.empty());
    }
    late->ReleaseAll();
    {
        std::unique_lock<std::mutex> lock(engine.mutex);
        engine.cond.wait(lock, [&] { return engine.returned.size() == 2; });
        // The two pictures may come back in either order, so the check is that one is the first
        // picture and that they differ.
        EXPECT_EQ(engine.returned[0] == &pictures[0] || engine.returned[1] == &pictures[0], true);
        EXPECT_NE(engine.returned[0], engine.returned[1]);
    }
    // The engine counts a picture while the callback is still running, before the node has its
    // answer. This pass comes before the check so that the node's own bookkeeping is finished.
    decoder->DealTaskHandler(true);
    EXPECT_EQ(decoder->InFlight(), 0u);

    // The engine refusing the picture back: the node destroys the buffer, never the descriptor.
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        engine.answer = 0;
    }
    auto *refused = new OsvGraphicBuffer(16, 16, VLINK_FORMAT_I420, false, false);
    // Read after the allocation, so the refused buffer is included and its deletion shows as
    // exactly one less.
    uint32_t liveBefore = OsvGraphicBuffer::LiveCount();
    pictures[2].videoFrame = refused;
    EXPECT_EQ(VyraVideoReceiveVDecFrame(31, 20, &pictures[2]), 0);
    early->WaitHeld(1);
    late->WaitHeld(1);
    early->ReleaseAll();
    late->ReleaseAll();
    {
        std::unique_lock<std::mutex> lock(engine.mutex);
        engine.cond.wait(lock, [&] { return engine.returned.size() == 3; });
    }
    decoder->DealTaskHandler(true);
    EXPECT_EQ(OsvGraphicBuffer::LiveCount(), liveBefore - 1);
    EXPECT_TRUE(log.Has("[DEC_20] ReleaseFrame failed! force delete buffer!"));
    EXPECT_EQ(pictures[2].imgNo, 20u); // the descriptor is still the engine's
    EXPECT_EQ(engine.answeredDuringReturn, 3);
    // The probes use a plain pointer to the node, so all must end before the decoder is released.
    for (std::future<size_t> &probe : engine.probes) {
        probe.wait();
    }

    decoder->DisconnectFromNode(early, true);
    decoder->DisconnectFromNode(late, true);
    EXPECT_EQ(decoder->StopProcess(), 0);
    decoder.reset();
    decoderNode.reset();
    EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(20), 0);
    g_decEngine = nullptr;
}

namespace {
std::atomic<uint64_t> g_decClockNs{0};
uint64_t DecClockNowNs()
{
    return g_decClockNs.load();
}
// Returns at once: time moves only when the test stores a new value.
void DecClockSleep(uint32_t) {}
int DecClockSystemOs()
{
    return 2;
}
const VlinkClockSeam kDecClockSeam = {DecClockNowNs, DecClockSleep, DecClockSystemOs};
} // namespace

// The frame-count line after the 1st, 1801st and 3601st picture, and the rate line every three
// minutes from the latest 200 arrival times, on the test's clock.
TEST(VlinkDecoderNode, FrameCountAndRateLinesOnTheirSchedule)
{
    // The node pointer stays null in this test, so the callback skips the probe and doesn't start
    // a thread for each of the thousands of pictures.
    DecEngine engine;
    g_decEngine = &engine;
    VlinkLogCapture log;
    VlinkSeamSetClock(&kDecClockSeam);
    auto decoder = std::make_shared<VirtualDecoderNode>(23);
    tagVyraVideoVDecParam param{};
    param.imgNo = 23;
    param.returnFunc = DecEngineReturn;
    ASSERT_EQ(decoder->SetParam(param), 0);
    ASSERT_EQ(decoder->StartProcess(), 0);

    OsvGraphicBuffer buffer(16, 16, VLINK_FORMAT_I420, false, false);
    tagOS_S_VIDEO_CODEC_IMG_INFO picture{};
    picture.imgNo = 23;
    picture.videoFrame = &buffer;
    std::vector<uint64_t> arrivals;
    // With nobody behind the decoder each picture comes straight back to the engine.
    auto deliver = [&](uint64_t atNs) {
        g_decClockNs.store(atNs);
        arrivals.push_back(atNs);
        ASSERT_EQ(decoder->ReceiveVdecFrame(0, 23, &picture), 0);
        std::unique_lock<std::mutex> lock(engine.mutex);
        // One descriptor and one buffer serve every delivery, so each must be back before the next
        // is sent.
        engine.cond.wait(lock, [&] { return engine.returned.size() == arrivals.size(); });
    };
    const uint64_t firstNs = 1000000000u;
    // At 10 ms apart the last of these arrives 36 s after the first, well before a rate line is
    // due.
    for (int i = 0; i < 3601; ++i) {
        deliver(firstNs + static_cast<uint64_t>(i) * 10000000u);
    }
    EXPECT_EQ(log.Count("dec node recv frame cnt["), 3u);
    EXPECT_TRUE(log.Has("dec node recv frame cnt[1]"));
    EXPECT_TRUE(log.Has("dec node recv frame cnt[1801]"));
    EXPECT_TRUE(log.Has("dec node recv frame cnt[3601]"));
    EXPECT_EQ(log.Count("[DEC_23] Vdec revice first frame."), 1u);

    const uint64_t reportNs = 180000000000u;
    // Picture 3602, one microsecond short of three minutes after the first, must not bring the
    // line; picture 3603, exactly on it, must.
    deliver(firstNs + reportNs - 1000u);
    EXPECT_EQ(log.Count("frameNum["), 0u);
    deliver(firstNs + reportNs);
    // The rate of the latest 200 arrivals: 200 x 1000 / their span in whole milliseconds.
    uint64_t spanMs = (arrivals.back() - arrivals[arrivals.size() - 200]) / 1000000u;
    char expected[96];
    // With 3603 arrivals the window starts at index 3403, 34.03 s after the first picture, and
    // ends at 180 s. The span is 145970 ms, giving about 1.37 fps.
    std::snprintf(expected, sizeof(expected), "[DEC_23] m_nodeId[23]: frameNum[3603] fps[%f]", 200 * 1000.0 / spanMs);
    EXPECT_TRUE(log.Has(expected)) << expected;
    deliver(firstNs + 2 * reportNs - 1000u);
    EXPECT_EQ(log.Count("frameNum["), 1u);
    deliver(firstNs + 2 * reportNs);
    EXPECT_EQ(log.Count("frameNum["), 2u);
    EXPECT_TRUE(log.Has("frameNum[3605]"));

    VlinkSeamSetClock(nullptr);
    decoder->DealTaskHandler(true);
    EXPECT_EQ(decoder->StopProcess(), 0);
    decoder.reset();
    g_decEngine = nullptr;
}
