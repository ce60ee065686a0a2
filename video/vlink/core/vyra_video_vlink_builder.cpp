/*
 * Wires video nodes into a graph, with one builder per source node, and undoes that wiring. The
 * functions at the end find a source's builder through the factory, which makes it when a bind or
 * unbind first needs it and picks the class from the source's node type. A bind starts the source
 * the first time, links the sink directly or through a node in between, then starts the sink.
 * m_isFirstBind is cleared only after a bind has fully succeeded, so a failed first bind is
 * repeated as a first one.
 */
#include "vyra_video_vlink_builder.h"

#include <cstring>

#include "builder_link.h"
#include "camera_capture_node.h"
#include "virtual_decoder_node.h"
#include "virtual_encoder_node.h"
#include "vlink_clock.h"
#include "vlink_log.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_image_process_node.h"
#include "vyra_video_vlink_screen_capture_node.h"

namespace {

// Codec types whose encoder input takes its frames through an image-process node.
bool CodecNeedsProcess(VyraVideoCodecType codec)
{
    return codec == 0 || codec == 2 || codec == 4;
}

// The desktop: the first encoder bound sets the capture rate and size, then the screen starts;
// encoders of some codecs get an image-process node of their own.
class VlinkScreenBuilder : public VlinkBuilder {
public:
    using VlinkBuilder::VlinkBuilder;

    int BindVo(uint32_t voNodeId) override
    {
        std::shared_ptr<ScreenCaptureNode> screen;
        VideoVlinkNode::NodePtr sink;
        if (LookUpEnds(voNodeId, screen, sink) != 0) {
            return 1;
        }
        sink->SetViNodeId(m_viNodeId);
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t frameRate = 0;
        // Stays null for a sink that is not an encoder; the three values above then stay 0, and
        // both the encode set-up and the process node are skipped.
        std::shared_ptr<VirtualEncoderNode> encoder;
        if (sink->GetNodeType() == MPP_DEV_VENC) {
            sink->GetNodeResolution(width, height, frameRate);
            encoder = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(voNodeId);
        }
        // Rate and encode size go in before StartSource, so that the capture begins with them.
        // Later binds skip this block: an encoder bound after another sink does not set them here,
        // only through UpdateVoParam.
        if (m_isFirstBind) {
            if (encoder) {
                screen->SetCaptureFps(frameRate);
                if (screen->SetEncodeResolution(width, height, encoder->GetCodecType()) != 0) {
                    VLINK_ERR_TRACE("SetEncodeResolution failed");
                    return 1;
                }
            }
            int ret = StartSource(screen);
            if (ret != 0) {
                return ret;
            }
        }
        // Done on each bind, not just the first, and after the source has started.
        if (VlinkSystemOs() == 8) {
            int ret = screen->Resize(width, height);
            if (ret != 0) {
                VLINK_ERR_TRACE("Vi[%u] Resize failed!", m_viNodeId);
                return ret;
            }
        }
        // Both branches leave the sink linked but not started, so the one StartProcess below
        // serves either path. Other codecs, and sinks that are no encoder, hang straight on the
        // screen.
        if (encoder && CodecNeedsProcess(encoder->GetCodecType())) {
            if (CreateProcessNode(width, height, screen, sink) != 0) {
                VLINK_ERR_TRACE("CreateImageProcessNode failed");
                return 1;
            }
        } else {
            int ret = LinkNodes(screen, sink);
            if (ret != 0) {
                return ret;
            }
        }
        int ret = sink->StartProcess();
        if (ret != 0) {
            VLINK_ERR_TRACE("Vo[%u] StartProcess failed!", voNodeId);
            return ret;
        }
        m_isFirstBind = false;
        return 0;
    }

    int UnBindVo(uint32_t voNodeId) override { return UnBindSink(voNodeId); }

