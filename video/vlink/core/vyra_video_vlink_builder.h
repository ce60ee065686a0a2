// The link builders: for every source node one builder, chosen by the source's kind, which makes
// the chain from the source to each sink bound to it (with an image-process or background node in
// between where the sink needs one), connects and starts it, and takes it apart on unbind. The
// factory keeps one builder per source image number.
#ifndef VLINK_BUILDER_H
#define VLINK_BUILDER_H

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "vlink_log.h"
#include "vyra_video_vlink_node.h"

class VlinkBuilder {
public:
    VlinkBuilder(uint32_t viNodeId, OS_E_MPP_DEV_TYPE viNodeType) : m_viNodeId(viNodeId), m_viNodeType(viNodeType) {}
    virtual ~VlinkBuilder() = default;
    VlinkBuilder(const VlinkBuilder &) = delete;
    VlinkBuilder &operator=(const VlinkBuilder &) = delete;

    virtual int BindVo(uint32_t voNodeId) = 0;
    virtual int UnBindVo(uint32_t voNodeId) = 0;
    virtual int UpdateVoParam(uint32_t voNodeId, OS_E_MPP_DEV_TYPE voNodeType, tagVyraVideoComponentParam *param);

    std::string GetLinkString();
    static std::string GetNodeString(const VideoVlinkNode::NodePtr &node);
    // Ids for intermediate nodes: above every image number the engine uses, never given back.
    static uint32_t GenNodeId();

    uint32_t GetViNodeId() const { return m_viNodeId; }
    OS_E_MPP_DEV_TYPE GetViNodeType() const { return m_viNodeType; }

protected:
    // The source as T (of this builder's kind) and the sink: 0, or 1 with the line of the missing one.
    template <typename T>
    int LookUpEnds(uint32_t voNodeId, std::shared_ptr<T> &source, VideoVlinkNode::NodePtr &sink) const
    {
        source = VideoVlinkNode::GetNodeByUnique<T>(m_viNodeId);
        if (!source || source->GetNodeType() != m_viNodeType) {
            VLINK_ERR_TRACE("vi node is nullptr");
            return 1;
        }
        sink = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(voNodeId);
        if (!sink) {
            VLINK_ERR_TRACE("vo node is nullptr");
            return 1;
        }
        return 0;
    }
    int StartSource(const VideoVlinkNode::NodePtr &source);
    // cur -> next, both ways; the failing side's result.
    static int LinkNodes(const VideoVlinkNode::NodePtr &cur, const VideoVlinkNode::NodePtr &next);
    int ConnectAndStartNode(const VideoVlinkNode::NodePtr &cur, const VideoVlinkNode::NodePtr &next);
    int CreateImageProcessNode(const VideoVlinkNode::NodePtr &src, uint32_t &processNodeId);
    // The chain from node back to the source viNodeId (the source last, node itself not in it):
    // 0, or 1 when node is not fed by the source.
    static int FindNodeList(uint32_t viNodeId, const VideoVlinkNode::NodePtr &node,
                            std::list<VideoVlinkNode::NodePtr> &path);
    int UnBindNode(uint32_t viNodeId, const VideoVlinkNode::NodePtr &voNode);
    // The sink of that image number taken off this builder's source.
    int UnBindSink(uint32_t voNodeId);
    // The kind of the registered node, 17 when there is none.
    static uint32_t GetNodeType(uint32_t nodeId);

    uint32_t m_viNodeId;
    bool m_isFirstBind = true;
    OS_E_MPP_DEV_TYPE m_viNodeType;

private:
    static std::atomic<uint32_t> m_nameSlot;
};

class VlinkBuilderFactory {
public:
    static VlinkBuilderFactory &GetInstance();

    std::shared_ptr<VlinkBuilder> GetBuilder(uint32_t viNodeId);
    std::shared_ptr<VlinkBuilder> GetBuilderNoCreate(uint32_t viNodeId);
    void DeleteBuilder(uint32_t viNodeId);
    // Logs every builder's chains, and returns the text.
    std::string PrintLink();

private:
    std::map<uint32_t, std::shared_ptr<VlinkBuilder>> m_builderMap;
    std::mutex m_builderMutex;
};

#endif
