// The input ports through the real VCTL: the table the settings load fills from a synthetic chip
// port table, and the device layer's plug and pixel records posted in pool buffers as the device
// layer posts them, answered by notifications 102 and 103 to the client's registered function.
// Refused records send nothing and their buffers come back (the fixture checks the pools).
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "video_neighbours.h"
#include "vyra_test_paths.h"
#include "vyra_video_device_info.h"

// The input/output logic's reading of main control's port bindings.
uint32_t JbxvMcGetInPortBinding(uint32_t inEngNo, uint32_t *inPort, uint32_t *decStmNo);

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace vi_port {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::Notifications;
using main_ctrl_test::Notified;
using video_master_test::Lines;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A body of the
// wrong size is reported and not copied; the caller then gets zeros, never bytes read past the
// end.
VyraVideoInPortInfo InfoOf(const Notified &n)
{
    VyraVideoInPortInfo info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(n.body.size(), sizeof info);
    if (n.body.size() == sizeof info) {
        std::memcpy(&info, n.body.data(), sizeof info);
    }
    return info;
}

// The device layer's plug record (960 bytes) of a port.
std::vector<uint8_t> PlugRecord(uint32_t state, const std::string &name, uint32_t nameFlag, uint32_t stream = 0u,
                                const std::string &unique = "")
{
    VideoVdmViInfo r;
    // Zeroing also supplies the terminators for the names copied below, which are written without
    // one.
    std::memset(&r, 0, sizeof r);
    r.plug = state;
    // One byte is held back for the terminator, so a longer name is cut here. The 65-character
    // name of the plug test still arrives whole, as the logged length 65 shows.
    std::memcpy(r.portName, name.data(), std::min(name.size(), sizeof r.portName - 1u));
    std::memcpy(r.uniqueName, unique.data(), std::min(unique.size(), sizeof r.uniqueName - 1u));
    // With 1 the port name holds a camera id: "12" becomes cameraId 12 and the port keeps its own
    // name. With 0 the text is used as the name.
    r.deviceType = nameFlag;
    r.sourceValue = stream;
    std::memcpy(r.secondName, "/dev/video7", 12);
    const uint32_t word = 0x5151u;
    // This word comes back in the notification as tifPortId, and the second name above as
    // tifInputId.
    std::memcpy(r.forwarded, &word, 4);
    std::vector<uint8_t> b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

// The device layer's input-port record (1104 bytes).
std::vector<uint8_t> PixelRecord(uint32_t status, uint32_t w, uint32_t h, uint32_t fps, uint32_t space,
                                 uint32_t depth, uint32_t ptzf)
{
    VdmInPortInfo r;
    std::memset(&r, 0, sizeof r);
    r.port = 77u;  // the sub id names the port, not this
    r.sourceValue = 131u;
    r.plug = status;
    r.colorSpace = space;
    r.colorDepth = depth;
    r.word952 = ptzf;
    r.width = w;
    r.height = h;
    r.fps = fps;
    r.progressive = 1u;
    // Offset 68 - 53 = 15 within reserved1 is where the maker's name is expected; it returns as
    // manufacture. The length 6 includes the terminator.
    std::memcpy(r.reserved1 + (68u - 53u), "Maker", 6);
    // Kept in the port's record as devicePortName; it does not replace the name from the chip
    // table.
    std::memcpy(r.secondName, "usb-cam", 8);
    r.portLocation = 4u;
    std::vector<uint8_t> b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

std::mutex g_lock;
std::vector<std::string> g_seen;
// The answers Hook gives for the two device-manager queries. SetUp puts both back, so a test
// changes only the one it needs.
bool g_innerCamera = false;
bool g_sideTypeC = true;

// Returns true with *result set when the call is answered here, which happens just for the two
// existence queries and only if they pass a flag to fill. Every other call is noted and gets
// false.
bool Hook(NeighbourCall &call, int *result)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_seen.emplace_back(call.name);
    const std::string name = call.name;
    if (name == "VideoVdmQueryIsExistInnerCamera" && call.flag != nullptr) {
        *call.flag = g_innerCamera;
        *result = 0;
        return true;
    }
    if (name == "VideoVdmQueryIsExistSideTypeC" && call.flag != nullptr) {
        *call.flag = g_sideTypeC;
        *result = 0;
        return true;
    }
    return false;
}

// Holds the name as a string, so the text is copied while the call runs and does not depend on the
// caller's buffer later.
struct VdmCall {
    uint32_t port;
    uint32_t state;
    std::string name;
};
// Filled without a lock, like g_pixels; the tests look at both after Barrier().
std::vector<VdmCall> g_vdmCalls;
int RecordPlug(uint32_t port, uint32_t state, const char *name)
{
    g_vdmCalls.push_back(VdmCall{port, state, name});
    return 0;
}
std::vector<std::vector<uint32_t>> g_pixels;
int RecordPixel(uint32_t port, const uint32_t *pixel)
{
    // The port and six pixel words are put in one flat vector, so a test can compare the whole
    // report at once.
    g_pixels.push_back({port, pixel[0], pixel[1], pixel[2], pixel[3], pixel[4], pixel[5]});
    return 0;
}

// What the platform probes answer. They are consulted while the settings load, so a test sets them
// before calling Load.
uint32_t g_os = 2u;
const char *g_cpu = "";
uint32_t Os()
{
    return g_os;
}
bool Cpu(const char *name)
{
    return std::strcmp(name, g_cpu) == 0;
}

// A chip port of the synthetic table.
VideoViPortInfo ChipPort(uint32_t port, uint32_t type, const char *name)
{
    // The size 1280x720 and rate 25 differ from the defaults 1920 and 30 that the tests expect
    // elsewhere, so a check can tell a value taken from the chip table from a default. Likewise
    // 0x11 differs from the 0x1111 sent in the pixel records.
    VideoViPortInfo p{};
    p.portId = port;
    p.support = true;
    p.portType = type;
    std::snprintf(p.portName, sizeof p.portName, "%s", name);
    p.physic = true;
    p.width = 1280u;
    p.height = 720u;
    p.framerate = 25u;
    p.portLocation = 2u;
    p.camCtrlPtzfCap = 0x11u;
    return p;
}

// Runs each test on a chip table in which no port is supported until the test adds its own, then
// restores the table and reloads the settings.
class ViPortTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        Notifications().Clear();
        chip_ = GetChipPortInfo();
        ASSERT_NE(chip_, nullptr);
        saved_.assign(chip_->viPort, chip_->viPort + VIDEO_VI_PORT_NUM);
        // Only the support flag is cleared. The other fields of the shipped entries stay, which
        // matters to tests that switch a port on without loading a synthetic one.
        for (VideoViPortInfo &p : chip_->viPort) {
            p.support = false;
        }
        g_vdmCalls.clear();
        g_pixels.clear();
        JbxvMcSeamVdmNotify() = JbxvMcVdmNotifyCalls{RecordPlug, RecordPixel};
        g_os = 2u;
        g_cpu = "";
        JbxvMcSeamPlatformProbes() = JbxvMcPlatformProbes{Cpu, nullptr, Os};
        g_innerCamera = false;
        g_sideTypeC = true;
        VideoNeighbourSeamSetHook(Hook);
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        // The hook and seams go back only after the barrier, so VCTL cannot still be calling the
        // recorders for this test's messages.
        VideoNeighbourSeamSetHook(nullptr);
        JbxvMcSeamVdmNotify() = JbxvMcVdmNotifyCalls{};
        JbxvMcSeamPlatformProbes() = JbxvMcPlatformProbes{};
        // Restored before the reload, because the load rebuilds the input ports from this table.
        std::copy(saved_.begin(), saved_.end(), chip_->viPort);
        const std::string dir = SHIPPED_VIDEO_CONFIG_DIR;
        EXPECT_EQ(VyraVideoLoadXmlCfg(dir.c_str()), 0u);
        MainCtrlTest::TearDown();
    }
    // Loads the settings with the synthetic chip ports in place.
    void Load(std::initializer_list<VideoViPortInfo> ports)
    {
        // Ports are packed from slot 0 in the order given, not at the slot of their number; the
        // load goes by portId. ChipPort(5u, ...) in slot 0 still fills input record 5. Slots past
        // the list keep what they had, and the list must not be longer than the table.
        uint32_t i = 0u;
        for (const VideoViPortInfo &p : ports) {
            chip_->viPort[i++] = p;
        }
        const std::string dir = SHIPPED_VIDEO_CONFIG_DIR;
        ASSERT_EQ(VyraVideoLoadXmlCfg(dir.c_str()), 0u);
    }

    // Points at the program's own chip table and is not owned here; saved_ holds the copy that
    // TearDown writes back.
    VideoChipPortInfo *chip_ = nullptr;
    std::vector<VideoViPortInfo> saved_;
};