    int UpdateVoParam(uint32_t voNodeId, OS_E_MPP_DEV_TYPE voNodeType, tagVyraVideoComponentParam *param) override
    {
        // Only encoders carry parameters that matter to the screen; an update for another sink is
        // accepted with 0 and param is not looked at.
        if (voNodeType != MPP_DEV_VENC) {
            return 0;
        }
        if (param == nullptr) {
            VLINK_ERR_TRACE("encParam is nullptr");
            return 1;
        }
        std::shared_ptr<ScreenCaptureNode> screen = VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(m_viNodeId);
        if (!screen) {
            VLINK_ERR_TRACE("vi node is nullptr");
            return 1;
        }
        std::shared_ptr<VirtualEncoderNode> encoder = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(voNodeId);
        if (!encoder) {
            VLINK_ERR_TRACE("vo node is nullptr");
            return 1;
        }
        screen->SetEncodeResolution(param->venc.width, param->venc.height, encoder->GetCodecType());
        // The process node, if there is one, sits directly upstream of the encoder, so a single
        // step back finds it. An encoder linked straight to the screen has none, and the loop then
        // changes nothing.
        std::list<VideoVlinkNode::NodePtr> previous = encoder->CopyPrevConnectList();
        for (const VideoVlinkNode::NodePtr &prev : previous) {
            if (prev->GetNodeType() != MPP_DEV_IMAGE_PROCESS) {
                continue;
            }
            // The node type checked above is what makes this unchecked cast valid: a node that
            // reports MPP_DEV_IMAGE_PROCESS must be an ImageProcessNode.
            auto process = std::static_pointer_cast<ImageProcessNode>(prev);
            int ret = process->ResetImageProcess(encoder);
            if (ret != 0) {
                VLINK_ERR_TRACE("ResetImageProcess failed!");
                return ret;
            }
        }
        // Comes last, so when a process node fails to reset the capture keeps its old rate.
        screen->SetCaptureFps(param->venc.ulFrameRate);
        return 0;
    }

private:
    // Puts a process node between screen and sink. The sink is left for BindVo to start.
    int CreateProcessNode(uint32_t width, uint32_t height, const VideoVlinkNode::NodePtr &screen,
                          const VideoVlinkNode::NodePtr &sink)
    {
        VideoNodeRequirement requirement{true, width, height, VLINK_FORMAT_I420};
        // Set before a link is made, so the requirement is already in place when the sink is
        // connected: I420 at the encoder's own size.
        sink->SetRequirement(requirement);
        uint32_t processId = 0;
        // On success the node is already linked to the screen and running; only its link to the
        // sink is still to be made.
        if (CreateImageProcessNode(screen, processId) != 0) {
            VLINK_ERR_TRACE("CreateImageProcessNode failed");
            return 1;
        }
        VideoVlinkNode::NodePtr process = VideoVlinkNode::GetNodeByUnique<ImageProcessNode>(processId);
        if (!process) {
            VLINK_ERR_TRACE("process node is nullptr");
            return 1;
        }
        return LinkNodes(process, sink);
    }
};

// The camera: one background node behind it, made at the first bind, feeds every sink.
class VlinkCameraBuilder : public VlinkBuilder {
public:
    using VlinkBuilder::VlinkBuilder;

