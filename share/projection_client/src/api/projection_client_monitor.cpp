/*
 * The computer's screens (see projection_client_monitor.h).
 */
#include "projection_client_monitor.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "corvalink_device_json.h"
#include "projection_client_internal.h"
#include "session_records.h"
#include "vyra_mediacontrol_client.h"

namespace {

constexpr uint32_t kDeviceKindBits = 0x00ff0000u;
constexpr uint32_t kPlugStateShared = 5u;
constexpr uint32_t kPlugStateIdle = 3u;

uint32_t U32Or0(const Json::Value &entry, const char *key)
{
    uint32_t v = 0;
    return corvalink::DeviceJsonGetUInt32(entry, key, &v) ? v : 0u;
}

ScreenRecord ReadScreen(const Json::Value &entry, uint32_t capability)
{
    ScreenRecord s;
    std::memset(&s, 0, sizeof(s));
    s.capability = capability;
    if (!entry.isObject()) {
        return s;
    }
    s.deviceId = U32Or0(entry, "deviceId");
    s.linkState = U32Or0(entry, "linkState");
    s.posX = U32Or0(entry, "posX");
    s.posY = U32Or0(entry, "posY");
    const Json::Value *res = corvalink::DeviceJsonMember(entry, "resolution");
    if (res != nullptr && res->isObject()) {
        s.width = U32Or0(*res, "width");
        s.height = U32Or0(*res, "height");
    }
    s.fps = U32Or0(entry, "fps");
    bool extended = false;
    if (corvalink::DeviceJsonGetBool(entry, "isSupportExtendDisplay", &extended)) {
        PC_LOGI(" is member isSupportExtendDisplay");
    }
    if (extended) {
        PC_LOGI("is EXTENED screen");
        s.screenId = SCREEN_ID_EXTENDED;
    } else {
        /* An id carrying device-kind bits names no screen number: screen 0. */
        const uint32_t id = U32Or0(entry, "screenId");
        s.screenId = (id & kDeviceKindBits) == 0u ? id : 0u;
    }
    PC_LOGI(" screenType = %d", static_cast<int>(s.screenId));
    bool cursor = false;
    if (corvalink::DeviceJsonGetBool(entry, "isSupportCursorCaptrue", &cursor)) {
        s.cursorCapture = cursor ? 1u : 0u;
    }
    s.connected = s.linkState != 0u ? 1u : 0u;
    return s;
}

}  // namespace

bool ScreenListParse(const char *text, size_t len, uint32_t capability, std::vector<ScreenRecord> *out)
{
    Json::Value root;
    if (corvalink::DeviceJsonParseObject(text, len, &root) != corvalink::DeviceJsonStatus::kOk) {
        PC_LOGE("Get pJson faild !");
        return false;
    }
    uint32_t count = 0;
    if (!corvalink::DeviceJsonGetUInt32(root, "deviceNum", &count)) {
        PC_LOGE("deviceNum get failed!!!\n");
        return false;
    }
    if (count == 0u) {
        PC_LOGE("deviceNum is 0");
        return false;
    }
    const Json::Value *list = corvalink::DeviceJsonMember(root, "deviceInfo");
    if (list == nullptr || !list->isArray()) {
        PC_LOGE("decode deviceInfo error!");
        return false;
    }
    count = std::min({count, static_cast<uint32_t>(list->size()), SCREEN_LIST_MAX});
    std::vector<ScreenRecord> screens;
    screens.reserve(count);
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        screens.push_back(ReadScreen((*list)[i], capability));
    }
    *out = std::move(screens);
    return true;
}

ScreenInfoManager &ScreenInfoManager::GetInstance()
{
    static ScreenInfoManager *manager = new ScreenInfoManager;
    std::lock_guard<std::recursive_mutex> guard(manager->lock_);
    if (!manager->firstRefreshDone_) {
        manager->firstRefreshDone_ = true;
        manager->Refresh();
    }
    return *manager;
}

bool ScreenInfoManager::RefreshFrom(const char *text, size_t len, uint32_t capability)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::vector<ScreenRecord> screens;
    if (!ScreenListParse(text, len, capability, &screens)) {
        return false;
    }
    screens_ = std::move(screens);
    PC_LOGI("update finished, size %u", static_cast<uint32_t>(screens_.size()));
    return true;
}

void ScreenInfoManager::Refresh()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::unique_ptr<char[]> text(new (std::nothrow) char[SCREEN_INFO_TEXT_LEN]());
    if (text == nullptr) {
        PC_LOGE("deviceInfoStr malloc falied");
        return;
    }
    int ret = VyraMediaGetDeviceInfoById(SCREEN_DEVICE_IN, text.get(), SCREEN_INFO_TEXT_LEN);
    if (ret != 0) {
        PC_LOGE("get screenin info failed, ret %#x", static_cast<uint32_t>(ret));
        return;
    }
    uint32_t cap[VYRA_MEDIA_VIDEO_CAP_LEN / 4u] = {0};
    /* Check the list before asking for the capability: a bad list keeps the old one either way. */
    std::vector<ScreenRecord> probe;
    if (!ScreenListParse(text.get(), SCREEN_INFO_TEXT_LEN, 0u, &probe)) {
        return;
    }
    ret = VyraMediaGetVideoCapability(cap);
    if (ret != 0) {
        PC_LOGE("VyraMediaGetVideoCapability failed, ret %#x", static_cast<uint32_t>(ret));
        return;
    }
    (void)RefreshFrom(text.get(), SCREEN_INFO_TEXT_LEN, cap[5]);
}

