#include "slave_display_control.h"

#include <memory>

#include "media_device.h"
#include "media_invoke_note.h"
#include "media_logger.h"

namespace {

const char *const kFile = "SlaveDisplayControl";
constexpr uint32_t kNoteLimitMs = 2000;
constexpr uint32_t kFullWidth = 3840;
constexpr uint32_t kFullHeight = 2160;

#define SLAVE_LOG(level, function, ...) MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

IMediaDevice *DeviceOf(uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    return media != nullptr ? media->DeviceInterface() : nullptr;
}

} // namespace

SlaveDisplayControl::SlaveDisplayControl(IMedia &media, uint32_t phyPort, DisplayParamGroup *group)
    : DisplayControl(media, phyPort, group)
{
}

SlaveDisplayControl::~SlaveDisplayControl() = default;

int SlaveDisplayControl::OnStart(MediaStream *stream)
{
    if (DisplayControl::OnStart(stream) != 0) {
        return -1;
    }
    if (HandleVirtualPort() != 0) {
        SLAVE_LOG(ERROR, "OnStart", "HandleVirtualPort error!");
        SetStatus(CONTROL_CREATED);
        return -1;
    }
    SetStatus(CONTROL_RUNNING);
    SLAVE_LOG(INFO, "OnStart", "Start display success %x", static_cast<uint32_t>(EngineNo()));
    return 0;
}

int SlaveDisplayControl::OnStop(MediaStream *stream)
{
    if (ControlStatus() == CONTROL_RUNNING && !IsSlavePortLinked()) {
        std::unique_ptr<VyraVideoOutMultiPic> empty(new VyraVideoOutMultiPic());
        int ret = VyraVideoVoSetSrc(voEngine, empty.get());
        if (ret != 0) {
            SLAVE_LOG(ERROR, "OnStop", "VyraVideoVoSetSrc failed[%d]", ret);
        }
        CloseSlavePort();
    }
    return DisplayControl::OnStop(stream);
}

int SlaveDisplayControl::ClearDisplay()
{
    if (ControlStatus() != CONTROL_RUNNING) {
        SLAVE_LOG(ERROR, "ClearDisplay", "display is not running!");
        return -1;
    }
    std::unique_ptr<VyraVideoOutMultiPic> empty(new VyraVideoOutMultiPic());
    int ret = VyraVideoVoSetSrc(voEngine, empty.get());
    if (ret != 0) {
        SLAVE_LOG(ERROR, "ClearDisplay", "VyraVideoVoSetSrc failed[%d]", ret);
        return -1;
    }
    SLAVE_LOG(INFO, "ClearDisplay", "Clear display succeed engNo = %u", voEngine);
    return 0;
}

int SlaveDisplayControl::SetFormat(const DisplayFormat &format)
{
    (void)DisplayControl::SetFormat(format);
    return SubmitSlaveDisplay();
}

int SlaveDisplayControl::SetScaleMode(uint32_t mode)
{
    uint32_t wanted = mode != 0 ? 1u : 0u;
    if (slaveVoParam.scaleMode == wanted) {
        SLAVE_LOG(INFO, "SetScaleMode", "same scale mode, no need to update[%u]", voEngine);
        return 0;
    }
    slaveVoParam.scaleMode = wanted;
    int ret = VyraVideoVoSetParam(voEngine, &slaveVoParam);
    if (ret != 0) {
        SLAVE_LOG(ERROR, "SetScaleMode", "VyraVideoVoSetParam error[%#x]!", static_cast<unsigned>(ret));
        return -1;
    }
    SLAVE_LOG(INFO, "SetScaleMode", "update scale mode[%d] engine[%u]", static_cast<int>(wanted), voEngine);
    return 0;
}

void SlaveDisplayControl::EnableHalfScreen(bool) {}

int SlaveDisplayControl::TriggerSubmit(const VyraVideoOutMultiPic &multiPic)
{
    int ret = VyraVideoVoSetSrc(voEngine, &multiPic);
    if (ret != 0) {
        SLAVE_LOG(ERROR, "TriggerSubmit", "VyraVideoVoSetSrc %u failed:%d", voEngine, ret);
        return -1;
    }
    return 0;
}

bool SlaveDisplayControl::IsFullScreen(const DisplayRect &rect)
{
    return static_cast<uint32_t>(rect.w) == kFullWidth && static_cast<uint32_t>(rect.h) == kFullHeight;
}

int SlaveDisplayControl::GetVideoViewParam(DisplayViewParam &view, VyraVideoSubPicFullParam &subPic)
{
    return DisplayControl::GetVideoViewParam(view, subPic);
}

int SlaveDisplayControl::CalScaleParam(const DisplayViewParam &in, DisplayViewParam &out)
{
    static_cast<Parameters &>(out) = static_cast<const Parameters &>(in);
    in.CopyTo(out);
    PortInfo *port = Port();
    if (port == nullptr) {
        SLAVE_LOG(ERROR, "CalScaleParam", "no such id[%u] device info", GetDeviceId());
        return -1;
    }
    uint32_t virt = port->GetVirtualFormat().width;
    if (virt == 0) {
        SLAVE_LOG(ERROR, "CalScaleParam", "device[%u] is not ready", GetDeviceId());
        return -1;
    }
    int64_t k = static_cast<int64_t>(kFullWidth / virt);
    // In 64 bits so that a large value cannot overflow on the way; the result is the 32-bit one.
    out.rect.x = static_cast<int32_t>(k * in.rect.x);
    out.rect.y = static_cast<int32_t>(k * in.rect.y);
    out.rect.w = static_cast<int32_t>(k * in.rect.w);
    out.rect.h = static_cast<int32_t>(k * in.rect.h);
    return 0;
}

