// The port device observer: plug and resolution texts of the served device types, layout
// events with the left-right width rule, availability with and without a video source, and the
// small reports of the devices and the video engine.
#include <gtest/gtest.h>

#include <link.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "media_device.h"
#include "media_module.h"
#include "media_server.h"
#include "media_server_observers.h"
#include "observer_env.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"

using namespace server_test;

namespace {
// The cast goes down in two steps, through MediaNotify, and is not checked at run time. It may be
// used only on an observer that really is a MediaDeviceNotify, such as those subscribed to the
// port media raised here.
MediaDeviceNotify &AsDevice(Observer<IMedia> &o)
{
    return static_cast<MediaDeviceNotify &>(static_cast<MediaNotify &>(o));
}

// The fixture raises device callbacks through the media's own subscription, so a test covers the
// subscription as well as the text that is sent. The texts are read back by event number.
class DeviceObserver : public ObserverServerTest {
protected:
    // Looks up the media once and hands it to the callback with the observer. Raise() must report
    // 1: the media has exactly one observer, so each callback is made once.
    void RaiseOn(uint32_t type, const std::function<void(MediaDeviceNotify &, IMedia *)> &call)
    {
        IMedia *media = IMedia::GetMedia(static_cast<int>(type));
        EXPECT_EQ(Raise(type, 0, [&](Observer<IMedia> &o) { call(AsDevice(o), media); }), 1);
    }
    // Both texts are replaced together under the script's lock; a test that needs just one of them
    // still has to give the other.
    void SetTexts(const std::string &plug, const std::string &resolution)
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().plugText = plug;
        Script().resolutionText = resolution;
    }
    // Builds a layout of two cells side by side in mode 768. The first covers x 0 to 1920; the
    // second starts at 1920 and has the given width, so 1920 ends at 3840 and 3840 ends at 5760.
    std::string LrLayout(int width)
    {
        return "{\"primaryScreen\":{\"foregroundLayout\":{\"mode\":768,\"gridLayout\":[[{\"content\":{\"scaleSize\":"
               "{\"x\":0,\"y\":0,\"width\":1920,\"height\":1080}}},{\"content\":{\"scaleSize\":{\"x\":1920,\"y\":0,"
               "\"width\":" + std::to_string(width) + ",\"height\":2160}}}]]}}}";
    }
};
} // namespace

// Event 10 carries plug texts and event 11 resolution texts. Both callbacks are raised for every
// type, so the test also shows which types send nothing: the camera sends no resolution, and
// 0x1060000 sends neither.
TEST_F(DeviceObserver, PlugAndResolutionTextsOfTheServedTypes)
{
    struct Case {
        uint32_t type;
        bool plug;
        bool resolution;
    };
    const Case cases[] = {{0x1010000, true, false}, {0x1030000, true, true}, {0x1180000, true, true},
                          {0x1060000, false, false}};
    SetTexts("{\"plug\":1}", "{\"w\":1}");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // The texts pile up over the cases, so each case compares with the count taken before it.
        size_t plugs = Texts(10).size();
        size_t formats = Texts(11).size();
        RaiseOn(c.type, [](MediaDeviceNotify &o, IMedia *m) { o.OnDevPlugin(m, 1, 1); });
        RaiseOn(c.type, [](MediaDeviceNotify &o, IMedia *m) { o.OnDevResolution(m, 1, {1920, 1080, 0, true}, 60); });
        Settle();
        EXPECT_EQ(Texts(10).size(), plugs + (c.plug ? 1 : 0));
        EXPECT_EQ(Texts(11).size(), formats + (c.resolution ? 1 : 0));
    }
    EXPECT_EQ(Texts(10).back(), "{\"plug\":1}");

    // An empty plug text is not sent; an empty resolution text is, as a lone terminator.
    SetTexts("", "");
    // Payloads() is used here instead of Texts() because the difference lies in the raw bytes: no
    // message at all against a message of a single zero byte.
    size_t plugs = Payloads(10).size();
    RaiseOn(0x1010000, [](MediaDeviceNotify &o, IMedia *m) { o.OnDevPlugin(m, 1, 1); });
    RaiseOn(0x1030000, [](MediaDeviceNotify &o, IMedia *m) { o.OnDevResolution(m, 1, {0, 0, 0, true}, 0); });
    Settle();
    EXPECT_EQ(Payloads(10).size(), plugs);
    EXPECT_EQ(Payloads(11).back(), std::vector<uint8_t>{0});

    // A media without a device part is logged with its type.
    MediaDeviceObserver().OnDevPlugin(IMedia::GetMedia(0x10e0000), 1, 1);
    MediaDeviceObserver().OnDevResolution(nullptr, 1, {0, 0, 0, true}, 0);
    // The log gives the type in decimal: 17694720 is 0x10e0000. For a null media the type is given
    // as 0.
    EXPECT_TRUE(HasLine("OnDevPlugin|get MediaDevice failed, devType:17694720"));
    EXPECT_TRUE(HasLine("OnDevResolution|get MediaDevice failed, devType:0"));
}

