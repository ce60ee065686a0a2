// The plug-in of the observer tests: devices that raise observer operations the way the real
// device, codec and channel plug-ins do.
#include <vector>

#include "media_absent_interfaces.h"
#include "media_device.h"
#include "media_module.h"
#include "srvtest_observers.h"
#include "srvtest_plugin_common.h"
#include "virtual_image_interface.h"

namespace {

// One script serves the whole plug-in: the media below read their answers from it under its lock,
// and the load entry puts the functions the tests call into it. As a function-local static it is
// built on first use and keeps one address, so the pointer handed out by ScriptMedia stays the
// same.
SrvTestObserverScript &Script()
{
    static SrvTestObserverScript script;
    return script;
}

class ScriptMedia : public Media {
public:
    ScriptMedia() : Media(static_cast<int>(kSrvTestObserverScriptType), "srvtest observer script") {}
    // The pointer travels as void, so the receiver has to cast it back to exactly
    // SrvTestObserverScript.
    void *Interfaces() override { return &Script(); }
};

class PortMedia : public MediaDevice {
public:
    PortMedia(uint32_t type, const char *name) : MediaDevice(static_cast<int>(type), name) {}
    std::string SerializePluginNotifyInfo(unsigned) override
    {
        // The returned string is copied before the guard is released, so a test may change the
        // text between calls from another thread.
        std::lock_guard<std::mutex> guard(Script().lock);
        return Script().plugText;
    }
    std::string SerializeResolutionNotifyInfo(unsigned) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        return Script().resolutionText;
    }
};

class SourceControl : public SrvTestControl {
public:
    using SrvTestControl::SrvTestControl;
};

class VideoSourceMedia : public Media, public VideoSourceInterface {
public:
    VideoSourceMedia() : Media(static_cast<int>(kDeviceVideoSource), "video_source_test") {}
    // The cast comes before the conversion to void because VideoSourceInterface is a second base
    // and may sit at another address than the object itself; a receiver casting back to the
    // interface needs that address.
    void *Interfaces() override { return static_cast<VideoSourceInterface *>(this); }
    MediaControl *CreateControl(unsigned) override { return new SourceControl(*this); }
    // Pairs with the new in CreateControl.
    void DestoryControl(MediaControl &control) override { delete &control; }
    PortInfo *GetCurSourceInfo() override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        // The lock covers reading the pointer, not the PortInfo behind it; whoever sets mainSource
        // keeps ownership and must keep the object alive while it is in use.
        return Script().mainSource;
    }
    int OnLogicLinkStateChange(int) override { return 0; }
    int VideoSourceUpdate(uint32_t) override { return 0; }
};

class VirtualInMedia : public Media, public IVirtualImageManager {
public:
    VirtualInMedia() : Media(static_cast<int>(kDeviceVirtualIn), "virtual_in_test") {}
    void *Interfaces() override { return static_cast<IVirtualImageManager *>(this); }
    int SetVirtualImage(MediaControl *, VirtualImageRequest &) override { return -1; }
    std::vector<uint32_t> GetStreamsBySourceDeviceId(uint32_t) override { return {}; }
    MediaControl *GetVirtualControl(int32_t) override { return nullptr; }
    int32_t GetImageTypeByDeviceId(uint32_t) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        return Script().imageType;
    }
    int VerifyImage(const char *, const VyraVideoImageRequirement &) override { return 0; }
};

// Both the query and the load entry report this list, so it has to match what load registers. The
// video source and virtual input are left out because they come and go at a test's request.
const uint32_t kTypes[] = {kSrvTestObserverScriptType, 0x10e0000, 0x10f0000, kDeviceUvcOut, 0x1010000,
                           0x1030000, 0x1060000, 0x1180000, 0x3000000, 0x2020000};

void AddVideoSource()
{
    Parameters params;
    auto *source = new VideoSourceMedia();
    Media::RegisterMedia(*source, params);
    (void)source->OpenControlById(kSrvTestVideoSourceId);
    Media::RegisterMedia(*new VirtualInMedia(), params);
}

void RemoveVideoSource()
{
    Media *source = Media::GetRegisterMedia(static_cast<int>(kDeviceVideoSource));
    if (source != nullptr) {
        // The controls are closed while their media is still registered, before its shutdown.
        for (IMediaControl *control : source->GetController()) {
            source->CloseControl(*control);
        }
        source->Shutdown();
    }
    Media *images = Media::GetRegisterMedia(static_cast<int>(kDeviceVirtualIn));
    if (images != nullptr) {
        images->Shutdown();
    }
}

// Returns -1 when no media is found and leaves *thread untouched; 0 means the media exists but has
// no observer of that kind.
int Raise(uint32_t type, uint32_t kind, const std::function<void(Observer<IMedia> &)> &call, std::thread::id *thread)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    if (media == nullptr) {
        return -1;
    }
    int called = 0;
    std::thread worker([&] {
        std::vector<Observer<IMedia> *> observers;
        {
            // The list is copied under the subject lock and walked after its release, so other
            // threads can take that lock while the callbacks run.
            std::lock_guard<std::recursive_mutex> guard(media->SubjectMutex());
            observers = media->GetObservers();
        }
        for (Observer<IMedia> *observer : observers) {
            if (observer->kind == kind) {
                call(*observer);
                ++called;
            }
        }
    });
    // The id is read before the join, since a joined thread only gives the empty id.
    if (thread != nullptr) {
        *thread = worker.get_id();
    }
    // Joining also makes the plain counter and the captured references valid to use: the worker is
    // finished before called is read.
    worker.join();
    return called;
}
} // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    types->assign(std::begin(kTypes), std::end(kTypes));
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    // The functions are set before ScriptMedia is registered, so a test that finds the script
    // through it never sees them null.
    Script().raise = Raise;
    Script().addVideoSource = AddVideoSource;
    Script().removeVideoSource = RemoveVideoSource;
    Parameters params(info->queueServerName);
    Media::RegisterMedia(*new ScriptMedia(), params);
    Media::RegisterMedia(*new Media(0x10e0000, "mic_test"), params);
    Media::RegisterMedia(*new Media(0x10f0000, "speaker_test"), params);
    Media::RegisterMedia(*new Media(static_cast<int>(kDeviceUvcOut), "uvc_out_test"), params);
    Media::RegisterMedia(*new PortMedia(0x1010000, "camera_test"), params);
    Media::RegisterMedia(*new PortMedia(0x1030000, "hdmi_in_test"), params);
    Media::RegisterMedia(*new PortMedia(0x1060000, "display_test"), params);
    Media::RegisterMedia(*new PortMedia(0x1180000, "usb_in_test"), params);
    Media::RegisterMedia(*new Media(0x3000000, "rtp_test"), params);
    Media::RegisterMedia(*new Media(0x2020000, "video_enc_test"), params);
    for (uint32_t type : kTypes) {
        info->registeredTypes.push_back(type);
    }
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    // Only the script type triggers this, so the two media missing from kTypes go down once with
    // the script. The type itself then takes the media branch of SrvTestUnloadType: 0x7E30000 >>
    // 24 is 7, not 4.
    if (type == kSrvTestObserverScriptType) {
        RemoveVideoSource();
    }
    SrvTestUnloadType(type);
}
