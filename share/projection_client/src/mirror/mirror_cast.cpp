/*
 * Mirroring's side of the capability exchange: what this computer will decode of the room
 * device's screen. The local mirror decode capability is reset on every media capability answer
 * (31005), lowered to the best entry of the device's mirror encode list, copied into the mirror
 * block's decoder channel and reported to the application (event 302); the device's mirror flags
 * of 40004 fill the remote capability record and its status notice (42001) the status record the
 * application's mirror tool bars follow (event 204).
 */
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include <json/json.h>

#include "caps_styled_json.h"
#include "conference_family.h"
#include "corvalink_device_json.h"
#include "ctrl_frame.h"
#include "mirror_cast.h"
#include "mirror_session.h"
#include "projection_client_internal.h"
#include "session_records.h"
#include "share_media_seams.h"
#include "share_records.h"

// ProjectionClientSyncMediaCaps hands this struct to the application as raw bytes with length
// MIRROR_DECODE_CAPS_LEN, so an added or resized field changes the payload of event 302.
static_assert(sizeof(ProjectionMirrorCaps) == MIRROR_DECODE_CAPS_LEN, "the mirror decode capability: 8 words");
// With 4-byte words, width at 12 leaves exactly codec, profile and level in front of it, and fec
// at 28 is the eighth and last word.
static_assert(offsetof(ProjectionMirrorCaps, width) == 12 && offsetof(ProjectionMirrorCaps, fec) == 28,
              "mirror decode capability field order");

namespace {

// The kReset values are the starting point that ProjectionClientInitCapabilities writes. Width and
// height are missing here because they depend on the 4K support flag.
constexpr uint32_t kResetCodec = 1u;
constexpr uint32_t kResetProfile = 100u;
constexpr uint32_t kResetLevel = 301u;
constexpr uint32_t kResetFrameRate = 30u;
constexpr uint32_t kResetBandwidth = 4096u;
constexpr uint32_t kResetFec = 2u;

/* The decode capability and its valid word are written by the reader thread (31005) and read by
 * the mirror request on "dpCltProc". */
std::mutex &CapsLock()
{
    // Allocated once and not deleted, so a thread still running during process exit does not meet
    // a destroyed mutex. The first call creates it, and C++ makes that initialisation thread-safe.
    static std::mutex *lock = new std::mutex;
    return *lock;
}

// Stands in the decoder channel from block creation until AirCM_SetMirrorCastCommonCaps puts 1 in
// its place.
constexpr uint32_t kDecoderPayloadCountAtCreation = 127u;

// The lock guards both the pointer and the contents it points to. block is null before
// MirrorCastBlockInit and again after MirrorCastBlockFree, so users of it check for null while
// holding the lock.
struct MirrorBlock {
    std::mutex lock;
    MirrorBasic *block = nullptr;
};

// Like CapsLock, the holder is built on first use and outlives static destruction; the MirrorBasic
// inside has its own lifetime, from init to free.
MirrorBlock &Mirror()
{
    static MirrorBlock *mirror = new MirrorBlock;
    return *mirror;
}

// Pixel count used to rank entries, where 0 means the entry is empty.
uint64_t Area(const CapsVideoEntry &e)
{
    // Widening before the multiplication matters: 65536 x 65536 in 32 bits would wrap to 0 and be
    // taken for an empty entry.
    return static_cast<uint64_t>(e.width) * e.height;
}

// Many callers drop the result and prefill *out with the value that is to stand when the member
// cannot be read; those that must tell the two cases apart test the result.
bool Take(const Json::Value &obj, const char *key, uint32_t *out)
{
    return corvalink::DeviceJsonGetUInt32(obj, key, out);
}

}  // namespace

// Puts the local capability back to its upper limit. MirrorCastCapabilities takes over a picture
// size only when it is smaller than the current one, so without this reset the limit of one answer
// would carry over into the next. mirrorCapValid is left alone.
void ProjectionClientInitCapabilities(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg fail!");
        return;
    }
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    // Without a manager the picture falls back to 1920 x 1080; 4K needs the flag to be exactly 1.
    const bool fourK = m != nullptr && m->support4K.load() == 1u;
    std::lock_guard<std::mutex> guard(CapsLock());
    ProjectionMirrorCaps &c = cfg->mirrorCaps;
    c.codec = kResetCodec;
    c.profile = kResetProfile;
    c.level = kResetLevel;
    c.width = fourK ? 3840u : 1920u;
    c.height = fourK ? 2160u : 1080u;
    c.frameRate = kResetFrameRate;
    c.bandwidth = kResetBandwidth;
    c.fec = kResetFec;
}