    int BindVo(uint32_t voNodeId) override
    {
        VLINK_INFO("VlinkCameraBuilder::BindVo start m_viNodeId:%d", static_cast<int>(m_viNodeId));
        std::shared_ptr<CameraCaptureNode> camera;
        VideoVlinkNode::NodePtr sink;
        if (LookUpEnds(voNodeId, camera, sink) != 0) {
            return 1;
        }
        // Builds the part that all sinks of this camera share: camera, background node, the link
        // between them and the background's settings. Later binds only add a sink behind it.
        if (m_isFirstBind) {
            int ret = StartSource(camera);
            if (ret != 0) {
                return ret;
            }
            uint32_t bgId = GenNodeId();
            VideoVlinkNode::NodePtr created = VideoVlinkNode::CreateNodeByUnique<BackgroundVirtualityNode>(bgId);
            if (!created) {
                VLINK_ERR_TRACE("bgVirtualVode is nullptr");
                return 1;
            }
            // Stored under the camera's id. Later binds and UnBindVo have no other way to find the
            // background node, since the builder does not keep its id.
            CameraCaptureNode::SetBgVirtualNodeId(bgId, m_viNodeId);
            VLINK_INFO("VlinkCameraBuilder::BindVo bgVirtualNodeId :%d m_viNodeId:%d", static_cast<int>(bgId),
                       static_cast<int>(m_viNodeId));
            ret = ConnectAndStartNode(camera, created);
            if (ret != 0) {
                VLINK_ERR_TRACE("Vi[%u] mid[%u] ConnectAndStartNode failed!", m_viNodeId, bgId);
                return ret;
            }
            std::shared_ptr<BackgroundVirtualityNode> background =
                VideoVlinkNode::GetNodeByUnique<BackgroundVirtualityNode>(bgId);
            if (!background) {
                VLINK_ERR_TRACE("bgnode is nullptr");
                return 1;
            }
            tagCameraCaptureParams cameraParams{};
            camera->GetParam(cameraParams);
            BackgroundVirtualityParams bgParams{};
            // The stored background settings are the base; size and frame rate are then
            // overwritten with the camera's current values, so the background node works on
            // pictures as the camera is set to deliver them.
            CameraCaptureNode::GetBgVirtualParam(m_viNodeId, bgParams);
            bgParams.width = cameraParams.uiWidth;
            bgParams.height = cameraParams.uiHeight;
            bgParams.frameRate = cameraParams.uiFrameRate;
            bgParams.reserved = 0;
            background->SetParam(bgParams);
            // Starts as false, so the effect stays off if the call below leaves the value alone.
            bool enable = false;
            CameraCaptureNode::GetBgVirtualParamEnableStatus(m_viNodeId, enable);
            background->SetEnable(enable);
        }
        uint32_t bgId = 0;
        // The first bind comes through here too and reads back the id it has just stored, so that
        // both paths share the link step. A background node that is no longer registered is caught
        // by the null check in ConnectAndStartNode.
        int ret = CameraCaptureNode::GetBgVirtualNodeId(m_viNodeId, bgId);
        if (ret != 0) {
            VLINK_ERR_TRACE("Vi[%u] mid[%u] GetBgVirtualNodeId failed!", m_viNodeId, bgId);
            return ret;
        }
        VideoVlinkNode::NodePtr background = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(bgId);
        ret = ConnectAndStartNode(background, sink);
        if (ret != 0) {
            VLINK_ERR_TRACE("mid[%u] Vo[%u] ConnectAndStartNode failed!", bgId, voNodeId);
            return ret;
        }
        m_isFirstBind = false;
        VLINK_ERR("VlinkCameraBuilder::BindVo end");
        return 0;
    }

    // Removes only the link between background node and sink. The camera and its background node
    // stay linked even after the last sink has gone, so the next bind just needs to attach a sink;
    // no node is deleted here, unlike in UnBindNode.
    int UnBindVo(uint32_t voNodeId) override
    {
        VideoVlinkNode::NodePtr sink = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(voNodeId);
        if (!sink) {
            VLINK_ERR_TRACE("node is nullptr");
            return 1;
        }
        std::shared_ptr<CameraCaptureNode> camera = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(m_viNodeId);
        if (!camera) {
            VLINK_ERR_TRACE("vi node is nullptr");
            return 1;
        }
        uint32_t bgId = 0;
        int ret = CameraCaptureNode::GetBgVirtualNodeId(m_viNodeId, bgId);
        if (ret != 0) {
            VLINK_ERR_TRACE("mid[%u] m_viNodeId[%u] GetBgVirtualNodeId failed!", bgId, m_viNodeId);
            return ret;
        }
        VideoVlinkNode::NodePtr background = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(bgId);
        ret = sink->DisconnectFromNode(background, false);
        if (ret != 0) {
            VLINK_ERR_TRACE("UnBindNode voNodeId[%u] failed!", voNodeId);
            return ret;
        }
        // A missing background node counts as a failed disconnect (1) instead of being
        // dereferenced.
        ret = background ? background->DisconnectFromNode(sink, false) : 1;
        if (ret != 0) {
            VLINK_ERR_TRACE("UnBindNode voNodeId[%u] failed!", voNodeId);
            return ret;
        }
        VLINK_ERR("VlinkCameraBuilder::UnBindVo end voNodeId[%u] midNodeId[%u]", voNodeId, bgId);
        return 0;
    }
};

// Sources linked straight to their sinks: decoded streams, application windows, test pictures
// and outside sources. The source is started at the first bind.
class VlinkDirectBuilder : public VlinkBuilder {
public:
    using VlinkBuilder::VlinkBuilder;

