// The wired-source media: its table of wired ports and their roles, its life from load to
// unload, the priority of its observers by the stream type of a plugged port, its text dump,
// and the selection of main and auxiliary sources with the configured ports of the real
// configuration service and the ports' mutex groups.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "media_absent_interfaces.h"
#include "media_logger.h"
#include "port_env.h"
#include "vyra_test_wait.h"
#include "wired_source_manager.h"

namespace {

using port_test::Log;

struct PortSpec {
    uint32_t deviceId;
    const char *name;
    uint32_t videoPort;
    int streamType;
    bool needNotify = true;
    uint32_t groupId = 0;
};

// A wired device media with the ports it is given.
class WiredDevice : public MediaDevice {
public:
    WiredDevice(uint32_t type, const std::vector<PortSpec> &specs) : MediaDevice(static_cast<int>(type), "wired_test")
    {
        for (const PortSpec &s : specs) {
            PortInfo *port = AddDevicePort(s.deviceId);
            port->UpdateDeviceInfo("{\"videoPort\":" + std::to_string(s.videoPort) + ",\"deviceName\":\"" + s.name +
                                   "\",\"needNotify\":" + (s.needNotify ? "true" : "false") + "}");
            port->SetStreamType(static_cast<PortInfo::StreamType>(s.streamType));
            port->SetGroupId(s.groupId);
        }
    }
};

// The mutex-group media: groups of ports by group id.
class MutexGroups : public Media, public MutexGroupInterface {
public:
    MutexGroups() : Media(static_cast<int>(kDeviceMutexGroup), "mutex_test") {}
    void *Interfaces() override { return static_cast<MutexGroupInterface *>(this); }
    void RecvThirdPartyUsage(uint32_t, bool) override {}
    std::vector<PortInfo *> GetMutexPortList(uint32_t groupId) override { return groups[groupId]; }
    std::map<uint32_t, std::vector<PortInfo *>> groups;
};

// An observer of the wired-source media that notes what it is told.
class Recorder : public MediaDeviceNotify {
public:
    void OnDevPlugin(IMedia *media, uint32_t deviceId, uint32_t value) override
    {
        Note("plug " + std::to_string(media->Type()) + " " + std::to_string(deviceId) + " " + std::to_string(value));
    }
    void OnDevResolution(IMedia *, uint32_t deviceId, const MediaResolution &format, uint32_t fps) override
    {
        Note("res " + std::to_string(deviceId) + " " + std::to_string(format.width) + " " + std::to_string(fps));
    }
    void OnSourceDeviceChange(uint32_t type) override { Note("source " + std::to_string(type)); }
    void OnAvailablePortListChange(uint32_t type) override { Note("list " + std::to_string(type)); }
    void Note(const std::string &call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::mutex lock;
    std::vector<std::string> calls;
};

const std::string kMain = std::to_string(DEVICE_VIDEO_SOURCE);
const std::string kAux = std::to_string(DEVICE_PRESENTATION_SOURCE);

class WiredSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port_test::Prepare();
    }
    void TearDown() override
    {
        WireSourceModuleUnload(static_cast<int>(kDeviceWiredSource));
        for (int type : {0x1030000, 0x1090000, 0x1010000, 0x1180000, static_cast<int>(kDeviceMutexGroup)}) {
            Media *media = Media::GetRegisterMedia(type);
            if (media != nullptr) {
                media->Shutdown();
            }
        }
    }
    static void Configure(int main, int aux) { port_test::ConfigureSourcePorts(main, aux); }
    static void Register(Media &media) { Media::RegisterMedia(media, Parameters()); }
    WiredSourceManager &Load()
    {
        LoadInfo info;
        EXPECT_EQ(WireSourceModuleLoad(&info), 0);
        EXPECT_EQ(info.registeredTypes, std::vector<uint32_t>{kDeviceWiredSource});
        return *static_cast<WiredSourceManager *>(IMedia::GetMedia(static_cast<int>(kDeviceWiredSource)));
    }
    static std::vector<std::string> Names(const std::vector<PortInfo *> &ports)
    {
        std::vector<std::string> names;
        for (PortInfo *p : ports) {
            names.push_back(p->GetDeviceName());
        }
        return names;
    }
    static std::vector<std::pair<std::string, uint32_t>> Roles(const WiredSourceManager &m)
    {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const WiredSourceEntry &e : m.Table()) {
            out.emplace_back(e.port->GetDeviceName(), e.availableRoles);
        }
        return out;
    }
    static PortInfo *Port(uint32_t deviceId) { return IMediaDevice::GetDeviceInfo(deviceId); }
    static bool Logged(const std::string &text) { return Log().Contains(text); }
};

} // namespace

