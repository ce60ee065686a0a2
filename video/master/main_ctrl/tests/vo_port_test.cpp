// The output ports' events through the real VCTL: plug state and DDC records posted in pool
// buffers as the device layer posts them, answered by notifications 100 and 101 to the client's
// registered function; refused records send nothing and their buffers come back (the fixture
// checks the pools).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "video_neighbours.h"
#include "vyra_test_paths.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace vo_port {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::Notifications;
using main_ctrl_test::Notified;
using video_master_test::Lines;

void PostBuffer(uint16_t id, uint16_t sub, const std::vector<uint8_t> &bytes)
{
    main_ctrl_test::PostBufferToVctl(id, sub, bytes);
}

// The plug state travels in p1 itself, with no buffer to return. A failed ASSERT leaves this
// helper only, so the calling test goes on.
void Post(uint16_t id, uint16_t sub, uintptr_t p1)
{
    const TagJbxvSmsg m{0u, 0u, id, sub, p1, 0u};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &m), 0);
}

// Builds a DDC record: the mode count at offset 28, then 16 bytes a mode from offset 32. len and
// count may contradict the modes on purpose, which is how the refused records are made; count
// 0xFFFFFFFF stands for the true number of modes.
std::vector<uint8_t> Ddc(const std::vector<VideoVoMode> &modes, uint32_t len = 624u, uint32_t count = 0xFFFFFFFFu)
{
    std::vector<uint8_t> r(624u, 0u);
    const uint32_t n = count == 0xFFFFFFFFu ? static_cast<uint32_t>(modes.size()) : count;
    std::memcpy(r.data() + 28, &n, 4);
    for (size_t i = 0; i < modes.size() && i < 37u; ++i) {
        uint8_t *m = r.data() + 32 + i * 16;
        // The mode table ends at 608, which is 32 + 36 * 16. A 37th mode would end at 624, so it
        // is left out while the count can still claim it.
        if (32u + (i + 1u) * 16u > 608u) {
            break;
        }
        std::memcpy(m, &modes[i].width, 4);
        std::memcpy(m + 4, &modes[i].height, 4);
        std::memcpy(m + 8, &modes[i].fps, 4);
        m[12] = modes[i].progressive;
    }
    r[613] = 1u;
    r.resize(len);
    return r;
}

// A body of the wrong size fails the test but is not copied; the caller then compares against an
// all-zero record and nothing is read past the body.
VyraVideoOutPortInfo InfoOf(const Notified &n)
{
    VyraVideoOutPortInfo info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(n.body.size(), sizeof info);
    if (n.body.size() == sizeof info) {
        std::memcpy(&info, n.body.data(), sizeof info);
    }
    return info;
}

// Writes a port's configuration straight into main control's own records, bypassing the settings
// load. Both records are wiped first, including the LED fields and present, so a test sets those
// after this call. It must run while VCTL has nothing queued for the port, and the modes must fit
// the 36 places of the record.
void Configure(uint32_t port, std::initializer_list<VideoVoMode> modes, bool flag4k)
{
    VyraVideoOutPortInfo *cfg = VideoOutPortCfgInfoAt(port);
    std::memset(cfg, 0, sizeof *cfg);
    for (const VideoVoMode &m : modes) {
        VyraVideoOutCapability &c = cfg->capability[cfg->capabilityNum++];
        c.width = m.width;
        c.height = m.height;
        c.frameRate = m.fps;
        c.isProgressive = m.progressive;
    }
    VideoOutPortRecord *rec = VideoOutPortRecordAt(port);
    std::memset(rec, 0, sizeof *rec);
    rec->flag4k = flag4k ? 1u : 0u;
    rec->portType = 3u;
    std::memcpy(rec->portName, "hdmi-out", 9);
}