    int BindVo(uint32_t voNodeId) override
    {
        VideoVlinkNode::NodePtr source;
        VideoVlinkNode::NodePtr sink;
        if (LookUpEnds(voNodeId, source, sink) != 0) {
            return 1;
        }
        if (m_isFirstBind) {
            int ret = StartSource(source);
            if (ret != 0) {
                return ret;
            }
        }
        int ret = ConnectAndStartNode(source, sink);
        // Runs on each bind of a decoded stream, not just the first, and before ret is checked, so
        // also when the link or the start failed.
        if (m_viNodeType == MPP_DEV_VDEC) {
            std::shared_ptr<VirtualDecoderNode> decoder =
                VideoVlinkNode::GetNodeByUnique<VirtualDecoderNode>(m_viNodeId);
            if (decoder) {
                decoder->SetLinkedVoWaterMarkParam();
            }
        }
        if (ret != 0) {
            VLINK_ERR_TRACE("Vi[%u] Vo[%u] ConnectAndStartNode failed!", m_viNodeId, voNodeId);
            return ret;
        }
        m_isFirstBind = false;
        return 0;
    }

    int UnBindVo(uint32_t voNodeId) override { return UnBindSink(voNodeId); }
};

} // namespace

// ---- Base ---------------------------------------------------------------------------------------

std::atomic<uint32_t> VlinkBuilder::m_nameSlot{10000};

// m_nameSlot holds the last id given out: from 10000 the first call returns 10001, the next 10002.
// The atomic add keeps ids distinct across threads. These ids share the registry's number space
// with the image numbers, so an image number above 10000 could collide with one.
uint32_t VlinkBuilder::GenNodeId()
{
    return m_nameSlot.fetch_add(1) + 1;
}

// The camera and direct builders do not override this, so parameter updates for their sinks are
// accepted with 0 and change nothing.
int VlinkBuilder::UpdateVoParam(uint32_t voNodeId, OS_E_MPP_DEV_TYPE voNodeType, tagVyraVideoComponentParam *param)
{
    (void)voNodeId;
    (void)voNodeType;
    (void)param;
    return 0;
}

uint32_t VlinkBuilder::GetNodeType(uint32_t nodeId)
{
    VideoVlinkNode::NodePtr node = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(nodeId);
    if (!node) {
        VLINK_ERR_TRACE("node is nullptr");
        // What a caller gets in place of a node type when no node has this id.
        return 17;
    }
    return node->GetNodeType();
}

// Writes a node with its direct successors, then does the same for each successor. If A feeds B
// and C, and B feeds D, the text is "A->(B,C) B->(D) ". A node without successors adds nothing,
// which ends the recursion, so the graph must have no cycle; a node reached along two paths is
// written twice.
std::string VlinkBuilder::GetNodeString(const VideoVlinkNode::NodePtr &node)
{
    if (!node) {
        return std::string();
    }
    std::list<VideoVlinkNode::NodePtr> next = node->CopyNextConnectList();
    if (next.empty()) {
        return std::string();
    }
    std::string text = node->GetNodeName() + "->(";
    bool first = true;
    for (const VideoVlinkNode::NodePtr &n : next) {
        if (!first) {
            text += ",";
        }
        first = false;
        text += n->GetNodeName();
    }
    text += ") ";
    for (const VideoVlinkNode::NodePtr &n : next) {
        text += GetNodeString(n);
    }
    return text;
}

std::string VlinkBuilder::GetLinkString()
{
    VideoVlinkNode::NodePtr source = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(m_viNodeId);
    if (!source) {
        VLINK_ERR_TRACE("vi node is nullptr");
        // PrintLink shows a source that has gone as an empty pair of braces.
        return std::string();
    }
    return GetNodeString(source);
}

int VlinkBuilder::StartSource(const VideoVlinkNode::NodePtr &source)
{
    int ret = source->StartProcess();
    if (ret != 0) {
        VLINK_ERR_TRACE("Vi[%u] StartProcess failed!", m_viNodeId);
    }
    return ret;
}

// Records the link on both nodes, because the graph is walked both ways: GetNodeString goes
// downstream and FindNodeList upstream. Neither pointer is checked here, so both must be non-null.
int VlinkBuilder::LinkNodes(const VideoVlinkNode::NodePtr &cur, const VideoVlinkNode::NodePtr &next)
{
    int ret = cur->ConnectToNode(next);
    if (ret != 0) {
        VLINK_ERR_TRACE("ConnectToNode failed!");
        return ret;
    }
    ret = next->ConnectFromNode(cur);
    if (ret != 0) {
        VLINK_ERR_TRACE("ConnectFromNode failed!");
        return ret;
    }
    return 0;
}

