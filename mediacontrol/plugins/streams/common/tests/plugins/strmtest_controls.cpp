// The stand-in device and codec plug-in of the video stream plug-in's server tests (see
// strmtest_controls.h).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "display_control_interface.h"
#include "media_device.h"
#include "media_module.h"
#include "media_json.h"
#include "media_stream.h"
#include "mouse_codec_interface.h"
#include "mouse_manager_interface.h"
#include "strmtest_controls.h"
#include "video_codec_interface.h"
#include "video_codec_notify.h"
#include "vyra_os_queue.h"

namespace {
StrmTestScript &Script();
} // namespace

// The video codec plug-in implements its parameter set; these copies serve this test plug-in
// only, and note the text a set is read from.
VideoCodecParameters::~VideoCodecParameters() = default;
MediaBitSet VideoCodecParameters::Compare(Parameters &other)
{
    return Parameters::Compare(other);
}
void VideoCodecParameters::CopyTo(Parameters &) const {}
std::string VideoCodecParameters::ToString()
{
    return "";
}
int VideoCodecParameters::ToJson(MediaJson &)
{
    return 0;
}
int VideoCodecParameters::FromString(const std::string &text)
{
    Script().Note("FromString " + text);
    return 0;
}

// The mouse codec plug-in's parameter set, the same way: the region read from the JSON text.
MouseCodecParameters::~MouseCodecParameters() = default;
MediaBitSet MouseCodecParameters::Compare(Parameters &)
{
    return MediaBitSet(1);
}
void MouseCodecParameters::CopyTo(Parameters &other) const
{
    auto &to = static_cast<MouseCodecParameters &>(other);
    to.x = x;
    to.y = y;
    to.width = width;
    to.height = height;
}
int MouseCodecParameters::FromJson(const std::string &text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        return -1;
    }
    x = json["x"].AsInt();
    y = json["y"].AsInt();
    width = json["width"].AsInt();
    height = json["height"].AsInt();
    return 0;
}

namespace {

StrmTestScript &Script()
{
    static StrmTestScript *script = new StrmTestScript(); // lives past every reload
    return *script;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}

constexpr uint32_t kRtp = 0x3000000;

// The status of the stream's RTP channel when a control is called ("-" without one).
std::string RtpState(MediaStream *stream)
{
    MediaControl *rtp = stream != nullptr ? stream->GetControl(static_cast<int>(kRtp)) : nullptr;
    return rtp != nullptr ? std::to_string(static_cast<int>(rtp->ControlStatus())) : "-";
}

// A control that notes every call of the stream chain under its name.
class NotingControl : public MediaControl {
public:
    NotingControl(IMedia &media, std::string name) : MediaControl(media, 8), name_(std::move(name)) {}

    int OnStart(MediaStream *stream) override
    {
        Script().Note(name_ + " OnStart " + Hex(GetDeviceId()) + " rtp=" + RtpState(stream));
        if (Script().Fails(name_ + " OnStart")) {
            return -1;
        }
        SetStatus(CONTROL_RUNNING);
        return 0;
    }
    int OnStop(MediaStream *stream) override
    {
        Script().Note(name_ + " OnStop " + Hex(GetDeviceId()) + " rtp=" + RtpState(stream));
        SetStatus(CONTROL_STOPPED);
        return 0;
    }
    int OnCreate() override
    {
        if (Script().Fails(name_ + " OnCreate")) {
            return -1;
        }
        SetStatus(CONTROL_CREATED);
        return 0;
    }
    void OnDestroy() override { Script().Note(name_ + " OnDestroy " + Hex(GetDeviceId())); }
    void SetParam(Parameters &params) override { Script().Note(name_ + " SetParam " + params.ToString()); }
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override
    {
        std::string text = name_ + " ConnectQueue";
        for (unsigned q : queues) {
            text += " " + Hex(q);
        }
        Script().Note(text + " peer=" + Hex(static_cast<uint32_t>(peer.MediaType())));
    }
    void DisconnectQueue(unsigned queueId, MediaControl &peer) override
    {
        Script().Note(name_ + " DisconnectQueue " + Hex(queueId) + " peer=" + Hex(peer.GetDeviceId()));
    }
    void ActivateQueue(unsigned queueId, bool active) override
    {
        Script().Note(name_ + " ActivateQueue " + Hex(queueId) + " " + (active ? "1" : "0"));
    }
    void DestoryQueue(unsigned queueId) override { Script().Note(name_ + " DestoryQueue " + Hex(queueId)); }
    int CreateQueue(unsigned &queueId) override;
    std::string Print() override { return name_ + " block\r\n"; }

protected:
    std::string name_;
};

std::atomic<uint32_t> g_nextDecQueue{kStrmTestFirstDecQueue};

int NotingControl::CreateQueue(unsigned &queueId)
{
    if (Script().Fails(name_ + " CreateQueue")) {
        queueId = 0xdead;
        return -1;
    }
    bool real = false;
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        real = Script().realQueues;
    }
    if (real) {
        OsShmQueueDesc desc{};
        desc.sizeClass = 1;
        desc.count = 8;
        uint32_t id = 0;
        if (OsShmAdvancedBuffCreateQueue(&desc, &id) != 0) {
            return -1;
        }
        queueId = id;
    } else {
        queueId = g_nextDecQueue.fetch_add(1);
    }
    Script().Note(name_ + " CreateQueue " + Hex(queueId));
    return 0;
}

