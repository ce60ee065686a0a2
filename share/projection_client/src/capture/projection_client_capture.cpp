/*
 * The share media block (`AirBasic`): the 20004 capability record with its defaults and the
 * local capability folded in, the local video capability, the screen size query, the encryption
 * flag, the frame-adjust tables and the callbacks of the share.
 */
#include "projection_client_capture.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "projection_client_capture_stream.h"
#include "projection_client_desktop_adapter.h"
#include "projection_client_internal.h"
#include "projection_client_monitor.h"
#include "session_links.h"
#include "session_records.h"
#include "share_media_seams.h"

namespace {

/* The screen format code the share channel starts with. */
constexpr uint32_t CORVALINK_BYOM_SCR_FORMAT = 201u;
// One less than 3840 x 2160 = 8294400. The test against it is a strict "greater", so a screen of
// exactly that size already counts as large.
constexpr uint32_t kHwLargeScreenPixels = 8294399u;

// All state of the share media block, held in one heap object. The functions below read and write
// its members under g_mediaLock and hand out copies, except for ProjectionClientGetAirBasicBlock,
// which returns the object itself.
struct AirBasic {
    uint32_t size = 0;
    CorvalinkScreenSizeCallback screenSizeNotify = nullptr;
    ProjectionRealTimeReportCallback realTimeReport = nullptr;
    uint32_t scrFormat = 0;
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    uint32_t screenFrameRate = 0;
    bool isSupportHid = false;
    // What this client can do, kept in its own form. ProjectionClientFoldLocalCaps translates it
    // into mediaCaps, so a change here has no effect on that record until the next fold.
    LocalVideoCapRecord localCaps{};
    CtrlMediaCapRecord mediaCaps{};
    ShareEncoderInfo encoderInfo{};
    // Each table owns its row array. ProjectionClientFreeMedia releases the rows before it deletes
    // the block.
    FrameAdjustTable tables[2] = {{nullptr, 0u}, {nullptr, 0u}};
    uint32_t encryptFlag = 0;
};

// Guards the pointer and the block behind it. It is not recursive, so a function that takes it
// must not be called while it is held.
std::mutex g_mediaLock;
// Null before ProjectionClientInitMedia and again after ProjectionClientFreeMedia. Users have to
// test it under the lock each time, as the block can go between two calls.
AirBasic *g_airBasic = nullptr;

void LogFrameAdjustFailure(uint32_t rows)
{
    PC_LOGE("Invalid param, pstSrc->uiTableRowNum is %u, can not large than %u", rows, FRAME_ADJUST_ROWS_MAX);
    PC_LOGE("set ProjectionConfigSetFrameAdjustParamTable fail");
}

}  // namespace

/* ---- the local capability and the 20004 record ---- */

void ProjectionClientFillUserVideoCaps(const UserCapsInputs &in, LocalVideoCapRecord *out)
{
    // The result depends on the inputs alone, with no lock and no shared state. Clearing comes
    // first because absent capabilities are not written below: their isExist has to read 0.
    std::memset(out, 0, sizeof(*out));
    out->maxBandwidth = 10240u;
    out->ucH264Num = 2u;
    // High profile goes to slot 0 and baseline to slot 1. ucH264Num above has to match the number
    // of slots filled here.
    const uint8_t profiles[2] = {H264_PROFILE_HIGH, H264_PROFILE_BASELINE};
    for (uint32_t i = 0; i < 2u; ++i) {
        CtrlH264Cap &e = out->h264Cap[i];
        e.isExist = 1u;
        e.h264Profile = profiles[i];
        e.h264Level = 40u;
        e.spare1[0] = 106u;
        e.h264FrameRate = 60u;
    }
    out->udwReverseCtrl = 1u;
    out->dataCap.width = in.screenWidth;
    out->dataCap.height = in.screenHeight;
    out->dataCap.frameRate = 30u;
    out->h265Cap.isExist = 1u;
    out->h265Cap.h265PayLoad = 125u;
    out->h265Cap.h265ProfileId = 1u;
    out->h265Cap.h265LevelId = 126u;
    out->h265Cap.h265MaxFps = 30u;
    // The mouse capability is offered only outside a conference; inside one it stays zero.
    if (!in.inConference) {
        out->mouseCap.isExist = 1u;
        out->mouseCap.spare = 127u; /* the mouse payload type */
        out->mouseCap.ucFrameRate = 60u;
    }
    // Hardware encoding is announced only when the machine has it and the configuration asks for
    // it. Otherwise the hardware count stays 0.
    if (in.hardwareAvailable && in.hardwareChosen) {
        out->h264HwCap.ucH264HwNum = 1u;
        CtrlH264Cap &hw = out->h264HwCap.stH264CapHw[0];
        hw.isExist = 1u;
        hw.h264Profile = H264_PROFILE_HIGH;
        hw.h264Level = 51u;
        hw.spare1[0] = 108u;
        // Widened before the multiplication so that it cannot wrap. 3840 x 2160 = 8294400 is above
        // the limit and gives 30 frames, 2560 x 1440 = 3686400 gives 60.
        const uint64_t pixels = static_cast<uint64_t>(in.screenWidth) * in.screenHeight;
        hw.h264FrameRate = pixels > kHwLargeScreenPixels ? 30u : 60u;
        PC_LOGI("add hardware h264 capability success");
    }
}

