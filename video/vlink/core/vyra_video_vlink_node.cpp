/*
 * Carries frames through a graph of linked nodes, with the work done on a shared thread pool.
 * SendBuffer takes one reference per next node; QueueBuffer puts the frame in that node's inbox
 * and adds one pool task, which hands the oldest waiting frame to HandleBuffer. Each task's
 * promise stays in m_taskMap until DealTaskHandler deletes it, which is how stopping and
 * destroying a node can wait for its work. Links, tasks, inbox and handling each have their own
 * mutex.
 */
#include "vyra_video_vlink_node.h"

#include <cassert>
#include <chrono>

#include "vlink_library.h"
#include "vlink_log.h"

namespace {
std::atomic<uint32_t> g_liveNodes{0};
}

VideoVlinkNode::VideoVlinkNode(uint32_t nodeId, OS_E_MPP_DEV_TYPE nodeType) : m_nodeType(nodeType), m_nodeId(nodeId)
{
    g_liveNodes.fetch_add(1);
}

VideoVlinkNode::~VideoVlinkNode()
{
    // A node's last reference must never go inside one of its own pool tasks: the wait below
    // would wait for the task that is running it.
    assert(!VlinkLibraryRunningTaskOf(this));
    // The wait comes first because a task still running may take a frame from the inbox; only what
    // is left afterwards is given back.
    DealTaskHandler(true);
    ReleaseWaiting();
    g_liveNodes.fetch_sub(1);
}

uint32_t VideoVlinkNode::LiveCount()
{
    return g_liveNodes.load();
}

ThreadPool &VideoVlinkNode::NodeThreadPool()
{
    return VlinkLibraryPool();
}

InstanceManager<VideoVlinkNode> &VideoVlinkNode::NodeManager()
{
    return VlinkLibraryRegistry();
}

void VlinkTraceNodeCreated(uint32_t id)
{
    VLINK_TRACE(VLINK_TRACE_INF, "Create Node[%d] success!", static_cast<int>(id));
}

void VlinkTraceNodeAbsent(uint32_t id)
{
    VLINK_TRACE(VLINK_TRACE_INF, "Node[%d] is not existed", static_cast<int>(id));
}

void VideoVlinkNode::DestroyInstance(VideoVlinkNode *node)
{
    assert(!VlinkLibraryRunningTaskOf(node));
    // Waiting before the delete lets the tasks finish on a whole object; once the base destructor
    // runs, a derived part is already gone.
    node->DealTaskHandler(true);
    delete node;
}

int VideoVlinkNode::DeleteNodeByUnique(uint32_t id)
{
    return NodeManager().DeleteInstance(id);
}

int VideoVlinkNode::StartProcess()
{
    return 0;
}

int VideoVlinkNode::StopProcess()
{
    // Blocks until m_taskMap is empty, so a task of this node must not call it: it could wait for
    // itself.
    DealTaskHandler(true);
    return 0;
}

