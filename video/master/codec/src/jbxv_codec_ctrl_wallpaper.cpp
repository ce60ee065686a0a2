// The wallpaper decoders (channels 28 and 29): their create and delete messages on VCODEC and
// the pictures they hand to the render graph at 30 frames per second.
#include <cstring>
#include <mutex>

#include "jbxv_codec_api_adapt.h"
#include "jbxv_codec_dec_ctrl.h"
#include "video_master_internal.h"
#include "vyra_video_timer.h"

#define CODEC_LOG_ERR(...)         \
    do {                           \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

namespace {

constexpr uint32_t kWallpaperFr = 30u;
constexpr uint32_t kWallpaperCodecType = VYRA_VIDEO_CODEC_TYPE_H265_HW;

// What a wallpaper decoder keeps beside its plug-in record.
struct WallpaperDecInfo {
    uint32_t formatReported;
    uint32_t streamNumber;
    uint32_t osDecPort;
    uint32_t outputValue;
    uint32_t received;
    uint32_t handedOn;
    uint32_t width;
    uint32_t height;
};
std::mutex g_wpLock[JBXV_WALLPAPER_NUM];
WallpaperDecInfo g_wpInfo[JBXV_WALLPAPER_NUM];

void LocLimit(uint32_t location)
{
    CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "wallpaperloc", location, "JBX_V_WALLPAPER_BUTT",
                  JBXV_WALLPAPER_NUM);
}

void Trace(const char *name, const JBXV_S_MESSAGE *msg)
{
    VyraVideoMsgTrace(static_cast<int>(JBXV_GetVideoTracLevel()), JBXV_TRACE_INFO, name, msg);
}

}  // namespace

int JBXV_CodecDealCreateWallpaperDec(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "userMsg");
        return 1;
    }
    uint32_t loc = msg->ulParam2;
    if (loc >= JBXV_WALLPAPER_NUM) {
        LocLimit(loc);
        CODEC_LOG_ERR("%s is NULL!", "wallpaperDecMnt");
        return 1;
    }
    JbxvWallpaperDecMnt *w = JBXV_GetWallpaperDecMnt(static_cast<int>(loc));
    uint32_t channel = JBXV_WALLPAPER_DEC_IDX + loc;
    if (JbxvAtomicLoad(w->bIsActive) != 0u) {
        CODEC_LOG_ERR("wallpaperloc[%u] Create Dec[%u] Fail! already exist", loc, channel);
        return 1;
    }
    {
        std::lock_guard<std::mutex> g(g_wpLock[loc]);
        std::memset(&g_wpInfo[loc], 0, sizeof g_wpInfo[loc]);
        g_wpInfo[loc].streamNumber = static_cast<uint32_t>(msg->ulParam1);
        g_wpInfo[loc].osDecPort = msg->usSubMsgID;
        g_wpInfo[loc].outputValue = JbxvCodecGetOsDecportByWallpaperLoc(static_cast<int>(loc));
    }
    std::memset(&w->decParams, 0, sizeof w->decParams);
    VyraVideoCodecDecParam &p = w->decParams.decParam;
    p.codecType = kWallpaperCodecType;
    p.channel = channel;
    p.streamType = 4u;
    p.decCallback.decDataOutProcess = JBXV_CodecDecOutput;
    p.decCallback.decNotify = JBXV_DecNotifyError;
    p.decCallback.reportDecFinish = JBXV_ReportDecFinish;
    p.decCallback.annoImgOutput = JBXV_CodecAnnoImgNotifyOutput;
    p.decCallback.getClockTime = JBXV_CLK_getltime;
    p.decCallback.reportDecFormat = JBXV_ReportDecFormat;
    p.decCallback.reportDecInfo = JbxvReportVpDecInfo;
    p.flag = 1u;
    p.maxWidth = 3840u;
    p.maxHeight = 2160u;
    int rc = JBXV_CodeciMediaCreDec(channel, false);
    if (rc != 0) {
        CODEC_LOG_ERR("wallpaperloc[%u] Create Dec[%u] Fail!lRet[0x%08x]", loc, channel, static_cast<uint32_t>(rc));
        return rc;
    }
    JbxvAtomicStore(w->bIsActive, 1u);
    VM_TRACE_INFO("wallpaperloc[%u]", loc);
    return 0;
}

