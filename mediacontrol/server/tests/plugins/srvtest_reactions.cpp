// The plug-in of the reaction and layout tests: the modules that are not part of this system
// (UVC output, layout engine, T.120 channel) and an RTP channel manager, each noting the
// server's calls in the script.
#include <string>

#include "media.h"
#include "media_absent_interfaces.h"
#include "media_module.h"
#include "rtp_channel_interface.h"
#include "srvtest_plugin_common.h"
#include "srvtest_uvc_out.h"
#include "srvtest_reactions.h"

namespace {

// Lets a test steer and watch the server through one shared script object. Loading resets that
// script, registers a media object that hands it to the test, then registers the media the server
// talks to. The server reaches those through Interfaces(), and their methods append a text line to
// the script, answer from its fields, do both, or return a fixed value. On load the script is
// reset before anything is registered, and the UVC output already in place is unloaded before the
// new one takes its type.
SrvTestReactionScript &Script()
{
    // Built on the first call; later calls, from whichever thread, get the same object, so the
    // fields a test sets are the ones the media objects read.
    static SrvTestReactionScript script;
    return script;
}

class ScriptMedia : public Media {
public:
    ScriptMedia() : Media(static_cast<int>(kSrvTestReactionScriptType), "reaction script") {}
    // The address leaves as void *, so the receiver has to cast it to SrvTestReactionScript and to
    // no other type.
    void *Interfaces() override { return &Script(); }
};

class UvcMedia : public Media, public SrvTestUvcOut {
public:
    UvcMedia() : Media(static_cast<int>(kDeviceUvcOut), "uvc_out_reactions") {}
    // With two base classes, the interface part need not start where the Media part does. The cast
    // selects its address before the type is lost in void *, after which nobody could adjust it.
    void *Interfaces() override { return static_cast<UvcOutInterface *>(this); }
    int ByomCtrl(uint32_t, int, uint32_t) override { return 0; }
    uint32_t GetUvcState() override { return Script().uvcState; }
    bool IsMasterChip() override { return Script().master; }
    void Reserved() override {}
    void SetSlaveUvcInfo(const void *, uint32_t) override {}
    void SetMasterUvcInfo(const void *, uint32_t) override {}
    // The "uvc" prefix keeps this apart from LayoutMedia's SetCallStatus in the same list: status
    // 2 gives "uvc status 2" here and "layout status 2" there.
    void SetCallStatus(int32_t status) override { Script().Note("uvc status " + std::to_string(status)); }
    void OnAudioRestart() override { Script().Note("uvc audio restart"); }
    void ResetStatus() override { Script().Note("uvc reset"); }
    void ResetStatusAfterVideoStart() override { Script().Note("uvc reset after video"); }
};

// Commands note their name and arguments before they answer. Queries such as CanSwitchScreen,
// GetScreenInfo and IsPermissionNeeded answer without a note, so a test must not wait for them in
// the call list.
class LayoutMedia : public Media, public LayoutInterface {
public:
    LayoutMedia() : Media(static_cast<int>(kDeviceLayout), "layout_reactions") {}
    void *Interfaces() override { return static_cast<LayoutInterface *>(this); }
    void RequestLayout(const std::string &layout, uint32_t &value) override
    {
        Script().Note("request " + layout);
        // The signed answer is converted to unsigned, so a layoutResult of -1 reaches the caller
        // as 4294967295.
        value = static_cast<uint32_t>(Script().layoutResult);
    }
    void CancelLayout(uint32_t viewId) override { Script().Note("cancel " + std::to_string(viewId)); }
    void UpdateLayout(uint32_t viewId, const std::string &layout, int32_t mode) override
    {
        // The mode is written ahead of the layout text, unlike the parameter order: view 3, layout
        // "grid" and mode 1 give "update 3 1 grid".
        Script().Note("update " + std::to_string(viewId) + " " + std::to_string(mode) + " " + layout);
    }
    // The field that supplies the result codes also decides this: the default 0 means no
    // switching, and any other value, negative ones included, means yes.
    bool CanSwitchScreen() override { return Script().layoutResult != 0; }
    void SwitchScreen() override { Script().Note("switch"); }
    // A bool is promoted to int by std::to_string, so the text ends in 1 or 0, not in true or
    // false.
    void ClonePrimaryScreen(bool clone) override { Script().Note("clone " + std::to_string(clone)); }
    int32_t HideView(uint32_t viewId, bool hidden) override
    {
        Script().Note("hide " + std::to_string(viewId) + " " + std::to_string(hidden));
        return Script().layoutResult;
    }
    void UpdateView(uint32_t viewId, const std::string &request) override
    {
        Script().Note("view " + std::to_string(viewId) + " " + request);
    }
    void ReturnHomeView() override { Script().Note("home"); }
    int32_t ReturnApplicationView(const std::string &p, const std::string &c, int32_t taskId) override
    {
        Script().Note("return " + p + " " + c + " " + std::to_string(taskId));
        return Script().layoutResult;
    }
    int32_t AttachContent2Layout(uint32_t streamId, uint32_t viewType, uint32_t scaleMode, uint8_t select,
                                 uint32_t screenId, int32_t offsetX, int32_t offsetY, int32_t factorX,
                                 int32_t factorY) override
    {
        // The nine values follow the parameter order, separated by single spaces. The uint8_t
        // select is promoted to int and appears as a number, so 1 is written as "1" and not as a
        // control character.
        Script().Note("attach " + std::to_string(streamId) + " " + std::to_string(viewType) + " " +
                      std::to_string(scaleMode) + " " + std::to_string(select) + " " + std::to_string(screenId) +
                      " " + std::to_string(offsetX) + " " + std::to_string(offsetY) + " " +
                      std::to_string(factorX) + " " + std::to_string(factorY));
        return Script().layoutResult;
    }
    void ReplaceStream(uint32_t a, uint32_t b) override
    {
        Script().Note("replace " + std::to_string(a) + " " + std::to_string(b));
    }
    void ClearAttribute(uint32_t a, uint32_t b) override
    {
        Script().Note("clear " + std::to_string(a) + " " + std::to_string(b));
    }
    std::string GetScreenInfo() override { return Script().screenInfo; }
    void MaximizeView(uint32_t viewId) override { Script().Note("maximize " + std::to_string(viewId)); }
    void SwitchPipView(uint32_t viewId) override { Script().Note("pip " + std::to_string(viewId)); }
    void SetSurfaceViewInfo(const std::string &info) override { Script().Note("surface " + info); }
    void ActivityStatus(const std::string &status) override { Script().Note("activity " + status); }
    std::string GetAvailableInfo() override { return "available"; }
    // The box type is echoed in the answer, so a test can see that its argument came through: 2
    // gives "triple 2".
    std::string GetTripleScreenAvailableInfo(uint32_t boxType) override { return "triple " + std::to_string(boxType); }
    void SetCallStatus(int32_t status) override { Script().Note("layout status " + std::to_string(status)); }
    void SetLayoutPolicy(int32_t policy) override { Script().Note("policy " + std::to_string(policy)); }
    void LowPowerSleep() override { Script().Note("sleep"); }
    void RecvDisplayDestroyLink(uint32_t surfaceId, uint32_t port) override
    {
        Script().Note("destroy link " + std::to_string(surfaceId) + " " + std::to_string(port));
    }
    void RecvDisplayFirstFrame(const DisplayReadyInfo &info) override
    {
        // Only the surface id and the port name are recorded; a test cannot check the other
        // contents of info through this line.
        Script().Note("first frame " + std::to_string(info.surfaceId) + " " + info.portName);
    }
    void ContentTimerTimeout(uint32_t, uint32_t, uint32_t, uint32_t) override { Script().Note("timer"); }
    bool RequestPermission(int32_t kind) override
    {
        // The request is noted even when the answer is a refusal, so a test can tell "asked and
        // denied" from "never asked".
        Script().Note("permission " + std::to_string(kind));
        return Script().permissionGranted;
    }
    bool IsPermissionNeeded(uint32_t, const std::string &) override { return Script().permissionNeeded; }
    void OnVideoServiceStart() override { Script().Note("display start"); }
    void OnVideoServiceExit() override { Script().Note("display exit"); }
    std::string GetLayoutDebugInfo() override { return "layout debug"; }
    int32_t FreezeShareAppLayout(const std::string &p, const std::string &c, bool freeze) override
    {
        Script().Note("freeze " + p + " " + c + " " + std::to_string(freeze));
        return Script().layoutResult;
    }
    int32_t OpenApplication(const std::string &p, const std::string &c) override
    {
        Script().Note("open " + p + " " + c);
        return Script().layoutResult;
    }
};

class T120Media : public Media, public T120Interface {
public:
    T120Media() : Media(static_cast<int>(kMediaChannelT120), "t120_reactions") {}
    void *Interfaces() override { return static_cast<T120Interface *>(this); }
    // No parameter object is offered, and GetParam fails with -1 to match; re-initialisation is
    // the one operation here that the script controls.
    std::unique_ptr<Parameters> NewParams() override { return nullptr; }
    int GetParam(Parameters &) override { return -1; }
    int Reinitialize() override
    {
        Script().Note("t120 reinitialize");
        return Script().t120Result;
    }
};

class RtpMedia : public Media, public RtpManagerInterface {
public:
    RtpMedia() : Media(static_cast<int>(kMediaChannelRtp), "rtp_reactions") {}
    void *Interfaces() override { return static_cast<RtpManagerInterface *>(this); }
    int InitializeMediaProcess() override
    {
        // Counted before the outcome is decided, so failed attempts are included. With mpFailures
        // at 2, three calls return -1, -1 and 0, leaving mpAttempts at 3 and mpFailures at 0.
        Script().mpAttempts += 1;
        if (Script().mpFailures > 0) {
            Script().mpFailures -= 1;
            return -1;
        }
        return 0;
    }
    int RequestMultiFlowControl(std::unordered_map<uint32_t, uint32_t> &) override { return 0; }
    int SetLogPrintTh(uint32_t, const RtpLogThreshold &) override { return 0; }
    void UpdateRtpStatisticInfo(std::unordered_map<uint32_t, RtpParametersImpl *> &) override {}
    int DispatchMsg(const char *, uint32_t) override { return 0; }
    int RequestLocalAddress(RtpLocalAddress &, RtpLocalAddress &) override { return 0; }
    int FreeLocalAddress(RtpLocalAddress &) override { return 0; }
};

// Used both to announce the types and to report them as registered, so the two lists cannot drift
// apart. The UVC output type is left out because the stream plug-in reports it.
const uint32_t kTypes[] = {kSrvTestReactionScriptType, kDeviceLayout, kMediaChannelT120, kMediaChannelRtp};

} // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    for (uint32_t type : kTypes) {
        types->push_back(type);
    }
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    // Comes before any registration, so that no call made on the new objects is wiped from the
    // list and no answer from an earlier test is still in force.
    Script().Reset();
    Parameters params(info->queueServerName);
    Media::RegisterMedia(*new ScriptMedia(), params);
    // The stream plug-in, loaded before, holds the UVC output type: this object takes the place
    // of its own, and that plug-in's unloading removes it.
    SrvTestUnloadType(kDeviceUvcOut);
    Media::RegisterMedia(*new UvcMedia(), params);
    Media::RegisterMedia(*new LayoutMedia(), params);
    Media::RegisterMedia(*new T120Media(), params);
    Media::RegisterMedia(*new RtpMedia(), params);
    // The UVC output was registered above but is not reported here, which leaves its removal to
    // the plug-in that did report the type.
    for (uint32_t type : kTypes) {
        info->registeredTypes.push_back(type);
    }
    return 0;
}

// Handles one type per call, so the media registered by one load can be removed separately.
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    SrvTestUnloadType(type);
}
