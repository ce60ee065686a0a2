// The input ports as the main control keeps them: the table the settings load fills from the
// chip configuration (with the screen-cast input, the inner camera and the side Type-C input as
// special cases) and the device layer's events about them, plug state (notification 102) and
// pixel information (notification 103). The events run on VCTL; their buffers go back to the
// pool on every path.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_notify.h"
#include "vyra_video_vdm_interface.h"
#include "jbxv_cam_config.h"

namespace {

VideoInPortRecord g_inPortManager[VIDEO_IN_PORT_NUM];
// The camera configuration hears of every plug and picture change.
JbxvMcVdmNotifyCalls g_vdmNotify{VideoNotifyVdmViPlugInfo, VideoNotifyVdmPixelInfo};

constexpr uint32_t kCastInPort = 99u;
constexpr uint32_t kNameMax = 63u;        // a device name is cut to this many characters
constexpr uint32_t kNameTooLong = 65u;    // from this length on
constexpr uint32_t kDeviceNameLen = 193u; // the device record's field
constexpr uint32_t kUniqueNameLen = 192u;
constexpr uint32_t kPortNameLen = 256u;
constexpr uint32_t kSpaceFlags = 4u;
constexpr uint32_t kDepthFlags = 6u;
constexpr uint32_t kCtrlCaps = 4u;  // control capabilities a port carries

static_assert(sizeof(VideoVdmViInfo) == 960, "device plug record");
static_assert(sizeof(VdmInPortInfo) == VIDEO_VDM_IN_PORT_INFO_LEN, "device input-port record");

uint8_t *Bytes(VyraVideoInPortInfo &info)
{
    return reinterpret_cast<uint8_t *>(&info);
}

// The byte the plug info carries at 80: the port is a physical capture device.
uint8_t &IsPhysic(VyraVideoInPortInfo &info)
{
    return info.reserved80;
}

// The colour-depth flags the plug info carries at 168.
uint8_t *DepthFlags(VyraVideoInPortInfo &info)
{
    return Bytes(info) + 168;
}

void CopyText(char *dst, size_t dstLen, const char *src, size_t srcLen)
{
    const size_t n = strnlen(src, srcLen < dstLen ? srcLen : dstLen - 1u);
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, dstLen - n);
}

bool CursorSupported()
{
    static const char *const kNoCursorCpus[] = {"Taviro-A", "Taviro-D", "Taviro-B", "Taviro-C"};
    JbxvMcPlatformProbes &probes = JbxvMcSeamPlatformProbes();
    for (const char *cpu : kNoCursorCpus) {
        const bool target = probes.isTargetCpu != nullptr ? probes.isTargetCpu(cpu) : VyraVideoVdmIsTargetCpu(cpu);
        if (target) {
            return false;
        }
    }
    const uint32_t os = probes.systemOs != nullptr ? probes.systemOs() : VideoVdmGetSystemOs();
    return os != 6u && os != 7u;
}

void ReturnBuffer(const JBXV_S_MESSAGE *view)
{
    (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view->ulParam1), view->ulParam2, JBXV_BUFFER_QMSG,
                                     __func__, __LINE__);
}

void NotifyVdmPlug(uint32_t port, uint32_t state, const char *name)
{
    if (g_vdmNotify.viPlugInfo != nullptr) {
        (void)g_vdmNotify.viPlugInfo(port, state, name);
    }
}

// A device name that is all decimal digits and fits an i32 is the camera id.
bool ParseCameraId(const char *name, int32_t *id)
{
    if (name[0] == '\0') {
        return false;
    }
    for (const char *p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(name, &end, 10);
    if (errno != 0 || *end != '\0' || v > INT32_MAX) {
        return false;
    }
    *id = static_cast<int32_t>(v);
    return true;
}

}  // namespace

bool VideoViPlugDeviceName(uint32_t port, const VideoVdmViInfo &dev, char (&name)[VIDEO_VDM_DEVICE_NAME_BUF],
                           int32_t *camId)
{
    CopyText(name, sizeof name, dev.portName, kDeviceNameLen);
    bool isId = false;
    if (dev.deviceType == 1u && ParseCameraId(name, camId)) {
        name[0] = '\0';
        isId = true;
    }
    const size_t nameLen = std::strlen(name);
    if (nameLen >= kNameTooLong) {
        VM_LOG_ERR("ViPortID[%d] deviceName is invalid len %d, deviceName %s", static_cast<int>(port),
                   static_cast<int>(nameLen), name);
        name[kNameMax] = '\0';
    }
    return isId;
}

