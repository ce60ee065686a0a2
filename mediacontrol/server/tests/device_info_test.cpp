// Device information and device control: the information tables, the available types, the
// device print, the device-control request's commands, the master/slave messages, and the
// observers and boot events of initialisation.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

#include "device_service_server.h"
#include "media.h"
#include "media_capability.h"
#include "media_json.h"
#include "media_server.h"
#include "media_server_device_ops.h"
#include "media_server_observers.h"
#include "server_env.h"

namespace server_test {
namespace {

// The fixture adds two helpers to DeviceServiceTest. Script() changes what the plug-in will
// answer, and Server() makes a call on the server task and brings its result back to the test
// thread. A test sets the script first, because the call that follows reads it.
class DeviceInfoTest : public DeviceServiceTest {
protected:
    // The change runs while Svc().lock is held, so the callback works directly on the script it is
    // handed. std::mutex is not recursive: a callback that took the same lock again would
    // deadlock.
    void Script(const std::function<void(SrvTestDevSvcScript &)> &change)
    {
        std::lock_guard<std::mutex> guard(Svc().lock);
        change(Svc());
    }
    // The work writes into a local of this frame through a reference, so this depends on
    // OnServer() returning after the work has finished. The result type must be
    // default-constructible and assignable, which rules out work that returns void.
    template <typename Work> auto Server(Work work)
    {
        decltype(work()) result{};
        OnServer([&] { result = work(); });
        return result;
    }
};

// The call takes a device type and looks it up in a table of rows. The three ways to fail are told
// apart by their log lines, since they all return -1: no row for the type, a row whose reader
// fails, and a null buffer.
TEST_F(DeviceInfoTest, InformationOfATypeFromTheFirstRow)
{
    Script([](SrvTestDevSvcScript &s) { s.micIds = {0x10e0001}; });
    char out[512];
    EXPECT_EQ(Server([&] { return MediaDevicesInfo(0x10E0000, out, sizeof(out)); }), 0);
    MediaJson json;
    ASSERT_EQ(GetJsonValue(out, json), 0);
    // The answer names the device id 0x10e0001, not the type 0x10E0000 that was asked for.
    EXPECT_EQ(json["deviceInfo"][0]["deviceId"].AsUInt(), 0x10e0001u);
    // The virtual input has an id row but no type row.
    EXPECT_EQ(Server([&] { return MediaDevicesInfo(0x1130000, out, sizeof(out)); }), -1);
    EXPECT_TRUE(HasLine("MediaDevicesInfo|no matching devType to :0x1130000"));
    // A row whose reader fails.
    EXPECT_EQ(Server([&] { return MediaDevicesInfo(0x1090000, out, sizeof(out)); }), -1);
    EXPECT_TRUE(HasLine("MediaDevicesInfo|MediaDevicesInfo failed:0xffffffff!"));
    // The null buffer comes with a non-zero size of 10, so it is the pointer check that rejects it
    // and not a length check.
    EXPECT_EQ(Server([&] { return MediaDevicesInfo(0x10E0000, nullptr, 10); }), -1);
    EXPECT_TRUE(HasLine("MediaDevicesInfo|check failed, cause devDetailInfo is null!"));
}

// The row is chosen by the type part of the id: 0x10E0005 belongs to 0x10E0000. The reader of that
// row then gets the full id and may still refuse it.
TEST_F(DeviceInfoTest, InformationOfOneDevice)
{
    Script([](SrvTestDevSvcScript &s) { s.micIds = {0x10e0005}; });
    char out[64];
    EXPECT_EQ(Server([&] { return MediaDevicesInfoById(0x10E0005, out, sizeof(out)); }), 0);
    // 17694725 is 0x10E0005 in decimal.
    EXPECT_STREQ(out, "{\"mic\":17694725}");
    // The id's type, 0x1060000, has no reader, so the lookup itself fails.
    EXPECT_EQ(Server([&] { return MediaDevicesInfoById(0x1060001, out, sizeof(out)); }), -1);
    EXPECT_TRUE(HasLine("MediaDevicesInfoById|no matching devId to :0x1060001"));
    // This id has the right type but is not in micIds. The row is found and its reader fails,
    // which gives the other log line.
    EXPECT_EQ(Server([&] { return MediaDevicesInfoById(0x10E0006, out, sizeof(out)); }), -1);
    EXPECT_TRUE(HasLine("MediaDevicesInfoById|MediaDevicesInfoById failed:0xffffffff!"));
    EXPECT_EQ(Server([&] { return MediaDevicesInfoById(0x10E0005, nullptr, 64); }), -1);
}

// One answer is built for several types, with one array element per type that could be read. A
// missing row and a failing reader are treated differently: the first ends the call with -1, the
// second just drops the element.
TEST_F(DeviceInfoTest, InformationOfAListOfTypes)
{
    Script([](SrvTestDevSvcScript &s) {
        s.micIds = {0x10e0001};
        s.cameraPorts = {0x1010001, 0x1010002};
    });
    char out[2048];
    // The elements come back in the order of this list, not sorted by number: the microphone is
    // asked for first and stays at index 0 although 0x1010000 is smaller.
    const uint32_t both[] = {0x10E0000, 0x1010000};
    ASSERT_EQ(Server([&] { return MediaDevicesInfoByType(2, both, out, sizeof(out)); }), 0);
    MediaJson json;
    ASSERT_EQ(GetJsonValue(out, json), 0);
    ASSERT_EQ(json.Size(), 2);
    EXPECT_EQ(json[0]["deviceType"].AsUInt(), 0x10E0000u);
    EXPECT_EQ(json[1]["deviceType"].AsUInt(), 0x1010000u);
    // The camera's element comes from its ports, not from the camera's own text.
    EXPECT_EQ(json[1]["deviceInfo"][1]["camera"].AsUInt(), 0x1010002u);

    // A type without a reader fails the whole answer; out keeps what it held.
    std::strcpy(out, "before");
    const uint32_t display[] = {0x10E0000, 0x1060000};
    EXPECT_EQ(Server([&] { return MediaDevicesInfoByType(2, display, out, sizeof(out)); }), -1);
    EXPECT_STREQ(out, "before");
    EXPECT_TRUE(HasLine("MediaDevicesInfoByType|no matching devType to :0x1060000"));

    // A type whose reader fails is left out.
    const uint32_t skipped[] = {0x1030000, 0x10E0000};
    // 0x1030000 is first in the list and fails, yet the call returns 0 and the microphone moves up
    // to index 0.
    ASSERT_EQ(Server([&] { return MediaDevicesInfoByType(2, skipped, out, sizeof(out)); }), 0);
    ASSERT_EQ(GetJsonValue(out, json), 0);
    ASSERT_EQ(json.Size(), 1);
    EXPECT_EQ(json[0]["deviceType"].AsUInt(), 0x10E0000u);

    // The text and its terminator must fit.
    const std::string text = out;
    // With a text of n characters a buffer of n is refused and n + 1 is accepted. The log line
    // therefore shows the same number twice, although it says "greater than".
    EXPECT_EQ(Server([&] { return MediaDevicesInfoByType(2, skipped, out, static_cast<int>(text.size())); }), -1);
    EXPECT_TRUE(HasLine("json length [" + std::to_string(text.size()) + "] greater than datalen [" +
                        std::to_string(text.size()) + "]"));
    EXPECT_EQ(Server([&] { return MediaDevicesInfoByType(2, skipped, out, static_cast<int>(text.size()) + 1); }), 0);
    EXPECT_EQ(out, text);
    // No types: the text of an empty value.
    EXPECT_EQ(Server([&] { return MediaDevicesInfoByType(0, nullptr, out, 1); }), 0);
    EXPECT_STREQ(out, "");
}

// An id is reduced to its type by clearing the low 16 bits, so 0x10e0003 gives 0x10e0000. The
// result is then checked against the registered media, and an unregistered type gives 0 rather
// than the masked value.
TEST_F(DeviceInfoTest, DeviceTypesOfIdsAndTheAvailableTypes)
{
    EXPECT_EQ(MediaGetDevTypeById(0x10e0003), 0x10e0000u);
    EXPECT_EQ(MediaGetDevTypeById(0x1990001), 0u);
    EXPECT_TRUE(HasLine("MediaGetDevTypeById|get media failed, devType:0x1990000"));
    // Of the nine listed types the plug-in registers these, in list order.
    EXPECT_EQ(MediaGetAvailableDeviceNum(), 5u);
    uint32_t types[9] = {};
    EXPECT_EQ(MediaGetAvailableDeviceTypes(types, 9), 5u);
    // The order is that of the server's list, not of the numbers: 0x1180000 stands second, before
    // 0x10E0000.
    const uint32_t expected[] = {0x1010000, 0x1180000, 0x10E0000, 0x10F0000, 0x1050000};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), types));
    // The fourth slot holds a marker. With a limit of 3 out of 5 available types the call must
    // return 3 and leave 0xAB in place, which shows that it stops at the caller's limit.
    uint32_t three[4] = {0, 0, 0, 0xAB};
    EXPECT_EQ(MediaGetAvailableDeviceTypes(three, 3), 3u);
    EXPECT_EQ(three[2], 0x10E0000u);
    EXPECT_EQ(three[3], 0xABu);
}