TEST_F(WiredSourceTest, LoadsOnceAndGathersWiredPortsRegisteredBeforeAndAfter)
{
    EXPECT_EQ(WireSourceModuleLoad(nullptr), -1);
    Register(*new WiredDevice(0x1010000, {{0x1010001, "CAM", 10, 0}}));
    Register(*new WiredDevice(0x1030000, {{0x1030001, "HDMI1", 1, 1},
                                          {0x1030002, "HDMI2", 2, 3},
                                          {0x1030003, "HDMI3", 3, 2, false},
                                          {0x1030004, "HDMI4", 4, 9}}));
    WiredSourceManager &manager = Load();
    LoadInfo again;
    EXPECT_EQ(WireSourceModuleLoad(&again), -1);
    EXPECT_TRUE(again.registeredTypes.empty());
    // HDMI before the camera; a port of stream type 3 or one that needs no notification is left out.
    EXPECT_EQ(Roles(manager), (std::vector<std::pair<std::string, uint32_t>>{{"HDMI1", 2}, {"HDMI4", 0}, {"CAM", 1}}));
    EXPECT_TRUE(Logged("3|InitWiredSourceTable|Add HDMI1 into WiredsrcManager"));

    Register(*new WiredDevice(0x1180000, {{0x1180001, "USB", 20, 4}}));
    EXPECT_EQ(Roles(manager).back(), (std::pair<std::string, uint32_t>{"USB", 3}));
    // The wired-source media observes each wired device with its own type as key.
    auto infos = IMedia::GetMedia(0x1180000)->ObserverInfos();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].info.priority, 2);
    EXPECT_EQ(infos[0].info.flexType, kDeviceWiredSource);
    EXPECT_FALSE(infos[0].info.isFlex);

    // A resource update of a type appends its ports again.
    manager.OnResourceUpdate(DEVICE_CAMERA);
    EXPECT_EQ(manager.Table().size(), 5u);
    EXPECT_EQ(Roles(manager).back().first, "CAM");

    WireSourceModuleUnload(static_cast<int>(kDeviceWiredSource));
    EXPECT_EQ(IMedia::GetMedia(static_cast<int>(kDeviceWiredSource)), nullptr);
    EXPECT_TRUE(Logged("3|WireSourceModuleUnload|DEVICE_WIRED_SOUCE deregister success."));
    Log().Clear();
    WireSourceModuleUnload(static_cast<int>(kDeviceWiredSource));
    EXPECT_TRUE(Logged("DEVICE_WIRED_SOUCE deregister success."));
}

TEST_F(WiredSourceTest, RolesFollowStreamTypeAndForDualRolePortsTheirState)
{
    struct Case {
        int streamType;
        int state;
        uint32_t roles;
    };
    const Case cases[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {4, 1, 3}, {5, 0, 3}, {6, 0, 3}, {6, 2, 2},
                          {7, 1, 1}, {7, 3, 3}, {8, 0, 0}, {9, 0, 0}};
    std::vector<PortSpec> specs;
    uint32_t id = 0x1030001;
    for (const Case &c : cases) {
        specs.push_back({id++, "P", 1, c.streamType});
    }
    Register(*new WiredDevice(0x1030000, specs));
    id = 0x1030001;
    for (const Case &c : cases) {
        Port(id++)->SetStreamState(static_cast<PortInfo::StreamState>(c.state), true);
    }
    WiredSourceManager &manager = Load();
    ASSERT_EQ(manager.Table().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(manager.Table()[i].availableRoles, cases[i].roles);
    }
}

