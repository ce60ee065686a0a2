// The test-only media-control module of the projection library's tests, loaded by the real
// media-control server from a test's own library list (the product never lists it). It stands in
// for the plug-ins a share needs before they exist: the screen-input device (the screens a test
// sets, a capture inside its stream source), the video encoder (the software encoder's largest
// picture and macroblock rate; its controls keep the documents they receive and report the size
// they encode as the test sets it), the mouse codec, the microphone "Corvalink" and the audio
// encoder, the RTP channel (documents read by the channel's own reader, the protection material,
// local ports, real-time statistics as the test sets them), the virtual camera output and a
// speaker (only their events), and the share video, mouse and audio and the display stream
// groups. Its devices raise the events a test asks for through the server's observers. Every
// request that reaches it is recorded for the test to read; no picture moves.
//
// A program started with PROJTEST_SHARE_MEDIA_SOUND_SERVER=1 lists the sound server's sinks as its
// speakers, each by its description, and raises the speaker's default-device change whenever the
// server's default sink changes. That stands for the speaker plug-in's report of a new default
// output, which reaches the plug-in from the audio service's output-device events; issue 185 builds
// those events, and with them the real plug-in raises this change and these rows go.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media.h"
#include "media_device.h"
#include "media_json.h"
#include "media_module.h"
#include "audio_codec_chr_statistics.h"
#include "audio_codec_interface.h"
#include "media_stream.h"
#include "media_device_notify.h"
#include "mic_manager_interface.h"
#include "mic_notify.h"
#include "mouse_codec_interface.h"
#include "rtp_channel_interface.h"
#include "screen_in_interface.h"
#include "screen_manager_interface.h"
#include "speaker_manager_interface.h"
#include "speaker_notify.h"
#include "virtual_camera_out_interface.h"
#include "virtual_image_interface.h"
#include "srvtest_plugin_common.h"
#include "video_codec_interface.h"
#include "projtest_share_media.h"
#include "vyra_os_queue.h"
#include "vyra_audiodev_endpoint.h"

// The parameter set of the video encoder controls: the fields the server reads, and the text.
VideoCodecParameters::~VideoCodecParameters() = default;
MediaBitSet VideoCodecParameters::Compare(Parameters &other)
{
    return Parameters::Compare(other);
}
void VideoCodecParameters::CopyTo(Parameters &other) const
{
    // The cast is unchecked, so other must really be a VideoCodecParameters.
    static_cast<VideoCodecParameters &>(other) = *this;
}
std::string VideoCodecParameters::ToString()
{
    MediaJson json;
    (void)ToJson(json);
    return json.ToStyledString();
}
int VideoCodecParameters::ToJson(MediaJson &out)
{
    WriteCommon(out, kVideoCodecType);
    return 0;
}
// Only bitRate is taken out of the document. Text that does not parse gives -1 and changes
// nothing; a document without bitRate is accepted and leaves both the field and its kBitRate mark
// as they were. KeptText saves the whole text before it calls this, so the records still show the
// other members.
int VideoCodecParameters::FromString(const std::string &text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        return -1;
    }
    if (json.IsMember("bitRate")) {
        bitRate = json["bitRate"].AsUInt();
        Set(kBitRate);
    }
    return 0;
}

