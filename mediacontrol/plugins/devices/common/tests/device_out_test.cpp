// The video output device against the stand-in video service on the real bus, the real object
// model and the real configuration service: outputs enumerated with their formats and enable
// switches, configuration changes, plug and resolution events reaching device observers under
// the media's lock, and the text dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "media_config.h"
#include "media_device_notify.h"
#include "media_device_out.h"
#include "media_log_capture.h"
#include "media_sync_callback.h"
#include "output_engine.h"
#include "service_env.h"
#include "vyra_test_wait.h"

namespace {

using devices_test::Cap;
using devices_test::Output;
using devices_test::SetOutputs;

constexpr uint32_t kOtherOutput = 0x1990000;

// Serves port type 0 as the screen media or as another output media.
class OutputDevice : public MediaDeviceOut {
public:
    explicit OutputDevice(uint32_t type) : MediaDeviceOut(static_cast<int>(type), "output test") {}
    ~OutputDevice() override { MediaConfigRemoveListener(*this); }
    bool IsVideoTypeMatch(int type) override { return type == 0; }
    void OnRegisterMedia(const Parameters &) override { InitDevice(); }
};

class Journal : public MediaDeviceNotify {
public:
    void OnDevPlugin(IMedia *media, uint32_t deviceId, uint32_t linkState) override
    {
        Add("plug", deviceId, linkState);
        if (callBack) {
            // Back into the media on the notifying thread; another thread cannot take its lock.
            auto *device = static_cast<MediaDeviceOut *>(static_cast<Media *>(media));
            (void)device->SerializeInfo(deviceId);
            lockHeldMeanwhile = !std::async(std::launch::async, [device] {
                                    bool got = device->GetLock().try_lock();
                                    if (got) {
                                        device->GetLock().unlock();
                                    }
                                    return got;
                                }).get();
        }
    }
    void OnDevResolution(IMedia *, uint32_t deviceId, const MediaResolution &format, uint32_t fps) override
    {
        Add("resolution", deviceId, format.width * 10000 + fps);
    }
    void OnDevConfigNotify(IMedia *, uint32_t deviceId, uint32_t flags) override { Add("config", deviceId, flags); }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
    bool callBack = false;
    bool lockHeldMeanwhile = false;

private:
    void Add(const char *what, uint32_t id, uint32_t value)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s %#x %u", what, id, value);
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(text);
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

const MediaObserverInfo::ObserverInfo kInfo{false, 1, 0xFFFFFFFFu};

// A device registered with an observer that listens from the start, shut down with the test.
struct Registered {
    explicit Registered(uint32_t type) : device(new OutputDevice(type))
    {
        journal.Listen(*device, kInfo);
        Media::RegisterMedia(*device, Parameters());
    }
    ~Registered()
    {
        journal.Quit(*device);
        device->Shutdown();
    }
    OutputDevice *device;
    Journal journal;
};

class DeviceOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ports 1, 2 and 4 configured for 1920 x 1080, 60 frames, progressive; port 1 may be
        // disabled and its switch holds 0.
        std::string defaults;
        // (The environment's own file configures port 3 already.)
        for (int port : {1, 2, 4}) {
            std::string p = "MEDIACTRL.VO.VOPORT" + std::to_string(port);
            defaults += "<cfg name=\"" + p + ".WIDTH\"><val>1920</val></cfg>\n<cfg name=\"" + p +
                        ".HEIGHT\"><val>1080</val></cfg>\n<cfg name=\"" + p +
                        ".FRAMERATE\"><val>60</val></cfg>\n<cfg name=\"" + p +
                        ".EXTENDMODE\"><val>0</val></cfg>\n<cfg name=\"" + p +
                        ".ISPROGRESSIVE\"><val>1</val></cfg>\n";
        }
        defaults += "<cfg name=\"MEDIACTRL.VO.VOPORT.ENABLE.1\"><val>0</val></cfg>\n"
                    "<cfg name=\"MEDIACTRL.VO.VOPORT.ENABLE.2\"><val>1</val></cfg>\n";
        svc::Start(defaults);
        media_test::CaptureLog();
        devices_test::ScriptOutputEngine();
    }
    // Runs f on the server task, where the device's configuration changes arrive too.
    template <typename F> static void OnServer(F f)
    {
        SyncCallback call;
        call.SetCallback(f);
        call.Run();
    }
};

