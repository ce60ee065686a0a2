// The camera presets, the BYOM super-resolution switch and the capture filter windows of the
// client, the output display mode, the engine's version text and the camera zoom-range table.
// VCTL only.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_video_vdm.h"

namespace {

// Bounds two things: the array on the stack of VideoDealCamQueryPreset, and the preset ids 0 to 31
// that VyraVideoCamControl accepts.
constexpr uint32_t kMaxPresets = 32u;
constexpr uint32_t kInEngines = 100u;
constexpr uint32_t kMaxVoNum = 9u;
constexpr char kVersion[] = "2.1.2.6.SP00";

bool (*g_firstInputInnerPtzf)() = nullptr;
// Replaces VideoConfigPreposIsValid while set; null means the real lookup is called. Both the
// preset listing and the go-to-preset command consult it.
int (*g_presetLookup)(uint32_t type, uint32_t presetId, bool *inUse) = nullptr;

// The result travels in uwSubMsgID, so it is cut to 16 bits; the rest of the reply header is zero.
void ReplyData(TagMsgBlock *msg, uint32_t result, const void *data, uint32_t len)
{
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    reply.uwSubMsgID = static_cast<uint16_t>(result);
    // An empty reply goes without data (the response refuses data of length 0).
    VideoSyncMsgResponse(msg, &reply, len != 0u ? data : nullptr, len);
}

// The window handles of requests 144 and 145: 0 and the call made, or 2 for a body that does not
// hold count handles (the count comes from the client and may be any 32-bit number).
uint32_t FilterWindows(const char *what, const VyraVideoNorthMsgHeader *header, const void *body, uint32_t bodyLen,
                       int32_t (*call)(uint32_t inEngNo, uint32_t count, const uint32_t *windows))
{
    const uint32_t inEngNo = header->ulParam1;
    const uint32_t count = header->ulParam2;
    VM_LOG_INFO("VideoDeal%sFilterWindow inEngNo:%d, count:%d", what, static_cast<int>(inEngNo),
                static_cast<int>(count));
    // Dividing the length avoids multiplying a count that the client chose, so the test cannot
    // wrap. A body of 10 bytes holds 10 / 4 = 2 handles, so a count of 3 is refused. A null body
    // is refused even when count is 0.
    if (body == nullptr || count > bodyLen / sizeof(uint32_t)) {
        VM_LOG_ERR("window list too short, count[%u] len[%u]", count, bodyLen);
        return 2u;
    }
    // The allocation comes after the length check, which keeps its size within that of the body
    // received. The copy also gives the callee properly aligned words, whatever the alignment of
    // the body.
    std::vector<uint32_t> windows(count);
    // An empty list still reaches the call. The copy is skipped because data() of an empty vector
    // may be null, which memcpy must not be given.
    if (count != 0u) {
        std::memcpy(windows.data(), body, count * sizeof(uint32_t));
    }
    (void)call(inEngNo, count, windows.data());
    return 0u;
}

}  // namespace

// Fills out[0] to out[count - 1], so the caller must provide room for count entries. Returns 2 for
// a bad port and 1 for a zero count or a failed lookup. When a lookup fails partway, the entries
// before it stay filled and the rest are left as the caller set them.
uint32_t VyraVideoConfigPresetInfos(uint32_t port, uint32_t count, VyraVideoCamPresetInfo *out)
{
    if (port >= kInEngines) {
        VM_LOG_ERR("engNo[%u] out of range", port);
        return 2u;
    }
    if (count == 0u) {
        VM_LOG_ERR("preset count is 0");
        return 1u;
    }
    for (uint32_t i = 0; i < count; ++i) {
        bool valid = false;
        // The presets read are always the local ones, whatever the port.
        const int rc =
            g_presetLookup != nullptr ? g_presetLookup(0u, i, &valid) : VideoConfigPreposIsValid(0u, i, &valid);
        if (rc != 0) {
            VM_LOG_ERR("VyraVideoConfigPresetIsValid failed");
            return 1u;
        }
        out[i].isValid = valid ? 1u : 0u;
        out[i].presetId = i;
    }
    return 0u;
}

void VideoDealCamGetPresetCount(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t count = VyraVideoConfigGetPresetCount();
    ReplyData(msg, 0u, &count, sizeof count);
}

