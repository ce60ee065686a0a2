// Devices and ports: port descriptions, the port registry, configuration keys and the device
// reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media_device.h"
#include "media_json.h"
#include "media_log_capture.h"

namespace {

// Stands in for a concrete device. Tests put a port description into description, which the
// serialise hooks hand back, and the other hooks append to events, so one vector shows which hooks
// ran and in what order.
class TestDevice : public MediaDevice {
public:
    TestDevice(int type, const std::string &name) : MediaDevice(type, name) {}
    // The event word is ignored here, so tests can pass 0 and steer the outcome through
    // description alone.
    std::string SerializePluginInfo(uintptr_t) override { return description; }
    std::string SerializeResolutionInfo(uintptr_t) override { return description; }
    void OnPluginEvent(PortInfo &port) override { events.push_back("plugin " + std::to_string(port.GetDeviceId())); }
    void NotifyPluginEvent(PortInfo &port) override { events.push_back("notify " + std::to_string(port.GetDeviceId())); }
    void OnResolutionEvent(PortInfo &port) override { events.push_back("res " + std::to_string(port.GetDeviceId())); }
    void NotifyResolutionEvent(PortInfo &) override { events.push_back("notify res"); }
    // Picks the input-side key parser. Without this override no key would lead to a port, because
    // the base class answers -1.
    int GetConfigVideoPort(std::string key) override { return GetConfigViVideoPort(key); }
    void ParseConfigKey(PortInfo &, const std::string &key, int &changes) override
    {
        // Bits are added to changes and not assigned, so several keys for one port build up a
        // single mask: width gives 1, height 2, both 3.
        if (key.find(widthSuffix) != std::string::npos) {
            changes |= 1;
        }
        if (key.find(heightSuffix) != std::string::npos) {
            changes |= 2;
        }
    }
    void OnConfigNotify(PortInfo &port, int changes) override
    {
        events.push_back("config " + std::to_string(port.GetVideoPort()) + " " + std::to_string(changes));
    }
    void SetIoType(uint8_t value) { ioType = value; }

    std::string description;
    std::vector<std::string> events;
};

TEST(MediaPortTest, NewPortHasItsDefaults)
{
    PortInfo port(0x1010100);
    // The type is the id with its lower part cleared: 0x1010100 gives 0x1010000.
    EXPECT_EQ(port.GetDeviceType(), 0x1010000u);
    EXPECT_EQ(port.GetDeviceId(), 0x1010100u);
    // All bits set means that no video port has been assigned. Lookups by video port have to treat
    // this value as no match.
    EXPECT_EQ(port.GetVideoPort(), 0xFFFFFFFFu);
    EXPECT_EQ(port.GetStreamType(), 3);
    EXPECT_EQ(port.GetProtLocation(), 4);
    EXPECT_EQ(port.GetScreenId(), 0xFFFFFFFFu);
    EXPECT_EQ(port.GetEngineNo(), 0xFFFFFFFFu);
    EXPECT_EQ(port.GetLogicLinkState(), 1);
    EXPECT_TRUE(port.IsNeedNotify());
    EXPECT_TRUE(port.GetIsEnable());
    EXPECT_TRUE(port.GetFormat().first.isProgressive);
    EXPECT_TRUE(port.GetVirtualFormat().isProgressive);
    EXPECT_FALSE(port.IsOutPutPort());
    EXPECT_EQ(port.GetController(), nullptr);
    // Entry 10 lies just past the last usable one, 9. Reading it yields an empty entry and not an
    // error.
    EXPECT_EQ(port.GetConfigValueKey(static_cast<PortInfo::ConfigType>(10)).key, "");
}

// One port description applied to a port that already carries values.
struct DescriptionCase {
    // Shown through SCOPED_TRACE, as the checks fail on lines that don't tell which row was
    // running.
    const char *name;
    unsigned deviceId;
    const char *json;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*check)(const PortInfo &port);
};