// ClientInit comes first so that the client is there to be notified, and earlier notifications are
// cleared before the test. TearDown wipes ports 0 to 2, the ones these tests configure; a test
// that configures another must clean it up itself.
class VoPortTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        Notifications().Clear();
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        for (uint32_t p : {0u, 1u, 2u}) {
            std::memset(VideoOutPortCfgInfoAt(p), 0, sizeof(VyraVideoOutPortInfo));
            std::memset(VideoOutPortRecordAt(p), 0, sizeof(VideoOutPortRecord));
        }
        MainCtrlTest::TearDown();
    }
};

TEST_F(VoPortTest, DdcReportIsIntersectedWithTheConfiguration)
{
    Configure(0u, {{1920u, 1080u, 60u, 1u}, {1280u, 720u, 60u, 1u}}, false);
    // The sub id is the port number. Of the two reported modes 3840x2160 is not configured, and of
    // the two configured ones 1280x720 is not reported, so 1920x1080 alone is left and becomes the
    // current mode.
    PostBuffer(0x204Du, 0u, Ddc({{1920u, 1080u, 60u, 1u}, {3840u, 2160u, 60u, 1u}}));
    std::vector<Notified> got = Notifications().WaitCount(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 101u);
    VyraVideoOutPortInfo info = InfoOf(got[0]);
    EXPECT_EQ(info.videoPort, 0u);
    EXPECT_STREQ(info.portName, "hdmi-out");
    EXPECT_EQ(info.portType, 3u);
    ASSERT_EQ(info.capabilityNum, 1u);
    EXPECT_EQ(info.capability[0].width, 1920u);
    EXPECT_EQ(info.width, 1920u);
    EXPECT_EQ(info.height, 1080u);
    EXPECT_EQ(info.frameRate, 60u);
    EXPECT_EQ(info.isProgressive, 1u);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&info)[125], 1u);  // colour space 0 supported
    EXPECT_EQ(VideoOutPortRecordAt(0u)->current.width, 1920u);
}

TEST_F(VoPortTest, FourKFlagAddsTheConfiguredFourKModes)
{
    Configure(1u, {{1920u, 1080u, 60u, 1u}}, true);
    // With the flag set, 3840x2160 at 60 is taken although the list given to Configure lacks it,
    // while the same size at 30 is not. Taken modes keep the order of the report, so the 4K one is
    // second and, being last, is also the current mode.
    PostBuffer(0x204Du, 1u, Ddc({{3840u, 2160u, 30u, 1u}, {1920u, 1080u, 60u, 1u}, {3840u, 2160u, 60u, 1u}}));
    std::vector<Notified> got = Notifications().WaitCount(1u);
    ASSERT_EQ(got.size(), 1u);
    VyraVideoOutPortInfo info = InfoOf(got[0]);
    ASSERT_EQ(info.capabilityNum, 2u);
    EXPECT_EQ(info.capability[1].width, 3840u);
    EXPECT_EQ(info.capability[1].frameRate, 60u);
    EXPECT_EQ(info.width, 3840u);  // the last mode taken
}

TEST_F(VoPortTest, NothingMatchedKeepsTheFirstReportedModeAsCurrent)
{
    Configure(2u, {{800u, 600u, 60u, 1u}}, false);
    PostBuffer(0x204Du, 2u, Ddc({{1920u, 1080u, 50u, 1u}, {1280u, 720u, 60u, 1u}}));
    std::vector<Notified> got = Notifications().WaitCount(1u);
    ASSERT_EQ(got.size(), 1u);
    VyraVideoOutPortInfo info = InfoOf(got[0]);
    EXPECT_EQ(info.capabilityNum, 0u);
    EXPECT_EQ(info.width, 1920u);
    EXPECT_EQ(info.frameRate, 50u);
}