TEST_F(DeviceOutTest, AtMost55OutputsAreRead)
{
    for (uint32_t total : {55u, 56u}) {
        SCOPED_TRACE(total);
        media_test::Log().Clear();
        std::vector<VyraVideoOutPortInfo> outputs;
        for (uint32_t i = 0; i < total; ++i) {
            outputs.push_back(Output(i, i == 3 ? 1 : 0, 1, 1920, 1080));
        }
        SetOutputs(outputs);
        Registered r(kOtherOutput);
        std::vector<PortInfo *> ports = r.device->GetDevicePort();
        if (total == 55) {
            ASSERT_EQ(ports.size(), 54u);  // port type 1 is not served
            EXPECT_EQ(ports[0]->GetDeviceId(), kOtherOutput);
            EXPECT_EQ(ports[3]->GetDeviceId(), kOtherOutput | (4u << 8));
            EXPECT_TRUE(ports[0]->IsOutPutPort());
        } else {
            EXPECT_TRUE(ports.empty());
            EXPECT_TRUE(media_test::Log().HasLine(
                media_test::Line(MediaLogger::ERROR, "InitDevice", "MediaDeviceOut",
                                 "output test VyraVideoGetVoCount error, ret[0], outCount[56]")));
        }
    }
}

TEST_F(DeviceOutTest, TheScreenFormatFollowsTheConfigurationAndTheCapabilities)
{
    const std::vector<Cap> with = {{1280, 720, 60, true}, {1920, 1080, 60, true}, {3840, 2160, 30, true}};
    const std::vector<Cap> without = {{1280, 720, 60, true}, {1920, 1080, 60, false}, {3840, 2160, 30, true}};
    SetOutputs({Output(1, 0, 1, 1280, 720, 50, "with", with), Output(2, 0, 1, 1280, 720, 50, "without", without),
                Output(4, 0, 1, 1280, 720, 50, "none")});
    struct Case {
        uint32_t type;
        uint32_t port;
        uint32_t w, h, fps;
    };
    const Case cases[] = {
        {DEVICE_SCREEN, 1, 1920, 1080, 60}, {DEVICE_SCREEN, 2, 3840, 2160, 30}, {DEVICE_SCREEN, 4, 1920, 1080, 60},
        // Another output media keeps what the engine reports.
        {kOtherOutput, 1, 1280, 720, 50},   {kOtherOutput, 2, 1280, 720, 50},   {kOtherOutput, 4, 1280, 720, 50},
    };
    for (uint32_t type : {static_cast<uint32_t>(DEVICE_SCREEN), kOtherOutput}) {
        Registered r(type);
        for (const Case &c : cases) {
            if (c.type != type) {
                continue;
            }
            SCOPED_TRACE(std::to_string(type) + " port " + std::to_string(c.port));
            PortInfo *port = r.device->GetDevicePortByVideo(c.port);
            ASSERT_NE(port, nullptr);
            auto format = port->GetFormat();
            EXPECT_EQ(format.first.width, c.w);
            EXPECT_EQ(format.first.height, c.h);
            EXPECT_EQ(format.second, c.fps);
            // The configured values are stored either way.
            EXPECT_EQ(port->GetConfigValueKey(static_cast<PortInfo::ConfigType>(5)).value, 1920);
            EXPECT_EQ(port->GetConfigValueKey(static_cast<PortInfo::ConfigType>(5)).key,
                      "MEDIACTRL.VO.VOPORT" + std::to_string(c.port) + ".WIDTH");
        }
        // Only the port whose capabilities lack the configured format is told, with flags 23,
        // whichever media it belongs to.
        EXPECT_EQ(r.journal.Lines(), (std::vector<std::string>{"config " + [&] {
                      char t[16];
                      std::snprintf(t, sizeof t, "%#x", type | (2u << 8));
                      return std::string(t);
                  }() + " 23"}));
    }
}

