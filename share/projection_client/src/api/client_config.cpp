/*
 * The configuration record of the engine: its creation with the defaults, and the setters and
 * getters that live with it. It exists from the main task's initialisation to the teardown.
 */
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "boundsafe.h"
#include "projection_client_internal.h"
#include "projection_client_transportadapt.h"
#include "session_links.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_os_mem.h"

namespace {

// Null until ProjectionClientCfgInit publishes a record and again after ProjectionClientFreeCfg,
// so every user loads it once into a local and tests that. The atomic covers the pointer only, not
// the fields behind it.
std::atomic<ProjectionClientGlbCfg *> g_cfg{nullptr};
/* The local video limits are found again by the dispatcher (the 4K report) and by the reader
 * thread (the submit after the trust answer) while the share dialogue reads them. */
std::mutex g_videoCapsLock;

constexpr uint32_t kHwFallbackWidth = 3840u;
constexpr uint32_t kHwFallbackHeight = 2160u;
constexpr uint32_t kSwFallbackWidth = 1920u;
constexpr uint32_t kSwFallbackHeight = 1080u;
constexpr uint32_t kFallbackFrameRate = 30u;
constexpr uint32_t kExtendedScreen = 2u;
constexpr uint32_t kNoConfigCode = 19u;

// A failed copy is only logged, so the caller carries on without that text.
void CopyText(char *dst, size_t size, const char *src)
{
    int ret = strcpy_s(dst, size, src);
    if (ret != 0) {
        PC_LOGE("secure func return fail!ret = %d", ret);
    }
}

}  // namespace

// Returns string literals and never null, so the result can go straight to CopyText and must not
// be freed. Unlisted variants, such as 2, count as "Windows".
const char *ProjectionClientPlatformDeviceType(uint32_t variant)
{
    switch (variant) {
        case 1u:
            return "Android Phone";
        case 3u:
            return "Mac";
        case 4u:
            return "iPhone";
        case 8u:
        case 10u:
            return "Win_SkyvaneKey";
        case 11u:
            return "HUB";
        default:
            return "Windows";
    }
}

void ProjectionClientResetAudioSettings(ProjectionClientGlbCfg *cfg)
{
    if (cfg == nullptr) {
        return;
    }
    const ProjectionAudioSettings defaults = {MEDIA_AUDIO_CODEC_OPUS, 1u, 48000u, 1u};
    cfg->audioSend = defaults;
    cfg->audioRecv = defaults;
}

// The pointer is borrowed: ProjectionClientFreeCfg frees the record, so don't free it or keep it
// past teardown.
ProjectionClientGlbCfg *ProjectionClientGetGlbCfg(void)
{
    return g_cfg.load();
}

// Returns 0, or kNoConfigCode when the allocation fails, in which case nothing is published. Pair
// each call with ProjectionClientFreeCfg, because the final store replaces the pointer without
// releasing an earlier record.
uint32_t ProjectionClientCfgInit(void)
{
    auto *cfg = static_cast<ProjectionClientGlbCfg *>(OsMemMallocSetNull(sizeof(ProjectionClientGlbCfg)));
    if (cfg == nullptr) {
        PC_LOGE("global param malloc fail");
        return kNoConfigCode;
    }
    PC_LOGI("begin  ProjectionClientCfgInit");
    CopyText(cfg->acAirCltName, sizeof(cfg->acAirCltName), CFG_DEFAULT_CLIENT_NAME);
    CopyText(cfg->acAirCltVersion, sizeof(cfg->acAirCltVersion), CFG_DEFAULT_VERSION);
    CopyText(cfg->acDeviceType, sizeof(cfg->acDeviceType), ProjectionClientPlatformDeviceType(CFG_PLATFORM_VARIANT));
    cfg->verifyMode = 1u;
    PC_LOGI("ac AirCltName:[%s],acAirCltVersion: [ %s],acDeviceType[%s], acDeviceTypeExt[%s]", cfg->acAirCltName,
            cfg->acAirCltVersion, cfg->acDeviceType, cfg->acDeviceTypeExt);
    cfg->httpsConnectWaitMs = CFG_DEFAULT_WAIT_MS;
    // Marks the limits as unknown, so the first unforced ProjectionClientUpdateLocalVideoCaps
    // queries the codec instead of returning early.
    cfg->localVideoCaps.valid = 0u;
    cfg->hardEncoderMode = 1u;
    cfg->displayScreen = 0u;
    cfg->shareQuality = 1u;
    cfg->isCompatibility = 0u;
    cfg->screenNum = 1u;
    cfg->mirrorCapValid = 0u;
    cfg->encodeWidth = 1280u;
    cfg->encodeHeight = 720u;
    cfg->encodeFrameRate = 15u;
    ProjectionClientResetAudioSettings(cfg);
    (void)pthread_mutex_init(&cfg->capsWaitLock, nullptr);
    (void)pthread_cond_init(&cfg->capsWaitCond, nullptr);
    // Published last, so a thread that loads a non-null pointer also sees the defaults and an
    // initialised mutex and condition.
    g_cfg.store(cfg);
    return 0u;
}