TEST_F(VoPortTest, RefusedRecordsSendNothing)
{
    Configure(0u, {{1920u, 1080u, 60u, 1u}}, false);
    std::vector<VideoVoMode> many(37u, VideoVoMode{1920u, 1080u, 60u, 1u});
    // 37 modes exceed the 36 a record can hold. The next record passes that check but is refused
    // for its length, as 36 modes need 608 bytes and it has 96. The third is one byte over the
    // full size of 624, and the fourth names port 65, one past the last port, 64.
    PostBuffer(0x204Du, 0u, Ddc(many, 624u, 37u));
    PostBuffer(0x204Du, 0u, Ddc(many, 96u, 36u));  // a short record that claims 36 modes
    PostBuffer(0x204Du, 0u, Ddc(many, 625u, 2u));
    PostBuffer(0x204Du, 65u, Ddc({{1920u, 1080u, 60u, 1u}}));
    // The plug event after them is the first notification to arrive.
    Post(0x204Cu, 0u, 1u);
    std::vector<Notified> got = Notifications().WaitCount(1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 100u);
    EXPECT_TRUE(Lines().Contains("voDdcInfo capaCount[37] excceds [36]!"));
    EXPECT_TRUE(Lines().Contains("voDdcInfo len[96] too short for capaCount[36]"));
    EXPECT_TRUE(Lines().Contains("invalid len[625][624]"));
    EXPECT_TRUE(Lines().Contains("voPortPlusInfo error VoPortID[65] "));
}

TEST_F(VoPortTest, PlugStateIsReportedAndUnplugClearsTheLedParameters)
{
    Configure(2u, {}, false);
    VideoOutPortRecord *rec = VideoOutPortRecordAt(2u);
    // This byte comes back as isSupportDestroyHWC in the notification; Configure has left the rest
    // of that record's flags clear.
    rec->byte1004 = 1u;
    rec->ledFlag = 1u;
    rec->ledCount = 2u;
    std::memset(rec->ledArea, 'x', sizeof rec->ledArea);
    Post(0x204Cu, 2u, 1u);
    Post(0x204Cu, 2u, 0u);
    Post(0x204Cu, 65u, 1u);
    std::vector<Notified> got = Notifications().WaitCount(2u);
    ASSERT_EQ(got.size(), 2u);
    VyraVideoOutPortInfo plugged = InfoOf(got[0]);
    EXPECT_EQ(plugged.videoPort, 2u);
    EXPECT_EQ(plugged.linkState, 1);
    EXPECT_EQ(plugged.isSupportDestroyHWC, 1u);
    EXPECT_EQ(InfoOf(got[1]).linkState, 0);
    // The notification can arrive before the handler is done with the record. Barrier waits for
    // VCTL to finish, after which the LED fields and the log can be checked.
    Barrier();
    EXPECT_EQ(rec->ledFlag, 0u);
    EXPECT_EQ(rec->ledCount, 0u);
    EXPECT_EQ(rec->ledArea[100], 0u);
    EXPECT_TRUE(Lines().Contains("voPortPlusInfo error portStatus[1] VoPortID[65] "));
}

// The shipped chip table: a received stream's decoder input (engines 69 to 96, one per decoder
// stream) opens on the master CPU, and so do the two screens' inputs just past them (97, 98).
class ShippedChipTest : public MainCtrlTest {};

TEST_F(ShippedChipTest, EveryDecoderInputIsOnTheMasterCpu)
{
    for (uint32_t stm = 0; stm < 28u; ++stm) {
        // 69 + 27 = 96 closes the decoder range. A fresh record for each stream keeps an earlier
        // answer from passing for this one.
        CpuIdArrMgr cpus{};
        ASSERT_EQ(QueryChipIdByPort(true, 69u + stm, &cpus), 0) << "decoder stream " << stm;
        EXPECT_EQ(cpus.actualIndex, 1u);
        EXPECT_EQ(cpus.cpuId[0], JBXV_GetLocalCpuId());
    }
    for (uint32_t port : {97u, 98u}) {
        CpuIdArrMgr cpus{};
        ASSERT_EQ(QueryChipIdByPort(true, port, &cpus), 0) << "screen input " << port;
        EXPECT_EQ(cpus.actualIndex, 1u);
    }
    CpuIdArrMgr none{};
    EXPECT_NE(QueryChipIdByPort(true, 99u, &none), 0);
}

