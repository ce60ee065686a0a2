// The mouse functions of the ODM builds: the remote pointer and the local one (mouse id 200)
// shown, hidden, placed and given a built-in image through the OS adaptation hooks.
#include <mutex>

#include "mouse_interface_link.h"
#include "video_mouse_resource.h"
#include "vlink_clock.h"
#include "vlink_log.h"

namespace {

constexpr unsigned kLocalMouseId = 200;
constexpr int kSystemKindLargePointer = 9;

// Start and stop take the mutex; the show request takes it too, since it reads and writes the
// same flags.
struct MouseState {
    std::mutex mutex;
    bool remoteShown = false;
    bool localOverride = false;
    bool localShowing = false;
    bool remoteIconSet = false;
    unsigned lastMouseId = 0;
    unsigned remoteId = 0;  // the remote pointer last shown, or hidden by the local one
    uint32_t lastRemoteStyle = VIDEO_MOUSE_STYLE_RED_LASER;
    uint32_t paramStyle = 0;
};

MouseState &State()
{
    static MouseState state;
    return state;
}

void SetPointerImage(bool isLocal, VyraVideoMouseRenderParam *param)
{
    if (param == nullptr) {
        return;
    }
    const uint32_t style = param->mouseTypeId;
    if (style != VIDEO_MOUSE_STYLE_WIN_ARROW && style != VIDEO_MOUSE_STYLE_IOS_ARROW &&
        style != VIDEO_MOUSE_STYLE_RED_LASER && style != VIDEO_MOUSE_STYLE_NONE) {
        VLINK_ERR("error type");
        return;
    }
    if (param->mouseSize != 16 && param->mouseSize != 32 && param->mouseSize != 64) {
        VLINK_ERR("error size");
        return;
    }
    param->mouseSize = VlinkSystemOs() == kSystemKindLargePointer ? 64 : 32;
    const int size = static_cast<int>(param->mouseSize);
    std::vector<uint8_t> pixels = VideoMouseResource::Instance().GetArgbPixels(static_cast<int>(style), size);
    const int offset = style == VIDEO_MOUSE_STYLE_RED_LASER ? 0 : size / 2;
    if (VlinkOsAdaptSetPointerIcon(isLocal, style != VIDEO_MOUSE_STYLE_NONE, pixels, size, size, offset, offset) != 0) {
        VLINK_ERR("set mouse positon error");
        return;
    }
    VLINK_INFO("set icon success, mouseTypeId[%d] mouseSize[%d]", static_cast<int>(style), size);
}

void SetPointerImage(bool isLocal, uint32_t style, uint32_t size)
{
    VyraVideoMouseRenderParam param{};
    param.mouseTypeId = style;
    param.mouseSize = size;
    SetPointerImage(isLocal, &param);
}

}  // namespace

int VideoVlinkMouseInit()
{
    VideoMouseResource::Instance().Init();
    VlinkOsAdaptMouseInit();
    VLINK_INFO("VideoVlinkMouseInit success!");
    return 0;
}

int VideoVlinkMouseStart(unsigned mouseId)
{
    MouseState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (mouseId == kLocalMouseId) {
        if (s.remoteShown) {
            s.localOverride = true;
            s.remoteId = s.lastMouseId;
            VlinkOsAdaptShowMouse(false, s.remoteId, false);
            VLINK_INFO("change remote mouse to no show");
        }
        s.localShowing = true;
        SetPointerImage(true, VIDEO_MOUSE_STYLE_RED_LASER, 32);
        VLINK_INFO("local mouse showing");
    }
    s.lastMouseId = mouseId;
    VLINK_INFO("set mouseId[%u] start", mouseId);
    return 0;
}