namespace {

// The share microphone the projection looks for by name.
constexpr uint32_t kShareMicrophone = 0x10e0001u;

// One entry of the video encoder's capability.
struct EncoderEntry {
    uint32_t type;
    uint32_t width;
    uint32_t height;
    uint32_t blocksPs;
};
// Declared ahead because State's initializer calls it, while the encoder constants it uses stand
// further down.
std::vector<EncoderEntry> SoftwareEncoderOnly();

// Used both for the starting state and by ProjtestShareMediaScript when it resets, so the two
// cannot drift apart.
std::vector<std::pair<uint32_t, std::string>> DefaultMicrophones()
{
    return {{kShareMicrophone, "Corvalink"}};
}

// Everything the tests set and the devices read back, all of it guarded by lock. The mutex is not
// recursive, and Note, Result, Screens and PortText each take it themselves, so none of them may
// be called by code that already holds it. That is why many methods below record first and lock
// afterwards.
struct State {
    std::mutex lock;
    std::string screens = "{\"deviceNum\":0,\"deviceInfo\":[]}";
    std::vector<std::string> calls;
    std::map<std::string, int> refusals;  // request kind -> result
    bool snapshotWrite = false;           // a display stream's snapshot answer
    std::vector<uint8_t> snapshot;
    uint16_t grantedPort = 2222u;
    std::map<uint32_t, std::string> portTexts;  // device type -> what its port events say
    VideoResolution encoded{0u, 0u};            // the video encoder's report of what it encodes
    uint32_t encodedFps = 0u;
    bool statisticsSet = false;                 // the channels' real-time statistics, when readable
    RtpRealTimeStatis statistics{};
    RtpLocalAddress lastAsked{};                // the last local address request as it arrived
    // The microphones in their order (id, name), and the descriptions still to be refused.
    std::vector<std::pair<uint32_t, std::string>> microphones = DefaultMicrophones();
    unsigned failedMicReads = 0u;
    std::vector<EncoderEntry> encoderCaps = SoftwareEncoderOnly();
    bool encoderCapsReadable = true;
    // The speakers in their order (id, name) and the virtual camera outputs' list.
    std::vector<std::pair<uint32_t, std::string>> speakers;
    std::string virtualCameras = "{\"deviceNum\":0,\"deviceInfo\":[]}";
    bool recordMicEnables = false;  // a microphone's enable is recorded only when a test asks
};

// The first call builds the state, and the language makes that safe between threads. It is never
// deleted, so a late call from another thread at the end of the process still finds it.
State &S()
{
    static State *state = new State;  // lives past every reload
    return *state;
}

// The records and the scripted request kinds both use this form, so a test has to spell numbers
// the same way: 0x4010000 comes out as "0x4010000", in lower case and without padding. Zero is the
// exception, since %#x writes it as a plain "0" without the prefix.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// One line of the record: texts lose their line ends.
void Note(std::string what)
{
    // ProjtestShareMediaTakeCalls ends each entry with a line feed, so a document with line ends
    // of its own would otherwise be read as several entries.
    for (char &c : what) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    // Held to the end of the function, the file write included, so the file gets its lines whole
    // and in the same order as calls.
    std::lock_guard<std::mutex> guard(S().lock);
    S().calls.push_back(what);
    // A program started by a test hands the record over in a file the test names.
    const char *file = std::getenv("PROJTEST_SHARE_MEDIA_RECORD");
    if (file != nullptr && *file != '\0') {
        // Opened in append mode and closed again for each line, so a test reading the file from
        // another process sees a line as soon as Note has returned. A file that cannot be opened
        // is passed over; the entry in calls remains.
        if (FILE *out = std::fopen(file, "a")) {
            std::fprintf(out, "%s\n", what.c_str());
            std::fclose(out);
        }
    }
}

// The result the test scripted for a request kind ("create 0x4010000", "start", "crypto",
// "param 0x2020000", "local address", ...).
int Result(const std::string &kind)
{
    std::lock_guard<std::mutex> guard(S().lock);
    auto found = S().refusals.find(kind);
    // A kind nobody scripted answers 0, so a test names only the requests that should fail. The
    // match is on the exact text.
    return found != S().refusals.end() ? found->second : 0;
}

std::string Screens()
{
    std::lock_guard<std::mutex> guard(S().lock);
    return S().screens;
}

// What a device's port event says (the test sets it before it raises the event).
std::string PortText(uint32_t deviceType)
{
    std::lock_guard<std::mutex> guard(S().lock);
    auto found = S().portTexts.find(deviceType);
    return found != S().portTexts.end() ? found->second : "";
}

// Raises an operation on the observers of media that understand it (of that kind), as a device
// plug-in does: on the caller's thread, the list copied under the subject's lock.
template <typename Notify, typename F> void Tell(Media &media, uint32_t kind, F &&raise)
{
    // The lock covers only the copy. Observers then run without it, so one that registers or
    // removes an observer from inside its callback does not disturb the list being walked.
    std::vector<Observer<IMedia> *> observers;
    {
        std::lock_guard<std::recursive_mutex> guard(media.SubjectMutex());
        observers = media.GetObservers();
    }
    for (Observer<IMedia> *observer : observers) {
        if (observer != nullptr && observer->kind == kind) {
            // Neither cast is checked at run time; the comparison of kind above is what makes them
            // valid. Notify and kind therefore have to belong together at each call, such as
            // MicNotify with kMicKind.
            raise(static_cast<Notify &>(static_cast<MediaNotify &>(*observer)));
        }
    }
}

// A control that knows the stream it belongs to, so its records name the stream.
class Owned {
public:
    virtual ~Owned() = default;
    // Zero until ShareStream::Chain fills it in, which happens after the control is built, so a
    // constructor cannot name its stream yet.
    uint32_t streamId = 0;
};

// Keeps the text the server hands a setter.
template <typename Base> class KeptText : public Base {
public:
    // The text is saved before the base parses it, so it is there for the record even when the
    // parse fails and its error is returned.
    int FromString(const std::string &value) override
    {
        text = value;
        return Base::FromString(value);
    }
    std::string text;
};

// For documents this module only records: nothing is parsed, FromString accepts whatever comes,
// and ToString gives back exactly that text.
class PlainText : public Parameters {
public:
    std::string ToString() override { return text; }
    int FromString(const std::string &value) override
    {
        text = value;
        return 0;
    }
    std::string text;
};

// Two lower-case digits a byte with nothing between them: 0x0a, 0xff gives "0aff". Bytes after the
// first 128 are left out, so the text has at most 256 digits, and a length of 0 gives an empty
// text.
std::string HexBytes(const uint8_t *bytes, uint32_t length)
{
    std::string out;
    char two[3];
    for (uint32_t i = 0; i < length && i < 128u; ++i) {
        std::snprintf(two, sizeof(two), "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// ---- the screen-input device ----

class ScreenInControl : public SrvTestControl, public IScreenInSource, public Owned {
public:
    // The callback reads streamId each time it runs, not when it is made. That matters because the
    // id is still zero during construction and is set by ShareStream::Chain later.
    explicit ScreenInControl(IMedia &media)
        : SrvTestControl(media), capture_(media, [this](const std::string &what) {
              Note("capture " + Hex(streamId) + " " + what);
              return 0;
          })
    {
    }
    // The cast is needed although the result is a void pointer. With several base classes the
    // IScreenInSource part can lie at another address than the object itself, and whoever casts
    // the pointer back must get exactly that part. The other Interfaces methods here follow the
    // same rule with their own interface.
    void *Interfaces() override { return static_cast<IScreenInSource *>(this); }
    MediaControl *GetSource() override { return &capture_; }
    int ReplaceController(MediaControl *) override { return 0; }

private:
    SrvTestCapture capture_;
};

class ScreenInMedia : public Media, public IMediaDevice, public IScreenInManager {
public:
    ScreenInMedia() : Media(static_cast<int>(DEVICE_SCREEN_IN), "projtest_screen_in") {}
    void *Interfaces() override { return static_cast<IScreenInManager *>(this); }
    // The device id is ignored, so a control is the same for any screen. It is made with new and
    // given back through DestoryControl, which deletes it; the other devices that make controls
    // pair the two in the same way.
    MediaControl *CreateControl(unsigned) override { return new ScreenInControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    int UpdateSource(uint32_t screenId) override
    {
        // Recorded before the scripted result is looked up, so a refused request shows in the
        // record as well. Most requests with a scripted result keep this order.
        Note("screen " + std::to_string(screenId));
        return Result("screen");
    }
    uint32_t GetScreenInDeviceId(uint32_t) override { return 0; }
    int SetFilterWindow(uint32_t, uintptr_t, bool) override { return 0; }
    void NotifyPortEvent(int32_t, int32_t, int32_t) override {}
    int32_t GetFirstVideoPort() override { return 0; }
    IMediaDevice *DeviceInterface() override { return this; }
    // No port objects exist here; the screens are described only by the text of SerializeInfo.
    std::vector<PortInfo *> GetDevicePort() const override { return {}; }
    PortInfo *GetDevicePortById(unsigned) const override { return nullptr; }
    PortInfo *GetDevicePortByVideo(unsigned) const override { return nullptr; }
    void RefreshInfo() override {}
    void RecvPluginEvent(uintptr_t) override {}
    void RecvResolutionEvent(uintptr_t) override {}
    void OnRecvErrorEvent(unsigned, unsigned) override {}
    std::string SerializeInfo() override { return Screens(); }
    std::string SerializeInfo(unsigned deviceId) override
    {
        // The id goes into the record but does not select anything: the answer is the whole list,
        // the same as without an id.
        Note("device info " + Hex(deviceId));
        return Screens();
    }
    // Answers what ProjtestShareMediaRaise stored for this device type just before it told the
    // observers. Plug and resolution events share that one text, so the later of the two decides
    // what both methods say.
    std::string SerializePluginNotifyInfo(unsigned) override { return PortText(DEVICE_SCREEN_IN); }
    std::string SerializeResolutionNotifyInfo(unsigned) override { return PortText(DEVICE_SCREEN_IN); }
    void OnChipInitialized() override {}
    std::string PrintDeviceInfo() override { return "projtest screen input\r\n"; }
};

// ---- the screen device: told of the windows shown on this computer's screen that are gone ----

class ScreenMedia : public Media, public IScreenManager {
public:
    // Stands in no group's chain and makes no controls; it is registered for the window request
    // below.
    ScreenMedia() : Media(static_cast<int>(DEVICE_SCREEN), "projtest_screen") {}
    void *Interfaces() override { return static_cast<IScreenManager *>(this); }
    void SetVideoCallback(uint32_t, void *) override {}
    int NotifyWindowDestroyed(uint64_t windowId) override
    {
        // The window id is 64 bits wide and is written in decimal, unlike the device and stream
        // ids, which go through Hex.
        Note("window destroyed " + std::to_string(windowId));
        return Result("window destroyed");
    }
};

// ---- the virtual camera output (the camera a meeting application on this computer opens) ----

// The virtual camera's output control of a virtual camera stream: the picture it shows when no
// video comes.
class VirtualCameraOutControl : public SrvTestControl, public IVirtualCameraOut, public Owned {
public:
    explicit VirtualCameraOutControl(IMedia &media) : SrvTestControl(media) {}
    void *Interfaces() override { return static_cast<IVirtualCameraOut *>(this); }
    void SetFormat(MediaResolution, uint32_t) override {}
    int SetCamOutDefaultImage(const std::string &path) override
    {
        // Names the stream first and then the path, for example "default image 0x1 /tmp/a.png" on
        // stream 0x1. The scripted kind has no stream id, so one script covers every virtual
        // camera stream.
        Note("default image " + Hex(streamId) + " " + path);
        return Result("default image");
    }
};

class VirtualCameraOutMedia : public Media, public IMediaDevice, public IVirtualCameraOutManager {
public:
    VirtualCameraOutMedia() : Media(static_cast<int>(kDeviceVirtualCameraOut), "projtest_vcamera_out") {}
    void *Interfaces() override { return static_cast<IVirtualCameraOutManager *>(this); }
    MediaControl *CreateControl(unsigned) override { return new VirtualCameraOutControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    int EnableDevice(uint32_t deviceId, bool enable) override
    {
        Note("vcamera enable " + Hex(deviceId) + " " + std::to_string(enable ? 1 : 0));
        return Result("vcamera enable");
    }
    IMediaDevice *DeviceInterface() override { return this; }
    std::vector<PortInfo *> GetDevicePort() const override { return {}; }
    PortInfo *GetDevicePortById(unsigned) const override { return nullptr; }
    PortInfo *GetDevicePortByVideo(unsigned) const override { return nullptr; }
    void RefreshInfo() override {}
    void RecvPluginEvent(uintptr_t) override {}
    void RecvResolutionEvent(uintptr_t) override {}
    void OnRecvErrorEvent(unsigned, unsigned) override {}
    std::string SerializeInfo() override
    {
        // Read under the lock directly, as the list can be replaced by a test while the server
        // asks for it.
        std::lock_guard<std::mutex> guard(S().lock);
        return S().virtualCameras;
    }
    // A single output is never described; what the test set is reachable only through the whole
    // list above.
    std::string SerializeInfo(unsigned) override { return ""; }
    std::string SerializePluginNotifyInfo(unsigned) override { return PortText(kDeviceVirtualCameraOut); }
    std::string SerializeResolutionNotifyInfo(unsigned) override { return PortText(kDeviceVirtualCameraOut); }
    void OnChipInitialized() override {}
    std::string PrintDeviceInfo() override { return "projtest virtual camera output\r\n"; }
};

// ---- the virtual input (the placeholder picture of the virtual camera) ----

class VirtualInControl : public SrvTestControl, public IVirtualImage, public Owned {
public:
    explicit VirtualInControl(IMedia &media) : SrvTestControl(media) {}
    void *Interfaces() override { return static_cast<IVirtualImage *>(this); }
    uint32_t GetSourceDeviceId() override { return 0u; }
    void SetSourceDeviceId(uint32_t) override {}
    int32_t GetImageType() override { return -1; }
    int SetVirtualImage(const VirtualImageRequest &request) override
    {
        // Only recorded. The answer is 0 in all cases, so this request has no kind that a test
        // could script.
        Note("picture " + Hex(streamId) + " " + request.path);
        return 0;
    }
    // The control is its own source, unlike ScreenInControl, which hands out a separate capture
    // object.
    MediaControl *GetSource() override { return this; }
};

class VirtualInMedia : public Media {
public:
    VirtualInMedia() : Media(static_cast<int>(kDeviceVirtualIn), "projtest_virtual_in") {}
    MediaControl *CreateControl(unsigned) override { return new VirtualInControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// ---- the speaker: the speakers as the test lists them (the engine's speaker devices raise port
// states); their switches are recorded ----

class SpeakerMedia : public Media, public SpeakerManagerInterface {
public:
    SpeakerMedia() : Media(static_cast<int>(kDeviceSpeaker), "projtest_speaker") {}
    void *Interfaces() override { return static_cast<SpeakerManagerInterface *>(this); }
    MediaControl *CreateControl(unsigned) override { return new SrvTestControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    int32_t GetSpeakerInfo(uint32_t, SpeakerInfo &) override { return -1; }
    // The interface wants a reference, so an empty map is kept as a member to refer to. Speakers
    // are told through GetSpeakerIds and SerializeInfo instead.
    const std::map<uint32_t, SpeakerInfo> &GetSpeakerInfoMap() override { return none_; }
    void GetSpeakerIds(std::vector<uint32_t> &ids) override
    {
        std::lock_guard<std::mutex> guard(S().lock);
        for (const auto &sp : S().speakers) {
            // The ids are added behind whatever the caller's list already holds, in the order the
            // test or the sound server gave the speakers.
            ids.push_back(sp.first);
        }
    }
    std::string SerializeInfo(uint32_t deviceId) override
    {
        std::lock_guard<std::mutex> guard(S().lock);
        for (const auto &sp : S().speakers) {
            if (sp.first == deviceId) {
                return "{\"deviceId\":" + std::to_string(deviceId) + ",\"deviceName\":\"" + sp.second +
                       "\",\"linkState\":1}";
            }
        }
        // An id that is not in the list gets an empty text, not an empty document.
        return "";
    }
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
    int32_t EnableDevice(uint32_t deviceId, bool enable) override
    {
        Note("speaker enable " + Hex(deviceId) + " " + std::to_string(enable ? 1 : 0));
        // The scripted kind carries no device id, so one script answers for all speakers; the
        // record line above tells which of them was meant.
        return Result("speaker enable");
    }
    int32_t ActivateDevice(uint32_t deviceId, bool enable) override
    {
        Note("speaker activate " + Hex(deviceId) + " " + std::to_string(enable ? 1 : 0));
        return Result("speaker activate");
    }
    int32_t SelectSpeaker(uint32_t) override { return 0; }
    int32_t GetSelectedDeviceId() override { return -1; }
    void SwitchSubmixSources(const std::set<uint32_t> &, bool) override {}
    void SwitchSubmixSource(uint32_t, bool) override {}
    int32_t GetSpeakerModeInfoList(std::vector<SpeakerModeInfo> &) override { return 0; }
    int32_t SetSpeakeOutputMode(int32_t, int32_t) override { return 0; }
    void OnAudioServerStart() override {}
    int32_t GetChrStatistics(AudioDevParam &) override { return -1; }

private:
    std::map<uint32_t, SpeakerInfo> none_;
};

// ---- the video encoder ----

// The software H.264 encoder: 2560 x 1440 at 30 frames a second.
constexpr uint32_t kEncoderWidth = 2560u;
constexpr uint32_t kEncoderHeight = 1440u;
// A macroblock is 16 x 16, or 256, pixels: 2560 x 1440 is 3686400 pixels, which is 14400
// macroblocks, and 30 pictures a second make 432000. A change of the size above carries through to
// this rate.
constexpr uint32_t kEncoderBlocksPs = kEncoderWidth * kEncoderHeight / 256u * 30u;
constexpr int32_t kSoftwareH264 = 0;

std::vector<EncoderEntry> SoftwareEncoderOnly()
{
    return {{static_cast<uint32_t>(kSoftwareH264), kEncoderWidth, kEncoderHeight, kEncoderBlocksPs}};
}

// Serves the encoder and the decoder alike. type_ is the only difference, and it goes into both
// the record line and the scripted kind, so a test can refuse the parameters of one and not of the
// other.
class VideoControl : public SrvTestControl, public VideoCodecInterface, public Owned {
public:
    VideoControl(IMedia &media, uint32_t type) : SrvTestControl(media), type_(type) {}
    void *Interfaces() override { return static_cast<VideoCodecInterface *>(this); }
    int SetCodecParam(Parameters &params) override
    {
        // The unchecked cast relies on params having come from this control's CreateParam, which
        // makes exactly this KeptText type. If one of the two changes, the other has to follow.
        Note("param " + Hex(streamId) + " " + Hex(type_) + " " +
             static_cast<KeptText<VideoCodecParameters> &>(params).text);
        return Result("param " + Hex(type_));
    }
    int UpdateFromVideoCodec(Parameters &) override { return 0; }
    void GetDecodeResolution(VideoResolution &) override {}
    // What the encoder reports it encodes, as the test set it; unreadable until it does.
    int UpdateRealFromVideoCodec(Parameters &params) override
    {
        auto &p = static_cast<VideoCodecParameters &>(params);
        std::lock_guard<std::mutex> guard(S().lock);
        // A frame rate of 0 stands for no report, so the size alone is not enough to make the
        // report readable.
        if (S().encodedFps == 0u) {
            return -1;
        }
        p.resolution = S().encoded;
        p.frameRate = S().encodedFps;
        // Only these two fields are marked as filled in; the rest of p stays as the caller handed
        // it over.
        p.Set(VideoCodecParameters::kResolution);
        p.Set(VideoCodecParameters::kFrameRate);
        return 0;
    }
    int ReconnectVideoCodec(MediaControl &) override { return 0; }
    uint32_t GetEngineNo() override { return 0; }
    bool IsVideoLoop() override { return false; }
    void FocreKeyFrame() override { Note("key frame " + Hex(streamId)); }
    int Snapshot(uint32_t, uint32_t) override { return 0; }
    int ConnectCodec(MediaControl &) override { return 0; }
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<KeptText<VideoCodecParameters>>(); }
    int SetMediaPictureMode(bool) override { return 0; }
    void SetRemotePktLost(const uint32_t[2]) override {}
    int SetVideoLoop(uint32_t, bool) override { return 0; }
    void ClearParams() override {}
    void RecvAuxAnnoCapReady() override {}
    int SetAnnotStatus(uint32_t, bool) override { return 0; }
    void SetVirtualCodec() override {}
    void SwitchPayload(int32_t) override {}
    int GetChrDecStatistics(VideoDecoderChrStatistics &) override { return -1; }
    int GetChrEncStatistics(VideoEncoderChrStatistics &) override { return -1; }

private:
    uint32_t type_;
};

class VideoEncoderMedia : public Media, public VideoCodecManagerInterface {
public:
    VideoEncoderMedia() : Media(static_cast<int>(kMediaVideoEnc), "projtest_video_enc") {}
    void *Interfaces() override { return static_cast<VideoCodecManagerInterface *>(this); }
    MediaControl *CreateControl(unsigned) override { return new VideoControl(*this, kMediaVideoEnc); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    void RecvDecodeStatus(uint32_t, const VideoDecodeStatus &, uint32_t) override {}
    void RecvKeyFrameRequest(uint32_t) override {}
    void RecvDecoderRecreateReq(uint32_t) override {}
    int GetCapabilty(std::vector<VideoCodecCapability> &out, uint32_t &maxChannel) override
    {
        // Has to come before the guard, since Note takes the same lock. It also means that a
        // failing query is recorded.
        Note("encoder capability");
        std::lock_guard<std::mutex> guard(S().lock);
        if (!S().encoderCapsReadable) {
            // Leaves out and maxChannel untouched. This differs from a readable but empty
            // capability, which returns 0, adds no entry and still sets maxChannel to 1.
            return -1;
        }
        for (const EncoderEntry &e : S().encoderCaps) {
            VideoCodecCapability entry;
            entry.videoCodecType = e.type;
            entry.resolution = {e.width, e.height};
            entry.blocksPs = e.blocksPs;
            // Marks the three fields just assigned as present in the entry.
            for (int bit : {VideoCodecCapability::kVideoCodecType, VideoCodecCapability::kResolution,
                            VideoCodecCapability::kBlocksPs}) {
                entry.Set(bit);
            }
            out.push_back(entry);
        }
        maxChannel = 1u;
        return 0;
    }
    void UpdateVideoCodecRealInfo(std::map<uint32_t, VideoCodecParameters *> &) override {}
    void CodecResrcInsufficientNotify(const int32_t *) override {}
    void RecvEncoderStatus(const int32_t *) override {}
};

// The video decoder of the receive streams (the BYOM camera, the mirror): it keeps what it is
// given and reports the frame rate the test set for the encoders.
class VideoDecoderMedia : public Media {
public:
    VideoDecoderMedia() : Media(static_cast<int>(kMediaVideoDec), "projtest_video_dec") {}
    MediaControl *CreateControl(unsigned) override { return new VideoControl(*this, kMediaVideoDec); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// ---- the mouse codec ----

class MouseControl : public SrvTestControl, public MouseCodecInterface, public Owned {
public:
    explicit MouseControl(IMedia &media) : SrvTestControl(media) {}
    void *Interfaces() override { return static_cast<MouseCodecInterface *>(this); }
    uint32_t GetEngineNo() override { return 0; }
    int ConnectCodec(IMediaControl *) override { return 0; }
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<PlainText>(); }
    MouseCaptureRegion GetCaptureRegion() override { return {0, 0, 0, 0}; }
    int SetCodecParam(Parameters &params) override
    {
        // Uses the fixed mouse type, as this class serves no other codec. The cast to PlainText
        // holds because CreateParam above makes that type.
        Note("param " + Hex(streamId) + " " + Hex(kMediaMouseEnc) + " " + static_cast<PlainText &>(params).text);
        return Result("param " + Hex(kMediaMouseEnc));
    }
    int ShowMouse(bool) override { return 0; }
};

class MouseMedia : public Media {
public:
    MouseMedia() : Media(static_cast<int>(kMediaMouseEnc), "projtest_mouse_enc") {}
    MediaControl *CreateControl(unsigned) override { return new MouseControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// ---- the microphone and the audio encoder ----

class MicControl : public SrvTestControl, public Owned {
public:
    explicit MicControl(IMedia &media) : SrvTestControl(media) {}
};

class MicMedia : public Media, public MicManagerInterface {
public:
    MicMedia() : Media(static_cast<int>(kDeviceMic), "projtest_mic") {}
    void *Interfaces() override { return static_cast<MicManagerInterface *>(this); }
    MediaControl *CreateControl(unsigned) override { return new MicControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    int GetMicrophoneInfo(uint32_t, MicInfo &) override { return -1; }
    void GetDeviceIds(std::vector<uint32_t> &ids) override
    {
        std::lock_guard<std::mutex> guard(S().lock);
        // Adds to the caller's list without clearing it, and keeps the order of the test's list.
        for (const auto &m : S().microphones) {
            ids.push_back(m.first);
        }
    }
    std::string SerializeInfo(uint32_t deviceId) override
    {
        std::lock_guard<std::mutex> guard(S().lock);
        // The count runs down over all microphones together, whichever id is asked for. Set to 2,
        // the first two reads come back empty and the third gives the description, so a test can
        // see whether the reader tries again.
        if (S().failedMicReads > 0u) {
            --S().failedMicReads;
            return "";
        }
        for (const auto &m : S().microphones) {
            if (m.first == deviceId) {
                // The id is written in decimal here, while the records use Hex. The default
                // microphone 0x10e0001 therefore appears as "deviceId":17694721 with the name
                // Corvalink.
                return "{\"deviceId\":" + std::to_string(deviceId) + ",\"deviceName\":\"" + m.second +
                       "\",\"linkState\":1}";
            }
        }
        return "";
    }
    bool IsMicMute() override { return false; }
    int SetMicMute(uint32_t deviceId, uint8_t mute) override
    {
        Note("mic mute " + Hex(deviceId) + " " + std::to_string(mute));
        return 0;
    }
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
    int EnableDevice(uint32_t deviceId, uint8_t enable) override
    {
        bool record = false;
        {
            // The flag is read in a block of its own, because Note and Result below take the same
            // lock and would block on it.
            std::lock_guard<std::mutex> guard(S().lock);
            record = S().recordMicEnables;
        }
        if (record) {
            Note("mic enable " + Hex(deviceId) + " " + std::to_string(enable));
        }
        // The scripted result applies whether or not the request was recorded.
        return Result("mic enable");
    }
    int ActivateDevice(uint32_t deviceId, uint8_t enable) override
    {
        Note("mic activate " + Hex(deviceId) + " " + std::to_string(enable));
        return Result("mic activate");
    }
    int ActivateDevice(const std::string &, uint8_t) override { return 0; }
    int SelectMic(uint32_t) override { return 0; }
    int32_t GetSelectedDeviceId() override { return -1; }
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

class AudioControl : public SrvTestControl, public AudioCodecInterface, public Owned {
public:
    // One class for the encoder and the decoder, told apart by type_ in the same way as
    // VideoControl.
    AudioControl(IMedia &media, uint32_t type) : SrvTestControl(media), type_(type) {}
    void *Interfaces() override { return static_cast<AudioCodecInterface *>(this); }
    int SetCodecParam(Parameters &params) override
    {
        // The text is kept by PlainText just as it came, so the record shows the server's document
        // with nothing dropped, apart from the line ends that Note replaces.
        Note("param " + Hex(streamId) + " " + Hex(type_) + " " + static_cast<PlainText &>(params).text);
        return Result("param " + Hex(type_));
    }
    int UpdateFromAudioCodec(Parameters &) override { return 0; }
    int UpdateRealFromAudioCodec(Parameters &) override { return 0; }
    int SendDtmf(const std::vector<char> &, const uint32_t &, const uint32_t &) override { return 0; }
    uint32_t GetChannelId() override { return 0; }
    int AddSource(uint32_t) override { return 0; }
    int DelSource(uint32_t) override { return 0; }
    void DisconnectAllSource() override {}
    void ConnectAllSource() override {}
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<PlainText>(); }
    void SetRemotePktLost(const float &) override {}
    int GetChrDecStatistics(AudioDecoderChrStatistics &) override { return -1; }
    int GetChrEncStatistics(AudioEncoderChrStatistics &) override { return -1; }

private:
    uint32_t type_;
};

class AudioEncoderMedia : public Media {
public:
    AudioEncoderMedia() : Media(static_cast<int>(kMediaAudioEnc), "projtest_audio_enc") {}
    MediaControl *CreateControl(unsigned) override { return new AudioControl(*this, kMediaAudioEnc); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

class AudioDecoderMedia : public Media {
public:
    AudioDecoderMedia() : Media(static_cast<int>(kMediaAudioDec), "projtest_audio_dec") {}
    MediaControl *CreateControl(unsigned) override { return new AudioControl(*this, kMediaAudioDec); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// ---- the RTP channel ----

class RtpControl : public SrvTestControl, public RtpInterface, public Owned {
public:
    explicit RtpControl(IMedia &media) : SrvTestControl(media) {}
    void *Interfaces() override { return static_cast<RtpInterface *>(this); }
    void SetDirection(int) override {}
    void SetChannelType(int) override {}
    int RequestIframe() override { return 0; }
    int RequestFlowControl(uint32_t bitRate) override
    {
        // The bit rate is recorded in decimal. The request succeeds in all cases and has no
        // scripted kind.
        Note("flow control " + Hex(streamId) + " " + std::to_string(bitRate));
        return 0;
    }
    int UpdateParam(Parameters &params) override
    {
        // Valid because CreateRtpParam below makes this KeptText type; the cast itself is not
        // checked. The document is both parsed by the channel's own parameter class and kept as
        // text, and only the text is recorded here.
        Note("param " + Hex(streamId) + " " + Hex(kMediaChannelRtp) + " " +
             static_cast<KeptText<RtpParametersImpl> &>(params).text);
        return Result("param " + Hex(kMediaChannelRtp));
    }
    int GetRtpParam(Parameters &) override { return 0; }
    // The channel's real-time statistics as the test set them; unreadable until it does.
    int UpdateRealFromRtpChannel(RtpParametersImpl &p) override
    {
        std::lock_guard<std::mutex> guard(S().lock);
        if (!S().statisticsSet) {
            return -1;
        }
        // The whole structure is copied while the lock is held, so the reader never gets a mix of
        // an old and a new set of values.
        p.realTimeStatis = S().statistics;
        p.Set(RtpParametersImpl::kRealTimeStatis);
        return 0;
    }
    std::unique_ptr<RtpParametersImpl> CreateRtpParam() override
    {
        return std::make_unique<KeptText<RtpParametersImpl>>();
    }
    // The protection material as the channel receives it, in one line.
    int UpdateCryptoInfoToRtpChannel(RtpParametersImpl &p) override
    {
        // Each key adds its algorithm, payload, length and bytes: algorithm 2, payload 96 and the
        // two bytes 0a ff add " key 2 96 2 0aff". With no keys that part is missing, while "iv"
        // and "aad" are written even when their lengths are 0. The length is given in full
        // although HexBytes stops at 128 bytes.
        std::string line = "crypto " + Hex(streamId) + " type " + std::to_string(p.cryptoType);
        for (const RtpAirKey &key : p.airKeys) {
            line += " key " + std::to_string(key.cipherAlgorithm) + " " + std::to_string(key.payload) + " " +
                    std::to_string(key.keyLen) + " " + HexBytes(key.key, key.keyLen);
        }
        line += " iv " + HexBytes(p.airBlock.iv, p.airBlock.ivLen) + " aad " +
                HexBytes(p.airBlock.aad, p.airBlock.aadLen);
        Note(line);
        return Result("crypto");
    }
    uint32_t GetBufferPoolQueue() override { return 0; }
    void SetUserParam(uint32_t, uint8_t, uint8_t, uint8_t) override {}
    int UpdateVideoPro(uint8_t) override { return 0; }
    int GetChrStatistics(RtpChrStatistics &) override { return -1; }
    uint8_t GetPayloadType() override { return 96u; }
};

class RtpMedia : public Media, public RtpManagerInterface {
public:
    RtpMedia() : Media(static_cast<int>(kMediaChannelRtp), "projtest_rtp") {}
    void *Interfaces() override { return static_cast<RtpManagerInterface *>(this); }
    MediaControl *CreateControl(unsigned) override { return new RtpControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    int InitializeMediaProcess() override { return 0; }
    int RequestMultiFlowControl(std::unordered_map<uint32_t, uint32_t> &) override { return 0; }
    int SetLogPrintTh(uint32_t, const RtpLogThreshold &) override { return 0; }
    void UpdateRtpStatisticInfo(std::unordered_map<uint32_t, RtpParametersImpl *> &) override {}
    int DispatchMsg(const char *, uint32_t) override { return 0; }
    int RequestLocalAddress(RtpLocalAddress &in, RtpLocalAddress &out) override
    {
        // strnlen bounds the read to the array, so an address that fills it with no terminating
        // zero is still read correctly.
        Note("local address " + std::string(in.address, strnlen(in.address, sizeof(in.address))) + " " +
             std::to_string(in.port));
        out = in;
        std::lock_guard<std::mutex> guard(S().lock);
        // Saved before out.port is changed, so the request is kept as it arrived even if the
        // caller passes one object for both arguments.
        S().lastAsked = in;
        out.port = S().grantedPort;
        // Looked up here and not through Result, which would take the lock this function already
        // holds. out is filled in even when the scripted answer is a refusal.
        auto found = S().refusals.find("local address");
        return found != S().refusals.end() ? found->second : 0;
    }
    int FreeLocalAddress(RtpLocalAddress &address) override
    {
        Note("free address " + std::to_string(address.port));
        return 0;
    }
};

// ---- the share streams ----

constexpr uint32_t kDisplayStreamType = 0x41a0000u;

class ShareStream : public MediaStream {
public:
    ShareStream(MediaStreamGroup &group, unsigned id) : MediaStream(group, id) {}
    int Start() override
    {
        Note("start " + Hex(StreamId()));
        const int result = Result("start");
        // A refused start reports no running state, so observers see the stream run only after a
        // start that returned 0. Stop below differs: it reports STOP first and whatever its
        // scripted result is.
        if (result == 0) {
            RunStatusNotify(RUNNING);
        }
        return result;
    }
    int Stop() override
    {
        Note("stop " + Hex(StreamId()));
        RunStatusNotify(STOP);
        return Result("stop");
    }
    int Release() override
    {
        // The server forgets the stream whatever this answers, so it always goes.
        Note("free " + Hex(StreamId()));
        // Ends the object, so the record line, which reads the stream's id, has to come first and
        // nothing may touch the stream afterwards. It also means that a ShareStream must be made
        // with new, as ShareGroup::Made does.
        delete this;
        return 0;
    }
    std::string PrintStream() override { return "projtest share stream\r\n"; }
    using MediaStream::GetParameters;
    // A command of a display stream: a snapshot is recorded and answered as the test scripted it,
    // the picture buffer written into the shared-memory queue the command names.
    int SetParameters(Parameters &params) override
    {
        // Other streams leave their parameters to the base class. kDisplayStreamType must stay
        // equal to kDisplayStream, under which the group is registered; if they differed,
        // snapshots would go to the base class instead of the code below.
        if (static_cast<uint32_t>(StreamType()) != kDisplayStreamType) {
            return MediaStream::SetParameters(params);
        }
        const std::string text = params.GetOctValue();  // the command's text as it came
        Note("control " + Hex(StreamId()) + " " + text);
        const int result = Result("control");
        MediaJson doc;
        // Ends here for a refused command and for one that asks for no snapshot. Text that is not
        // JSON is no error of its own: it has been recorded and gets the scripted result, which is
        // 0 when none was set.
        if (result != 0 || GetJsonValue(text, doc) != 0 || !doc.IsMember("snapshotQueueId")) {
            return result;
        }
        const auto queue = static_cast<uint32_t>(doc["snapshotQueueId"].AsInt());
        std::vector<uint8_t> bytes;
        {
            std::lock_guard<std::mutex> guard(S().lock);
            // With writing switched off the command still succeeds but no picture ever arrives,
            // which lets a test look at how the asking side waits.
            if (!S().snapshotWrite) {
                return 0;
            }
            // Copied out so that the queue calls and Note below run without the lock.
            bytes = S().snapshot;
        }
        QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(queue, 0u);
        // Two cases share this branch: no buffer to be had, and a buffer too small for the
        // picture, which is given back. Either way the command answers 0 and only the record tells
        // that nothing was written.
        if (buf == nullptr || bytes.size() > buf->size) {
            if (buf != nullptr) {
                (void)OsShmAdvancedMemFreeBuffer(buf);
            }
            Note("snapshot buffer refused " + Hex(queue));
            return 0;
        }
        std::memcpy(buf->data, bytes.data(), bytes.size());
        buf->len = static_cast<uint32_t>(bytes.size());
        // The buffer is given back here only when the write fails. Once it is queued this function
        // must leave it alone, as it is then the reader's.
        if (OsShmAdvancedWriteBulkQueue(queue, &buf, 1u) != 0) {
            (void)OsShmAdvancedMemFreeBuffer(buf);
            Note("snapshot write refused " + Hex(queue));
        }
        return 0;
    }

    // Adds a control of the media type to the chain and tells it whose it is when it is one of
    // this module's (beside the real plug-ins the audio stream's channel is the real RTP channel's).
    bool Chain(uint32_t mediaType, unsigned deviceId)
    {
        MediaControl *control = CreateControl(static_cast<int>(mediaType), deviceId);
        if (control == nullptr) {
            return false;
        }
        // dynamic_cast can go sideways from MediaControl to the separate base Owned, which
        // static_cast cannot. For a control of another plug-in it gives null, and the control is
        // still part of the chain, just without a stream id of this module.
        if (auto *owned = dynamic_cast<Owned *>(control)) {
            owned->streamId = StreamId();
        }
        return true;
    }
};

// A group whose streams carry a fixed chain of controls.
class ShareGroup : public MediaStreamGroup {
public:
    // The order of chain matters, since Made gives the device id to its first entry only. An empty
    // forkChain means that the group does not fork streams.
    ShareGroup(uint32_t type, std::vector<uint32_t> chain, std::vector<uint32_t> forkChain = {})
        : MediaStreamGroup(static_cast<int>(type), 16), chain_(std::move(chain)), forkChain_(std::move(forkChain))
    {
    }
    MediaStream *CreateStream() override { return Made("", 0u); }
    MediaStream *CreateStream(unsigned deviceId) override { return Made("device " + Hex(deviceId), deviceId); }
    // The signedness of the argument decides which overload runs: CreateStream(1u) makes a stream
    // from device 1, while CreateStream(1) ends here and makes nothing.
    MediaStream *CreateStream(int) override { return nullptr; }
    MediaStream *CreateStreamFromSource(int source) override
    {
        // The source number appears only in the record. The chain is built with device id 0, as
        // for a stream made without a device.
        return Made("source " + Hex(static_cast<uint32_t>(source)), 0u);
    }
    // A stream fed from another stream: only groups with a fork chain make one.
    MediaStream *ForkStreamFromStreamId(unsigned forked) override
    {
        if (forkChain_.empty()) {
            return nullptr;
        }
        // The id of the forked stream is recorded and not used further: no link between the two
        // streams is made here.
        return Made("fork " + Hex(forked), 0u, forkChain_);
    }
    void FlushStreamsDisplay(const std::vector<unsigned> &) override {}

private:
    MediaStream *Made(const std::string &form, unsigned deviceId) { return Made(form, deviceId, chain_); }
    MediaStream *Made(const std::string &form, unsigned deviceId, const std::vector<uint32_t> &chain)
    {
        const std::string type = Hex(static_cast<uint32_t>(GroupType()));
        // The scripted refusal is looked at before an id is generated, so a refused stream uses
        // none up. To refuse the video stream a test scripts the kind "create 0x4010000", and the
        // record then says "create 0x4010000 refused".
        if (Result("create " + type) != 0) {
            Note("create " + type + " refused");
            return nullptr;
        }
        const unsigned id = GenerateId();
        // An id of 0 means that none was to be had. This case leaves no line in the record.
        if (id == 0u) {
            return nullptr;
        }
        auto *stream = new ShareStream(*this, id);
        // Only the source is the device the stream was made from.
        for (size_t i = 0; i < chain.size(); ++i) {
            // With the chain screen input, encoder, channel and device id D, the three controls
            // are made with D, 0 and 0. The first control that cannot be made ends the attempt;
            // the unfinished stream is deleted before its creation is recorded.
            if (!stream->Chain(chain[i], i == 0 ? deviceId : 0u)) {
                delete stream;
                return nullptr;
            }
        }
        // Written only once the chain is complete. A video stream of id 0x1 gives "create
        // 0x4010000 0x1" when made plainly and "create 0x4010000 device 0x2 0x1" when made from
        // device 0x2.
        Note("create " + type + (form.empty() ? "" : " " + form) + " " + Hex(id));
        return stream;
    }
    std::vector<uint32_t> chain_;
    std::vector<uint32_t> forkChain_;
};

constexpr uint32_t kShareVideo = 0x4010000u;
constexpr uint32_t kShareMouse = 0x40b0000u;
constexpr uint32_t kShareAudio = 0x4070000u;
// The display stream of a screen or of the virtual camera: no control of this module's.
constexpr uint32_t kDisplayStream = 0x41a0000u;
// The receive streams: the video decode stream (BYOM camera, mirror), the BYOM audio decode
// stream, and the virtual camera stream (a placeholder picture or a fork of the camera stream).
constexpr uint32_t kVideoDecodeStream = 0x4020000u;
constexpr uint32_t kByomAudioStream = 0x4080000u;
constexpr uint32_t kVirtualCameraStream = 0x4250000u;

// Names each device and stream group that vyra_mediacontrol_module_load registers. The query and
// the load both hand out this list, so a type added to the registrations has to be added here too.
const uint32_t kTypes[] = {DEVICE_SCREEN_IN,   kMediaVideoEnc,   kMediaMouseEnc,       kDeviceMic,
                           kMediaAudioEnc,     kMediaChannelRtp, kShareVideo,          kShareMouse,
                           kShareAudio,        kDisplayStream,   kDeviceVirtualCameraOut, kDeviceSpeaker,
                           kMediaVideoDec,     kMediaAudioDec,   kDeviceVirtualIn,     kVideoDecodeStream,
                           kByomAudioStream,   kVirtualCameraStream, DEVICE_SCREEN};

}  // namespace

// C linkage and default visibility give the function a plain exported name that a test can look up
// in the loaded module. The other functions of this kind below are declared alike.
extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaSetScreens(const char *list)
{
    std::lock_guard<std::mutex> guard(S().lock);
    // Null gives an empty text, which is not the same as the starting value, a valid document that
    // lists no screens.
    S().screens = list != nullptr ? list : "";
}

// Hands over the record and empties it, so each call returns only what came since the one before.
// The file named by PROJTEST_SHARE_MEDIA_RECORD is not touched.
extern "C" __attribute__((visibility("default"))) size_t ProjtestShareMediaTakeCalls(char *out, size_t size)
{
    std::lock_guard<std::mutex> guard(S().lock);
    std::string text;
    for (const std::string &c : S().calls) {
        text += c + "\n";
    }
    S().calls.clear();
    if (out != nullptr && size != 0u) {
        // One byte is kept for the terminating zero. The return value is the full length, so a
        // caller can tell that its text was cut: "start 0x1" and "stop 0x1" make 19 characters,
        // and with a size of 8 the caller gets "start 0" and the answer 19. The entries are gone
        // even then.
        const size_t n = text.size() < size - 1u ? text.size() : size - 1u;
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return text.size();
}

extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaLastLocalAddress(unsigned char *out,
                                                                                         size_t size)
{
    std::lock_guard<std::mutex> guard(S().lock);
    // Copies the structure's bytes as they lie in memory, and no more than the smaller of the two
    // sizes. Before the first request they are those of a zeroed structure.
    std::memcpy(out, &S().lastAsked, size < sizeof(RtpLocalAddress) ? size : sizeof(RtpLocalAddress));
}

extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaSetEncoderCapability(const unsigned *words,
                                                                                             size_t count)
{
    std::lock_guard<std::mutex> guard(S().lock);
    // Null makes the capability unreadable, so the query fails; a pointer with a count of 0 makes
    // it readable and empty.
    S().encoderCapsReadable = words != nullptr;
    S().encoderCaps.clear();
    for (size_t i = 0; words != nullptr && i < count; ++i) {
        // count is in entries of four words, not in words: a count of 2 reads words[0] to
        // words[7]. The order is type, width, height and macroblocks a second, so the default
        // encoder would be 0, 2560, 1440, 432000.
        S().encoderCaps.push_back({words[4 * i], words[4 * i + 1], words[4 * i + 2], words[4 * i + 3]});
    }
}

extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaSetMicrophones(const unsigned *ids,
                                                                                       const char *const *names,
                                                                                       size_t count,
                                                                                       unsigned failReads)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().microphones.clear();
    for (size_t i = 0; i < count; ++i) {
        // ids and names run in parallel, and each of the count names must be a real string, as a
        // std::string is built from it.
        S().microphones.emplace_back(ids[i], names[i]);
    }
    // Replaced on each call, so refusals left over from an earlier call do not add up with the new
    // ones.
    S().failedMicReads = failReads;
}

extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaSetSpeakers(const unsigned *ids,
                                                                                     const char *const *names,
                                                                                     size_t count)
{
    std::lock_guard<std::mutex> guard(S().lock);
    // Drops sinks that SinkWatch listed as well. It does not list a sink again that it already
    // knows.
    S().speakers.clear();
    for (size_t i = 0; i < count; ++i) {
        S().speakers.emplace_back(ids[i], names[i]);
    }
}

extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaRecordMicEnables(int on)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().recordMicEnables = on != 0;
}

extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaSetSnapshot(const unsigned char *bytes,
                                                                                     size_t size, int write)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().snapshotWrite = write != 0;
    // Null gives an empty range whatever size says. Otherwise the bytes are copied, so the caller
    // may free its own after the call.
    S().snapshot.assign(bytes, bytes + (bytes != nullptr ? size : 0u));
}

extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaSetVirtualCameras(const char *list)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().virtualCameras = list != nullptr ? list : "";
}

extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaScript(const char *kind, int result,
                                                                                 unsigned port)
{
    std::lock_guard<std::mutex> guard(S().lock);
    // A null kind takes the scripted state back to its start between tests. The record, the
    // screens, the port texts, the encoder report, the statistics and the last address request are
    // not part of this and keep their values.
    if (kind == nullptr) {
        S().refusals.clear();
        S().microphones = DefaultMicrophones();
        S().failedMicReads = 0u;
        S().encoderCaps = SoftwareEncoderOnly();
        S().encoderCapsReadable = true;
        S().speakers.clear();
        S().virtualCameras = "{\"deviceNum\":0,\"deviceInfo\":[]}";
        S().recordMicEnables = false;
        S().snapshotWrite = false;
        S().snapshot.clear();
        // port counts only in this branch and is taken as given: 0 makes the channel grant port 0,
        // not the starting 2222.
        S().grantedPort = static_cast<uint16_t>(port);
        return;
    }
    // A second script for the same kind replaces the first, and a result of 0 has the same effect
    // as no script.
    S().refusals[kind] = result;
}

extern "C" __attribute__((visibility("default"))) int ProjtestShareMediaRaise(const char *what, unsigned deviceId,
                                                                              unsigned a, unsigned b, const char *text)
{
    const std::string kind = what != nullptr ? what : "";
    const std::string words = text != nullptr ? text : "";
    // The upper 16 bits of a device id are its type and the lower 16 its number: 0x10e0001 is
    // device 1 of type 0x10e0000.
    const uint32_t type = deviceId & 0xFFFF0000u;
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    if (media == nullptr) {
        return -1;
    }
    if (kind == "plug" || kind == "resolution") {
        {
            // The text is stored before anyone is told, so an observer that asks the device for it
            // from inside its callback gets the new one. The block ends the lock before Tell,
            // because such a question takes it again.
            std::lock_guard<std::mutex> guard(S().lock);
            S().portTexts[type] = words;
        }
        Tell<MediaDeviceNotify>(*media, MediaDeviceNotify::kDeviceKind, [&](MediaDeviceNotify &n) {
            if (kind == "plug") {
                n.OnDevPlugin(media, deviceId, a);
            } else {
                n.OnDevResolution(media, deviceId, MediaResolution{a, b, 0u, true}, 30u);
            }
        });
        return 0;
    }
    if (kind == "port event") {
        // Here the text goes to the observers directly. It is not stored, so the texts of plug and
        // resolution events stay as they were.
        Tell<MediaDeviceNotify>(*media, MediaDeviceNotify::kDeviceKind,
                                [&](MediaDeviceNotify &n) { n.OnRecvPortEvent(words); });
        return 0;
    }
    if (kind == "display abnormal") {
        Tell<MediaDeviceNotify>(*media, MediaDeviceNotify::kDeviceKind,
                                [&](MediaDeviceNotify &n) { n.OnDecDisplayAbnormal(a); });
        return 0;
    }
    // The same kind means a different observer interface for microphones and speakers, so the
    // device type chooses between this branch and the next.
    if (kind == "port state" && type == kDeviceMic) {
        Tell<MicNotify>(*media, MicNotify::kMicKind,
                        [&](MicNotify &n) { n.OnPortStateChange(deviceId, a, b, words); });
        return 0;
    }
    if (kind == "port state" && type == kDeviceSpeaker) {
        Tell<SpeakerNotify>(*media, SpeakerNotify::kSpeakerKind,
                            [&](SpeakerNotify &n) { n.OnPortStateChange(deviceId, a, b, words); });
        return 0;
    }
    if (kind == "mic event" && type == kDeviceMic) {
        Tell<MicNotify>(*media, MicNotify::kMicKind, [&](MicNotify &n) { n.OnMicEvent(words); });
        return 0;
    }
    // Reached by an unknown kind, and also by a known one on the wrong device, such as "mic event"
    // with a speaker's id. The answer is the same as for a device that is not registered.
    return -1;
}

extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaSetEncoderReport(unsigned width,
                                                                                          unsigned height,
                                                                                          unsigned fps)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().encoded = VideoResolution{width, height};
    // An fps of 0 makes the report unreadable again, whatever the size is. The values hold for
    // decoder controls too, which share VideoControl.
    S().encodedFps = fps;
}

extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaSetStatistics(const unsigned *values)
{
    std::lock_guard<std::mutex> guard(S().lock);
    // Null only switches the statistics off; the values set before stay in place but are no longer
    // handed out.
    S().statisticsSet = values != nullptr;
    if (values != nullptr) {
        RtpRealTimeStatis &t = S().statistics;
        // Fixes the order in which the caller's eight numbers are read: values[0] is the bit rate,
        // values[3] the jitter and values[7] the count of control packets received. The caller's
        // array must hold all eight.
        uint32_t *fields[] = {&t.bitRate, &t.lostPer,   &t.lostPackets,  &t.jitter,
                              &t.delay,   &t.netLostPer, &t.totalPackets, &t.totalControlRecvPackets};
        for (size_t i = 0; i < 8u; ++i) {
            *fields[i] = values[i];
        }
    }
}

namespace {

// ---- the sound server's sinks as the speakers (PROJTEST_SHARE_MEDIA_SOUND_SERVER=1) ----

class SinkWatch {
public:
    static SinkWatch &Get()
    {
        static SinkWatch *w = new SinkWatch;  // lives as long as the process: its monitor's thread may still run
        return *w;
    }
    void Start()
    {
        int32_t err = 0;
        // Held until the first listing is done. An event that arrives on the monitor's thread
        // meanwhile waits in OnEvent before it can add a sink, so the sinks present at the start
        // get their ids first, in the order of the listing.
        std::lock_guard<std::mutex> guard(lock_);
        // A second load of the module finds the monitor running and keeps it, with the ids already
        // given.
        if (monitor_ != nullptr) {
            return;
        }
        monitor_ = AudioDevMonitorOpen(&SinkWatch::OnEvent, this, &err);
        if (monitor_ == nullptr) {
            // Not an error for the load: the module goes on without these speakers, and as
            // monitor_ stays null a later load tries again.
            std::fprintf(stderr, "projtest_share_media: no sound server for the speakers (%d)\n", static_cast<int>(err));
            return;
        }
        std::vector<AudioDevEndpoint> list(64);
        uint32_t count = 0;
        if (AudioDevListEndpoints(monitor_, AUDIODEV_FLOW_RENDER, list.data(), 64u, &count) == AUDIODEV_OK) {
            // The min keeps the walk inside the 64 slots should count come back larger; sinks
            // beyond them are not listed at the start.
            for (uint32_t i = 0; i < std::min<uint32_t>(count, 64u); ++i) {
                Add(list[i]);
            }
        }
    }

private:
    static void OnEvent(AudioDevEventType type, const AudioDevEndpoint *e, void *user)
    {
        if (e == nullptr) {
            return;
        }
        if (e->flow != AUDIODEV_FLOW_RENDER) {
            // The sound server's events come in the order it made them: a test that moves the
            // default source after moving sinks knows, once this line is written, that every sink
            // move before it has been raised (a server may fold quick sink moves into none).
            if (type == AUDIODEV_EVENT_DEFAULT) {
                Note(std::string("source default ") + e->name);
            }
            return;
        }
        SinkWatch &w = *static_cast<SinkWatch *>(user);
        // A new sink only joins the list and nobody is told. Kinds other than added and default
        // are passed over, so a sink that goes away keeps its id and its place in the list.
        if (type == AUDIODEV_EVENT_ADDED) {
            std::lock_guard<std::mutex> guard(w.lock_);
            w.Add(*e);
            return;
        }
        if (type != AUDIODEV_EVENT_DEFAULT || e->name[0] == '\0') {
            return;  // a default that is no sink moves no share
        }
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> guard(w.lock_);
            // The new default may be a sink not seen before. Adding it first means that observers
            // can already find the id in the speaker list when they are told of it.
            id = w.Add(*e);
        }
        Media *media = IMedia::GetMedia(static_cast<int>(kDeviceSpeaker));
        if (media == nullptr) {
            // Possible early on, since the load starts this watch before it registers the speaker
            // device. The sink is listed by then, but the change is neither recorded nor raised.
            return;
        }
        // Recorded before the observers run, so this line stands ahead of the requests they make
        // in answer. lock_ is already released here.
        Note("speaker default " + Hex(id));
        Tell<SpeakerNotify>(*media, SpeakerNotify::kSpeakerKind,
                            [id](SpeakerNotify &n) { n.OnDefaultDeviceChange(1, id); });
    }
    // The speaker id of a sink, given at its first sight and kept; the speaker list follows.
    uint32_t Add(const AudioDevEndpoint &e)
    {
        // The caller must hold lock_. Sinks are known by name and not by description, so two with
        // the same description still get separate ids.
        auto it = ids_.find(e.name);
        if (it != ids_.end()) {
            return it->second;
        }
        // Nothing is ever taken out of ids_, so its size only grows and no id is given twice: the
        // first sink gets kDeviceSpeaker + 1, the third kDeviceSpeaker + 3.
        const uint32_t id = kDeviceSpeaker + static_cast<uint32_t>(ids_.size()) + 1u;
        ids_[e.name] = id;
        // Taken while lock_ is held. The order is lock_ first and the state's lock second; code
        // that took them the other way round could block against this.
        std::lock_guard<std::mutex> guard(S().lock);
        // The name takes the place of an empty description, so the entry never goes without
        // something to show.
        S().speakers.emplace_back(id, e.description[0] != '\0' ? e.description : e.name);
        return id;
    }

    std::mutex lock_;
    AudioDevMonitor *monitor_ = nullptr;
    std::map<std::string, uint32_t> ids_;
};

}  // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    // Adds to the caller's list and ignores the first argument, so the answer does not depend on
    // who asks.
    for (uint32_t type : kTypes) {
        types->push_back(type);
    }
}

// A program started by a test lists one screen of the size the test names in
// PROJTEST_SHARE_MEDIA_SCREEN ("<width>x<height>", the X display's); none otherwise.
static void ScreenFromEnvironment()
{
    const char *size = std::getenv("PROJTEST_SHARE_MEDIA_SCREEN");
    unsigned w = 0;
    unsigned h = 0;
    // "1920x1080" passes and lists a screen of that size. An unset variable, text without two
    // numbers or a zero side leaves the list as it was.
    if (size == nullptr || std::sscanf(size, "%ux%u", &w, &h) != 2 || w == 0u || h == 0u) {
        return;
    }
    char list[256];
    std::snprintf(list, sizeof(list),
                  "{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":%u,\"linkState\":1,\"posX\":0,\"posY\":0,"
                  "\"resolution\":{\"width\":%u,\"height\":%u},\"fps\":60,\"screenId\":0}]}",
                  static_cast<unsigned>(DEVICE_SCREEN_IN) + 1u, w, h);
    std::lock_guard<std::mutex> guard(S().lock);
    // Runs at each load, so with the variable set a reload replaces a list that a test has set in
    // between.
    S().screens = list;
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    Parameters params(info->queueServerName);
    ScreenFromEnvironment();
    const char *sound = std::getenv("PROJTEST_SHARE_MEDIA_SOUND_SERVER");
    // Only the exact text "1" switches this on; an unset variable or another value leaves the
    // speakers to the test.
    if (sound != nullptr && std::strcmp(sound, "1") == 0) {
        SinkWatch::Get().Start();
    }
    // The devices and groups are made with new and handed over by reference; this function keeps
    // no pointer to them. They are taken down type by type through
    // vyra_mediacontrol_module_unload.
    Media::RegisterMedia(*new ScreenInMedia(), params);
    Media::RegisterMedia(*new ScreenMedia(), params);
    Media::RegisterMedia(*new VideoEncoderMedia(), params);
    Media::RegisterMedia(*new MouseMedia(), params);
    Media::RegisterMedia(*new RtpMedia(), params);
    // The video stream: the screen-input source, the encoder, the channel; the mouse stream: the
    // mouse codec and the channel.
    MediaStreamGroup::RegisterGroup(
        *new ShareGroup(kShareVideo, {DEVICE_SCREEN_IN, kMediaVideoEnc, kMediaChannelRtp}));
    MediaStreamGroup::RegisterGroup(*new ShareGroup(kShareMouse, {kMediaMouseEnc, kMediaChannelRtp}));
    // The share audio stream: the microphone, the encoder, the channel.
    Media::RegisterMedia(*new MicMedia(), params);
    Media::RegisterMedia(*new AudioEncoderMedia(), params);
    MediaStreamGroup::RegisterGroup(*new ShareGroup(kShareAudio, {kDeviceMic, kMediaAudioEnc, kMediaChannelRtp}));
    // An empty chain, so Made returns a bare stream with no controls, which still answers start,
    // stop and the snapshot command.
    MediaStreamGroup::RegisterGroup(*new ShareGroup(kDisplayStream, {}));
    Media::RegisterMedia(*new VirtualCameraOutMedia(), params);
    Media::RegisterMedia(*new SpeakerMedia(), params);
    Media::RegisterMedia(*new VideoDecoderMedia(), params);
    Media::RegisterMedia(*new AudioDecoderMedia(), params);
    Media::RegisterMedia(*new VirtualInMedia(), params);
    // The receive streams run the other way round: the channel comes first as the source and the
    // decoder takes what it delivers.
    MediaStreamGroup::RegisterGroup(*new ShareGroup(kVideoDecodeStream, {kMediaChannelRtp, kMediaVideoDec}));
    MediaStreamGroup::RegisterGroup(*new ShareGroup(kByomAudioStream, {kMediaChannelRtp, kMediaAudioDec}));
    // The second list is the fork chain. It leaves out the virtual input, because a forked stream
    // takes its picture from another stream and needs no placeholder source.
    MediaStreamGroup::RegisterGroup(*new ShareGroup(kVirtualCameraStream, {kDeviceVirtualIn, kDeviceVirtualCameraOut},
                                                    {kDeviceVirtualCameraOut}));
    // Tells the server what was registered; the list must agree with the one the query gave.
    for (uint32_t type : kTypes) {
        info->registeredTypes.push_back(type);
    }
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    // Takes down one type. The test state and SinkWatch are not touched, so what a test has set
    // and the ids of the sinks are still there after a reload.
    SrvTestUnloadType(type);
}
