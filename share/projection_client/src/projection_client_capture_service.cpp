/*
 * The start and end of the media service: the media block, the connection to the media-control
 * service (retried every 200 ms for 10 s), the display streams of the listed screens, the
 * frame-adjust tables of this computer and the BYOM media block.
 */
#include <openssl/crypto.h>

#include <atomic>
#include <mutex>
#include <new>

#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_desktop_adapter.h"
#include "projection_client_internal.h"
#include "projection_client_media_event.h"
#include "projection_client_monitor.h"
#include "session_links.h"
#include "vyra_mediacontrol_client.h"

namespace {

// The return value of VyraMediaInitialize that counts as success here; everything else, 0
// included, is retried.
constexpr int kMediaInitialized = 2;
constexpr uint32_t kRetryPauseMs = 200u;
// Counts only the pauses between attempts, not the time spent inside the calls, so the real wait
// can be longer.
constexpr uint32_t kRetryBudgetMs = 10000u;

/* The BYOM media block: its channels and the virtual camera stream (the BYOM streams fill in the
 * rest of it). */
struct ByomBasic {
    uint32_t size = 0;
    ChannelParams video{};
    ChannelParams audio{};
    uint32_t virtualCameraStreamId = MEDIA_ID_NONE;
};

// Guards the pointer and its allocation and release. It does not cover later use of the block by
// those who fetched the pointer.
std::mutex g_byomLock;
ByomBasic *g_byomBasic = nullptr;

// Creates the block on the first call and reuses it on later ones. A reused block gets only the
// members assigned below set again; its other members keep their values.
uint32_t AllocByomBasic(void)
{
    std::lock_guard<std::mutex> guard(g_byomLock);
    if (g_byomBasic == nullptr) {
        g_byomBasic = new (std::nothrow) ByomBasic();
        if (g_byomBasic == nullptr) {
            PC_LOGE("BYOM block malloc failed!");
            return 1u;
        }
    }
    ByomBasic &b = *g_byomBasic;
    b.size = static_cast<uint32_t>(sizeof(ByomBasic));
    PC_LOGI("air BYOM block mem size:%u", b.size);
    b.video.protocolClass = 1u;
    b.video.protocolCode = 0u;
    b.video.codecWord = 2u;
    b.video.payloadType = 127u;
    // Zero-initialised channel parameters don't hold MEDIA_ID_NONE by themselves unless that is 0,
    // so the ids are set explicitly to mark that no stream or device is attached.
    b.video.streamId = MEDIA_ID_NONE;
    b.video.deviceId = MEDIA_ID_NONE;
    b.audio.streamId = MEDIA_ID_NONE;
    b.audio.deviceId = MEDIA_ID_NONE;
    b.virtualCameraStreamId = MEDIA_ID_NONE;
    PC_LOGI("[BYOM] Byom block init done.");
    return 0u;
}

/* Display streams of the listed screens: type 0 the primary, type 1 the secondary. */
void CreateDisplayStreams(void)
{
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    // Held for the whole walk, so the list can't change under the iteration by a thread that takes
    // the same lock. The share stream accessor is entered while it is held, so avoid taking the
    // two in the opposite order.
    std::lock_guard<std::recursive_mutex> guard(screens.Lock());
    for (const ScreenRecord &screen : screens.GetScreenList()) {
        PC_LOGI("info.screenType = %d", static_cast<int>(screen.screenId));
        if (screen.screenId > 1u) {
            continue;
        }
        uint32_t id = MEDIA_ID_NONE;
        const int ret = VyraMediaCreateStreamFromDeviceId(screen.deviceId, MEDIA_STREAM_DISPLAY, &id);
        uint32_t primary = MEDIA_ID_NONE;
        uint32_t secondary = MEDIA_ID_NONE;
        // The new id is stored only when creation succeeded; on failure the earlier value stays.
        // Both ids are copied out so that the log line runs after the accessor has returned.
        ProjectionClientWithShareStreams([&](ShareStreamState &s) {
            if (ret == 0) {
                (screen.screenId == 0u ? s.primaryDisplay : s.secondaryDisplay) = id;
            }
            primary = s.primaryDisplay;
            secondary = s.secondaryDisplay;
        });
        PC_LOGI("create stream from devId %#x ret %d primary %#x secondary %#x", screen.deviceId, ret, primary,
                secondary);
    }
}

}  // namespace