// Records this side of the link only; the other side needs its own ConnectToNode. Duplicates are
// judged by node id, not by pointer, and are refused with 1.
int VideoVlinkNode::ConnectFromNode(NodePtr prev)
{
    if (!prev) {
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    for (const NodePtr &node : m_prevNodes) {
        if (node->GetNodeId() == prev->GetNodeId()) {
            VLINK_ERR("[%s] m_prevNodes has m_nodeId[%u]", m_nodeName.c_str(), prev->GetNodeId());
            return 1;
        }
    }
    m_prevNodes.push_back(std::move(prev));
    return 0;
}

int VideoVlinkNode::ConnectToNode(NodePtr next)
{
    if (!next) {
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    for (const NodePtr &node : m_nextNodes) {
        if (node->GetNodeId() == next->GetNodeId()) {
            VLINK_ERR("[%s] m_nextNodes has m_nodeId[%u]", m_nodeName.c_str(), next->GetNodeId());
            return 1;
        }
    }
    m_nextNodes.push_back(std::move(next));
    return 0;
}

// Searches the previous nodes, then the next ones, whatever isNext says, and removes at most one
// entry: a node in both lists takes two calls.
int VideoVlinkNode::DisconnectFromNode(NodePtr other, bool isNext)
{
    (void)isNext;
    if (!other) {
        return 0;
    }
    // If this is the last reference, destroying the node waits for its tasks, and that wait must
    // not hold m_connectMutex.
    NodePtr removed; // released after the lock
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    for (auto it = m_prevNodes.begin(); it != m_prevNodes.end(); ++it) {
        if ((*it)->GetNodeId() == other->GetNodeId()) {
            removed = std::move(*it);
            m_prevNodes.erase(it);
            VLINK_INFO("[%s] Disconnect from prevNode[%d] succes", m_nodeName.c_str(),
                       static_cast<int>(other->GetNodeId()));
            return 0;
        }
    }
    for (auto it = m_nextNodes.begin(); it != m_nextNodes.end(); ++it) {
        if ((*it)->GetNodeId() == other->GetNodeId()) {
            removed = std::move(*it);
            m_nextNodes.erase(it);
            VLINK_INFO("[%s] Disconnect from nextNode[%d] succes", m_nodeName.c_str(),
                       static_cast<int>(other->GetNodeId()));
            return 0;
        }
    }
    VLINK_WARN("[%s] Node[%d] is not attached", m_nodeName.c_str(), static_cast<int>(other->GetNodeId()));
    return 1;
}

int VideoVlinkNode::GetNodeResolution(uint32_t &width, uint32_t &height, uint32_t &frameRate)
{
    (void)width;
    (void)height;
    (void)frameRate;
    return 1;
}

void VideoVlinkNode::ReleaseFrame(OsvGraphicBuffer *buffer)
{
    (void)buffer;
}

void VideoVlinkNode::GetRequirement(VideoNodeRequirement &requirement) const
{
    requirement = m_requirement;
}

void VideoVlinkNode::SetRequirement(VideoNodeRequirement &requirement)
{
    m_requirement = requirement;
}

// A nonzero result makes HandleOldest drop the frame's reference; with 0 the implementation has
// taken that reference over.
int VideoVlinkNode::HandleBuffer(OsvGraphicBuffer *buffer)
{
    (void)buffer;
    return 1;
}

std::list<VideoVlinkNode::NodePtr> VideoVlinkNode::CopyPrevConnectList()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    return m_prevNodes;
}

std::list<VideoVlinkNode::NodePtr> VideoVlinkNode::CopyNextConnectList()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    return m_nextNodes;
}

bool VideoVlinkNode::HasNextNodes()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    return !m_nextNodes.empty();
}

void VideoVlinkNode::RecordTask(std::promise<void> *handle)
{
    // Under m_taskMutex. An entry for the same handle is kept.
    if (m_taskMap.find(handle) == m_taskMap.end()) {
        // A promise gives out its future only once; a second get_future would throw.
        m_taskMap.emplace(handle, handle->get_future());
    }
}

// A result of 1 leaves the caller's reference with the caller; 0 means this node has taken it
// over, even when the pool refuses the task.
int VideoVlinkNode::QueueBuffer(OsvGraphicBuffer *buffer, bool lastAct)
{
    if (!m_isStart.load()) {
        return 1;
    }
    DealTaskHandler(false);
    // Held across Add and RecordTask, so a waiting DealTaskHandler cannot find the map empty while
    // a task is added but not yet recorded. The sweep above locks the same mutex and has to come
    // first.
    std::lock_guard<std::mutex> lock(m_taskMutex);
    {
        std::lock_guard<std::mutex> inbox(m_inboxMutex);
        // Queued before the task is added: a task that started at once would otherwise find the
        // inbox empty and leave the frame behind.
        m_inbox.push_back(buffer);
    }
    // The pool's workers take tasks in order but may run them in any order: a worker held up
    // between taking a frame's task and handling it would let the next frame through first, and
    // a picture older than the one before would go out. The task therefore carries no frame of
    // its own; it handles the oldest one waiting.
    std::promise<void> *handle = NodeThreadPool().Add([this]() {
        VlinkLibraryTaskScope scope(this);
        HandleOldest();
        return 0;
    }, lastAct);
    if (handle == nullptr) {
        VLINK_ERR("[%s] ThreadPool Add failed in QueueBuffer", m_nodeName.c_str());
        // The frame just queued goes back (no other can have come behind it: m_taskMutex).
        OsvGraphicBuffer *refused = nullptr;
        {
            std::lock_guard<std::mutex> inbox(m_inboxMutex);
            if (!m_inbox.empty() && m_inbox.back() == buffer) {
                refused = buffer;
                m_inbox.pop_back();
            }
        }
        if (refused != nullptr) {
            refused->DecreaseRef();
        }
        // The reference is already dropped here; a nonzero result would make SendBuffer drop it
        // again.
        return 0;
    }
    RecordTask(handle);
    return 0;
}

