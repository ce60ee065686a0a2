// The node base and registry with real nodes on the library's pool.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "osv_graphic_buffer.h"
#include "vlink_test_support.h"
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
    };
    const Case cases[] = {
        {"not started", false, 0, true, nullptr},
        {"taken", true, 0, true, nullptr},
        {"handler fails", true, 1, true, "[SINK_702] HandleBuffer error!"},
        {"no receivers", true, 0, false, "[SINK_701] m_nextNodes is empty!"},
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
        EXPECT_EQ(sender->SendBuffer(&buffer), 0) << c.name;
        if (c.started && c.receiver) {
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
// A producer whose buffers name it as their release target.
class NodeTestProducer : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x54534B33u;
    explicit NodeTestProducer(uint32_t id) : VideoVlinkNode(id, MPP_DEV_TEST_INPUT) {}
    void ReleaseFrame(OsvGraphicBuffer *buffer) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        released.push_back(buffer);
        cond.notify_all();
    }
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<OsvGraphicBuffer *> released;
};
} // namespace

TEST(VlinkNodeFanOut, LastReferenceReturnsTheBufferToItsProducerThroughThePool)
{
    auto producer = std::make_shared<NodeTestProducer>(721);
    OsvGraphicBuffer buffer(16, 16, VLINK_FORMAT_I420, false, false);
    buffer.SetReleaseTarget(producer);
    buffer.IncreaseRef();
    buffer.DecreaseRef();
    std::unique_lock<std::mutex> lock(producer->mutex);
    producer->cond.wait(lock, [&] { return !producer->released.empty(); });
    EXPECT_EQ(producer->released[0], &buffer);
}

namespace {
// A producer owning its frames; each one names it as release target.
class UnloadProducer : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x554E4C31u;
    explicit UnloadProducer(uint32_t id) : VideoVlinkNode(id, MPP_DEV_TEST_INPUT)
    {
        for (auto &frame : frames) {
            frame = std::make_unique<OsvGraphicBuffer>(64, 32, VLINK_FORMAT_I420, false, false);
        }
    }
    std::unique_ptr<OsvGraphicBuffer> frames[8];
};
class UnloadReceiver : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x554E4C32u;
    explicit UnloadReceiver(uint32_t id) : VideoVlinkNode(id, MPP_DEV_PREVIEW) { m_isStart.store(true); }
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        std::this_thread::yield();
        buffer->DecreaseRef();
        return 0;
    }
};
} // namespace

// The process ends while registered nodes still have frames queued on the pool and frames out:
// the registry goes first (each node waiting for its tasks), then the pool; nothing hangs, crashes
// or leaks.
TEST(VlinkNodeUnload, ExitWithRegisteredNodesQueuedTasksAndFramesOut)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto producer = std::static_pointer_cast<UnloadProducer>(
                VideoVlinkNode::CreateNodeByUnique<UnloadProducer>(901));
            auto receiver = VideoVlinkNode::CreateNodeByUnique<UnloadReceiver>(902);
            for (int round = 0; round < 50; ++round) {
                for (auto &frame : producer->frames) {
                    if (frame->IsAvailable()) {
                        frame->SetReleaseTarget(producer);
                        frame->IncreaseRef();
                        producer->SendBuffer(receiver, frame.get());
                        frame->DecreaseRef();
                    }
                }
            }
            producer.reset();
            receiver.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
