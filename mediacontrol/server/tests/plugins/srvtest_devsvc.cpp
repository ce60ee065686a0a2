// The plug-in of the device-service tests: the wired-source, video-source, presentation-source
// and virtual-input media, standing in for the modules that provide them, following a script
// and recording what the server called.
#include <algorithm>
#include <cstring>
#include <memory>

#include "audio_codec_interface.h"
#include "display_control_interface.h"
#include "media.h"
#include "media_absent_interfaces.h"
#include "media_device.h"
#include "media_module.h"
#include "media_stream.h"
#include "mic_manager_interface.h"
#include "mouse_codec_interface.h"
#include "mouse_manager_interface.h"
#include "screen_manager_interface.h"
#include "speaker_manager_interface.h"
#include "speaker_notify.h"
#include "virtual_camera_out_interface.h"
#include "srvtest_devsvc.h"
#include "srvtest_plugin_common.h"
#include "srvtest_uvc_out.h"
#include "virtual_image_interface.h"
#include "vyra_video_interface.h"
#include "wired_source_interface.h"

namespace {

// Lives in the unnamed namespace, so this script is separate from that of the device plug-in
// although the function has the same name. It is created on first use and never deleted, which
// keeps the address given out by ScriptMedia good.
SrvTestDevSvcScript &Script()
{
    static SrvTestDevSvcScript *script = new SrvTestDevSvcScript();  // lives past every reload
    return *script;
}

// Returns the script's answer to the call. Methods with a result pass it straight to the server,
// so a test decides there whether the operation succeeds; void methods drop it.
int Note(const std::string &call)
{
    return Script().Note(call);
}

// Type 0x1030000 gives "0x1030000", with lower-case digits. Zero gives plain "0", because the #
// flag adds no prefix to a zero, and expected texts in tests must allow for that. The longest
// result has 10 characters, so 16 bytes hold it with its terminator.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// Writes flags as digits, which gives the same text as std::to_string() on a bool.
std::string Bool(bool value)
{
    return value ? "1" : "0";
}

// A media object whose interface is itself unless the script withholds it. (The parameter is
// not named Interface: that name of a base of Media would hide it.)
template <typename Api> class ScriptedMedia : public Media, public Api {
public:
    ScriptedMedia(uint32_t type, const char *name) : Media(static_cast<int>(type), name) {}
    // The script is asked on every call, so a test can withhold or restore an interface while the
    // media stays registered. The cast to Api is needed because void* loses the type and the Api
    // part may lie at another address than the Media part.
    void *Interfaces() override
    {
        return Script().HasInterface(static_cast<uint32_t>(Type())) ? static_cast<Api *>(this) : nullptr;
    }
    void OnDeviceInitialized() override { Note("initialized " + Hex(static_cast<uint32_t>(Type()))); }
    // Boot and resource updates go to the script's Event(), while the device initialisation goes
    // through Note().
    void onBootEvent() override { Script().Event("boot " + Hex(static_cast<uint32_t>(Type()))); }
    using Media::OnResourceUpdate;
    // The using declaration above keeps the other overloads of the base visible; this override
    // alone would hide them.
    void OnResourceUpdate() override { Script().Event("update " + Hex(static_cast<uint32_t>(Type()))); }
};

// A control of a scripted media; its interface is itself.
template <typename Api> class ScriptedControl : public SrvTestControl, public Api {
public:
    explicit ScriptedControl(IMedia &media) : SrvTestControl(media) {}
    void *Interfaces() override
    {
        // Withholding goes by the media type, so it affects every control of that media at once
        // and also the media's own interface where that is scripted.
        return Script().HasInterface(static_cast<uint32_t>(MediaType())) ? static_cast<Api *>(this) : nullptr;
    }
};

// A media whose controls are of one kind.
template <typename Control> class ControlMedia : public Media {
public:
    // Unlike ScriptedMedia, this template does not override Interfaces(): withholding a type acts
    // here only through controls built on ScriptedControl.
    ControlMedia(uint32_t type, const char *name) : Media(static_cast<int>(type), name) {}
    // The id is ignored and each call gives a new object, which DestoryControl() below has to
    // free.
    MediaControl *CreateControl(unsigned) override { return new Control(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    void OnDeviceInitialized() override { Note("initialized " + Hex(static_cast<uint32_t>(Type()))); }
    void onBootEvent() override { Script().Event("boot " + Hex(static_cast<uint32_t>(Type()))); }
    using Media::OnResourceUpdate;
    void OnResourceUpdate() override { Script().Event("update " + Hex(static_cast<uint32_t>(Type()))); }
};

// Adds nothing to the common test control. It serves the media whose controls only need to exist:
// the camera and the three types given as bare numbers in the load.
class PlainControl : public SrvTestControl {
public:
    explicit PlainControl(IMedia &media) : SrvTestControl(media) {}
};

// Owns the ports it hands out; the server receives plain pointers that last until the next
// GetSourcePortList().
class WiredSourceMedia : public ScriptedMedia<WiredSourceManagerInterface> {
public:
    WiredSourceMedia() : ScriptedMedia(kDeviceWiredSource, "wired_source_test") {}
    void SetSourceDevice(uint32_t, PortInfo *) override {}
    PortInfo *GetSourceDevice(uint32_t) override { return nullptr; }
    std::vector<PortInfo *> GetAvailablePortList(uint32_t) override { return {}; }
    std::vector<PortInfo *> GetSourcePortList(uint32_t sourceType) override
    {
        // The source type is only recorded. It does not filter, so every type gets the same
        // scripted list.
        Note("portlist " + Hex(sourceType));
        std::vector<std::pair<uint32_t, uint32_t>> wanted;
        {
            std::lock_guard<std::mutex> guard(Script().lock);
            // Copied under the lock so that building the ports and parsing their information
            // happen without it.
            wanted = Script().wiredPorts;
        }
        // The ports of the previous list are no longer used by the caller.
        ports_.clear();
        std::vector<PortInfo *> list;
        for (const auto &port : wanted) {
            ports_.push_back(std::make_unique<PortInfo>(port.first));
            // The first of the pair is the device id and the second the video port: {0x1030001, 2}
            // becomes a port with id 0x1030001 and the information {"videoPort":2}.
            ports_.back()->UpdateDeviceInfo("{\"videoPort\":" + std::to_string(port.second) + "}");
            // The address stays valid while ports_ grows, since the vector moves only the owning
            // pointers.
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

// Records link and source changes; the current source it reports comes from the script and is not
// altered by VideoSourceUpdate().
class VideoSourceMedia : public ScriptedMedia<VideoSourceInterface> {
public:
    VideoSourceMedia() : ScriptedMedia(kDeviceVideoSource, "video_source_test") {}
    int OnLogicLinkStateChange(int32_t state) override { return Note("linkstate " + std::to_string(state)); }
    int VideoSourceUpdate(uint32_t deviceId) override { return Note("sourceupdate " + Hex(deviceId)); }
    // A new port object is made on every call with a source, which frees the one returned before.
    // Callers must not keep the pointer across calls.
    PortInfo *GetCurSourceInfo() override
    {
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> guard(Script().lock);
            id = Script().currentSource;
        }
        // Id 0 stands for no source. The port of an earlier call is not freed on this path.
        if (id == 0) {
            return nullptr;
        }
        current_ = std::make_unique<PortInfo>(id);
        return current_.get();
    }

private:
    std::unique_ptr<PortInfo> current_;
};

// Has a single operation, noted as "mirror source " and the id. The camera control's
// SetCameraMirror() also starts its text with "mirror", so tests must compare more than that word.
class MirrorSourceMedia : public ScriptedMedia<MirrorSourceInterface> {
public:
    MirrorSourceMedia() : ScriptedMedia(kDeviceMirrorSource, "mirror_source_test") {}
    void UpdateVideoSource(uint32_t deviceId) override { Note("mirror source " + Hex(deviceId)); }
};

class PresentationSourceMedia : public ScriptedMedia<PresentationSourceInterface> {
public:
    PresentationSourceMedia() : ScriptedMedia(kDevicePresentationSource, "presentation_source_test") {}
    void UpdatePresentationSource(uint32_t deviceId) override { Note("presentation " + Hex(deviceId)); }
    // Both ids are written in hexadecimal in the order of the parameters, the old one first.
    void AuxSourceDelayNotify(uint32_t from, uint32_t to) override { Note("auxdelay " + Hex(from) + " " + Hex(to)); }
    void SetCallStatus(int32_t status) override { Note("callstatus " + std::to_string(status)); }
};

// Only VerifyImage() is recorded here; the other methods give fixed answers whatever device they
// are asked about.
class VirtualImageMedia : public ScriptedMedia<IVirtualImageManager> {
public:
    VirtualImageMedia() : ScriptedMedia(kDeviceVirtualIn, "virtual_image_test") {}
    int SetVirtualImage(MediaControl *, VirtualImageRequest &) override { return -1; }
    std::vector<uint32_t> GetStreamsBySourceDeviceId(uint32_t) override { return {}; }
    MediaControl *GetVirtualControl(int32_t) override { return nullptr; }
    int32_t GetImageTypeByDeviceId(uint32_t) override { return 9; }
    // Turns the whole requirement into text so that a test can check each field the server filled
    // in. The image must be a valid C string, as it is copied into a std::string.
    int VerifyImage(const char *image, const VyraVideoImageRequirement &requirement) override
    {
        std::string call = "verify " + std::string(image);
        // Walks the structure in steps of four bytes, so its size has to stay a multiple of four;
        // otherwise the last copy would read past the end.
        for (size_t offset = 0; offset < sizeof(requirement); offset += 4) {
            uint32_t value = 0;
            // Copying avoids any demand on the alignment of the byte array. The words are read in
            // the machine's byte order: bytes 1 0 0 0 append " 1" on a little-endian machine.
            std::memcpy(&value, requirement.bytes + offset, sizeof(value));
            call += " " + std::to_string(value);
        }
        return Note(call);
    }
};

class WallpaperMedia : public ScriptedMedia<WallpaperInterface> {
public:
    WallpaperMedia() : ScriptedMedia(kDeviceWallpaper, "wallpaper_test") {}
    int SetWallpaperInfo(const WallpaperInfo &info) override
    {
        // The brackets mark where each name begins and ends, so an empty name shows as [] and a
        // name with spaces stays readable.
        return Note("wallpaper [" + info.leftFileName + "] [" + info.rightFileName + "]");
    }
    void RecvWallpaperDecodeOk(uint32_t) override {}
};

// Controls such as play, mute and volume are recorded. The mode list and the info map are built
// from the script, and asking for them leaves no record.
class SpeakerMedia : public ScriptedMedia<SpeakerManagerInterface> {
public:
    SpeakerMedia() : ScriptedMedia(kDeviceSpeaker, "speaker_test") {}
    int32_t GetSpeakerInfo(uint32_t, SpeakerInfo &) override { return -1; }
    // Rebuilds the map on each call and returns a reference to the member, so entries obtained
    // earlier are gone after the next call. The lock covers only the rebuild, not the caller's
    // later reading.
    const std::map<uint32_t, SpeakerInfo> &GetSpeakerInfoMap() override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        infos_.clear();
        uint32_t id = kDeviceSpeaker;
        for (const auto &entry : Script().speakerEntries) {
            SpeakerInfo info;
            info.devType = entry.first;
            info.connectState = entry.second;
            // The id is raised before use: the first entry gets kDeviceSpeaker + 1, the second
            // kDeviceSpeaker + 2, in the order of the script.
            infos_[++id] = info;
        }
        return infos_;
    }
    void GetSpeakerIds(std::vector<uint32_t> &) override {}
    std::string SerializeInfo(uint32_t) override { return ""; }
    int32_t PlayCompound(int32_t id, int32_t cycle, const std::string &path) override
    {
        // Id 3, cycle 1 and path /a.wav give "play 3 1 [/a.wav]". The brackets keep an empty path
        // visible.
        return Note("play " + std::to_string(id) + " " + std::to_string(cycle) + " [" + path + "]");
    }
    int32_t StopCompound() override { return Note("stopcompound"); }
    int32_t SetSpeakerMute(uint32_t deviceId, bool mute, bool keyTone) override
    {
        return Note("spkmute " + Hex(deviceId) + " " + Bool(mute) + " " + Bool(keyTone));
    }
    int32_t SetVolume(int32_t volume, uint32_t deviceId) override
    {
        // The volume comes first and the device id second, following the parameter order; the
        // other speaker calls put the id first.
        return Note("spkvolume " + std::to_string(volume) + " " + Hex(deviceId));
    }
    int32_t SetAudioAuxEnable(int32_t, int32_t, int32_t) override { return 0; }
    void RecvAudPortState(uint32_t, const AudPortState &) override {}
    void OnAudioEvent(uint32_t, const void *) override {}
    int32_t GetDiagnoseStatus() override { return 0; }
    int32_t OnAudioEngineConnect(const AudLinkInfo &) override { return 0; }
    int32_t GetPortIdByName(const std::string &) override { return -1; }
    void LoadAudio() override {}
    int32_t EnableDevice(uint32_t deviceId, bool enable) override
    {
        return Note("spkenable " + Hex(deviceId) + " " + Bool(enable));
    }
    int32_t ActivateDevice(uint32_t deviceId, bool enable) override
    {
        return Note("spkactivate " + Hex(deviceId) + " " + Bool(enable));
    }
    int32_t SelectSpeaker(uint32_t deviceId) override { return Note("spkselect " + Hex(deviceId)); }
    int32_t GetSelectedDeviceId() override { return -1; }
    void SwitchSubmixSources(const std::set<uint32_t> &, bool) override {}
    void SwitchSubmixSource(uint32_t, bool) override {}
    int32_t GetSpeakerModeInfoList(std::vector<SpeakerModeInfo> &modes) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        // The failure is decided before anything is added, so the caller's list stays unchanged.
        if (Script().speakerModesFail) {
            return -7;
        }
        // Type and port follow the position: the first name gets type 1 and port 100, the second
        // type 2 and port 101. The other numbers are the same for every mode and differ from one
        // another, so two of them swapped on the way out would show in a test. Modes are appended
        // to what the list already holds.
        uint32_t i = 0;
        for (const std::string &name : Script().speakerModes) {
            SpeakerModeInfo mode;
            mode.type = i + 1;
            mode.portId = 100 + i;
            mode.active = true;
            mode.modeFlag1 = 2;
            mode.modeFlag2 = 3;
            mode.modeFlag3 = 4;
            mode.name = name;
            mode.volume = 7;
            mode.minGain = 8;
            mode.maxGain = 9;
            modes.push_back(mode);
            ++i;
        }
        return 0;
    }
    int32_t SetSpeakeOutputMode(int32_t a, int32_t b) override
    {
        return Note("spkmode " + std::to_string(a) + " " + std::to_string(b));
    }
    void OnAudioServerStart() override {}
    int32_t GetChrStatistics(AudioDevParam &) override { return -1; }

private:
    std::map<uint32_t, SpeakerInfo> infos_;
};

// The ids and capabilities come from the script. Changes such as mute, volume and selection are
// recorded but do not affect what the queries answer: IsMicMute() stays false after a mute.
class MicMedia : public ScriptedMedia<MicManagerInterface> {
public:
    MicMedia() : ScriptedMedia(kDeviceMic, "mic_test") {}
    int GetMicrophoneInfo(uint32_t, MicInfo &) override { return -1; }
    void GetDeviceIds(std::vector<uint32_t> &ids) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        ids.insert(ids.end(), Script().micIds.begin(), Script().micIds.end());
    }
    // Only ids listed in micIds have information: 5 gives {"mic":5} when listed and an empty
    // string otherwise.
    std::string SerializeInfo(uint32_t deviceId) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        const auto &ids = Script().micIds;
        return std::find(ids.begin(), ids.end(), deviceId) == ids.end() ? ""
                                                                         : "{\"mic\":" + std::to_string(deviceId) + "}";
    }
    bool IsMicMute() override { return false; }
    int SetMicMute(uint32_t deviceId, uint8_t mute) override
    {
        // The uint8_t is promoted to int here, so a mute of 1 is written as the digit 1 and not as
        // a character.
        return Note("micmute " + Hex(deviceId) + " " + std::to_string(mute));
    }
    // Shown as a signed number: a gain that arrives as 0xFFFFFFFF is recorded as "micvolume -1".
    int SetVolume(uint32_t gain) override { return Note("micvolume " + std::to_string(static_cast<int32_t>(gain))); }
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
    uint32_t GetAudioSupportCap(uint32_t index) override
    {
        // Noted before the lock is taken, so that Note() does not run with the lock held.
        // GetSourcePortList() and CreateCameraCtrlParam() keep the same order.
        Note("miccap " + std::to_string(index));
        std::lock_guard<std::mutex> guard(Script().lock);
        // Uses find() so that asking for an unknown index does not add it to the script; such an
        // index answers 0.
        auto found = Script().micCaps.find(index);
        return found == Script().micCaps.end() ? 0 : found->second;
    }
    int SwitchSonnex(uint32_t, uint32_t, uint8_t) override { return 0; }
    int EnableDevice(uint32_t deviceId, uint8_t enable) override
    {
        return Note("micenable " + Hex(deviceId) + " " + std::to_string(enable));
    }
    int ActivateDevice(uint32_t deviceId, uint8_t enable) override
    {
        return Note("micactivate " + Hex(deviceId) + " " + std::to_string(enable));
    }
    // Activation by name is accepted without a trace; only the overload with a device id is
    // recorded.
    int ActivateDevice(const std::string &, uint8_t) override { return 0; }
    int SelectMic(uint32_t deviceId) override { return Note("micselect " + Hex(deviceId)); }
    int32_t GetSelectedDeviceId() override { return -1; }
    std::vector<MicInfo> GetMicInfoByType(uint32_t) override { return {}; }
    void RefreshAudioCapbility(uint32_t capability, uint8_t enable) override
    {
        // The capability is written in decimal, unlike the device ids, which are in hexadecimal.
        Note("miccapswitch " + std::to_string(capability) + " " + std::to_string(enable));
    }
    void SetProjectionCode(const std::string &code) override { Note("projection [" + code + "]"); }
    void AudioProjectionFindNotify(uint32_t, const char *) override {}
    void ReloadMicInfo() override {}
    // The callback is neither stored nor called. The last digit of the record tells only whether
    // one was given: 1 for a function, 0 for null.
    int SetAudioCallback(uint32_t deviceId, uint32_t a, uint32_t b, uint32_t c, MicAudioCallback callback) override
    {
        return Note("micaudiocb " + Hex(deviceId) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                    std::to_string(c) + " " + Bool(callback != nullptr));
    }
    void ConnectToAndroid(const std::string &, uint8_t) override {}
    int SetEnableWakeRecord(uint32_t deviceId, uint32_t status) override
    {
        return Note("wakerecord " + Hex(deviceId) + " " + std::to_string(status));
    }
    void WakeUpEventNotify(uint32_t, const void *) override {}
};

// The camera control's parameter set: takes a JSON object.
class CameraParams : public Parameters {
public:
    // Looks at the first character only: "{}" and even "{x" pass, while an empty string, "[1]" or
    // " {}" with a leading space give -1. A refused value leaves the earlier text in place.
    int FromString(const std::string &value) override
    {
        if (value.empty() || value[0] != '{') {
            return -1;
        }
        text = value;
        return 0;
    }
    // The last accepted value, which SetCameraCtrlParam() writes into the record; empty if none
    // was accepted.
    std::string text;
};

// Camera parameters travel in three steps: CreateCameraCtrlParam() makes the object, the server
// fills it through FromString(), and SetCameraCtrlParam() takes it back and records its text.
class CameraCtrlMedia : public ScriptedMedia<CameraCtrlInterface> {
public:
    CameraCtrlMedia() : ScriptedMedia(kDeviceCameraCtrl, "camera_ctrl_test") {}
    int GetCameraCapability(uint32_t deviceId, CameraCapabilityRecord &record) override
    {
        // The record is filled before the scripted result is known, so its bytes are set even when
        // the call reports failure.
        SrvTestFillCameraCapability(record.bytes, sizeof(record.bytes));
        return Note("camcap " + Hex(deviceId));
    }
    int SetPrivacyCoverState(bool covered) override { return Note("privacy " + Bool(covered)); }
    int SetCamPTZ(uint32_t deviceId, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint64_t v) override
    {
        // The device id is in hexadecimal and the five values are in decimal, the last one with
        // its full 64 bits.
        return Note("setptz " + Hex(deviceId) + " " + std::to_string(w0) + " " + std::to_string(w1) + " " +
                    std::to_string(w2) + " " + std::to_string(w3) + " " + std::to_string(v));
    }
    int GetCamPTZ(uint32_t deviceId, CameraPtzValue &value) override
    {
        // Raises every byte the caller passed in by one, so the answer proves both that the input
        // arrived and that the output was returned: 10 becomes 11, and 255 wraps to 0. This
        // happens whatever result the script gives.
        for (size_t i = 0; i < sizeof(value.bytes); ++i) {
            value.bytes[i] = static_cast<uint8_t>(value.bytes[i] + 1);
        }
        return Note("getptz " + Hex(deviceId));
    }
    std::unique_ptr<Parameters> CreateCameraCtrlParam() override
    {
        Note("camparam");
        std::lock_guard<std::mutex> guard(Script().lock);
        // A null pointer lets a test see how the server copes when no parameter object can be had.
        // The request is recorded in that case too.
        return Script().noCameraParams ? nullptr : std::make_unique<CameraParams>();
    }
    int SetCameraCtrlParam(uint32_t deviceId, Parameters &params) override
    {
        // The downcast is unchecked: params must come from CreateCameraCtrlParam() of this media.
        return Note("camctrl " + Hex(deviceId) + " " + static_cast<CameraParams &>(params).text);
    }
    int SetCameraMirror(uint32_t devType, uint32_t deviceId, bool isMirror) override
    {
        // Device type and device id are both in hexadecimal, so the type comes first and is easily
        // taken for the id when reading a record.
        return Note("mirror " + Hex(devType) + " " + Hex(deviceId) + " " + Bool(isMirror));
    }
    int StartRealTimeCalibrate(uint32_t deviceId, int32_t position) override
    {
        return Note("calibrate " + Hex(deviceId) + " " + std::to_string(position));
    }
    int StopRealTimeCalibrate(uint32_t deviceId) override { return Note("stopcalibrate " + Hex(deviceId)); }
};

// The calls have no arguments, so each operation has a word of its own, by which the record tells
// them apart.
class MouseMedia : public ScriptedMedia<MouseManagerInterface> {
public:
    MouseMedia() : ScriptedMedia(kMediaMouseDec, "mouse_dec_test") {}
    int EnableLocalMouse() override { return Note("enablemouse"); }
    int DisableLocalMouse() override { return Note("disablemouse"); }
    int CloseLocalMouse() override { return Note("closemouse"); }
    int StartLocalMouse() override { return Note("startmouse"); }
    int StopLocalMouse() override { return Note("stopmouse"); }
};

// Sending DTMF digits is the one operation recorded; the rest are fixed answers that the interface
// requires.
class AudioEncoderControl : public ScriptedControl<AudioCodecInterface> {
public:
    explicit AudioEncoderControl(IMedia &media) : ScriptedControl(media) {}
    int SetCodecParam(Parameters &) override { return 0; }
    int UpdateFromAudioCodec(Parameters &) override { return 0; }
    int UpdateRealFromAudioCodec(Parameters &) override { return 0; }
    int SendDtmf(const std::vector<char> &digits, const uint32_t &pt, const uint32_t &type) override
    {
        // The digits are not terminated by a zero, so the string is built from the range. Digits
        // 1, 2 and # with payload type 101 and type 0 give "dtmf [12#] 3 101 0".
        return Note("dtmf [" + std::string(digits.begin(), digits.end()) + "] " + std::to_string(digits.size()) + " " +
                    std::to_string(pt) + " " + std::to_string(type));
    }
    uint32_t GetChannelId() override { return 0; }
    int AddSource(uint32_t) override { return 0; }
    int DelSource(uint32_t) override { return 0; }
    void DisconnectAllSource() override {}
    void ConnectAllSource() override {}
    // This control offers no parameter object, so a caller has to handle null.
    std::unique_ptr<Parameters> CreateParam() override { return nullptr; }
    void SetRemotePktLost(const float &) override {}
    int GetChrDecStatistics(AudioDecoderChrStatistics &) override { return -1; }
    int GetChrEncStatistics(AudioEncoderChrStatistics &) override { return -1; }
};

// Records control requests and the size of the information blocks passed to it; which chip it
// claims to be is read from the script at each call, so a test can switch the role between two
// commands.
class UvcMedia : public ScriptedMedia<SrvTestUvcOut> {
public:
    UvcMedia() : ScriptedMedia(kDeviceUvcOut, "uvc_out_test") {}
    int ByomCtrl(uint32_t deviceId, int ctrlParam, uint32_t type) override
    {
        return Note("byom " + Hex(deviceId) + " " + std::to_string(ctrlParam) + " " + std::to_string(type));
    }
    uint32_t GetUvcState() override { return 0; }
    bool IsMasterChip() override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        return Script().uvcMaster;
    }
    void Reserved() override {}
    // The data pointer is not read, so only the length can be checked by a test. The method for
    // the master below does the same.
    void SetSlaveUvcInfo(const void *, uint32_t length) override { Note("slaveuvc " + std::to_string(length)); }
    void SetMasterUvcInfo(const void *, uint32_t length) override { Note("masteruvc " + std::to_string(length)); }
    void SetCallStatus(int32_t) override {}
    void OnAudioRestart() override {}
    void ResetStatus() override {}
    void ResetStatusAfterVideoStart() override {}
};

