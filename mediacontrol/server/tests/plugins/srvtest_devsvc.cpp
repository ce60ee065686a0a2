// The plug-in of the device-service tests: the wired-source, video-source, presentation-source
// and virtual-input media, standing in for the modules that provide them, following a script
// and recording what the server called.
#include <memory>

#include "media.h"
#include "media_absent_interfaces.h"
#include "media_device.h"
#include "media_module.h"
#include "srvtest_devsvc.h"
#include "srvtest_plugin_common.h"
#include "virtual_image_interface.h"
#include "virtual_image_manager_interface.h"
#include "wired_source_manager_interface.h"

namespace {

SrvTestDevSvcScript &Script()
{
    static SrvTestDevSvcScript *script = new SrvTestDevSvcScript();  // lives past every reload
    return *script;
}

int Note(const std::string &call)
{
    return Script().Note(call);
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// A media object whose interface is itself unless the script withholds it. (The parameter is
// not named Interface: that name of a base of Media would hide it.)
template <typename Api> class ScriptedMedia : public Media, public Api {
public:
    ScriptedMedia(uint32_t type, const char *name) : Media(static_cast<int>(type), name) {}
    void *Interfaces() override
    {
        return Script().HasInterface(static_cast<uint32_t>(Type())) ? static_cast<Api *>(this) : nullptr;
    }
};

class WiredSourceMedia : public ScriptedMedia<WiredSourceManagerInterface> {
public:
    WiredSourceMedia() : ScriptedMedia(kDeviceWiredSource, "wired_source_test") {}
    void SetSourceDevice(uint32_t, PortInfo *) override {}
    PortInfo *GetSourceDevice(uint32_t) override { return nullptr; }
    std::vector<PortInfo *> GetAvailablePortList(uint32_t) override { return {}; }
    std::vector<PortInfo *> GetSourcePortList(uint32_t sourceType) override
    {
        Note("portlist " + Hex(sourceType));
        std::vector<std::pair<uint32_t, uint32_t>> wanted;
        {
            std::lock_guard<std::mutex> guard(Script().lock);
            wanted = Script().wiredPorts;
        }
        // The ports of the previous list are no longer used by the caller.
        ports_.clear();
        std::vector<PortInfo *> list;
        for (const auto &port : wanted) {
            ports_.push_back(std::make_unique<PortInfo>(port.first));
            ports_.back()->UpdateDeviceInfo("{\"videoPort\":" + std::to_string(port.second) + "}");
            list.push_back(ports_.back().get());
        }
        return list;
    }
    void OccupyConfiguredPorts() override {}
    void SetDefaultSourcePort(uint32_t, uint32_t) override {}
    void NotifySourceIfUnconfigured(uint32_t) override {}
    void ReleasePort(uint32_t, PortInfo *) override {}

private:
    std::vector<std::unique_ptr<PortInfo>> ports_;
};

class VideoSourceMedia : public ScriptedMedia<VideoSourceManagerInterface> {
public:
    VideoSourceMedia() : ScriptedMedia(kDeviceVideoSource, "video_source_test") {}
    int OnLogicLinkStateChange(int32_t state) override { return Note("linkstate " + std::to_string(state)); }
    int VideoSourceUpdate(uint32_t deviceId) override { return Note("sourceupdate " + Hex(deviceId)); }
    PortInfo *GetCurSourceInfo() override { return nullptr; }
};

class PresentationSourceMedia : public ScriptedMedia<PresentationSourceInterface> {
public:
    PresentationSourceMedia() : ScriptedMedia(kDevicePresentationSource, "presentation_source_test") {}
    void UpdatePresentationSource(uint32_t deviceId) override { Note("presentation " + Hex(deviceId)); }
    void AuxSourceDelayNotify(uint32_t from, uint32_t to) override { Note("auxdelay " + Hex(from) + " " + Hex(to)); }
    void SetCallStatus(int32_t status) override { Note("callstatus " + std::to_string(status)); }
};

class VirtualImageMedia : public ScriptedMedia<VirtualImageManagerInterface> {
public:
    VirtualImageMedia() : ScriptedMedia(kDeviceVirtualIn, "virtual_image_test") {}
    int VerifyImage(const char *image, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6,
                    uint32_t a7) override
    {
        std::string call = "verify " + std::string(image);
        for (uint32_t value : {a1, a2, a3, a4, a5, a6, a7}) {
            call += " " + std::to_string(value);
        }
        return Note(call);
    }
};

class ScriptMedia : public Media {
public:
    ScriptMedia() : Media(static_cast<int>(kSrvTestDevSvcScriptType), "srvtest device service script") {}
    void *Interfaces() override { return &Script(); }
};

const uint32_t kTypes[] = {kSrvTestDevSvcScriptType, kDeviceWiredSource, kDeviceVideoSource,
                           kDevicePresentationSource, kDeviceVirtualIn};

} // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    for (uint32_t type : kTypes) {
        types->push_back(type);
    }
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    Script().Reset();
    Parameters params(info->queueServerName);
    Media::RegisterMedia(*new ScriptMedia(), params);
    Media::RegisterMedia(*new WiredSourceMedia(), params);
    Media::RegisterMedia(*new VideoSourceMedia(), params);
    Media::RegisterMedia(*new PresentationSourceMedia(), params);
    Media::RegisterMedia(*new VirtualImageMedia(), params);
    for (uint32_t type : kTypes) {
        info->registeredTypes.push_back(type);
    }
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    SrvTestUnloadType(type);
}
