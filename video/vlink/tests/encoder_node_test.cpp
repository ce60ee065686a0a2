// The encoder input end to end without the engine: a producer with a pool of three buffers, the
// encoder node, a stand-in for the engine's frame function and a thread that returns the records.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "osv_graphic_buffer.h"
#include "virtual_encoder_node.h"
#include "vlink_test_support.h"
#include "vyra_video_vlink.h"

namespace {

// Test state shared by the callbacks, the engine thread and the test body. The mutex guards the
// queue, the answer and the sequence fields; creates is atomic because the create callback counts
// without taking the lock.
struct EncEngine {
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<VlinkEncFrameInfo *> records;
    unsigned answer = 1;
    std::atomic<int> creates{0};
    uint64_t nextSequence = 0;
    bool sequenceInOrder = true;
};
EncEngine *g_encEngine = nullptr;

// Plays the engine's side of the frame callback: 1 means the record is accepted and queued,
// anything else is a refusal. The arguments must match the copies inside the record, and a
// mismatch returns 0 before the sequence counter moves.
unsigned EncEngineFrameFunc(unsigned imgNo, unsigned magic, unsigned type, void *record)
{
    auto *frame = static_cast<VlinkEncFrameInfo *>(record);
    std::lock_guard<std::mutex> lock(g_encEngine->mutex);
    if (frame->imgNo != imgNo || frame->EncMagicNum != magic || frame->enNodeType != type) {
        return 0;
    }
    // The counter advances before the answer is looked at, so refused frames use up a number too.
    // One gap or repeat clears the flag for good.
    if (frame->sequence != g_encEngine->nextSequence++) {
        g_encEngine->sequenceInOrder = false;
    }
    if (g_encEngine->answer != 1) {
        return g_encEngine->answer;
    }
    frame->colourDepth = 2;
    frame->colourGamut = 1;
    // Only the pointer is queued, so the record has to stay valid until VyraVideoReleaseVEncFrame
    // is called on it.
    g_encEngine->records.push_back(frame);
    g_encEngine->cond.notify_all();
    return 1;
}

unsigned EncEngineCreateFunc(unsigned, unsigned, unsigned)
{
    g_encEngine->creates.fetch_add(1);
    return 0;
}

// A producer node that hands out its three buffers and takes them back when they are released.
class EncTestProducer : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x54535031u;
    explicit EncTestProducer(uint32_t id) : VideoVlinkNode(id, MPP_DEV_TEST_INPUT)
    {
        for (auto &buffer : m_buffers) {
            buffer = std::make_unique<OsvGraphicBuffer>(32, 16, VLINK_FORMAT_I420, false, false);
            m_free.push_back(buffer.get());
        }
    }
    // Blocks while all three buffers are out, which holds the sender to the pace at which frames
    // are released.
    OsvGraphicBuffer *TakeFree()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return !m_free.empty(); });
        OsvGraphicBuffer *buffer = m_free.front();
        m_free.pop_front();
        return buffer;
    }
    void ReleaseFrame(OsvGraphicBuffer *buffer) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(buffer);
        // TakeFree and WaitAllFree wait on this one condition with different predicates, so all
        // waiters are woken and each checks its own.
        m_cond.notify_all();
    }
    void WaitAllFree()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The 3 has to match the size of m_buffers; with a larger pool the wait could miss the
        // full state.
        m_cond.wait(lock, [this] { return m_free.size() == 3; });
    }
    // Needs a producer owned by a shared_ptr, because of shared_from_this. The sender's own
    // reference spans SendBuffer, so the buffer cannot return to the pool while that call is still
    // using it.
    void SendOne()
    {
        OsvGraphicBuffer *buffer = TakeFree();
        buffer->SetReleaseTarget(shared_from_this());
        buffer->IncreaseRef();
        SendBuffer(buffer);
        buffer->DecreaseRef();
    }

private:
    // Owns the buffers for the producer's whole life; m_free holds plain pointers into this array.
    std::unique_ptr<OsvGraphicBuffer> m_buffers[3];
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<OsvGraphicBuffer *> m_free;
};

VencDevInfo EncParams(uint32_t imgNo)
{
    VencDevInfo info{};
    info.imgNo = imgNo;
    info.srcViPort = 97;
    info.EncMagicNum = 0x77;
    info.enNodeType = 12;
    info.width = 1280;
    info.height = 720;
    info.encOutFunc = EncEngineFrameFunc;
    info.encCreateFunc = EncEngineCreateFunc;
    return info;
}

} // namespace