void InPortInfoTransform(const VdmInPortInfo &dev, VyraVideoInPortInfo *plug)
{
    const auto *raw = reinterpret_cast<const uint8_t *>(&dev);
    std::memset(plug, 0, sizeof *plug);
    plug->videoPort = dev.port;
    plug->decoderNo = dev.sourceValue;
    plug->portType = dev.kind;
    std::memcpy(&plug->cameraDeviceType, raw + 12, sizeof plug->cameraDeviceType);
    plug->portStatus = static_cast<int32_t>(dev.plug);
    if (dev.colorSpace < kSpaceFlags) {
        plug->colorSpaceFlags[dev.colorSpace] = 1u;
    }
    if (dev.colorDepth < kDepthFlags) {
        DepthFlags(*plug)[dev.colorDepth] = 1u;
    }
    plug->ptzfCap = dev.word952;
    plug->width = dev.width;
    plug->height = dev.height;
    plug->frameRate = dev.fps;
    plug->x = dev.posX;
    plug->y = dev.posY;
    plug->isProgressive = dev.progressive;
    std::memcpy(&plug->usbVid, raw + 56, 12);
    CopyText(plug->manufacture, sizeof plug->manufacture, reinterpret_cast<const char *>(raw + 68), kPortNameLen);
    CopyText(plug->product, sizeof plug->product, reinterpret_cast<const char *>(raw + 324), kPortNameLen);
    CopyText(plug->serialNumber, sizeof plug->serialNumber, reinterpret_cast<const char *>(raw + 580),
             kPortNameLen);
    std::memcpy(&plug->tifPortId, raw + 1092, sizeof plug->tifPortId);
    std::memcpy(&plug->cameraId, raw + 1096, sizeof plug->cameraId);
    plug->portLocation = static_cast<int32_t>(dev.portLocation);
}

VideoInPortRecord *VideoInPortRecordAt(uint32_t port)
{
    return port < VIDEO_IN_PORT_NUM ? &g_inPortManager[port] : nullptr;
}

std::string JbxvMcInPortName(uint32_t viPort)
{
    const VideoInPortRecord *rec = VideoInPortRecordAt(viPort);
    if (rec == nullptr || rec->present == 0u) {
        return std::string();
    }
    const char *name = rec->info.portName;
    return std::string(name, strnlen(name, sizeof rec->info.portName));
}

uint32_t JbxvMcInPortStatus(uint32_t viPort)
{
    const VideoInPortRecord *rec = VideoInPortRecordAt(viPort);
    return rec != nullptr && rec->present != 0u ? static_cast<uint32_t>(rec->info.portStatus) : 0u;
}

uint32_t JbxvMcReadInPortBinding(uint32_t inEngNo, uint32_t *inPort, uint32_t *decStmNo)
{
    const VideoInPortRecord *rec = VideoInPortRecordAt(inEngNo);
    if (rec == nullptr || inPort == nullptr || decStmNo == nullptr || rec->present == 0u) {
        return 1u;
    }
    // The port record is VCTL's: a field read from another task may be one message old.
    *inPort = inEngNo;
    *decStmNo = rec->info.decoderNo;
    return 0u;
}

JbxvMcVdmNotifyCalls &JbxvMcSeamVdmNotify()
{
    return g_vdmNotify;
}

uint32_t VideoInitInPortParam(VyraVideoInPortParam *param)
{
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "param");
        return 1u;
    }
    // Full HD, no mirror or rotation, the wide gamut, standard range, the default space and depth.
    const uint32_t words[10] = {1920u, 1080u, 0u, 0u, 0u, 1u, 0u, 3u, 2u, 0u};
    static_assert(sizeof words == sizeof(VyraVideoInPortParam), "input parameters");
    std::memcpy(param, words, sizeof words);
    return 0u;
}

uint32_t VideoInitInPortInfo(VyraVideoInPortInfo *info)
{
    if (info == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "info");
        return 1u;
    }
    std::memset(info, 0, sizeof *info);
    info->videoPort = VIDEO_IN_PORT_NUM;
    info->frameRate = 30u;
    info->width = 1920u;
    info->height = 1080u;
    info->portType = 23u;
    info->camCtrlPortType = 8;
    info->camModuleType = 3;
    info->cameraId = -1;
    info->isSupportOpenness = 1u;
    info->isSupportDisable = 1u;
    info->isSupportCursorCaptrue = 1u;
    info->isSupportExtendDisplay = 1u;
    return 0u;
}

