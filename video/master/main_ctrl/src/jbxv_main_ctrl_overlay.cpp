// The client's wallpaper, overlay, anti-jitter and application-capture requests: checked here and
// handed to the input/output logic. Bodies of a fixed size are read only when they came whole.
// VCTL only.
#include <cstring>
#include <map>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_vio.h"

namespace {

constexpr uint32_t kWallpaperLen = sizeof(VyraVideoWallPaperParam);
constexpr uint32_t kWallpaperName = 1024u;
constexpr uint32_t kOverlayParamLen = sizeof(VyraVideoOverlayHeader);
constexpr uint32_t kAppParamLen = sizeof(VyraVideoInAppParam);
constexpr uint32_t kOverlayTypes = 6u;
constexpr uint32_t kBannerType = 5u;

JbxvMcOverlayCalls g_ovl{};
uint32_t g_channelCounter = 0u;
std::map<uint32_t, uint32_t> g_channelQueues;
uint32_t g_bannerInEngNo = VIDEO_IN_PORT_NUM;

void ReplyIfSync(TagMsgBlock *msg, uint32_t result)
{
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

void Reply(TagMsgBlock *msg, uint32_t result, const void *data, uint32_t len)
{
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    reply.uwSubMsgID = static_cast<uint16_t>(result);
    VideoSyncMsgResponse(msg, &reply, len != 0u ? data : nullptr, len);
}

// A name of the wallpaper record: ends within its field, no line break before its end.
bool SafeName(const char *name)
{
    const size_t n = strnlen(name, kWallpaperName);
    return n < kWallpaperName && std::memchr(name, '\n', n) == nullptr && std::memchr(name, '\r', n) == nullptr;
}

uint32_t NextChannelId()
{
    g_channelCounter = g_channelCounter == 0xFFFFFFFEu ? 0u : g_channelCounter + 1u;
    return g_channelCounter;
}

}  // namespace

JbxvMcOverlayCalls &JbxvMcSeamOverlayCalls()
{
    return g_ovl;
}

void JbxvMcSeamResetOverlays()
{
    g_channelCounter = 0u;
    g_channelQueues.clear();
    g_bannerInEngNo = VIDEO_IN_PORT_NUM;
}

uint32_t JbxvMcBannerInEngNo()
{
    return g_bannerInEngNo;
}

uint32_t VideoServer::VyraVideoSetDynamicWallpapersStm(const char *left, const char *right)
{
    if (left[0] == '\0' || right[0] == '\0') {
        return 2u;
    }
    if (!SafeName(left) || !SafeName(right)) {
        VM_LOG_INFO("param leftFileName or rightFileName has unsafe character");
        return 2u;
    }
    VIO_S_DYNAMIC_WALLPAPER rec;
    std::memset(&rec, 0, sizeof rec);
    const size_t l = std::strlen(left);
    if (l >= sizeof rec.leftPath) {
        VM_LOG_ERR("memcpy_s leftFileName failed!");
        return 1u;
    }
    std::memcpy(rec.leftPath, left, l);
    const size_t r = std::strlen(right);
    if (r >= sizeof rec.rightPath) {
        VM_LOG_ERR("memcpy_s rightFileName failed!");
        return 1u;
    }
    std::memcpy(rec.rightPath, right, r);
    if (!VideoCheckFileExisted(rec.leftPath) || !VideoCheckFileExisted(rec.rightPath)) {
        VM_LOG_ERR("wallpaper file is not exists");
        return 2u;
    }
    if (VIO_SetDynamicWallpapersStm(&rec) != 0) {
        VM_LOG_ERR("video VIO_SetDynamicWallpapersStm failed!");
        return 1u;
    }
    VM_LOG_INFO("video VIO_SetDynamicWallpapersStm success!");
    return 0u;
}

uint32_t VideoServer::VyraVideoCreateOverlayChannel(uint32_t inEngNo, uint32_t type, uint32_t *channelId)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "inEngNo", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT",
                   VIDEO_IN_PORT_NUM);
        return 3u;
    }
    if (type >= kOverlayTypes) {
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "overlayType", type, "VYRA_VIDEO_OVERLAY_BUTT",
                   kOverlayTypes);
        return 2u;
    }
    VM_LOG_INFO("banner: create overlay channel inEngNo[%u] overlayType[%d]", inEngNo, static_cast<int>(type));
    *channelId = NextChannelId();
    uint32_t queId = 0u;
    const int rc = g_ovl.create != nullptr ? g_ovl.create(inEngNo, *channelId, &queId, type) : 1;
    if (rc != 0) {
        VM_LOG_ERR("create overlay channel queid is fail, inEngNo[%u] overlayType[%d]", inEngNo,
                   static_cast<int>(type));
        return 1u;
    }
    if (type == kBannerType) {
        g_bannerInEngNo = inEngNo;
    }
    (void)g_channelQueues.emplace(*channelId, queId);
    VM_LOG_INFO("banner: create overlay channel queid Success, inEngNo[%u] overlayType[%u] channelId[%u] queid[%u]",
                inEngNo, type, *channelId, queId);
    return 0u;
}