// Layout types 0 to 10 map to event numbers through a table. Type 1 is also checked for a second
// cell that is too wide in mode 768, and a layout that fails this check is not sent.
TEST_F(DeviceObserver, LayoutEventsByTypeWithTheLeftRightWidthRule)
{
    // The index is the layout type and the value the event it is sent as. The numbers do not
    // follow the order: type 7 is sent as 29, type 8 as 8 and type 10 as 41.
    const int32_t events[] = {5, 6, 7, 21, 22, 27, 28, 29, 8, 30, 41};
    for (int32_t type = 0; type <= 10; ++type) {
        // Each text carries its own type number, so a wrong entry in the table would show up as a
        // foreign text under an event.
        RaiseOn(0x1030000, [type](MediaDeviceNotify &o, IMedia *) { o.OnLayoutEvent(type, "{\"t\":" + std::to_string(type) + "}"); });
    }
    // 11 is the first value past the table; it is logged and nothing is expected to be sent for
    // it.
    RaiseOn(0x1030000, [](MediaDeviceNotify &o, IMedia *) { o.OnLayoutEvent(11, "{}"); });
    Settle();
    for (int32_t type = 0; type <= 10; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(Texts(events[type]), std::vector<std::string>{"{\"t\":" + std::to_string(type) + "}"});
    }
    EXPECT_TRUE(HasLine("OnLayoutEvent|unsupport event type[11]!"));

    // Only the surface display is checked: a cell as wide as the screen does not fit LR.
    const std::string wide = LrLayout(3840);
    const std::string half = LrLayout(1920);
    const std::string noPrimary = "{\"secondaryScreen\":{}}";
    for (const std::string *text : {&wide, &half, &noPrimary}) {
        RaiseOn(0x1030000, [text](MediaDeviceNotify &o, IMedia *) { o.OnLayoutEvent(1, *text); });
    }
    // The same wide layout is raised as type 0, which is not checked, and must arrive as event 5.
    RaiseOn(0x1030000, [&wide](MediaDeviceNotify &o, IMedia *) { o.OnLayoutEvent(0, wide); });
    Settle();
    // Three layouts were raised as type 1 after the first text, but only two were added: the wide
    // one is missing. A layout without a primary screen passes.
    EXPECT_EQ(Texts(6), (std::vector<std::string>{"{\"t\":1}", half, noPrimary}));
    EXPECT_EQ(Texts(5).back(), wide);
    EXPECT_TRUE(HasLine("CheckLRModeWidthIsVaild|x[1920] y[0] width[3840] height[2160] doesn't fit LR mode"));
    // The check answers true when it has nothing to judge: a text that does not parse, or a mode
    // other than 768.
    EXPECT_TRUE(CheckLRModeWidthIsVaild("not json"));
    EXPECT_TRUE(CheckLRModeWidthIsVaild("{\"primaryScreen\":{\"foregroundLayout\":{\"mode\":256}}}"));
}