// The video encoder or decoder: the codec interface's calls noted.
class CodecControl : public NotingControl, public VideoCodecInterface {
public:
    CodecControl(IMedia &media, const char *name) : NotingControl(media, name) {}
    void *Interfaces() override { return static_cast<VideoCodecInterface *>(this); }
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<VideoCodecParameters>(); }
    int UpdateFromVideoCodec(Parameters &out) override
    {
        auto &params = static_cast<VideoCodecParameters &>(out);
        std::lock_guard<std::mutex> guard(Script().lock);
        params.originBitRate = Script().originBitRate;
        params.bitRate = Script().bitRate;
        params.Set(VideoCodecCapability::kBitRate);
        params.Set(VideoCodecCapability::kOriginBitRate);
        return Script().fillResult;
    }
    int SetCodecParam(Parameters &in) override
    {
        auto &params = static_cast<VideoCodecParameters &>(in);
        std::string bits;
        for (int bit = 0; bit < 64; ++bit) {
            if (params.IsSet(bit)) {
                bits += (bits.empty() ? "" : ",") + std::to_string(bit);
            }
        }
        bool beyond = false;
        params.Set(34);
        beyond = params.IsSet(34);
        params.Clear(34);
        Script().Note(name_ + " SetCodecParam bitRate=" + std::to_string(params.bitRate) + " flags=" + bits +
                      (beyond ? " size>=35" : " size<35"));
        return 0;
    }
    void GetDecodeResolution(VideoResolution &) override {}
    int UpdateRealFromVideoCodec(Parameters &) override { return 0; }
    int ReconnectVideoCodec(MediaControl &) override { return 0; }
    // The encoder's stream number 11, the decoder's engine number 22.
    uint32_t GetEngineNo() override { return name_ == "encoder" ? 11 : 22; }
    bool IsVideoLoop() override { return false; }
    void FocreKeyFrame() override { Script().Note(name_ + " FocreKeyFrame"); }
    int Snapshot(uint32_t, uint32_t) override { return 0; }
    int ConnectCodec(MediaControl &source) override
    {
        Script().Note(name_ + " ConnectCodec " + Hex(source.GetDeviceId()));
        return 0;
    }
    int SetMediaPictureMode(bool) override { return 0; }
    void SetRemotePktLost(const float &loss) override
    {
        uint32_t word = 0;
        std::memcpy(&word, &loss, sizeof word);
        Script().Note(name_ + " SetRemotePktLost " + Hex(word));
    }
    int SetVideoLoop(uint32_t peer, bool enable) override
    {
        Script().Note(name_ + " SetVideoLoop " + std::to_string(peer) + " " + (enable ? "1" : "0"));
        return 0;
    }
    void ClearParams() override {}
    void RecvAuxAnnoCapReady() override {}
    int SetAnnotStatus(uint32_t, bool) override { return 0; }
    void SetVirtualCodec() override {}
    void SwitchPayload(int32_t) override {}
    int GetChrDecStatistics(VideoDecoderChrStatistics &) override { return 0; }
    int GetChrEncStatistics(VideoEncoderChrStatistics &) override { return 0; }
};