// Links first and starts next afterwards, so next already knows its upstream node when it starts.
// cur is not started here; that is up to the caller.
int VlinkBuilder::ConnectAndStartNode(const VideoVlinkNode::NodePtr &cur, const VideoVlinkNode::NodePtr &next)
{
    if (!cur) {
        VLINK_ERR_TRACE("curNode is nullptr");
        return 1;
    }
    if (!next) {
        VLINK_ERR_TRACE("nextNode is nullptr");
        return 1;
    }
    int ret = LinkNodes(cur, next);
    if (ret != 0) {
        return ret;
    }
    ret = next->StartProcess();
    if (ret != 0) {
        VLINK_ERR_TRACE("Vo[%u] StartProcess failed!", next->GetNodeId());
        return ret;
    }
    return 0;
}

int VlinkBuilder::CreateImageProcessNode(const VideoVlinkNode::NodePtr &src, uint32_t &processNodeId)
{
    uint32_t id = GenNodeId();
    VideoVlinkNode::CreateNodeByUnique<ImageProcessNode>(id);
    // Looking the new id up again gives the pointer in its own type and shows at the same time
    // that the node was made and registered.
    std::shared_ptr<ImageProcessNode> process = VideoVlinkNode::GetNodeByUnique<ImageProcessNode>(id);
    if (!process) {
        VLINK_ERR_TRACE("create process failed!");
        return 1;
    }
    // Marks the node as one in between. FindNodeList walks through such nodes only, and UnBindNode
    // deletes only these, so without the mark the node would block the path to the source and
    // never be removed.
    process->SetNotViVoFlag();
    int ret = src->ConnectToNode(process);
    if (ret != 0) {
        VLINK_ERR_TRACE("VI[%u] ConnectTo process[%u] failed!", src->GetNodeId(), id);
        return ret;
    }
    ret = process->ConnectFromNode(src);
    if (ret != 0) {
        VLINK_ERR_TRACE("VI[%u] ConnectFrom process[%u] failed!", src->GetNodeId(), id);
        return ret;
    }
    ret = process->StartProcess();
    if (ret != 0) {
        VLINK_ERR_TRACE("Process[%u] StartProcess failed!", id);
        return ret;
    }
    // Written on success only; after an earlier return the caller's value is unchanged.
    processNodeId = id;
    return 0;
}

// Searches upstream from node, depth first, for the source viNodeId. On 0 the path runs from the
// node nearest the sink to the source and leaves out the start node itself: for source S, process
// P and sink V it is P, S. On 1 the path is as it was passed in.
int VlinkBuilder::FindNodeList(uint32_t viNodeId, const VideoVlinkNode::NodePtr &node,
                               std::list<VideoVlinkNode::NodePtr> &path)
{
    std::list<VideoVlinkNode::NodePtr> previous = node->CopyPrevConnectList();
    for (const VideoVlinkNode::NodePtr &up : previous) {
        if (up->GetNodeId() != viNodeId) {
            // Another source or sink ends this branch, so a path never runs through a foreign end
            // node; the next upstream node is tried instead.
            if (up->GetIsViVoNode() || FindNodeList(viNodeId, up, path) != 0) {
                continue;
            }
        }
        // Reached while the recursion unwinds: the source goes in first, and each node nearer to
        // the sink is put in front of it.
        path.push_front(up);
        return 0;
    }
    return 1;
}

int VlinkBuilder::UnBindSink(uint32_t voNodeId)
{
    VideoVlinkNode::NodePtr sink = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(voNodeId);
    if (!sink) {
        VLINK_ERR_TRACE("node is nullptr");
        return 1;
    }
    int ret = UnBindNode(m_viNodeId, sink);
    if (ret != 0) {
        VLINK_ERR_TRACE("UnBindNode voNodeId[%u] failed!", voNodeId);
        return ret;
    }
    return 0;
}

