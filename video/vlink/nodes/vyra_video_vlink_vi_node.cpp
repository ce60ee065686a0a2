/*
 * Watches a virtual input for a first frame that never comes. The constructor starts a polling
 * thread, which compares the time since m_lastFrameMs with a threshold and reports through
 * openResultNotify; BufferOut ends the wait. The destructor joins the thread and leaves a
 * process-wide note of the closed input, which the watchdog of a later node reads to recognise a
 * replacement.
 */
#include <atomic>
#include <mutex>
#include <system_error>

#include "virtual_vi_node.h"
#include "vlink_clock.h"
#include "vlink_log.h"
#include "vyra_os_thread.h"

namespace {
// Guards the three fields as one record, so a reader cannot see the time of one input with the id
// of another.
std::mutex g_lastClosedMutex;
VlinkLastClosedInput g_lastClosed{0, 0, 0};
std::atomic<bool> g_refuseWatchdog{false};
} // namespace

void VlinkSeamRefuseWatchdog(bool refuse)
{
    g_refuseWatchdog.store(refuse);
}

VlinkLastClosedInput VlinkGetLastClosedInput()
{
    std::lock_guard<std::mutex> lock(g_lastClosedMutex);
    return g_lastClosed;
}

void VlinkSetLastClosedInput(const VlinkLastClosedInput &record)
{
    std::lock_guard<std::mutex> lock(g_lastClosedMutex);
    g_lastClosed = record;
}

VirtualViNode::VirtualViNode(uint32_t nodeId, bool checkNoStream)
    : VideoVlinkNode(nodeId, MPP_DEV_VIRTUAL_VI), m_isCheck(checkNoStream), m_lastFrameMs(VlinkNowMs())
{
    try {
        if (g_refuseWatchdog.load()) {
            // The same exception type std::thread throws when no thread can be created, so a
            // forced refusal takes the same path as a real one.
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        m_watchdog = std::thread(&VirtualViNode::BufferCheckThreadFunc, this);
    } catch (const std::system_error &) {
        // A node that would never report a missing stream is refused at SetParam instead.
        VLINK_ERR("[%u] no-stream watchdog cannot be started", nodeId);
    }
}

VirtualViNode::~VirtualViNode()
{
    // Cleared before the join, so the loop ends after its current sleep or callback. The join must
    // finish before the members the thread reads are destroyed, and for that reason the notify
    // callback must not destroy this node from the watchdog thread.
    m_isWaiting.store(false);
    m_isCheck.store(false);
    if (m_watchdog.joinable()) {
        m_watchdog.join();
    }
    // Nodes that never received parameters leave the previous record untouched.
    if (m_paramSet.load()) {
        VlinkSetLastClosedInput({VlinkNowMs(), m_codecType.load(), m_nodeId});
    }
}

int VirtualViNode::CheckParam(const ViDevInfo &param)
{
    if (param.width == 0 || param.height == 0) {
        VLINK_ERR("[%s] CheckParam Failed, w[%u] h[%u]", m_nodeName.c_str(), param.width, param.height);
        return 1;
    }
    return 0;
}

int VirtualViNode::SetParam(const ViDevInfo &param)
{
    if (!IsUsable()) {
        VLINK_ERR("[%s] no-stream watchdog not running, SetParam refused", m_nodeName.c_str());
        return 1;
    }
    if (CheckParam(param) != 0) {
        VLINK_ERR("ScreenCaptureNode CheckParam failed! ret[0x%x]", 1u);
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_param = param;
    m_paramSet.store(true);
    VLINK_INFO("[%s] ScreenCaptureNode::SetParam success, w[%u] h[%u] fps[%u]", m_nodeName.c_str(), param.width,
               param.height, param.frameRate);
    return 0;
}

// One frame ends the wait for good: the thread leaves its loop and StartCheckNoStream does not
// start it again.
void VirtualViNode::BufferOut()
{
    m_lastFrameMs.store(VlinkNowMs());
    m_isWaiting.store(false);
}

void VirtualViNode::StartCheckNoStream()
{
    // The time is renewed before the check is enabled; otherwise the thread could measure from an
    // old time and report at once.
    m_lastFrameMs.store(VlinkNowMs());
    m_isCheck.store(true);
}

void VirtualViNode::BufferCheckThreadFunc()
{
    OsPthreadSetName("VlinkNoStream");
    const int systemOs = VlinkSystemOs();
    const uint64_t threshold = systemOs == 4 ? kNoStreamMsKind4 : kNoStreamMs;
    while (m_isWaiting.load()) {
        VlinkSleepMs(kNoStreamPollMs);
        if (!m_isCheck.load()) {
            continue;
        }
        uint64_t now = VlinkNowMs();
        uint64_t last = m_lastFrameMs.load();
        // A frame may arrive between the two reads, making last newer than now. Without the first
        // test, 1000 - 1001 would wrap to a huge unsigned value and count as a timeout.
        if (now < last || now - last < threshold) {
            continue;
        }
        // On this kind the callback is never used: the loop goes on and logs at each poll past the
        // threshold until a frame arrives or the node closes.
        if (systemOs == 4) {
            if (m_paramSet.load()) {
                VLINK_ERR("no stream!");
            }
            continue;
        }
        if (systemOs == 2) {
            VlinkLastClosedInput closed = VlinkGetLastClosedInput();
            // Stays silent when this node replaces a just closed one with the same id and the
            // codec types went from 1 to 0. Testing last >= destroyMs first keeps the subtraction
            // from wrapping.
            if (closed.codecType == 1 && m_codecType.load() == 0 && closed.uniqueId == m_nodeId &&
                last >= closed.destroyMs && last - closed.destroyMs <= kReplacementWindowMs) {
                VLINK_ERR("no frame error! but not report! curTime[%llu] lastTime[%llu] lastEndTime[%llu]",
                          static_cast<unsigned long long>(now), static_cast<unsigned long long>(last),
                          static_cast<unsigned long long>(closed.destroyMs));
                m_isWaiting.store(false);
                return;
            }
        }
        VlinkViStatusFunc notify;
        {
            std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
            // Copied under the lock and called outside it, so the callback can use the node from
            // other threads without blocking on this one.
            notify = m_param.openResultNotify;
        }
        if (notify != nullptr) {
            VLINK_ERR("Report no frame error! curTime[%llu] lastTime[%llu]", static_cast<unsigned long long>(now),
                      static_cast<unsigned long long>(last));
            notify(m_nodeId, 3);
        }
        // The watchdog ends even without a callback, so a node reports at most once.
        m_isWaiting.store(false);
        return;
    }
}