// Copies the device's encode list into out->mirrorEncode by position. Nothing is cleared first:
// slots beyond the list and members that cannot be read keep what the caller's record held, so a
// caller that wants empty slots passes a zeroed record.
void ProjectionClientParseMirrorVideoEncodeCaps(const Json::Value &mirrorProjection, MediaCapRecord *out)
{
    if (out == nullptr || !mirrorProjection.isObject()) {
        return;
    }
    const Json::Value *list = corvalink::DeviceJsonMember(mirrorProjection, "videoEncodeCaps");
    if (list == nullptr || !list->isArray()) {
        return;
    }
    // Entries beyond the fixed array are dropped; a list shorter than the array leaves the
    // remaining slots untouched.
    const uint32_t count = list->size() < CAPS_VIDEO_ENTRIES ? list->size() : CAPS_VIDEO_ENTRIES;
    for (uint32_t i = 0; i < count; ++i) {
        const Json::Value &e = (*list)[i];
        CapsVideoEntry &v = out->mirrorEncode[i];
        // A malformed entry is skipped without moving the later ones up, so slot i still belongs
        // to list entry i. The pairing in MirrorCastCapabilities works on these positions.
        if (!e.isObject()) {
            continue;
        }
        (void)Take(e, "codecType", &v.codecType);
        (void)Take(e, "profile", &v.profile);
        (void)Take(e, "level", &v.level);
        // The size sits one level deeper than the other members. If it is missing in a zeroed
        // slot, the area is 0 and MirrorCastCapabilities passes over every pair with that slot.
        const Json::Value *size = corvalink::DeviceJsonMember(e, "maxResolution");
        if (size != nullptr && size->isObject()) {
            (void)Take(*size, "width", &v.width);
            (void)Take(*size, "height", &v.height);
        }
        (void)Take(e, "frameRate", &v.frameRate);
        (void)Take(e, "bandWidth", &v.bandWidth);
        (void)Take(e, "fecs", &v.fecs);
        PC_LOGI("Video cap: [%u] profile: %u, level: %u, w*h: %u*%u, fs: %u, mbps: %u, fec: %u", v.codecType,
                v.profile, v.level, v.width, v.height, v.frameRate, v.bandWidth, v.fecs);
    }
}

// Expects ProjectionClientInitCapabilities to have set the local capability first. It picks one
// entry of the device's list and lowers the local values to it, all under CapsLock, so a reader
// does not see the size of one entry with the codec of another.
void MirrorCastCapabilities(const MediaCapRecord &caps)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg fail!");
        return;
    }
    /* One pass over neighbouring pairs: the last valid pair decides, its larger entry is chosen
     * and its lower index gives the level to compare. */
    uint32_t chosen = 0u;
    // Both indexes start at 0, so a list with a single filled entry, which forms no valid pair,
    // still ends with entry 0 as the pick.
    uint32_t levelIndex = 0u;
    const CapsVideoEntry *list = caps.mirrorEncode;
    // The bound is on i + 1 because the body reads list[i + 1u]; the last slot is looked at just
    // as the second half of a pair.
    for (uint32_t i = 0; i + 1u < CAPS_VIDEO_ENTRIES; ++i) {
        if (list[i].level == 0u || Area(list[i]) == 0u || Area(list[i + 1u]) == 0u) {
            continue;
        }
        // On equal areas the lower index wins. Example: 1280 x 720 (921600) followed by 1920 x
        // 1080 (2073600) gives chosen = 1 and levelIndex = 0.
        chosen = Area(list[i]) < Area(list[i + 1u]) ? i + 1u : i;
        levelIndex = i;
    }
    const CapsVideoEntry &pick = list[chosen];
    std::lock_guard<std::mutex> guard(CapsLock());
    if (Area(pick) == 0u) {
        /* No entry to choose (an empty list): a 0 x 0 picture of codec 0 is no capability, the
         * reset one stands. */
        PC_LOGI("[Mirror] Caps: no encode entry, the local caps stand");
        return;
    }
    ProjectionMirrorCaps &c = cfg->mirrorCaps;
    // Widened as in Area, so the comparison below is exact; the casts to 32 bits in the log line
    // affect the log alone.
    const uint64_t local = static_cast<uint64_t>(c.width) * c.height;
    PC_LOGI("[Mirror] Caps: Index In Array [%u] %u %u", chosen, static_cast<uint32_t>(local),
            static_cast<uint32_t>(Area(pick)));
    // Size, codec, profile, bandwidth and fec move together as one set. With a local 1920 x 1080,
    // a pick of 1280 x 720 replaces all of them, while a pick of 1920 x 1080 or 3840 x 2160 leaves
    // all of them as they are.
    if (Area(pick) < local) {
        c.width = pick.width;
        c.height = pick.height;
        c.codec = pick.codecType;
        c.profile = pick.profile;
        c.bandwidth = pick.bandWidth;
        c.fec = pick.fecs;
    }
    if (list[levelIndex].level < c.level) {
        c.level = pick.level;
    }
    PC_LOGI("[Mirror] Caps: %u*%u@%u, Codec: %u pro [%u], level [%u] fec [%u], Band: %u", c.width, c.height,
            c.frameRate, c.codec, c.profile, c.level, c.fec, c.bandwidth);
}