// Gives the fields values that differ from a new port's, so that a check can tell a kept value
// from one that was reset to its default.
void Prefill(PortInfo &port)
{
    port.UpdateDeviceInfo(R"({"videoPort":9,"deviceName":"old","capbility":[{"width":640,"height":480,"fps":25}],
        "ctrlParamNum":1,"ctrlParamType":2,"ctrlParam":[{"paramName":"p","option":"o","defaultValue":3}],
        "camCtrlPortCap":[{"portId":1,"camCtrlType":2,"portName":"n"}],"ptzfCap":7})");
}

// Each row runs against a freshly prefilled port: its text is applied on top of Prefill's values
// and then check looks at the result. A row therefore sees Prefill's values wherever its own text
// names no key.
const DescriptionCase kDescriptions[] = {
    {"wireless name", 0x1120100, R"({"videoPort":2,"deviceName":"X"})",
     [](const PortInfo &p) {
         EXPECT_EQ(p.GetVideoPort(), 2u);
         // The name given in the text is X, but for this device id the port reports a fixed one.
         // The next row uses id 0x1010100 and gets its name unchanged.
         EXPECT_EQ(p.GetDeviceName(), "WIRELESS");
     }},
    {"plain name", 0x1010100, R"({"deviceName":"Cam","groupName":"G","isSlavePort":true,"PCIEPort":4,"needNotify":false,
        "isSupportDisable":true,"cameraDeviceType":6})",
     [](const PortInfo &p) {
         EXPECT_EQ(p.GetVideoPort(), 9u) << "absent key keeps the field";
         EXPECT_EQ(p.GetDeviceName(), "Cam");
         EXPECT_EQ(p.GetGroupName(), "G");
         EXPECT_TRUE(p.IsSlavePort());
         EXPECT_EQ(p.GetPCIEPort(), 4u);
         EXPECT_FALSE(p.IsNeedNotify());
         EXPECT_TRUE(p.GetIsSupportDisable());
         EXPECT_EQ(p.GetCameraDeviceType(), 6u);
     }},
    {"format reads all six members", 0x1010100, R"({"format":{"width":1920,"height":1080,"fps":60}})",
     [](const PortInfo &p) {
         // The pair holds the picture format first and the frame rate second, although both sit
         // side by side in the JSON object.
         auto f = p.GetFormat();
         EXPECT_EQ(f.first.width, 1920u);
         EXPECT_EQ(f.first.height, 1080u);
         // A new port starts out progressive, so false proves that a present format object is read
         // as a whole. Inside it a missing member overwrites the old value, unlike a missing key
         // at the top level.
         EXPECT_FALSE(f.first.isProgressive) << "missing member reads false";
         EXPECT_EQ(f.first.extra, 0u);
         EXPECT_EQ(f.second, 60u);
         EXPECT_EQ(p.GetPosition(), std::make_pair(0u, 0u));
     }},
    {"ctrl type without num empties the list only", 0x1010100, R"({"ctrlParamType":8})",
     [](const PortInfo &p) {
         // The presence of ctrlParamType alone clears the list. Type and number stay at Prefill's
         // 2 and 1, so the 8 from the text is not taken over.
         EXPECT_TRUE(p.GetCtrlCapability().empty());
         EXPECT_EQ(p.GetCtrlParamType(), 2u);
         EXPECT_EQ(p.GetCtrlParamNum(), 1u);
         EXPECT_EQ(p.GetCapability().size(), 1u) << "absent capbility keeps the list";
         EXPECT_EQ(p.GetCamCtrlPortCap().size(), 1u);
     }},
    {"ctrl list refilled", 0x1010100,
     R"({"ctrlParamNum":2,"ctrlParamType":5,"ctrlParam":[{"paramName":"a","option":"b","defaultValue":1},{"paramName":"c"}]})",
     [](const PortInfo &p) {
         ASSERT_EQ(p.GetCtrlCapability().size(), 2u);
         EXPECT_EQ(p.GetCtrlCapability()[0].option, "b");
         EXPECT_EQ(p.GetCtrlCapability()[1].paramName, "c");
         // The second entry has no defaultValue and reads as 0. Nothing carries over from the
         // entry before it or from Prefill's 3.
         EXPECT_EQ(p.GetCtrlCapability()[1].defaultValue, 0u);
         EXPECT_EQ(p.GetCtrlParamNum(), 2u);
         EXPECT_EQ(p.GetCtrlParamType(), 5u);
     }},
    {"empty capbility empties", 0x1010100, R"({"capbility":[],"camCtrlPortCap":[]})",
     [](const PortInfo &p) {
         // A present but empty array clears the list, whereas leaving the key out keeps it, as the
         // row on ctrlParamType shows for capbility.
         EXPECT_TRUE(p.GetCapability().empty());
         EXPECT_TRUE(p.GetCamCtrlPortCap().empty());
     }},
    {"capbility refilled in order", 0x1010100,
     R"({"capbility":[{"width":1,"height":2,"isProgressive":true,"fps":3},{"width":4,"height":5,"fps":6}]})",
     [](const PortInfo &p) {
         auto caps = p.GetCapability();
         ASSERT_EQ(caps.size(), 2u);
         EXPECT_EQ(caps[0].first.width, 1u);
         EXPECT_TRUE(caps[0].first.isProgressive);
         EXPECT_EQ(caps[1].second, 6u);
         // Entries are read independently: the first one's isProgressive does not leak into the
         // second, which lacks that member.
         EXPECT_FALSE(caps[1].first.isProgressive);
     }},
    {"misspelled and renamed keys", 0x1010100,
     R"({"isSupportCursorCaptrue":true,"mutexGroup":12,"displayCap":13,"streamType":1,"linkState":1,
        "portLocation":2,"isSupportGUI":true,"isSupportDestroyHWC":true,"videoPortType":3,"ptzfCap":0})",
     [](const PortInfo &p) {
         EXPECT_TRUE(p.GetIsSupportCursorCaptrue());
         // Several keys are named differently from their getters: mutexGroup fills the group id
         // and displayCap the display capability. The spelling of the keys is the interface, so
         // correcting one would make its field stop being read.
         EXPECT_EQ(p.GetGroupId(), 12u);
         EXPECT_EQ(p.GetVoDisplayCap(), 13u);
         EXPECT_EQ(p.GetStreamType(), 1);
         EXPECT_EQ(p.GetLinkState(), 1);
         EXPECT_EQ(p.GetProtLocation(), 2);
         EXPECT_TRUE(p.GetIsSupportGUI());
         EXPECT_TRUE(p.GetIsSupportDestroyHWC());
         EXPECT_EQ(p.GetVideoPortType(), 3u);
         // Prefill had set 7. A zero that is present counts as a value and is stored, it is not
         // taken for an absent key.
         EXPECT_EQ(p.GetPtzfCap(), 0u);
     }},
    {"camera, tif, usb and display members", 0x1010100,
     R"({"camCtrlPortType":-2,"camCtrlPortNum":3,"isSupportOpenness":true,"camModuleType":4,"isSupportPrivacyCover":true,
        "tifInputId":"in","tifPortId":5,"cameraId":-6,"isSupportExtendDisplay":true,"colorSpace":9,
        "usbDevInfo":{"vid":1,"pid":2,"bcdDevice":3,"manufacture":"m","product":"p","serialNumber":"s"}})",
     [](const PortInfo &p) {
         // This field and cameraId are signed, so negative numbers must come through unchanged.
         EXPECT_EQ(p.GetCamCtrlPortType(), -2);
         EXPECT_EQ(p.GetCamCtrlPortNum(), 3u);
         EXPECT_TRUE(p.GetSupportOpenness());
         EXPECT_EQ(p.GetCamModuleType(), 4u);
         EXPECT_TRUE(p.GetIsSupportPrivacyCover());
         EXPECT_EQ(p.GetTifInputId(), "in");
         EXPECT_EQ(p.GetTifPortId(), 5u);
         EXPECT_EQ(p.GetCameraId(), -6);
         EXPECT_TRUE(p.GetExtendDisplay());
         EXPECT_EQ(p.GetColorSpace(), 0) << "colour space only through its own reader";
         auto usb = p.GetUsbDeviceInfo();
         EXPECT_EQ(usb.bcdDevice, 3);
         EXPECT_EQ(usb.serialNumber, "s");
     }},
    {"text that does not parse changes nothing", 0x1010100, R"({"videoPort":3,)",
     [](const PortInfo &p) {
         // The text breaks off after a complete videoPort member. Still, the port keeps 9 and does
         // not take the 3, so a description must parse as a whole before any field is touched.
         EXPECT_EQ(p.GetVideoPort(), 9u);
         EXPECT_EQ(p.GetCtrlCapability().size(), 1u);
     }},
};

