#include "screen_link.h"

#include <memory>

#include "vyra_video_vlink_screen_capture_node.h"

namespace {

std::shared_ptr<ScreenCaptureNode> ScreenNode(uint32_t imgNo)
{
    return VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(imgNo);
}

} // namespace

int VlinkScreenFilterWindows(uint32_t imgNo, unsigned count, const unsigned *windows, bool add)
{
    std::shared_ptr<ScreenCaptureNode> node = ScreenNode(imgNo);
    if (!node) {
        return 1;
    }
    if (add) {
        node->AddFilterWindow(count, windows);
    } else {
        node->DeleteFilterWindow(count, windows);
    }
    return 0;
}

int VlinkScreenCapturePicture(uint32_t imgNo, const TagVyraVideoSnapshotStorage &storage, bool *standAlone)
{
    std::shared_ptr<ScreenCaptureNode> node = ScreenNode(imgNo);
    *standAlone = !node;
    if (!node) {
        // A node of its own for the one picture, never registered.
        node = std::make_shared<ScreenCaptureNode>(imgNo);
    }
    return node->CapturePicture(imgNo, storage);
}

int VlinkScreenSetMouseParam(uint32_t imgNo, const VlinkMouseParam &param)
{
    std::shared_ptr<ScreenCaptureNode> node = ScreenNode(imgNo);
    return node ? node->SetMouseParam(param) : kVlinkScreenNoNode;
}

int VlinkScreenGetMouseParam(uint32_t imgNo, VlinkMouseParam &param)
{
    std::shared_ptr<ScreenCaptureNode> node = ScreenNode(imgNo);
    return node ? node->GetMouseParam(param) : kVlinkScreenNoNode;
}

int VlinkScreenSaveGlobalMouseParam(uint32_t imgNo, const VlinkMouseParam &param)
{
    return ScreenCaptureNode::SaveGlobalMouseParam(imgNo, param);
}

int VlinkScreenGetGlobalMouseParam(uint32_t imgNo, VlinkMouseParam &param)
{
    return ScreenCaptureNode::GetGlobalMouseParam(imgNo, param);
}