int JBXV_CodecDealDeleteWallpaperDec(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "userMsg");
        return 1;
    }
    uint32_t loc = msg->usSubMsgID;
    if (loc >= JBXV_WALLPAPER_NUM) {
        LocLimit(loc);
        return 1;
    }
    JbxvWallpaperDecMnt *w = JBXV_GetWallpaperDecMnt(static_cast<int>(loc));
    uint32_t channel = JBXV_WALLPAPER_DEC_IDX + loc;
    if (JbxvAtomicLoad(w->bIsActive) == 0u) {
        CODEC_LOG_ERR("wallpaperLoc[%u] Create Dec[%u] Fail! not exist", loc, channel);
        return 1;
    }
    int rc = JBXV_CodeciMediaDelDec(channel);
    if (rc != 0) {
        CODEC_LOG_ERR("wallpaperLoc[%u] delete Dec[%u] Fail! ret[0x%08x]", loc, channel, static_cast<uint32_t>(rc));
        return rc;
    }
    JbxvAtomicStore(w->bIsActive, 0u);
    {
        std::lock_guard<std::mutex> g(g_wpLock[loc]);
        std::memset(&g_wpInfo[loc], 0, sizeof g_wpInfo[loc]);
    }
    VM_TRACE_INFO("wallpaperLoc[%u] delete Dec[%u] success!", loc, channel);
    return 0;
}

void JBXV_CodecDealCreateWallpaperMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "userMsg");
        return;
    }
    Trace("MSG_APP_STMPROC_CREATE_WP_DEC", msg);
    int rc = JBXV_CodecDealCreateWallpaperDec(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("MSG_APP_STMPROC_M3_CREATE_DEC FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
    }
}

void JBXV_CodecDealDeleteWallpaperMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "userMsg");
        return;
    }
    Trace("MSG_APP_STMPROC_DELETE_WP_DEC", msg);
    int rc = JBXV_CodecDealDeleteWallpaperDec(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("MSG_APP_STMPROC_DELETE_WP_DEC FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
    }
}

int JBXV_CodecWallpaperDecOutput(tagOS_S_VIDEO_CODEC_IMG_INFO *img, uint32_t channel)
{
    uint32_t loc = JbxvCodecGetWallpaperLocByDecIdx(channel);
    if (loc >= JBXV_WALLPAPER_NUM) {
        LocLimit(loc);
        CODEC_LOG_ERR("%s is NULL!", "wallpaperMnt");
        return 1;
    }
    if (img == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "decImgInfo");
        return 1;
    }
    JbxvWallpaperDecMnt *w = JBXV_GetWallpaperDecMnt(static_cast<int>(loc));
    if (JbxvAtomicLoad(w->bIsActive) == 0u) {
        VM_TRACE_ERR("DecNo[%u] not active!", channel);
        return 1;
    }
    uint32_t port = 0u;
    uint32_t value = 0u;
    {
        std::lock_guard<std::mutex> g(g_wpLock[loc]);
        WallpaperDecInfo &i = g_wpInfo[loc];
        i.received += 1u;
        uint32_t width = static_cast<int32_t>(img->width) < 1 ? 0u : img->width;
        uint32_t height = static_cast<int32_t>(img->height) < 1 ? 0u : img->height;
        if (width != i.width || height != i.height || i.formatReported == 0u) {
            int rc = JBXV_CodecRePortWallpaperDecFormat(static_cast<int>(i.streamNumber));
            if (rc != 0) {
                CODEC_LOG_ERR("wallpaper report dec format failed! ret[0x%08x]", static_cast<uint32_t>(rc));
            }
            i.width = width;
            i.height = height;
            i.formatReported = 1u;
            VM_TRACE_INFO("wallpaper dec OK, width:%u height:%u", width, height);
        }
        i.handedOn += 1u;
        port = i.osDecPort;
        value = i.outputValue;
    }
    img->codecType = w->decParams.decParam.codecType;
    img->frameRate = kWallpaperFr;
    int rc = JBXV_DecSendOSOneFrame(port, value, img);
    if (rc != 0 && rc != JBXV_OS_FRAME_NOT_TAKEN) {
        VM_TRACE_ERR("DecNo[%u] JBXV_DecSendOSOneFrame failed! ret[0x%08x]", channel, static_cast<uint32_t>(rc));
    }
    return rc;
}
