// The device plug-in of the server tests: microphone, speaker and camera media, the controls
// that take device parameters inside a stream (whiteboard, AI output, virtual input, external
// capture, transfer), all following a script and recording what the server called.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "display_control_interface.h"
#include "external_capture_interface.h"
#include "media_absent_interfaces.h"
#include "media_device.h"
#include "media_module.h"
#include "mic_manager_interface.h"
#include "speaker_manager_interface.h"
#include "srvtest_devices.h"
#include "srvtest_plugin_common.h"
#include "video_decin_interface.h"
#include "virtual_camera_out_interface.h"
#include "virtual_image_interface.h"

namespace {

// Allocated on first use and never deleted, so the address ScriptMedia hands to the tests stays
// good while media come and go. A load clears the object in place with Reset() instead of making
// another.
SrvTestDeviceScript &Script()
{
    static SrvTestDeviceScript *script = new SrvTestDeviceScript();  // lives past every reload
    return *script;
}

// Records a call and gives the scripted answer for its first word: "image /a.png" looks up
// results["image"] and yields 0 when there is no such entry. It takes the script's lock, which is
// not recursive, so no caller may hold that lock. CaptureControl also passes this function on as a
// callback.
int Note(const std::string &call)
{
    return Script().Note(call);
}

// Takes the lock itself, so InfoOf() and the SerializeInfo(id) methods built on it must be called
// without it.
bool EmptyInfo(uint32_t id)
{
    std::lock_guard<std::mutex> guard(Script().lock);
    const auto &empty = Script().emptyInfo;
    return std::find(empty.begin(), empty.end(), id) != empty.end();
}

// Id 5 gives {"id":5}, or an empty string once the test has put 5 into emptyInfo. The id is
// written in decimal.
std::string InfoOf(uint32_t id)
{
    return EmptyInfo(id) ? std::string() : "{\"id\":" + std::to_string(id) + "}";
}


// Control must be constructible from an IMedia reference. The id given to CreateControl is
// ignored: each call makes a fresh Control on the heap, and DestoryControl frees it.
template <typename Control> class ControlMedia : public Media {
public:
    ControlMedia(uint32_t type, const char *name) : Media(static_cast<int>(type), name) {}
    MediaControl *CreateControl(unsigned) override { return new Control(*this); }
    // The method name is spelled as the base class declares it; override would not compile with
    // another spelling.
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// Parameters go round in a circle: the server gets an object from CreateDeviceParam(), fills it
// and brings it back to ApplyDeviceParam(), where its text becomes part of the noted call.
class WhiteboardControl : public SrvTestControl, public WhiteboardInterface {
public:
    explicit WhiteboardControl(IMedia &media) : SrvTestControl(media) {}
    // The cast matters because of the two bases: the interface part usually lies at another
    // address than the control, and void* forgets the type. The receiver has to cast back to
    // exactly WhiteboardInterface*. The other Interfaces() methods of controls and media here
    // follow the same rule.
    void *Interfaces() override { return static_cast<WhiteboardInterface *>(this); }
    std::unique_ptr<Parameters> CreateDeviceParam() override { return std::make_unique<SrvTestTextParams>(); }
    int ApplyDeviceParam(Parameters &params) override
    {
        // The downcast is unchecked, so params must be an object that CreateDeviceParam() made.
        return Note("wbapply " + static_cast<SrvTestTextParams &>(params).text);
    }
};

// Both setters return what the script holds for their word. With results["airate"] = -1,
// SetAiOutFrameRate(30) records "airate 30" and returns -1, while SetAiQueue still returns 0.
class AiOutControl : public SrvTestControl, public AiOutInterface {
public:
    explicit AiOutControl(IMedia &media) : SrvTestControl(media) {}
    void *Interfaces() override { return static_cast<AiOutInterface *>(this); }
    int SetAiQueue(uint32_t queueId) override { return Note("aiqueue " + std::to_string(queueId)); }
    int SetAiOutFrameRate(uint32_t frameRate) override { return Note("airate " + std::to_string(frameRate)); }
};

// The controls of the video inputs (camera, HDMI) are captures.
class CaptureControl : public SrvTestCapture {
public:
    // Handing over the free function Note makes the shared capture class record into this
    // plug-in's script and take its answers from there.
    explicit CaptureControl(IMedia &media) : SrvTestCapture(media, Note) {}
};

class TransferControl : public SrvTestControl, public TransferInterface {
public:
    explicit TransferControl(IMedia &media) : SrvTestControl(media) {}
    void *Interfaces() override { return static_cast<TransferInterface *>(this); }
    // The output is written only when the scripted result is 0; after a failure the caller's
    // queueId keeps its old value.
    int GetQueueId(uint32_t &queueId) override
    {
        int result = Note("transfer");
        if (result == 0) {
            queueId = Script().queueId;
        }
        return result;
    }
};

// Setting an image and setting its source device are scripted apart, since the lookup takes the
// whole first word: "imagesource 5" does not match an entry for "image". The source setter returns
// nothing, so its scripted answer is dropped.
class VirtualImageControl : public SrvTestControl, public IVirtualImage {
public:
    explicit VirtualImageControl(IMedia &media) : SrvTestControl(media) {}
    void *Interfaces() override { return static_cast<IVirtualImage *>(this); }
    uint32_t GetSourceDeviceId() override { return 0; }
    void SetSourceDeviceId(uint32_t id) override { (void)Note("imagesource " + std::to_string(id)); }
    int32_t GetImageType() override { return 0; }
    int SetVirtualImage(const VirtualImageRequest &request) override { return Note("image " + request.path); }
    MediaControl *GetSource() override { return nullptr; }
};

// Its controls come from ControlMedia; the object adds only the manager interface on the media
// itself.
class ExternalCaptureMedia : public ControlMedia<CaptureControl>, public IExternalCaptureManager {
public:
    ExternalCaptureMedia() : ControlMedia(kDeviceExternalCapture, "external_capture_test") {}
    void *Interfaces() override { return static_cast<IExternalCaptureManager *>(this); }
    // The callback is neither kept nor called, and the call leaves no record.
    void SetVideoCallback(uint32_t, void *) override {}
};

// The camera: its controls take a queue id, its device part lists the scripted ports.
class CameraMedia : public ControlMedia<CaptureControl>, public IMediaDevice {
public:
    CameraMedia() : ControlMedia(kDeviceCamera, "camera_test") {}
    IMediaDevice *DeviceInterface() override { return this; }
    // Each call frees the ports of the call before it, so pointers from an earlier list must not
    // be used any more. With cameraPorts {3, 0, 4} the list is port 3, a null pointer, port 4: a
    // null keeps its place in the order.
    std::vector<PortInfo *> GetDevicePort() const override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        ports_.clear();
        std::vector<PortInfo *> out;
        for (uint32_t id : Script().cameraPorts) {
            if (id == 0) {
                out.push_back(nullptr);
                continue;
            }
            // The vector owns each port through a pointer, so its growth moves the owners but not
            // the ports, and addresses already in the list stay valid.
            ports_.push_back(std::make_unique<PortInfo>(id));
            out.push_back(ports_.back().get());
        }
        return out;
    }
    // Lookups by id or by video port find nothing, even for a port that GetDevicePort() has just
    // listed.
    PortInfo *GetDevicePortById(unsigned) const override { return nullptr; }
    PortInfo *GetDevicePortByVideo(unsigned) const override { return nullptr; }
    void RefreshInfo() override {}
    void RecvPluginEvent(uintptr_t) override {}
    void RecvResolutionEvent(uintptr_t) override {}
    void OnRecvErrorEvent(unsigned, unsigned) override {}
    // The text goes out exactly as the test set it, without any check that it is JSON; after a
    // load it is empty.
    std::string SerializeInfo() override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        return Script().deviceInfo;
    }
    std::string SerializeInfo(unsigned deviceId) override { return InfoOf(deviceId); }
    std::string SerializePluginNotifyInfo(unsigned) override { return ""; }
    std::string SerializeResolutionNotifyInfo(unsigned) override { return ""; }
    void OnChipInitialized() override {}

private:
    // Mutable because GetDevicePort() is const yet has to replace the ports it owns.
    mutable std::vector<std::unique_ptr<PortInfo>> ports_;
};