void ProjectionClientFreeCfg(void)
{
    ProjectionClientGlbCfg *cfg = nullptr;
    {
        /* A timer callback or a BYOM switch thread holding a pass may still read the record. */
        std::unique_lock<std::shared_mutex> retire = ProjectionClientTimerRetire();
        // Clearing the pointer under the exclusive lock means earlier pass holders have finished
        // and later ones load null. The destruction below can then run without the lock, and a
        // second call finds null and returns.
        cfg = g_cfg.exchange(nullptr);
    }
    if (cfg == nullptr) {
        return;
    }
    (void)pthread_cond_destroy(&cfg->capsWaitCond);
    (void)pthread_mutex_destroy(&cfg->capsWaitLock);
    (void)OsMemFree(cfg);
}

// A null name or zero length keeps the present name.
void ProjectionClientSetClientName(const char *name, uint32_t len)
{
    ProjectionClientGlbCfg *cfg = g_cfg.load();
    if (cfg == nullptr) {
        PC_LOGE("PROJECTION_E_ERROR_PARAM_ERROR!");
        return;
    }
    if (name == nullptr || len == 0u) {
        return;
    }
    // len is an upper bound, so the name need not be terminated: "abc" followed by a zero byte
    // with len 7 copies 3 characters. A name too long for the field is refused and logged, not cut
    // short.
    if (strncpy_s(cfg->acAirCltName, sizeof(cfg->acAirCltName), name, strnlen(name, len)) != 0) {
        PC_LOGE("cp client name fail");
    }
}

// Selecting the current screen again returns 0 with no side effects. Otherwise the choice is
// stored even when nothing is shared, and the result is that of
// ProjectionClientSwitchDisplayScreen.
extern "C" uint32_t ProjectionClientSetDisplayScreenCfg(uint32_t screen)
{
    PC_LOGI("ProjectionClientSetDisplayScreenCfg screen(%d)", static_cast<int>(screen));
    ProjectionClientGlbCfg *cfg = g_cfg.load();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    if (cfg->displayScreen == screen) {
        return 0u;
    }
    // The old value is needed after the overwrite to spot leaving the extended screen. While
    // sharing, 0 to 2 creates the device stream, 2 to 1 frees the display stream, and 0 to 1 does
    // neither.
    uint32_t old = cfg->displayScreen;
    cfg->displayScreen = screen;
    if (ProjectionClientGetAirStatus() == PROJECTION_AIR_STATUS_SHARING) {
        if (screen == kExtendedScreen) {
            (void)ProjectionClientCreateStreamFromDevice();
        } else if (old == kExtendedScreen) {
            ProjectionClientFreeDisplayStream();
        }
    }
    return ProjectionClientSwitchDisplayScreen();
}

// With fewer than two screens the stored choice is hidden and 0 is reported. A missing record also
// gives 0.
uint32_t ProjectionClientGetDisplayScreenId(void)
{
    ProjectionClientGlbCfg *cfg = g_cfg.load();
    if (cfg == nullptr) {
        PC_LOGE("PROJECTION_E_ERROR_PARAM_ERROR!");
        return 0u;
    }
    return cfg->screenNum > 1u ? cfg->displayScreen : 0u;
}