// Reports the capability to the application once a media capability answer is marked as received.
// The flag and the capability have different locks, taken one after the other and not nested, so
// this function adds no lock order to keep.
void ProjectionClientSyncMediaCaps(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("ProjectionClientGetGlbCfg fail!");
        return;
    }
    (void)pthread_mutex_lock(&cfg->capsWaitLock);
    const uint32_t received = cfg->byomMediaCapFlag;
    (void)pthread_mutex_unlock(&cfg->capsWaitLock);
    // Before an answer has come in, no event is posted at all, which differs from the empty event
    // posted for an invalid capability below.
    if (received == 0u) {
        PC_LOGE("getMediaCapabilityCallBack is null!");
        return;
    }
    // The event is posted from this local copy after CapsLock is released, so posting does not
    // hold up threads that need the capability.
    ProjectionMirrorCaps copy{};
    uint32_t valid = 0u;
    {
        std::lock_guard<std::mutex> guard(CapsLock());
        valid = cfg->mirrorCapValid;
        copy = cfg->mirrorCaps;
    }
    // An invalid capability is still reported, as an event with a null body and length 0, so the
    // application can tell "answered without a capability" from "not answered yet".
    if (valid == 0u) {
        (void)ProjectionClientPostEvent(CORVALINK_ON_MEDIA_CAPABILITY_RESULT, 0u, 0u, 0u, nullptr, 0u, 1u);
        return;
    }
    (void)ProjectionClientPostEvent(CORVALINK_ON_MEDIA_CAPABILITY_RESULT, 0u, MIRROR_DECODE_CAPS_LEN, 0u, &copy,
                                    MIRROR_DECODE_CAPS_LEN, 1u);
    PC_LOGI("sync 31005!");
}

// The valid word decides which form of the event ProjectionClientSyncMediaCaps posts, so it has to
// be set before that call. The capability values themselves do not change here.
void ProjectionClientSetMirrorCapsValid(uint32_t valid)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(CapsLock());
    cfg->mirrorCapValid = valid;
}

// Returns a snapshot. Without a configuration all fields are 0, which a caller cannot tell from a
// stored zero capability; MirrorCastDecodeCaps reports that case through its result.
ProjectionMirrorCaps ProjectionClientGetMirrorDecodeCaps(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return ProjectionMirrorCaps{};
    }
    std::lock_guard<std::mutex> guard(CapsLock());
    return cfg->mirrorCaps;
}

// Reads the device's mirror flags: imageCtl[0] takes isSupport as sent, imageCtl[1] becomes 0 or 1
// from status. Example: {"status":3,"isSupport":1} gives imageCtl {1, 1} and 0 for the other two
// outputs.
void ProjectionClientParseMirrorProjectionCaps(const Json::Value &controlCap, uint32_t imageCtl[2],
                                               uint32_t *multiDetection, uint32_t *annotation)
{
    if (!controlCap.isObject() || imageCtl == nullptr || multiDetection == nullptr || annotation == nullptr) {
        return;
    }
    const Json::Value *mirror = corvalink::DeviceJsonMember(controlCap, "mirrorProjection");
    // Without the member all outputs stay as the caller had them. Once it is present, even with a
    // wrong type, annotation, multiDetection and imageCtl[1] are rewritten, while imageCtl[0]
    // changes only if isSupport can be read.
    if (mirror == nullptr) {
        return;
    }
    PC_LOGI("mirrorProjection size[%u]", mirror->isObject() ? mirror->size() : 0u);
    *annotation = 0u;
    *multiDetection = 0u;
    uint32_t status = 0u;
    uint32_t value = 0u;
    if (mirror->isObject() && Take(*mirror, "status", &value)) {
        PC_LOGI("get int ImageControl status success [%ld]", static_cast<long>(value));
        status = value;
    }
    // Any nonzero status counts as on, unlike the two flags below, where just the value 1 does: a
    // 2 there gives 0.
    imageCtl[1] = status != 0u ? 1u : 0u;
    if (mirror->isObject() && Take(*mirror, "isSupport", &value)) {
        PC_LOGI("get int ImageControl isSupport success [%ld]", static_cast<long>(value));
        imageCtl[0] = value;
    }
    if (mirror->isObject() && Take(*mirror, "isSupportAnnotate", &value)) {
        PC_LOGI("get int mirrorSupportAnnotate [%ld]", static_cast<long>(value));
        *annotation = value == 1u ? 1u : 0u;
    }
    if (mirror->isObject() && Take(*mirror, "supportMultiDetection", &value)) {
        PC_LOGI("get int supportMultiDetection [%ld]", static_cast<long>(value));
        *multiDetection = value == 1u ? 1u : 0u;
    }
}

