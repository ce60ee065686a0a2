// A second copy of the capture graph library, with a driver the unload test calls: it registers
// a producer and two receivers and leaves every frame queued on the pool behind a closed gate. The
// gate opens only when the library is being closed, so the unload finds nodes, queued tasks and
// frames still out.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "osv_graphic_buffer.h"
#include "vyra_video_vlink_node.h"

#define VLINK_UNLOAD_DRIVER extern "C" __attribute__((visibility("default")))

namespace {

enum { kSent, kHandled, kReleased, kDestroyed };
std::atomic<int> *g_counters = nullptr;

std::mutex g_gateMutex;
std::condition_variable g_gateCond;
bool g_gateOpen = false;

class UnloadModuleProducer : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x554D4450u;
    explicit UnloadModuleProducer(uint32_t id) : VideoVlinkNode(id, MPP_DEV_TEST_INPUT)
    {
        for (auto &frame : frames) {
            frame = std::make_unique<OsvGraphicBuffer>(64, 32, VLINK_FORMAT_I420, false, false);
        }
    }
    ~UnloadModuleProducer() override { g_counters[kDestroyed].fetch_add(1); }
    void ReleaseFrame(OsvGraphicBuffer *) override { g_counters[kReleased].fetch_add(1); }
    std::unique_ptr<OsvGraphicBuffer> frames[8];
};

class UnloadModuleReceiver : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x554D5243u;
    explicit UnloadModuleReceiver(uint32_t id) : VideoVlinkNode(id, MPP_DEV_PREVIEW) { m_isStart.store(true); }
    ~UnloadModuleReceiver() override { g_counters[kDestroyed].fetch_add(1); }
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        {
            std::unique_lock<std::mutex> lock(g_gateMutex);
            g_gateCond.wait(lock, [] { return g_gateOpen; });
        }
        g_counters[kHandled].fetch_add(1);
        buffer->DecreaseRef();
        return 0;
    }
};

// Made on the driver's first call, after the library's own pool and registry, so it is destroyed
// first when the library closes.
struct GateOpenerAtUnload {
    ~GateOpenerAtUnload()
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        g_gateOpen = true;
        g_gateCond.notify_all();
    }
};

} // namespace

// counters: sent, handled, released, destroyed.
VLINK_UNLOAD_DRIVER void VlinkUnloadModuleDrive(std::atomic<int> *counters)
{
    static GateOpenerAtUnload opener;
    g_counters = counters;
    auto producer = std::static_pointer_cast<UnloadModuleProducer>(
        VideoVlinkNode::CreateNodeByUnique<UnloadModuleProducer>(951));
    VideoVlinkNode::NodePtr receivers[] = {VideoVlinkNode::CreateNodeByUnique<UnloadModuleReceiver>(952),
                                           VideoVlinkNode::CreateNodeByUnique<UnloadModuleReceiver>(953)};
    for (auto &frame : producer->frames) {
        frame->SetReleaseTarget(producer);
        frame->IncreaseRef();
        for (const auto &receiver : receivers) {
            if (producer->SendBuffer(receiver, frame.get()) == 0) {
                g_counters[kSent].fetch_add(1);
            }
        }
        frame->DecreaseRef();
    }
}