TEST_F(VoPortTest, PortListAnswersTheLinkAsTheLastPlugNoticeLeftIt)
{
    Configure(2u, {{1920u, 1080u, 60u, 1u}}, false);
    VideoOutPortRecordAt(2u)->present = 1u;
    VyraVideoOutPortInfo ports[2];
    for (const uint32_t state : {1u, 0u}) {
        Post(0x204Cu, 2u, state);
        // VyraVideoGetVoPort is called directly from the test, so the notification is awaited
        // first as the sign that VCTL has taken the event. Clearing afterwards makes the second
        // round wait for its own.
        ASSERT_EQ(Notifications().WaitCount(1u).size(), 1u);
        Notifications().Clear();
        std::memset(ports, 0, sizeof ports);
        ASSERT_EQ(VideoServer::VyraVideoGetVoPort(ports, 2u), 0u);
        EXPECT_EQ(ports[0].capabilityNum, 1u) << "the configured record is answered";
        EXPECT_EQ(ports[0].linkState, static_cast<int32_t>(state));
    }
}

}  // namespace vo_port

namespace vo_port {

TEST_F(VoPortTest, SettingsLoadConfiguresTheOutputPortsFromTheChipTable)
{
    VideoChipPortInfo *chip = GetChipPortInfo();
    ASSERT_NE(chip, nullptr);
    std::vector<VideoVoPortInfo> saved(chip->voPort, chip->voPort + VIDEO_VO_PORT_NUM);
    for (VideoVoPortInfo &p : chip->voPort) {
        p.support = false;
    }
    // Slots and port numbers are separate: slot 0 holds port 65, one past the valid range, and
    // slot 1 holds port 2. The load refuses the first with a log line and goes on to the second.
    VideoVoPortInfo &beyond = chip->voPort[0];
    beyond = VideoVoPortInfo{};
    beyond.portId = 65u;
    beyond.support = true;
    beyond.portType = 4u;
    VideoVoPortInfo &wide = chip->voPort[1];
    wide = VideoVoPortInfo{};
    wide.portId = 2u;
    wide.support = true;
    wide.portType = 3u;
    std::memcpy(wide.portName, "hdmi-2", 7);
    wide.isBindVi = true;
    wide.bindViPort = 5u;
    wide.supportDestroyHWC = true;
    wide.capabilityNum = 40u;  // more than a port record holds
    for (uint32_t i = 0; i < VIDEO_VO_CAP_NUM; ++i) {
        // Entry i is 640 + 16i by 480 + 16i; here the frame rate comes first, unlike in
        // VideoVoMode. The selected entry 2 is therefore 672x512, and entry 35, the last to fit,
        // is 1200 wide.
        wide.capability[i] = VideoVoCapability{60u, 640u + i * 16u, 480u + i * 16u, true};
    }
    wide.defaultCap = 2u;
    const std::string dir = SHIPPED_VIDEO_CONFIG_DIR;
    ASSERT_EQ(VyraVideoLoadXmlCfg(dir.c_str()), 0u);
    EXPECT_TRUE(Lines().Contains("set output port_type[4] cfg error, port[65] >= maxPorId[65]"));
    const VyraVideoOutPortInfo *cfg = VideoOutPortCfgInfoAt(2u);
    EXPECT_EQ(cfg->capabilityNum, 36u);
    EXPECT_EQ(cfg->capability[35].width, 640u + 35u * 16u);
    EXPECT_EQ(cfg->width, 672u);  // the selected entry
    EXPECT_EQ(cfg->isSlavePort, 1u);
    EXPECT_EQ(cfg->pciePort, 5u);
    EXPECT_STREQ(cfg->portName, "hdmi-2");
    const VideoOutPortRecord *rec = VideoOutPortRecordAt(2u);
    EXPECT_EQ(rec->present, 1u);
    EXPECT_EQ(rec->param.width, 672u);
    EXPECT_EQ(rec->param.colorSpace, 3u);
    EXPECT_EQ(VideoOutPortRecordAt(3u)->param.width, 3840u);  // reset, not configured
    EXPECT_EQ(VideoOutPortRecordAt(3u)->present, 0u);
    EXPECT_EQ(VideoOutPortCfgInfoAt(3u)->videoPort, 65u);
    EXPECT_TRUE(Lines().Contains("enc maxchan:12, dec maxchan:28"));

    // The loaded configuration is what the display capability is matched against.
    PostBuffer(0x204Du, 2u, Ddc({{672u, 512u, 60u, 1u}, {1920u, 1080u, 60u, 1u}}));
    std::vector<Notified> got = Notifications().WaitCount(1u);
    ASSERT_EQ(got.size(), 1u);
    VyraVideoOutPortInfo info = InfoOf(got[0]);
    EXPECT_EQ(info.capabilityNum, 1u);
    EXPECT_STREQ(info.portName, "hdmi-2");
    EXPECT_EQ(info.isSupportDestroyHWC, 1u);

    // The table is restored before the last load, which must succeed: it puts the shipped
    // configuration back after the two failed ones. A null directory answers 2 and one that does
    // not exist 1.
    std::copy(saved.begin(), saved.end(), chip->voPort);
    EXPECT_EQ(VyraVideoLoadXmlCfg(nullptr), 2u);
    EXPECT_EQ(VyraVideoLoadXmlCfg("/nonexistent-dir"), 1u);
    EXPECT_TRUE(Lines().Contains("VyraVideoInitCodecCap failed"));
    ASSERT_EQ(VyraVideoLoadXmlCfg(dir.c_str()), 0u);
}

}  // namespace vo_port

