/*
 * Searches over screen information: the view that shows an application window, and the layout
 * node that holds a view of a given type or an application of a given class.
 */
#include <cstring>
#include <functional>

#include "media_client_layout_internal.h"

namespace {

// Meeting-room applications of other vendors (application class 1). Class 0 never matches.
const char *const kMeetingRoomApps[] = {"com.tencent.wemeet.rooms", "com.ctsi.cloudmeeting", "com.ss.meetx.room"};
constexpr int kMeetingRoomClass = 1;
// Its windows are told apart by class name only, never by task id.
constexpr const char kTaskIdExcluded[] = "com.device.fernvault.vadedazoru";
constexpr uint32_t kBackgroundExcludedType = 258u;

const char *OrEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

bool IsSameApplication(const VyraMediaApplicationInfo &ref, int32_t refTask, const VyraMediaApplicationInfo &want,
                       int32_t wantTask)
{
    const char *refPkg = OrEmpty(ref.packageName);
    if (std::strcmp(refPkg, OrEmpty(want.packageName)) != 0) {
        return false;
    }
    const char *refCls = OrEmpty(ref.className);
    const char *wantCls = OrEmpty(want.className);
    if (std::strcmp(refCls, wantCls) == 0 || *refCls == '\0' || *wantCls == '\0') {
        return true;
    }
    return refTask >= 1 && refTask == wantTask && std::strcmp(refPkg, kTaskIdExcluded) != 0;
}

// Searches l (large layout, grid cells row by row, then its own content) for the application.
// Trees are searched to the depth the library reads.
const VyraMediaLayoutContent *FindApplication(const VyraMediaLayout &l, const VyraMediaApplicationInfo &app,
                                              int32_t taskId, int depth)
{
    if (depth > VYRA_MEDIA_MAX_LAYOUT_DEPTH) {
        return nullptr;
    }
    if (l.largeLayout != nullptr) {
        if (const VyraMediaLayoutContent *hit = FindApplication(*l.largeLayout, app, taskId, depth + 1)) {
            return hit;
        }
    }
    for (uint32_t r = 0u; l.gridLayout != nullptr && r < l.maxGridRow; ++r) {
        for (uint32_t c = 0u; l.gridLayout[r] != nullptr && c < l.maxGridColumn; ++c) {
            if (l.gridLayout[r][c] == nullptr) {
                continue;
            }
            if (const VyraMediaLayoutContent *hit = FindApplication(*l.gridLayout[r][c], app, taskId, depth + 1)) {
                return hit;
            }
        }
    }
    if (l.content != nullptr && IsSameApplication(l.content->applicationInf, l.content->taskId, app, taskId)) {
        return l.content;
    }
    return nullptr;
}

using NodeTest = std::function<bool(const VyraMediaLayout &)>;

// The node of l's tree that passes test; a hit in a content-only node (mode 256) answers its
// parent, the node that places it.
VyraMediaLayout *FindContainer(VyraMediaLayout &l, const NodeTest &test, int depth)
{
    if (depth > VYRA_MEDIA_MAX_LAYOUT_DEPTH) {
        return nullptr;
    }
    if (test(l)) {
        return &l;
    }
    auto below = [&](VyraMediaLayout *child) -> VyraMediaLayout * {
        VyraMediaLayout *hit = child != nullptr ? FindContainer(*child, test, depth + 1) : nullptr;
        if (hit == nullptr) {
            return nullptr;
        }
        return hit->mode == VYRA_MEDIA_LAYOUT_MODE_CONTENT ? &l : hit;
    };
    if (VyraMediaLayout *hit = below(l.largeLayout)) {
        return hit;
    }
    for (uint32_t r = 0u; l.gridLayout != nullptr && r < l.maxGridRow; ++r) {
        for (uint32_t c = 0u; l.gridLayout[r] != nullptr && c < l.maxGridColumn; ++c) {
            if (VyraMediaLayout *hit = below(l.gridLayout[r][c])) {
                return hit;
            }
        }
    }
    return nullptr;
}

VyraMediaLayout *FindInScreen(VyraMediaScreen *screen, const NodeTest &test)
{
    if (screen == nullptr) {
        return nullptr;
    }
    VyraMediaLayout *hit = FindContainer(screen->foregroundLayout, test, 1);
    if (hit == nullptr && screen->floatingLayout != nullptr) {
        hit = FindContainer(*screen->floatingLayout, test, 1);
    }
    return hit;
}

}  // namespace

extern "C" int VyraMediaGetViewInfoByApplication(const VyraMediaScreenInfo *screens,
                                                 const VyraMediaApplicationInfo *app, int taskId,
                                                 VyraMediaViewInfo *view)
{
    MEDIA_CLI_NOTE();
    if (screens == nullptr || app == nullptr || view == nullptr) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    if (screens->backgroundViewCount > VYRA_MEDIA_MAX_BACKGROUND_VIEWS) {
        MEDIA_CLI_ERR("view count is to more[%d]!", screens->backgroundViewCount);
        return MEDIA_ERR_INVALID_PARAM;
    }
    for (const VyraMediaScreen *screen : {screens->primaryScreen, screens->secondaryScreen}) {
        if (screen == nullptr) {
            continue;
        }
        if (const VyraMediaLayoutContent *hit = FindApplication(screen->foregroundLayout, *app, taskId, 1)) {
            *view = hit->viewInfo;
            return 0;
        }
    }
    if (screens->backgroundViewCount < 1) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    if (screens->backgroundView == nullptr) {
        MEDIA_CLI_ERR("viewCount is %d but backgroundView is null!", screens->backgroundViewCount);
        return -1;
    }
    for (int32_t i = 0; i < screens->backgroundViewCount; ++i) {
        const VyraMediaBackgroundView &b = screens->backgroundView[i];
        if (static_cast<uint32_t>(b.viewType) == kBackgroundExcludedType ||
            !IsSameApplication(b.applicationInf, b.taskId, *app, taskId)) {
            continue;
        }
        view->viewAttr = VyraMediaViewAttr{b.viewType, 0, 0, 0, 0, 0};
        view->streamId = b.streamId;
        view->isLocked = 0u;
        return 0;
    }
    return MEDIA_ERR_INVALID_PARAM;
}

extern "C" VyraMediaLayout *VyraMediaGetViewTypeInLayout(VyraMediaScreen *screen, VyraMediaViewType viewType)
{
    return FindInScreen(screen, [viewType](const VyraMediaLayout &l) {
        return l.content != nullptr && l.content->viewInfo.viewAttr.viewType == viewType;
    });
}

extern "C" VyraMediaLayout *VyraMediaGetAppInLayout(VyraMediaScreen *screen, VyraMediaViewAppType appType)
{
    if (appType != kMeetingRoomClass) {
        return nullptr;
    }
    return FindInScreen(screen, [](const VyraMediaLayout &l) {
        if (l.content == nullptr || l.content->applicationInf.packageName == nullptr) {
            return false;
        }
        for (const char *name : kMeetingRoomApps) {
            if (*name != '\0' && std::strcmp(name, l.content->applicationInf.packageName) == 0) {
                return true;
            }
        }
        return false;
    });
}

extern "C" int VyraMediaDeserializeViewList(void)
{
    MEDIA_CLI_NOTE();
    return -1;
}

extern "C" void VyraMediaFreeViewList(void)
{
    MEDIA_CLI_NOTE();
}
