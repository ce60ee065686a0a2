// The node base and registry with real nodes on the library's pool.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "osv_graphic_buffer.h"
#include "vlink_test_support.h"
#include "vyra_test_paths.h"
#include "vyra_video_vlink_node.h"

namespace {

// A receiving node: started or not, answering HandleBuffer with a chosen result, optionally held
// at a gate inside HandleBuffer.
class NodeTestSink : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x54534B31u;
    explicit NodeTestSink(uint32_t id) : VideoVlinkNode(id, MPP_DEV_PREVIEW) { m_nodeName = "SINK_" + std::to_string(id); }
    void SetStarted(bool started) { m_isStart.store(started); }
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        if (gate) {
            entered.set_value();
            gate->wait();
        }
        handled.fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            cond.notify_all();
        }
        if (result == 0) {
            buffer->DecreaseRef(); // took the reference over and is done with the frame
        }
        return result;
    }
    void WaitHandled(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return handled.load() >= count; });
    }
    int result = 0;
    std::atomic<int> handled{0};
    std::shared_future<void> *gate = nullptr;
    std::promise<void> entered;
    std::mutex mutex;
    std::condition_variable cond;
};

class NodeTestOther : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x54534B32u;
    explicit NodeTestOther(uint32_t id) : VideoVlinkNode(id, MPP_DEV_IMAGE_PROCESS) {}
};

} // namespace

TEST(VlinkNodeRegistry, TypedLookupsAndRecreationUnderAnotherClass)
{
    VideoVlinkNode::NodePtr first = VideoVlinkNode::CreateNodeByUnique<NodeTestOther>(501);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VideoVlinkNode::CreateNodeByUnique<NodeTestOther>(501), first);
    EXPECT_EQ(VideoVlinkNode::CreateNodeByUnique<NodeTestSink>(501), nullptr);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<NodeTestSink>(501), nullptr);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(501), first);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<NodeTestOther>(501), first);
    EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(501), 0);
    EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(501), 1);
    EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(502), 1);
    VideoVlinkNode::NodePtr again = VideoVlinkNode::CreateNodeByUnique<NodeTestSink>(501);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(501), 0);
}

TEST(VlinkNodeLinks, DuplicatesByIdAndDisconnectOneSide)
{
    VlinkLogCapture log;
    auto a = std::make_shared<NodeTestSink>(601);
    auto b = std::make_shared<NodeTestSink>(602);
    auto bTwin = std::make_shared<NodeTestSink>(602);
    EXPECT_EQ(a->ConnectToNode(b), 0);
    EXPECT_EQ(a->ConnectToNode(bTwin), 1);
    EXPECT_TRUE(log.Has("[SINK_601] m_nextNodes has m_nodeId[602]"));
    EXPECT_EQ(b->ConnectFromNode(a), 0);
    EXPECT_EQ(b->ConnectFromNode(a), 1);
    EXPECT_EQ(a->ConnectToNode(nullptr), 1);
    EXPECT_EQ(a->GetNextConnectList().size(), 1u);
    EXPECT_EQ(a->DisconnectFromNode(nullptr, true), 0);
    EXPECT_EQ(a->DisconnectFromNode(bTwin, true), 0); // by id
    EXPECT_TRUE(log.Has("[SINK_601] Disconnect from nextNode[602] succes"));
    EXPECT_EQ(a->DisconnectFromNode(b, true), 1);
    EXPECT_TRUE(log.Has("[SINK_601] Node[602] is not attached"));
    EXPECT_EQ(b->DisconnectFromNode(a, false), 0);
    EXPECT_TRUE(log.Has("[SINK_602] Disconnect from prevNode[601] succes"));
}

TEST(VlinkNodeFanOut, ReferenceCountsOnEveryPath)
{
    struct Case {
        const char *name;
        bool started;
        int handleResult;
        bool receiver;
        const char *logText;
        bool poolRefuses;
    };
    const Case cases[] = {
        {"not started", false, 0, true, nullptr, false},
        {"taken", true, 0, true, nullptr, false},
        {"handler fails", true, 1, true, "[SINK_702] HandleBuffer error!", false},
        {"no receivers", true, 0, false, "[SINK_701] m_nextNodes is empty!", false},
        {"pool refuses", true, 0, true, "[SINK_702] ThreadPool Add failed in QueueBuffer", true},
    };
    for (const Case &c : cases) {
        VlinkLogCapture log;
        auto sender = std::make_shared<NodeTestSink>(701);
        auto receiver = std::make_shared<NodeTestSink>(702);
        receiver->SetStarted(c.started);
        receiver->result = c.handleResult;
        if (c.receiver) {
            sender->ConnectToNode(receiver);
        }
        OsvGraphicBuffer buffer(16, 16, VLINK_FORMAT_I420, false, false);
        buffer.IncreaseRef();
        VideoVlinkNode::NodeThreadPool().SeamRefuseAdds(c.poolRefuses);
        EXPECT_EQ(sender->SendBuffer(&buffer), 0) << c.name;
        VideoVlinkNode::NodeThreadPool().SeamRefuseAdds(false);
        if (c.poolRefuses) {
            EXPECT_EQ(receiver->handled.load(), 0);
        } else if (c.started && c.receiver) {
            receiver->WaitHandled(1);
        }
        receiver->StopProcess(); // waits for the delivery task
        EXPECT_EQ(buffer.GetRefCount(), 1u) << c.name;
        if (c.logText != nullptr) {
            EXPECT_TRUE(log.Has(c.logText)) << c.name;
        }
        buffer.DecreaseRef();
        sender->DisconnectFromNode(receiver, true);
    }
}