TEST_F(ViPortTest, SettingsLoadFillsTheInputPortsFromTheChipTable)
{
    VideoViPortInfo cam = ChipPort(5u, 3u, "cam-5");
    cam.camCtrlCapNum = 6u;  // more than a port carries
    for (uint32_t i = 0; i < VIDEO_CAMCTRL_CAP_NUM; ++i) {
        // Entry i gets id 10 + i, so the last one that is kept, index 3, must show 13 in the
        // record and in the log.
        cam.camCtrlCap[i] = VideoCamCtrlCap{10u + i, i, "ctl"};
    }
    VideoViPortInfo unsupported = ChipPort(6u, 3u, "off");
    unsupported.support = false;
    // Port numbers run from 0 to 99, so 100 is the first that is refused.
    VideoViPortInfo beyond = ChipPort(100u, 3u, "beyond");
    VideoViPortInfo decoded = ChipPort(72u, 17u, "dec-out");
    Load({cam, unsupported, beyond, decoded});
    const VideoInPortRecord *rec = VideoInPortRecordAt(5u);
    EXPECT_EQ(rec->present, 1u);
    EXPECT_EQ(rec->info.videoPort, 5u);
    EXPECT_STREQ(rec->info.portName, "cam-5");
    // -1 means no camera id yet; a plug record can supply one later.
    EXPECT_EQ(rec->info.cameraId, -1);
    EXPECT_EQ(rec->info.width, 1280u);
    EXPECT_EQ(rec->info.frameRate, 25u);
    EXPECT_EQ(rec->info.reserved80, 1u);  // physical
    // The count 6 is cut to the 4 entries a record holds, so readers of the list stay within the
    // array.
    EXPECT_EQ(rec->info.camCtrlPortNum, 4u);
    EXPECT_EQ(rec->info.camCtrlPortCap[3].portId, 13u);
    // A second copy of the loaded information is kept apart from the live one, which plug and
    // pixel records change.
    EXPECT_STREQ(rec->saved.portName, "cam-5");
    // The parameter keeps its own width of 1920; the chip port's 1280 goes into the information
    // only.
    EXPECT_EQ(rec->param.width, 1920u);
    EXPECT_EQ(VideoInPortRecordAt(6u)->present, 0u);
    // 100, one past the last port, marks a record without a port.
    EXPECT_EQ(VideoInPortRecordAt(6u)->info.videoPort, 100u);  // the defaults
    // The decoder-fed type 17 gets a decoder number during the load: port 72 is given 3.
    EXPECT_EQ(VideoInPortRecordAt(72u)->info.decoderNo, 3u);
    EXPECT_TRUE(Lines().Contains("SetCfgValue err, cfg is no isSupport"));
    EXPECT_TRUE(Lines().Contains("set input port_type[3] cfg error, port[100] >= maxPorId[100]"));
    EXPECT_TRUE(Lines().Contains("load int port=[5] ctrlCap[3] ci[13] ct[3] cn[ctl]"));
}

