#include "vyra_video_vlink_image_process_node.h"

#include <algorithm>

#include "vlink_log.h"
#include "vyra_video_adapt_common.h"

namespace {

uint32_t AlignUp16(uint32_t value)
{
    return (value + 15u) & ~15u;
}


bool TaskAndInputGiven(const void *task, const OsvGraphicBuffer *input)
{
    if (task == nullptr) {
        VLINK_ERR_TRACE("task is nullptr");
        return false;
    }
    if (input == nullptr) {
        VLINK_ERR_TRACE("oldBuffer is nullptr");
        return false;
    }
    return true;
}

std::vector<uint32_t> SinkIds(const std::list<VideoVlinkNode::NodePtr> &list)
{
    std::vector<uint32_t> ids;
    for (const VideoVlinkNode::NodePtr &node : list) {
        ids.push_back(node->GetNodeId());
    }
    return ids;
}

} // namespace

// ---- Node ---------------------------------------------------------------------------------------

ImageProcessNode::ImageProcessNode(uint32_t nodeId)
    : VideoVlinkNode(nodeId, MPP_DEV_IMAGE_PROCESS), m_reclaimer(std::make_shared<VlinkBufferReclaimer>())
{
    m_nodeName = "IMG_" + std::to_string(nodeId);
    VLINK_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

ImageProcessNode::~ImageProcessNode()
{
    if (m_isStart.load()) {
        VLINK_WARN("[%s] m_nodeId[%u] is no closed", m_nodeName.c_str(), m_nodeId);
        ImageProcessNode::StopProcess();
        m_isStart.store(false);
    }
    std::lock_guard<std::recursive_mutex> lock(m_tree.treeMutex);
    // Buffers still held downstream stay valid: the reclaimer deletes them on their last release.
    for (OsvGraphicBuffer *buffer : m_retiredBuffers) {
        m_reclaimer->Adopt(buffer);
    }
    m_retiredBuffers.clear();
    if (m_tree.root) {
        for (auto &entry : m_tree.root->formatTasks) {
            for (OsvGraphicBuffer *buffer : entry.second->bufferPool) {
                m_reclaimer->Adopt(buffer);
            }
            entry.second->bufferPool.clear();
        }
    }
    for (const std::shared_ptr<ImageProcessSizeTask> &task : m_tree.sizeTasks) {
        for (OsvGraphicBuffer *buffer : task->bufferPool) {
            m_reclaimer->Adopt(buffer);
        }
        task->bufferPool.clear();
    }
    m_tree.sizeTasks.clear();
    m_tree.root.reset();
}

int ImageProcessNode::StartProcess()
{
    int ret = VideoVlinkNode::StartProcess();
    if (ret != 0) {
        return ret;
    }
    m_isStart.store(true);
    return 0;
}

int ImageProcessNode::StopProcess()
{
    int ret = VideoVlinkNode::StopProcess();
    m_isStart.store(false);
    return ret;
}

int ImageProcessNode::ConnectFromNode(NodePtr prev)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        if (!m_prevNodes.empty()) {
            VLINK_ERR("[%s] prevNodes too more", m_nodeName.c_str());
            return 1;
        }
    }
    return VideoVlinkNode::ConnectFromNode(std::move(prev));
}

int ImageProcessNode::ConnectToNode(NodePtr next)
{
    int ret = VideoVlinkNode::ConnectToNode(next);
    if (ret != 0) {
        return ret;
    }
    if (InsertImageProcess(next) != 0) {
        VLINK_ERR("[%s] InsertImageProcess failed!", m_nodeName.c_str());
        return 1;
    }
    return 0;
}

int ImageProcessNode::DisconnectFromNode(NodePtr other, bool isNext)
{
    int ret = VideoVlinkNode::DisconnectFromNode(other, isNext);
    if (ret != 0) {
        return ret;
    }
    if (!isNext) {
        return 0;
    }
    if (RemoveImageProcess(other, true) != 0) {
        VLINK_ERR("[%s] RemoveImageProcess failed!", m_nodeName.c_str());
        return 1;
    }
    return 0;
}