// The report is sent in three states: without a video source, with a main source whose image type
// is 0, and with image type 7. It is the second that adds mainSourceVirtualId.
TEST_F(DeviceObserver, AvailabilityNamesTheMainSourceAndItsPlaceholder)
{
    RaiseOn(0x1030000, [](MediaDeviceNotify &o, IMedia *m) { o.OnAvailability(m, 0x1130001, 1); });
    Settle();
    ASSERT_EQ(Texts(18).size(), 1u);
    // Without a source the main id is 4294967295, which is 0xFFFFFFFF, and there is no virtual id.
    // 18022401 is the reported device 0x1130001.
    EXPECT_EQ(Texts(18)[0], "{\n\t\"deviceId\" : 18022401,\n\t\"mainSourceId\" : 4294967295,\n\t\"state\" : 1\n}\n");
    EXPECT_TRUE(HasLine("GetVideoSourceDeviceId|videoSource is nullptr"));

    Script().addVideoSource();
    // The script keeps a pointer to this local, so the pointer has to be taken back before the
    // test ends.
    PortInfo main(0x1030001);
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().mainSource = &main;
        Script().imageType = 0;
    }
    RaiseOn(0x1030000, [](MediaDeviceNotify &o, IMedia *m) { o.OnAvailability(m, 0x1130001, 0); });
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().imageType = 7;
    }
    RaiseOn(0x1030000, [](MediaDeviceNotify &o, IMedia *m) { o.OnAvailability(m, 0x1130001, 0); });
    Settle();
    // An ASSERT, because the second and third text are read by index below.
    ASSERT_EQ(Texts(18).size(), 3u);
    MediaJson black = Parse(Texts(18)[1]);
    EXPECT_EQ(black["mainSourceId"].AsUInt(), 0x1030001u);
    EXPECT_EQ(black["mainSourceVirtualId"].AsUInt(), kSrvTestVideoSourceId);
    EXPECT_EQ(black["state"].AsInt(), 0);
    EXPECT_FALSE(Parse(Texts(18)[2]).IsMember("mainSourceVirtualId"));
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        // The pointer is cleared before the video source is removed and before the local it refers
        // to goes out of scope.
        Script().mainSource = nullptr;
    }
    Script().removeVideoSource();
}

// These callbacks are called on the observer directly rather than through a media. Each event
// number is then compared with its whole list of texts, so a report sent twice or under another
// number would fail.
TEST_F(DeviceObserver, SmallReportsOfDevicesAndEngine)
{
    IMedia *hdmi = IMedia::GetMedia(0x1030000);
    MediaDeviceNotifyImpl &o = MediaDeviceObserver();
    o.OnSourceChange(hdmi, 0, 0);
    o.OnMuteChange(0, 0, 1);
    o.OnLayoutStreamOperation("hold");
    o.OnRecvErrorEvent(0x1010001, 3);
    o.OnRecvPortEvent("port");
    o.OnVideoCapbilityUpdateEvent(9);
    o.OnInnerCameratEvent("inner");
    o.OnPortUpdateEvent(2);
    o.OnErrorInfo(0x10, "bad");
    o.OnDecDisplayAbnormal(4);
    Settle();
    // The report holds the type of the media, 0x1030000 in decimal, and neither of the two numbers
    // passed with it.
    EXPECT_EQ(Texts(20), std::vector<std::string>{"{\n\t\"deviceType\" : 16973824\n}\n"});
    // The 6 is not one of the arguments 0, 0 and 1; the state is the last of them.
    EXPECT_EQ(Texts(19), std::vector<std::string>{"{\n\t\"deviceId\" : 6,\n\t\"state\" : 1\n}\n"});
    EXPECT_EQ(Texts(24), std::vector<std::string>{"hold"});
    EXPECT_EQ(Texts(16), std::vector<std::string>{"{\n\t\"deviceId\" : 16842753,\n\t\"reason\" : 3\n}\n"});
    // Two callbacks share event 36: the port text goes out as it came, and the capability update
    // is wrapped as event 3 with its value as data. The order is that of the calls.
    EXPECT_EQ(Texts(36), (std::vector<std::string>{"port", "{\n\t\"data\" : 9,\n\t\"event\" : 3\n}\n"}));
    EXPECT_EQ(Texts(38), std::vector<std::string>{"inner"});
    EXPECT_EQ(Texts(39), std::vector<std::string>{"{\n\t\"type\" : 2\n}\n"});
    EXPECT_EQ(Texts(40), std::vector<std::string>{"{\n\t\"error_code\" : 16,\n\t\"error_msg\" : \"bad\"\n}\n"});
    EXPECT_EQ(Texts(43), std::vector<std::string>{"{\n\t\"channelId\" : 4\n}\n"});
    EXPECT_TRUE(HasLine("OnSourceChange|Notify source change :{\n\t\"deviceType\" : 16973824\n}\n."));
    EXPECT_TRUE(HasLine("OnRecvErrorEvent|NotifyCameraAccessForbidden deviceId[0x1010001] reason[3]"));
    EXPECT_TRUE(HasLine("OnDecDisplayAbnormal|Notify dec display abnormal, channelId:4."));
    EXPECT_TRUE(HasLine("OnLayoutStreamOperation|Notify displayCap change :hold."));
}

