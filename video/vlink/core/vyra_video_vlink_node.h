// The graph node base: id and kind, upstream and downstream lists, the fan-out of a frame to the
// downstream nodes through the shared node pool, and the bookkeeping of a node's pool tasks. All
// nodes live in one registry keyed by their id (the image number).
#ifndef VYRA_VIDEO_VLINK_NODE_H
#define VYRA_VIDEO_VLINK_NODE_H

#include <cstdint>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "instance_manager.h"
#include "osv_graphic_buffer.h"
#include "thread_pool.h"
#include "vlink_records.h"

// What a node wants from an image-process node in front of it.
struct VideoNodeRequirement {
    bool needProcess;
    uint32_t width;
    uint32_t height;
    uint32_t format; // VyraVideoVlinkFormat
};

class VideoVlinkNode : public OsvReleaseBase<OsvGraphicBuffer>, public std::enable_shared_from_this<VideoVlinkNode> {
public:
    using NodePtr = std::shared_ptr<VideoVlinkNode>;

    VideoVlinkNode(uint32_t nodeId, OS_E_MPP_DEV_TYPE nodeType);
    ~VideoVlinkNode() override;
    VideoVlinkNode(const VideoVlinkNode &) = delete;
    VideoVlinkNode &operator=(const VideoVlinkNode &) = delete;

    void ReleaseBufferDeal(OsvGraphicBuffer *buffer) override;
    virtual int StartProcess();
    virtual int StopProcess();
    virtual int ConnectFromNode(NodePtr prev);
    virtual int ConnectToNode(NodePtr next);
    // isNext: other is downstream of this node. Removes one entry, searching upstream first.
    virtual int DisconnectFromNode(NodePtr other, bool isNext);
    virtual int GetNodeResolution(uint32_t &width, uint32_t &height, uint32_t &frameRate);
    virtual void ReleaseFrame(OsvGraphicBuffer *buffer);
    virtual void GetRequirement(VideoNodeRequirement &requirement) const;
    virtual void SetRequirement(VideoNodeRequirement &requirement);
    // 0: the node took over the frame's reference; otherwise the caller drops it.
    virtual int HandleBuffer(OsvGraphicBuffer *buffer);

    uint32_t GetNodeId() const { return m_nodeId; }
    OS_E_MPP_DEV_TYPE GetNodeType() const { return m_nodeType; }
    const std::string &GetNodeName() const { return m_nodeName; }
    const std::list<NodePtr> &GetPrevConnectList() const { return m_prevNodes; }
    const std::list<NodePtr> &GetNextConnectList() const { return m_nextNodes; }
    // Copies taken under the connection lock, for callers on other threads than the one linking.
    std::list<NodePtr> CopyPrevConnectList();
    std::list<NodePtr> CopyNextConnectList();
    bool GetIsViVoNode() const { return m_isViVoNode; }
    void SetNotViVoFlag() { m_isViVoNode = false; }
    uint32_t GetViNodeId() const { return m_viNodeId; }
    void SetViNodeId(uint32_t id) { m_viNodeId = id; }
    bool HasNextNodes();
    bool IsStarted() const { return m_isStart.load(); }

    // Called with one reference taken for this node: 0 when queued, 1 when refused. The node
    // handles its frames one at a time in the order they were queued, whichever pool workers
    // run its tasks. lastAct: the caller's pool task ends with this (see ThreadPool::Add).
    int QueueBuffer(OsvGraphicBuffer *buffer, bool lastAct = false);
    // Frames queued and not yet taken for handling.
    size_t WaitingBuffers();
    int SendBuffer(OsvGraphicBuffer *buffer);
    int SendBuffer(const NodePtr &node, OsvGraphicBuffer *buffer, bool lastAct = false);
    // Held by a pool task once it has handed on its last picture, while it only lets go of
    // buffers: a release that comes of it is run by the same worker when the task ends (see
    // ThreadPool::Add), not by another one woken for it.
    class ReleasingTail {
    public:
        ReleasingTail();
        ~ReleasingTail();
        ReleasingTail(const ReleasingTail &) = delete;
        ReleasingTail &operator=(const ReleasingTail &) = delete;

    private:
        bool previous_;
    };
    void DealTaskHandler(bool wait);

    template <typename T>
    static NodePtr CreateNodeByUnique(uint32_t id);
    template <typename T>
    static std::shared_ptr<T> GetNodeByUnique(uint32_t id);
    static int DeleteNodeByUnique(uint32_t id);
    // The registry's deleter: waits for the node's pool tasks while the whole node still exists
    // (a task still queued would otherwise call a virtual function of a half-destroyed node), then
    // deletes it.
    static void DestroyInstance(VideoVlinkNode *node);

    static ThreadPool &NodeThreadPool();
    static InstanceManager<VideoVlinkNode> &NodeManager();
    // Nodes alive in the process.
    static uint32_t LiveCount();

protected:
    OS_E_MPP_DEV_TYPE m_nodeType;
    std::recursive_mutex m_connectMutex;
    uint32_t m_nodeId;
    std::atomic<bool> m_isStart{false};
    bool m_isViVoNode = true;
    std::string m_nodeName;
    std::list<NodePtr> m_prevNodes;
    std::list<NodePtr> m_nextNodes;
    uint32_t m_viNodeId = 0xFFFFFFFFu;
    std::map<std::promise<void> *, std::future<void>> m_taskMap;
    std::mutex m_taskMutex;
    VideoNodeRequirement m_requirement{};

private:
    void RecordTask(std::promise<void> *handle);
    // One pool task per queued frame: it handles the oldest frame waiting, under m_handleMutex,
    // so that a worker that took its task later never overtakes one that took it earlier.
    void HandleOldest();
    // At the node's end: the frames of tasks the pool dropped unrun.
    void ReleaseWaiting();

    std::mutex m_inboxMutex;
    std::deque<OsvGraphicBuffer *> m_inbox; // under m_inboxMutex
    std::mutex m_handleMutex;
};

void VlinkTraceNodeCreated(uint32_t id);
void VlinkTraceNodeAbsent(uint32_t id);

template <typename T>
VideoVlinkNode::NodePtr VideoVlinkNode::CreateNodeByUnique(uint32_t id)
{
    std::optional<NodePtr> node = NodeManager().template CreateInstance<T>(id, id);
    if (!node) {
        return nullptr;
    }
    VlinkTraceNodeCreated(id);
    return *node;
}

template <typename T>
std::shared_ptr<T> VideoVlinkNode::GetNodeByUnique(uint32_t id)
{
    std::optional<std::shared_ptr<T>> node = NodeManager().template GetInstance<T>(id);
    if (!node) {
        VlinkTraceNodeAbsent(id);
        return nullptr;
    }
    return *node;
}

#endif