// Adds enabling and disabling to the record; like the other scripted media, it can lose its
// interface through the script.
class VirtualCamOutMedia : public ScriptedMedia<IVirtualCameraOutManager> {
public:
    VirtualCamOutMedia() : ScriptedMedia(kDeviceVirtualCameraOut, "virtual_cam_out_test") {}
    int EnableDevice(uint32_t deviceId, bool enable) override
    {
        return Note("camoutenable " + Hex(deviceId) + " " + Bool(enable));
    }
};

class ScreenMedia : public ScriptedMedia<IScreenManager> {
public:
    ScreenMedia() : ScriptedMedia(kDeviceScreen, "screen_test") {}
    void SetVideoCallback(uint32_t deviceId, void *callback) override
    {
        // Notes whether a callback was given, not which one, and does not keep it.
        Note("screencb " + Hex(deviceId) + " " + Bool(callback != nullptr));
    }
    // The window id is 64 bits wide and written in decimal.
    int NotifyWindowDestroyed(uint64_t windowId) override { return Note("windowgone " + std::to_string(windowId)); }
};

// The display's control, known by the control id 0.
class DisplayControl : public ScriptedControl<IDisplayControl> {
public:
    explicit DisplayControl(IMedia &media) : ScriptedControl(media) {}
    // Fixed, whatever id the control was opened with: the load opens it with kDeviceDisplay, yet
    // it still answers 0.
    uint32_t GetControlId() const override { return 0; }
    uint32_t RequestParamId() override { return 0; }
    bool IsParamIdValid(uint32_t) override { return false; }
    int SetParam(uint32_t, const DisplayViewParam &) override { return 0; }
    const DisplayViewParam *GetParam(uint32_t) override { return nullptr; }
    void FreeParamId(uint32_t) override {}
    int SubmitDisplay() override { return 0; }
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
    // This and EnableByomSr() are the only calls on the display control that leave a record.
    void EnableHalfScreen(bool enable) override { Note("halfscreen " + Bool(enable)); }
    void EnableByomSr(bool enable) override { Note("byomsr " + Bool(enable)); }
    bool IsSupportMemc(uint32_t) override { return false; }
};