/* ---- the mirror block ---- */

uint32_t MirrorCastBlockInit(void)
{
    // May be called again while a block exists: the allocation is kept and its contents start
    // over. Returns 1 when the allocation fails, leaving the block null.
    std::lock_guard<std::mutex> guard(Mirror().lock);
    if (Mirror().block == nullptr) {
        Mirror().block = new (std::nothrow) MirrorBasic();
        if (Mirror().block == nullptr) {
            PC_LOGE("[MIRROR] block malloc failed!");
            return 1u;
        }
    }
    MirrorBasic &b = *Mirror().block;
    // Clears what an earlier use left behind. It must come before the assignments below, since it
    // would wipe them, the size word included.
    b = MirrorBasic{};
    b.size = static_cast<uint32_t>(sizeof(MirrorBasic));
    PC_LOGI("[MIRROR] air block mem size:%u", b.size);
    b.decoder.protocolClass = 1u;
    b.decoder.classWord = 0u;
    b.decoder.streamId = 0xFFFFFFFFu;
    b.decoder.deviceId = 0xFFFFFFFFu;
    b.decoder.protocol = 1u;
    b.decoder.payloadCount = kDecoderPayloadCountAtCreation;
    /* Before the device's first notice the home page and rollback buttons are on. */
    b.status.homePageState = 1u;
    // These two match the defaults ProjectionBoardNoticeDevicesStatus uses when a notice leaves
    // the members out.
    b.status.rollbackState = 1u;
    PC_LOGI("[MIRROR] mirroe block init finished.");
    return 0u;
}

// Waits on the lock for any running user of the block. Resetting the pointer makes later calls
// fail cleanly through their null checks and lets a second free do nothing.
void MirrorCastBlockFree(void)
{
    std::lock_guard<std::mutex> guard(Mirror().lock);
    delete Mirror().block;
    Mirror().block = nullptr;
}

// Runs fn with the block locked and returns false, without calling it, when there is no block. The
// mutex is not recursive, so fn must not call this function, the init, the free or
// AirCM_SetMirrorCastCommonCaps. The reference must not be kept after fn returns.
bool ProjectionClientWithMirrorBlock(const std::function<void(MirrorBasic &)> &fn)
{
    std::lock_guard<std::mutex> guard(Mirror().lock);
    if (Mirror().block == nullptr) {
        return false;
    }
    fn(*Mirror().block);
    return true;
}

// Copies the negotiated capability into the decoder channel, so it belongs after
// MirrorCastCapabilities has lowered it; later changes to the capability reach the channel only
// through another call.
uint32_t AirCM_SetMirrorCastCommonCaps(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    std::lock_guard<std::mutex> guard(Mirror().lock);
    if (Mirror().block == nullptr || cfg == nullptr) {
        PC_LOGE("mirrorcastBasic or proClientCfg is null");
        return 1u;
    }
    ProjectionMirrorCaps caps{};
    {
        // CapsLock is taken while the mirror lock is held. Code that needs both must keep this
        // order, or two threads could block each other.
        std::lock_guard<std::mutex> capsGuard(CapsLock());
        caps = cfg->mirrorCaps;
    }
    MirrorDecodeChannel &d = Mirror().block->decoder;
    d.protocol = 1u;
    d.profile = caps.profile;
    PC_LOGI("profile = %d", static_cast<int>(d.profile));
    d.level = caps.level;
    d.width = caps.width;
    d.height = caps.height;
    d.frameRate = caps.frameRate;
    // The one bandwidth value fills both the maximum and the data rate.
    d.maxBandwidth = caps.bandwidth;
    d.dataRate = caps.bandwidth;
    d.payloadCount = 1u;
    PC_LOGI("AirCM_SetMirrorCastCommonCaps done, pro:%u, w: %u, h: %u, fps: %u, bw: %u, ptNum: %u.", d.protocol,
            d.width, d.height, d.frameRate, d.maxBandwidth, d.payloadCount);
    return 0u;
}

/* ---- the device's status notice ---- */