// Each decoder observer told on the calling thread, as the decoder's engine events are.
template <typename Call>
void TellDecoderObservers(MediaControl &decoder, Call call)
{
    std::vector<Observer<IMediaControl> *> copy;
    {
        std::lock_guard<std::recursive_mutex> guard(decoder.SubjectMutex());
        copy = decoder.GetObservers();
    }
    for (Observer<IMediaControl> *observer : copy) {
        auto *notify = dynamic_cast<VideoDecoderNotify *>(observer);
        if (notify != nullptr) {
            call(*notify);
        }
    }
}

void DecoderStatus(MediaControl &decoder, bool decoding)
{
    TellDecoderObservers(decoder, [&](VideoDecoderNotify &n) { n.RecvDecoderStatus(decoder, decoding); });
}

void DecoderFrameRequest(MediaControl &decoder)
{
    TellDecoderObservers(decoder, [&](VideoDecoderNotify &n) { n.RecvDecoderframeRequest(decoder); });
}

class CodecMedia : public Media {
public:
    CodecMedia(uint32_t type, const char *name) : Media(static_cast<int>(type), name), name_(name) {}
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) CodecControl(*this, name_); }
    void DestoryControl(MediaControl &control) override { delete &control; }

private:
    const char *name_;
};

class SourceMedia : public Media {
public:
    explicit SourceMedia(uint32_t type, const char *name = "source") : Media(static_cast<int>(type), name), name_(name)
    {
    }
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) NotingControl(*this, name_); }
    void DestoryControl(MediaControl &control) override { delete &control; }

private:
    const char *name_;
};

// A mouse encoder or decoder: its capture region, the pointer shown, the video decoder it
// draws over.
class MouseControl : public NotingControl, public MouseCodecInterface {
public:
    MouseControl(IMedia &media, const char *name) : NotingControl(media, name) {}
    void *Interfaces() override { return static_cast<MouseCodecInterface *>(this); }
    uint32_t GetEngineNo() override { return 0; }
    int ConnectCodec(IMediaControl *videoDecoder) override
    {
        Script().Note(name_ + " ConnectCodec " + Hex(videoDecoder != nullptr ? videoDecoder->MediaType() : 0));
        return Script().Fails(name_ + " ConnectCodec") ? -1 : 0;
    }
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<MouseCodecParameters>(); }
    MouseCaptureRegion GetCaptureRegion() override { return region_; }
    int SetCodecParam(Parameters &params) override
    {
        auto &mouse = static_cast<MouseCodecParameters &>(params);
        region_ = {mouse.x, mouse.y, mouse.width, mouse.height};
        Script().Note(name_ + " SetCodecParam " + std::to_string(mouse.x) + "," + std::to_string(mouse.y) + "," +
                      std::to_string(mouse.width) + "," + std::to_string(mouse.height));
        return Script().Fails(name_ + " SetCodecParam") ? -1 : 0;
    }
    int ShowMouse(bool enable) override
    {
        Script().Note(name_ + " ShowMouse " + (enable ? "1" : "0"));
        return 0;
    }

private:
    MouseCaptureRegion region_{0, 0, 0, 0};
};

class MouseMedia : public Media, public MouseManagerInterface {
public:
    MouseMedia(uint32_t type, const char *name) : Media(static_cast<int>(type), name), name_(name) {}
    void *Interfaces() override { return static_cast<MouseManagerInterface *>(this); }
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) MouseControl(*this, name_); }
    void DestoryControl(MediaControl &control) override { delete &control; }
    int EnableLocalMouse() override { return 0; }
    int DisableLocalMouse() override { return 0; }
    int CloseLocalMouse() override { return 0; }
    int StartLocalMouse() override { return 0; }
    int StopLocalMouse() override
    {
        Script().Note(std::string(name_) + " StopLocalMouse");
        return 0;
    }

private:
    const char *name_;
};