TEST_F(WiredSourceTest, PlugEventsSetThePriorityOfTheSourceObserversAndAreForwarded)
{
    Register(*new WiredDevice(0x1030000, {{0x1030001, "MAIN", 1, 0}, {0x1030002, "AUX", 2, 5}, {0x1030003, "NONE", 3, 8}}));
    WiredSourceManager &manager = Load();
    Recorder mainObserver;
    Recorder auxObserver;
    mainObserver.Listen(manager, {true, 0, DEVICE_VIDEO_SOURCE});
    auxObserver.Listen(manager, {true, 0, DEVICE_PRESENTATION_SOURCE});
    auto levels = [&] {
        std::map<uint32_t, int32_t> out;
        for (const MediaSubject::Entry &e : manager.ObserverInfos()) {
            out[e.info.flexType] = e.info.priority;
        }
        return std::make_pair(out[DEVICE_VIDEO_SOURCE], out[DEVICE_PRESENTATION_SOURCE]);
    };
    IMedia *hdmi = IMedia::GetMedia(0x1030000);
    auto plug = [&](uint32_t deviceId) {
        // The device raises the event on its device observers from its own thread.
        std::thread([&] {
            for (Observer<IMedia> *o : static_cast<Media *>(hdmi)->GetObservers()) {
                if (o->kind == 0) {
                    static_cast<MediaDeviceNotify &>(static_cast<MediaNotify &>(*o)).OnDevPlugin(hdmi, deviceId, 1);
                }
            }
        }).join();
    };
    plug(0x1030002);
    EXPECT_EQ(levels(), std::make_pair(1, 2));
    EXPECT_EQ(auxObserver.Take(), std::vector<std::string>{"plug 16973824 16973826 1"});
    plug(0x1030001);
    EXPECT_EQ(levels(), std::make_pair(2, 1));
    manager.OnDevResolution(hdmi, 0x1030001, {1920, 1080, 0, true}, 60);
    EXPECT_EQ(mainObserver.Take(),
              (std::vector<std::string>{"plug 16973824 16973826 1", "plug 16973824 16973825 1", "res 16973825 1920 60"}));
    plug(0x1030003);
    plug(0x1039999);
    EXPECT_EQ(levels(), std::make_pair(2, 1));
    EXPECT_TRUE(Logged("1|SetObserverPriority|no support streamtype 8"));
    EXPECT_TRUE(Logged("1|SetObserverPriority|get MediaDevice failed, devid:0x1039999"));
    // Still forwarded.
    EXPECT_EQ(mainObserver.Take().size(), 2u);
    mainObserver.Quit(manager);
    auxObserver.Quit(manager);
}

TEST_F(WiredSourceTest, PrintShowsBothSourcesAndEveryPort)
{
    Register(*new WiredDevice(0x1030000, {{0x1030001, "HDMI1", 1, 0}, {0x1030002, "HDMI2", 2, 6}}));
    WiredSourceManager &manager = Load();
    manager.SetSourceDevice(DEVICE_VIDEO_SOURCE, Port(0x1030001));
    EXPECT_EQ(manager.PrintDeviceInfo(), "");
    manager.SetSourceDevice(DEVICE_PRESENTATION_SOURCE, Port(0x1030002));
    EXPECT_EQ(manager.PrintDeviceInfo(),
              "curMainSource: HDMI1                deviceId:  0x1030001 \n"
              "curAuxSource: HDMI2                deviceId:  0x1030002 \n"
              "deviceName: HDMI1                avaliableDevice: 1        streamState: 1        streamType: 0       \n"
              "deviceName: HDMI2                avaliableDevice: 2        streamState: 2        streamType: 6       \n");
    manager.OnDeregisterMedia();
    EXPECT_EQ(manager.PrintDeviceInfo(), "");
    EXPECT_TRUE(manager.Table().empty());
}