uint32_t VideoServer::VyraVideoGetOverlayQueHandle(uint32_t channelId, uint32_t *queId)
{
    const auto it = g_channelQueues.find(channelId);
    if (it == g_channelQueues.end()) {
        VM_LOG_ERR("fail to get queId for channel:%u", channelId);
        *queId = 0u;
        return 1u;
    }
    *queId = it->second;
    return 0u;
}

uint32_t VideoServer::VyraVideoDestroyOverlayChannel(uint32_t channelId)
{
    VM_TRACE_INFO("destroy overlay channelId param info, channelId:[%u]", channelId);
    const int rc = g_ovl.destroy != nullptr ? g_ovl.destroy(channelId) : 1;
    if (rc != 0) {
        VM_LOG_ERR("destroy overlay channel queid is fail, channelId[%u]", channelId);
        return 1u;
    }
    g_channelQueues.erase(channelId);
    VM_LOG_INFO("destroy overlay channel queid Success, channelId[%u]", channelId);
    return 0u;
}

uint32_t VideoServer::VyraVideoEnableOverlay(uint32_t channelId, bool enable)
{
    VM_TRACE_INFO("Enable overlay param info, channelId:[%u], enable:[%u]", channelId, enable ? 1u : 0u);
    const int rc = g_ovl.enable != nullptr ? g_ovl.enable(channelId, enable) : 1;
    if (rc != 0) {
        VM_LOG_ERR("enable overlay channel queid is fail, channelId[%u], enable[%u]", channelId, enable ? 1u : 0u);
        return 1u;
    }
    VM_LOG_INFO("enable overlay channel queid Success, channelId[%u], enable[%u]", channelId, enable ? 1u : 0u);
    return 0u;
}

uint32_t VideoServer::VyraVideoDecoderSetAntiJitter(uint32_t decStmNo, bool moving)
{
    const VideoDecSlot *slot = VideoDecSlotOf(decStmNo);
    if (slot == nullptr) {
        return 12u;
    }
    if (slot->state != 1u) {
        VM_LOG_ERR("decStmNo[%u] state[%d]", decStmNo, static_cast<int>(slot->state));
        return 8u;
    }
    const VideoInPortRecord *found = nullptr;
    for (uint32_t port = 52u; port <= 67u && found == nullptr; ++port) {
        const VideoInPortRecord *rec = VideoInPortRecordAt(port);
        VM_TRACE_DEBUG("[%d] decoderStreamNo[%d], decStmNo[%d]", static_cast<int>(port),
                       static_cast<int>(rec->decBound), static_cast<int>(rec->info.decoderNo));
        if (rec->decBound == 1u && rec->info.decoderNo == decStmNo) {
            found = rec;
        }
    }
    for (uint32_t port = 69u; port <= 96u && found == nullptr; ++port) {
        const VideoInPortRecord *rec = VideoInPortRecordAt(port);
        if (rec->info.decoderNo == decStmNo) {
            found = rec;
        }
    }
    if (found == nullptr) {
        return 12u;
    }
    VIO_S_DEC_MOVE_STATE info;
    static_assert(sizeof info == sizeof found->info, "port information for VIO");
    std::memcpy(&info, &found->info, sizeof info);
    return VIO_SetDecMoveState(info, moving ? 1u : 0u) == 0 ? 0u : 1u;
}