// The ids, the mute state, the selected device and the information text follow the script. The
// remaining methods give fixed answers, and nothing called on this media is recorded.
class MicMedia : public Media, public MicManagerInterface {
public:
    MicMedia() : Media(static_cast<int>(kDeviceMic), "mic_test") {}
    void *Interfaces() override { return static_cast<MicManagerInterface *>(this); }
    int GetMicrophoneInfo(uint32_t, MicInfo &) override { return -1; }
    void GetDeviceIds(std::vector<uint32_t> &ids) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        // Appends and keeps the script's order: a caller passing {1} with micIds {2, 3} gets {1,
        // 2, 3}.
        ids.insert(ids.end(), Script().micIds.begin(), Script().micIds.end());
    }
    std::string SerializeInfo(uint32_t deviceId) override { return InfoOf(deviceId); }
    bool IsMicMute() override { return Script().micMute; }
    int SetMicMute(uint32_t, uint8_t) override { return 0; }
    int SetVolume(uint32_t) override { return 0; }
    int LocalLoop(uint32_t) override { return 0; }
    void NotifyEvent(uint32_t, const void *) override {}
    void RecvAudPortState(uint32_t, const void *) override {}
    void RecvMuteDetection(uint32_t, const void *) override {}
    void RecvHowling(uint32_t, const void *) override {}
    int32_t GetPortIdByName(const std::string &) override { return -1; }
    int32_t GetVirtualMicPortId(uint32_t) override { return -1; }
    void BusinessNotifyEvent(uint32_t, const void *) override {}
    void AcousticBaffleNotify(uint32_t, const void *) override {}
    void OnCallStatusChange(uint32_t) override {}
    uint32_t GetAudioSupportCap(uint32_t) override { return 0; }
    int SwitchSonnex(uint32_t, uint32_t, uint8_t) override { return 0; }
    int EnableDevice(uint32_t, uint8_t) override { return 0; }
    int ActivateDevice(uint32_t, uint8_t) override { return 0; }
    int ActivateDevice(const std::string &, uint8_t) override { return 0; }
    int SelectMic(uint32_t) override { return 0; }
    // Microphone and speaker share this one script value, so a test cannot select different ids
    // for them at the same time. It is -1 after a load.
    int32_t GetSelectedDeviceId() override { return Script().selected; }
    std::vector<MicInfo> GetMicInfoByType(uint32_t) override { return {}; }
    void RefreshAudioCapbility(uint32_t, uint8_t) override {}
    void SetProjectionCode(const std::string &) override {}
    void AudioProjectionFindNotify(uint32_t, const char *) override {}
    void ReloadMicInfo() override {}
    int SetAudioCallback(uint32_t, uint32_t, uint32_t, uint32_t, MicAudioCallback) override { return 0; }
    void ConnectToAndroid(const std::string &, uint8_t) override {}
    int SetEnableWakeRecord(uint32_t, uint32_t) override { return 0; }
    void WakeUpEventNotify(uint32_t, const void *) override {}
};