int ImageProcessNode::InsertImageProcess(const NodePtr &node)
{
    if (!node) {
        VLINK_ERR_TRACE("node is nullptr");
        return 1;
    }
    VideoNodeRequirement requirement{};
    node->GetRequirement(requirement);
    std::lock_guard<std::recursive_mutex> lock(m_tree.treeMutex);
    if (!m_tree.root) {
        m_tree.root = std::make_shared<ImageProcessOriginTask>();
    }
    if (!requirement.needProcess) {
        m_tree.root->nodeList.push_back(node);
        return 0;
    }
    for (const std::shared_ptr<ImageProcessSizeTask> &task : m_tree.sizeTasks) {
        if (task->width == requirement.width && task->height == requirement.height &&
            task->format == requirement.format) {
            task->nodeList.push_back(node);
            return 0;
        }
    }
    std::shared_ptr<ImageProcessFormatTask> &formatTask = m_tree.root->formatTasks[requirement.format];
    if (!formatTask) {
        formatTask = std::make_shared<ImageProcessFormatTask>();
        formatTask->targetFormat = requirement.format;
    }
    auto sizeTask = std::make_shared<ImageProcessSizeTask>();
    sizeTask->width = requirement.width;
    sizeTask->height = requirement.height;
    sizeTask->format = requirement.format;
    sizeTask->nodeList.push_back(node);
    formatTask->sizeTasks.push_back(sizeTask);
    m_tree.sizeTasks.push_back(sizeTask);
    VLINK_INFO("[%s] Insert new image process: format[%d] width[%u] height[%u]", m_nodeName.c_str(),
               static_cast<int>(requirement.format), requirement.width, requirement.height);
    return 0;
}

int ImageProcessNode::RemoveImageProcess(const NodePtr &node, bool force)
{
    if (!node) {
        VLINK_ERR_TRACE("node is nullptr");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_tree.treeMutex);
    if (!m_tree.root) {
        VLINK_ERR_TRACE("taskRoot is nullptr");
        return 1;
    }
    std::list<NodePtr> &origin = m_tree.root->nodeList;
    auto found = std::find(origin.begin(), origin.end(), node);
    if (found != origin.end()) {
        origin.erase(found);
        return 0;
    }
    for (auto it = m_tree.sizeTasks.begin(); it != m_tree.sizeTasks.end(); ++it) {
        std::shared_ptr<ImageProcessSizeTask> task = *it;
        auto sink = std::find(task->nodeList.begin(), task->nodeList.end(), node);
        if (sink == task->nodeList.end()) {
            continue;
        }
        task->nodeList.erase(sink);
        if (!task->nodeList.empty()) {
            return 0;
        }
        m_tree.sizeTasks.erase(it);
        for (OsvGraphicBuffer *buffer : task->bufferPool) {
            DealBuffer(buffer, force);
        }
        task->bufferPool.clear();
        auto formatIt = m_tree.root->formatTasks.find(task->format);
        if (formatIt == m_tree.root->formatTasks.end()) {
            VLINK_ERR("[%s] formatIt is nullptr", m_nodeName.c_str());
            return 1;
        }
        std::shared_ptr<ImageProcessFormatTask> formatTask = formatIt->second;
        auto sizeIt = std::find(formatTask->sizeTasks.begin(), formatTask->sizeTasks.end(), task);
        if (sizeIt == formatTask->sizeTasks.end()) {
            VLINK_ERR("[%s] sizeIt is nullptr", m_nodeName.c_str());
            return 1;
        }
        formatTask->sizeTasks.erase(sizeIt);
        if (formatTask->sizeTasks.empty()) {
            for (OsvGraphicBuffer *buffer : formatTask->bufferPool) {
                DealBuffer(buffer, force);
            }
            formatTask->bufferPool.clear();
            m_tree.root->formatTasks.erase(formatIt);
        }
        return 0;
    }
    VLINK_ERR("[%s] can't find task!", m_nodeName.c_str());
    return 1;
}

int ImageProcessNode::ResetImageProcess(const NodePtr &node)
{
    std::lock_guard<std::recursive_mutex> lock(m_tree.treeMutex);
    VLINK_INFO("[%s] ResetImageProcess %s", m_nodeName.c_str(), node ? node->GetNodeName().c_str() : "");
    if (RemoveImageProcess(node, false) != 0) {
        VLINK_ERR("[%s] ResetImageProcess RemoveImageProcess failed!", m_nodeName.c_str());
        return 1;
    }
    if (InsertImageProcess(node) != 0) {
        VLINK_ERR("[%s] ResetImageProcess InsertImageProcess failed!", m_nodeName.c_str());
        return 1;
    }
    return 0;
}