void VideoDealCamQueryPreset(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    // The clamp protects the fixed array below. A client asking for 40 presets gets 32, and the
    // reply length follows the clamped count. A count of 0 yields result 1 and a reply without
    // data.
    const uint32_t count = header->ulParam2 > kMaxPresets ? kMaxPresets : header->ulParam2;
    VyraVideoCamPresetInfo presets[kMaxPresets];
    // The array is sent even when the lookup fails, so it is cleared first: entries that were not
    // reached go out as zeros instead of leftover stack bytes.
    std::memset(presets, 0, sizeof presets);
    const uint32_t result = VyraVideoConfigPresetInfos(header->ulParam1, count, presets);
    ReplyData(msg, result, presets, count * static_cast<uint32_t>(sizeof presets[0]));
}

void VideoDealSetSrEnable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    // Exactly 1 enables; 0, 2 and every other value disable.
    const uint8_t enable = header->ulParam1 == 1u ? 1u : 0u;
    VM_LOG_INFO("byom flag[%d] enable[%d]", static_cast<int>(header->ulParam1), static_cast<int>(enable));
    (void)JbxvMcCamVio().setSrEnable(enable);
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, 0u);
    }
}

void VideoDealAddFilterWindow(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    // Adding and deleting share the parsing and checks in FilterWindows and differ just in the log
    // word and the function passed in.
    const uint32_t result = FilterWindows("Add", header, body, bodyLen, JbxvMcCamVio().addFilterWindow);
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

void VideoDealDeleteFilterWindow(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t result = FilterWindows("Delete", header, body, bodyLen, JbxvMcCamVio().deleteFilterWindow);
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

// Returns 2 for a null record or an output number above 8, and 1 when the VIO call fails. The
// output number is checked here but is not passed on to VIO.
uint32_t VideoServer::VyraVideoVoSetDisplayMode(const VyraVideoOutDisplayInfo *info)
{
    if (info == nullptr) {
        VM_LOG_ERR("%s is NULL!", "displayInfo");
        return 2u;
    }
    uint32_t voNum = 0u;
    // The field is read by its byte offset, 4, and memcpy makes the read independent of alignment.
    std::memcpy(&voNum, reinterpret_cast<const uint8_t *>(info) + 4, sizeof voNum);
    if (voNum >= kMaxVoNum) {
        VM_LOG_ERR("displayInfo->voNum is %u", voNum);
        return 2u;
    }
    // A single byte at offset 16, so the rate handed to VIO lies between 0 and 255.
    const uint8_t fps = reinterpret_cast<const uint8_t *>(info)[16];
    if (VIO_SetOutputDisplayMode(info->displayMode, fps) != 0) {
        VM_LOG_ERR("video VIO_SetOutputDisplayMode failed");
        return 1u;
    }
    return 0u;
}

// The size of kVersion counts the terminating zero: 12 characters need a buffer of at least 13
// bytes. A smaller buffer is left untouched, so the caller never gets a truncated string.
uint32_t VideoServer::VyraVideoGetVersion(char *buf, uint32_t len)
{
    if (buf == nullptr || len < sizeof kVersion) {
        VM_LOG_ERR("version buffer too small, len[%u]", len);
        return 1u;
    }
    std::memcpy(buf, kVersion, sizeof kVersion);
    return 0u;
}

// Rebuilds the table for one to three cameras, splitting the scale from 0 to 1000 among them.
// Clearing comes first, so an unsupported count returns 1 with an empty table and no ranges from
// an earlier call survive.
uint32_t CamConfigInfoInit(std::vector<VyraVideoCamZoomRange> &ranges, uint32_t cameraCount)
{
    ranges.clear();
    switch (cameraCount) {
    case 1u:
        // Without a probe installed, the single camera gets the plain range of 1.0 to 3.0. A probe
        // that answers true gives 1.0 to 11.05.
        if (g_firstInputInnerPtzf != nullptr && g_firstInputInnerPtzf()) {
            ranges.push_back({0.0, 1000.0, 0u, {}, 0, 1.0f, 11.05f});
        } else {
            ranges.push_back({0.0, 1000.0, 1u, {}, 0, 1.0f, 3.0f});
        }
        return 0u;
    case 2u:
        ranges.push_back({0.0, 500.0, 1u, {}, 0, 1.0f, 3.0f});
        ranges.push_back({501.0, 1000.0, 1u, {}, 1, 1.0f, 3.0f});
        return 0u;
    case 3u:
        // The fifth field runs 1, 0, 2 over the three entries, so an entry's position in the table
        // is not the same as that field. The middle part of the scale, 301 to 700, carries 0.
        ranges.push_back({0.0, 300.0, 0u, {}, 1, 1.4f, 4.0f});
        ranges.push_back({301.0, 700.0, 1u, {}, 0, 1.0f, 3.0f});
        ranges.push_back({701.0, 1000.0, 0u, {}, 2, 1.4f, 4.0f});
        return 0u;
    default:
        return 1u;
    }
}

// Passing nullptr removes the probe, and CamConfigInfoInit falls back to its default range.
void JbxvMcSeamSetFirstInputInnerPtzf(bool (*probe)())
{
    g_firstInputInnerPtzf = probe;
}

void JbxvMcSeamSetPresetLookup(int (*lookup)(uint32_t type, uint32_t presetId, bool *inUse))
{
    g_presetLookup = lookup;
}

// ---- Camera control -------------------------------------------------------------------------

namespace {

constexpr uint32_t kCmdGotoPreset = 14u;
constexpr uint32_t kCmdCapability = 17u;
constexpr uint32_t kCmdSetPtz = 18u;
constexpr uint32_t kCmdGetPtz = 19u;
constexpr uint32_t kCmdByomSource = 24u;
// First command number that VyraVideoCamControl refuses. VideoDealCameraControl also substitutes
// it for commands that clients may not send.
constexpr uint32_t kCmdInvalid = 26u;
constexpr uint32_t kPtzLen = 16u;
constexpr uint32_t kCamCapabilityLen = 1788u;

bool (*g_isExternalCamera)(uint32_t port) = nullptr;

bool HoldsExternalCamera(uint32_t port)
{
    return g_isExternalCamera != nullptr ? g_isExternalCamera(port) : IsUSBCamera(port);
}

// An engine that does not exist counts as closed, and so does any state other than 1.
bool IsInPortOpen(uint32_t port)
{
    const VideoInEngine *eng = VideoInEngineAt(port);
    return eng != nullptr && eng->state == 1u;
}

// Hands the command to the device manager and folds every failure code into 1, the general error
// of this interface.
uint32_t ForwardToCamCtrl(uint32_t port, uint32_t command, uint32_t presetId)
{
    const VideoCamCtrlParam p{port, static_cast<int32_t>(command), presetId};
    return VideoNotifyVdmCamCtrl(&p) != 0 ? 1u : 0u;
}

}  // namespace

// Command 9 passes status 0 and command 10 passes status 1; every other command is rejected before
// the device layer is reached.
uint32_t VyraVideoCameraChangeStatus(uint32_t port, uint32_t command)
{
    if (command != 9u && command != 10u) {
        VM_LOG_ERR("Err camera control type [%u] for changing camera status !", command);
        return 1u;
    }
    return JbxvMcCamVio().changeCamStatus(port, command == 10u ? 1u : 0u) != 0 ? 1u : 0u;
}

// Checks run from cheap to specific: command (2), port (3), readiness (7), then the data of the
// particular command (2). A failed operation gives 1. PTZ, go-to-preset and status commands have
// their own branches, and the remaining numbers are forwarded unchanged.
uint32_t VideoServer::VyraVideoCamControl(uint32_t port, uint32_t command, void *data, uint32_t length)
{
    if (command >= kCmdInvalid) {
        VM_LOG_ERR("wrong cam ctrl param[%d]", static_cast<int>(command));
        return 2u;
    }
    if (port >= kInEngines) {
        VM_LOG_ERR("engNo[%u] out of range", port);
        return 3u;
    }
    // An external camera is accepted even when its input engine is not open; other ports need an
    // engine in state 1.
    if (!HoldsExternalCamera(port) && !IsInPortOpen(port)) {
        VM_LOG_ERR("engNo[%u] not ready", port);
        return 7u;
    }
    if (command == kCmdSetPtz || command == kCmdGetPtz) {
        if (data == nullptr || length != kPtzLen) {
            VM_LOG_ERR("data param error");
            return 2u;
        }
        // Port 0 is the one port whose PTZ values are converted here. On other ports a set
        // succeeds without effect, and a get succeeds with 16 zero bytes.
        if (port == 0u) {
            const bool set = command == kCmdSetPtz;
            VM_LOG_INFO(set ? "Executing SET_PTZ" : "Executing GET_PTZ");
            // The conversion works on a local copy, so the caller's buffer needs no special
            // alignment and keeps its old content if the conversion fails.
            VyraVideoOutsidePtz ptz{};
            std::memcpy(&ptz, data, sizeof ptz);
            const uint32_t rc = ConvertUnifiedPTZ(&ptz, set);
            if (rc != 0u) {
                VM_LOG_ERR("%s failed, ret=%u", set ? "VyraVideoSetPTZ" : "VyraVideoGetPTZ", rc);
                return 1u;
            }
            // A set leaves the caller's buffer as it was; a get is what returns the converted
            // values through it.
            if (!set) {
                std::memcpy(data, &ptz, sizeof ptz);
            }
            return 0u;
        }
        if (command == kCmdGetPtz) {
            std::memset(data, 0, kPtzLen);
        }
        return 0u;
    }
    if (command == kCmdGotoPreset) {
        uint32_t presetId = 0u;
        if (data == nullptr || length != sizeof presetId) {
            VM_LOG_ERR("data param error");
            return 2u;
        }
        std::memcpy(&presetId, data, sizeof presetId);
        // The range check precedes the lookup, so the lookup sees ids 0 to 31 from this path.
        if (presetId >= kMaxPresets) {
            VM_LOG_ERR("presetId[%u] out of range", presetId);
            return 2u;
        }
        // Starts as false, so a lookup that succeeds without writing the flag counts as an unused
        // preset. Moving to a preset that is not valid is refused with 1 and nothing is forwarded.
        bool valid = false;
        const int rc = g_presetLookup != nullptr ? g_presetLookup(0u, presetId, &valid)
                                                 : VideoConfigPreposIsValid(0u, presetId, &valid);
        if (rc != 0 || !valid) {
            VM_LOG_ERR("Video changePreset invalid");
            return 1u;
        }
        return ForwardToCamCtrl(port, command, presetId);
    }
    if (command == 9u || command == 10u) {
        return VyraVideoCameraChangeStatus(port, command);
    }
    // Commands without a preset carry 0 in that field.
    return ForwardToCamCtrl(port, command, 0u);
}

// Maps a client message to a command and replies with the result once the entry check has passed.
// Capability, BYOM source and get-PTZ requests are treated separately, because they return data or
// bypass VyraVideoCamControl.
void VideoDealCameraControl(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "inMsg");
        return;
    }
    if (header == nullptr) {
        ReplyData(msg, 2u, nullptr, 0u);
        return;
    }
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t port = header->ulParam1;
    uint32_t command = header->ulParam2;
    VM_LOG_INFO("VideoCameraControl engNo[%u] cmdType[%d]", port, static_cast<int>(command));
    // Commands 15, 16 and those above 24 become 26, which VyraVideoCamControl refuses with 2, so
    // the client still gets an answer. Command 25 has to be stopped here, since that function's
    // own limit would let it through.
    if (command == 15u || command == 16u || command > 24u) {
        command = kCmdInvalid;
    }
    if (command == kCmdCapability) {
        // The full 1788 bytes are sent whatever the result, so the buffer starts zeroed.
        uint8_t cap[kCamCapabilityLen] = {};
        const uint32_t rc = VyraVideoGetCamCapability(port, cap, sizeof cap) != 0 ? 1u : 0u;
        ReplyData(msg, rc, cap, sizeof cap);
        return;
    }
    if (command == kCmdByomSource) {
        // For this command the first parameter names the source device instead of an input engine,
        // so the port checks do not apply.
        ReplyData(msg, VideoVdmSetBYOMSrcDevice(port) != 0 ? 1u : 0u, nullptr, 0u);
        return;
    }
    if (command == kCmdGetPtz) {
        uint8_t ptz[kPtzLen] = {};
        // The request body is not read; just its length is checked. A length other than 16 is
        // passed as 0, which makes the call return 2, and the reply then carries 16 zero bytes.
        const uint32_t rc = VideoServer::VyraVideoCamControl(port, command, ptz, bodyLen == kPtzLen ? kPtzLen : 0u);
        ReplyData(msg, rc, ptz, sizeof ptz);
        return;
    }
    ReplyData(msg, VideoServer::VyraVideoCamControl(port, command, bodyLen != 0u ? body : nullptr, bodyLen),
              nullptr, 0u);
}