// Writes the defaults over an existing record without clearing it as a whole. Members that are not
// named here, such as H.264 entries 1 and 2, keep what they held.
void ProjectionClientMediaCapDefaults(CtrlMediaCapRecord *r)
{
    r->udwBandwidth = 30000u;
    r->udwFrameRate = 15u;
    // Adds one format bit and leaves the others as they are.
    r->picFormatBits |= CTRL_CAP_H263_CIF4;
    r->ucH264Num = 2u;
    // The defaults use slots 0 and 3, while the local capability fills slots 0 and 1. The fold
    // copies all four slots, so after it slot 3 no longer carries this default.
    const uint32_t entries[2] = {0u, 3u};
    const uint8_t profiles[2] = {H241_PROFILE_HIGH, H241_PROFILE_BASELINE};
    for (uint32_t i = 0; i < 2u; ++i) {
        CtrlH264Cap &e = r->stH264Cap[entries[i]];
        e.isExist = 1u;
        e.h264Profile = profiles[i];
        e.spare1[0] = 127u;
        e.h264Level = 85u;
        e.h264FrameRate = 15u;
    }
    r->udwReverseCtrl = 0u;
    // Data and hardware capabilities have no default. They come in only with the fold of the local
    // capability.
    std::memset(&r->stDataCap, 0, sizeof(r->stDataCap));
    r->stH265Cap.isExist = 1u;
    r->stH265Cap.h265PayLoad = 125u;
    r->stH265Cap.h265ProfileId = 1u;
    r->stH265Cap.h265MaxFps = 30u;
    r->stMouseCap.isExist = 1u;
    r->stMouseCap.spare = 126u;
    r->stMouseCap.ucFrameRate = 60u;
    std::memset(&r->stH264HwCap, 0, sizeof(r->stH264HwCap));
}

namespace {

// Copies one H.264 entry and translates its profile and level to the H.241 form. Both translations
// are also given the value that the target holds at that moment, so the result may depend on what
// the record contained before the fold.
void FoldEntry(const CtrlH264Cap &from, bool hardware, CtrlH264Cap *to)
{
    to->isExist = from.isExist;
    to->spare1[0] = from.spare1[0];
    to->h264FrameRate = from.h264FrameRate;
    to->h264Profile = static_cast<uint8_t>(ProjectionClientLocalProfileToH241(from.h264Profile, to->h264Profile));
    to->h264Level = static_cast<uint16_t>(ProjectionClientLocalLevelToH241(from.h264Level, hardware, to->h264Level));
}

}  // namespace

// Overwrites the codec, data and mouse parts of the record with the local capability. Bandwidth,
// frame rate, picture format bits and the custom picture format are not touched and stay as the
// defaults set them.
void ProjectionClientFoldLocalCaps(const LocalVideoCapRecord &caps, CtrlMediaCapRecord *record)
{
    record->ucH264Num = caps.ucH264Num;
    record->udwReverseCtrl = caps.udwReverseCtrl;
    record->stDataCap = caps.dataCap;
    record->stH265Cap = caps.h265Cap;
    record->stMouseCap = caps.mouseCap;
    record->stH264HwCap.bH264HwSVC = caps.h264HwCap.bH264HwSVC;
    record->stH264HwCap.ucH264HwNum = caps.h264HwCap.ucH264HwNum;
    // All four slots are folded, the unused ones too: an isExist of 0 has to replace a default
    // entry that the client does not offer. With slots 0 and 1 filled locally, slots 2 and 3 end
    // as absent.
    for (uint32_t i = 0; i < 4u; ++i) {
        FoldEntry(caps.h264Cap[i], false, &record->stH264Cap[i]);
        // The hardware flag is passed on to the level translation only.
        FoldEntry(caps.h264HwCap.stH264CapHw[i], true, &record->stH264HwCap.stH264CapHw[i]);
    }
}