void ImageProcessNode::DealBuffer(OsvGraphicBuffer *buffer, bool force)
{
    // A held buffer waits for its consumer whatever the reason for the removal.
    (void)force;
    if (buffer == nullptr) {
        return;
    }
    if (m_reclaimer->IsFree(buffer)) {
        delete buffer;
        return;
    }
    m_retiredBuffers.push_back(buffer);
}

void ImageProcessNode::SweepRetired()
{
    for (auto it = m_retiredBuffers.begin(); it != m_retiredBuffers.end();) {
        if (m_reclaimer->IsFree(*it)) {
            delete *it;
            it = m_retiredBuffers.erase(it);
        } else {
            ++it;
        }
    }
}

int ImageProcessNode::GetOneBuffer(ImageProcessSizeTask &task, const OsvGraphicBuffer &input, OsvGraphicBuffer *&output,
                                   std::vector<OsvGraphicBuffer *> &taken)
{
    OsvGraphicBuffer *chosen = nullptr;
    for (OsvGraphicBuffer *buffer : task.bufferPool) {
        if (m_reclaimer->IsFree(buffer)) {
            chosen = buffer;
            break;
        }
    }
    if (chosen == nullptr) {
        if (task.bufferPool.size() >= kMaxPoolBuffers) {
            VLINK_ERR("[%s] buffer too many!", m_nodeName.c_str());
            return 1;
        }
        auto *buffer = new (std::nothrow) OsvGraphicBuffer(task.width, task.height, AlignUp16(task.height),
                                                           static_cast<VyraVideoVlinkFormat>(task.format));
        if (buffer == nullptr || !buffer->IsAllocSuccess()) {
            VLINK_ERR("[%s] new buffer failed: width[%u] height[%u]", m_nodeName.c_str(), task.width, task.height);
            delete buffer;
            return 1;
        }
        task.bufferPool.push_back(buffer);
        OsvGraphicBufferInfo info{};
        buffer->GetImageInfo(info);
        VLINK_INFO("[%s] new buffer: width[%u] height[%u] format[%d] size[%u]!", m_nodeName.c_str(), task.width,
                   task.height, static_cast<int>(task.format), static_cast<unsigned>(task.bufferPool.size()));
        chosen = buffer;
    }
    // Out from now on: the node's own reference, dropped when the frame is done, makes sure the
    // release comes back even when no sink takes the buffer.
    m_reclaimer->MarkOut(chosen);
    chosen->IncreaseRef();
    chosen->SetSrcImgNo(input.GetSrcImgNo());
    taken.push_back(chosen);
    output = chosen;
    return 0;
}

int ImageProcessNode::TransformFormat(const std::shared_ptr<ImageProcessFormatTask> &task, OsvGraphicBuffer *input,
                                      OsvGraphicBuffer *&output, std::vector<OsvGraphicBuffer *> &taken)
{
    if (!TaskAndInputGiven(task.get(), input)) {
        return 1;
    }
    OsvGraphicBufferInfo info{};
    input->GetImageInfo(info);
    if (info.format == task->targetFormat) {
        output = input;
        return 0;
    }
    if (task->width == 0 || task->height == 0) {
        task->width = info.width;
        task->height = info.height;
    } else if (task->width != info.width || task->height != info.height) {
        VLINK_ERR("[%s] vi buffer size changed!", m_nodeName.c_str());
        return 1;
    }
    if (info.format != VLINK_FORMAT_ARGB || task->targetFormat != VLINK_FORMAT_I420) {
        VLINK_ERR("[%s] not support format[%d]->format[%d]!", m_nodeName.c_str(), static_cast<int>(info.format),
                  static_cast<int>(task->targetFormat));
        return 1;
    }
    return MakeInto(*task, input, output, taken,
                    [this](OsvGraphicBuffer *in, OsvGraphicBuffer *out) { return ARGBToI420ByOs(in, out); });
}