TEST_F(DeviceOutTest, ConfigurationChangesRaiseTheirFlagsAndTheEnableSwitchIsRead)
{
    SetOutputs({Output(1, 0, 1, 1280, 720, 50, "one", {}, true), Output(2, 0, 1, 1280, 720, 50, "two", {}, true),
                Output(4, 0, 1, 1280, 720, 50, "four", {}, false)});
    Registered r(DEVICE_SCREEN);
    PortInfo *one = r.device->GetDevicePortByVideo(1);
    ASSERT_NE(one, nullptr);
    // The switch value 0 disables, 1 enables; a port without the switch stays enabled.
    EXPECT_FALSE(one->GetIsEnable());
    EXPECT_TRUE(r.device->GetDevicePortByVideo(2)->GetIsEnable());
    EXPECT_TRUE(r.device->GetDevicePortByVideo(4)->GetIsEnable());
    EXPECT_TRUE(r.journal.Lines().empty());

    ASSERT_EQ(svc::Set("MEDIACTRL.VO.VOPORT1.EXTENDMODE", "1"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return r.journal.Lines().size() == 1; }, 30000));
    ASSERT_EQ(svc::Set("MEDIACTRL.VO.VOPORT1.FRAMERATE", "30"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return r.journal.Lines().size() == 2; }, 30000));
    EXPECT_EQ(r.journal.Lines(), (std::vector<std::string>{"config 0x1050100 4", "config 0x1050100 2"}));
    uint32_t fps = 0;
    int extend = 0;
    OnServer([&] {
        fps = one->GetFormat().second;
        extend = one->GetConfigValueKey(static_cast<PortInfo::ConfigType>(8)).value;
    });
    EXPECT_EQ(fps, 30u);
    EXPECT_EQ(extend, 1);
    // The switch is not watched: a change shows at the next refresh.
    ASSERT_EQ(svc::Set("MEDIACTRL.VO.VOPORT.ENABLE.1", "1"), 0u);
    OnServer([&] { r.device->RefreshInfo(); });
    EXPECT_TRUE(one->GetIsEnable());
    // 2 lies outside the key's range: it reads as the key's default, 1.
    ASSERT_EQ(svc::Set("MEDIACTRL.VO.VOPORT.ENABLE.1", "0"), 0u);
    OnServer([&] { r.device->RefreshInfo(); });
    EXPECT_FALSE(one->GetIsEnable());
    ASSERT_EQ(svc::Set("MEDIACTRL.VO.VOPORT.ENABLE.1", "2"), 0u);
    OnServer([&] { r.device->RefreshInfo(); });
    EXPECT_TRUE(one->GetIsEnable());
    ASSERT_EQ(svc::Set("MEDIACTRL.VO.VOPORT.ENABLE.1", "0"), 0u);
    ASSERT_EQ(svc::Set("MEDIACTRL.VO.VOPORT1.FRAMERATE", "60"), 0u);
    ASSERT_EQ(svc::Set("MEDIACTRL.VO.VOPORT1.EXTENDMODE", "0"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return r.journal.Lines().size() == 4; }, 30000));
}

TEST_F(DeviceOutTest, EventsReachObserversUnderTheMediaLock)
{
    SetOutputs({Output(1, 0, 1, 1920, 1080, 60, "one")});
    Registered r(kOtherOutput);
    PortInfo *port = r.device->GetDevicePortByVideo(1);
    ASSERT_NE(port, nullptr);

    // A plug event: no device reaction, the observers told; one calls back into the media.
    r.journal.callBack = true;
    VyraVideoOutPortInfo record = Output(1, 0, 0, 0, 0);
    r.device->RecvPluginEvent(reinterpret_cast<uintptr_t>(&record));
    EXPECT_EQ(port->GetLinkState(), 0);
    EXPECT_TRUE(r.journal.lockHeldMeanwhile);
    r.journal.callBack = false;

    // Resolution with link state 2: the port is updated, no observer hears of it.
    record = Output(1, 0, 2, 1280, 720, 30);
    r.device->RecvResolutionEvent(reinterpret_cast<uintptr_t>(&record));
    EXPECT_EQ(port->GetLinkState(), 2);
    EXPECT_EQ(port->GetFormat().first.width, 1280u);
    record = Output(1, 0, 1, 3840, 2160, 30);
    r.device->RecvResolutionEvent(reinterpret_cast<uintptr_t>(&record));
    EXPECT_EQ(r.journal.Lines(), (std::vector<std::string>{"plug 0x1990100 0", "resolution 0x1990100 38400030"}));
    // No configuration notice while unplugged.
    record = Output(1, 0, 0, 0, 0);
    r.device->RecvPluginEvent(reinterpret_cast<uintptr_t>(&record));
    r.device->OnConfigNotify(*port, 1);
    EXPECT_EQ(r.journal.Lines().size(), 3u);
}

TEST_F(DeviceOutTest, TheDumpListsEveryPortWithItsCapabilities)
{
    {
        Registered empty(kOtherOutput);
        EXPECT_EQ(empty.device->PrintDeviceInfo(), "");
    }
    VyraVideoOutPortInfo record = Output(2, 0, 1, 1920, 1080, 60, "HDMI OUT", {{1280, 720, 50, false}});
    record.ctrlParamType = 3;
    record.ctrlParamNum = 1;
    std::snprintf(record.ctrlParam[0].paramName, sizeof record.ctrlParam[0].paramName, "%s", "gain");
    std::snprintf(record.ctrlParam[0].option, sizeof record.ctrlParam[0].option, "%s", "0-9");
    record.ctrlParam[0].defaultValue = 4;
    SetOutputs({record});
    Registered r(kOtherOutput);
    EXPECT_EQ(r.device->PrintDeviceInfo(),
              "name: HDMI OUT            \n"
              "deviceId:  0x1990200  phyId: 2          streamType: 0          group: 0         \n"
              "linkState: 1          width: 1920       height:     1080       isProgressive: 1          fps:   60        \n"
              "isSlave:   0          PCIEPort: 0       isSupportDisable: 0\n"
              "capWidth: 1280       capHeight: 720        capIsP: 0          capFps: 50        \n"
              "ctrlParamType: 3          ctrlParamNum: 1         \n"
              "ctrlCapParamName: gain       ctrlCapOption: 0-9        ctrlCapDefaultValue: 4          \n");
}

} // namespace