void VideoInPortResetTable()
{
    for (VideoInPortRecord &rec : g_inPortManager) {
        std::memset(&rec, 0, sizeof rec);
        (void)VideoInitInPortParam(&rec.param);
        (void)VideoInitInPortInfo(&rec.info);
        rec.saved = rec.info;
    }
}

void VideoInPortSetCfgValue(const VideoViPortInfo &cfg)
{
    if (!cfg.support) {
        VM_LOG_ERR("SetCfgValue err, cfg is no isSupport");
        return;
    }
    if (cfg.portId >= VIDEO_IN_PORT_NUM) {
        VM_TRACE_WARN("set input port_type[%d] cfg error, port[%u] >= maxPorId[%d]", static_cast<int>(cfg.portType),
                      cfg.portId, static_cast<int>(VIDEO_IN_PORT_NUM));
        return;
    }
    const uint32_t port = cfg.portId;
    VideoInPortRecord &rec = g_inPortManager[port];
    VyraVideoInPortInfo &info = rec.info;
    rec.present = 1u;
    info.videoPort = port;
    info.cameraId = -1;
    CopyText(info.portName, sizeof info.portName, cfg.portName, sizeof cfg.portName);
    info.portType = cfg.portType;
    info.portLocation = static_cast<int32_t>(cfg.portLocation);
    IsPhysic(info) = cfg.physic ? 1u : 0u;
    info.cameraDeviceType = cfg.deviceType;
    info.isSlavePort = cfg.isBindVo ? 1u : 0u;
    info.pciePort = cfg.bindVoPort;
    info.streamType = static_cast<int32_t>(cfg.streamType);
    info.camCtrlPortType = static_cast<int32_t>(cfg.camCtrlType);
    info.camModuleType = static_cast<int32_t>(cfg.camModuleType);
    info.ptzfCap = cfg.camCtrlPtzfCap;
    info.mutexGroup = cfg.groupId;
    CopyText(info.groupName, sizeof info.groupName, cfg.groupName, sizeof cfg.groupName);
    info.isSupportPrivacyCover = cfg.supportPrivacyCover ? 1u : 0u;
    info.isSupportOpenness = cfg.supportOpenness ? 1u : 0u;
    info.isSupportDisable = cfg.supportDisable ? 1u : 0u;
    info.isSupportExtendDisplay = cfg.supportExtendDisplay ? 1u : 0u;
    info.width = cfg.width;
    info.height = cfg.height;
    info.frameRate = cfg.framerate;
    if (cfg.portType == 17u) {
        // A decoder-output port carries the number of its decoder.
        info.decoderNo = port - 69u;
    }
    info.camCtrlPortNum = cfg.camCtrlCapNum < kCtrlCaps ? cfg.camCtrlCapNum : kCtrlCaps;
    for (uint32_t i = 0; i < info.camCtrlPortNum; ++i) {
        VyraVideoCamCtrlPortCap &c = info.camCtrlPortCap[i];
        c.portId = cfg.camCtrlCap[i].ctrlId;
        c.camCtrlType = static_cast<int32_t>(cfg.camCtrlCap[i].ctrlType);
        CopyText(c.portName, sizeof c.portName, cfg.camCtrlCap[i].portName, sizeof cfg.camCtrlCap[i].portName);
        VM_LOG_INFO("load int port=[%d] ctrlCap[%u] ci[%u] ct[%u] cn[%s]", static_cast<int>(port), i, c.portId,
                    static_cast<uint32_t>(c.camCtrlType), c.portName);
    }
    if (port >= 97u && port <= 99u) {
        const bool cursor = CursorSupported();
        info.isSupportCursorCaptrue = cursor ? 1u : 0u;
        VM_LOG_INFO(cursor ? "corvalink support cursor" : "corvalink not support cursor");
    }
    rec.saved = info;
    VM_LOG_INFO("load in port[%u] success! name[%s] loc[%d] isSupport[%d] pt[%d] phy[%d] st[%d] ct[%d] devId[%u]\n\t "
                "groupId[%d] groupN[%s] rt[%d] mr[%d] ld[%d] fr[%u] w[%u] h[%u] isBindVo[%d] bindPort[%d] supDis[%d] "
                "m[%d]",
                port, info.portName, static_cast<int>(info.portLocation), 1, static_cast<int>(info.portType),
                static_cast<int>(IsPhysic(info)), static_cast<int>(info.streamType),
                static_cast<int>(info.camCtrlPortType), info.cameraDeviceType, static_cast<int>(info.mutexGroup),
                info.groupName, static_cast<int>(cfg.supportRotation), static_cast<int>(cfg.supportMirror),
                static_cast<int>(cfg.supportLowDelay), info.frameRate, info.width, info.height,
                static_cast<int>(cfg.isBindVo), static_cast<int>(cfg.bindVoPort),
                static_cast<int>(info.isSupportDisable), static_cast<int>(info.camModuleType));
}

