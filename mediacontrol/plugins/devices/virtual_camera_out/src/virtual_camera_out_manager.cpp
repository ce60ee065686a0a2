#include "virtual_camera_out_manager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "media_json.h"
#include "media_logger.h"
#include "video_capture_interface.h"
#include "video_codec_interface.h"
#include "virtual_image_interface.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "VirtualCameraOut";
constexpr int kVirtualCameraPortType = 14;
constexpr uint32_t kDecoderMedia = 0x2030000;

#define VCAM_LOG(level, function, ...) MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

template <typename T> T *InterfaceOf(MediaControl *control)
{
    return control != nullptr && control->Interfaces() != nullptr ? dynamic_cast<T *>(control) : nullptr;
}

} // namespace

// ---- VirtualCameraOut -------------------------------------------------------------------------

VirtualCameraOut::VirtualCameraOut(IMedia &media, uint32_t portId) : MediaControl(media, 2), m_portId(portId) {}

void VirtualCameraOut::SetFormat(MediaResolution resolution, uint32_t frameRate)
{
    m_format = resolution;
    m_fps = frameRate;
}

int VirtualCameraOut::SetCamOutDefaultImage(const std::string &path)
{
    int ret = VyraVideoVoSetDefaultImage(m_engineId, 0, path.c_str());
    if (ret != 0) {
        VCAM_LOG(ERROR, "SetCamOutDefaultImage", "set default image failed:%d", ret);
    }
    return ret;
}

int VirtualCameraOut::OnCreate()
{
    PortInfo *port = IMediaDevice::GetPortOut(m_portId);
    if (port == nullptr) {
        VCAM_LOG(ERROR, "OnCreate", "portInfo of port %u is null", m_portId);
        return -1;
    }
    std::pair<MediaResolution, uint32_t> format = port->GetFormat();
    m_format = format.first;
    m_fps = format.second;
    m_engineId = port->GetEngineNo();
    VCAM_LOG(INFO, "OnCreate", "m_engineId %d m_format w %u h %u fps %u ", static_cast<int>(m_engineId),
             m_format.width, m_format.height, m_fps);
    SetStatus(CONTROL_CREATED);
    return 0;
}

void VirtualCameraOut::ConnectQueue(std::vector<unsigned> &, MediaControl &peer)
{
    uint32_t type = static_cast<uint32_t>(peer.MediaType());
    if (type == kDeviceVirtualIn) {
        auto *image = InterfaceOf<IVirtualImage>(&peer);
        if (image == nullptr) {
            VCAM_LOG(ERROR, "ConnectQueue", "virtualInInterface is null");
            return;
        }
        MediaControl *source = image->GetSource();
        if (source == nullptr) {
            VCAM_LOG(ERROR, "ConnectQueue", "sourceCapture is null");
            return;
        }
        auto *capture = InterfaceOf<IVideoCapture>(source);
        if (capture == nullptr) {
            VCAM_LOG(ERROR, "ConnectQueue", "captureInterface is null");
            return;
        }
        sourceEngine = capture->GetCaptureId();
        sourceKind = 0;
        return;
    }
    if (type == kDecoderMedia) {
        auto *codec = InterfaceOf<VideoCodecInterface>(&peer);
        if (codec == nullptr) {
            VCAM_LOG(ERROR, "ConnectQueue", "videoCodecInterface is null");
            return;
        }
        sourceEngine = codec->GetEngineNo();
        sourceKind = 1;
        return;
    }
    VCAM_LOG(ERROR, "ConnectQueue", "connector type is unsupport, type=%u", type);
}

