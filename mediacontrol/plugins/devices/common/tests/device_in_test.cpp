// The video input device against the stand-in video service on the real bus, the real object
// model and the real configuration service: ports enumerated and refreshed, plug and resolution
// events reaching device observers and running captures, the wake-up decisions, and the
// per-port configuration keys reaching the engine input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "input_engine.h"
#include "media_absent_interfaces.h"
#include "media_config.h"
#include "media_device_in.h"
#include "media_device_notify.h"
#include "media_log_capture.h"
#include "media_sync_callback.h"
#include "service_env.h"
#include "video_capture.h"
#include "video_capture_notify.h"
#include "vyra_om_config_client.h"
#include "vyra_test_wait.h"

namespace {

using devices_test::EngineCalls;
using devices_test::Fence;
using devices_test::Input;
using devices_test::SetInputs;
using devices_test::U32At;
using devices_test::Vctl;

// Serves port types 3, 4 and 7; its controls are captures on the port of their device id.
class InputDevice : public MediaDeviceIn {
public:
    explicit InputDevice(uint32_t type) : MediaDeviceIn(static_cast<int>(type), "input test") {}
    // Leaves the configuration listeners while the derived object is still whole, before the base
    // destructor runs.
    ~InputDevice() override { MediaConfigRemoveListener(*this); }
    bool IsVideoTypeMatch(int type) override { return type == 3 || type == 4 || type == 7; }
    // Registration is what enumerates the inputs. Tests that build an InputDevice without
    // registering it have to call InitDevice themselves.
    void OnRegisterMedia(const Parameters &) override { InitDevice(); }
    MediaControl *CreateControl(unsigned deviceId) override
    {
        PortInfo *port = GetDevicePortById(deviceId);
        // A device id without a registered port gets no control. The lookup must come first, as
        // the capture takes its video port from the port found.
        return port != nullptr ? new VideoCapture(*this, port->GetVideoPort()) : nullptr;
    }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// A registered input device, shut down with the test.
struct Registered {
    // The device is made on the heap and ended through Shutdown, not by a delete here. Declared
    // first in a test, this object goes last, after the observers and journals declared below it.
    explicit Registered(uint32_t type) : device(new InputDevice(type)) { Media::RegisterMedia(*device, Parameters()); }
    ~Registered() { device->Shutdown(); }
    InputDevice *device;
};

// The presentation-source media of the tests, listing the ports it is given.
class PresentationMedia : public Media, public PresentationSourceInterface {
public:
    PresentationMedia() : Media(DEVICE_PRESENTATION_SOURCE, "presentation test") {}
    // The explicit cast matters: with two bases the interface part lies at another address than
    // the Media part, and a void pointer carries no type to correct it later.
    void *Interfaces() override { return static_cast<PresentationSourceInterface *>(this); }
    void UpdatePresentationSource(uint32_t) override {}
    void AuxSourceDelayNotify(uint32_t, uint32_t) override {}
    void SetCallStatus(int32_t) override {}
    std::vector<PortInfo *> GetPresentationSourcePorts() override { return ports; }
    // Plain pointers to ports that the input device owns; this media frees none of them.
    std::vector<PortInfo *> ports;
};

// A device observer that writes what it is told into a shared journal.
class DeviceObserver : public MediaDeviceNotify {
public:
    // The journal is held by reference and must outlive the observer. Sharing one journal between
    // observers is what makes their relative order visible.
    DeviceObserver(std::string name, std::vector<std::string> &journal, uint32_t observerKind = kDeviceKind)
        : name_(std::move(name)), journal_(journal)
    {
        kind = observerKind;
    }
    void OnDevPlugin(IMedia *media, uint32_t deviceId, uint32_t linkState) override
    {
        journal_.push_back(name_ + " plug " + Hex(deviceId) + " " + std::to_string(linkState) + Of(media));
        if (leaveOnCall) {
            // Leaves the list from inside the notification, while the device is still going
            // through its observers.
            Quit(*static_cast<Media *>(media));
        }
    }
    void OnDevResolution(IMedia *media, uint32_t deviceId, const MediaResolution &format, uint32_t fps) override
    {
        journal_.push_back(name_ + " resolution " + Hex(deviceId) + " " + std::to_string(format.width) + "x" +
                           std::to_string(format.height) + "@" + std::to_string(fps) + Of(media));
    }
    // This event carries no media, so its entry has no suffix to check.
    void OnRecvErrorEvent(uint32_t deviceId, uint32_t reason) override
    {
        journal_.push_back(name_ + " error " + Hex(deviceId) + " " + std::to_string(reason));
    }
    bool leaveOnCall = false;
    // The media the events should name. Any other pointer adds a suffix to the entry and makes the
    // journal comparison fail.
    IMedia *expected = nullptr;

private:
    static std::string Hex(uint32_t v)
    {
        char text[16];
        // The # adds the 0x prefix. The longest result, 0x and eight digits, takes 11 bytes with
        // its terminator, so 16 are enough.
        std::snprintf(text, sizeof text, "%#x", v);
        return text;
    }
    std::string Of(IMedia *media) const { return media == expected ? "" : " (another media)"; }
    std::string name_;
    std::vector<std::string> &journal_;
};

class SourceBits : public VideoCaptureNotify {
public:
    void RecvUpdateSource(MediaControl &, unsigned updateType) override { bits.push_back(updateType); }
    std::vector<unsigned> bits;
};

const MediaObserverInfo::ObserverInfo kDeviceObserverInfo{false, 1, 0xFFFFFFFFu};

class DeviceInTest : public ::testing::Test {
protected:
    // The configuration service starts with the three keys of video port 2 set to 0. A later write
    // of 1 or 2 is therefore a real change.
    void SetUp() override
    {
        svc::Start("<cfg name=\"MEDIACTRL.VI.VIPORT2.CAMSPEED\"><val>0</val></cfg>\n"
                   "<cfg name=\"MEDIACTRL.VI.VIPORT2.ADAPTMODE\"><val>0</val></cfg>\n"
                   "<cfg name=\"MEDIACTRL.VI.VIPORT2.ISMIRROR\"><val>0</val></cfg>\n");
        media_test::CaptureLog();
        devices_test::ScriptInputEngine();
    }
    // Counts complete lines logged under MediaDeviceIn, which lets a test check that something was
    // logged once or not at all.
    static size_t Lines(MediaLogger::Level level, const std::string &function, const std::string &text)
    {
        return media_test::Log().Count(media_test::Line(level, function, "MediaDeviceIn", text));
    }
};

// Runs with 82 inputs and then with 83. One input too many drops the whole enumeration, not just
// the surplus entry.
TEST_F(DeviceInTest, AtMost82InputsRegisterTheAcceptedTypesInEngineOrder)
{
    // Repeats over the inputs, so of each five the first three are accepted and 9 and 6 are not.
    // For 82 inputs that makes 50 ports.
    const uint32_t types[] = {3, 4, 7, 9, 6};
    for (uint32_t total : {82u, 83u}) {
        SCOPED_TRACE(total);
        media_test::Log().Clear();
        std::vector<VyraVideoInPortInfo> inputs;
        std::vector<uint32_t> expectedIds;
        size_t reported = 0;
        for (uint32_t i = 0; i < total; ++i) {
            uint32_t type = types[i % 5];
            // Odd ports are plugged and even ones are not, so the expected state can be worked out
            // from the port number.
            int32_t status = static_cast<int32_t>(i % 2);
            inputs.push_back(Input(i, type, status, 1920, 1080, 30, "in"));
            if (type == 3 || type == 4 || type == 7) {
                // The port number goes into the second byte of the id: input 2 becomes
                // DEVICE_HDMI_IN | 0x200. The highest port, 82, fits in that byte.
                expectedIds.push_back(DEVICE_HDMI_IN | (i << 8));
                // Counts the plugged inputs of types 3 and 4. For 82 inputs these are 8 of type 3
                // and 9 of type 4, so 17 lines are expected.
                reported += (type == 3 || type == 4) && status != 0 ? 1 : 0;
            }
        }
        SetInputs(inputs);
        InputDevice device(DEVICE_HDMI_IN);
        device.InitDevice();
        std::vector<uint32_t> ids;
        for (PortInfo *port : device.GetDevicePort()) {
            ids.push_back(port->GetDeviceId());
        }
        if (total == 83) {
            EXPECT_TRUE(ids.empty());
            EXPECT_TRUE(device.LastLinkState().empty());
            // ret[0] shows that the count query itself succeeded; it is the count of 83 that is
            // refused.
            EXPECT_EQ(Lines(MediaLogger::ERROR, "InitDevice", "input test VyraVideoGetViCount error, ret[0], incount[83]"),
                      1u);
            continue;
        }
        EXPECT_EQ(ids, expectedIds);
        ASSERT_EQ(device.LastLinkState().size(), expectedIds.size());
        for (size_t i = 0; i < expectedIds.size(); ++i) {
            EXPECT_EQ(device.LastLinkState()[i].first, expectedIds[i]);
            // Gets the port back from the id. The shift is applied before the mask, and an odd
            // port must have been stored as plugged, here 1.
            EXPECT_EQ(device.LastLinkState()[i].second, static_cast<int32_t>((expectedIds[i] >> 8 & 0xFF) % 2));
        }
        // Input 2 is of type 7, so this also shows that the virtual type gets the same
        // configuration keys as the others.
        PortInfo *port = device.GetDevicePortById(DEVICE_HDMI_IN | (2u << 8));
        ASSERT_NE(port, nullptr);
        EXPECT_FALSE(port->IsOutPutPort());
        EXPECT_EQ(port->GetVideoPort(), 2u);
        EXPECT_EQ(port->GetConfigValueKey(static_cast<PortInfo::ConfigType>(0)).key, "MEDIACTRL.VI.VIPORT2.CAMSPEED");
        EXPECT_EQ(port->GetConfigValueKey(static_cast<PortInfo::ConfigType>(1)).key, "MEDIACTRL.VI.VIPORT2.ADAPTMODE");
        // Configuration type 2 has no key on an input port, which leaves an empty string between
        // the named ones.
        EXPECT_EQ(port->GetConfigValueKey(static_cast<PortInfo::ConfigType>(2)).key, "");
        EXPECT_EQ(port->GetConfigValueKey(static_cast<PortInfo::ConfigType>(3)).key, "MEDIACTRL.VI.VIPORT2.ISMIRROR");
        // Peripherals: HDMI and Type-C inputs that are plugged; never type 7.
        size_t lines = 0;
        for (uint32_t id : expectedIds) {
            char text[64];
            std::snprintf(text, sizeof text, "InitDevice GetLinkState:1 deviceId:%#x", id);
            // Adds up the lines over all registered ids, so a line for an unplugged or type 7 port
            // would push the sum above the expected count.
            lines += Lines(MediaLogger::INFO, "InitDevice", text);
        }
        EXPECT_EQ(lines, reported);
    }
}

// A refresh updates the ports' link states but leaves the stored last link states alone; those
// change in OnWakeUp.
TEST_F(DeviceInTest, RefreshUpdatesRegisteredPortsAndReportsAChangeOnce)
{
    SetInputs({Input(1, 3, 1, 1920, 1080, 60, "HDMI 1"), Input(2, 7, 1, 1280, 720, 30, "virtual"),
               Input(3, 9, 1, 640, 480, 30, "other")});
    InputDevice device(DEVICE_HDMI_IN);
    device.InitDevice();
    ASSERT_EQ(device.GetDevicePort().size(), 2u);
    // A copy taken before the refreshes, to be compared with the live list after each of them.
    auto before = device.LastLinkState();
    SetInputs({Input(1, 3, 0, 1920, 1080, 60, "HDMI 1"), Input(2, 7, 0, 1280, 720, 30, "virtual"),
               Input(3, 9, 0, 640, 480, 30, "other")});
    const std::string report = "RefreshInfo portType:3 portName:HDMI 1 portStatus:0 DeviceName:HDMI 1";
    // The log is not cleared between the rounds, so a count that stays at 1 shows that the second
    // refresh, with nothing new, reported nothing.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        device.RefreshInfo();
        EXPECT_EQ(device.GetDevicePort().size(), 2u);
        EXPECT_EQ(device.GetDevicePortByVideo(1)->GetLinkState(), 0);
        EXPECT_EQ(device.GetDevicePortByVideo(2)->GetLinkState(), 0);
        EXPECT_EQ(Lines(MediaLogger::INFO, "RefreshInfo", report), 1u);  // only while the state differed
        // The type 7 port's state did change, as checked above, but it is not reported.
        EXPECT_EQ(media_test::Log().Count("RefreshInfo portType:7"), 0u);
        EXPECT_EQ(device.LastLinkState(), before);
    }
}

// Sends a plug, a resolution, an unknown-port and an error event, then compares one shared
// journal, which proves who was told and in which order.
TEST_F(DeviceInTest, PlugAndResolutionEventsReachDeviceObserversAndRunningCaptures)
{
    SetInputs({Input(1, 3, 0, 0, 0, 0, "HDMI 1"), Input(2, 4, 1, 1280, 720, 30, "Type-C")});
    Registered registered(DEVICE_HDMI_IN);
    InputDevice &device = *registered.device;
    std::vector<std::string> journal;
    DeviceObserver leaving("A", journal);
    DeviceObserver staying("B", journal);
    DeviceObserver speaker("S", journal, 1);  // not a device observer: never told
    for (DeviceObserver *o : {&leaving, &staying, &speaker}) {
        o->expected = &device;
        o->Listen(device, kDeviceObserverInfo);
    }
    // A leaves during its first notification. B comes after it in the list and must still hear of
    // the same event.
    leaving.leaveOnCall = true;
    // Opened before the events, because the device passes a new source on to captures that already
    // exist on the port.
    MediaControl *control = device.OpenControl(DEVICE_HDMI_IN | (1u << 8));
    ASSERT_NE(control, nullptr);
    SourceBits capture;
    capture.Listen(*control);

    IMediaDevice *events = device.DeviceInterface();
    VyraVideoInPortInfo plugged = Input(1, 3, 1, 1920, 1080, 60, "HDMI 1");
    // The record travels as an address packed in an integer, so it has to be a named object that
    // is still alive during the call.
    events->RecvPluginEvent(reinterpret_cast<uintptr_t>(&plugged));
    VyraVideoInPortInfo pixels = Input(1, 3, 1, 3840, 2160, 60, "HDMI 1");
    events->RecvResolutionEvent(reinterpret_cast<uintptr_t>(&pixels));
    // No port 7 is registered, so this event must leave no trace in the journal.
    VyraVideoInPortInfo unknown = Input(7, 3, 1, 640, 480, 30, "nobody");
    events->RecvPluginEvent(reinterpret_cast<uintptr_t>(&unknown));
    events->OnRecvErrorEvent(DEVICE_HDMI_IN | (1u << 8), 4);

    // 0x1030100 is the HDMI input type with port 1 in the second byte. A appears once, since it
    // left on the plug event, and S not at all.
    EXPECT_EQ(journal, (std::vector<std::string>{"A plug 0x1030100 1", "B plug 0x1030100 1",
                                                 "B resolution 0x1030100 3840x2160@60", "B error 0x1030100 4"}));
    // The capture on the port heard of its new source.
    ASSERT_EQ(capture.bits.size(), 1u);
    // Two events on port 1 lead to one notification with size, frame rate and colour space
    // together, 0x13. The plug bit 0x8 is not among them.
    EXPECT_EQ(capture.bits[0], 0x1u | 0x2u | 0x10u);
    EXPECT_EQ(dynamic_cast<VideoCapture *>(control)->GetWidth(), 3840u);
    EXPECT_EQ(Lines(MediaLogger::INFO, "OnVideoCaptureResolutinoChange", "HDMI 1 triggers update videoCapture"), 1u);
    // Without a presentation source no HDMI input wakes the system; no speaker, no test sound.
    EXPECT_GE(Lines(MediaLogger::ERROR, "CheckAwakeState", "PresentationSouceManagerInterface is nullptr"), 2u);
    EXPECT_GE(Lines(MediaLogger::ERROR, "OnAudioTest", "No speaker interface"), 1u);
    // The capture observer quits before its control is closed, and the device observers quit
    // before the device is shut down at the end of the test.
    capture.Quit(*control);
    device.CloseControl(*control);
    staying.Quit(device);
    speaker.Quit(device);
}

TEST_F(DeviceInTest, LinkChangesWakeTheSystemByTheTable)
{
    struct Row {
        uint32_t media;
        bool presentation;  // a presentation-source media lists the port
        bool registered;    // a presentation-source media exists at all
        // The link state stored by InitDevice and the one set just before OnWakeUp; the decision
        // depends on the pair.
        int32_t old, now;
        bool wakes;
    };
    // In these rows HDMI wakes when the link goes from 0 to another state or back to 0, provided a
    // presentation source lists the port; 1 to 2 does not count. The other types wake on a change
    // to 1: Type-C from 3, OPS from 0, wireless from 2, while OPS from 2 to 3 does not.
    const Row rows[] = {
        {DEVICE_HDMI_IN, true, true, 0, 1, true},    {DEVICE_HDMI_IN, true, true, 1, 1, false},
        {DEVICE_HDMI_IN, true, true, 0, 2, true},    {DEVICE_HDMI_IN, true, true, 1, 2, false},
        {DEVICE_HDMI_IN, true, true, 0, 3, true},    {DEVICE_HDMI_IN, true, true, 1, 0, true},
        {DEVICE_TYPE_C, true, true, 1, 0, false},    {DEVICE_TYPE_C, true, true, 3, 1, true},
        {DEVICE_HDMI_IN, false, true, 0, 1, false},  {DEVICE_HDMI_IN, true, false, 0, 1, false},
        {DEVICE_OPS_IN, false, false, 0, 1, true},   {DEVICE_WIRLESS_IN, false, false, 2, 1, true},
        {DEVICE_OPS_IN, false, false, 2, 3, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.media) + " " + std::to_string(row.old) + "->" + std::to_string(row.now));
        media_test::Log().Clear();
        // The engine reports the old state, and InitDevice then stores it as the last link state
        // that OnWakeUp compares with.
        SetInputs({Input(5, 3, row.old, 1920, 1080, 30, "In5")});
        InputDevice device(row.media);
        device.InitDevice();
        PortInfo *port = device.GetDevicePortByVideo(5);
        ASSERT_NE(port, nullptr);
        PresentationMedia *presentation = nullptr;
        if (row.registered) {
            presentation = new PresentationMedia;
            if (row.presentation) {
                // Filled before the media is registered, so it is complete from the moment it can
                // be found.
                presentation->ports = {port};
            }
            Media::RegisterMedia(*presentation, Parameters());
        }
        // The port gets its new state first: OnWakeUp takes the new value from the port and the
        // old one from the device's own list.
        port->SetLinkState(static_cast<PortInfo::LinkState>(row.now));
        device.OnWakeUp(*port);
        // Device management is not set up in this program: every wake-up request is refused, and
        // its failure line counts the requests.
        // (A wireless input's port is named "WIRELESS" whatever the engine calls it.)
        std::string name = row.media == DEVICE_WIRLESS_IN ? "WIRELESS" : "In5";
        EXPECT_EQ(Lines(MediaLogger::ERROR, "OnWakeUp", name + ": MediaDevmLowPwrWakeup error"), row.wakes ? 1u : 0u);
        ASSERT_EQ(device.LastLinkState().size(), 1u);
        EXPECT_EQ(device.LastLinkState()[0].second, row.now);  // stored whatever the answer
        if (presentation != nullptr) {
            // Ends the row's presentation source, so that a following row without one really finds
            // none.
            presentation->Shutdown();
        }
    }
}