void JbxvMcSeamSetExternalCamera(bool (*probe)(uint32_t port))
{
    g_isExternalCamera = probe;
}

// ---- File check ---------------------------------------------------------------------------------

bool VideoCheckFileExisted(const char *path)
{
    constexpr size_t kMaxPathIn = 1024u;
    constexpr size_t kMaxFullPath = 260u;
    if (path == nullptr || std::strlen(path) > kMaxPathIn) {
        VM_LOG_ERR("realpath fail.");
        return false;
    }
    // realpath may write up to PATH_MAX bytes, so the buffer has that size even though longer
    // results are rejected afterwards.
    char full[PATH_MAX];
    if (realpath(path, full) == nullptr) {
        if (errno == ENOENT) {
            VM_LOG_ERR("file is not exists");
        } else {
            VM_LOG_ERR("realpath fail.");
        }
        return false;
    }
    if (std::strlen(full) >= kMaxFullPath) {
        VM_LOG_ERR("realpath fail.");
        return false;
    }
    struct stat st;
    if (stat(full, &st) != 0) {
        VM_LOG_ERR("file is not exists");
        return false;
    }
    return true;
}

// ---- Boundary state and EPTZ move speed ----------------------------------------------------------

namespace {

constexpr uint32_t kBoundaryFlags = 6u;
constexpr uint32_t kChipPortPtzf = 22u;

uint32_t (*g_cameraKind)(uint32_t port) = nullptr;

// An installed probe decides alone. Otherwise EPTZ is tested first, so a camera matching both
// tests counts as EPTZ; external cameras are treated like PTZF ones.
uint32_t CameraKind(uint32_t port)
{
    if (g_cameraKind != nullptr) {
        return g_cameraKind(port);
    }
    if (IsEptzInnerCamera(port)) {
        return JBXV_CAMERA_KIND_EPTZ;
    }
    return IsExternalCamera(port) || IsPtzfInnerCamera(port) ? JBXV_CAMERA_KIND_PTZF : JBXV_CAMERA_KIND_OTHER;
}

// A PTZF camera's two limit sets (pan, tilt, zoom each) as the device manager reads them.
struct PtzfLimits {
    int32_t first[3];
    int32_t second[3];
};
static_assert(sizeof(PtzfLimits) == 24, "PTZF limit record");

// Expects the flags to be zeroed by the caller: a port of another chip type returns 0 without
// touching them, which reads as no limit reached.
uint32_t PtzfBoundary(uint32_t port, uint8_t *flags)
{
    const VideoChipPortInfo *chip = GetChipPortInfo();
    if (chip == nullptr || chip->viPort[port].portType != kChipPortPtzf) {
        return 0u;
    }
    PtzfLimits limits{};
    int32_t pos[7] = {};  // pan, tilt, zoom, then the rest of the PTZF record
    if (VdmGetPtzfLimitParam(port, &limits) != 0) {
        VM_LOG_ERR("VdmGetPtzfLimitParam failed viPort[%u]", port);
        return 1u;
    }
    if (VdmGetPtzfCtrlParam(port, pos) != 0) {
        VM_LOG_ERR("VdmGetPtzfCtrlParam failed viPort[%u]", port);
        return 1u;
    }
    const int32_t pan = pos[0];
    const int32_t tilt = pos[1];
    const int32_t zoom = pos[2];
    // The pairs are not in the same order: pan is reported as first, second, but tilt and zoom as
    // second, first. The comparison is exact, so with a first pan limit of 100 a pan of 100 sets
    // flags[0] and a pan of 99 does not.
    flags[0] = pan == limits.first[0] ? 1u : 0u;
    flags[1] = pan == limits.second[0] ? 1u : 0u;
    flags[2] = tilt == limits.second[1] ? 1u : 0u;
    flags[3] = tilt == limits.first[1] ? 1u : 0u;
    flags[4] = zoom == limits.second[2] ? 1u : 0u;
    flags[5] = zoom == limits.first[2] ? 1u : 0u;
    if (zoom == limits.first[2]) {
        // At the first zoom limit the camera stands at every pan and tilt limit.
        std::memset(flags, 1, 4u);
        // Matters when both zoom limits hold the same value: the comparison above would have set
        // both zoom flags, and the first limit wins.
        flags[4] = 0u;
        flags[5] = 1u;
    }
    return 0u;
}

}  // namespace

