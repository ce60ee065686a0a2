// The pointer's placement: the coordinate pass over the four display entries, the rectangle of
// each from the shared screen's position, the hiding over a picture-in-picture's small picture and
// the repeat suppression of unchanged rectangles.
#include "vio_mouse.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "vio_debug.h"
#include "vio_internal.h"
#include "video_master_internal.h"

namespace {

constexpr uint32_t kSmallDisplay = 960u;
constexpr uint32_t kLargeDisplay = 2880u;
constexpr uint32_t kMultiPicMode = 1u;

std::atomic<uint32_t> g_mouseDisplayId{0u};

int32_t Trunc(double v)
{
    return static_cast<int32_t>(std::trunc(v));
}

}  // namespace

uint32_t VioLogicCtrlGetMouseDisplayId()
{
    return g_mouseDisplayId.load();
}

void VioLogicCtrlResetMouse()
{
    g_mouseDisplayId.store(0u);
}

uint32_t GetMouseSize(uint32_t displayWidth)
{
    if (displayWidth == 0u) {
        VM_TRACE_ERR("input param is wrong! BW[%u]", displayWidth);
        return 0u;
    }
    if (displayWidth <= kSmallDisplay) {
        return 16u;
    }
    return displayWidth <= kLargeDisplay ? 32u : 64u;
}

int32_t VIO_LogicCtrlCalcMouseCoordinate(const tagVIO_S_MOUSE_STATE *state, uint32_t a, tagVIO_S_MOUSE_RECT *out)
{
    if (state == nullptr || out == nullptr) {
        VM_TRACE_ERR("%s is NULL.", state == nullptr ? "pMouseInfo" : "stMouseInfo");
        return 1;
    }
    if (a >= VIO_MOUSE_DISPLAY_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "mouseId", a, "(4)");
        return 1;
    }
    // Odd coordinates are drawn at the even one below.
    const int32_t px = state->PosInVideoX & ~1;
    const int32_t py = state->PosInVideoY & ~1;
    if (px < 0 || py < 0) {
        VIO_TestDotAdd(196u);
        VM_TRACE_ERR("mouse posx[%u] posy[%u] in video error!", static_cast<uint32_t>(px), static_cast<uint32_t>(py));
        return 1;
    }
    if (state->ScreenWidth == 0u || state->ScreenHeight == 0u || state->ImgNum == 0u || state->Width == 0u ||
        state->Height == 0u) {
        VIO_TestDotAdd(195u);
        VM_TRACE_INFO("mouse image not init W:%u H:%u MouseNum:%u!", state->ScreenWidth, state->ScreenHeight,
                      state->ImgNum);
        out->bShow = 0u;
        return 0;
    }
    const uint32_t hx = state->PosInCursorX;
    const uint32_t hy = state->PosInCursorY;
    const uint32_t ux = static_cast<uint32_t>(px);
    const uint32_t uy = static_cast<uint32_t>(py);
    uint32_t visibleW = state->Width;
    uint32_t visibleH = state->Height;
    uint32_t cutX = 0u;
    uint32_t cutY = 0u;
    if (ux < hx) {
        cutX = hx - ux;
    } else if (ux >= state->ScreenWidth) {
        const uint32_t over = ux - state->ScreenWidth;
        visibleW = over < visibleW ? visibleW - over : 0u;
    }
    if (uy < hy) {
        cutY = hy - uy;
    } else if (uy >= state->ScreenHeight) {
        const uint32_t over = uy - state->ScreenHeight;
        visibleH = over < visibleH ? visibleH - over : 0u;
    }
    const tagVIO_S_MOUSE_DISPLAY &d = state->display[a];
    const int32_t right = d.ImgRect[0];
    const int32_t bottom = d.ImgRect[1];
    const int32_t left = d.ImgRect[2];
    const int32_t top = d.ImgRect[3];
    const int64_t bw = static_cast<int64_t>(right) - left;
    const int64_t bh = static_cast<int64_t>(bottom) - top;
    const uint32_t size = bw > 0 && bw <= UINT32_MAX ? GetMouseSize(static_cast<uint32_t>(bw)) : GetMouseSize(0u);
    if (size == 0u) {
        VIO_DBG("ERROR: Get mouse size err!");
        VM_LOG_ERR("Get mouse size err!");
        return 1;
    }
    const double BW = static_cast<double>(bw);
    const double BH = static_cast<double>(bh);
    const double sw = state->ScreenWidth;
    const double sh = state->ScreenHeight;
    const double qx = ux * BW / sw;
    const double qy = uy * BH / sh;
    const double sx = static_cast<double>(size) * hx / state->Width;
    const double sy = static_cast<double>(size) * hy / state->Height;
    const int32_t x0 = Trunc(Trunc(qx + left) - sx);
    const int32_t y0 = Trunc(qy + top - sy);
    const int32_t x1 = Trunc(qx - BW * hx / sw);
    const int32_t y1 = Trunc(qy - BH * hy / sh);
    const int32_t s = static_cast<int32_t>(size);
    out->BackImgIdx = d.BackImgIdx;
    out->cutX = cutX;
    out->cutY = cutY;
    out->visibleW = visibleW;
    out->visibleH = visibleH;
    out->displayId = d.OutportNo;
    out->layer = d.ImgLayer + 1u;
    out->mouseSize = size;
    out->x0 = x0;
    out->y0 = y0;
    out->x1 = x0 + s;
    out->y1 = y0 + s;
    out->rx0 = x1;
    out->ry0 = y1;
    out->rx1 = x1 + s;
    out->ry1 = y1 + s;
    return 0;
}