namespace {

// Members missing from the notice leave the value of the previous notice in the record, in
// contrast to the four states read through OnState.
void ParseDeviceStatusValues(const Json::Value &root, MirrorStatusRecord &r)
{
    (void)Take(root, "camera", &r.camera);
    (void)Take(root, "mic", &r.mic);
    (void)Take(root, "volume", &r.volume);
    (void)Take(root, "brightness", &r.brightness);
}

/* The screen count, the mirrored screen and the screens' index and property pairs; a missing
 * member keeps the value the pair before it had. */
void ParseScreenInfo(const Json::Value &info, MirrorStatusRecord &r)
{
    PC_LOGI("ParseScreenInfofromJsonValue enter");
    (void)Take(info, "screenNum", &r.screenNum);
    (void)Take(info, "mirrorProjectScreen", &r.mirrorProjectScreen);
    const Json::Value *screens = corvalink::DeviceJsonMember(info, "screen");
    // The caller sets screenNum to 0 beforehand, so a notice that gives no count writes no pairs,
    // even if it lists screens.
    if (screens != nullptr && screens->isArray() && r.screenNum != 0u) {
        // Declared outside the loop so that they carry over:
        // [{"index":1,"property":2},{"index":3}] is stored as (1,2) and (3,2).
        uint32_t index = 0u;
        uint32_t property = 0u;
        const uint32_t listed = screens->size();
        // Three limits apply: the announced count, the entries really listed and the room in the
        // record. If 3 are announced and 2 listed, at most 2 pairs are written and screenNum stays
        // 3.
        for (uint32_t i = 0; i < r.screenNum && i < listed && i < MIRROR_STATUS_SCREENS; ++i) {
            const Json::Value &s = (*screens)[i];
            if (s.isObject()) {
                (void)Take(s, "index", &index);
                (void)Take(s, "property", &property);
            }
            r.screens[i].index = index;
            r.screens[i].property = property;
            PC_LOGI("ParseScreenInfofromJsonValue [%u,%u]", index, property);
        }
    }
    PC_LOGI("ParseScreenInfofromJsonValue out");
}

/* A state that is on only when the member says 1; def when the member is absent or not a number. */
uint32_t OnState(const Json::Value &root, const char *key, uint32_t def)
{
    uint32_t value = 0u;
    // A readable value other than 1 means off and does not fall back to def: with def 1, a sent 2
    // gives 0.
    return Take(root, key, &value) ? (value == 1u ? 1u : 0u) : def;
}

}  // namespace

// Takes the device's full status in four steps: check and parse without the lock, update the
// record under it, copy the record out, and notify the application after the lock is released. A
// parse failure leaves the record unchanged.
uint32_t ProjectionBoardNoticeDevicesStatus(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    const char *text = reinterpret_cast<const char *>(data);
    // The payload need not end in a NUL: the search stops at length, and an earlier NUL ends the
    // text.
    const size_t len = text != nullptr ? strnlen(text, length) : 0u;
    bool haveBlock = false;
    {
        // An early test that spares the parsing when there is no block. The lock is dropped again
        // afterwards, so the block may be gone by the time of the update, which is why made is
        // checked as well.
        std::lock_guard<std::mutex> guard(Mirror().lock);
        haveBlock = Mirror().block != nullptr;
    }
    if (text == nullptr || len == 0u || !haveBlock) {
        PC_LOGE("json string is null");
        return 1u;
    }
    PC_LOGI("json string is %s", std::string(text, len).substr(0, 512).c_str());
    Json::Value root;
    const corvalink::DeviceJsonStatus parsed = corvalink::DeviceJsonParse(text, len, &root);
    if (parsed != corvalink::DeviceJsonStatus::kOk) {
        PC_LOGE("json parse failed");
        return 1u;
    }
    if (!root.isObject()) {
        PC_LOGE("json root is not object");
        return 1u;
    }
    CorvalinkMirrorStatus report{};
    const bool made = ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
        MirrorStatusRecord &r = b.status;
        ParseDeviceStatusValues(root, r);
        // Without a screenInfo object the count ends as 0. Pairs of an earlier notice may remain
        // in the array, so readers have to go by screenNum.
        r.screenNum = 0u;
        const Json::Value *info = corvalink::DeviceJsonMember(root, "screenInfo");
        if (info != nullptr && info->isObject()) {
            ParseScreenInfo(*info, r);
        }
        // Each notice sets these four states anew: left out, the home page and rollback states
        // return to 1 and the other two to 0.
        r.homePageState = OnState(root, "homePageState", 1u);
        r.rollbackState = OnState(root, "rollbackState", 1u);
        r.annotationState = OnState(root, "annotationState", 0u);
        r.screenshotState = OnState(root, "screenshotState", 0u);
        PC_LOGI("ProjectionBoardNoticeDevicesStatus out cameraStatus[%u] mic[%u] screenNum[%u] annotationState[%u] "
                "screenshortState [%u] homePageState [%u] rollbackState [%u]",
                r.camera, r.mic, r.screenNum, r.annotationState, r.screenshotState, r.homePageState,
                r.rollbackState);
        // Copies the leading bytes of the record, so CorvalinkMirrorStatus must have the same
        // layout as the start of MirrorStatusRecord. A field moved in one has to move in the
        // other.
        std::memcpy(&report, &r, sizeof(report));
    });
    if (!made) {
        PC_LOGE("json string is null");
        return 1u;
    }
    // Called outside the mirror lock, so the receiver may itself use the mirror block without a
    // deadlock. Its result becomes the result of this handler.
    return ProjectionClientNotifyMirrorControlStatus(&report);
}