TEST_F(WiredSourceTest, SourceSelectionMovesFlagsAndTellsTheObservers)
{
    // HDMI1 main only, HDMI2 and HDMI3 dual-role in one mutex group, HDMI4 auxiliary only.
    Register(*new WiredDevice(0x1030000, {{0x1030001, "HDMI1", 1, 0},
                                          {0x1030002, "HDMI2", 2, 6, true, 7},
                                          {0x1030004, "HDMI4", 4, 1}}));
    Register(*new WiredDevice(0x1090000, {{0x1090001, "HDMI3", 3, 7, true, 7}}));
    auto *groups = new MutexGroups();
    groups->groups[7] = {Port(0x1030002), Port(0x1090001)};
    Register(*groups);
    WiredSourceManager &manager = Load();
    Recorder observer;
    observer.Listen(manager, {false, 1, 0});
    auto state = [](uint32_t id) { return static_cast<int>(Port(id)->GetStreamState()); };

    manager.SetSourceDevice(DEVICE_PRESENTATION_SOURCE, Port(0x1030002));
    EXPECT_EQ(state(0x1030002), 2);
    EXPECT_EQ(state(0x1090001), 2);
    EXPECT_EQ(observer.Take(), (std::vector<std::string>{"list " + kMain, "source " + kAux}));
    EXPECT_TRUE(Logged("3|SetSourceDevice|occupy HDMI2 by AUX."));

    // The same source again only writes the trace line.
    manager.SetSourceDevice(DEVICE_PRESENTATION_SOURCE, Port(0x1030002));
    EXPECT_TRUE(observer.Take().empty());
    EXPECT_TRUE(Logged("3|SetSourceDevice|no need to update!"));

    // With no auxiliary port configured, the dual-role auxiliary source and its group may
    // serve as main source too.
    EXPECT_EQ(Names(manager.GetAvailablePortList(DEVICE_VIDEO_SOURCE)), std::vector<std::string>{"HDMI1"});
    EXPECT_EQ(Names(manager.GetSourcePortList(DEVICE_VIDEO_SOURCE)),
              (std::vector<std::string>{"HDMI1", "HDMI2", "HDMI3"}));
    Configure(255, 2);
    EXPECT_EQ(Names(manager.GetSourcePortList(DEVICE_VIDEO_SOURCE)), std::vector<std::string>{"HDMI1"});
    Configure(255, 255);

    manager.SetSourceDevice(DEVICE_VIDEO_SOURCE, Port(0x1030001));
    EXPECT_EQ(state(0x1030001), 1);
    (void)observer.Take();

    // Moving the dual-role auxiliary source to main: its flag 2 and its partner's go, it takes
    // flag 1 with its partner, the former main source loses flag 1.
    manager.SetSourceDevice(DEVICE_VIDEO_SOURCE, Port(0x1030002));
    EXPECT_EQ(state(0x1030002), 1);
    EXPECT_EQ(state(0x1090001), 1);
    EXPECT_EQ(state(0x1030001), 0);
    EXPECT_EQ(manager.GetSourceDevice(DEVICE_VIDEO_SOURCE), Port(0x1030002));
    EXPECT_EQ(manager.GetSourceDevice(DEVICE_PRESENTATION_SOURCE), Port(0x1030002));
    EXPECT_EQ(manager.GetSourceDevice(0x1030000), nullptr);
    // Both lists changed: HDMI2 and HDMI3 now serve only as main source.
    EXPECT_EQ(observer.Take(), (std::vector<std::string>{"list " + kMain, "list " + kAux, "source " + kMain}));

    // A port that is not dual-role keeps its other flag when it changes role.
    manager.SetSourceDevice(DEVICE_PRESENTATION_SOURCE, Port(0x1030004));
    manager.SetSourceDevice(DEVICE_VIDEO_SOURCE, Port(0x1030004));
    EXPECT_EQ(state(0x1030004), 2);
    EXPECT_EQ(manager.GetSourceDevice(DEVICE_VIDEO_SOURCE), Port(0x1030004));

    // Another source type: "AUX", role 1 of a dual-role target released, no source field changed.
    Port(0x1090001)->SetStreamState(static_cast<PortInfo::StreamState>(0), false);
    Port(0x1090001)->SetStreamState(static_cast<PortInfo::StreamState>(1), true);
    (void)observer.Take();
    manager.SetSourceDevice(0x1030000, Port(0x1090001));
    EXPECT_EQ(state(0x1090001), 0);
    EXPECT_EQ(manager.GetSourceDevice(DEVICE_VIDEO_SOURCE), Port(0x1030004));
    EXPECT_TRUE(Logged("occupy HDMI3 by AUX."));
    EXPECT_EQ(observer.Take().back(), "source 16973824");

    manager.ReleasePort(2, Port(0x1030004));
    EXPECT_EQ(state(0x1030004), 0);
    manager.SetSourceDevice(DEVICE_VIDEO_SOURCE, nullptr);
    EXPECT_TRUE(Logged("1|SetSourceDevice|targetDevice nullptr"));
    observer.Quit(manager);
}