// The mutex-group media of the tests: shows the port it is given in every group.
class MutexMedia : public Media, public MutexGroupInterface {
public:
    MutexMedia() : Media(DEVICE_MUTEXC, "mutex test") {}
    // Cast to the interface for the same reason as in PresentationMedia: the void pointer must
    // address that base.
    void *Interfaces() override { return static_cast<MutexGroupInterface *>(this); }
    void RecvThirdPartyUsage(uint32_t, bool) override {}
    std::vector<PortInfo *> GetMutexPortList(uint32_t) override { return {}; }
    PortInfo *GetShowingPort(uint32_t) override { return shown; }
    PortInfo *shown = nullptr;
};

// A grouped port applies its configuration when its group shows that very port. A missing group
// media, an empty group or another port shown all hold it back.
TEST_F(DeviceInTest, APortOfAMutexGroupAppliesItsConfigurationOnlyWhileShown)
{
    VyraVideoInPortInfo grouped = Input(2, 3, 1, 1920, 1080, 30, "HDMI 2");
    // Set by hand on this one input; the port takes the number over as its group id.
    grouped.mutexGroup = 4;
    SetInputs({grouped, Input(3, 3, 1, 1920, 1080, 30, "HDMI 3")});
    InputDevice device(DEVICE_HDMI_IN);
    device.InitDevice();
    PortInfo *port = device.GetDevicePortByVideo(2);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->GetGroupId(), 4u);
    struct Row {
        bool groups;         // a mutex-group media exists
        int shownPort;       // the port it shows, -1 none
        bool applied;
        const char *reason;  // the error logged on the way, if any
    };
    // The third row is the quiet case: the group shows port 3, which is a valid answer, so port 2
    // is held back without an error line.
    const Row rows[] = {
        {false, -1, false, "no such mutex type media"},
        {true, -1, false, "get showing device in group error"},
        {true, 3, false, nullptr},
        {true, 2, true, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.shownPort);
        media_test::Log().Clear();
        MutexMedia *groups = nullptr;
        if (row.groups) {
            groups = new MutexMedia;
            // The shown port comes from the same device, so in the last row it is the very object
            // passed to OnConfigNotify. -1 is sorted out before the cast to unsigned.
            groups->shown = row.shownPort < 0 ? nullptr : device.GetDevicePortByVideo(static_cast<unsigned>(row.shownPort));
            Media::RegisterMedia(*groups, Parameters());
        }
        // A flag other than 0 asks for the change to be applied; the call with 0 after the loop
        // ends with its own log line.
        device.OnConfigNotify(*port, 2);
        EXPECT_EQ(Lines(MediaLogger::INFO, "OnConfigNotify", "video port 2 is not cur mutex"), row.applied ? 0u : 1u);
        if (row.reason != nullptr) {
            EXPECT_EQ(Lines(MediaLogger::ERROR, "IsCurMutexDevice", row.reason), 1u);
        }
        // Applying asks for the device's registered media, which this unregistered one is not.
        EXPECT_EQ(Lines(MediaLogger::ERROR, "UpdateConfigParam", "media is null!"), row.applied ? 1u : 0u);
        if (groups != nullptr) {
            groups->Shutdown();
        }
    }
    device.OnConfigNotify(*port, 0);
    EXPECT_EQ(Lines(MediaLogger::INFO, "OnConfigNotify", "flag == 0"), 1u);
}