int VirtualCameraOut::SetVi2Vo()
{
    std::unique_ptr<VyraVideoOutMultiPic> record(new (std::nothrow) VyraVideoOutMultiPic());
    if (record == nullptr) {
        VCAM_LOG(ERROR, "SetVi2Vo", "memset_s error, ret=%#x", 1u);
        return -1;
    }
    record->picNum = 1;
    // Entry 0 starts at byte 4 of the record: its first two words give the output size.
    std::memcpy(record->bytes + 0, &m_format.width, sizeof(uint32_t));
    std::memcpy(record->bytes + 4, &m_format.height, sizeof(uint32_t));
    VyraVideoSubPicFullParam picture{};
    picture.df = sourceKind;
    picture.vi = sourceEngine;
    picture.w = m_format.width;
    picture.h = m_format.height;
    picture.p[2] = m_format.width;
    picture.p[3] = m_format.height;
    std::memcpy(record->bytes + VYRA_VIDEO_SUBPIC_LAYER_OFFSET, &picture, sizeof picture);
    int ret = VyraVideoVoSetSrc(m_engineId, record.get());
    if (ret != 0) {
        VCAM_LOG(ERROR, "SetVi2Vo", "VyraVideoVoSetSrc %#x error, ret=%#x", m_engineId, static_cast<unsigned>(ret));
        return -1;
    }
    VCAM_LOG(INFO, "SetVi2Vo", "VyraVideoVoSetSrc %#x succ, ret=%#x", m_engineId, 0u);
    return 0;
}

int VirtualCameraOut::OnStart(MediaStream *)
{
    if (sourceEngine == noSource) {
        VCAM_LOG(ERROR, "OnStart", "invalid input engine id %#x.", noSource);
        return -1;
    }
    VyraVideoOutPortParam param{};
    // The output's parameters are addressed by its port (engine and port numbers coincide).
    int ret = VyraVideoVoGetParam(m_portId, &param);
    if (ret != 0) {
        VCAM_LOG(ERROR, "OnStart", "VyraVideoVoSetParam error, ret=%#x", static_cast<unsigned>(ret));
        return -1;
    }
    param.width = m_format.width;
    param.height = m_format.height;
    ret = VyraVideoVoSetParam(m_portId, &param);
    if (ret != 0) {
        VCAM_LOG(ERROR, "OnStart", "VyraVideoVoSetParam error, ret=%#x", static_cast<unsigned>(ret));
        return -1;
    }
    VCAM_LOG(INFO, "OnStart", "VyraVideoVoSetParam succ, ret=%#x, w %d, h %d, fps %d", 0u,
             static_cast<int>(param.width), static_cast<int>(param.height), static_cast<int>(param.frameRate));
    ret = SetVi2Vo();
    if (ret != 0) {
        VCAM_LOG(INFO, "OnStart", "SetVi2Vo failed, ret %#x.", static_cast<unsigned>(ret));
        return -1;
    }
    VCAM_LOG(INFO, "OnStart", "start VirtualCameraOut success.");
    SetStatus(CONTROL_RUNNING);
    return 0;
}

int VirtualCameraOut::OnStop(MediaStream *)
{
    std::unique_ptr<VyraVideoOutMultiPic> empty(new VyraVideoOutMultiPic());
    int ret = VyraVideoVoSetSrc(m_engineId, empty.get());
    if (ret != 0) {
        VCAM_LOG(ERROR, "OnStop", "VyraVideoVoSetSrc error, ret:%#x", static_cast<unsigned>(ret));
        return 0;
    }
    MediaLogger::TracePrint(MediaLogger::INFO, "OnStop", kFile, __LINE__, "VirtualCameraOut stop success, m_engineId:%u",
                            m_engineId);
    SetStatus(CONTROL_STOPPED);
    return 0;
}

void VirtualCameraOut::OnDestroy()
{
    // The output engine belongs to the device's enable switch and stays open.
    VCAM_LOG(INFO, "OnDestroy", "close VirtualCameraOut success.");
}

void VirtualCameraOut::SetParam(Parameters &) {}

void *VirtualCameraOut::Interfaces()
{
    return static_cast<IVirtualCameraOut *>(this);
}

std::string VirtualCameraOut::Print()
{
    char buffer[256];
    int n = std::snprintf(buffer, sizeof buffer, "type: %#-13x m_portId: %#-13x m_engineId: %#-13x runStatus: %s\r\n",
                          static_cast<unsigned>(MediaType()), m_portId, m_engineId,
                          ControlStatus() == CONTROL_RUNNING ? "Start" : "Stop");
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
        return "get VirtualCameraOut Param failed!";
    }
    return std::string("Virtual Camera Out :\r\n") + buffer;
}