void VideoInPortLoadCfg()
{
    VideoInPortResetTable();
    const VideoChipPortInfo *chip = GetChipPortInfo();
    if (chip == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < VIDEO_VI_PORT_NUM; ++i) {
        VideoInPortSetCfgValue(chip->viPort[i]);
    }
}

uint32_t SetSupportCastIn(uint32_t port)
{
    VideoChipPortInfo *chip = GetChipPortInfo();
    const bool supported = chip != nullptr && chip->viPort[kCastInPort].support;
    VM_TRACE_INFO("port[%u] is support[%d]", port, supported ? 1 : 0);
    VM_LOG_INFO("port[%u] is support[%d]", port, supported ? 1 : 0);
    if (supported) {
        VM_TRACE_INFO("cast_in_3 stop report");
        VM_LOG_INFO("cast_in_3 stop report");
        return 1u;
    }
    if (chip != nullptr) {
        chip->viPort[kCastInPort].support = true;
    }
    VideoInPortRecord &rec = g_inPortManager[kCastInPort];
    rec.present = 1u;
    rec.info.portType = 20u;
    rec.info.videoPort = kCastInPort;
    rec.info.streamType = 2;
    VM_TRACE_INFO("update cast_in_3, port[%u]", port);
    VM_LOG_INFO("update cast_in_3, port[%u]", port);
    return 0u;
}

uint32_t SetInnerCamSupport(uint32_t port)
{
    VideoChipPortInfo *chip = GetChipPortInfo();
    if (chip == nullptr) {
        return 0u;
    }
    VideoViPortInfo &inner = chip->viPort[0];
    VM_LOG_INFO("port[%u] is support[%d]", port, inner.support ? 1 : 0);
    if (!inner.support) {
        inner.support = true;
        VideoInPortSetCfgValue(inner);
    }
    return 0u;
}

void VyraVideoQueryIsExistInnerCamera()
{
    bool exists = false;
    if (VideoVdmQueryIsExistInnerCamera(&exists) != 0) {
        VM_LOG_ERR("VideoVdmQueryIsExistInnerCamera failed");
        return;
    }
    VideoChipPortInfo *chip = GetChipPortInfo();
    if (exists && chip != nullptr) {
        chip->viPort[0].support = true;
        VM_LOG_INFO("exist inner camera");
        return;
    }
    VM_LOG_INFO("not exist inner camera");
}

void VyraVideoQueryExistSideTypeC()
{
    bool exists = true;
    if (VideoVdmQueryIsExistSideTypeC(&exists) != 0) {
        VM_LOG_ERR("VideoVdmQueryIsExistSideTypeC failed");
        return;
    }
    VideoInPortRecord &rec = g_inPortManager[VIDEO_SIDE_TYPEC_PORT];
    if (!exists && rec.present != 0u) {
        (void)VideoInitInPortInfo(&rec.info);
        rec.present = 0u;
        VM_LOG_INFO("not exist side TypeC port, delete it");
    }
    VM_LOG_INFO("side TypeC port exist %d", exists ? 1 : 0);
}

// ---- Events of the device layer ----------------------------------------------------------------