int ImageProcessNode::TransformSize(const std::shared_ptr<ImageProcessSizeTask> &task, OsvGraphicBuffer *input,
                                    OsvGraphicBuffer *&output, std::vector<OsvGraphicBuffer *> &taken)
{
    if (!TaskAndInputGiven(task.get(), input)) {
        return 1;
    }
    if (input->GetWidth() == task->width && input->GetHeight() == AlignUp16(task->height)) {
        output = input;
        return 0;
    }
    if (task->format != VLINK_FORMAT_I420) {
        VLINK_ERR("[%s] not support format[%d]!", m_nodeName.c_str(), static_cast<int>(task->format));
        return 1;
    }
    return MakeInto(*task, input, output, taken,
                    [](OsvGraphicBuffer *in, OsvGraphicBuffer *out) { return I420Scale(in, out) == 0 ? 0 : 1; });
}

bool ImageProcessNode::ReuseForRepeat(ImageProcessSizeTask &task, const OsvGraphicBuffer &input,
                                      OsvGraphicBuffer *&output, std::vector<OsvGraphicBuffer *> &taken)
{
    OsvGraphicBufferInfo info{};
    input.GetImageInfo(info);
    OsvGraphicBuffer *last = task.lastOutput;
    if (info.isRepeat == 0 || last == nullptr || task.lastInput != &input || !m_reclaimer->IsFree(last)) {
        return false;
    }
    m_reclaimer->MarkOut(last);
    last->IncreaseRef();
    last->SetSrcImgNo(input.GetSrcImgNo());
    taken.push_back(last);
    output = last;
    m_repeatsNotMadeAgain.fetch_add(1);
    return true;
}

template <typename MakeT>
int ImageProcessNode::MakeInto(ImageProcessSizeTask &task, OsvGraphicBuffer *input, OsvGraphicBuffer *&output,
                               std::vector<OsvGraphicBuffer *> &taken, MakeT make)
{
    if (ReuseForRepeat(task, *input, output, taken)) {
        return 0;
    }
    // Until this picture is made, no earlier one stands for the input.
    task.lastInput = nullptr;
    task.lastOutput = nullptr;
    OsvGraphicBuffer *buffer = nullptr;
    if (GetOneBuffer(task, *input, buffer, taken) != 0) {
        return 1;
    }
    output = buffer;
    if (make(input, buffer) != 0) {
        return 1;
    }
    task.lastInput = input;
    task.lastOutput = buffer;
    return 0;
}

int ImageProcessNode::ARGBToI420ByOs(OsvGraphicBuffer *src, OsvGraphicBuffer *dst)
{
    if (src == nullptr) {
        VLINK_ERR_TRACE("src buffer is nullptr");
        return 1;
    }
    if (dst == nullptr) {
        VLINK_ERR_TRACE("dst buffer is nullptr");
        return 1;
    }
    OsvGraphicBufferInfo info{};
    src->GetImageInfo(info);
    if (info.memType != OSV_SURFACE_MAPPABLE && info.memType != OSV_SURFACE_MAPPABLE_SHARED) {
        return ConvertToI420(src, dst) == 0 ? 0 : 1;
    }
    OsvGraphicBufferAddr addr{};
    dst->GetImageAddr(addr);
    if (addr.addr[0] == nullptr) {
        VLINK_ERR_TRACE("dst y is nullptr");
        return 1;
    }
    if (addr.addr[1] == nullptr) {
        VLINK_ERR_TRACE("dst u is nullptr");
        return 1;
    }
    if (addr.addr[2] == nullptr) {
        VLINK_ERR_TRACE("dst v is nullptr");
        return 1;
    }
    GraphicSurface *surface = src->GetSurface();
    if (surface == nullptr || src->GetBufHandle() == nullptr) {
        VLINK_ERR_TRACE("bufHandle is null pointer");
        return 1;
    }
    const uint32_t rowPixels = std::max(info.stride[0] / 4, info.width);
    const uint32_t size = info.size != 0 ? info.size : info.width * info.height * 4;
    TagSurfaceImage image{};
    if (surface->Map(&image) != 0 || image.y == nullptr) {
        VLINK_ERR_TRACE("[%s] surface map failed", m_nodeName.c_str());
        return 1;
    }
    // The mapped bytes through the adapter library's converter, which checks them against the
    // size before it reads a row.
    OsvGraphicBuffer mapped(image.y, size);
    OsvGraphicBufferInfo mappedInfo{};
    mappedInfo.width = info.width;
    mappedInfo.height = info.height;
    mappedInfo.stride[0] = rowPixels * 4;
    mappedInfo.size = size;
    mappedInfo.format = VLINK_FORMAT_ARGB;
    int ret = mapped.SetImageInfo(mappedInfo) == 0 ? ConvertToI420(&mapped, dst) : 1;
    surface->Unmap();
    return ret == 0 ? 0 : 1;
}