// A display control: view parameters by id, submitted on request.
class DisplayControl : public NotingControl, public IDisplayControl {
public:
    DisplayControl(IMedia &media, const char *name) : NotingControl(media, name) {}
    void *Interfaces() override { return static_cast<IDisplayControl *>(this); }
    uint32_t RequestParamId() override
    {
        const uint32_t id = ++lastId_;
        valid_.insert(id);
        Script().Note(name_ + " RequestParamId " + std::to_string(id));
        return id;
    }
    bool IsParamIdValid(uint32_t paramId) override { return valid_.count(paramId) != 0; }
    int SetParam(uint32_t paramId, const DisplayViewParam &view) override
    {
        Script().Note(name_ + " SetParam " + std::to_string(paramId) + " display=" + std::to_string(view.display) +
                      " placeholder=" + std::to_string(view.showVirtualWhenStopped) + " type=" + Hex(view.type) +
                      " id=" + Hex(view.id) + " priority=" + std::to_string(view.priority) +
                      " surface=" + std::to_string(view.surface));
        return Script().Fails(name_ + " SetParam") ? -1 : 0;
    }
    const DisplayViewParam *GetParam(uint32_t) override { return nullptr; }
    void FreeParamId(uint32_t paramId) override
    {
        valid_.erase(paramId);
        Script().Note(name_ + " FreeParamId " + std::to_string(paramId));
    }
    int SubmitDisplay() override
    {
        Script().Note(name_ + " SubmitDisplay");
        return Script().Fails(name_ + " SubmitDisplay") ? 5 : 0;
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

private:
    uint32_t lastId_ = 0;
    std::set<uint32_t> valid_;
};

// The screen: one output port with video port 0, whose display control the plug-in opens.
class ScreenMedia : public MediaDevice {
public:
    ScreenMedia() : MediaDevice(static_cast<int>(kDeviceScreen), "strmtest_screen")
    {
        PortInfo *port = AddDevicePort(kStrmTestScreenPort);
        port->SetIsOutput(true);
        port->UpdateDeviceInfo("{\"videoPort\": 0}");
    }
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) DisplayControl(*this, "display"); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// The display device: its first control "layout", its second "layout0", which the plug-in
// gives the control id 0.
class DisplayMedia : public Media {
public:
    DisplayMedia() : Media(static_cast<int>(kDeviceDisplay), "strmtest_display") {}
    MediaControl *CreateControl(unsigned) override
    {
        return new (std::nothrow) DisplayControl(*this, GetController().empty() ? "layout" : "layout0");
    }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

class ScriptMedia : public Media {
public:
    ScriptMedia() : Media(static_cast<int>(kStrmTestScriptType), "strmtest_script") {}
    void *Interfaces() override { return &Script(); }
};

const uint32_t kTypes[] = {kStrmTestScriptType, 0x1010000,      0x10b0000,      0x1170000,     0x1190000,
                           kMediaVideoEnc,      kMediaVideoDec, kDeviceScreen,  kDeviceDisplay, kMediaMouseEnc,
                           kMediaMouseDec,      0x1140000,      0x1130000,      0x11a0000};

Media *Make(uint32_t type)
{
    switch (type) {
    case kStrmTestScriptType: return new ScriptMedia();
    case kMediaVideoEnc: return new CodecMedia(type, "encoder");
    case kMediaVideoDec: return new CodecMedia(type, "decoder");
    case kDeviceScreen: return new ScreenMedia();
    case kDeviceDisplay: return new DisplayMedia();
    case kMediaMouseEnc: return new MouseMedia(type, "mouseenc");
    case kMediaMouseDec: return new MouseMedia(type, "mousedec");
    case 0x1140000: return new SourceMedia(type, "transfer");
    case 0x1130000: return new SourceMedia(type, "virtualin");
    case 0x11a0000: return new SourceMedia(type, "camout");
    default: return new SourceMedia(type);
    }
}

} // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    for (uint32_t type : kTypes) {
        types->push_back(type);
    }
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    Script().Clear();
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().realQueues = false;
    }
    Script().decoderStatus = DecoderStatus;
    Script().decoderFrameRequest = DecoderFrameRequest;
    Parameters params(info->queueServerName);
    for (uint32_t type : kTypes) {
        Media *media = Make(type);
        Media::RegisterMedia(*media, params);
        info->registeredTypes.push_back(type);
    }
    // The screen's output port and the display device each have their display control open.
    (void)Media::GetRegisterMedia(static_cast<int>(kDeviceScreen))->OpenControlById(kStrmTestScreenPort);
    Media *display = Media::GetRegisterMedia(static_cast<int>(kDeviceDisplay));
    (void)display->OpenControlById(kDeviceDisplay | 1u);
    display->OpenControlById(kDeviceDisplay | 1u)->SetControlId(0);
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media != nullptr) {
        if (type == kDeviceScreen || type == kDeviceDisplay) {
            for (IMediaControl *control : media->GetController()) {
                media->CloseControl(*control);
            }
        }
        media->Shutdown();
    }
}