std::vector<ScreenRecord> ScreenInfoManager::GetScreenList()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (screens_.empty()) {
        Refresh();
    }
    return screens_;
}

std::vector<ScreenRecord> ScreenInfoManager::CopyScreenList()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::vector<ScreenRecord> connected;
    for (const ScreenRecord &s : screens_) {
        if (s.screenId == SCREEN_ID_EXTENDED ? s.linkState != 0u : s.linkState == 1u) {
            connected.push_back(s);
        }
    }
    return connected;
}

ScreenRecord ScreenInfoManager::GetScreenById(uint32_t screenId)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const ScreenRecord &s : screens_) {
        if (s.screenId == screenId) {
            return s;
        }
    }
    ScreenRecord none;
    std::memset(&none, 0, sizeof(none));
    return none;
}

/* A screen whose cursor the service captures apart from its picture: the mouse shape then goes to
 * the device as a stream of its own. */
uint32_t ProjectionClientScreenMouseShapeFlag(uint32_t screenId)
{
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    std::lock_guard<std::recursive_mutex> guard(screens.Lock());
    return screens.GetScreenById(screenId).cursorCapture != 0u ? 1u : 0u;
}

void ScreenInfoManager::ClearForTest()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    screens_.clear();
    firstRefreshDone_ = true;
}

void ProjectionClientScreenEntry(const ScreenRecord &screen, bool sharing, CorvalinkScreenCaptureEntry *out)
{
    out->linkState = static_cast<int32_t>(screen.linkState);
    out->x = static_cast<int32_t>(screen.posX);
    out->y = static_cast<int32_t>(screen.posY);
    out->width = static_cast<int32_t>(screen.width);
    out->height = static_cast<int32_t>(screen.height);
    out->screenType = static_cast<int32_t>(screen.screenId);
    out->screenTypeChoise = screen.cursorCapture;
    out->screenInstalled = screen.connected;
    if (screen.screenId == SCREEN_ID_EXTENDED && screen.linkState == kPlugStateShared && !sharing) {
        PC_LOGI("status = %d, need change plug state", out->linkState);
        out->linkState = static_cast<int32_t>(kPlugStateIdle);
    }
}

namespace {

bool Sharing()
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    return m != nullptr && m->airStatus.load() == PROJECTION_C_STATUS_SEND;
}

}  // namespace

uint32_t ProjectionClientCapGetScreenInfo(void *screenList)
{
    auto *info = static_cast<CorvalinkScreenCaptureInfo *>(screenList);
    if (info == nullptr) {
        return 1u;
    }
    std::memset(info, 0, sizeof(*info));
    uint32_t attached = 0;
    {
        ScreenInfoManager &manager = ScreenInfoManager::GetInstance();
        std::lock_guard<std::recursive_mutex> guard(manager.Lock());
        const std::vector<ScreenRecord> screens = manager.GetScreenList();
        const bool sharing = Sharing();
        uint32_t n = 0;
        for (const ScreenRecord &s : screens) {
            if (n == CORVALINK_CAPTURE_SCREENS) {
                break;
            }
            CorvalinkScreenCaptureEntry &e = info->screens[n++];
            ProjectionClientScreenEntry(s, sharing, &e);
            PC_LOGI("ProjectionClientCapGetScreenInfo info %d %d %d %d %d %d %d", e.linkState, e.x, e.y, e.width,
                    e.height, e.screenType, e.screenTypeChoise);
        }
        info->count = n;
        attached = static_cast<uint32_t>(manager.CopyScreenList().size());
    }
    // The list the user chooses a screen from gives the share its screen count: the chosen
    // screen is shared only while more than one is attached. Told outside the list's lock, since
    // a share that must move to the primary screen takes its streams' lock, and the streams take
    // the list's.
    ProjectionClientSetScreenNum(attached == 0u ? 1u : attached);
    return 0u;
}

uint32_t ProjectionClientGetScreenInfoById(uint32_t deviceId, CorvalinkScreenCaptureEntry *out)
{
    if (out == nullptr) {
        return 1u;
    }
    ScreenInfoManager &manager = ScreenInfoManager::GetInstance();
    std::lock_guard<std::recursive_mutex> guard(manager.Lock());
    for (const ScreenRecord &s : manager.GetScreenList()) {
        if (s.deviceId == deviceId) {
            ProjectionClientScreenEntry(s, Sharing(), out);
            PC_LOGI("ProjectionClientCapGetScreenInfo deviceId %#x info %d %d %d %d %d %d %d %d", deviceId,
                    out->linkState, out->x, out->y, out->width, out->height, out->screenType, out->screenTypeChoise,
                    out->screenInstalled);
            return 0u;
        }
    }
    PC_LOGE("can not find deviceId %#x", deviceId);
    return 1u;
}