class SpeakerMedia : public Media, public SpeakerManagerInterface {
public:
    SpeakerMedia() : Media(static_cast<int>(kDeviceSpeaker), "speaker_test") {}
    void *Interfaces() override { return static_cast<SpeakerManagerInterface *>(this); }
    int32_t GetSpeakerInfo(uint32_t, SpeakerInfo &) override { return -1; }
    const std::map<uint32_t, SpeakerInfo> &GetSpeakerInfoMap() override
    {
        // The method returns a reference, so the empty map must outlive the call; being static, it
        // does.
        static const std::map<uint32_t, SpeakerInfo> none;
        return none;
    }
    void GetSpeakerIds(std::vector<uint32_t> &ids) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        ids.insert(ids.end(), Script().speakerIds.begin(), Script().speakerIds.end());
        // Sorts the whole vector, including what the caller already had in it: {9} with speakerIds
        // {7, 3} becomes {3, 7, 9}. The microphone list is not sorted.
        std::sort(ids.begin(), ids.end());
    }
    std::string SerializeInfo(uint32_t deviceId) override { return InfoOf(deviceId); }
    int32_t PlayCompound(int32_t, int32_t, const std::string &) override { return 0; }
    int32_t StopCompound() override { return 0; }
    int32_t SetSpeakerMute(uint32_t, bool, bool) override { return 0; }
    int32_t SetVolume(int32_t, uint32_t) override { return 0; }
    int32_t SetAudioAuxEnable(int32_t, int32_t, int32_t) override { return 0; }
    void RecvAudPortState(uint32_t, const AudPortState &) override {}
    void OnAudioEvent(uint32_t, const void *) override {}
    int32_t GetDiagnoseStatus() override { return 0; }
    int32_t OnAudioEngineConnect(const AudLinkInfo &) override { return 0; }
    int32_t GetPortIdByName(const std::string &) override { return -1; }
    void LoadAudio() override {}
    int32_t EnableDevice(uint32_t, bool) override { return 0; }
    int32_t ActivateDevice(uint32_t, bool) override { return 0; }
    int32_t SelectSpeaker(uint32_t) override { return 0; }
    int32_t GetSelectedDeviceId() override { return Script().selected; }
    void SwitchSubmixSources(const std::set<uint32_t> &, bool) override {}
    void SwitchSubmixSource(uint32_t, bool) override {}
    // Reports failure and leaves the caller's list as it was.
    int32_t GetSpeakerModeInfoList(std::vector<SpeakerModeInfo> &) override { return -1; }
    int32_t SetSpeakeOutputMode(int32_t, int32_t) override { return 0; }
    void OnAudioServerStart() override {}
    int32_t GetChrStatistics(AudioDevParam &) override { return -1; }
};