// Streams of the types the device commands look for; starting and stopping are recorded.
class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup &group, unsigned id) : MediaStream(group, id) {}
    // The stream reports itself as running only when the script answers 0. On any other answer the
    // status stays as it was and the server gets the error.
    int Start() override
    {
        int result = Note("start " + Hex(static_cast<uint32_t>(StreamType())));
        if (result == 0) {
            RunStatusNotify(RUNNING);
        }
        return result;
    }
    // Unlike the start, the status changes first and regardless of the script: a stop that returns
    // an error still leaves the stream stopped.
    int Stop() override
    {
        RunStatusNotify(STOP);
        return Note("stop " + Hex(static_cast<uint32_t>(StreamType())));
    }
    int Release() override
    {
        // The stream frees itself, so it must have been made with new, as CreateStream() does, and
        // nobody may touch it after Release().
        delete this;
        return 0;
    }
};

// One group is registered for each scripted stream type; the streams it makes take their type from
// it, which is what start and stop write into the record.
class TestGroup : public MediaStreamGroup {
public:
    explicit TestGroup(int type) : MediaStreamGroup(type, 16) {}
    MediaStream *CreateStream() override
    {
        unsigned id = GenerateId();
        // An id of 0 counts as none available, and then no stream is made.
        return id == 0 ? nullptr : new TestStream(*this, id);
    }
};