TEST(MediaPortTest, DescriptionsChangeOnlyThePresentKeys)
{
    for (const DescriptionCase &c : kDescriptions) {
        SCOPED_TRACE(c.name);
        // A fresh port for each row keeps the rows independent of their order in the table.
        PortInfo port(c.deviceId);
        Prefill(port);
        port.UpdateDeviceInfo(c.json);
        // An ASSERT that fails inside a check returns from that lambda alone, so the id comparison
        // below and the remaining rows still run.
        c.check(port);
        EXPECT_EQ(port.GetDeviceId(), c.deviceId);
    }
    PortInfo port(0x1010100);
    MediaJson json;
    ASSERT_EQ(json.Deserialize(R"({"colorSpace":-3})"), 0);
    // Takes an already parsed object, unlike UpdateDeviceInfo, which takes the text.
    port.DeserializeColorSpace(json);
    EXPECT_EQ(port.GetColorSpace(), -3);
}

TEST(MediaPortTest, StreamStateAndConfigEntries)
{
    PortInfo port(0x1010100);
    // The cast lets the test pass combinations of bits, such as 0x6, as one state.
    const auto s = [](int v) { return static_cast<PortInfo::StreamState>(v); };
    port.SetStreamState(s(0x4), true);
    port.SetStreamState(s(0x1), true); // already set: unchanged
    // With 0x4 held, the request for 0x1 adds nothing, so the result is 0x4 and not 0x5.
    EXPECT_EQ(port.GetStreamState(), 0x4);
    // Clearing works bit by bit and tolerates bits that aren't set: 0x4 without 0x6 leaves 0.
    port.SetStreamState(s(0x6), false);
    EXPECT_EQ(port.GetStreamState(), 0);
    // The state is 0 again, so all three bits are taken at once. Removing 0x2 from 0x7 then leaves
    // 0x5.
    port.SetStreamState(s(0x7), true);
    port.SetStreamState(s(0x2), false);
    EXPECT_EQ(port.GetStreamState(), 0x5);

    const auto t = [](int v) { return static_cast<PortInfo::ConfigType>(v); };
    // Usable entries run from 0 to 9. Writes to 10 and -1 are dropped, and reads there return an
    // empty key and the value 0, so a bad index can't disturb a neighbouring entry.
    port.SetConfigKey(t(0), "k0");
    port.SetConfigValue(t(9), 99);
    port.SetConfigKey(t(10), "ignored");
    port.SetConfigValue(t(-1), 5);
    EXPECT_EQ(port.GetConfigValueKey(t(0)).key, "k0");
    EXPECT_EQ(port.GetConfigValueKey(t(9)).value, 99);
    EXPECT_EQ(port.GetConfigValueKey(t(10)).value, 0);
    EXPECT_EQ(port.GetConfigValueKey(t(-1)).key, "");
}