namespace vo_port_led {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::Notifications;
using main_ctrl_test::Notified;
using video_master_test::Lines;

// What Led reports. The handler reads it on VCTL, so after posting a record a test calls Barrier
// before it changes the list.
std::vector<LedParamInfo> g_params;
bool Monitor(uint32_t, VideoVoMonitorInfo *m)
{
    std::memcpy(m->monitorName, "WALL", 5);
    return true;
}
// Appends to params and says by its result whether there is a device, so an empty g_params plays a
// display that is no LED device.
bool Led(const VideoVoMonitorInfo &, std::vector<LedParamInfo> &params, std::vector<std::vector<LedResolution>> &)
{
    params.insert(params.end(), g_params.begin(), g_params.end());
    return !g_params.empty();
}
int Values(uint32_t, int32_t *v)
{
    const int32_t four[4] = {11, 22, 33, 44};
    std::memcpy(v, four, sizeof four);
    return 0;
}

std::mutex g_lock;
std::vector<std::string> g_set;
bool Hook(NeighbourCall &call, int *)
{
    if (std::string(call.name) == "VideoVdmSetVoLedParam") {
        std::lock_guard<std::mutex> g(g_lock);
        // Gives port:first,second,third,fourth; the fourth value travels in call.text, not in
        // args.
        g_set.push_back(std::to_string(call.args[0]) + ":" + std::to_string(call.args[1]) + "," +
                        std::to_string(call.args[2]) + "," + std::to_string(call.args[3]) + "," + call.text);
    }
    return false;
}

class VoLedTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        Notifications().Clear();
        g_set.clear();
        JbxvMcSeamLedCalls() = JbxvMcLedCalls{Monitor, Led, Values};
        VideoNeighbourSeamSetHook(Hook);
        for (uint32_t p : {0u, 1u, 2u}) {
            vo_port::Configure(p, {{1920u, 1080u, 60u, 1u}}, false);
        }
    }
    void TearDown() override
    {
        VideoNeighbourSeamSetHook(nullptr);
        JbxvMcSeamLedCalls() = JbxvMcLedCalls{};
        for (uint32_t p : {0u, 1u, 2u}) {
            std::memset(VideoOutPortCfgInfoAt(p), 0, sizeof(VyraVideoOutPortInfo));
            std::memset(VideoOutPortRecordAt(p), 0, sizeof(VideoOutPortRecord));
        }
        MainCtrlTest::TearDown();
    }
};