void JbxvMcSeamSetCameraKind(uint32_t (*kind)(uint32_t port))
{
    g_cameraKind = kind;
}

// The record is cleared before the checks, so a refused request also leaves defined bytes to send.
// Returns 3 for a bad port, 7 for a closed one and 1 when the device cannot be read.
uint32_t VideoServer::VyraVideoCamGetBoundaryState(uint32_t port, VyraVideoCamBoundaryState *state)
{
    std::memset(state, 0, sizeof *state);
    if (port >= kInEngines) {
        VM_LOG_ERR("engNo[%u] out of range", port);
        return 3u;
    }
    if (!IsInPortOpen(port)) {
        VM_LOG_ERR("inEngNo[%u] not ready", port);
        return 7u;
    }
    // This platform reports success with no flag set, without asking the camera.
    if (IsOrrin3w()) {
        return 0u;
    }
    uint8_t *flags = state->bytes;
    switch (CameraKind(port)) {
    case JBXV_CAMERA_KIND_EPTZ: {
        uint32_t cut[kBoundaryFlags] = {};
        if (JbxvMcCamVio().getEptzCutState(port, cut) != 0) {
            VM_LOG_ERR("VIO_GetEptzCutState failed viPort[%u]", port);
            return 1u;
        }
        for (uint32_t i = 0; i < kBoundaryFlags; ++i) {
            // Reduced to 0 or 1 before narrowing: a word of 256 stored directly in a byte would
            // become 0 and hide the limit.
            flags[i] = cut[i] != 0u ? 1u : 0u;
        }
        return 0u;
    }
    case JBXV_CAMERA_KIND_PTZF:
        return PtzfBoundary(port, flags);
    default:
        VM_LOG_ERR("not supported camCtrl viPort[%u]!", port);
        // A camera of another kind is logged but answers success with zero flags, whereas
        // VyraVideoViSetEptzMoveSpeed returns 1 for it.
        return 0u;
    }
}