int SlaveDisplayControl::GetVirtualPort()
{
    PortInfo *own = Port();
    if (own == nullptr) {
        SLAVE_LOG(ERROR, "GetVirtualPort", "no such id[%u] device info", GetDeviceId());
        return -1;
    }
    virIn = own->GetPCIEPort();
    if (IMedia::GetMedia(static_cast<int>(DEVICE_HDMI_IN)) == nullptr) {
        SLAVE_LOG(ERROR, "GetVirtualPort", "Get hdmi camera failed!");
        return -1;
    }
    IMediaDevice *hdmiIn = DeviceOf(DEVICE_HDMI_IN);
    if (hdmiIn == nullptr) {
        SLAVE_LOG(ERROR, "GetVirtualPort", "Get hdmi camera device failed!");
        return -1;
    }
    PortInfo *input = hdmiIn->GetDevicePortByVideo(virIn);
    if (input == nullptr) {
        SLAVE_LOG(ERROR, "GetVirtualPort", "get phyport[%u] info failed", virIn);
        return -1;
    }
    virOut = input->GetPCIEPort();
    SLAVE_LOG(INFO, "GetVirtualPort", "virIn[%u], virOut[%u]", virIn, virOut);
    return 0;
}

int SlaveDisplayControl::OpenVirtualPort()
{
    InvokeNote note(kFile, "OpenVirtualPort", __LINE__, kNoteLimitMs);
    int ret = VyraVideoVoOpen(virOut, &voEngine);
    if (ret != 0) {
        SLAVE_LOG(ERROR, "OpenVirtualPort", "VyraVideoVoOpen error[%#x]!", static_cast<unsigned>(ret));
        return -1;
    }
    ret = VyraVideoVoGetParam(voEngine, &slaveVoParam);
    if (ret != 0) {
        SLAVE_LOG(ERROR, "OpenVirtualPort", "VyraVideoVoGetParam error[%#x]!", static_cast<unsigned>(ret));
    }
    UpdateVoParam(slaveVoParam);
    ret = VyraVideoVoSetParam(voEngine, &slaveVoParam);
    if (ret != 0) {
        SLAVE_LOG(ERROR, "OpenVirtualPort", "VyraVideoVoSetParam error[%#x]!", static_cast<unsigned>(ret));
        return -1;
    }
    ret = VyraVideoVoStart(voEngine);
    if (ret != 0) {
        SLAVE_LOG(ERROR, "OpenVirtualPort", "VyraVideoVoStart error[%#x]!", static_cast<unsigned>(ret));
        return -1;
    }
    ret = VyraVideoViOpen(virIn, &viEngine);
    if (ret != 0) {
        SLAVE_LOG(ERROR, "OpenVirtualPort", "VyraVideoViOpen failed. ret:0x%x.", static_cast<unsigned>(ret));
        return -1;
    }
    VyraVideoInPortParam input{};
    if (VyraVideoViGetParam(viEngine, &input) != 0) {
        SLAVE_LOG(ERROR, "OpenVirtualPort", "vi get param error");
        return -1;
    }
    if (VyraVideoViSetParam(viEngine, &input) != 0) {
        SLAVE_LOG(ERROR, "OpenVirtualPort", "VyraVideoViSetParam error");
        return -1;
    }
    if (VyraVideoViStart(viEngine) != 0) {
        return -1;
    }
    return 0;
}

int SlaveDisplayControl::SubmitSlaveDisplay()
{
    std::unique_ptr<VyraVideoOutMultiPic> record(new VyraVideoOutMultiPic());
    (void)FillInputSource(*record, virIn);
    int ret = VyraVideoVoSetSrc(static_cast<uint32_t>(EngineNo()), record.get());
    if (ret != 0) {
        SLAVE_LOG(ERROR, "SubmitSlaveDisplay", "VyraVideoVoSetSrc failed[%d]", ret);
        return -1;
    }
    return 0;
}

int SlaveDisplayControl::HandleVirtualPort()
{
    if (GetVirtualPort() != 0) {
        SLAVE_LOG(ERROR, "HandleVirtualPort", "GetVirtualPort failed[%d]", -1);
        return -1;
    }
    if (OpenVirtualPort() != 0) {
        SLAVE_LOG(ERROR, "HandleVirtualPort", "OpenVirtualPort failed[%d]", -1);
        return -1;
    }
    return SubmitSlaveDisplay();
}

bool SlaveDisplayControl::IsSlavePortLinked()
{
    IMediaDevice *hdmiOut = DeviceOf(DEVICE_HDMI_OUT);
    if (hdmiOut == nullptr) {
        return false;
    }
    for (PortInfo *port : hdmiOut->GetDevicePort()) {
        if (port != nullptr && port->IsSlavePort() && port->GetLinkState() == PortInfo::LINK_UP) {
            return true;
        }
    }
    return false;
}

void SlaveDisplayControl::CloseSlavePort()
{
    InvokeNote note(kFile, "CloseSlavePort", __LINE__, kNoteLimitMs);
    int ret = VyraVideoViStop(viEngine);
    if (ret != 0) {
        SLAVE_LOG(ERROR, "CloseSlavePort", "slave VyraVideoViStop error[%#x]!", static_cast<unsigned>(ret));
    }
    (void)VyraVideoViClose(viEngine);
    ret = VyraVideoVoStop(voEngine);
    if (ret != 0) {
        SLAVE_LOG(ERROR, "CloseSlavePort", "master VyraVideoVoStop error[%#x]!", static_cast<unsigned>(ret));
    }
    (void)VyraVideoVoClose(voEngine);
}
