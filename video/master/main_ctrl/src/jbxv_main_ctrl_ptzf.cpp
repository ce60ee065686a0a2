// The built-in cameras' cut-out, PTZF and tracking requests: cut-outs and PTZF commands are staged
// here and applied together by the tracking request, the commands through the device manager and
// the cut-outs through the input/output logic; and the camera status queries. Cameras are the
// input engines 36 to 40 (EPTZ: 36 to 38). VCTL only.
#include <cstring>
#include <deque>
#include <map>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_device_info.h"
#include "vyra_video_vdm_interface.h"

namespace {

constexpr uint32_t kFirstCam = 36u;
constexpr uint32_t kLastEptz = 38u;
constexpr uint32_t kLastCam = 40u;
constexpr uint32_t kEptzLen = sizeof(VyraVideoEptzCtrlParam);
constexpr uint32_t kPtzfLen = sizeof(VyraVideoPtzfCtrlParam);
constexpr uint32_t kCapEptz = 0x10111u;
constexpr uint32_t kCapPtzf = 0x11111u;

static_assert(sizeof(VdmFocusInfo) == 552u, "focus record");
static_assert(sizeof(JbxvMcCutoutList) == 844u, "cut-out record");

std::deque<VdmPtzfCommand> g_ptzfQueue;
std::map<uint32_t, VdmFocusInfo> g_focusMap;
JbxvMcCutoutList g_cutouts{};
JbxvMcPtzfCalls g_ptzf{};

uint32_t U32(const uint8_t *p, size_t off)
{
    uint32_t v = 0u;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

// A rectangle of the client (x, y, width, height) as the device side keeps it (width, height,
// x, y), and back.
JbxvMcRect ToDevice(const uint8_t *xywh)
{
    return JbxvMcRect{U32(xywh, 8), U32(xywh, 12), U32(xywh, 0), U32(xywh, 4)};
}

void ToClient(const JbxvMcRect &r, uint8_t *xywh)
{
    const uint32_t v[4] = {r.x, r.y, r.width, r.height};
    std::memcpy(xywh, v, sizeof v);
}

uint32_t PtzCap()
{
    return g_ptzf.ptzCap != nullptr ? g_ptzf.ptzCap() : JBXV_GetInnerCameraPtzCap();
}

void Reply(TagMsgBlock *msg, uint32_t result, const void *data, uint32_t len)
{
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    reply.uwSubMsgID = static_cast<uint16_t>(result);
    VideoSyncMsgResponse(msg, &reply, len != 0u ? data : nullptr, len);
}

bool CheckInPortOpenState(uint32_t inEngNo)
{
    const VideoInEngine *eng = VideoInEngineAt(inEngNo);
    if (eng->state != 1u) {
        VM_LOG_ERR("inEngNo[%u] state[%d]", inEngNo, static_cast<int>(eng->state));
        return false;
    }
    return true;
}

// The checks of requests 63 to 66, 68 and 69: 0 to go on, else the result.
uint32_t SharedChecks(uint32_t inEngNo, bool isSet, bool bodyOk, uint32_t bodyLen, size_t reqLen)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        VM_LOG_ERR(isSet ? "engNo[%u] out of range" : "inEngNo[%u] out of range", inEngNo);
        return 3u;
    }
    if (isSet && !bodyOk) {
        VM_LOG_ERR("engNo[%u] invalid datalen, dataLen [%u], reqLen [%zu]", inEngNo, bodyLen, reqLen);
        return 2u;
    }
    if (!CheckInPortOpenState(inEngNo)) {
        VM_LOG_ERR("inEngNo[%u] not ready", inEngNo);
        return 7u;
    }
    return 0u;
}

}  // namespace

JbxvMcPtzfCalls &JbxvMcSeamPtzfCalls()
{
    return g_ptzf;
}

void JbxvMcSeamResetPtzf()
{
    g_ptzfQueue.clear();
    g_focusMap.clear();
    g_cutouts = JbxvMcCutoutList{};
}

size_t JbxvMcPendingPtzf()
{
    return g_ptzfQueue.size();
}

uint32_t JbxvMcPendingCutouts()
{
    return g_cutouts.count;
}