// Each expected block is a heading with the type's name, a line with the name and the type in hex,
// and then the media's own text. The test checks whole blocks for two types and compares positions
// for the order.
TEST_F(DeviceInfoTest, PrintOfEveryDeviceMediaAndTheWiredSource)
{
    // From a foreign thread: the print is made on the server task.
    const std::string text = MediaPrintDevicesInfo();
    const std::string camera = "\r\n---------------- [DEVICE_CAMERA] ----------------\r\nDEVICE_CAMERA: 0x1010000\r\n"
                               "camera print\r\n";
    const std::string wired = "\r\n---------------- [DEVICE_WIRED_SOURCE] ----------------\r\n"
                              "DEVICE_WIRED_SOURCE: 0x1830000\r\n";
    ASSERT_NE(text.find(camera), std::string::npos) << text;
    // rfind gives the last occurrence. Finding it at 0 shows both that the print starts with the
    // camera and that the camera is printed once.
    EXPECT_EQ(text.rfind(camera), 0u);  // the first type with a media
    // The screen, 0x1050000, must come before the microphone, 0x10E0000.
    EXPECT_LT(text.find("[DEVICE_SCREEN]"), text.find("[DEVICE_MIC]"));
    EXPECT_NE(text.find(wired), std::string::npos);
    EXPECT_GT(text.find(wired), text.find("[DEVICE_MUTEXC]"));
    // The initializer and the types above the device range are not printed.
    EXPECT_EQ(text.find("0x1800000"), std::string::npos);
    EXPECT_EQ(text.find("0x1840000"), std::string::npos);
    EXPECT_EQ(text.find("0x1850000"), std::string::npos);
}