// The display control of the screen's output port: records what it applies.
class DisplayControl : public SrvTestControl, public IDisplayControl {
public:
    explicit DisplayControl(IMedia &media) : SrvTestControl(media) {}
    void *Interfaces() override { return static_cast<IDisplayControl *>(this); }
    uint32_t RequestParamId() override { return 0; }
    bool IsParamIdValid(uint32_t) override { return false; }
    int SetParam(uint32_t, const DisplayViewParam &) override { return 0; }
    const DisplayViewParam *GetParam(uint32_t) override { return nullptr; }
    void FreeParamId(uint32_t) override {}
    // The hook runs first and without the script's lock, so it may call Note() or Calls() without
    // blocking itself. Whatever it notes stands before "submit" in the record, and a result it
    // sets for "submit" already counts for this call.
    int SubmitDisplay() override
    {
        // The hook is null after a load, and then the submit is only recorded.
        if (Script().onSubmit != nullptr) {
            Script().onSubmit();
        }
        return Note("submit");
    }
    int FreezeDisplay(bool) override { return 0; }
    int ClearDisplay() override { return 0; }
    int ClearDisplay(uint32_t) override { return 0; }
    int SetFormat(const DisplayFormat &) override { return 0; }
    int SetScaleMode(uint32_t) override { return 0; }
    int GetCurrentFormat(DisplayFormat &) override { return 0; }
    uint32_t GetEngine() override { return 0; }
    uint32_t GetPhyPort() override { return 0; }
    uint64_t GetVirtualFormat() override { return 0; }
    void SetIsSupportMemc(bool) override {}
    bool IsSupportMemc() override { return false; }
    void EnableHalfScreen(bool) override {}
    void EnableByomSr(bool) override {}
    bool IsSupportMemc(uint32_t) override { return false; }
};

// The screen: one output port with video port 0, its display control open.
class ScreenMedia : public MediaDevice {
public:
    // The load opens the display control by this same id, so port and control belong together
    // through the constant.
    static constexpr uint32_t kPortDevice = kDeviceScreen | 1u;
    ScreenMedia() : MediaDevice(static_cast<int>(kDeviceScreen), "screen_test")
    {
        // The port is added in the constructor so that it exists before the media is registered
        // and before the load opens the control on it.
        PortInfo *port = AddDevicePort(kPortDevice);
        port->SetIsOutput(true);
        port->UpdateDeviceInfo("{\"videoPort\": 0}");
    }
    MediaControl *CreateControl(unsigned) override { return new DisplayControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// Only the default image is recorded, as "camout " and the path; the format is ignored.
class CamOutControl : public SrvTestControl, public IVirtualCameraOut {
public:
    explicit CamOutControl(IMedia &media) : SrvTestControl(media) {}
    void *Interfaces() override { return static_cast<IVirtualCameraOut *>(this); }
    void SetFormat(MediaResolution, uint32_t) override {}
    int SetCamOutDefaultImage(const std::string &path) override { return Note("camout " + path); }
};

class VideoSourceControl : public SrvTestControl, public VideoSourceControlInterface {
public:
    explicit VideoSourceControl(IMedia &media) : SrvTestControl(media) {}
    void *Interfaces() override { return static_cast<VideoSourceControlInterface *>(this); }
    int SetCaptureResolution(uint32_t width, uint32_t height) override
    {
        // The lookup word is "source", not "resolution": 1920 by 1080 records "source resolution
        // 1920x1080" and returns results["source"].
        return Note("source resolution " + std::to_string(width) + "x" + std::to_string(height));
    }
    MediaControl *GetCurrentSourceControl() override { return nullptr; }
};

class DecInMedia : public Media, public VideoDecInInterface {
public:
    DecInMedia() : Media(static_cast<int>(kDeviceVideoDecIn), "decin_test") {}
    void *Interfaces() override { return static_cast<VideoDecInInterface *>(this); }
    // The same value for every argument, and the query is not recorded.
    uint32_t GetDeviceId(uint32_t) override { return 0xFFFFFFFFu; }
    int FreezeDecoder(uint32_t engine, bool isFreeze, bool isIFrameDefreeze) override
    {
        // The flags are written as 1 or 0: engine 2 with freeze on and the second flag off gives
        // "freeze 2 1 0".
        return Note("freeze " + std::to_string(engine) + " " + std::to_string(isFreeze) + " " +
                    std::to_string(isIFrameDefreeze));
    }
};

// This is how a test reaches the script: it looks up the media of this type and casts Interfaces()
// back to SrvTestDeviceScript*.
class ScriptMedia : public Media {
public:
    ScriptMedia() : Media(static_cast<int>(kSrvTestDeviceScriptType), "srvtest device script") {}
    void *Interfaces() override { return &Script(); }
};

// The query and the load both report this list, so a type added here needs its RegisterMedia()
// call in the load, and the other way round. The bare number is the type the load uses for
// "hdmi_in_test".
const uint32_t kTypes[] = {kSrvTestDeviceScriptType, kDeviceWhiteboard, kDeviceAiOut,     kDeviceCamera,
                           kDeviceTransfer,          kDeviceVirtualIn,  kDeviceExternalCapture, kDeviceMic,
                           kDeviceSpeaker,           kDeviceScreen,     0x1030000,        kDeviceVirtualCameraOut,
                           kDeviceVideoDecIn,        kDeviceVideoSource};

} // namespace

// Only names the types; no media is created and the script is left alone.
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    for (uint32_t type : kTypes) {
        types->push_back(type);
    }
}