// Cuts the sink off from the source, then removes the nodes in between that no longer feed
// anything. An error returns at once, and the steps done before it are not rolled back.
int VlinkBuilder::UnBindNode(uint32_t viNodeId, const VideoVlinkNode::NodePtr &voNode)
{
    if (!voNode) {
        VLINK_ERR_TRACE("node is nullptr");
        return 1;
    }
    std::list<VideoVlinkNode::NodePtr> path;
    if (FindNodeList(viNodeId, voNode, path) != 0) {
        VLINK_ERR_TRACE("can't find link! vi[%u] vo[%u]", viNodeId, voNode->GetNodeId());
        return 1;
    }
    // A path that was found has at least one node, so front is valid; it is the sink's direct
    // upstream neighbour.
    VideoVlinkNode::NodePtr prev = path.front();
    int ret = prev->DisconnectFromNode(voNode, true);
    if (ret != 0) {
        VLINK_ERR_TRACE("[%s] Disconnect to [%s] failed!", prev->GetNodeName().c_str(), voNode->GetNodeName().c_str());
        return ret;
    }
    ret = voNode->DisconnectFromNode(prev, false);
    if (ret != 0) {
        VLINK_ERR_TRACE("[%s] Disconnect from [%s] failed!", voNode->GetNodeName().c_str(),
                        prev->GetNodeName().c_str());
        return ret;
    }
    // The sink hung straight on the source. The source itself is never removed by an unbind, so
    // there is nothing to clean up.
    if (prev->GetIsViVoNode()) {
        return 0;
    }
    // A node in between that has lost its last successor waits here until the loop reaches its
    // upstream neighbour, which is needed to unlink it. With path P, S: P becomes pending in the
    // first round; in the second, P is stopped, unlinked from S and deleted, while S stays. The
    // path ends with the source, so no node is left pending.
    VideoVlinkNode::NodePtr pending;
    for (const VideoVlinkNode::NodePtr &cur : path) {
        if (pending) {
            ret = pending->StopProcess();
            if (ret != 0) {
                VLINK_ERR_TRACE("[%s] StopProcess failed!", pending->GetNodeName().c_str());
                return ret;
            }
            ret = cur->DisconnectFromNode(pending, true);
            if (ret != 0) {
                VLINK_ERR_TRACE("[%s] Disconnect to [%s] failed!", cur->GetNodeName().c_str(),
                                pending->GetNodeName().c_str());
                return ret;
            }
            ret = pending->DisconnectFromNode(cur, false);
            if (ret != 0) {
                VLINK_ERR_TRACE("[%s] Disconnect from [%s] failed!", pending->GetNodeName().c_str(),
                                cur->GetNodeName().c_str());
                return ret;
            }
            // Takes the node out of the registry. The path still holds a reference, so the object
            // lives at least until this function returns.
            VideoVlinkNode::DeleteNodeByUnique(pending->GetNodeId());
            pending.reset();
        }
        // Tested after the unlink above, which may have taken cur's last successor. A node that
        // still feeds another sink stays, and so do those above it, because each of them still has
        // a successor.
        if (!cur->GetIsViVoNode() && !cur->HasNextNodes()) {
            pending = cur;
        }
    }
    return 0;
}

// ---- Factory ------------------------------------------------------------------------------------

VlinkBuilderFactory &VlinkBuilderFactory::GetInstance()
{
    // Made on first use; the language guarantees that threads arriving together get one fully
    // built object.
    static VlinkBuilderFactory factory;
    return factory;
}

std::shared_ptr<VlinkBuilder> VlinkBuilderFactory::GetBuilder(uint32_t viNodeId)
{
    // Held from the search to the insert, so two threads asking for the same source get the same
    // builder. It is free again on return: the builder's own methods run without it.
    std::lock_guard<std::mutex> lock(m_builderMutex);
    auto it = m_builderMap.find(viNodeId);
    if (it != m_builderMap.end()) {
        return it->second;
    }
    VideoVlinkNode::NodePtr source = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(viNodeId);
    // A failure stores nothing in the map, neither here nor for an unsupported type, so a later
    // call looks at the node afresh.
    if (!source) {
        VLINK_ERR_TRACE("vi node is nullptr");
        return nullptr;
    }
    // Read once and fixed for the builder's life. If a source is made again under the same id with
    // another type, DeleteBuilder has to run in between, or the search above returns the builder
    // of the old type.
    const OS_E_MPP_DEV_TYPE kind = source->GetNodeType();
    VLINK_INFO("Build builder! viNodeId[%u] viNodeType[%u]", viNodeId, static_cast<unsigned>(kind));
    std::shared_ptr<VlinkBuilder> builder;
    switch (kind) {
    case MPP_DEV_VIRTUAL_VI:
        builder = std::make_shared<VlinkScreenBuilder>(viNodeId, kind);
        break;
    case MPP_DEV_CAMERA:
        builder = std::make_shared<VlinkCameraBuilder>(viNodeId, kind);
        break;
    case MPP_DEV_VDEC:
    case MPP_DEV_APP_CAPTURE:
    case MPP_DEV_TEST_INPUT:
    case MPP_DEV_THIRD_PARTY:
        builder = std::make_shared<VlinkDirectBuilder>(viNodeId, kind);
        break;
    default:
        VLINK_ERR("BuilderFac no supoort vi type[%d]", static_cast<int>(kind));
        return nullptr;
    }
    m_builderMap.emplace(viNodeId, builder);
    return builder;
}