TEST(MediaDeviceTest, PortRegistryFindsPortsOfEveryDeviceAndForgetsThemWithTheirDevice)
{
    TestDevice in(0x1030000, "hdmiin");
    // Created on the heap so that it can be destroyed in the middle of the test while the other
    // device lives on.
    auto *out = new TestDevice(0x1040000, "hdmiout");
    PortInfo *inPort = in.AddDevicePort(in.GenerateDeviceId(1, 0));
    // The first argument lands in the second-lowest byte: 0x1040000 with 2 gives 0x1040200. The 7
    // leaves no mark on this id.
    PortInfo *outPort = out->AddDevicePort(out->GenerateDeviceId(2, 7));
    EXPECT_EQ(inPort->GetDeviceId(), 0x1030100u);
    EXPECT_EQ(outPort->GetDeviceId(), 0x1040200u);
    inPort->UpdateDeviceInfo(R"({"videoPort":2})");
    outPort->UpdateDeviceInfo(R"({"videoPort":2})");
    // Both ports carry video port 2, and this flag alone decides which of the two lookups below
    // finds which port.
    outPort->SetIsOutput(true);
    PortInfo *unset = in.AddDevicePort(in.GenerateDeviceId(3, 0)); // no video port

    EXPECT_EQ(IMediaDevice::GetPortIn(2), inPort);
    EXPECT_EQ(IMediaDevice::GetPortOut(2), outPort);
    EXPECT_EQ(IMediaDevice::GetPortIn(3), nullptr);
    // The search by id is static and spans all devices: it finds a port of out without going
    // through out.
    EXPECT_EQ(IMediaDevice::GetDeviceInfo(0x1040200), outPort);
    EXPECT_EQ(in.GetDevicePortById(0x1030300), unset);
    EXPECT_EQ(in.GetDevicePortByVideo(2), inPort);
    // A port without a video port answers no lookup by video port.
    EXPECT_EQ(in.GetDevicePortByVideo(0xFFFFFFFF), nullptr);
    EXPECT_EQ(IMediaDevice::GetPortIn(0xFFFFFFFF), nullptr);
    // The description names no video port. It must not match the port in unset, which has none
    // either.
    EXPECT_EQ(in.GetDevicePort(std::string(R"({"other":1})")), nullptr);
    EXPECT_EQ(in.GetDevicePort(std::string(R"({"videoPort":2})")), inPort);
    EXPECT_EQ(in.GetDevicePort().size(), 2u);
    EXPECT_EQ(in.DeviceInterface(), static_cast<IMediaDevice *>(&in));

    // Destroying the device takes its ports out of the shared registry. From here on outPort
    // dangles, so the lookups are compared with nullptr and no longer with it.
    delete out;
    EXPECT_EQ(IMediaDevice::GetPortOut(2), nullptr);
    EXPECT_EQ(IMediaDevice::GetDeviceInfo(0x1040200), nullptr);
    EXPECT_EQ(IMediaDevice::GetPortIn(2), inPort);
}