TEST(VlinkNodeFanOut, StopWaitsForARunningDelivery)
{
    auto sender = std::make_shared<NodeTestSink>(711);
    auto receiver = std::make_shared<NodeTestSink>(712);
    std::promise<void> gate;
    std::shared_future<void> gateFuture = gate.get_future().share();
    receiver->gate = &gateFuture;
    receiver->SetStarted(true);
    sender->ConnectToNode(receiver);
    OsvGraphicBuffer buffer(16, 16, VLINK_FORMAT_I420, false, false);
    buffer.IncreaseRef();
    sender->SendBuffer(&buffer);
    receiver->entered.get_future().wait();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        receiver->StopProcess();
        stopped.store(true);
    });
    EXPECT_FALSE(stopped.load());
    EXPECT_EQ(receiver->handled.load(), 0);
    gate.set_value();
    stopper.join();
    EXPECT_EQ(receiver->handled.load(), 1);
    EXPECT_EQ(buffer.GetRefCount(), 1u);
    buffer.DecreaseRef();
    sender->DisconnectFromNode(receiver, true);
}

namespace {
// Records the order its frames are done in. The first frame is held until the others are all
// queued behind it, or until one of them is being handled beside it.
class OrderSink : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x54534B35u;
    explicit OrderSink(uint32_t id, size_t frames) : VideoVlinkNode(id, MPP_DEV_VENC), frames(frames)
    {
        m_isStart.store(true);
    }
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (buffer == first) {
            firstEntered = true;
            cond.notify_all();
            cond.wait(lock, [&] { return otherEntered || (allQueued && WaitingBuffers() == frames - 1); });
        } else {
            otherEntered = true;
            cond.notify_all();
        }
        done.push_back(buffer);
        cond.notify_all();
        lock.unlock();
        buffer->DecreaseRef();
        return 0;
    }
    const size_t frames;
    OsvGraphicBuffer *first = nullptr;
    bool firstEntered = false;
    bool otherEntered = false;
    bool allQueued = false;
    std::vector<OsvGraphicBuffer *> done;
    std::mutex mutex;
    std::condition_variable cond;
};
} // namespace

// Frames sent while the node is still busy with one are handled in the order they were sent,
// whichever pool workers pick up their tasks: the worker that took the first frame's task may be
// held up (here: inside the node) while idle workers take the tasks behind it.
TEST(VlinkNodeFanOut, FramesQueuedBehindABusyNodeAreHandledInTheirOrder)
{
    constexpr size_t kFrames = 6;
    auto sender = std::make_shared<NodeTestSink>(741);
    auto receiver = std::make_shared<OrderSink>(742, kFrames);
    sender->ConnectToNode(receiver);
    std::vector<std::unique_ptr<OsvGraphicBuffer>> buffers;
    for (size_t i = 0; i < kFrames; ++i) {
        buffers.emplace_back(new OsvGraphicBuffer(16, 16, VLINK_FORMAT_I420, false, false));
        buffers.back()->IncreaseRef();
    }
    receiver->first = buffers[0].get();
    sender->SendBuffer(buffers[0].get());
    {
        std::unique_lock<std::mutex> lock(receiver->mutex);
        receiver->cond.wait(lock, [&] { return receiver->firstEntered; });
    }
    for (size_t i = 1; i < kFrames; ++i) {
        sender->SendBuffer(buffers[i].get());
    }
    {
        std::unique_lock<std::mutex> lock(receiver->mutex);
        receiver->allQueued = true;
        receiver->cond.notify_all();
        receiver->cond.wait(lock, [&] { return receiver->done.size() == kFrames; });
    }
    receiver->StopProcess();
    std::vector<size_t> order;
    for (OsvGraphicBuffer *b : receiver->done) {
        for (size_t i = 0; i < kFrames; ++i) {
            if (b == buffers[i].get()) {
                order.push_back(i);
            }
        }
    }
    const std::vector<size_t> sent = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(order, sent) << "the order the frames were handled in";
    for (size_t i = 0; i < kFrames; ++i) {
        EXPECT_EQ(buffers[i]->GetRefCount(), 1u) << i;
    }
    EXPECT_EQ(receiver->WaitingBuffers(), 0u);
    sender->DisconnectFromNode(receiver, true);
}