int32_t VIO_LogicCtrlIsPIPSmallPic(uint32_t outEngNo, int32_t *pipRect)
{
    if (outEngNo >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return 1;
    }
    if (pipRect == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "PIPsRect");
        return 1;
    }
    const tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetRealOutImage(outEngNo);
    if (img == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstOutImgInfo");
        return 1;
    }
    if (img->MPicMode != kMultiPicMode || img->SubPicNum == 0u) {
        return 1;
    }
    const uint32_t n = img->SubPicNum < VIO_SUB_PIC_MAX ? img->SubPicNum : VIO_SUB_PIC_MAX;
    // The large picture is the one drawn with a background; the rectangle starts as its area.
    int64_t width = 0;
    uint32_t large = VIO_SUB_PIC_MAX;
    for (uint32_t k = 0; k < n; ++k) {
        const tagVIO_S_SUB_IMG_INFO &s = img->subImg[k];
        if (s.bgUsed != 0u) {
            width = s.BW;
            large = k;
        }
    }
    for (uint32_t k = 0; k < n; ++k) {
        if (k == large) {
            continue;
        }
        const tagVIO_S_SUB_IMG_INFO &s = img->subImg[k];
        const bool bySource = s.srcWord != 0u;
        const uint32_t w = bySource ? s.srcWidth : s.W;
        const uint32_t h = bySource ? s.srcHeight : s.H;
        if (static_cast<int64_t>(w) < width) {
            pipRect[0] = static_cast<int32_t>(s.X);
            pipRect[1] = static_cast<int32_t>(s.Y);
            pipRect[2] = static_cast<int32_t>(static_cast<int64_t>(s.X) + w);
            pipRect[3] = static_cast<int32_t>(static_cast<int64_t>(s.Y) + h);
            return 0;
        }
    }
    return 1;
}