// For callers that must not bring a builder into being; null means that none is stored for this
// source.
std::shared_ptr<VlinkBuilder> VlinkBuilderFactory::GetBuilderNoCreate(uint32_t viNodeId)
{
    std::lock_guard<std::mutex> lock(m_builderMutex);
    auto it = m_builderMap.find(viNodeId);
    return it == m_builderMap.end() ? nullptr : it->second;
}

void VlinkBuilderFactory::DeleteBuilder(uint32_t viNodeId)
{
    // Declared before the lock and so destroyed after it: if this is the last reference, the
    // builder's destructor runs with the mutex already free.
    std::shared_ptr<VlinkBuilder> dropped;
    std::lock_guard<std::mutex> lock(m_builderMutex);
    auto it = m_builderMap.find(viNodeId);
    if (it != m_builderMap.end()) {
        VLINK_INFO("Delete Builder! viNodeId[%u]", viNodeId);
        dropped = std::move(it->second);
        m_builderMap.erase(it);
    }
}

std::string VlinkBuilderFactory::PrintLink()
{
    std::string text;
    // Held while the builders walk their graphs, so nothing called from GetLinkString may come
    // back to the factory: the mutex is not recursive and the thread would block on itself.
    std::lock_guard<std::mutex> lock(m_builderMutex);
    for (auto &entry : m_builderMap) {
        text += "{" + entry.second->GetLinkString() + "} ";
    }
    VLINK_INFO("links: %s", text.c_str());
    // The engine's trace shows the graph too: it is what a field report carries.
    VLINK_TRACE(VLINK_TRACE_INF, "links: %s", text.c_str());
    return text;
}

// ---- What the node function tables use ---------------------------------------------------------

int VlinkBuilderBindVo(uint32_t srcImgNo, uint32_t childImgNo)
{
    // Makes the builder if there is none, so the source node must already exist. No builder means
    // that it is missing or of a type without one.
    std::shared_ptr<VlinkBuilder> builder = VlinkBuilderFactory::GetInstance().GetBuilder(srcImgNo);
    if (!builder) {
        return kVlinkNoBuilder;
    }
    return builder->BindVo(childImgNo);
}

int VlinkBuilderUnBindVo(uint32_t srcImgNo, uint32_t childImgNo)
{
    // May make a builder as well. That works for an unbind because the links live in the nodes,
    // not in the builder, so links left by a deleted builder can still be taken apart.
    std::shared_ptr<VlinkBuilder> builder = VlinkBuilderFactory::GetInstance().GetBuilder(srcImgNo);
    if (!builder) {
        return kVlinkNoBuilder;
    }
    return builder->UnBindVo(childImgNo);
}

int VlinkBuilderUpdateVoParam(uint32_t srcImgNo, uint32_t childImgNo, OS_E_MPP_DEV_TYPE childKind, void *compParam)
{
    // An update never makes a builder: a source without one gets kVlinkNoBuilder.
    std::shared_ptr<VlinkBuilder> builder = VlinkBuilderFactory::GetInstance().GetBuilderNoCreate(srcImgNo);
    if (!builder) {
        return kVlinkNoBuilder;
    }
    // The cast is unchecked, so compParam must point to a tagVyraVideoComponentParam or be null;
    // the screen builder answers null with 1 when the sink is an encoder.
    return builder->UpdateVoParam(childImgNo, childKind, static_cast<tagVyraVideoComponentParam *>(compParam));
}

void VlinkBuilderDelete(uint32_t srcImgNo)
{
    // Drops the map entry only: nodes and links stay as they are, and a thread that already holds
    // the builder can finish its call with it.
    VlinkBuilderFactory::GetInstance().DeleteBuilder(srcImgNo);
}

void VlinkBuilderPrintLinks()
{
    VlinkBuilderFactory::GetInstance().PrintLink();
}
