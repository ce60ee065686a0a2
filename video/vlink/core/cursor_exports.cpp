// The cursor functions of the interface. In the ODM builds they go to the built-in cursor
// interface; in the others each mouse id belongs to one screen node, whose cursor parameters
// they change, or, while that node does not exist, the parameters kept for it.
#include <map>
#include <mutex>

#include "mouse_interface_link.h"
#include "screen_link.h"
#include "vlink_exports_internal.h"
#include "vlink_log.h"
#include "vyra_video_vlink.h"

namespace {

// Mouse id -> image number of the screen node carrying that cursor. A lock of its own, so that
// two engine tasks calling at once cannot corrupt it.
struct MouseImages {
    std::mutex mutex;
    std::map<uint32_t, uint32_t> images;
};

MouseImages &Mice()
{
    static MouseImages mice;
    return mice;
}

bool FindMouse(uint32_t mouseId, uint32_t &imgNo)
{
    MouseImages &mice = Mice();
    std::lock_guard<std::mutex> lock(mice.mutex);
    auto it = mice.images.find(mouseId);
    if (it == mice.images.end()) {
        return false;
    }
    imgNo = it->second;
    return true;
}

// Shows or hides the cursor in the parameters of the screen node of imgNo, or in those kept for it.
int SetMouseHidden(uint32_t imgNo, uint8_t isHide)
{
    VlinkMouseParam param{};
    if (VlinkScreenGetMouseParam(imgNo, param) != kVlinkScreenNoNode) {
        param.isHide = isHide;
        int ret = VlinkScreenSetMouseParam(imgNo, param);
        return ret == kVlinkScreenNoNode ? 1 : ret;
    }
    VlinkScreenGetGlobalMouseParam(imgNo, param);
    param.isHide = isHide;
    return VlinkScreenSaveGlobalMouseParam(imgNo, param);
}

} // namespace

extern "C" {

int VyraVideoMouseSetParam(unsigned mouseId, const VlinkMouseParam *param)
{
    if (VlinkIsOdmBuild()) {
        VLINK_INFO("odm in VyraVideoMouseSetParam, mouseId[%u]", mouseId);
        if (param == nullptr) {
            VLINK_ERR("mouseParam is nullptr");
            return 1;
        }
        int ret = VideoVlinkMouseSetParam(mouseId, param);
        if (ret != 0) {
            VLINK_ERR("VyraVideoMouseSetParam failed!");
        }
        return ret;
    }
    if (param == nullptr) {
        VLINK_ERR("mouseParam is nullptr");
        return 1;
    }
    uint32_t imgNo = 0;
    if (VlinkGetImgNoFromNodeId(param->viId, imgNo) != 0) {
        VLINK_ERR("GetImgNoFromNodeId faild");
        return 1;
    }
    {
        MouseImages &mice = Mice();
        std::lock_guard<std::mutex> lock(mice.mutex);
        auto it = mice.images.find(mouseId);
        if (it != mice.images.end() && it->second != imgNo) {
            VLINK_ERR("VyraVideoMouseSetParam failed! Please stop mouse [%u] before attach new vi", mouseId);
            return 1;
        }
        mice.images[mouseId] = imgNo;
    }
    int ret = VlinkScreenSetMouseParam(imgNo, *param);
    if (ret == kVlinkScreenNoNode) {
        if (VlinkScreenSaveGlobalMouseParam(imgNo, *param) != 0) {
            VLINK_ERR("mouse[%u] SaveMouseParam failed!", mouseId);
            return 1;
        }
        return 0;
    }
    if (ret != 0) {
        VLINK_ERR("mouse[%u] SetMouseParam failed!", mouseId);
        return 1;
    }
    return 0;
}

int VyraVideoMouseStart(unsigned mouseId)
{
    if (!VlinkIsOdmBuild()) {
        return 0; // the cursor starts with its screen node
    }
    VLINK_INFO("odm in VyraVideoMouseStart, mouseId[%u]", mouseId);
    int ret = VideoVlinkMouseStart(mouseId);
    if (ret != 0) {
        VLINK_ERR("VideoVlinkMouseStart failed!");
    }
    return ret;
}

int VyraVideoMouseStop(unsigned mouseId)
{
    if (VlinkIsOdmBuild()) {
        VLINK_INFO("odm in VyraVideoMouseStop, mouseId[%u]", mouseId);
        int ret = VideoVlinkMouseStop(mouseId);
        if (ret != 0) {
            VLINK_ERR("VyraVideoMouseStop failed!");
            return ret;
        }
    }
    MouseImages &mice = Mice();
    std::lock_guard<std::mutex> lock(mice.mutex);
    mice.images.erase(mouseId);
    return 0;
}

int VyraVideoShowMouse(unsigned mouseId, VyraVideoMouseRenderParam *render)
{
    if (VlinkIsOdmBuild()) {
        int ret = VideoVlinkShowMouse(mouseId, render);
        if (ret != 0) {
            VLINK_ERR("VideoVlinkShowMouse failed!");
        }
        return ret;
    }
    uint32_t imgNo = 0;
    if (!FindMouse(mouseId, imgNo)) {
        VLINK_ERR("VyraVideoShowMouse failed! mouse[%u] has not set params!", mouseId);
        return 1;
    }
    if (SetMouseHidden(imgNo, 0) != 0) {
        VLINK_ERR("set show mouse[%u] failed!", mouseId);
        return 1;
    }
    return 0;
}

int VyraVideoHideMouse(unsigned mouseId)
{
    if (VlinkIsOdmBuild()) {
        VLINK_INFO("odm in VyraVideoHideMouse, mouseId[%u]", mouseId);
        VyraVideoMouseRenderParam hidden{};
        int ret = VideoVlinkShowMouse(mouseId, &hidden);
        if (ret != 0) {
            VLINK_ERR("VyraVideoHideMouse failed!");
        }
        return ret;
    }
    uint32_t imgNo = 0;
    if (!FindMouse(mouseId, imgNo)) {
        VLINK_ERR("VyraVideoHideMouse failed! mouse[%u] has not set params!", mouseId);
        return 1;
    }
    if (SetMouseHidden(imgNo, 1) != 0) {
        VLINK_ERR("mouse[%u] set hide failed!", mouseId);
        return 1;
    }
    return 0;
}

} // extern "C"