void ImageProcessNode::KeepCaptureMarks(const OsvGraphicBuffer &from, OsvGraphicBuffer &to)
{
    if (&from == &to) {
        return;
    }
    // What the capture said of the picture stays with it: a screen's pictures take the
    // encoder's no-delay road, and a repeated one needs no fresh encoding.
    OsvGraphicBufferInfo in{};
    OsvGraphicBufferInfo out{};
    from.GetImageInfo(in);
    to.GetImageInfo(out);
    if (out.fromScreen != in.fromScreen || out.isRepeat != in.isRepeat) {
        out.fromScreen = in.fromScreen;
        out.isRepeat = in.isRepeat;
        (void)to.SetImageInfo(out);
    }
}

int ImageProcessNode::HandleBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR_TRACE("buffer is nullptr");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_tree.treeMutex);
    if (!m_tree.root) {
        VLINK_ERR_TRACE("taskRoot is nullptr");
        return 1;
    }
    // The last picture handed on ends this task's work (what follows only lets go of buffers):
    // the worker runs the sink's task itself next instead of waking another one for it.
    size_t sendsLeft = m_tree.root->nodeList.size();
    for (auto &entry : m_tree.root->formatTasks) {
        for (const std::shared_ptr<ImageProcessSizeTask> &sizeTask : entry.second->sizeTasks) {
            sendsLeft += sizeTask->nodeList.size();
        }
    }
    auto send = [this, &sendsLeft](const NodePtr &sink, OsvGraphicBuffer *picture) {
        --sendsLeft;
        SendBuffer(sink, picture, sendsLeft == 0);
    };
    for (const NodePtr &sink : m_tree.root->nodeList) {
        send(sink, buffer);
    }
    std::vector<OsvGraphicBuffer *> taken;
    for (auto &entry : m_tree.root->formatTasks) {
        const std::shared_ptr<ImageProcessFormatTask> &formatTask = entry.second;
        OsvGraphicBuffer *converted = nullptr;
        if (TransformFormat(formatTask, buffer, converted, taken) != 0) {
            VLINK_ERR("[%s] TransformFormat failed!", m_nodeName.c_str());
            continue;
        }
        KeepCaptureMarks(*buffer, *converted);
        for (const std::shared_ptr<ImageProcessSizeTask> &sizeTask : formatTask->sizeTasks) {
            OsvGraphicBuffer *scaled = nullptr;
            if (TransformSize(sizeTask, converted, scaled, taken) != 0) {
                VLINK_ERR("[%s] TransformSize failed!", m_nodeName.c_str());
                continue;
            }
            KeepCaptureMarks(*converted, *scaled);
            for (const NodePtr &sink : sizeTask->nodeList) {
                send(sink, scaled);
            }
        }
    }
    // What follows only lets go of buffers: the releases it brings wait for this worker.
    const ReleasingTail tail;
    for (OsvGraphicBuffer *out : taken) {
        out->DecreaseRef();
    }
    buffer->DecreaseRef();
    SweepRetired();
    return 0;
}

ImageProcessNode::TreeView ImageProcessNode::View()
{
    TreeView view;
    std::lock_guard<std::recursive_mutex> lock(m_tree.treeMutex);
    auto sizeView = [](const ImageProcessSizeTask &task) {
        return SizeView{task.width, task.height, task.format, SinkIds(task.nodeList), task.bufferPool.size()};
    };
    if (m_tree.root) {
        view.hasRoot = true;
        view.originSinks = SinkIds(m_tree.root->nodeList);
        for (auto &entry : m_tree.root->formatTasks) {
            FormatView format{entry.second->targetFormat, entry.second->width, entry.second->height, {}};
            for (const auto &size : entry.second->sizeTasks) {
                format.sizes.push_back(sizeView(*size));
            }
            view.formats.push_back(format);
        }
    }
    for (const auto &size : m_tree.sizeTasks) {
        view.flatSizes.push_back(sizeView(*size));
    }
    return view;
}

size_t ImageProcessNode::RetiredCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_tree.treeMutex);
    return m_retiredBuffers.size();
}