int VideoVlinkMouseStop(unsigned mouseId)
{
    MouseState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (mouseId == kLocalMouseId) {
        if (s.remoteShown) {
            s.localOverride = false;
            // Not the last started id, which the local pointer's own start made 200.
            VlinkOsAdaptShowMouse(false, s.remoteId, true);
            VLINK_INFO("local mouse stop, change remote mouse to show");
        }
        s.localShowing = false;
        SetPointerImage(true, VIDEO_MOUSE_STYLE_NONE, 32);
        VLINK_INFO("local mouse stop show");
        return 0;
    }
    if (VlinkSystemOs() == kSystemKindLargePointer) {
        SetPointerImage(true, VIDEO_MOUSE_STYLE_NONE, 32);
    }
    s.remoteIconSet = false;
    VlinkOsAdaptShowMouse(false, mouseId, false);
    VLINK_INFO("remote mouse stop, change remote mouse setIcon to false");
    return 0;
}

int VideoVlinkShowMouse(unsigned mouseId, VyraVideoMouseRenderParam *param)
{
    if (param == nullptr) {
        VLINK_ERR_TRACE("null mouseParam!");
        return 1;
    }
    MouseState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (param->isShow == 0) {
        if (mouseId != kLocalMouseId) {
            s.remoteShown = false;
            VlinkOsAdaptShowMouse(false, mouseId, false);
            VLINK_INFO("change remote mouse to no show, mouseId[%u]", mouseId);
        }
        return 0;
    }
    if (s.localOverride && s.localShowing) {
        VLINK_WARN("local show, now remote mouse can not update positon, localMouse[%d]", 1);
        return 0;
    }
    s.remoteId = mouseId;
    if (!s.remoteIconSet || param->mouseTypeId != s.lastRemoteStyle) {
        const uint32_t old = s.lastRemoteStyle;
        SetPointerImage(false, param);
        VLINK_INFO("remote mouse set icon, new mouseTypeId[%d], old mouseTypeId[%d]",
                   static_cast<int>(param->mouseTypeId), static_cast<int>(old));
        s.lastRemoteStyle = param->mouseTypeId;
        s.remoteIconSet = true;
    }
    if (VlinkOsAdaptSetPointerPosition(false, param->posX, param->posY) != 0) {
        VLINK_ERR("set mouse positon error");
        VLINK_ERR("Set remote mouse position fail");
        return 1;
    }
    if (s.remoteShown) {
        return 0;
    }
    if (VlinkOsAdaptShowMouse(false, mouseId, true) != 0) {
        VLINK_ERR("showMouse error");
        return 1;
    }
    s.remoteShown = true;
    VLINK_INFO("remote mouse start show");
    return 0;
}

int VideoVlinkMouseSetParam(unsigned mouseId, const VlinkMouseParam *param)
{
    if (param == nullptr) {
        VLINK_ERR_TRACE("null mouseParam!");
        return 1;
    }
    MouseState &s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.paramStyle = mouseId == kLocalMouseId ? VIDEO_MOUSE_STYLE_RED_LASER : VIDEO_MOUSE_STYLE_WIN_ARROW;
    }
    VLINK_INFO("set mouseId[%u], isIndependent[%d], mouseParam mouseTypeId[%u]", mouseId,
               static_cast<int>(param->isIndependent),
               static_cast<unsigned>(mouseId == kLocalMouseId ? VIDEO_MOUSE_STYLE_RED_LASER : VIDEO_MOUSE_STYLE_WIN_ARROW));
    return 0;
}

int VideoVlinkSetMousePosition(int x, int y)
{
    if (VlinkOsAdaptSetPointerPosition(false, x, y) != 0) {
        VLINK_ERR("set mouse positon error");
        return 1;
    }
    return 0;
}

int VideoVlinkUploadLocalMouse(unsigned, unsigned)
{
    VLINK_ERR("not adapt, VideoVlinkUploadLocalMouse ok!");
    return 1;
}

int VideoVlinkSetDispParam(unsigned displayId, unsigned width, unsigned height, unsigned frameRate)
{
    VLINK_ERR("OsSetDispParam, displayId[%u], width[%u], height[%u], frameRate[%u]", displayId, width, height,
              frameRate);
    return 1;
}