/* ---- the block ---- */

uint32_t ProjectionClientInitMedia(void)
{
    PC_LOGI("ProjectionClientInitMedia in");
    std::lock_guard<std::mutex> guard(g_mediaLock);
    // A repeated call finds the block, leaves its content alone and succeeds. Only a failed
    // allocation returns 1.
    if (g_airBasic == nullptr) {
        g_airBasic = new (std::nothrow) AirBasic();
        if (g_airBasic == nullptr) {
            PC_LOGE("malloc failed");
            return 1u;
        }
        g_airBasic->size = static_cast<uint32_t>(sizeof(AirBasic));
    }
    return 0u;
}

void ProjectionClientFreeMedia(void)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        return;
    }
    // The rows go first, because the block holds the only pointers to them.
    for (FrameAdjustTable &t : g_airBasic->tables) {
        ProjectionClientFreeFrameAdjustTable(&t);
    }
    delete g_airBasic;
    // Cleared so that later calls find no block rather than a dangling pointer, and so that a
    // second free does nothing.
    g_airBasic = nullptr;
}

uint32_t ProjectionClientAirBasicSize(void)
{
    // A compile-time constant, so it needs neither the lock nor an existing block.
    return static_cast<uint32_t>(sizeof(AirBasic));
}

// The lock covers only the reading of the pointer. The caller gets no protection for the content,
// and the pointer is good only until ProjectionClientFreeMedia runs.
void *ProjectionClientGetAirBasicBlock(void)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    return g_airBasic;
}

// The callback is kept in the block, so ProjectionClientInitMedia has to run first; without a
// block the registration is dropped with a log. Passing null removes the callback.
void RegisterRealTimeReportCallBack(ProjectionRealTimeReportCallback callback)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        PC_LOGE("pstAirBasic is null.");
        return;
    }
    g_airBasic->realTimeReport = callback;
}

// The same rules hold as for the real-time report: no block means no registration, and freeing the
// block forgets the callback.
void ProjectionClientSetAirBasicCallback(CorvalinkScreenSizeCallback callback)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        PC_LOGE("pstAirBasic is null.");
        return;
    }
    g_airBasic->screenSizeNotify = callback;
}

// Returns the capability record, the screen values, the encoder information and the HID flag to
// their starting state. Callbacks, localCaps, the frame-adjust tables and the encryption flag
// survive. It undoes an earlier fold, so ProjectionClientSetLocalVideoCaps has to follow it, not
// precede it.
void ProjectionClientResetMediaDefaults(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        PC_LOGE("pstAirBasic null");
        return;
    }
    CtrlMediaCapRecord &r = g_airBasic->mediaCaps;
    ProjectionClientMediaCapDefaults(&r);
    // Without a configuration the defaults still apply; only the custom picture format is left as
    // it was.
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg failed!");
    } else {
        const ProjectionLocalVideoCaps &local = cfg->localVideoCaps;
        r.nCustomPicFormat = 1u;
        r.aCustomPicFormat[0].udwFrameRate = local.frameRate;
        // The record has 16 bits for each side, so a width or height above 65535 would lose its
        // upper bits.
        r.aCustomPicFormat[0].uwMaxCustomPicWidth = static_cast<uint16_t>(local.width);
        r.aCustomPicFormat[0].uwMaxCustomPicHeight = static_cast<uint16_t>(local.height);
        PC_LOGI("localcap %u %u %u", local.frameRate, local.width, local.height);
    }
    g_airBasic->scrFormat = CORVALINK_BYOM_SCR_FORMAT;
    g_airBasic->screenWidth = 0u;
    g_airBasic->screenHeight = 0u;
    g_airBasic->screenFrameRate = 0u;
    std::memset(&g_airBasic->encoderInfo, 0, sizeof(g_airBasic->encoderInfo));
    g_airBasic->isSupportHid = false;
}