TEST_F(VoLedTest, LedDeviceParametersAreReportedAndItsValuesHandedOn)
{
    LedParamInfo volume;
    volume.paramName = "Volume";
    volume.option = "0-100";
    volume.defaultValue = 50;
    g_params = {volume};
    // A lone Volume is handed on as 1:11,-1,-1,-1: the first value is set, and -1 fills the places
    // of parameters the device does not have.
    main_ctrl_test::PostBufferToVctl(0x204Du, 1u, vo_port::Ddc({{1920u, 1080u, 60u, 1u}}));
    Barrier();  // the handler has read the parameters before they change
    // An LED wall with layouts: its values go to the device manager for port 0 only.
    LedParamInfo layout;
    layout.paramName = "LayoutMode";
    LedParamInfo hue;
    hue.paramName = "Hue";
    g_params = {layout, hue};
    main_ctrl_test::PostBufferToVctl(0x204Du, 2u, vo_port::Ddc({{1920u, 1080u, 60u, 1u}}));
    main_ctrl_test::PostBufferToVctl(0x204Du, 0u, vo_port::Ddc({{1920u, 1080u, 60u, 1u}}));
    // Both records must be handled with LayoutMode and Hue still in the list. Port 2 gets no
    // values; port 0 gets 0:-1,-1,33,44.
    Barrier();
    // No LED device.
    g_params.clear();
    main_ctrl_test::PostBufferToVctl(0x204Du, 1u, vo_port::Ddc({{1920u, 1080u, 60u, 1u}}));
    // Notifications come in posting order: port 1 with Volume, port 2, port 0, then port 1 without
    // a device.
    std::vector<Notified> got = Notifications().WaitCount(4u);
    ASSERT_EQ(got.size(), 4u);
    VyraVideoOutPortInfo a = vo_port::InfoOf(got[0]);
    EXPECT_EQ(a.ctrlParamType, 1);
    EXPECT_EQ(a.ctrlParamNum, 1u);
    EXPECT_STREQ(a.ctrlParam[0].paramName, "Volume");
    EXPECT_STREQ(a.ctrlParam[0].option, "0-100");
    EXPECT_EQ(a.ctrlParam[0].defaultValue, 50);
    VyraVideoOutPortInfo b = vo_port::InfoOf(got[1]);
    EXPECT_EQ(b.ctrlParamNum, 2u);
    EXPECT_EQ(VideoOutPortRecordAt(2u)->ledLayoutCaps.count, 1u);
    EXPECT_EQ(vo_port::InfoOf(got[3]).ctrlParamType, 0);
    {
        std::lock_guard<std::mutex> g(g_lock);
        EXPECT_EQ(g_set, (std::vector<std::string>{"1:11,-1,-1,-1", "0:-1,-1,33,44"}));
    }
    EXPECT_TRUE(Lines().Contains("LED196 no need to set port[2] param"));
    EXPECT_TRUE(Lines().Contains("LED196 set port[2] to 0"));
    EXPECT_TRUE(Lines().Contains("GetLedParam no find such led device"));
}

}  // namespace vo_port_led