// The camera: its ports come from the script; the initialisation of the slave chip is noted.
class CameraMedia : public ControlMedia<PlainControl>, public IMediaDevice {
public:
    CameraMedia() : ControlMedia(DEVICE_CAMERA, "camera_test") {}
    IMediaDevice *DeviceInterface() override { return this; }
    // Replaces the ports of the previous call, whose pointers become invalid. Id 0 has no special
    // meaning here and gives a port with id 0.
    std::vector<PortInfo *> GetDevicePort() const override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        ports_.clear();
        std::vector<PortInfo *> out;
        for (uint32_t id : Script().cameraPorts) {
            ports_.push_back(std::make_unique<PortInfo>(id));
            out.push_back(ports_.back().get());
        }
        return out;
    }
    PortInfo *GetDevicePortById(unsigned) const override { return nullptr; }
    PortInfo *GetDevicePortByVideo(unsigned) const override { return nullptr; }
    void RefreshInfo() override {}
    void RecvPluginEvent(uintptr_t) override {}
    void RecvResolutionEvent(uintptr_t) override {}
    void OnRecvErrorEvent(unsigned, unsigned) override {}
    std::string SerializeInfo() override { return "{\"camera\":true}"; }
    // Any id gets an answer, even one that is not among the scripted ports: 7 gives {"camera":7}.
    std::string SerializeInfo(unsigned deviceId) override { return "{\"camera\":" + std::to_string(deviceId) + "}"; }
    std::string SerializePluginNotifyInfo(unsigned) override { return ""; }
    std::string SerializeResolutionNotifyInfo(unsigned) override { return ""; }
    // Takes no part in the camera's state; the note is the only sign that the server passed the
    // event on.
    void OnChipInitialized() override { Note("chipinit"); }
    std::string PrintDeviceInfo() override { return "camera print\r\n"; }