// Speeds 0, 1 and 2 are accepted. The speed is tested before readiness, so speed 3 on a closed
// port returns 2 and not 7.
uint32_t VideoServer::VyraVideoViSetEptzMoveSpeed(uint32_t port, uint32_t speed)
{
    if (port >= kInEngines) {
        VM_LOG_ERR("engNo[%u] out of range", port);
        return 3u;
    }
    if (speed > 2u) {
        VM_LOG_ERR("speed[%u] out of range", speed);
        return 2u;
    }
    if (!IsInPortOpen(port)) {
        VM_LOG_ERR("inEngNo[%u] not ready", port);
        return 7u;
    }
    switch (CameraKind(port)) {
    case JBXV_CAMERA_KIND_EPTZ: {
        return JbxvMcCamVio().setEptzMoveSpeed(port, speed) == 0 ? 0u : 1u;
    }
    case JBXV_CAMERA_KIND_PTZF: {
        // This entry of the function table may be null, which is reported as the general failure
        // 1.
        const auto set = JbxvMcCamVio().setCamSpeed;
        return set != nullptr && set(port, speed) == 0 ? 0u : 1u;
    }
    default:
        VM_LOG_ERR("not supported camCtrl viPort[%u]!", port);
        return 1u;
    }
}

void VideoDealCamGetBdSt(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoCamBoundaryState state;
    // The port comes from the 16-bit sub-message id here, not from ulParam1 as in the other camera
    // requests. The record needs no initial value because the call clears it first.
    const uint32_t rc = VideoServer::VyraVideoCamGetBoundaryState(header->uwSubMsgID, &state);
    ReplyData(msg, rc, &state, sizeof state);
}

void VideoDealViSetEptzMoveSpeed(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyData(msg, VideoServer::VyraVideoViSetEptzMoveSpeed(header->ulParam1, header->ulParam2), nullptr, 0u);
}