TEST(MediaDeviceTest, PluginAndResolutionEventsUpdateThePortBeforeTheHooks)
{
    TestDevice dev(0x1050000, "screen");
    PortInfo *port = dev.AddDevicePort(dev.GenerateDeviceId(0, 0));
    port->UpdateDeviceInfo(R"({"videoPort":4})");
    dev.description = R"({"videoPort":4,"linkState":1,"format":{"width":800,"height":600}})";
    // The device asks its serialise hook for a description, finds the port by the videoPort in it,
    // applies the text to that port and calls the On hook followed by the Notify hook.
    dev.RecvPluginEvent(0);
    EXPECT_EQ(port->GetLinkState(), 1);
    dev.description = R"({"videoPort":4,"format":{"width":1024,"height":768}})";
    dev.RecvResolutionEvent(0);
    EXPECT_EQ(port->GetFormat().first.width, 1024u);
    // No port has video port 5, and the empty text further down names none at all. Both events end
    // without a hook, which is why the list holds four entries and not eight.
    dev.description = R"({"videoPort":5})";
    dev.RecvPluginEvent(0);
    dev.description = "";
    dev.RecvResolutionEvent(0);
    const std::string id = std::to_string(port->GetDeviceId());
    EXPECT_EQ(dev.events, (std::vector<std::string>{"plugin " + id, "notify " + id, "res " + id, "notify res"}));
}