uint32_t VyraVideoCheckEptzParams(const JbxvMcCutoutList &list)
{
    if (list.count < 1u || list.count > JBXV_CUTOUT_MAX) {
        VM_LOG_ERR("roiNum[%u] invalid.", list.count);
        return 2u;
    }
    for (uint32_t i = 0; i < list.count; ++i) {
        const JbxvMcCutout &c = list.entries[i];
        const JbxvMcRect &roi = c.rects[0];
        if (VyraVideoCheckRectIsValid(c.camIndex, VyraVideoRect{roi.width, roi.height, roi.x, roi.y}) != 0u) {
            VM_LOG_ERR("VyraVideoCheckRectIsValid roi[%u] fail", i);
            return 2u;
        }
        const JbxvMcRect &face = c.rects[2];
        if (face.width == 0u && face.height == 0u && face.x == 0u && face.y == 0u) {
            continue;
        }
        // Compared as differences: no sum of outside values can wrap.
        const bool valid =
            VyraVideoCheckRectIsValid(c.camIndex, VyraVideoRect{face.width, face.height, face.x, face.y}) == 0u;
        const bool inside = valid && face.x >= roi.x && face.y >= roi.y && face.width <= roi.width &&
                            face.height <= roi.height && face.x - roi.x <= roi.width - face.width &&
                            face.y - roi.y <= roi.height - face.height;
        if (!inside) {
            VM_LOG_ERR("contain check fail, roi[%u_%u_%u_%u], face[%u_%u_%u_%u]", roi.x, roi.y, roi.width, roi.height,
                       face.x, face.y, face.width, face.height);
            VM_LOG_ERR("VyraVideoCheckRectIsContain roi[%u] fail", i);
            return 2u;
        }
    }
    return 0u;
}