private:
    // Mutable because the const GetDevicePort() renews it; it owns the ports whose plain pointers
    // that method returns.
    mutable std::vector<std::unique_ptr<PortInfo>> ports_;
};

// Gives the tests access to the script: Interfaces() must be cast back to SrvTestDevSvcScript*. It
// does not consult HasInterface(), so the script cannot shut itself off.
class ScriptMedia : public Media {
public:
    ScriptMedia() : Media(static_cast<int>(kSrvTestDevSvcScriptType), "srvtest device service script") {}
    void *Interfaces() override { return &Script(); }
};

// Holds the media types only; the stream types are in kSrvTestDevSvcStreamTypes. The list has to
// match the registrations in the load, since both the query and the load report it.
const uint32_t kTypes[] = {kSrvTestDevSvcScriptType,  kDeviceWiredSource, kDeviceVideoSource, kDevicePresentationSource,
                           kDeviceVirtualIn,          kDeviceWallpaper,   kDeviceSpeaker,     kDeviceMic,
                           kDeviceCameraCtrl,         kMediaMouseDec,     kSrvTestAudioEncType, kDeviceUvcOut,
                           kDeviceVirtualCameraOut,   kDeviceScreen,      kDeviceDisplay,     0x1160000,
                           0x1180000,                 0x1120000,          0x1010000,          kDeviceMirrorSource};

} // namespace