// The word a device event carries, as the device class declares it.
template <typename T>
struct EventWordOf;
// Takes the parameter type out of the type of a member function with one parameter. The general
// template is only declared, so a method of another shape would stop the build instead of yielding
// a wrong type.
template <typename R, typename C, typename A>
struct EventWordOf<R (C::*)(A)> {
    using type = A;
};
using EventWord = EventWordOf<decltype(&MediaDevice::SerializePluginInfo)>::type;

// A device whose events carry the address of a record holding the port's description, as the
// device plug-ins pass them.
class RecordDevice : public TestDevice {
public:
    struct Record {
        std::string text;
    };
    // The description member inherited from TestDevice is not used by this class, as the overrides
    // below replace the methods that return it.
    RecordDevice() : TestDevice(0x1060000, "record") {}
    // Declared with the deduced type, so the override keeps matching if the base class changes its
    // parameter.
    std::string SerializePluginInfo(EventWord value) override { return Read(value); }
    std::string SerializeResolutionInfo(EventWord value) override { return Read(value); }
    std::string SerializeVideoInfo(EventWord value) override { return Read(value); }
    // Not owned. The test sets it before each event, and while it is null any value is refused.
    const Record *expected = nullptr;

private:
    // Reads only the record it was handed: a cut address must not be followed.
    std::string Read(EventWord value)
    {
        // Both sides are compared as full-width integers. An address that lost its upper half
        // differs here, so it is recorded as an event and never dereferenced.
        if (expected == nullptr || static_cast<uintptr_t>(value) != reinterpret_cast<uintptr_t>(expected)) {
            events.push_back("wrong record");
            // An empty description leads to no port, so after a wrong address the port stays as it
            // was and the checks on link state and width fail as well.
            return std::string();
        }
        return expected->text;
    }
};

TEST(MediaDeviceTest, EventsCarryTheWholeRecordAddress)
{
    EXPECT_EQ(sizeof(EventWord), sizeof(void *));
    RecordDevice dev;
    PortInfo *port = dev.AddDevicePort(dev.GenerateDeviceId(0, 0));
    port->UpdateDeviceInfo(R"({"videoPort":6})");
    // Sized once and not grown afterwards, because growing could move the records and leave
    // expected and the event words pointing at freed memory.
    std::vector<RecordDevice::Record> records(4);
    records[0].text = R"({"videoPort":6,"linkState":1})";
    records[1].text = R"({"videoPort":6,"format":{"width":1280,"height":720}})";
    // The heap lies above 4 GiB here: the upper half of the address matters.
    ASSERT_GT(reinterpret_cast<uintptr_t>(records.data()), static_cast<uintptr_t>(UINT32_MAX));
    dev.expected = &records[0];
    // The pointer first becomes an integer of its own width and is then converted to the event's
    // type. If that type were narrower, the loss would happen here or on the way to the hook, and
    // Read would notice it.
    dev.RecvPluginEvent(static_cast<EventWord>(reinterpret_cast<uintptr_t>(&records[0])));
    dev.expected = &records[1];
    dev.RecvResolutionEvent(static_cast<EventWord>(reinterpret_cast<uintptr_t>(&records[1])));
    EXPECT_EQ(port->GetLinkState(), 1);
    EXPECT_EQ(port->GetFormat().first.width, 1280u);
    const std::string id = std::to_string(port->GetDeviceId());
    EXPECT_EQ(dev.events, (std::vector<std::string>{"plugin " + id, "notify " + id, "res " + id, "notify res"}));
}