// m_handleMutex is held from taking the frame until it is handled, which keeps queue order. With
// frames 1 and 2 waiting, the worker that gets here first handles 1, even if its task was added
// for 2.
void VideoVlinkNode::HandleOldest()
{
    // One frame a task, as many tasks as frames: a task that went on with the frames queued
    // behind its own would keep the workers that took their tasks waiting here for as long as
    // frames keep coming, until none is left for the rest of the graph.
    std::lock_guard<std::mutex> serial(m_handleMutex);
    OsvGraphicBuffer *buffer = nullptr;
    {
        std::lock_guard<std::mutex> inbox(m_inboxMutex);
        if (m_inbox.empty()) {
            return;
        }
        buffer = m_inbox.front();
        m_inbox.pop_front();
    }
    if (HandleBuffer(buffer) != 0) {
        VLINK_ERR("[%s] HandleBuffer error!", m_nodeName.c_str());
        buffer->DecreaseRef();
    }
}

void VideoVlinkNode::ReleaseWaiting()
{
    std::deque<OsvGraphicBuffer *> left;
    {
        std::lock_guard<std::mutex> inbox(m_inboxMutex);
        left.swap(m_inbox);
    }
    for (OsvGraphicBuffer *buffer : left) {
        buffer->DecreaseRef();
    }
}

size_t VideoVlinkNode::WaitingBuffers()
{
    std::lock_guard<std::mutex> inbox(m_inboxMutex);
    return m_inbox.size();
}

// The extra reference keeps the frame alive during the loop, as a node may finish with it at once.
// From a count of 1 with two next nodes it goes to 2, then 4, and ends at 3 before either node
// releases: one for the caller, one per node. A node that refuses gives its reference back.
int VideoVlinkNode::SendBuffer(OsvGraphicBuffer *buffer)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    buffer->IncreaseRef();
    if (m_nextNodes.empty()) {
        VLINK_ERR("[%s] m_nextNodes is empty!", m_nodeName.c_str());
    } else {
        for (const NodePtr &node : m_nextNodes) {
            buffer->IncreaseRef();
            if (node->QueueBuffer(buffer) != 0) {
                buffer->DecreaseRef();
            }
        }
    }
    buffer->DecreaseRef();
    return 0;
}

int VideoVlinkNode::SendBuffer(const NodePtr &node, OsvGraphicBuffer *buffer, bool lastAct)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    buffer->IncreaseRef();
    if (node->QueueBuffer(buffer, lastAct) != 0) {
        buffer->DecreaseRef();
        return 1;
    }
    return 0;
}

namespace {
// Set while a ReleasingTail lives on this thread; ReleaseBufferDeal passes it to the pool as the
// last argument of Add.
thread_local bool t_releasingTail = false;
}  // namespace

VideoVlinkNode::ReleasingTail::ReleasingTail() : previous_(t_releasingTail)
{
    t_releasingTail = true;
}

VideoVlinkNode::ReleasingTail::~ReleasingTail()
{
    // Restores the saved value rather than false, so a nested scope does not end the outer one.
    t_releasingTail = previous_;
}

void VideoVlinkNode::ReleaseBufferDeal(OsvGraphicBuffer *buffer)
{
    DealTaskHandler(false);
    std::lock_guard<std::mutex> lock(m_taskMutex);
    std::promise<void> *handle = NodeThreadPool().Add([this, buffer]() {
        VlinkLibraryTaskScope scope(this);
        ReleaseFrame(buffer);
        return 0;
    }, t_releasingTail);
    if (handle == nullptr) {
        // Runs on the calling thread with m_taskMutex still held, so ReleaseFrame must not queue
        // to or wait on this same node here.
        ReleaseFrame(buffer);
        return;
    }
    RecordTask(handle);
}

void VideoVlinkNode::DealTaskHandler(bool wait)
{
    std::unique_lock<std::mutex> lock(m_taskMutex);
    if (!wait) {
        for (auto it = m_taskMap.begin(); it != m_taskMap.end();) {
            if (it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                delete it->first;
                it = m_taskMap.erase(it);
            } else {
                ++it;
            }
        }
        return;
    }
    while (!m_taskMap.empty()) {
        auto it = m_taskMap.begin();
        std::promise<void> *handle = it->first;
        std::future<void> future = std::move(it->second);
        m_taskMap.erase(it);
        // Unlocked during the wait so that running tasks can still queue or release through this
        // node. The entry has already left the map, so no concurrent sweep can delete the same
        // promise, and the loop starts again from begin() to catch tasks added meanwhile.
        lock.unlock();
        future.wait();
        delete handle;
        lock.lock();
    }
}