void JBXV_DeviceViPlugStatus(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    if (view->ulParam1 == 0u) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg->ulParam1");
        return;
    }
    // The device layer hands over a copy of its record in a pool buffer (never its own entry),
    // so the record stays as it was sent while it is read here.
    VideoVdmViInfo dev;
    std::memcpy(&dev, reinterpret_cast<const void *>(view->ulParam1), sizeof dev);
    ReturnBuffer(view);
    const uint32_t port = view->usSubMsgID;
    VyraVideoInPortInfo plug;
    std::memset(&plug, 0, sizeof plug);
    plug.videoPort = port;
    plug.decoderNo = dev.sourceValue;
    plug.portStatus = static_cast<int32_t>(dev.plug);
    if (port >= VIDEO_IN_PORT_NUM) {
        VM_LOG_ERR("JBXV_DeviceViPlugStatus error ViPortID[%d] ", static_cast<int>(port));
        return;
    }
    if (port == kCastInPort) {
        (void)SetSupportCastIn(port);
    }
    VideoInPortRecord &rec = g_inPortManager[port];
    if (rec.present == 0u) {
        VM_LOG_ERR("ViPortID[%u] is not supported!", port);
        return;
    }
    VyraVideoInPortInfo &info = rec.info;
    const bool linked = dev.plug == 1u;
    if (linked) {
        info.portStatus = 1;
    } else {
        info.portStatus = 0;
        if (info.portType == 11u || info.portType == 16u) {
            info = rec.saved;
            info.portStatus = 0;
        }
    }
    if ((rec.vdmFlag == 1u && !linked) || info.portType == 6u) {
        char reported[VIDEO_VDM_DEVICE_NAME_BUF];
        CopyText(reported, sizeof reported, dev.portName, kDeviceNameLen);
        NotifyVdmPlug(port, static_cast<uint32_t>(info.portStatus), reported);
        rec.vdmFlag = linked ? rec.vdmFlag : 0u;
    }
    char name[VIDEO_VDM_DEVICE_NAME_BUF];
    int32_t camId = -1;
    const bool nameIsId = VideoViPlugDeviceName(port, dev, name, &camId);
    info.cameraId = info.portType == 0u ? 0 : -1;
    if (nameIsId) {
        info.cameraId = camId;
    }
    if (linked) {
        if (name[0] != '\0') {
            CopyText(info.portName, sizeof info.portName, name, sizeof name);
        }
        char unique[kUniqueNameLen + 1u];
        CopyText(unique, sizeof unique, dev.uniqueName, kUniqueNameLen);
        if (unique[0] != '\0') {
            CopyText(rec.uniqueName, sizeof rec.uniqueName, unique, sizeof unique);
        }
    } else {
        std::memcpy(info.portName, rec.saved.portName, sizeof info.portName);
    }
    CopyText(info.tifInputId, sizeof info.tifInputId, dev.secondName, sizeof dev.secondName);
    std::memcpy(&info.tifPortId, dev.forwarded, sizeof info.tifPortId);
    std::memcpy(plug.portName, info.portName, sizeof plug.portName);
    plug.portType = info.portType;
    plug.ptzfCap = info.ptzfCap;
    plug.isSupportPrivacyCover = info.isSupportPrivacyCover;
    plug.isSupportExtendDisplay = info.isSupportExtendDisplay;
    plug.portLocation = info.portLocation;
    std::memcpy(plug.tifInputId, info.tifInputId, sizeof plug.tifInputId);
    plug.tifPortId = info.tifPortId;
    plug.cameraId = info.cameraId;
    plug.portStatus = info.portStatus;
    VM_LOG_INFO("viPortPlusInfo state[%d] port[%u] portType[%d] ptzf[0x%x] cameraId[%d]",
                static_cast<int>(plug.portStatus), port, static_cast<int>(plug.portType), plug.ptzfCap,
                static_cast<int>(plug.cameraId));
    (void)VideoSendPortNotifyMsg(VYRA_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, &plug, sizeof plug);
    VM_LOG_INFO("ViPlugReport, msgid[%u] port[%u] val[%u] name[%s], isSupportCamCover[%d] isSupportExtend[%d] "
                "g_cbResendList.size[%d] portLocation[%u] eventType[%u], StmNo[%u]",
                static_cast<uint32_t>(VYRA_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY), port,
                static_cast<uint32_t>(plug.portStatus), plug.portName,
                static_cast<int>(plug.isSupportPrivacyCover), static_cast<int>(plug.isSupportExtendDisplay),
                static_cast<int>(JbxvMcSeamResendCount()), static_cast<uint32_t>(plug.portLocation), dev.plug,
                plug.decoderNo);
}