TEST(MediaDeviceTest, VideoPortKeysTable)
{
    // These tests have no fixture, so each one that looks at the log has to start the capture
    // itself.
    media_test::CaptureLog();
    // The prefix has 19 characters, and the parser starts reading the number right behind them.
    const std::string vi = "MEDIACTRL.VI.VIPORT";
    struct Case {
        std::string key;
        int port;
        std::string log;
    };
    // The number after the prefix may run up to 15; 16 is refused with -1. Where no digit follows,
    // the result is 0 without a message, so the bare prefix counts as port 0. A key shorter than
    // the prefix, such as the ten characters of the last row, is refused for its length.
    const Case cases[] = {
        {vi + "3.WIDTH", 3, ""},
        {vi + "15", 15, ""},
        {vi, 0, ""},
        {vi + ".WIDTH", 0, ""},
        {vi + "x.WIDTH", 0, ""},
        {"ABCDEFGHIJKLMNOPQRS7.W", 7, ""}, // the prefix's length is skipped, not compared
        {vi + "16.WIDTH", -1, "wrong phyPort[16]"},
        {vi + "99999999999999999999.W", -1, "wrong phyPort["},
        {vi + "-1.W", -1, "wrong phyPort["},
        {"MEDIACTRL.", -1, "key[MEDIACTRL.] has wrong length"},
    };
    TestDevice dev(0x1030000, "keys");
    for (const Case &c : cases) {
        // Emptied for every row, since the silent rows demand a log with no lines at all.
        media_test::Log().Clear();
        EXPECT_EQ(dev.GetConfigViVideoPort(c.key), c.port) << c.key;
        if (c.log.empty()) {
            EXPECT_TRUE(media_test::Log().Lines().empty()) << c.key;
        } else {
            // Looks for a part of a line, because the rows with the huge and the negative number
            // leave open which value is printed after the bracket.
            EXPECT_TRUE(media_test::Log().Contains("1|GetConfigViVideoPort|MediaDevice|" + c.log)) << c.key;
        }
    }
    media_test::Log().Clear();
    // The output-side prefix is just as long as the input-side one, so the digit is again read
    // from behind character 19.
    EXPECT_EQ(dev.GetConfigVoVideoPort("MEDIACTRL.VO.VOPORT2.HEIGHT"), 2);
    EXPECT_EQ(dev.GetConfigVoVideoPort("SHORT"), -1);
    EXPECT_TRUE(media_test::Log().HasLine("1|GetConfigVoVideoPort|MediaDevice|key[SHORT] has wrong length"));
}

TEST(MediaDeviceTest, ConfigurationChangesReachTheirPortOnceWithOneMask)
{
    media_test::CaptureLog();
    TestDevice dev(0x1030000, "cfg");
    PortInfo *port = dev.AddDevicePort(dev.GenerateDeviceId(0, 0));
    port->UpdateDeviceInfo(R"({"videoPort":3})");
    dev.AddDevicePort(dev.GenerateDeviceId(1, 0)); // no video port: never found by -1
    // The device is called as every configuration listener is: through its listener part.
    ConfigListener &listener = dev;
    // One key ending in the width suffix gives mask 1 and the event "config 3 1".
    listener.OnValueChange("MEDIACTRL.VI.VIPORT3.WIDTH", "1280");
    // Two keys of the same port lead to one notification: 1 for the width and 2 for the height
    // join into 3.
    listener.OnMultiValueChange({{"MEDIACTRL.VI.VIPORT3.WIDTH", "1"}, {"MEDIACTRL.VI.VIPORT3.HEIGHT", "2"}});
    listener.OnValueChange("MEDIACTRL.VI.VIPORT4.WIDTH", "1");
    // Port 16 is refused by the parser with -1. That value is still looked up and shows in the log
    // as the unsigned number 4294967295.
    listener.OnValueChange("MEDIACTRL.VI.VIPORT16.WIDTH", "1");
    // An empty map is logged and produces no event.
    listener.OnMultiValueChange({});
    EXPECT_EQ(dev.events, (std::vector<std::string>{"config 3 1", "config 3 3"}));
    EXPECT_TRUE(media_test::Log().HasLine(
        "3|OnValueChange|MediaDevice|cfg receives config, key[MEDIACTRL.VI.VIPORT3.WIDTH]-value[1280]"));
    // The height key arrived only in the call with several values, so this line shows that each
    // key of such a call is logged by itself under the single-value name.
    EXPECT_TRUE(media_test::Log().HasLine(
        "3|OnValueChange|MediaDevice|cfg receives config, key[MEDIACTRL.VI.VIPORT3.HEIGHT]-value[2]"));
    EXPECT_TRUE(media_test::Log().HasLine("1|OnValueChange|MediaDevice|cfg doesn't find this videoPort[4]"));
    EXPECT_TRUE(media_test::Log().HasLine("1|OnValueChange|MediaDevice|cfg doesn't find this videoPort[4294967295]"));
    EXPECT_TRUE(media_test::Log().HasLine("1|OnMultiValueChange|MediaDevice|cfg gets empty keyValues"));
    // The base device names no port for any key.
    MediaDevice plain(0x1060000, "plain");
    EXPECT_EQ(plain.GetConfigVideoPort("MEDIACTRL.VI.VIPORT3.WIDTH"), -1);
}

