// The stream plug-in of the server tests: stream groups that support every creation form,
// streams that follow a script and record what the server calls on them, a device and a codec
// media whose controls the streams chain.
#include <cstdio>
#include <vector>

#include "media_control.h"
#include "media_module.h"
#include "media_absent_interfaces.h"
#include "media_stream.h"
#include "display_control_interface.h"
#include "screen_in_interface.h"
#include "srvtest_plugin_common.h"
#include "srvtest_uvc_out.h"
#include "srvtest_streams.h"

namespace {

// Gives the server streams and devices whose behaviour a test dictates and whose calls it can read
// back. Loading resets the shared script, then registers the media and one group per stream type.
// A group builds its streams through Made, which notes how each was created, and some forms then
// chain controls onto the stream. Stream methods record the call first and then answer from the
// script. In the other direction, the script's raise pointer leads into a stream and fires its
// observers. The script's lock guards the recorded lists and must not be held when Record is
// called.
std::string Hex(uint32_t value)
{
    // The longest result is "0xffffffff", ten characters and a terminator, so 16 bytes are enough.
    char text[16];
    // The # flag adds the 0x prefix except for zero: 0x4010000 gives "0x4010000", but 0 gives
    // plain "0". Expected strings in tests have to follow this.
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// The object is never deleted, so no static destructor can end it while a stream or a test still
// uses it at process exit.
SrvTestStreamScript &Script()
{
    static SrvTestStreamScript *script = new SrvTestStreamScript();  // lives past every reload
    return *script;
}

void Record(const std::string &what)
{
    std::lock_guard<std::mutex> guard(Script().lock);
    // The calling thread is stored with the text, so a test can check which thread the server made
    // the call on.
    Script().calls.push_back({what, std::this_thread::get_id()});
}

using TestControl = SrvTestControl;

// Suits operations that are recorded and then answered with the common deviceResult; changing that
// field changes the answer of all of them together.
int Noted(const std::string &what)
{
    Record(what);
    // Taken only after Record has released the same mutex. A std::mutex is not recursive, so
    // calling Record under this guard would block the thread on itself.
    std::lock_guard<std::mutex> guard(Script().lock);
    return Script().deviceResult;
}


// The screen-input source of a stream: wraps a capture control.
class ScreenInControl : public TestControl, public IScreenInSource {
public:
    // The capture is handed Noted as its callback, which ties it to the same call list and the
    // same deviceResult as the screen-input media.
    explicit ScreenInControl(IMedia &media) : TestControl(media), capture_(media, Noted) {}
    void *Interfaces() override { return static_cast<IScreenInSource *>(this); }
    // The pointer leads to a member of this control, so it is valid only while the control lives
    // and must not be deleted by the receiver. With noCapture set, the caller meets a source
    // without a capture.
    MediaControl *GetSource() override { return Script().noCapture ? nullptr : &capture_; }
    int ReplaceController(MediaControl *) override { return 0; }

private:
    SrvTestCapture capture_;
};

class ScreenInMedia : public Media, public IScreenInManager {
public:
    ScreenInMedia() : Media(static_cast<int>(kSrvTestDeviceType), "screen_in_test") {}
    void *Interfaces() override { return static_cast<IScreenInManager *>(this); }
    MediaControl *CreateControl(unsigned) override { return new ScreenInControl(*this); }
    // Counterpart of CreateControl, which allocates with new. The reference is dead once this
    // returns.
    void DestoryControl(MediaControl &control) override { delete &control; }
    int UpdateSource(uint32_t screenId) override { return Noted("screen " + std::to_string(screenId)); }
    uint32_t GetScreenInDeviceId(uint32_t) override { return 0; }
    int SetFilterWindow(uint32_t count, uintptr_t windows, bool add) override
    {
        // The window list is recorded as the bare decimal value of its address and is never read:
        // two windows at 4096 give "filter add 2 4096", or "filter del 2 4096" when add is false.
        return Noted(std::string(add ? "filter add " : "filter del ") + std::to_string(count) + " " +
                     std::to_string(windows));
    }
    void NotifyPortEvent(int32_t, int32_t, int32_t) override {}
    int32_t GetFirstVideoPort() override { return 0; }
};

// The control of an application input, with the application it shows.
class AppControl : public TestControl, public ThirdInInterface {
public:
    explicit AppControl(IMedia &media) : TestControl(media) {}
    void *Interfaces() override { return static_cast<ThirdInInterface *>(this); }
    ThirdInAppInfo GetAppInfo() override { return {"com.example.share", "MainActivity", 17}; }
    int GetChrStatistics(MediaChrCaptureStatistics &) override { return -1; }
    void RecvThirdInPixelInfo(uint32_t) override {}
    void RecvFrameRefreshRequest(uint32_t) override {}
    // Makes a text parameter object that belongs to the caller. ApplyDeviceParam records the text
    // of whatever object comes back, which shows whether the server changed it in between.
    std::unique_ptr<Parameters> CreateDeviceParam() override { return std::make_unique<SrvTestTextParams>("app"); }
    int ApplyDeviceParam(Parameters &params) override
    {
        Record("app apply " + params.GetOctValue());
        return 7;  // the server does not read it
    }
};

class AppMedia : public Media {
public:
    AppMedia() : Media(static_cast<int>(kDevice3rdIn), "app_in_test") {}
    MediaControl *CreateControl(unsigned) override { return new AppControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// The UVC output device: only whether this is the master processor is asked.
class UvcMedia : public Media, public SrvTestUvcOut {
public:
    UvcMedia() : Media(static_cast<int>(kDeviceUvcOut), "uvc_out_test") {}
    void *Interfaces() override { return static_cast<UvcOutInterface *>(this); }
    int ByomCtrl(uint32_t, int, uint32_t) override { return 0; }
    uint32_t GetUvcState() override { return 0; }
    bool IsMasterChip() override { return Script().uvcMaster; }
    void Reserved() override {}
    void SetSlaveUvcInfo(const void *, uint32_t) override {}
    void SetMasterUvcInfo(const void *, uint32_t) override {}
    void SetCallStatus(int32_t) override {}
    void OnAudioRestart() override {}
    void ResetStatus() override {}
    void ResetStatusAfterVideoStart() override {}
};

// Takes its type and name as arguments and creates plain controls; the codec at the end of an
// encoding chain comes from here.
class TestMedia : public Media {
public:
    TestMedia(int type, const std::string &name) : Media(type, name) {}
    MediaControl *CreateControl(unsigned) override { return new TestControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

class ScriptMedia : public Media {
public:
    ScriptMedia() : Media(static_cast<int>(kSrvTestScriptType), "srvtest script") {}
    void *Interfaces() override { return &Script(); }
};

class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup &group, unsigned id) : MediaStream(group, id) {}
    int Start() override
    {
        Record("start " + Hex(StreamId()));
        // Runs after Record has released the lock, so a test can still read Calls() while the hold
        // keeps this thread waiting.
        if (Script().startHold != nullptr) {
            Script().startHold();
        }
        // Read after the hold, so a test may still change the outcome while the request is held. A
        // non-zero result leaves the controls unstarted and sends no RUNNING.
        int result = Script().startResult;
        if (result == 0) {
            for (MediaControl *control : GetController()) {
                (void)control->Start();
            }
            // Sent last, so observers hear of RUNNING only after the controls' Start calls have
            // been made.
            RunStatusNotify(RUNNING);
        }
        return result;
    }
    int Stop() override
    {
        Record("stop " + Hex(StreamId()));
        // Observers are told STOP whatever the script says; unlike Start, this has no scripted
        // failure.
        RunStatusNotify(STOP);
        return 0;
    }
    void Suspend() override
    {
        Record("suspend " + Hex(StreamId()));
        MediaStream::Suspend();
    }
    int Release() override
    {
        // Must precede the delete, because the id is read from the object. The stream has to come
        // from new, and no caller may touch it afterwards.
        Record("release " + Hex(StreamId()));
        delete this;
        return 0;
    }
    int UpdateSource(unsigned deviceId) override
    {
        Record("source " + Hex(StreamId()) + " " + Hex(deviceId));
        return Script().updateSourceResult;
    }
    int UpdateSourceByStreamId(unsigned streamId) override
    {
        // The word "stm" separates this from UpdateSource: a switch to device 0x1170001 ends in "
        // 0x1170001", a switch to stream 0x1170001 in " stm 0x1170001".
        Record("source " + Hex(StreamId()) + " stm " + Hex(streamId));
        return Script().updateSourceResult;
    }
    std::string PrintStream() override { return "test stream\r\n"; }
    using MediaStream::GetParameters;
    int StartPreview(Parameters &params) override
    {
        Record("preview " + Hex(StreamId()) + " " + View(params));
        return Script().previewResult;
    }
    int SetDisplayParam(Parameters &params) override
    {
        Record("display " + Hex(StreamId()) + " " + View(params));
        return 0;
    }
    int EraseDisplayParam(unsigned long long displayId) override
    {
        Record("erase " + Hex(StreamId()) + " " + std::to_string(displayId));
        return 0;
    }
    int StopPreview() override
    {
        Record("stop preview " + Hex(StreamId()));
        return 0;
    }
    // Turns display parameters into one line of text for the preview and display records.
    static std::string View(Parameters &params)
    {
        // An unchecked cast: callers have to pass a DisplayViewParam, as nothing here detects
        // another Parameters type.
        auto &view = static_cast<DisplayViewParam &>(params);
        // Some labels differ from the field they show: flag is display, virt is
        // showVirtualWhenStopped, colour is colorSpace and screen is extra. Type and screen are
        // hexadecimal, the rest decimal.
        return "flag=" + std::to_string(view.display) + " virt=" + std::to_string(view.showVirtualWhenStopped) +
               " mirror=" + std::to_string(view.mirror) + " type=" + Hex(view.type) + " mode=" +
               std::to_string(view.mode) + " surface=" + std::to_string(view.surface) + " rect=" +
               std::to_string(view.rect.x) + "," + std::to_string(view.rect.y) + "," + std::to_string(view.rect.w) +
               "," + std::to_string(view.rect.h) + " scale=" + std::to_string(view.scale) + " colour=" +
               std::to_string(view.colorSpace) + " level=" + std::to_string(view.level) + " screen=" +
               Hex(view.extra);
    }
    int SetParameters(Parameters &params) override
    {
        Record("params " + Hex(StreamId()) + " " + params.GetOctValue());
        return Script().paramsResult;
    }
    std::unique_ptr<Parameters> GetParameters() override
    {
        // An empty text stands for a stream without parameters of its own. Otherwise each call
        // builds a new object, which the caller owns.
        if (Script().ownParams.empty()) {
            return nullptr;
        }
        return std::make_unique<Parameters>(Script().ownParams);
    }

    // What the stream's own code does when something happens to it: every observer hears it.
    void Raise(int slot, const SrvTestRaise &args)
    {
        // The mutex is recursive, so an observer that comes back to this subject on the same
        // thread does not block itself.
        std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
        // A local copy, so the loop keeps its footing if an observer changes the subject's list
        // while being notified.
        std::vector<Observer<IMediaStream> *> observers = GetObservers();
        for (Observer<IMediaStream> *observer : observers) {
            auto *notify = static_cast<StreamNotify *>(observer);
            switch (slot) {
            case 2:
                RunStatusNotify(static_cast<State>(args.a));
                // The notify helper takes no observer, so one call is enough; going on would
                // repeat it once per observer. Since it sits inside the loop, slots 2 and 4 do
                // nothing on a stream without observers.
                return;
            case 4:
                SourceUpdateNotify(args.a, args.b);
                return;
            case 6:
                notify->FirRequest(*this);
                break;
            case 7:
                notify->FrashFrameRequest(*this);
                break;
            case 8:
                notify->FlowIndication(*this, args.flows);
                break;
            case 9:
                notify->RateLimit(*this, args.a);
                break;
            case 11:
                notify->FlowRequest(*this, args.flows);
                break;
            case 14:
                notify->PreviewStatus(*this, args.flag);
                break;
            case 15:
                notify->CaptureArea(*this, args.area);
                break;
            // A slot number not listed above is passed over silently.
            default:
                break;
            }
        }
    }
};

class TestGroup : public MediaStreamGroup {
public:
    explicit TestGroup(int type) : MediaStreamGroup(type, 64) {}
    MediaStream *CreateStream() override { return Made("plain"); }
    void FlushStreamsDisplay(const std::vector<unsigned> &streamIds) override
    {
        std::string ids;
        for (unsigned id : streamIds) {
            ids += " " + Hex(id);
        }
        // The ids follow the group type in the order given: streams 0x1 and 0x2 of group 0x4010000
        // give "flush 0x4010000 0x1 0x2". An empty list leaves just the type.
        Record("flush " + Hex(static_cast<uint32_t>(GroupType())) + ids);
    }
    MediaStream *CreateStream(unsigned deviceId) override
    {
        TestStream *stream = Made("device " + Hex(deviceId));
        // The upper 16 bits of a device id are its media type: device 0x1170003 asks for a control
        // of type 0x1170000, the screen input.
        if (stream != nullptr && stream->CreateControl(static_cast<int>(deviceId & 0xFFFF0000u), deviceId) == nullptr) {
            // Release both deletes the stream and records the call. The entry Made put in created
            // remains, so a failed creation shows up in both lists.
            stream->Release();
            return nullptr;
        }
        return stream;
    }
    // The argument's type alone separates this from the device form: CreateStream(5) makes a fork,
    // CreateStream(5u) opens a device.
    MediaStream *CreateStream(int fork) override { return Made("fork " + std::to_string(fork)); }
    MediaStream *CreateStreamFromSource(int source) override
    {
        TestStream *stream = Made("source " + Hex(static_cast<uint32_t>(source)));
        if (stream == nullptr) {
            return nullptr;
        }
        // The source first, then a codec: the chain of an encoding stream.
        if (stream->CreateControl(source, 0u) == nullptr || stream->CreateControl(kSrvTestCodecType, 0u) == nullptr) {
            // Reached when either control is refused. The || stops at the first failure, so no
            // codec is asked for when the source already failed.
            stream->Release();
            return nullptr;
        }
        // The channel last, when the script asks for it.
        if (Script().chainChannel) {
            (void)stream->CreateControl(static_cast<int>(kSrvTestChannelType), 0u);
        }
        return stream;
    }
    MediaStream *ForkStreamFromStreamId(unsigned streamId) override
    {
        // Checked before Made, so an unknown id uses up no new stream id and leaves no entry in
        // created.
        if (IMediaStream::QueryStreamById(streamId) == nullptr) {
            return nullptr;
        }
        return Made("stm " + Hex(streamId));
    }

private:
    TestStream *Made(const std::string &form)
    {
        unsigned id = GenerateId();
        // Id 0 means that none could be had; the caller gets null and nothing is noted.
        if (id == 0) {
            return nullptr;
        }
        auto *stream = new TestStream(*this, id);
        // Guards created against a test reading it under the same lock. Creation goes into that
        // list only and does not appear in calls.
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().created.emplace_back(id, form);
        return stream;
    }
};

// A free function, so that its address fits the script's plain function pointer. An unknown id is
// ignored, but a known one must belong to a stream of this plug-in, since the cast to TestStream
// is unchecked.
void Raise(uint32_t streamId, int slot, const SrvTestRaise &args)
{
    auto *stream = static_cast<TestStream *>(IMediaStream::QueryStreamById(streamId));
    if (stream != nullptr) {
        stream->Raise(slot, args);
    }
}

} // namespace

// Has to name the same types that loading reports as registered. The channel type is absent,
// because the channel at the end of a chain comes from another plug-in.
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    types->push_back(kSrvTestScriptType);
    types->push_back(kSrvTestDeviceType);
    types->push_back(kSrvTestCodecType);
    types->push_back(kDevice3rdIn);
    types->push_back(kDeviceUvcOut);
    for (uint32_t type : kSrvTestStreamTypes) {
        types->push_back(type);
    }
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    Script().Reset();
    // Reset leaves this pointer alone, so it is set on each load and then refers to the code just
    // loaded.
    Script().raise = Raise;
    Parameters params(info->queueServerName);
    Media::RegisterMedia(*new ScriptMedia(), params);
    Media::RegisterMedia(*new ScreenInMedia(), params);
    Media::RegisterMedia(*new TestMedia(static_cast<int>(kSrvTestCodecType), "codec_test"), params);
    info->registeredTypes.push_back(kSrvTestScriptType);
    info->registeredTypes.push_back(kSrvTestDeviceType);
    info->registeredTypes.push_back(kSrvTestCodecType);
    Media::RegisterMedia(*new AppMedia(), params);
    info->registeredTypes.push_back(kDevice3rdIn);
    Media::RegisterMedia(*new UvcMedia(), params);
    info->registeredTypes.push_back(kDeviceUvcOut);
    for (uint32_t type : kSrvTestStreamTypes) {
        // One class serves all the stream types; the group's type is the only difference between
        // these objects.
        MediaStreamGroup::RegisterGroup(*new TestGroup(static_cast<int>(type)));
        info->registeredTypes.push_back(type);
    }
    return 0;
}

// Called with a single type, be it a media or a stream group; the shared helper takes both.
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    SrvTestUnloadType(type);
}