TEST_F(WiredSourceTest, MutexGroupsAbsentLeaveThePortsOwnFlag)
{
    Register(*new WiredDevice(0x1030000, {{0x1030001, "HDMI1", 1, 6, true, 3}, {0x1030002, "HDMI2", 2, 6, true, 3}}));
    WiredSourceManager &manager = Load();
    manager.SetSourceDevice(DEVICE_PRESENTATION_SOURCE, Port(0x1030001));
    EXPECT_EQ(static_cast<int>(Port(0x1030001)->GetStreamState()), 2);
    EXPECT_EQ(static_cast<int>(Port(0x1030002)->GetStreamState()), 0);
    EXPECT_TRUE(Logged("1|MutexGroups|no such mutex type media"));
    // The group cannot be listed: nothing of it is added.
    EXPECT_EQ(Names(manager.GetSourcePortList(DEVICE_VIDEO_SOURCE)), std::vector<std::string>{"HDMI2"});
}

TEST_F(WiredSourceTest, ConfiguredPortsAreOccupiedAndUnconfiguredSourcesNotified)
{
    Register(*new WiredDevice(0x1030000, {{0x1030001, "HDMI1", 1, 2}, {0x1030004, "HDMI4", 4, 7}}));
    WiredSourceManager &manager = Load();
    Recorder observer;
    observer.Listen(manager, {false, 1, 0});
    manager.NotifySourceIfUnconfigured(DEVICE_PRESENTATION_SOURCE);
    EXPECT_EQ(observer.Take(), std::vector<std::string>{"source " + kAux});

    manager.SetDefaultSourcePort(DEVICE_PRESENTATION_SOURCE, 1);
    manager.OccupyConfiguredPorts();
    EXPECT_EQ(static_cast<int>(Port(0x1030001)->GetStreamState()), 0);

    // The default main port stands in while the key holds 255.
    manager.SetDefaultSourcePort(DEVICE_VIDEO_SOURCE, 4);
    manager.OccupyConfiguredPorts();
    EXPECT_EQ(static_cast<int>(Port(0x1030004)->GetStreamState()), 1);
    EXPECT_EQ(manager.GetSourceDevice(DEVICE_VIDEO_SOURCE), nullptr);
    EXPECT_EQ(observer.Take(), std::vector<std::string>{"list " + kAux});
    manager.NotifySourceIfUnconfigured(DEVICE_VIDEO_SOURCE);
    EXPECT_TRUE(observer.Take().empty());

    // A configured auxiliary port; a configured main port with no input port behind it.
    Configure(9, 1);
    manager.OccupyConfiguredPorts();
    EXPECT_EQ(static_cast<int>(Port(0x1030001)->GetStreamState()), 2);
    EXPECT_TRUE(Logged("1|OccupyConfiguredPorts|device is nullptr"));
    observer.Quit(manager);
}

TEST_F(WiredSourceTest, DeviceThreadsAndTheServerTaskAtOnce)
{
    Register(*new WiredDevice(0x1030000, {{0x1030001, "HDMI1", 1, 6}, {0x1030002, "HDMI2", 2, 5}}));
    WiredSourceManager &manager = Load();
    Recorder observer;
    observer.Listen(manager, {true, 0, DEVICE_VIDEO_SOURCE});
    std::atomic<bool> stop{false};
    // The device thread raises plug events while the server task switches sources.
    std::thread device([&] {
        IMedia *hdmi = IMedia::GetMedia(0x1030000);
        while (!stop) {
            manager.OnDevPlugin(hdmi, 0x1030001, 1);
            manager.OnDevPlugin(hdmi, 0x1030002, 0);
        }
    });
    for (int i = 0; i < 200; ++i) {
        manager.SetSourceDevice(i % 2 == 0 ? DEVICE_VIDEO_SOURCE : DEVICE_PRESENTATION_SOURCE,
                                Port(i % 4 < 2 ? 0x1030001 : 0x1030002));
        (void)manager.GetSourcePortList(DEVICE_VIDEO_SOURCE);
    }
    stop = true;
    device.join();
    EXPECT_FALSE(observer.Take().empty());
    observer.Quit(manager);
}