TEST(MediaDeviceTest, DeviceInformationListsThePortsToNotify)
{
    TestDevice dev(0x1010000, "camera");
    dev.SetIoType(2);
    for (unsigned i = 0; i < 3; ++i) {
        dev.AddDevicePort(dev.GenerateDeviceId(i, 0));
    }
    // Ports want notification by default. Turning it off for the middle one leaves the ids
    // 0x1010000 and 0x1010200.
    dev.GetDevicePort()[1]->UpdateDeviceInfo(R"({"needNotify":false})");
    MediaJson json;
    ASSERT_EQ(json.Deserialize(dev.SerializeInfo()), 0);
    // The count covers the ports that are listed and not the three that exist, so it agrees with
    // the array's size. A reader may use it as the loop limit.
    EXPECT_EQ(json["deviceNum"].AsInt(), 2);
    EXPECT_EQ(json["deviceInfo"].Size(), 2);
    EXPECT_EQ(json["deviceInfo"][0]["deviceId"].AsUInt(), 0x1010000u);
    // Index 1 is the third port: a skipped port leaves no gap in the array.
    EXPECT_EQ(json["deviceInfo"][1]["deviceId"].AsUInt(), 0x1010200u);
    EXPECT_EQ(json["deviceType"].AsInt(), 0x1010000);
    EXPECT_EQ(json["typeName"].AsString(), "camera");
    EXPECT_EQ(json["IOType"].AsUInt(), 2u);
    EXPECT_EQ(json["mediaType"].AsInt(), 1);
    EXPECT_EQ(dev.SerializeInfo(5), "");
}

TEST(MediaDeviceTest, DeviceReportPrintsEachPortAndItsCapabilities)
{
    TestDevice dev(0x1010000, "camera");
    PortInfo *port = dev.AddDevicePort(0x1010100);
    port->UpdateDeviceInfo(R"({"deviceName":"cam0","videoPort":2,"streamType":1,"mutexGroup":3,"linkState":1,
        "format":{"width":1920,"height":1080,"isProgressive":true,"fps":30},"isSlavePort":true,"PCIEPort":5,
        "ptzfCap":6,"isSupportOpenness":true,"isSupportDisable":true,
        "capbility":[{"width":640,"height":480,"fps":15}]})");
    // The comparison is exact to the byte, including the padding behind the values. Changing a
    // field width in the report means changing this text too.
    const std::string expected =
        "name: cam0                \n"
        "deviceId:  0x1010100  phyId: 2          streamType: 1          group: 3         \n"
        "linkState: 1          width: 1920       height:     1080       isProgressive:   1          fps:   30        \n"
        "isSlave:   1          PCIEPort: 5       ptzfCap:    6          isSupportOpenness: 1          isSupportDisable: 1\n"
        "capWidth: 640        capHeight: 480        capFps: 15        \n";
    EXPECT_EQ(dev.PrintDeviceInfo(), expected);
    // A name that does not fit the 1024-byte block spoils the whole report.
    dev.AddDevicePort(0x1010200)->UpdateDeviceInfo("{\"deviceName\":\"" + std::string(1100, 'n') + "\"}");
    EXPECT_EQ(dev.PrintDeviceInfo(), "Get device Info failed!");
}

} // namespace