void JBXV_DeviceViPortInfo(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    if (view->ulParam1 == 0u) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg->ulParam1");
        return;
    }
    if (view->ulParam2 != sizeof(VdmInPortInfo)) {
        VM_LOG_ERR("Invaild len[%u] VideoVdmInPortInfo size[%zu]", view->ulParam2, sizeof(VdmInPortInfo));
        ReturnBuffer(view);
        return;
    }
    VdmInPortInfo dev;
    std::memcpy(&dev, reinterpret_cast<const void *>(view->ulParam1), sizeof dev);
    VyraVideoInPortInfo plug;
    InPortInfoTransform(dev, &plug);
    char portName[kPortNameLen];
    CopyText(portName, sizeof portName, dev.secondName, sizeof dev.secondName);
    ReturnBuffer(view);

    const uint32_t port = view->usSubMsgID;
    plug.videoPort = port;
    if (port >= VIDEO_IN_PORT_NUM) {
        VM_LOG_ERR("JBXV_DeviceViPortInfo error ViPortID[%d] ", static_cast<int>(port));
        return;
    }
    VideoInPortRecord &rec = g_inPortManager[port];
    if (rec.present == 0u) {
        VM_TRACE_ERR("ViPortID[%d] is not supported!", static_cast<int>(port));
        return;
    }
    VyraVideoInPortInfo &info = rec.info;
    info.width = plug.width;
    info.height = plug.height;
    info.frameRate = plug.frameRate;
    info.isProgressive = plug.isProgressive;
    info.decoderNo = plug.decoderNo;
    info.x = plug.x;
    info.y = plug.y;
    // No field of the device record carries the rotation: the angle stays 0, checked as any
    // angle taken from outside would be.
    uint32_t angle = plug.reserved140;
    if (angle != 0u && angle != 90u && angle != 180u && angle != 270u) {
        VM_LOG_ERR("Invaild VyraVideoRotationAngle[%d] ", static_cast<int>(angle));
        angle = 0u;
    }
    info.reserved140 = angle;
    info.portStatus = plug.portStatus;
    info.tifPortId = plug.tifPortId;
    info.cameraId = plug.cameraId;
    info.portLocation = plug.portLocation;
    CopyText(rec.devicePortName, sizeof rec.devicePortName, portName, sizeof portName);
    std::memcpy(info.colorSpaceFlags, plug.colorSpaceFlags, sizeof info.colorSpaceFlags);
    std::memcpy(DepthFlags(info), DepthFlags(plug), kDepthFlags);
    std::memcpy(&info.usbVid, &plug.usbVid, 780u);
    const bool linked = info.portStatus == 1 && info.width != 0u && info.height != 0u;
    if (linked) {
        NotifyVdmPlug(port, 1u, info.portName);
        rec.vdmFlag = 1u;
    }
    plug.reserved140 = angle;
    plug.portType = info.portType;
    plug.portLocation = info.portLocation;
    std::memcpy(plug.portName, info.portName, sizeof plug.portName);
    std::memcpy(plug.tifInputId, info.tifInputId, sizeof plug.tifInputId);
    IsPhysic(plug) = IsPhysic(info);
    plug.isSupportPrivacyCover = info.isSupportPrivacyCover;
    plug.isSupportExtendDisplay = info.isSupportExtendDisplay;
    if (info.portType != 6u && info.portType != 22u) {
        plug.ptzfCap = info.ptzfCap;
    }
    const uint32_t space = GetValue(plug.colorSpaceFlags, kSpaceFlags);
    const uint32_t depth = GetValue(DepthFlags(plug), kDepthFlags);
    VM_LOG_INFO("JBXV_DeviceViPortInfo, port[%u] W[%u] H[%u] isProgressive[%u] ColorSpace[%u] ColorDepth[%u]Fps[%u] "
                "StmNo[%u] Status[%u] Angle[%u] deviceId[0x%x] type[%d] camCtrlPtzfCap[0x%x] cameraId[%d]",
                port, plug.width, plug.height, static_cast<uint32_t>(plug.isProgressive), space, depth,
                plug.frameRate, plug.decoderNo, static_cast<uint32_t>(plug.portStatus), angle,
                plug.cameraDeviceType, static_cast<int>(plug.portType), plug.ptzfCap, static_cast<int>(plug.cameraId));
    VM_TRACE_DEBUG("port[%u] W[%u] H[%u] isProssive[%u] Space[%u] Depth[%u] Fps[%u] StmNo[%u] Status[%u] Angle[%u]",
                   port, plug.width, plug.height, static_cast<uint32_t>(plug.isProgressive), space, depth,
                   plug.frameRate, plug.decoderNo, static_cast<uint32_t>(plug.portStatus), angle);
    (void)VideoSendPortNotifyMsg(VYRA_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY, &plug, sizeof plug);
    if (linked && g_vdmNotify.pixelInfo != nullptr) {
        const uint32_t pixel[6] = {info.width, info.height, info.frameRate, info.isProgressive, space, depth};
        (void)g_vdmNotify.pixelInfo(port, pixel);
    }
}