struct CursorCase {
    const char *cpu;
    uint32_t os;
    uint32_t port;
    uint8_t cursor;
};

TEST_F(ViPortTest, ScreenInputsTakeTheCursorRule)
{
    // The cursor is refused for either Taviro chip under system 2, and for systems 6 and 7 with no
    // chip matched. An unlisted chip under system 4 keeps it, so other names and numbers do not
    // switch it off.
    const CursorCase cases[] = {
        {"", 2u, 97u, 1u}, {"Taviro-B", 2u, 98u, 0u}, {"Taviro-C", 2u, 99u, 0u},
        {"", 6u, 97u, 0u}, {"", 7u, 99u, 0u},         {"Other", 4u, 98u, 1u},
    };
    for (const CursorCase &c : cases) {
        // The rule is applied during the load, so both probe answers have to be in place first and
        // each case needs its own load.
        g_cpu = c.cpu;
        g_os = c.os;
        VideoViPortInfo screen = ChipPort(c.port, 8u, "screen");
        screen.supportOpenness = true;
        Load({screen});
        EXPECT_EQ(VideoInPortRecordAt(c.port)->info.isSupportCursorCaptrue, c.cursor) << c.cpu << " " << c.os;
    }
    EXPECT_TRUE(Lines().Contains("corvalink not support cursor"));
    EXPECT_TRUE(Lines().Contains("corvalink support cursor"));
}