namespace {

/* The tool-bar event's text: {"toolBarStatus":{button:{"isValid":value}}}, styled, with its NUL. */
void PostToolbar(const char *button, uint32_t value, const char *line)
{
    StyledJsonObject root;
    // For the home button and value 1 this builds {"toolBarStatus":{"homeButton":{"isValid":1}}}.
    root.Obj("toolBarStatus").Obj(button).Num("isValid", value);
    const std::string text = root.Write();
    // line serves as the log format, so each caller's text has to contain exactly one %s.
    PC_LOGI(line, text.c_str());
    (void)ProjectionClientNotifyMirrorToolbarStatus(text.c_str());
}

// The value travels in the event's first number, with no body.
void PostValue(uint32_t event, uint32_t value)
{
    (void)ProjectionClientPostEvent(event, value, 0u, 0u, nullptr, 0u, 0u);
}

}  // namespace

// Handles a notice about a single state: cmdID picks the member to read, the record is updated
// under the lock, then one event is sent. Example: {"cmdID":3,"brightness":40} stores 40 and posts
// the brightness event with 40. Without a mirror block no event goes out.
uint32_t MirrorCastDeviceNoticeDispatch(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    const char *text = reinterpret_cast<const char *>(data);
    const size_t len = text != nullptr ? strnlen(text, length) : 0u;
    // Covers a null pointer too, since len is 0 then.
    if (len == 0u) {
        PC_LOGE("json string is null");
        return 1u;
    }
    Json::Value root;
    if (corvalink::DeviceJsonParseObject(text, len, &root) != corvalink::DeviceJsonStatus::kOk) {
        PC_LOGE("json parse failed");
        return 1u;
    }
    uint32_t cmd = 0u;
    // The limit also keeps kMembers[cmd] inside its seven entries. An unknown or missing command
    // returns 0, so it does not count as a failure.
    if (!Take(root, "cmdID", &cmd) || cmd > 6u) {
        return 0u;  // not a notice this client knows
    }
    // The position in this table is the cmdID. A new command needs an entry here, a higher limit
    // above and a case in both switches, because their default branches stand for 6.
    static const char *const kMembers[] = {"reverseState", "homePageState", "rollbackState", "brightness",
                                           "screenIndex",  "annotationState", "screenshotState"};
    uint32_t value = 0u;
    const bool present = Take(root, kMembers[cmd], &value);
    if (!present) {
        value = 0u;  // a missing or mistyped value is told as 0
    }
    /* The home page and rollback states take the told value even when missing; the others keep
     * what they had. */
    const bool made = ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
        MirrorStatusRecord &r = b.status;
        switch (cmd) {
            case 0:
                // When the member is missing, the record keeps its old touch state although the
                // event below still says 0.
                if (present) {
                    r.touchState = value;
                }
                break;
            case 1:
                r.homePageState = value;
                break;
            case 2:
                r.rollbackState = value;
                break;
            case 3:
                if (present) {
                    r.brightness = value;
                }
                break;
            case 4:
                if (present) {
                    r.mirrorProjectScreen = value;
                }
                break;
            case 5:
                if (present) {
                    r.annotationState = value;
                }
                break;
            default:
                if (present) {
                    r.screenshotState = value;
                }
                break;
        }
    });
    if (!made) {
        PC_LOGE("[MIRROR] mirrorCastBasic null");
        return 1u;
    }
    // Separate from the first switch so that the events are sent after the mirror lock is
    // released.
    switch (cmd) {
        case 0:
            PostToolbar("touchButton", value, "CORVALINK_ON_MIRROR_TOOLBAR_STATUS_CHANGE_NOTIFY reverseState[%s]");
            break;
        case 1:
            PostToolbar("homeButton", value, "CORVALINK_ON_MIRROR_TOOLBAR_STATUS_CHANGE_NOTIFY HomePageNotice[%s]");
            break;
        case 2:
            PostToolbar("backButton", value, "CORVALINK_ON_MIRROR_TOOLBAR_STATUS_CHANGE_NOTIFY RollBackNotice[%s]");
            break;
        case 3:
            PC_LOGI("CORVALINK_MIRROR_REMOTE_TYPE_NOTIFY brightnessValue[%u]", value);
            PostValue(CORVALINK_ON_MIRROR_BRIGHTNESS_NOTIFY, value);
            break;
        case 4:
            PC_LOGI("CORVALINK_MIRROR_REMOTE_TYPE_NOTIFY screenIndexValue[%u]", value);
            PostValue(CORVALINK_ON_MIRROR_SCREEN_INDEX_NOTIFY, value);
            break;
        case 5:
            PC_LOGI("CORVALINK_ON_SET_REMOTE_ANNOTTIONSTATE_NOTIFY brightnessValue[%u]", value);
            PostValue(CORVALINK_ON_MIRROR_ANNOTATION_STATE_NOTIFY, value);
            break;
        default:
            PC_LOGI("CORVALINK_ON_SET_SCREEN_SHORT_STATE_NOTIFY screenshortState[%u]", value);
            PostValue(CORVALINK_ON_MIRROR_SCREENSHOT_STATE_NOTIFY, value);
            break;
    }
    return 0u;
}