// Replaces the table with its own copy of the rows. A null argument leaves the table alone, but a
// bad row count or a failed allocation empties it. It takes no lock, so for a table in the block
// the caller must hold g_mediaLock.
uint32_t ProjectionConfigSetFrameAdjustParamTable(FrameAdjustTable *table, const void *source, uint32_t bytes)
{
    if (table == nullptr || source == nullptr) {
        PC_LOGE("ParamSet is null pointer !");
        return 1u;
    }
    // Only whole rows count: bytes for two and a half rows give 2 and the rest is ignored, while
    // less than one row gives 0 and is refused.
    const uint32_t rows = bytes / sizeof(FrameAdjustRow);
    if (rows == 0u || rows > FRAME_ADJUST_ROWS_MAX) {
        LogFrameAdjustFailure(rows);
        ProjectionClientFreeFrameAdjustTable(table);
        return 1u;
    }
    auto *copy = new (std::nothrow) FrameAdjustRow[rows];
    if (copy == nullptr) {
        PC_LOGE("pstVideoParamTableTemp malloc Failed!");
        PC_LOGE("set ProjectionConfigSetFrameAdjustParamTable fail");
        ProjectionClientFreeFrameAdjustTable(table);
        return 1u;
    }
    std::memcpy(copy, source, rows * sizeof(FrameAdjustRow));
    // The old rows are released only after the copy is complete, so the source may even lie in the
    // table's present rows.
    delete[] table->rows;
    table->rows = copy;
    table->rowCount = rows;
    return 0u;
}

// Works on an empty table too, since deleting a null pointer does nothing. Resetting both members
// allows a repeated call. The table pointer itself must not be null.
void ProjectionClientFreeFrameAdjustTable(FrameAdjustTable *table)
{
    delete[] table->rows;
    table->rows = nullptr;
    table->rowCount = 0u;
}

// Uses only the first table. It returns false without touching the channel when there is no block,
// no channel or no rows.
bool ProjectionClientApplyFrameAdjust(uint32_t baseFrameRate, FrameAdjustChannel *channel)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr || channel == nullptr) {
        return false;
    }
    const FrameAdjustTable &t = g_airBasic->tables[0];
    if (t.rows == nullptr || t.rowCount == 0u) {
        return false;
    }
    // The lock is held during the whole walk so that a new set of tables cannot free the rows in
    // the middle. For the same reason the walk must not call a function that takes g_mediaLock.
    return ProjectionClientWalkFrameAdjustTable(t.rows, t.rowCount, baseFrameRate, channel);
}

// Returns the pointer rather than calling it, so the caller can run the callback after the lock is
// released. Null stands both for no block and for no registration.
ProjectionRealTimeReportCallback ProjectionClientRealTimeReportCallback(void)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    return g_airBasic != nullptr ? g_airBasic->realTimeReport : nullptr;
}

CorvalinkScreenSizeCallback ProjectionClientScreenSizeNotifyCallback(void)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    return g_airBasic != nullptr ? g_airBasic->screenSizeNotify : nullptr;
}

// Takes the lock once for both tables, which the set-up function needs because it does not lock.
// Null rows fail but leave the first table as it was.
uint32_t ProjectionClientSetFrameAdjustTables(const void *rows, uint32_t bytes)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        PC_LOGE("pstAirBasic null");
        return 1u;
    }
    uint32_t ret = 0u;
    if (rows == nullptr) {
        PC_LOGE("ParamSet is null pointer !");
        ret = 1u;
    } else {
        ret = ProjectionConfigSetFrameAdjustParamTable(&g_airBasic->tables[0], rows, bytes);
    }
    /* The second table stays empty: its set-up with no rows fails as such a set-up does. */
    (void)ProjectionConfigSetFrameAdjustParamTable(&g_airBasic->tables[1], g_airBasic, 0u);
    // Only the first table decides the result. The second set-up gets 0 bytes and fails by design;
    // the block is passed there merely as a non-null source and is never read.
    return ret;
}

uint32_t ProjectionClientFrameAdjustRowCount(uint32_t table)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    // The index is tested before it is used. An unknown table, an empty one and a missing block
    // all give 0.
    return g_airBasic != nullptr && table < 2u ? g_airBasic->tables[table].rowCount : 0u;
}

/* ---- the device's encoder information ---- */

void ProjectionClientStoreEncoderInfo(const ShareEncoderInfo &info)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    // Without a block the information is dropped silently.
    if (g_airBasic != nullptr) {
        g_airBasic->encoderInfo = info;
    }
}