TEST_F(ViPortTest, PlugEventsSetTheCameraIdNamesAndState)
{
    // Two port types are needed: the type-3 port takes the camera id, and the type-11 port shows
    // the return to the loaded information on unplug.
    Load({ChipPort(5u, 3u, "cam-5"), ChipPort(11u, 11u, "hdmi-11")});
    // The camera id in the device name.
    main_ctrl_test::PostBufferToVctl(0x204Bu, 5u, PlugRecord(1u, "12", 1u, 133u, "uniq-1"));
    // A name of 65 characters is cut to 63.
    const std::string longName(65u, 'n');
    main_ctrl_test::PostBufferToVctl(0x204Bu, 11u, PlugRecord(1u, longName, 0u));
    // Unplug of a type-11 port brings the loaded information back.
    main_ctrl_test::PostBufferToVctl(0x204Bu, 11u, PlugRecord(0u, "gone", 0u));
    // Refused: beyond the table, not configured.
    main_ctrl_test::PostBufferToVctl(0x204Bu, 100u, PlugRecord(1u, "x", 0u));
    // Port 40 is within the table but was not loaded, so it is refused for another reason than
    // port 100 and logs a different line.
    main_ctrl_test::PostBufferToVctl(0x204Bu, 40u, PlugRecord(1u, "x", 0u));
    // The refused records come last. Waiting until VCTL has handled them lets the count of 3 also
    // show that they sent nothing: five records, three notifications.
    Barrier();
    std::vector<Notified> got = Notifications().WaitCount(3u);
    ASSERT_EQ(got.size(), 3u);
    for (const Notified &n : got) {
        EXPECT_EQ(n.id, 102u);
    }
    VyraVideoInPortInfo a = InfoOf(got[0]);
    EXPECT_EQ(a.videoPort, 5u);
    EXPECT_EQ(a.cameraId, 12);
    EXPECT_STREQ(a.portName, "cam-5");  // the cleared name leaves the port's own
    EXPECT_EQ(a.portStatus, 1);
    // The record's source value 133 is passed on as the decoder number.
    EXPECT_EQ(a.decoderNo, 133u);
    EXPECT_STREQ(a.tifInputId, "/dev/video7");
    EXPECT_EQ(a.tifPortId, 0x5151u);
    EXPECT_STREQ(VideoInPortRecordAt(5u)->uniqueName, "uniq-1");
    EXPECT_EQ(VideoInPortRecordAt(5u)->info.cameraId, 12);
    VyraVideoInPortInfo b = InfoOf(got[1]);
    // 65 characters are cut to 63, while the log line below still gives the length as received.
    EXPECT_EQ(std::string(b.portName), std::string(63u, 'n'));
    VyraVideoInPortInfo c = InfoOf(got[2]);
    // The name "gone" in the unplug record is not used; the long name from the plug is replaced by
    // the loaded one.
    EXPECT_STREQ(c.portName, "hdmi-11");
    EXPECT_EQ(c.portStatus, 0);
    EXPECT_EQ(VideoInPortRecordAt(11u)->info.portStatus, 0);
    EXPECT_TRUE(Lines().Contains("ViPortID[11] deviceName is invalid len 65"));
    EXPECT_TRUE(Lines().Contains("JBXV_DeviceViPlugStatus error ViPortID[100] "));
    EXPECT_TRUE(Lines().Contains("ViPortID[40] is not supported!"));
}

TEST_F(ViPortTest, PlugOfTheScreenCastInputMakesItSupported)
{
    // With an empty list no port is supported, so port 99 can only become so through the plug
    // record itself. Port 40 in the test above shows that other ports are refused in this state.
    Load({});
    main_ctrl_test::PostBufferToVctl(0x204Bu, 99u, PlugRecord(1u, "cast", 0u));
    main_ctrl_test::PostBufferToVctl(0x204Bu, 99u, PlugRecord(0u, "", 0u));
    std::vector<Notified> got = Notifications().WaitCount(2u);
    ASSERT_EQ(got.size(), 2u);
    VyraVideoInPortInfo a = InfoOf(got[0]);
    EXPECT_EQ(a.portType, 20u);
    EXPECT_STREQ(a.portName, "cast");
    EXPECT_EQ(VideoInPortRecordAt(99u)->info.streamType, 2);
    // Checked after the unplug has been reported as well: support stays on once the port has been
    // plugged in.
    EXPECT_TRUE(chip_->viPort[99].support);
    EXPECT_TRUE(Lines().Contains("update cast_in_3, port[99]"));
    EXPECT_TRUE(Lines().Contains("cast_in_3 stop report"));
}