/* ---- the user's controls of a running mirror ---- */

namespace {

// Compared with the manager's mirrorControlType in SwitchScreen.
constexpr uint32_t kViewOnlyMirror = 2u;

/* The touch record the application hands in (32 bytes). */
struct MirrorTouchRecord {
    // Seven 4-byte fields in use and one spare word make up the 32 bytes. Touch copies them
    // straight from the request body, so order and sizes are part of the interface with the
    // application.
    uint32_t width;
    uint32_t height;
    int32_t action;
    float x;
    float y;
    uint32_t eventTime;
    uint32_t downTime;
    // Touch does not read this word, but it counts towards the length a request must have.
    uint32_t unused;
};
static_assert(sizeof(MirrorTouchRecord) == 32 && offsetof(MirrorTouchRecord, x) == 12 &&
                  offsetof(MirrorTouchRecord, downTime) == 24,
              "touch record");

/* 45000 carries the compact JSON without its terminating zero. */
uint32_t SendControl(const Json::Value &doc, const char *failLine)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer put the whole document on one line.
    builder["indentation"] = "";
    const std::string text = Json::writeString(builder, doc);
    const uint32_t ret =
        ProjectionClientSentTlsCtrlMessage(CTRL_MSG_CLT_MIRROR_CONTROL, 0u, static_cast<uint32_t>(text.size()),
                                           text.data());
    // Every nonzero send result is reduced to 1; the original code appears in the log alone,
    // through the single %u that failLine must contain.
    if (ret != 0u) {
        PC_LOGE(failLine, ret);
        return 1u;
    }
    return 0u;
}

// Starts a control document. The numbers 0 to 5 used by the callers name the same controls as the
// cmdID of incoming notices: touch, home page, rollback, brightness, screen and annotation.
Json::Value Command(uint32_t cmd)
{
    Json::Value doc(Json::objectValue);
    doc["cmdID"] = cmd;
    return doc;
}

// Accepts a body of at least 32 bytes and ignores what follows the record.
uint32_t Touch(const uint8_t *body, uint32_t len)
{
    if (body == nullptr || len < sizeof(MirrorTouchRecord)) {
        PC_LOGE("arucBody is null");
        return 1u;
    }
    MirrorTouchRecord t;
    // Copying instead of casting the pointer works whatever the alignment of body is.
    std::memcpy(&t, body, sizeof(t));
    Json::Value doc = Command(0u);
    // Indexing a member that does not exist yet creates it, so the nested viewSize and position
    // objects need no separate setup.
    doc["viewSize"]["width"] = t.width;
    doc["viewSize"]["height"] = t.height;
    doc["position"]["x"] = static_cast<double>(t.x);
    doc["position"]["y"] = static_cast<double>(t.y);
    doc["action"] = t.action;
    doc["eventTime"] = t.eventTime;
    doc["downTime"] = t.downTime;
    return SendControl(doc, "[Mirror][42002] ProjectionClientSentTlsCtrlMessage fail, ret = %u");
}

uint32_t SwitchScreen(const uint8_t *body, uint32_t len)
{
    PC_LOGI("ProjectionClientCorvalinkMirrorSwitchScreen enter ");
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("glbTcpMngr is null.");
        return 1u;
    }
    // A view-only mirror reports success without sending anything. This test comes before the body
    // check, so even a missing body returns 0 in that mode.
    if (m->mirrorControlType.load() == kViewOnlyMirror) {
        PC_LOGI("mirrorControlType is view only mode no need send");
        return 0u;
    }
    if (body == nullptr || len < sizeof(uint32_t)) {
        PC_LOGE("screenIndex is null");
        return 1u;
    }
    uint32_t index = 0u;
    std::memcpy(&index, body, sizeof(index));
    Json::Value doc = Command(4u);
    doc["screenIndex"] = index;
    PC_LOGI("data is %s", Json::FastWriter().write(doc).c_str());
    return SendControl(doc, "[IMAGE_CTL_BOARD][42002] ProjectionClientSentTlsCtrlMessage fail, ret = %u");
}