// One request with the code it must return. A null line means that the case has no log line to
// check.
struct ControlCase {
    uint32_t deviceId;
    const char *json;
    int result;
    const char *line;
};

// The request passes through several stages, and the returned code tells where it ended: text
// check, parsing, command lookup, or the command itself. What a device answers is returned as it
// is.
TEST_F(DeviceInfoTest, DeviceControlRunsTheNamedCommand)
{
    // The number is chosen for the test and differs from the other expected codes, so seeing it
    // come back proves that the device's answer was passed through.
    Script([](SrvTestDevSvcScript &s) { s.results["spkmute"] = 16010099; });
    // A null text and a text without a command both give 16010004, while a text that does not
    // parse gives 16010006. A known command with a missing member, such as setMicMute without
    // isMute, gives 16010004 again, so the log line is needed to tell these apart.
    const ControlCase cases[] = {
        {0, nullptr, 16010004, "MediaStreamDeviceControl|Check data failed!"},
        {0, "not json", 16010006, "MediaStreamDeviceControl|GetJsonValue failed, ret:-1"},
        {0, "{}", 16010004, "MediaStreamDeviceControl|No cmd!"},
        {0, R"({"cmd":"CameraCtrl"})", 16010004, nullptr},
        {0x10f0001, R"({"cmd":"setSpeakerMute","isMute":true})", 16010099, nullptr},
        {0x10f0001, R"({"cmd":"selectDevice"})", 0, nullptr},
        {0x10e0001, R"({"cmd":"setMicMute"})", 16010004, "MediaCmdSetMicMute|isMute is not in json"},
    };
    for (const ControlCase &c : cases) {
        // Lines are cleared per case; otherwise a line logged by an earlier request could satisfy
        // a later check.
        ClearLines();
        // strlen must not be given a null pointer, so the null case passes length 0.
        const uint32_t length = c.json != nullptr ? static_cast<uint32_t>(std::strlen(c.json)) : 0;
        EXPECT_EQ(MediaStreamDeviceControl(c.deviceId, c.json, length), c.result) << (c.json ? c.json : "null");
        if (c.line != nullptr) {
            EXPECT_TRUE(HasLine(c.line)) << c.line;
        }
    }
    // The id in the call comes from the deviceId argument, as the JSON of that case holds only the
    // command. The list covers the whole loop, so no other case selected a speaker.
    EXPECT_EQ(CallsOf("spkselect"), std::vector<std::string>{"spkselect 0x10f0001"});
}