int32_t VIO_LogicCtrlCheckIsNeedToHideMouse(const tagVIO_S_MOUSE_STATE *state, uint32_t a,
                                            const tagVIO_S_MOUSE_RECT *rect, uint32_t *bShow, uint32_t mouseSize)
{
    if (state == nullptr || bShow == nullptr || rect == nullptr || a >= VIO_MOUSE_DISPLAY_NUM) {
        VM_TRACE_ERR("%s is NULL.", state == nullptr ? "pMouseInfo" : "bShow");
        return 1;
    }
    if (state->Width == 0u || state->Height == 0u) {
        VM_LOG_ERR("error mouseWidth=%u mouseHeight=%u", state->Width, state->Height);
        return 1;
    }
    const int32_t tipX = Trunc(rect->x0 + static_cast<double>(mouseSize) * state->PosInCursorX / state->Width);
    const int32_t tipY = Trunc(rect->y0 + static_cast<double>(mouseSize) * state->PosInCursorY / state->Height);
    int32_t pip[4] = {};
    if (VIO_LogicCtrlIsPIPSmallPic(state->display[a].OutportNo, pip) == 0 && pip[0] <= tipX && tipX <= pip[2] &&
        pip[1] <= tipY && tipY <= pip[3]) {
        *bShow = 0u;
        VM_TRACE_DEBUG("IsNeedToHideMouse");
    }
    return 0;
}

bool VIO_LogicCtrlJudgeIfReConfigMouseRect(uint32_t mouseId, const tagVIO_S_MOUSE_RECT *rect)
{
    if (mouseId >= VIO_MOUSE_DISPLAY_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "mouseId", mouseId, "(4)");
        return true;
    }
    tagVIO_S_MOUSE_RECT_SAVED &saved = g_stVioMouseRectSaved[mouseId];
    tagVIO_S_MOUSE_RECT last;
    static_assert(sizeof last == sizeof saved.rect, "the saved rectangle");
    std::memcpy(&last, saved.rect, sizeof last);
    bool same;
    if (rect->bShow != 0u) {
        same = std::memcmp(&last, rect, sizeof last) == 0;
    } else {
        same = saved.shown == 0u || last.displayId == rect->displayId || last.BackImgIdx == rect->BackImgIdx;
    }
    // The count is the length of the run of equal rectangles, this one included.
    saved.repeatCount = same ? saved.repeatCount + 1u : 1u;
    return saved.repeatCount <= VIO_MOUSE_REPEAT_MAX;
}

int32_t VIO_LogicCtrlSaveMouseRectInfo(uint32_t mouseId, const tagVIO_S_MOUSE_RECT *rect)
{
    if (mouseId >= VIO_MOUSE_DISPLAY_NUM || rect == nullptr) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "mouseId", mouseId, "(4)");
        return 1;
    }
    tagVIO_S_MOUSE_RECT_SAVED &saved = g_stVioMouseRectSaved[mouseId];
    std::memcpy(saved.rect, rect, sizeof saved.rect);
    saved.shown = rect->bShow != 0u ? 1u : 0u;
    return 0;
}

int32_t VIO_LogicCtrlHideMouse(uint32_t mouseId, const tagVIO_S_MOUSE_STATE *state)
{
    if (state == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pMouseInfo");
        return 1;
    }
    if (mouseId >= VIO_MOUSE_DISPLAY_NUM) {
        VM_TRACE_ERR("SaveMouseRectInfo return err!");
        return 1;
    }
    const tagVIO_S_MOUSE_DISPLAY &d = state->display[mouseId];
    const uint32_t displayId = g_mouseDisplayId.load();
    if (displayId != d.OutportNo) {
        return 0;
    }
    tagVIO_S_MOUSE_RECT rect;
    std::memset(&rect, 0, sizeof rect);
    rect.displayId = displayId;
    rect.BackImgIdx = d.BackImgIdx;
    if (VIO_LogicCtrlJudgeIfReConfigMouseRect(mouseId, &rect) && VIO_SetOsMouseRect(d.ImgID, &rect) != 0) {
        VIO_TestDotAdd(192u);
        VM_TRACE_ERR("set mouse coordinate error ! bshow[%u] mouseId[%u] ", rect.bShow, mouseId);
    }
    if (VIO_LogicCtrlSaveMouseRectInfo(mouseId, &rect) != 0) {
        VM_TRACE_ERR("SaveMouseRectInfo return err!");
    }
    return 0;
}