void ProjectionClientSetScreenNum(uint32_t count)
{
    ProjectionClientGlbCfg *cfg = g_cfg.load();
    if (cfg == nullptr) {
        PC_LOGE("PROJECTION_E_ERROR_PARAM_ERROR!");
        return;
    }
    if (cfg->screenNum == count) {
        return;
    }
    cfg->screenNum = count;
    // With one screen left the selection falls back to 0 through the setter, so an extended screen
    // being shared also loses its stream. Raising the count later does not bring the old selection
    // back.
    if (count < 2u) {
        (void)ProjectionClientSetDisplayScreenCfg(0u);
    }
    PC_LOGI("set screen num,num(%u), screenId(%d)", count, static_cast<int>(cfg->displayScreen));
}

// With force 0, limits already marked valid are kept; any other value queries the codec again.
void ProjectionClientUpdateLocalVideoCaps(uint32_t force)
{
    ProjectionClientGlbCfg *cfg = g_cfg.load();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failure!");
        return;
    }
    if (force == 0u) {
        const ProjectionLocalVideoCaps current = ProjectionClientGetLocalVideoCaps();
        if (current.valid != 0u) {
            PC_LOGI("current cap %u, %u, %u is valid, return", current.width, current.height, current.frameRate);
            return;
        }
    }
    ProjectionLocalVideoCaps caps{};
    uint32_t hw = 0u;
    if (ProjectionClientIsSupportH264HardEncode() != 0u && cfg->hardEncoderMode != 0u) {
        PC_LOGI("support hw");
        hw = 1u;
    }
    VyraMediaSoftHardCodecInfo info;
    // The query's return value is ignored, so zeroed fields are what reveals a call that filled in
    // nothing.
    std::memset(&info, 0, sizeof(info));
    (void)VyraMediaGetVideoSoftHardCodecInfo(hw, &info);
    // One zero field rejects the whole answer, so reported and fallback values are never mixed.
    if (info.width != 0u && info.height != 0u && info.maxFrameRate != 0u) {
        caps.width = info.width;
        caps.height = info.height;
        caps.frameRate = info.maxFrameRate;
        caps.valid = 1u;
    } else {
        PC_LOGE("invalid info %u %u %u, reinit %d", info.width, info.height, info.maxFrameRate,
                static_cast<int>(force));
        caps.width = cfg->hardEncoderMode != 0u ? kHwFallbackWidth : kSwFallbackWidth;
        caps.height = cfg->hardEncoderMode != 0u ? kHwFallbackHeight : kSwFallbackHeight;
        caps.frameRate = kFallbackFrameRate;
        // Fallback limits stay marked invalid, so the next unforced call tries the codec again.
        caps.valid = 0u;
    }
    {
        // Held only for the copy, not during the codec query, so readers are not blocked by it and
        // get all four fields from the same update. The mutex is not recursive:
        // ProjectionClientGetLocalVideoCaps must not be called while it is held.
        std::lock_guard<std::mutex> guard(g_videoCapsLock);
        cfg->localVideoCaps = caps;
    }
    PC_LOGI("update cap %u, %u, %u ", caps.width, caps.height, caps.frameRate);
}

// Returns a copy that stays consistent after the lock is released. Check valid: without a record
// everything is zero, while after a failed query valid is 0 but the sizes hold the fallback.
ProjectionLocalVideoCaps ProjectionClientGetLocalVideoCaps(void)
{
    ProjectionLocalVideoCaps caps{};
    ProjectionClientGlbCfg *cfg = g_cfg.load();
    if (cfg != nullptr) {
        std::lock_guard<std::mutex> guard(g_videoCapsLock);
        caps = cfg->localVideoCaps;
    }
    return caps;
}

// The flag is not kept in the record; each call asks for it anew.
uint32_t ProjectionClientGetIsSupportMouseShape(void)
{
    uint32_t flag = ProjectionClientScreenMouseShapeFlag(0u);
    PC_LOGI("get is support mouse shape %d", static_cast<int>(flag));
    return flag;
}