TEST(VlinkEncoderNode, TenThousandFramesThroughAThreeBufferPool)
{
    EncEngine engine;
    // Set before the encoder is given its callbacks, since both dereference this pointer
    // unchecked.
    g_encEngine = &engine;
    auto producer = std::make_shared<EncTestProducer>(801);
    auto encoderNode = VideoVlinkNode::CreateNodeByUnique<VirtualEncoderNode>(30);
    ASSERT_NE(encoderNode, nullptr);
    auto encoder = std::static_pointer_cast<VirtualEncoderNode>(encoderNode);
    ASSERT_EQ(encoder->SetParam(EncParams(30)), 0);
    VideoNodeRequirement requirement{};
    encoder->GetRequirement(requirement);
    EXPECT_EQ(requirement.width, 1280u);
    ASSERT_EQ(encoder->StartProcess(), 0);
    // A second start must succeed without creating again, so creates stays at 1.
    ASSERT_EQ(encoder->StartProcess(), 0);
    EXPECT_EQ(engine.creates.load(), 1);
    producer->ConnectToNode(encoderNode);
    encoder->ConnectFromNode(producer);

    // With three buffers, each is reused about 3333 times on average, so a buffer that is never
    // returned soon starves the pool and the test hangs instead of passing.
    constexpr int kFrames = 10000;
    std::thread engineThread([&] {
        for (int i = 0; i < kFrames; ++i) {
            VlinkEncFrameInfo *record;
            {
                std::unique_lock<std::mutex> lock(engine.mutex);
                engine.cond.wait(lock, [&] { return !engine.records.empty(); });
                record = engine.records.front();
                engine.records.pop_front();
            }
            EXPECT_EQ(record->reserved7, 0u);
            EXPECT_EQ(record->srcViPort, 97u);
            // Released outside the engine lock, so the frame callback can queue further records
            // meanwhile.
            EXPECT_EQ(VyraVideoReleaseVEncFrame(record), 0);
        }
    });
    for (int i = 0; i < kFrames; ++i) {
        producer->SendOne();
    }
    engineThread.join();
    producer->WaitAllFree();
    EXPECT_TRUE(engine.sequenceInOrder);

    // The engine refusing a frame (0, 2): freed at once, the buffer back, the sequence still moves.
    for (unsigned answer : {0u, 2u}) {
        {
            std::lock_guard<std::mutex> lock(engine.mutex);
            engine.answer = answer;
        }
        VlinkLogCapture log;
        producer->SendOne();
        encoder->DealTaskHandler(true);
        producer->WaitAllFree();
        EXPECT_TRUE(log.Has("encOutFunc failed ret[" + std::to_string(answer) + "]"));
    }
    // The accepted frames used 0 to 9999 and the two refused ones 10000 and 10001, which leaves
    // the next number at 10002.
    EXPECT_EQ(engine.nextSequence, uint64_t{kFrames} + 2);

    // A record the engine still holds when the encoder goes gives its frame back all the same.
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        // Without going back to 1 the next frame would be refused, nothing would be queued and the
        // wait below would never end.
        engine.answer = 1;
    }
    producer->SendOne();
    VlinkEncFrameInfo *held;
    {
        std::unique_lock<std::mutex> lock(engine.mutex);
        engine.cond.wait(lock, [&] { return !engine.records.empty(); });
        held = engine.records.front();
        engine.records.pop_front();
    }
    producer->DisconnectFromNode(encoderNode, true);
    encoder->DisconnectFromNode(producer, false);
    EXPECT_EQ(encoder->StopProcess(), 0);
    // Both pointers share ownership of the node, so both are dropped before it is deleted by its
    // id.
    encoder.reset();
    encoderNode.reset();
    EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(30), 0);
    VlinkLogCapture log;
    // The call reports 1 because the encoder is gone, yet the buffer must still come back, or
    // WaitAllFree below would block.
    EXPECT_EQ(VyraVideoReleaseVEncFrame(held), 1);
    EXPECT_TRUE(log.Has("VirtualEncoderNode is nullptr"));
    producer->WaitAllFree();
    g_encEngine = nullptr;
}

TEST(VlinkEncoderNode, ParameterChecks)
{
    EncEngine engine;
    g_encEngine = &engine;
    VlinkLogCapture log;
    VirtualEncoderNode node(40);
    VencDevInfo info = EncParams(234);
    EXPECT_EQ(node.SetParam(info), 0);
    // 234 was accepted although the node id is 40, and 235 is the first value refused. The log
    // prefix carries the node id, not imgNo.
    info.imgNo = 235;
    EXPECT_EQ(node.SetParam(info), 1);
    EXPECT_TRUE(log.Has("[ENC_40] invalid imgNo[235]!"));
    // Starts again from valid parameters, so the missing callback is the only reason left for a
    // refusal.
    info = EncParams(40);
    info.encOutFunc = nullptr;
    EXPECT_EQ(node.SetParam(info), 1);
    EXPECT_TRUE(log.Has("[ENC_40] m_nodeId[40] encOutFunc or encCreateFunc is nullptr!"));
    g_encEngine = nullptr;
}