uint32_t Brightness(const uint8_t *body, uint32_t len)
{
    uint32_t value = 0u;
    // Read ahead of the check so that the entry line can log the value; a body that does not fit
    // is logged as 0 and refused below.
    if (body != nullptr && len == sizeof(value)) {
        std::memcpy(&value, body, sizeof(value));
    }
    PC_LOGI("ProjectionClientCorvalinkSetRemoteLuminance enter %d", static_cast<int>(value));
    // The length must be exactly 4 bytes here, whereas SwitchScreen also accepts a longer body.
    if (body == nullptr || len != sizeof(value)) {
        PC_LOGE("brightnessValue is null or typeSize is incorrect");
        return 1u;
    }
    PC_LOGI("brightness  is[%lu] ", static_cast<unsigned long>(value));
    Json::Value doc = Command(3u);
    doc["brightness"] = value;
    return SendControl(doc, "[IMAGE_CTL_BOARD][42002] ProjectionClientSentTlsCtrlMessage fail, ret = %u");
}

// Sends nothing to the device: it answers the application with an event carrying the current BYOM
// flags. The id and the body go into the log and have no influence on the result.
uint32_t SyncByomStatus(uint32_t id, const uint8_t *body, uint32_t len)
{
    PC_LOGI("Value :%d %d %d", static_cast<int>(id), static_cast<int>(len), body == nullptr ? 1 : 0);
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    // Returns 0 here as well, so the caller learns of a client that is not ready from the missing
    // event, not from the result.
    if (m == nullptr || ProjectionClientGetAppCallback() == nullptr) {
        PC_LOGE("[BYOM] corvalinkGlbMngr is null or air client has not been inited.");
        return 0u;
    }
    // The mask keeps any other flag bits from reaching the application.
    const uint32_t bits = m->byom.flags.load() & (BYOM_FLAG_CAMERA | BYOM_FLAG_MIC | BYOM_FLAG_SPEAKER);
    PC_LOGI("SyncBYOMStatus %d", static_cast<int>(bits));
    (void)ProjectionClientPostEvent(CORVALINK_ON_BYOM_STATUS_NOTIFY, bits, 0u, 0u, nullptr, 0u, 1u);
    return 0u;
}

}  // namespace

// Entry point for the application's mirror requests. Those that become a device command end in
// SendControl; ids not listed here go on to MirrorSessionRequestProc, whose result is returned
// unchanged.
uint32_t ProjectionClientMirrorRequestProc(uint32_t id, const uint8_t *body, uint32_t len)
{
    switch (id) {
        case PROJECTION_MSG_MIRROR_TOUCH:
            return Touch(body, len);
        case PROJECTION_MSG_MIRROR_SWITCH_SCREEN:
            return SwitchScreen(body, len);
        case PROJECTION_MSG_MIRROR_ROLLBACK:
            PC_LOGI("ProjectionClientCorvalinkMirrorRollback enter ");
            return SendControl(Command(2u), "[IMAGE_CTL_BOARD][42002] ProjectionClientSentTlsCtrlMessage fail, ret = %u");
        case PROJECTION_MSG_MIRROR_HOME:
            PC_LOGI("ProjectionClientCorvalinkMirrorBackHomePage enter ");
            return SendControl(Command(1u), "[IMAGE_CTL_BOARD][42002] ProjectionClientSentTlsCtrlMessage fail, ret = %u");
        case PROJECTION_MSG_BRIGHTNESS:
            return Brightness(body, len);
        case PROJECTION_MSG_ANNOTATION:
            PC_LOGI("Value : %d %d %d", static_cast<int>(id), static_cast<int>(len), body == nullptr ? 1 : 0);
            // The command carries no state, just {"cmdID":5}; the request body is not evaluated
            // beyond the null test in the log line.
            return SendControl(Command(5u), "[IMAGE_CTL_BOARD][45000] ProjectionClientSentTlsCtrlMessage fail, ret = %u");
        case PROJECTION_MSG_ANNOTATION_STATE:
            return SyncByomStatus(id, body, len);
        default:
            return MirrorSessionRequestProc(id, body, len);
    }
}

// Returns false and leaves *out unchanged when there is no configuration or no target.
bool MirrorCastDecodeCaps(ProjectionMirrorCaps *out)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr || out == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(CapsLock());
    *out = cfg->mirrorCaps;
    return true;
}

// Connects the two notice handlers of this side to the control frame table, after those of the
// mirror session. A refused registration is logged and the rest goes on, so the caller is not told
// about it.
void MirrorCastRegisterHandlers(void)
{
    MirrorSessionRegisterHandlers();
    if (CtrlFrameRegisterHandler(PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE, MirrorCastDeviceNoticeDispatch) !=
        0u) {
        PC_LOGE("no table entry for device message %u", unsigned{PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE});
    }
    if (CtrlFrameRegisterHandler(PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS, ProjectionBoardNoticeDevicesStatus) != 0u) {
        PC_LOGE("no table entry for device message %u", unsigned{PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS});
    }
}