int32_t VIO_LogicCtrlSetMouseCoordinate(uint32_t show, const tagVIO_S_MOUSE_STATE *state)
{
    if (state == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pMouseInfo");
        return 1;
    }
    if (state->Enable == 0u) {
        return 0;
    }
    if (show == 0u) {
        for (uint32_t i = 0; i < VIO_MOUSE_DISPLAY_NUM; ++i) {
            if (VIO_LogicCtrlHideMouse(i, state) != 0) {
                VM_TRACE_ERR("VIO_LogicCtrlHideMouse failed!");
            }
        }
        return 0;
    }
    const uint32_t displayId = g_mouseDisplayId.load();
    for (uint32_t i = 0; i < VIO_MOUSE_DISPLAY_NUM; ++i) {
        const tagVIO_S_MOUSE_DISPLAY &d = state->display[i];
        uint32_t bShow = 0u;
        tagVIO_S_MOUSE_RECT rect;
        std::memset(&rect, 0, sizeof rect);
        if (d.Enable != 0u && d.OutportNo == displayId) {
            bShow = 1u;
            rect.bShow = 1u;
            if (VIO_LogicCtrlCalcMouseCoordinate(state, i, &rect) != 0) {
                VM_TRACE_ERR("VIO_LogicCtrlCalcMouseCoordinate return err!");
                bShow = 0u;
            } else if (rect.bShow == 0u) {
                bShow = 0u; // nothing to draw yet
            } else if (VIO_LogicCtrlCheckIsNeedToHideMouse(state, i, &rect, &bShow, rect.mouseSize) != 0) {
                VM_TRACE_ERR("VIO_LogicCtrlCheckIsNeedToHideMouse return err!");
                bShow = 0u;
            }
        }
        if (bShow == 0u) {
            (void)VIO_LogicCtrlHideMouse(i, state);
            continue;
        }
        if (!VIO_LogicCtrlJudgeIfReConfigMouseRect(i, &rect)) {
            continue;
        }
        if (VIO_SetOsMouseRect(d.ImgID, &rect) == 0) {
            (void)VIO_LogicCtrlSaveMouseRectInfo(i, &rect);
        } else {
            VM_TRACE_ERR("set os mouse rect ! mouseID[%d] l[%d] r[%d] t[%d] b[%d]", static_cast<int>(i), rect.x0,
                         rect.x1, rect.y0, rect.y1);
        }
    }
    return 0;
}

int32_t VioLogicCtrlSetMouseDisplayId(uint32_t voPort)
{
    // Kept even when refused: the pointer logic compares against it.
    g_mouseDisplayId.store(voPort);
    if (voPort > VIO_MOUSE_DISPLAY_PORT_MAX) {
        VM_TRACE_ERR("mouseDisplayPort[%u] error", voPort);
        return 1;
    }
    const int32_t ret = OS_SetMouseDisplay(voPort != 0u ? 1u : 0u);
    if (ret != 0) {
        VM_LOG_ERR("SetMouseDisplay[%u] fail", voPort);
    }
    return ret;
}

int32_t VIO_LogicCtrlSetDataAuxScreenInfo(uint32_t width, uint32_t height)
{
    if (width == 0u || height == 0u) {
        VM_LOG_ERR("set screen info failed! W[%u] H[%u]", width, height);
        return -1;
    }
    VioMouseLock();
    tagVIO_S_MOUSE_STATE *m = VioGetMouseInfo();
    if (m->ScreenWidth != width || m->ScreenHeight != height) {
        VIO_DBG("mouse screen size change:[%u x %u]->[%u x %u]", m->ScreenWidth, m->ScreenHeight, width, height);
        VM_TRACE_INFO("mouse screen size change:[%u x %u]->[%u x %u]", m->ScreenWidth, m->ScreenHeight, width,
                      height);
        VM_LOG_INFO("mouse screen size change:[%u x %u]->[%u x %u]", m->ScreenWidth, m->ScreenHeight, width, height);
        m->ScreenWidth = width;
        m->ScreenHeight = height;
    }
    VioMouseUnlock();
    return 0;
}