// The media are created with new and passed on by reference; nothing here keeps a pointer to them,
// and they are given up type by type through the unload function.
MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    // Comes before the first registration, so calls that arrive during the load are kept in the
    // record. Anything a test puts into the script before a load is lost.
    Script().Reset();
    Parameters params(info->queueServerName);
    Media::RegisterMedia(*new ScriptMedia(), params);
    Media::RegisterMedia(*new ControlMedia<WhiteboardControl>(kDeviceWhiteboard, "whiteboard_test"), params);
    Media::RegisterMedia(*new ControlMedia<AiOutControl>(kDeviceAiOut, "ai_out_test"), params);
    Media::RegisterMedia(*new CameraMedia(), params);
    Media::RegisterMedia(*new ControlMedia<TransferControl>(kDeviceTransfer, "transfer_test"), params);
    Media::RegisterMedia(*new ControlMedia<VirtualImageControl>(kDeviceVirtualIn, "virtual_in_test"), params);
    Media::RegisterMedia(*new ExternalCaptureMedia(), params);
    Media::RegisterMedia(*new MicMedia(), params);
    Media::RegisterMedia(*new SpeakerMedia(), params);
    // Kept in a variable because its display control can be opened only once the media is
    // registered.
    auto *screen = new ScreenMedia();
    Media::RegisterMedia(*screen, params);
    (void)screen->OpenControlById(ScreenMedia::kPortDevice);
    Media::RegisterMedia(*new ControlMedia<CaptureControl>(0x1030000, "hdmi_in_test"), params);
    Media::RegisterMedia(*new ControlMedia<CamOutControl>(kDeviceVirtualCameraOut, "cam_out_test"), params);
    Media::RegisterMedia(*new DecInMedia(), params);
    Media::RegisterMedia(*new ControlMedia<VideoSourceControl>(kDeviceVideoSource, "video_source_test"), params);
    for (uint32_t type : kTypes) {
        info->registeredTypes.push_back(type);
    }
    return 0;
}

// Handles one type per call. For the screen the order counts: its controls are closed while the
// media that must destroy them still exists.
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    // The screen's display control is the plug-in's own: closed before the screen goes.
    Media *screen = type == kDeviceScreen ? Media::GetRegisterMedia(static_cast<int>(type)) : nullptr;
    // A null, or an object that reports another type than the one asked for, is passed over, so
    // only the screen's own controls are closed.
    if (screen != nullptr && screen->Type() == static_cast<int>(type)) {
        for (IMediaControl *control : screen->GetController()) {
            screen->CloseControl(*control);
        }
    }
    SrvTestUnloadType(type);
}