// Reports media types first and stream types second without creating anything, in the same order
// as the load.
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    for (uint32_t type : kTypes) {
        types->push_back(type);
    }
    for (uint32_t type : kSrvTestDevSvcStreamTypes) {
        types->push_back(type);
    }
}

// Registers the media first and the stream groups after them, and reports both kinds in
// registeredTypes.
MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    // Done first, so that calls noted while the media are being registered survive. A test has to
    // fill in its script after the load.
    Script().Reset();
    Parameters params(info->queueServerName);
    Media::RegisterMedia(*new ScriptMedia(), params);
    Media::RegisterMedia(*new WiredSourceMedia(), params);
    Media::RegisterMedia(*new VideoSourceMedia(), params);
    Media::RegisterMedia(*new PresentationSourceMedia(), params);
    Media::RegisterMedia(*new VirtualImageMedia(), params);
    Media::RegisterMedia(*new WallpaperMedia(), params);
    Media::RegisterMedia(*new SpeakerMedia(), params);
    Media::RegisterMedia(*new MicMedia(), params);
    Media::RegisterMedia(*new CameraCtrlMedia(), params);
    Media::RegisterMedia(*new MouseMedia(), params);
    Media::RegisterMedia(*new ControlMedia<AudioEncoderControl>(kSrvTestAudioEncType, "audio_enc_test"), params);
    Media::RegisterMedia(*new UvcMedia(), params);
    Media::RegisterMedia(*new VirtualCamOutMedia(), params);
    Media::RegisterMedia(*new ScreenMedia(), params);
    // Kept in a variable because the control is opened only after the registration. The server
    // then finds a display control without having opened one.
    auto *display = new ControlMedia<DisplayControl>(kDeviceDisplay, "display_test");
    Media::RegisterMedia(*display, params);
    (void)display->OpenControl(kDeviceDisplay);
    Media::RegisterMedia(*new ControlMedia<PlainControl>(0x1160000, "mutex_group_test"), params);
    Media::RegisterMedia(*new ControlMedia<PlainControl>(0x1180000, "usb_in_test"), params);
    Media::RegisterMedia(*new ControlMedia<PlainControl>(0x1120000, "wireless_in_test"), params);
    Media::RegisterMedia(*new CameraMedia(), params);
    Media::RegisterMedia(*new MirrorSourceMedia(), params);
    for (uint32_t type : kTypes) {
        info->registeredTypes.push_back(type);
    }
    for (uint32_t type : kSrvTestDevSvcStreamTypes) {
        // Stream types get a group instead of a media object, so looking for a media of these
        // types will not lead to anything registered here.
        MediaStreamGroup::RegisterGroup(*new TestGroup(static_cast<int>(type)));
        info->registeredTypes.push_back(type);
    }
    return 0;
}

// Called with one type at a time. Only the display needs extra work, because the load opened a
// control on it that no one else closes.
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    // The display's control is the plug-in's own: closed before the display goes.
    Media *display = type == kDeviceDisplay ? Media::GetRegisterMedia(static_cast<int>(type)) : nullptr;
    // Nothing is closed when the lookup gives null or an object that reports another type.
    if (display != nullptr && display->Type() == static_cast<int>(type)) {
        for (IMediaControl *control : display->GetController()) {
            display->CloseControl(*control);
        }
    }
    // Runs for every type, stream types included, and comes last because closing the controls
    // needs the display to be still there.
    SrvTestUnloadType(type);
}