TEST_F(ViPortTest, PixelInformationUpdatesThePortAndTellsTheDeviceManager)
{
    VideoViPortInfo ptzf = ChipPort(7u, 22u, "ptzf");
    VideoViPortInfo plain = ChipPort(8u, 3u, "plain");
    Load({ptzf, plain});
    main_ctrl_test::PostBufferToVctl(0x204Eu, 7u, PixelRecord(1u, 1920u, 1080u, 60u, 2u, 9u, 0x1111u));
    // A record without a size is still notified to the client but not passed to the device
    // manager. Its colour space 7 is out of range and is logged as 4.
    main_ctrl_test::PostBufferToVctl(0x204Eu, 8u, PixelRecord(1u, 0u, 0u, 0u, 7u, 3u, 0x1111u));
    // Refused: one byte short, beyond the table.
    std::vector<uint8_t> shortRec = PixelRecord(1u, 640u, 480u, 30u, 0u, 0u, 0u);
    // One byte less than the 1104 of the record. The length is checked before the contents, so the
    // valid port 7 does not help it.
    shortRec.resize(1103u);
    main_ctrl_test::PostBufferToVctl(0x204Eu, 7u, shortRec);
    main_ctrl_test::PostBufferToVctl(0x204Eu, 100u, PixelRecord(1u, 640u, 480u, 30u, 0u, 0u, 0u));
    Barrier();
    std::vector<Notified> got = Notifications().WaitCount(2u);
    ASSERT_EQ(got.size(), 2u);
    VyraVideoInPortInfo a = InfoOf(got[0]);
    EXPECT_EQ(got[0].id, 103u);
    EXPECT_EQ(a.videoPort, 7u);
    EXPECT_EQ(a.width, 1920u);
    // The colour space is reported as a flag at its own index: space 2 sets flag 2, as depth 3
    // sets flag 3 for the other port.
    EXPECT_EQ(a.colorSpaceFlags[2], 1u);
    EXPECT_EQ(a.reserved140, 0u);          // the rotation
    EXPECT_EQ(a.ptzfCap, 0x1111u);         // a type-22 port reports the device's bits
    EXPECT_STREQ(a.manufacture, "Maker");
    EXPECT_STREQ(a.portName, "ptzf");
    EXPECT_EQ(a.portLocation, 4);
    VyraVideoInPortInfo b = InfoOf(got[1]);
    EXPECT_EQ(b.ptzfCap, 0x11u);           // other ports their own
    EXPECT_EQ(b.reserved168[3], 1u);       // colour-depth flag 3
    EXPECT_EQ(VideoInPortRecordAt(7u)->info.frameRate, 60u);
    EXPECT_STREQ(VideoInPortRecordAt(7u)->devicePortName, "usb-cam");
    // Only the linked port with a size is reported to the device manager.
    ASSERT_EQ(g_vdmCalls.size(), 1u);
    EXPECT_EQ(g_vdmCalls[0].port, 7u);
    ASSERT_EQ(g_pixels.size(), 1u);
    // Port 7 comes first, then the size and rate from its record, followed by the remaining three
    // pixel words. Port 8 does not appear, as its width and height were 0.
    EXPECT_EQ(g_pixels[0], (std::vector<uint32_t>{7u, 1920u, 1080u, 60u, 1u, 2u, 6u}));
    EXPECT_TRUE(Lines().Contains("Invaild len[1103] VideoVdmInPortInfo size[1104]"));
    EXPECT_TRUE(Lines().Contains("JBXV_DeviceViPortInfo error ViPortID[100] "));
    EXPECT_TRUE(Lines().Contains("ColorSpace[4] ColorDepth[3]"));
    // Unplugged afterwards, the device manager hears of it.
    main_ctrl_test::PostBufferToVctl(0x204Bu, 7u, PlugRecord(0u, "", 0u));
    Barrier();
    // The first call came from the pixel record; the unplug adds a second one with state 0.
    ASSERT_EQ(g_vdmCalls.size(), 2u);
    EXPECT_EQ(g_vdmCalls[1].state, 0u);
}