namespace {
// A producer whose buffers name it as their release target.
class NodeTestProducer : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x54534B33u;
    explicit NodeTestProducer(uint32_t id) : VideoVlinkNode(id, MPP_DEV_TEST_INPUT) {}
    void ReleaseFrame(OsvGraphicBuffer *buffer) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        released.push_back(buffer);
        releasedOn = std::this_thread::get_id();
        cond.notify_all();
    }
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<OsvGraphicBuffer *> released;
    std::thread::id releasedOn;
};
} // namespace

// The last reference gives the frame back to its producer on a pool worker; when the pool refuses
// the task, on the dropping thread itself, so the frame is never lost.
TEST(VlinkNodeFanOut, LastReferenceReturnsTheBufferToItsProducerThroughThePool)
{
    for (bool refuses : {false, true}) {
        auto producer = std::make_shared<NodeTestProducer>(721);
        OsvGraphicBuffer buffer(16, 16, VLINK_FORMAT_I420, false, false);
        buffer.SetReleaseTarget(producer);
        buffer.IncreaseRef();
        VideoVlinkNode::NodeThreadPool().SeamRefuseAdds(refuses);
        buffer.DecreaseRef();
        VideoVlinkNode::NodeThreadPool().SeamRefuseAdds(false);
        std::unique_lock<std::mutex> lock(producer->mutex);
        producer->cond.wait(lock, [&] { return !producer->released.empty(); });
        ASSERT_EQ(producer->released.size(), 1u) << refuses;
        EXPECT_EQ(producer->released[0], &buffer);
        EXPECT_EQ(producer->releasedOn == std::this_thread::get_id(), refuses);
    }
}

// The library is closed while it has registered nodes, frames queued on its pool and frames held
// by those frames' receivers: the registry goes first (each node waiting for its tasks, which give
// every frame back to its producer), then the pool; nothing hangs, crashes or leaks, and the copy
// is really gone afterwards.
TEST(VlinkNodeUnload, CloseWithRegisteredNodesQueuedTasksAndFramesOut)
{
    void *module = dlopen(VLINK_UNLOAD_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto drive = reinterpret_cast<void (*)(std::atomic<int> *)>(dlsym(module, "VlinkUnloadModuleDrive"));
    ASSERT_NE(drive, nullptr);
    enum { kSent, kHandled, kReleased, kDestroyed };
    std::atomic<int> counters[4] = {};
    drive(counters);
    EXPECT_EQ(counters[kSent].load(), 16); // 8 frames to 2 receivers
    EXPECT_EQ(counters[kHandled].load(), 0);
    EXPECT_EQ(dlclose(module), 0);
    EXPECT_EQ(counters[kHandled].load(), 16);
    EXPECT_EQ(counters[kReleased].load(), 8);
    EXPECT_EQ(counters[kDestroyed].load(), 3);
    EXPECT_EQ(dlopen(VLINK_UNLOAD_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

namespace {
// A node that holds the only reference to itself and lets go of it inside its own frame task.
class SelfDroppingSink : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x54534B34u;
    explicit SelfDroppingSink(uint32_t id) : VideoVlinkNode(id, MPP_DEV_PREVIEW) { m_isStart.store(true); }
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        buffer->DecreaseRef();
        NodePtr last = std::move(self);
        last.reset();
        return 0;
    }
    NodePtr self;
};
} // namespace

// Its destructor would wait for the very task that runs it: debug builds stop there instead of
// hanging for ever.
TEST(VlinkNodeDeathTest, LastReferenceDroppedInsideItsOwnTaskIsCaught)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is a debug assertion";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto sink = std::make_shared<SelfDroppingSink>(731);
            SelfDroppingSink *raw = sink.get();
            raw->self = std::move(sink);
            OsvGraphicBuffer buffer(16, 16, VLINK_FORMAT_I420, false, false);
            buffer.IncreaseRef();
            buffer.IncreaseRef();
            raw->QueueBuffer(&buffer);
            std::promise<void>().get_future().wait_for(std::chrono::seconds(30));
        },
        "VlinkLibraryRunningTaskOf");
}