// ---- Handlers ----------------------------------------------------------------------------------

void VideoDealSetWallPaperInfo(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen == 0u) {
        VM_TRACE_ERR("%s is NULL!", "data");
        return;
    }
    // A record that did not come whole is refused before anything of it is read.
    if (bodyLen < kWallpaperLen) {
        VM_LOG_ERR("wallpaper dataLen[%u] below [%u]", bodyLen, kWallpaperLen);
        ReplyIfSync(msg, 2u);
        return;
    }
    const auto *names = static_cast<const char *>(body);
    ReplyIfSync(msg, VideoServer::VyraVideoSetDynamicWallpapersStm(names, names + kWallpaperName));
}

void VideoDealCreateOverlayParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VM_LOG_INFO("banner:create overlay param info, inEngNo:[%u]", header->ulParam1);
    uint32_t channelId = 0u;
    const uint32_t rc = VideoServer::VyraVideoCreateOverlayChannel(header->ulParam1, header->uwSubMsgID, &channelId);
    Reply(msg, rc, &channelId, sizeof channelId);
}

void VideoDealGetOverlayQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint32_t queId = 0u;
    const uint32_t rc = VideoServer::VyraVideoGetOverlayQueHandle(header->ulParam1, &queId);
    Reply(msg, rc, &queId, sizeof queId);
}

void VideoDealSetOverlayParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t channelId = header->ulParam1;
    VM_TRACE_INFO("VideoDealSetOverlayParam, channelId:[%u]", channelId);
    if (body == nullptr || bodyLen < kOverlayParamLen) {
        VM_LOG_ERR("overlay param dataLen[%u] below [%u]", bodyLen, kOverlayParamLen);
        ReplyIfSync(msg, 2u);
        return;
    }
    uint8_t copy[kOverlayParamLen];
    std::memcpy(copy, body, sizeof copy);
    const int rc = g_ovl.setParam != nullptr ? g_ovl.setParam(channelId, copy) : 1;
    if (rc != 0) {
        VM_LOG_ERR("vio set param error, channelId[%u] dataLen[%u]", channelId, 0u);
    }
    ReplyIfSync(msg, rc != 0 ? 1u : 0u);
}

void VideoDealDestroyOverlayParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoDestroyOverlayChannel(header->ulParam1));
}

void VideoDealEnableOverlayParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoEnableOverlay(header->ulParam1, header->ulParam2 != 0u));
}

void VideoDealSetDecMoveState(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VM_TRACE_INFO("jbxvMsg.decStmNo:%u,jbxvMsg.videoMoveState:%d", header->ulParam1,
                  static_cast<int>(header->ulParam2));
    ReplyIfSync(msg, VideoServer::VyraVideoDecoderSetAntiJitter(header->ulParam1, header->ulParam2 != 0u));
}

void VideoDealSetAppCaptureParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen == 0u) {
        VM_TRACE_ERR("%s is NULL!", "data");
        return;
    }
    if (bodyLen < kAppParamLen) {
        VM_LOG_ERR("app capture dataLen[%u] below [%u]", bodyLen, kAppParamLen);
        ReplyIfSync(msg, 2u);
        return;
    }
    const uint32_t inEngNo = header->ulParam1;
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        ReplyIfSync(msg, 3u);
        return;
    }
    VideoInPortRecord *rec = VideoInPortRecordAt(inEngNo);
    const auto *p = static_cast<const uint8_t *>(body);
    std::memcpy(&rec->appTaskId, p + 256, sizeof rec->appTaskId);
    std::memcpy(rec->appArea, p + 260, sizeof rec->appArea);
    std::memcpy(&rec->appWord, p + 276, sizeof rec->appWord);
    if (g_ovl.setAppParam != nullptr) {
        (void)g_ovl.setAppParam(inEngNo, rec->appArea);
    }
    VM_TRACE_INFO("taskId=%u appName=%s", rec->appTaskId, rec->appName);
    ReplyIfSync(msg, 0u);
}