// Null before a successful start and after the end. The pointer dies with
// ProjectionClientUninitMediaService, so callers must not keep it beyond that.
void *ProjectionClientGetByomBasicBlock(void)
{
    std::lock_guard<std::mutex> guard(g_byomLock);
    return g_byomBasic;
}

uint32_t ProjectionClientInitMediaService(void)
{
    (void)ProjectionClientInitMedia();
    ProjectionClientResetMediaDefaults();
    PC_LOGI("before VyraMediaInitialize!");
    uint32_t waited = 0u;
    // Makes up to 50 attempts: each failure adds 200 ms to the count, and the 50th brings it to
    // 10000, which returns 1 without another try. The calling thread is blocked meanwhile, and
    // none of the later steps has run.
    int ret = VyraMediaInitialize(ProjectionClientMediaEventCallBack);
    while (ret != kMediaInitialized) {
        PC_LOGE("VyraMediaInitialize failed:%#x, total wait %u ms.", static_cast<uint32_t>(ret), waited);
        ProjectionClientFrameSleep(kRetryPauseMs);
        waited += kRetryPauseMs;
        if (waited >= kRetryBudgetMs) {
            PC_LOGE("VyraMediaInitialize exceed max retry time %u return.", kRetryBudgetMs / kRetryPauseMs);
            return 1u;
        }
        ret = VyraMediaInitialize(ProjectionClientMediaEventCallBack);
    }
    PC_LOGI("VyraMediaInitialize :%#x.", static_cast<uint32_t>(ret));
    PC_LOGI("VyraMediaInitialize succeed ret:%#x.", static_cast<uint32_t>(ret));
    PC_LOGI("air ctrl block mem size:%u", ProjectionClientAirBasicSize());
    ProjectionClientUpdateLocalVideoCaps(0u);
    ProjectionClientResetMediaDefaults();
    PC_LOGI("stVideoParams.uiScrFormat = CORVALINK_BYOM_SCR_FORMAT");
    // Must stay ahead of CreateDisplayStreams, which writes an id only on success and relies on
    // the starting values for the screens that fail or are absent.
    ProjectionClientResetShareStreams();
    CreateDisplayStreams();
    // Receives the size of the chosen table in bytes, not in rows; one row takes 16 bytes. The
    // setter's result is dropped, so the start continues whatever it reports.
    uint32_t bytes = 0u;
    const FrameAdjustRow *rows = ProjectionClientFrameAdjustTableFor(IsSoftHighCpu(), false, &bytes);
    (void)ProjectionClientSetFrameAdjustTables(rows, bytes);
    if (AllocByomBasic() != 0u) {
        return 1u;
    }
    PC_LOGI("end ProjectionClientInitMediaService");
    return 0u;
}

void ProjectionClientUninitMediaService(void)
{
    PC_LOGI("start %s", "ProjectionClientUninitMediaService");
    ProjectionClientFreeMedia();
    // Taken after the media has been freed and held through the release, so the getter returns
    // either the whole block or null. A second call finds null and skips the block.
    std::lock_guard<std::mutex> guard(g_byomLock);
    if (g_byomBasic != nullptr) {
        // Wiped before the delete; unlike a plain memset on memory about to be freed, this call is
        // not optimised away.
        OPENSSL_cleanse(g_byomBasic, sizeof(*g_byomBasic));
        delete g_byomBasic;
        g_byomBasic = nullptr;
    }
}