TEST_F(DeviceObserver, InitialisationStartsThePortManagerOnceAfterTheFlag)
{
    // The component must be taken down first, so that MediaInitialize() goes through its full
    // sequence again and logs it after the lines are cleared.
    UninitializeOnServerTask();
    ClearLines();
    ASSERT_EQ(MediaInitialize("./"), 0);
    const std::vector<std::string> lines = Lines();
    // Gives the index of the first line that contains the text, or -1 when there is none. Signed
    // numbers are used so that -1 compares as smaller than every index.
    auto at = [&](const std::string &part) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(part) != std::string::npos) {
                return static_cast<long>(i);
            }
        }
        return -1L;
    };
    // The manager of this process was started by an earlier initialisation.
    const long flag = at("The component has been initialized!");
    // The search text has to keep the spelling of the logged line.
    const long manager = at("Init|already initilize");
    // The flag's line must exist before the comparison means anything: with flag at 0 or more, a
    // manager line that was not found (-1) fails the next check.
    ASSERT_GE(flag, 0);
    EXPECT_GT(manager, flag);
}

namespace {
// A callback for dl_iterate_phdr, which calls it once per loaded object. It counts the objects
// whose path contains the library's name and returns 0, since any other value would end the walk
// early.
int CountInitModuleMappings(struct dl_phdr_info *info, size_t, void *data)
{
    if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "libvyra_mediacontrol_init_module") != nullptr) {
        ++*static_cast<int *>(data);
    }
    return 0;
}
} // namespace

// The loader gets a configuration that names the initialiser library, which the process already
// has loaded. The test checks that its load entry runs and that no second copy is mapped.
TEST(InitialiserPlugin, TheLoaderOpensTheCopyTheServerAlreadyMaps)
{
    vyra::test::TempDir dir;
    const std::string cfg = dir.path() + "/cfg";
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the loader reads it.
    std::ofstream(cfg + "/mediacontrol/library/library.xml") << "<r><lib>libvyra_mediacontrol_init_module</lib></r>";
    // The configuration path must be set before MediaInitialize(), which is what reads the library
    // list.
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ClearLines();
    ASSERT_EQ(MediaInitialize("./"), 0);
    // The initialiser's load entry ran: it registered the wired-source media.
    EXPECT_NE(IMedia::GetMedia(0x1830000), nullptr);
    EXPECT_TRUE(HasLine("Load module succeed!"));
    int mappings = 0;
    dl_iterate_phdr(CountInitModuleMappings, &mappings);
    // A copy opened from another path would be a separate object with its own static data and
    // would make the count 2.
    EXPECT_EQ(mappings, 1);
    UninitializeOnServerTask();
    // Taking the component down removes the media that the library registered.
    EXPECT_EQ(IMedia::GetMedia(0x1830000), nullptr);
}