ShareEncoderInfo ProjectionClientEncoderInfo(void)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    // The caller gets its own copy. A missing block gives a zeroed one, which looks the same as
    // information that was reset.
    return g_airBasic != nullptr ? g_airBasic->encoderInfo : ShareEncoderInfo{};
}

/* ---- HID mode ---- */

void ProjectionSetIsSupportHid(uint32_t support)
{
    {
        // The inner scope ends the lock before the device is enabled. Were the lock still held,
        // the call would block for good if it came back to a function here that takes it.
        std::lock_guard<std::mutex> guard(g_mediaLock);
        if (g_airBasic == nullptr) {
            PC_LOGE("pstAirBasic null");
            return;
        }
        g_airBasic->isSupportHid = support != 0u;
    }
    PC_LOGI("set isSupportHid %d", support != 0u ? 1 : 0);
    // Only switching HID on triggers the call. Switching it off just clears the flag.
    if (support != 0u) {
        (void)ProjectionClientSetDeviceEnable(1u, "CorvalinkKey");
    }
}

bool ProjectionGetIsSupportHid(void)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        PC_LOGE("pstAirBasic null");
        return false;
    }
    return g_airBasic->isSupportHid;
}

/* ---- the encryption flag ---- */

void ProjectionClientSetEncryptFlag(uint32_t flag)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        PC_LOGE("pstAirBasic null");
        return;
    }
    g_airBasic->encryptFlag = flag;
}

void ProjectionClientSetEncryptMode(uint32_t mode)
{
    if (mode > 1u) {
        PC_LOGE("client is not support encryptMode[%u]", mode);
    }
    ProjectionClientSetEncryptFlag(mode == 1u ? 1u : 0u);
}

uint32_t ProjectionClientGetEncryptFlag(void)
{
    std::lock_guard<std::mutex> guard(g_mediaLock);
    // A 0 means either that the flag is cleared or that there is no block.
    return g_airBasic != nullptr ? g_airBasic->encryptFlag : 0u;
}

/* ---- the queries ---- */

uint32_t ProjectionClientGetScreenSize(ScreenSizeRecord *out)
{
    if (out == nullptr) {
        return 1u;
    }
    // The record is cleared in full, so members that are not set below read as zero.
    std::memset(out, 0, sizeof(*out));
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    // Held over all the reads, so that a change of screens made under this lock cannot fall
    // between the main and the current size. The mutex is recursive, which allows a call made here
    // to take it again.
    std::lock_guard<std::recursive_mutex> guard(screens.Lock());
    const ScreenRecord main = screens.GetScreenById(0u);
    // Screen 0 is the main one. When the display screen has id 0 as well, the current and the main
    // size are the same.
    const uint32_t id = ProjectionClientGetDisplayScreenId();
    const ScreenRecord current = screens.GetScreenById(id);
    out->currentWidth = current.width;
    out->currentHeight = current.height;
    out->frameRate = current.fps;
    out->currentScreenId = id;
    out->mainWidth = main.width;
    out->mainHeight = main.height;
    return 0u;
}

// Gives the size of the screen being shown. For the extended screen it comes from the
// configuration, for others from the screen manager. Neither pointer may be null, as both are
// written at once.
void ProjectionClientDisplayScreenSize(uint32_t *width, uint32_t *height)
{
    *width = 0u;
    *height = 0u;
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    // A missing configuration is no failure here: the size is then asked from the screen manager.
    if (cfg != nullptr && ProjectionClientGetDisplayScreenId() == SCREEN_ID_EXTENDED) {
        *width = cfg->realScreenInfo.width;
        *height = cfg->realScreenInfo.height;
        return;
    }
    // The query below fails only for a null pointer, so its result needs no check.
    ScreenSizeRecord size{};
    (void)ProjectionClientGetScreenSize(&size);
    *width = size.currentWidth;
    *height = size.currentHeight;
}