namespace vo_port_led {

uint32_t g_opened = 0u;
uint32_t OpenLocal(uint32_t enc, uint32_t dec)
{
    g_opened = enc * 100u + dec;
    return 0u;
}

TEST_F(VoLedTest, LayoutModeRebuildsTheOpenLedPortsCapabilities)
{
    // The map is indexed by layout mode. Mode 1 lists 3840x2160 before 1920x1080, and the port's
    // stored modes are regrouped in that order: 2160 at 30, then 1080 at 60, then 1080 at 30.
    // Within one size the stored order stays.
    JbxvMcSeamSetLedResolutionMap({{{1920u, 1080u}}, {{3840u, 2160u}, {1920u, 1080u}}});
    VideoOutPortRecord *led = VideoOutPortRecordAt(2u);
    led->ledFlag = 1u;
    led->ledLayoutCaps.count = 3u;
    led->ledLayoutCaps.modes[0] = VideoVoMode{1920u, 1080u, 60u, 1u};
    led->ledLayoutCaps.modes[1] = VideoVoMode{3840u, 2160u, 30u, 1u};
    led->ledLayoutCaps.modes[2] = VideoVoMode{1920u, 1080u, 30u, 1u};
    VideoOutEngineAt(2u)->state = 1u;
    VideoOutEngineAt(1u)->state = 1u;  // open, but no LED wall
    // Mode 2 lies past the map's two entries, 0 and 1, and is refused; sent first, it also shows
    // that the refusal does not stop mode 1 from being served.
    for (uint32_t mode : {2u, 1u}) {
        const TagJbxvSmsg m{0u, 0u, 0x206Au, 0u, 2u, mode};
        ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &m), 0);
    }
    std::vector<Notified> got = Notifications().WaitCount(1u);
    Barrier();
    // Closed after Barrier, so the handler has seen them open; the test opened these engines by
    // hand and closes them the same way.
    VideoOutEngineAt(2u)->state = 0u;
    VideoOutEngineAt(1u)->state = 0u;
    JbxvMcSeamSetLedResolutionMap({});
    ASSERT_EQ(got.size(), 1u);
    VyraVideoOutPortInfo info = vo_port::InfoOf(got[0]);
    EXPECT_EQ(info.videoPort, 2u);
    ASSERT_EQ(info.capabilityNum, 3u);
    EXPECT_EQ(info.capability[0].width, 3840u);
    EXPECT_EQ(info.capability[1].frameRate, 60u);
    EXPECT_EQ(info.capability[2].frameRate, 30u);
    EXPECT_EQ(info.width, 3840u);
    EXPECT_TRUE(Lines().Contains("CheckLayoutModeAndGetReslution param error"));
    EXPECT_EQ(Notifications().WaitCount(1u).size(), 1u);  // port 1 was not told

    JbxvMcSeamLoopCalls().openLocLoopInConf = OpenLocal;
    const TagJbxvSmsg loop{0u, 0u, 0x2032u, 98u, 3u, 0u};
    ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &loop), 0);
    Barrier();
    JbxvMcSeamLoopCalls().openLocLoopInConf = nullptr;
    EXPECT_EQ(g_opened, 9803u);
    EXPECT_TRUE(Lines().Contains("recv loop start enc[98] dec[3] from vio"));
}

}  // namespace vo_port_led

namespace vo_port_led {

// With no double installed VIO's loop start reaches main control's own open of the local loop in
// the conference, whose checks refuse a stream that is no encoder or not in service.
TEST_F(VoLedTest, LoopStartFromVioReachesMainControlsOwnOpen)
{
    struct Case {
        uint16_t enc;
        const char *line;
    };
    // Encoder streams run from 96 to 107, twelve of them: 95 and 108 are the nearest numbers
    // outside, and 97 is inside but switched off below.
    const Case cases[] = {
        {95u, "invalid ulEncStmNo: 95."},
        {108u, "invalid ulEncStmNo: 108."},
        {97u, "EncStm[97] is not enable!"},
    };
    for (const Case &c : cases) {
        JbxvMcSeamLoopCalls().openLocLoopInConf = nullptr;
        JBXV_Stm_SetEnableIcon(97u, 0u);
        const TagJbxvSmsg loop{0u, 0u, 0x2032u, c.enc, 3u, 0u};
        ASSERT_EQ(JBXV_SendMsgInSameCpu(TASKIDX_COMMON, TASKIDX_VCTL, &loop), 0);
        Barrier();
        EXPECT_TRUE(Lines().Contains(c.line)) << c.enc;
    }
    EXPECT_FALSE(Lines().Contains("not built"));
}

}  // namespace vo_port_led