TEST_F(DeviceInTest, ConfigurationChangesReachTheEngineInputOnce)
{
    SetInputs({Input(2, 3, 1, 1920, 1080, 30, "HDMI 2")});
    Registered registered(DEVICE_HDMI_IN);
    InputDevice &device = *registered.device;
    PortInfo *port = device.GetDevicePortByVideo(2);
    ASSERT_NE(port, nullptr);
    // Read on the server task, which writes the values when a change arrives.
    auto value = [port](int type) {
        int v = 0;
        SyncCallback read;
        read.SetCallback([&] { v = port->GetConfigValueKey(static_cast<PortInfo::ConfigType>(type)).value; });
        read.Run();
        return v;
    };
    auto sets = [] { return Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_VI_PARAM); };

    // Adapt mode and mirror in one notification: one parameter update, on a control opened for
    // it and closed again.
    Fence();
    // The order matters: the fence lets earlier requests arrive, the reset then drops them, and
    // the engine script is installed again after the reset. Otherwise calls from the setup could
    // mix with the list compared below.
    Vctl::Reset();
    devices_test::ScriptInputEngine();
    tagVyraOmConfigVal items[2];
    // Clears both items before the keys and values are copied in, so no field is sent
    // uninitialised.
    std::memset(items, 0, sizeof(items));
    ASSERT_EQ(VyraOmConfigcopyStr2Key(&items[0], "MEDIACTRL.VI.VIPORT2.ADAPTMODE"), 0);
    ASSERT_EQ(VyraOmConfigcopyStr2Val(&items[0].value, "1"), 0);
    ASSERT_EQ(VyraOmConfigcopyStr2Key(&items[1], "MEDIACTRL.VI.VIPORT2.ISMIRROR"), 0);
    ASSERT_EQ(VyraOmConfigcopyStr2Val(&items[1].value, "1"), 0);
    // Both keys go out in one call. Two separate sets could lead to two openings and two parameter
    // writes.
    ASSERT_EQ(VyraOmConfigStringMset(items, 2), 0u);
    // The close is the last request of the sequence, so once it has arrived the open, the read and
    // the write are on record too.
    ASSERT_TRUE(Vctl::WaitRequests(VYRA_VIDEO_MSG_CLOSE_VI_PORT, 1, 30000));
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"open 2", "get 2", "set 2", "close 2"}));
    ASSERT_EQ(sets().size(), 1u);
    // Past the 16 leading bytes, offset 36 holds the adapt mode and offset 13 the mirror flag; one
    // write carries both.
    EXPECT_EQ(U32At(sets()[0].data, 16 + 36), 1u);
    EXPECT_EQ(sets()[0].data[16 + 13], 1u);
    EXPECT_EQ(value(1), 1);
    EXPECT_EQ(value(3), 1);
    // The control opened for the update is gone again, so the device has no capture left.
    EXPECT_TRUE(device.GetController().empty());

    // With a capture open on the port, that capture applies the change and stays open.
    MediaControl *control = device.OpenControl(port->GetDeviceId());
    ASSERT_NE(control, nullptr);
    // Takes the "open 2" of the new control out of the way, so the list below shows just what the
    // configuration change caused.
    Fence();
    Vctl::Reset();
    devices_test::ScriptInputEngine();
    ASSERT_EQ(svc::Set("MEDIACTRL.VI.VIPORT2.ISMIRROR", "0"), 0u);
    ASSERT_TRUE(Vctl::WaitRequests(VYRA_VIDEO_MSG_SET_VI_PARAM, 1, 30000));
    // No open and no close this time, as the existing capture did the work.
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"get 2", "set 2"}));
    // The adapt mode wasn't part of this change, yet it is written again as 1: an update carries
    // the port's stored values together, so the new mirror flag can't reset it.
    EXPECT_EQ(U32At(sets()[0].data, 16 + 36), 1u);
    EXPECT_EQ(sets()[0].data[16 + 13], 0u);
    EXPECT_EQ(device.GetController().size(), 1u);

    // The camera speed is stored and applies nothing.
    ASSERT_EQ(svc::Set("MEDIACTRL.VI.VIPORT2.CAMSPEED", "2"), 0u);
    // The change arrives some time after the set returns, so the value is polled. Once it is 2 the
    // notification has been handled, and an unchanged call list then means that it caused no
    // engine call.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return value(0) == 2; }, 30000));
    EXPECT_EQ(EngineCalls(), (std::vector<std::string>{"get 2", "set 2"}));
    device.CloseControl(*control);
}

} // namespace