// ---- VirtualCameraOutManager ------------------------------------------------------------------

VirtualCameraOutManager::VirtualCameraOutManager()
    : MediaDeviceOut(static_cast<int>(kDeviceVirtualCameraOut), "device_virtual_camera_out")
{
}

VirtualCameraOutManager::~VirtualCameraOutManager()
{
    MediaConfigRemoveListener(*this);
}

void *VirtualCameraOutManager::Interfaces()
{
    return static_cast<IVirtualCameraOutManager *>(this);
}

int VirtualCameraOutManager::EnableDevice(uint32_t deviceId, bool enable)
{
    PortInfo *port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        VCAM_LOG(ERROR, "EnableDevice", "portinfo of deviceId %#x is null", deviceId);
        return -1;
    }
    uint32_t videoPort = port->GetVideoPort();
    lastEnabledPort = static_cast<int32_t>(videoPort);
    if (enable) {
        uint32_t engine = 0xFFFFFFFFu;
        int ret = VyraVideoVoOpen(videoPort, &engine);
        if (ret != 0) {
            VCAM_LOG(ERROR, "EnableDevice", "VyraVideoVoOpen failed, portId %u, ret=%#x", videoPort,
                     static_cast<unsigned>(ret));
            return -1;
        }
        port->SetEngineNo(engine);
        VCAM_LOG(INFO, "EnableDevice", "open virtual out succeed, portId %u, engineId=%u", videoPort, engine);
        return 0;
    }
    uint32_t engine = port->GetEngineNo();
    int ret = VyraVideoVoClose(engine);
    if (ret != 0) {
        VCAM_LOG(ERROR, "EnableDevice", "VyraVideoVoClose failed, engineId %u, ret=%#x", engine,
                 static_cast<unsigned>(ret));
        return -1;
    }
    port->SetEngineNo(0xFFFFFFFFu);
    VCAM_LOG(INFO, "EnableDevice", "close virtual out succeed, portId %u, engineId=%u", videoPort, engine);
    return 0;
}

MediaControl *VirtualCameraOutManager::CreateControl(unsigned)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    auto *control = new (std::nothrow) VirtualCameraOut(*this, static_cast<uint32_t>(lastEnabledPort));
    if (control == nullptr) {
        VCAM_LOG(ERROR, "CreateControl", "create controller failed.");
    }
    return control;
}

void VirtualCameraOutManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
    VCAM_LOG(INFO, "DestoryControl", "destory controller success.");
}

void VirtualCameraOutManager::OnRegisterMedia(const Parameters &)
{
    InitDevice();
}

void VirtualCameraOutManager::OnDeregisterMedia()
{
    ClearController();
}

std::string VirtualCameraOutManager::SerializeInfo(unsigned deviceId)
{
    if (GetDevicePortById(deviceId) == nullptr) {
        return "";
    }
    MediaJson json;
    if (json.Deserialize(MediaDeviceOut::SerializeInfo(deviceId)) != 0) {
        return "";
    }
    return json.ToStyledString();
}

void VirtualCameraOutManager::OnResolutionEvent(PortInfo &port)
{
    MediaDeviceOut::OnResolutionEvent(port);
    if (port.GetLinkState() != PortInfo::LINK_UP) {
        return;
    }
    std::pair<MediaResolution, uint32_t> format = port.GetFormat();
    for (IMediaControl *control : GetControllerByDeviceId(port.GetDeviceId())) {
        auto *out = control != nullptr && control->Interfaces() != nullptr ? dynamic_cast<IVirtualCameraOut *>(control)
                                                                             : nullptr;
        if (out != nullptr) {
            out->SetFormat(format.first, format.second);
        }
    }
}

bool VirtualCameraOutManager::IsVideoTypeMatch(int type)
{
    return type == kVirtualCameraPortType;
}

void VirtualCameraOutManager::OnPluginEvent(PortInfo &) {}