// Collects what ProjectionClientFillUserVideoCaps needs from the session, the configuration and
// the screen. The newTerminal value is only logged and does not change the capability.
uint32_t ProjectionClientGetUserVideoCaps(LocalVideoCapRecord *out, uint32_t newTerminal)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (out == nullptr || m == nullptr || cfg == nullptr) {
        PC_LOGE("Param invalid!");
        return 1u;
    }
    UserCapsInputs in{};
    // Any state other than 0 counts as being in a conference, which takes the mouse capability out
    // of the offer.
    in.inConference = m->confState.load() != 0u;
    PC_LOGI(" inConf = %d, bIsNewTerminal= %d, bSupport1080P=%d. ", in.inConference ? 1 : 0,
            static_cast<int>(newTerminal), 1);
    ProjectionClientDisplayScreenSize(&in.screenWidth, &in.screenHeight);
    in.hardwareAvailable = ProjectionClientIsSupportH264HardEncode() != 0u;
    in.hardwareChosen = cfg->hardEncoderMode != 0u;
    ProjectionClientFillUserVideoCaps(in, out);
    return 0u;
}

uint32_t ProjectionClientSetLocalCapToAirBasic(void)
{
    // Left uninitialised on purpose of use: the fill clears it before writing, and it is read only
    // after success. The capability is built before g_mediaLock is taken, so that lock is not held
    // during the screen query.
    LocalVideoCapRecord caps;
    if (ProjectionClientGetUserVideoCaps(&caps, ProjectionClientIsNewTerminalType() ? 1u : 0u) != 0u) {
        return 1u;
    }
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        PC_LOGE("invalid params is null !");
        return 1u;
    }
    g_airBasic->localCaps = caps;
    return 0u;
}

// Rebuilds the local capability and then folds it into the record that
// ProjectionClientGetMediaCapRecord returns. When the first step fails, the record stays as it
// was.
uint32_t ProjectionClientSetLocalVideoCaps(void)
{
    if (ProjectionClientGetGlbCfg() == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg faile!");
        return 1u;
    }
    if (ProjectionClientSetLocalCapToAirBasic() != 0u) {
        return 1u;
    }
    // The call above takes and releases the same lock, so it has to be taken again here and not
    // earlier. The block is tested once more, because it may have been freed between the two.
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        PC_LOGE("invalid params is null !");
        return 1u;
    }
    const LocalVideoCapRecord &c = g_airBasic->localCaps;
    PC_LOGI("print bw h264CustomMaxFS is %u isExist[%d] h264Profile[%u] h264Level[%u] h264FrameRate[%u] width[%u] "
            "height[%u], data:w[%u] h[%u] fr[%u]",
            c.maxBandwidth, c.h264Cap[0].isExist, c.h264Cap[0].h264Profile, c.h264Cap[0].h264Level,
            c.h264Cap[0].h264FrameRate, c.dataCap.width, c.dataCap.height, c.dataCap.width, c.dataCap.height,
            c.dataCap.frameRate);
    // The fold runs under the lock, so a reader gets the record either before or after it, never
    // half translated.
    ProjectionClientFoldLocalCaps(c, &g_airBasic->mediaCaps);
    PC_LOGI("stAuxCaps.stSecondVideoDevice.uiNoCap = %u ", 0u);
    return 0u;
}

// Returns a copy of the stored capability, adjusted to the present mouse-shape support. On failure
// out is not written.
uint32_t GetLocalVideoCaps(LocalVideoCapRecord *out)
{
    if (out == nullptr) {
        return 1u;
    }
    {
        std::lock_guard<std::mutex> guard(g_mediaLock);
        if (g_airBasic == nullptr) {
            PC_LOGE("pstAirBasic is null.");
            return 1u;
        }
        *out = g_airBasic->localCaps;
    }
    // The mouse entry is cleared in the caller's copy only. The stored capability keeps it, so a
    // later call can report it again once the support is there.
    if (ProjectionClientGetIsSupportMouseShape() == 0u) {
        out->mouseCap.isExist = 0u;
    }
    return 0u;
}