TEST_F(ViPortTest, InnerCameraAndSideTypeCFollowTheDeviceManager)
{
    g_innerCamera = true;
    // Called directly on the test's thread, not posted to VCTL, so the result can be checked at
    // once without a barrier.
    VyraVideoQueryIsExistInnerCamera();
    EXPECT_TRUE(chip_->viPort[0].support);
    EXPECT_TRUE(Lines().Contains("exist inner camera"));
    // Switched off by hand so that the next query starts from an unsupported port; the answer "no"
    // must leave it that way.
    chip_->viPort[0].support = false;
    g_innerCamera = false;
    VyraVideoQueryIsExistInnerCamera();
    EXPECT_FALSE(chip_->viPort[0].support);
    EXPECT_TRUE(Lines().Contains("not exist inner camera"));

    chip_->viPort[0] = ChipPort(0u, 3u, "inner");
    // ChipPort returns a supported port. It is turned off here to show that SetInnerCamSupport
    // alone fills the input record, without another load.
    chip_->viPort[0].support = false;
    EXPECT_EQ(SetInnerCamSupport(0u), 0u);
    EXPECT_EQ(VideoInPortRecordAt(0u)->present, 1u);
    EXPECT_STREQ(VideoInPortRecordAt(0u)->info.portName, "inner");

    Load({ChipPort(VIDEO_SIDE_TYPEC_PORT, 3u, "side")});
    VyraVideoQueryExistSideTypeC();  // left as it came: exists
    EXPECT_EQ(VideoInPortRecordAt(VIDEO_SIDE_TYPEC_PORT)->present, 1u);
    g_sideTypeC = false;
    VyraVideoQueryExistSideTypeC();
    const VideoInPortRecord *side = VideoInPortRecordAt(VIDEO_SIDE_TYPEC_PORT);
    // Deleting the port also resets its information. Width 1920 and rate 30 are the defaults, not
    // the 1280 and 25 loaded from the chip port, and number 100 again means no port.
    EXPECT_EQ(side->present, 0u);
    EXPECT_EQ(side->info.width, 1920u);
    EXPECT_EQ(side->info.frameRate, 30u);
    EXPECT_EQ(side->info.videoPort, 100u);
    EXPECT_TRUE(Lines().Contains("not exist side TypeC port, delete it"));
    EXPECT_TRUE(Lines().Contains("side TypeC port exist 0"));
}

// What the input/output logic and the configuration hooks read of the ports as loaded: the port
// number and bound decoder stream of a decoder-fed input (the remote pointer's independent
// drawing), a port's name (preset titles, camera versions) and its link state.
TEST_F(ViPortTest, OtherPartsReadThePortsAsLoaded)
{
    VideoViPortInfo decoded = ChipPort(72u, 17u, "dec-out");
    Load({ChipPort(5u, 3u, "cam-5"), decoded});
    uint32_t port = 0u;
    uint32_t dec = 0u;
    ASSERT_EQ(JbxvMcGetInPortBinding(72u, &port, &dec), 0u);
    EXPECT_EQ(port, 72u);
    EXPECT_EQ(dec, 3u);
    // Port 6 is in range but not loaded, and 100 is out of range; both return 1, so a caller has
    // to check the result before using the two outputs.
    EXPECT_EQ(JbxvMcGetInPortBinding(6u, &port, &dec), 1u) << "a port not configured has no binding";
    EXPECT_EQ(JbxvMcGetInPortBinding(100u, &port, &dec), 1u);
    EXPECT_EQ(VideoInPortName(5u), "cam-5");
    EXPECT_EQ(VideoInPortName(6u), "");
    EXPECT_EQ(VideoInPortStatus(5u), 0u);
    // Writing the record directly stands for a plug event and shows that the status is read from
    // the live record on each call.
    VideoInPortRecordAt(5u)->info.portStatus = 1;
    EXPECT_EQ(VideoInPortStatus(5u), 1u);
    EXPECT_FALSE(Lines().Contains("not built"));
}

}  // namespace vi_port