// The command must match exactly: one more letter at the end makes it count again. Where no
// command text can be read (a number, an empty object, a text that does not parse) the answer is
// true, so such a request is kept in the history.
TEST_F(DeviceInfoTest, OnlyThePresentationSourceUpdateIsLeftOutOfTheHistory)
{
    const std::pair<const char *, bool> cases[] = {
        {R"({"cmd":"updatePresentationSource"})", false},
        {R"({"cmd":"updatePresentationSourceX"})", true},
        {R"({"cmd":"setVolume"})", true},
        {R"({"cmd":5})", true},
        {"{}", true},
        {"not json", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MediaDeviceIsRecordDeviceControl(c.first), c.second) << c.first;
    }
}

// One message: the sending processor, the scripted uvcMaster state, the length, and the plug-in
// calls expected in order. The line is written without the function name, which the test puts in
// front.
struct UvcCase {
    uint32_t cpu;
    bool master;
    uint32_t length;
    std::vector<std::string> calls;
    const char *line;
};

// The sender decides the path. In the rows for processor 2 the information goes the slave way
// whatever uvcMaster says; for processor 1 uvcMaster chooses between slaveuvc and masteruvc;
// processor 3 causes no call.
TEST_F(DeviceInfoTest, UvcInformationBySenderProcessor)
{
    // Sixteen bytes, so that the longest case stays inside the array; the bytes after the ninth
    // are zero.
    const uint8_t info[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A length of 7 is refused, while 8 and 16 are accepted and passed on unchanged. The chip
    // initialisation runs before the length check, so the second row still expects "chipinit"
    // although its information is rejected.
    const UvcCase cases[] = {
        {2, true, 8, {"chipinit", "slaveuvc 8"}, nullptr},
        {2, false, 7, {"chipinit"}, "Wrong slave uvc info len[7]"},
        {1, true, 16, {"slaveuvc 16"}, nullptr},
        {1, false, 8, {"masteruvc 8"}, nullptr},
        {1, false, 7, {}, "Wrong master uvc info len[7]"},
        {3, true, 8, {}, nullptr},
    };
    for (const UvcCase &c : cases) {
        // The calls are emptied together with setting the state, under one lock, so each case
        // compares only its own calls.
        Script([&c](SrvTestDevSvcScript &s) {
            s.calls.clear();
            s.uvcMaster = c.master;
        });
        ClearLines();
        OnServer([&] { MediaDeviceSetUvcInfo(c.cpu, info, c.length); });
        EXPECT_EQ(Svc().Calls(), c.calls) << c.cpu << " " << c.length;
        if (c.line != nullptr) {
            EXPECT_TRUE(HasLine(std::string("MediaDeviceSetUvcInfo|") + c.line));
        }
    }
    // The messages from processor 2 earlier in the loop set this capability, and the later rows
    // did not take it back.
    EXPECT_EQ(MediaGetCapability("is_slave_chip_ready"), 1);
    OnServer([&] { MediaDeviceSetUvcInfo(1, nullptr, 8); });
    EXPECT_TRUE(HasLine("MediaDeviceSetUvcInfo|info is null!"));
    // From here the media 0x1150000 hands out no interface, so a message that was accepted in the
    // loop now ends at the lookup.
    Script([](SrvTestDevSvcScript &s) { s.noInterface = {0x1150000}; });
    OnServer([&] { MediaDeviceSetUvcInfo(1, info, 8); });
    EXPECT_TRUE(HasLine("MediaDeviceSetUvcInfo|Get uvcMedia failed!"));
}

// The first argument selects the direction. With 1 the id is read from the pointer and mirrored
// locally; with 2 the pointer is not needed and the current source is read from the plug-in.
TEST_F(DeviceInfoTest, VideoSourceBetweenMasterAndSlave)
{
    const uint32_t id = 0x1180002;
    OnServer([&] { MediaDeviceSyncVideoSourceToSlave(1, &id); });
    EXPECT_EQ(Svc().Calls(), std::vector<std::string>{"mirror source 0x1180002"});
    EXPECT_TRUE(HasLine("MediaDeviceSyncVideoSourceToSlave|videoSource change:0x1180002"));
    // With processor 1 a null pointer is an error, unlike the calls with processor 2 below, which
    // pass null on purpose.
    OnServer([&] { MediaDeviceSyncVideoSourceToSlave(1, nullptr); });
    EXPECT_TRUE(HasLine("MediaDeviceSyncVideoSourceToSlave|info is null!"));
    Script([](SrvTestDevSvcScript &s) { s.noInterface = {0x1840000}; });
    OnServer([&] { MediaDeviceSyncVideoSourceToSlave(1, &id); });
    EXPECT_TRUE(HasLine("MediaDeviceSyncVideoSourceToSlave|Get mscIn failed!"));

    // From the slave's side: the current source goes to the slave processor.
    Script([](SrvTestDevSvcScript &s) { s.currentSource = 0x1030001; });
    OnServer([&] { MediaDeviceSyncVideoSourceToSlave(2, nullptr); });
    EXPECT_TRUE(HasLine("MediaDeviceSyncVideoSourceToSlave|sync videoSource:0x1030001"));
    // The assignment replaces the earlier list, so 0x1840000 has its interface again and this
    // failure is due to 0x10b0000 alone.
    Script([](SrvTestDevSvcScript &s) { s.noInterface = {0x10b0000}; });
    OnServer([&] { MediaDeviceSyncVideoSourceToSlave(2, nullptr); });
    EXPECT_TRUE(HasLine("MediaDeviceSyncVideoSourceToSlave|Get videoSource failed!"));
}

// The initialisation hands the server's own observers to the device listeners.
class ListenTest : public DeviceInfoTest {
protected:
    // The four references are bound while the fixture is constructed and refer to the server's own
    // objects, so what the tests read is what the initialisation subscribed.
    MediaNotify &device_ = MediaDeviceObserver();
    MediaNotify &mic_ = MediaMicObserver();
    MediaNotify &speaker_ = MediaSpeakerObserver();
    MediaNotify &uvac_ = MediaUvacObserver();
    // Turns types into the media registered for them and keeps the given order. The result is
    // compared element by element with Subjects(), so the order of the types is part of the check.
    static std::vector<Subject<IMedia> *> SubjectsOf(const std::vector<uint32_t> &types)
    {
        std::vector<Subject<IMedia> *> subjects;
        for (uint32_t type : types) {
            subjects.push_back(IMedia::GetMedia(static_cast<int>(type)));
        }
        return subjects;
    }
    // The whole line must match, not a part of it. A missing line adds a failure without stopping
    // the test and gives the number of lines as index, one past the last real one.
    size_t IndexOf(const std::string &line)
    {
        auto found = std::find(initLines_.begin(), initLines_.end(), line);
        EXPECT_NE(found, initLines_.end()) << line;
        return static_cast<size_t>(found - initLines_.begin());
    }
};

TEST_F(ListenTest, ObserversAreSubscribedInOrderWithTheirPriority)
{
    // The plug-in's device media of the listened types, in the listening order; the display last.
    EXPECT_EQ(device_.Subjects(), SubjectsOf({0x1160000, 0x10C0000, 0x10B0000, 0x1180000, 0x1120000, 0x1010000,
                                              0x1840000, 0x1130000, 0x11A0000, 0x1060000}));
    EXPECT_EQ(mic_.Subjects(), SubjectsOf({0x10E0000}));
    EXPECT_EQ(speaker_.Subjects(), SubjectsOf({0x10F0000}));
    EXPECT_EQ(uvac_.Subjects(), SubjectsOf({0x1150000}));
    // The device observer is the video binding's device notification object too.
    IndexOf("RegisterDeviceNotify|register device notify call back!");
    // Each listened media must hold exactly one observer, the device observer, with fixed priority
    // 1. A second entry would mean that a media had been subscribed twice.
    for (Subject<IMedia> *subject : device_.Subjects()) {
        // The cast is unchecked and relies on the subscribed subjects being Media objects, the
        // class that offers ObserverInfos().
        auto infos = static_cast<Media *>(subject)->ObserverInfos();
        // This must be an ASSERT: the next lines read infos[0], which does not exist in an empty
        // list.
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_EQ(infos[0].observer, &device_);
        EXPECT_FALSE(infos[0].info.isFlex);
        EXPECT_EQ(infos[0].info.priority, 1);
        EXPECT_EQ(infos[0].info.flexType, 0xFFFFFFFFu);
    }
    // Missing media are named in order, then the audio and UVC observers follow.
    size_t hdmi = IndexOf("MediaListenPort|media is null, mediaType:0x1030000");
    size_t screenIn = IndexOf("MediaListenPort|media is null, mediaType:0x1170000");
    size_t mic = IndexOf("MediaListenAudio|mic media listen succeed");
    size_t speaker = IndexOf("MediaListenAudio|speaker media listen succeed");
    size_t uvac = IndexOf("MediaListenUvac|uvac manager listen succeed");
    size_t ready = IndexOf("MediaInitialize|The component has been initialized!");
    // The chain of comparisons fixes the whole order: missing ports, microphone, speaker, UVC, and
    // the ready line last.
    EXPECT_LT(hdmi, screenIn);
    EXPECT_LT(screenIn, mic);
    EXPECT_LT(mic, speaker);
    EXPECT_LT(speaker, uvac);
    EXPECT_LT(uvac, ready);
}

// The plug-in stores each event with the thread it arrived on. The test compares these threads
// with the server task and then checks that all boot events come before the first event of another
// kind.
TEST_F(DeviceInfoTest, BootAndResourceEventsReachEveryMediaOnTheServerTask)
{
    std::thread::id server;
    // The id is fetched by running a piece of work on the server task itself, which gives the
    // value to compare with.
    OnServer([&server] { server = std::this_thread::get_id(); });
    std::vector<std::pair<std::string, std::thread::id>> events;
    {
        // The events are copied under the lock so that the loop below can run without holding it.
        std::lock_guard<std::mutex> guard(Svc().lock);
        events = Svc().events;
    }
    size_t boots = 0;
    size_t lastBoot = 0;
    // The size of the list stands for "none found yet"; the loop replaces it once, at the first
    // event that is not a boot.
    size_t firstResource = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].second, server) << events[i].first;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (events[i].first.rfind("boot ", 0) == 0) {
            ++boots;
            lastBoot = i;
        } else if (firstResource == events.size()) {
            firstResource = i;
        }
    }
    // Every media of the plug-in with its own handling: the boot of all, then their update.
    for (uint32_t type : {0x1830000u, 0x10b0000u, 0x10e0000u, 0x1060000u, 0x1010000u, 0x1840000u}) {
        const std::string boot = "boot " + Hex(type);
        const std::string update = "update " + Hex(type);
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [&](const auto &e) { return e.first == boot; }), 1)
            << boot;
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [&](const auto &e) { return e.first == update; }), 1)
            << update;
    }
    // Six types are checked by name; other media may add boot events of their own, so this is a
    // lower bound.
    EXPECT_GE(boots, 6u);
    // With boots at 0 to 5 and the first update at 6 this compares 5 with 6. A single boot after
    // an update would push lastBoot past firstResource.
    EXPECT_LT(lastBoot, firstResource);
}

} // namespace
} // namespace server_test