// Only logs, and reads the caller's record without the lock. A null pointer is ignored.
void PrintLocalVideoCap(const LocalVideoCapRecord *caps)
{
    if (caps == nullptr) {
        return;
    }
    const LocalVideoCapRecord &c = *caps;
    PC_LOGI("ucH264Num %u", static_cast<uint32_t>(c.ucH264Num));
    PC_LOGI("udwReverseCtrl %u", c.udwReverseCtrl);
    /* The version is a text field: its first byte. */
    PC_LOGI("dataCap.version %d", static_cast<int>(static_cast<uint8_t>(c.dataCap.version[0])));
    PC_LOGI("dataCap.width %u", c.dataCap.width);
    PC_LOGI("dataCap.height %u", c.dataCap.height);
    PC_LOGI("dataCap.frameRate %u", c.dataCap.frameRate);
    PC_LOGI("h265Cap.isExist %d", static_cast<int>(c.h265Cap.isExist));
    PC_LOGI("h265Cap.h265PayLoad %u", static_cast<uint32_t>(c.h265Cap.h265PayLoad));
    PC_LOGI("h265Cap.h265ProfileSpace %u", static_cast<uint32_t>(c.h265Cap.h265ProfileSpace));
    PC_LOGI("h265Cap.h265ProfileId %u", static_cast<uint32_t>(c.h265Cap.h265ProfileId));
    PC_LOGI("h265Cap.h265TierFlag %u", static_cast<uint32_t>(c.h265Cap.h265TierFlag));
    PC_LOGI("h265Cap.h265MaxTileRows %u", static_cast<uint32_t>(c.h265Cap.h265MaxTileRows));
    PC_LOGI("h265Cap.h265MaxTileCols %u", static_cast<uint32_t>(c.h265Cap.h265MaxTileCols));
    PC_LOGI("h265Cap.h265LevelId %u", static_cast<uint32_t>(c.h265Cap.h265LevelId));
    PC_LOGI("h265Cap.h265MaxFps %u", static_cast<uint32_t>(c.h265Cap.h265MaxFps));
    PC_LOGI("h265Cap.h265MaxBR %u", c.h265Cap.h265MaxBR);
    PC_LOGI("h265Cap.h265MaxLumaPS %u", c.h265Cap.h265MaxLumaPS);
    PC_LOGI("h265Cap.h265MaxLumaSR %u", c.h265Cap.h265MaxLumaSR);
    PC_LOGI("mouseCap.isExist %d", static_cast<int>(c.mouseCap.isExist));
    // The payload type of the mouse stream travels in the spare member, where
    // ProjectionClientFillUserVideoCaps puts it.
    PC_LOGI("mouseCap.payloadType %u", static_cast<uint32_t>(c.mouseCap.spare));
    PC_LOGI("mouseCap.maxFps %u", static_cast<uint32_t>(c.mouseCap.ucFrameRate));
    PC_LOGI("h264HwCap.ucH264HwNum %u", static_cast<uint32_t>(c.h264HwCap.ucH264HwNum));
    PC_LOGI("h264HwCap.bH264HwSVC %d", static_cast<int>(c.h264HwCap.bH264HwSVC));
    // All four slots are printed for software and hardware, whatever their isExist says, so unused
    // slots appear as well.
    for (uint32_t i = 0; i < 4u; ++i) {
        const CtrlH264Cap &sw = c.h264Cap[i];
        const CtrlH264Cap &hw = c.h264HwCap.stH264CapHw[i];
        PC_LOGI("h264Cap[%u].isExist %d", i, static_cast<int>(sw.isExist));
        PC_LOGI("h264Cap[%u].h264FrameRate %u", i, sw.h264FrameRate);
        PC_LOGI("h264HwCap.h264HwCap[%u].isExist %d", i, static_cast<int>(hw.isExist));
        PC_LOGI("h264HwCap.h264HwCap[%u].h264FrameRate %u", i, hw.h264FrameRate);
        PC_LOGI("h264Cap[%u].h264Profile %u", i, static_cast<uint32_t>(sw.h264Profile));
        PC_LOGI("h264Cap[%u].h264Level %u", i, static_cast<uint32_t>(sw.h264Level));
        PC_LOGI("h264HwCap.h264HwCap[%u].h264Profile %u", i, static_cast<uint32_t>(hw.h264Profile));
        PC_LOGI("h264HwCap.h264HwCap[%u].h264Level %u", i, static_cast<uint32_t>(hw.h264Level));
    }
}

// Copies the whole record under the lock, as resets and folds change it under the same lock.
// Without a block it returns 1 and out keeps its content.
uint32_t ProjectionClientGetMediaCapRecord(CtrlMediaCapRecord *out)
{
    if (out == nullptr) {
        PC_LOGE("invalid params null");
        return 1u;
    }
    std::lock_guard<std::mutex> guard(g_mediaLock);
    if (g_airBasic == nullptr) {
        PC_LOGE("pstAirBasic null");
        return 1u;
    }
    *out = g_airBasic->mediaCaps;
    return 0u;
}