uint32_t VideoServer::VyraVideoSetViPortEptzParam(uint32_t inEngNo, const uint8_t *body)
{
    if (inEngNo < kFirstCam || inEngNo > kLastEptz) {
        VM_LOG_ERR("invalid %s: %u.", "inEngNo", inEngNo);
        return 3u;
    }
    const uint32_t roiNum = U32(body, 0);
    if (roiNum < 1u || roiNum > JBXV_CUTOUT_MAX) {
        VM_LOG_ERR("roiNum[%u] invalid!", roiNum);
        return 1u;
    }
    const uint8_t apply = body[784];
    // The pending list holds 15 cut-outs: a request that would go past it changes nothing.
    if (apply != 0u && g_cutouts.count + roiNum > JBXV_CUTOUT_MAX) {
        VM_LOG_ERR("roiNum[%u] invalid!", roiNum);
        return 1u;
    }
    const uint32_t cam = inEngNo - kFirstCam;
    VdmFocusInfo &focus = g_focusMap[cam];
    focus.roiNum = roiNum;
    focus.applyFlag = apply;
    for (uint32_t i = 0; i < roiNum; ++i) {
        focus.roi[i] = ToDevice(body + 4 + i * 52u);
    }
    if (apply == 0u) {
        return 0u;
    }
    for (uint32_t i = 0; i < roiNum; ++i) {
        const uint8_t *roi = body + 4 + i * 52u;
        JbxvMcCutout &c = g_cutouts.entries[g_cutouts.count++];
        c = JbxvMcCutout{};
        c.camIndex = cam;
        for (uint32_t k = 0; k < 3u; ++k) {
            c.rects[k] = ToDevice(roi + k * 16u);
        }
        c.flags[0] = roi[48];
        c.flags[1] = roi[49];
    }
    VM_TRACE_DEBUG("Set VI port eptz param, inEngNo[%u] success!", inEngNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoSetViPortPtzfParam(uint32_t inEngNo, const uint8_t *body)
{
    if (inEngNo < kFirstCam || inEngNo > kLastCam) {
        VM_LOG_ERR("invalid %s: %u.", "inEngNo", inEngNo);
        return 3u;
    }
    const uint32_t cam = inEngNo - kFirstCam;
    int32_t w[5];
    std::memcpy(w, body, sizeof w);  // pan, tilt, zoom, zoom distance, speed
    g_ptzfQueue.push_back(VdmPtzfCommand{w[0], w[1], w[2], 0u, w[3], cam, w[4]});
    VdmFocusInfo &focus = g_focusMap[cam];
    const uint32_t n = U32(body, 20) < JBXV_CUTOUT_MAX ? U32(body, 20) : JBXV_CUTOUT_MAX;
    focus.focusNum = U32(body, 20);
    focus.ptzfFlags[0] = body[324];
    focus.ptzfFlags[1] = body[325];
    for (uint32_t i = 0; i < n; ++i) {
        focus.focus[i] = ToDevice(body + 24 + i * 16u);
        focus.focusValue[i] = U32(body, 264 + i * 4u);
    }
    VM_TRACE_DEBUG("Set VI port ptzf param success, inEngNo[%u] panPos[%d] tiltPos[%d] zoomPos[%d] zoomDistance[%d], "
                   "speed[%d]",
                   inEngNo, w[0], w[1], w[2], w[3], w[4]);
    return 0u;
}

uint32_t VideoServer::VyraVideoExecutViPortTrackingParam(uint32_t inEngNo)
{
    if (inEngNo < kFirstCam || inEngNo > kLastCam) {
        VM_LOG_ERR("invalid %s: %u.", "inEngNo", inEngNo);
        return 3u;
    }
    VM_LOG_INFO("Enter VyraVideoExecutViPortTrackingParam ViPort:%u, roiNum:%u, PtzfNum:%zu", inEngNo, g_cutouts.count,
                g_ptzfQueue.size());
    const size_t commands = g_ptzfQueue.size();
    for (size_t i = 0; i < commands; ++i) {
        const VdmPtzfCommand cmd = g_ptzfQueue.front();
        if (VdmSetPtzfCtrlParam(cmd.camIndex, &cmd) != 0) {
            g_ptzfQueue.clear();
            g_focusMap.clear();
            g_cutouts = JbxvMcCutoutList{};
            VM_LOG_ERR("Execut VI port ptzf param, inEngNo[%u] failed!", inEngNo);
            return 1u;
        }
        g_ptzfQueue.pop_front();
        const auto it = g_focusMap.find(cmd.camIndex);
        if (it != g_focusMap.end() && it->second.roiNum != 0u) {
            if (VdmSetFocusInfo(cmd.camIndex, &it->second) != 0) {
                VM_LOG_ERR("Execut VI port Focus Info, inEngNo[%u] failed!", inEngNo);
            }
            g_focusMap.erase(it);
        }
    }
    if (g_cutouts.count == 0u) {
        return 0u;
    }
    const uint32_t chk = VyraVideoCheckEptzParams(g_cutouts);
    if (chk != 0u) {
        g_cutouts = JbxvMcCutoutList{};
        VM_LOG_ERR("VyraVideoCheckEptzParams param error inEngNo[%u] failed!", inEngNo);
        return chk;
    }
    const int32_t rc = g_ptzf.setCutouts != nullptr ? g_ptzf.setCutouts(kFirstCam, &g_cutouts) : 1;
    g_cutouts = JbxvMcCutoutList{};
    if (rc != 0) {
        VM_LOG_ERR("Execut VI port eptz param, inEngNo[%u] failed!", inEngNo);
        return 1u;
    }
    return 0u;
}

uint32_t VideoServer::VyraVideoGetViPortPtzfParam(uint32_t inEngNo, uint8_t *reply)
{
    if (inEngNo < kFirstCam || inEngNo > kLastCam) {
        return 3u;
    }
    const uint32_t cap = PtzCap();
    if (cap != kCapPtzf) {
        VM_LOG_WARN("cur Ptz type[%u], not suppot to get ptzf params", cap);
        return 0u;
    }
    VdmPtzfCommand cmd{};
    if (VdmGetPtzfCtrlParam(inEngNo - kFirstCam, &cmd) != 0) {
        VM_LOG_ERR("Get VI port ptzf param, inEngNo[%u] failed!", inEngNo);
        return 1u;
    }
    const int32_t w[5] = {cmd.pan, cmd.tilt, cmd.zoom, cmd.zoomDistance, 3};
    std::memcpy(reply, w, sizeof w);
    VM_LOG_INFO("Get ptzf param, inEngNo[%u] panPos[%d] tiltPos[%d] zoomPos[%d] zoomDistance[%d]", inEngNo, cmd.pan,
                cmd.tilt, cmd.zoom, cmd.zoomDistance);
    return 0u;
}

uint32_t VideoServer::VyraVideoGetViPortStatus(uint32_t inEngNo, bool af, uint8_t *status)
{
    VM_TRACE_INFO(af ? "Start Get Af Status" : "Start Get PT Status");
    if (inEngNo < kFirstCam || inEngNo > kLastCam) {
        return 3u;
    }
    const uint32_t cap = PtzCap();
    if (cap != kCapPtzf) {
        VM_LOG_WARN(af ? "cur Ptz type[%u], not suppot to get Af Status" : "cur Ptz type[%u], not suppot to get ptzf params",
                    cap);
        return 0u;
    }
    bool running = false;
    const int rc = af ? VdmJudgeAfRunning(inEngNo - kFirstCam, &running) : VdmJudgePtRunning(inEngNo - kFirstCam, &running);
    if (rc != 0) {
        VM_LOG_ERR(af ? "Get VI port Af Status, inEngNo[%u] failed!" : "Get VI port Pt Status, inEngNo[%u] failed!",
                   inEngNo);
        return 1u;
    }
    *status = running ? 0u : 1u;
    return 0u;
}

// ---- Handlers ----------------------------------------------------------------------------------

void VideoDealSetViCutoutParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t eng = header->uwSubMsgID;
    VM_LOG_INFO("##### set vi cutout param, inEngNo=%u #####", eng);
    uint32_t rc = SharedChecks(eng, true, body != nullptr && bodyLen == kEptzLen, bodyLen, kEptzLen);
    if (rc == 0u) {
        rc = VideoServer::VyraVideoSetViPortEptzParam(eng, static_cast<const uint8_t *>(body));
    }
    Reply(msg, rc, nullptr, 0u);
}

void VideoDealSetViPtzfParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t eng = header->uwSubMsgID;
    VM_LOG_INFO("##### set vi ptzf param, inEngNo=%u #####", eng);
    uint32_t rc = SharedChecks(eng, true, body != nullptr && bodyLen == kPtzfLen, bodyLen, kPtzfLen);
    if (rc == 0u) {
        rc = VideoServer::VyraVideoSetViPortPtzfParam(eng, static_cast<const uint8_t *>(body));
    }
    Reply(msg, rc, nullptr, 0u);
}

void VideoDealGetViCutoutParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint8_t reply[kEptzLen] = {};
    const uint32_t eng = header->uwSubMsgID;
    uint32_t rc = SharedChecks(eng, false, true, 0u, 0u);
    if (rc == 0u && PtzCap() != kCapEptz) {
        VM_LOG_WARN("cur Ptz type[%u], not suppot to get eptz params", PtzCap());
    } else if (rc == 0u) {
        JbxvMcCutoutList cur{};
        if (g_ptzf.getCutouts == nullptr || g_ptzf.getCutouts(eng, &cur) != 0) {
            VM_LOG_ERR("Get VI port eptz param, inEngNo[%u] failed!", eng);
            rc = 1u;
        } else if ((rc = VyraVideoCheckEptzParams(cur)) != 0u) {
            VM_LOG_ERR("VyraVideoCheckEptzParams param error inEngNo[%u] failed!", eng);
        } else {
            std::memcpy(reply, &cur.count, 4);
            for (uint32_t i = 0; i < cur.count; ++i) {
                uint8_t *roi = reply + 4 + i * 52u;
                for (uint32_t k = 0; k < 3u; ++k) {
                    ToClient(cur.entries[i].rects[k], roi + k * 16u);
                }
                roi[48] = cur.entries[i].flags[0];
                roi[49] = cur.entries[i].flags[1];
            }
        }
    }
    Reply(msg, rc, reply, sizeof reply);
}

void VideoDealGetViPtzfParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint8_t reply[kPtzfLen] = {};
    uint32_t rc = SharedChecks(header->uwSubMsgID, false, true, 0u, 0u);
    if (rc == 0u) {
        rc = VideoServer::VyraVideoGetViPortPtzfParam(header->uwSubMsgID, reply);
        if (rc != 0u) {
            std::memset(reply, 0, sizeof reply);
        }
    }
    Reply(msg, rc, reply, sizeof reply);
}

void VideoDealExecutViTrackingParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t rc = VideoServer::VyraVideoExecutViPortTrackingParam(header->uwSubMsgID);
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, rc);
    }
}

void VideoDealGetViPtStatus(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint8_t status = 0u;
    uint32_t rc = SharedChecks(header->uwSubMsgID, false, true, 0u, 0u);
    if (rc == 0u) {
        rc = VideoServer::VyraVideoGetViPortStatus(header->uwSubMsgID, false, &status);
    }
    Reply(msg, rc, &status, sizeof status);
}

void VideoDealGetViAfStatus(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint8_t status = 0u;
    uint32_t rc = SharedChecks(header->uwSubMsgID, false, true, 0u, 0u);
    if (rc == 0u) {
        rc = VideoServer::VyraVideoGetViPortStatus(header->uwSubMsgID, true, &status);
    }
    Reply(msg, rc, &status, sizeof status);
}

void VideoSetFaceQueueIdToCamera(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t eng = header->uwSubMsgID;
    const uint32_t queueId = header->ulParam1;
    VM_TRACE_INFO("VideoSetFaceQueueIdToCamera inEngNo %u, queueId %u in \r\n", eng, queueId);
    if (eng >= VIDEO_IN_PORT_NUM) {
        VM_LOG_ERR("inEngNo[%u] out of range", eng);
        return;
    }
    if (!CheckInPortOpenState(eng)) {
        VM_LOG_ERR("inEngNo[%u] not ready", eng);
        return;
    }
    if (eng > 14u) {
        VM_LOG_ERR("invalid %s: %u.", "inEngNo", eng);
        return;
    }
    VM_TRACE_INFO("set vi face queHandle in, camera %u, queId %u\r\n", eng, queueId);
    (void)VdmSetViFaceQueHandle(eng, queueId);
}
