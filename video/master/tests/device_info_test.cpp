// The configuration directory, the terminal and chip files (written by the test) and the
// queries on what they describe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device_info_internal.h"
#include "master_test_support.h"
#include "vdev_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"
#include "vyra_vdev.h"
#include "vyra_video_device_info.h"

namespace {

using video_master_test::CaptureLines;
using video_master_test::Lines;
using video_master_test::WriteText;

class DeviceInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CaptureLines();
        VideoDeviceInfoSeamReset();
        vyra::vdev::SetSysRootForTest(sys_.path());
        ASSERT_EQ(InitVideoConfigPath(dir_.path()), 0);
    }
    void TearDown() override
    {
        vyra::vdev::SetSysRootForTest("");
        VideoDeviceInfoSeamReset();
        video_master_test::StopCapture();
    }

    void Terminal(const std::string &body) { WriteText(dir_ / VIDEO_TERMINAL_INFO_FILE, body); }
    void Chip(const std::string &ports)
    {
        WriteText(dir_ / VIDEO_CHIP_CAP_FILE, "<chip_cap><chip id=\"0\">" + ports + "</chip><chip>"
                                              "<in_port id=\"7\" count=\"1\"><support>1</support></in_port>"
                                              "</chip></chip_cap>");
    }
    // A video4linux device of that name under the test's system root.
    void VideoDevice(const std::string &node, const std::string &name)
    {
        std::string base = sys_.path() + "/class";
        (void)mkdir(base.c_str(), 0755);
        base += "/video4linux";
        (void)mkdir(base.c_str(), 0755);
        base += "/" + node;
        (void)mkdir(base.c_str(), 0755);
        WriteText(base + "/name", name + "\n");
    }

    vyra::test::TempDir dir_;
    vyra::test::TempDir sys_;
};

TEST(VideoConfigPathTest, DirectoryFromArgumentOrBaseWithItsLimits)
{
    vyra::test::TempDir root;
    VideoDeviceInfoSeamReset();
    // An explicit directory wins, also over one set before.
    ASSERT_EQ(InitVideoConfigPath("/explicit/dir"), 0);
    EXPECT_EQ(GetVideoConfigPath(), "/explicit/dir");

    struct Case {
        std::string base;
        int result;
        std::string dir;    // expected on success
        std::string stdoutPart;
    };
    std::string deep = root.path();
    while (deep.size() < 259u - 11u) {
        std::string part(std::min<size_t>(50u, 259u - 11u - deep.size()), 'd');
        deep += "/" + part;
        (void)mkdir(deep.c_str(), 0755);
    }
    // deep is 248..259 characters; a last component brings it to exactly 259, then to 260.
    std::string at259 = deep + "/" + std::string(259u - deep.size() - 1u, 'x');
    (void)mkdir(at259.c_str(), 0755);
    std::string at260 = deep + "/" + std::string(260u - deep.size() - 1u, 'y');
    (void)mkdir(at260.c_str(), 0755);
    std::string withCr = root.path() + "/a\rb";
    (void)mkdir(withCr.c_str(), 0755);
    std::string withLf = root.path() + "/a\nb";
    (void)mkdir(withLf.c_str(), 0755);
    ASSERT_EQ(at259.size(), 259u);
    ASSERT_EQ(at260.size(), 260u);

    const std::vector<Case> cases = {
        {"/", 0, "/video", "Get config path success, path len[6]"},
        {root.path(), 0, root.path() + "/video", "Get config path success"},
        {at259, 0, at259 + "/video", "Get config path success, path len[265]"},
        {at260, 1, "", "Get config path failed, path len[260]"},
        {withCr, 1, "", ""},
        {withLf, 1, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base.size());
        CaptureLines();
        VideoDeviceInfoSeamReset();
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(c.base.c_str(), static_cast<uint32_t>(c.base.size())), VYRA_OM_CUST_OK);
        ASSERT_EQ(std::string(VyraOmCustUtilGetCfgPath(0)), c.base);
        testing::internal::CaptureStdout();
        int rc = InitVideoConfigPath("");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(GetVideoConfigPath(), c.dir);
        EXPECT_NE(out.find(c.stdoutPart), std::string::npos) << out;
        bool lineBreak = c.base.find_first_of("\r\n") != std::string::npos;
        EXPECT_EQ(Lines().Contains("video config path has invalid char"), lineBreak);
    }
    // Once derived, the directory stays: a later call with an empty argument keeps it.
    VideoDeviceInfoSeamReset();
    ASSERT_EQ(VyraOmCustUtilSetCfgPath("/", 1u), VYRA_OM_CUST_OK);
    ASSERT_EQ(InitVideoConfigPath(""), 0);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(root.path().c_str(), static_cast<uint32_t>(root.path().size())),
              VYRA_OM_CUST_OK);
    EXPECT_EQ(InitVideoConfigPath(""), 0);
    EXPECT_EQ(GetVideoConfigPath(), "/video");
    VideoDeviceInfoSeamReset();
    video_master_test::StopCapture();
}

TEST(VideoConfigPathTest, FullPathFitsOrFails)
{
    char out[VIDEO_CONFIG_PATH_LEN];
    EXPECT_EQ(JBXV_XmlGetFullPath("/a", "b.xml", out, sizeof out), 0);
    EXPECT_STREQ(out, "/a/b.xml");
    std::string dir(250, 'd');
    CaptureLines();
    EXPECT_EQ(JBXV_XmlGetFullPath(dir.c_str(), "123456789", out, sizeof out), 1);
    EXPECT_TRUE(Lines().Contains("full path totalLen = 260 > pathLen = 260 or snprintf_s faild"));
    EXPECT_EQ(JBXV_XmlGetFullPath(dir.c_str(), "12345678", out, sizeof out), 0);
    EXPECT_EQ(JBXV_XmlGetFullPath(nullptr, "x", out, sizeof out), 1);
    EXPECT_TRUE(Lines().Contains("tblPath is NULL!"));
    video_master_test::StopCapture();
}

TEST_F(DeviceInfoTest, TerminalFileTable)
{
    struct Case {
        const char *name;
        std::string xml;
        bool isMaster;
        uint32_t chipNum, termType, master, slave;
        uint8_t byom;
        bool preload;
    };
    const std::vector<Case> cases = {
        {"master", "<t terminal=\"201\"><chip isMaster=\"true\">3</chip><byomSrCap>1</byomSrCap>"
                   "<preload_hw_encoder_resources>2</preload_hw_encoder_resources></t>",
         true, 1, 201, 3, 0, 1, true},
        {"slave", "<t terminal=\"5\"><chip isMaster=\"false\">4</chip></t>", false, 1, 5, 0, 4, 0, false},
        {"missing before master", "<t><x/><chip isMaster=\"true\">3</chip><byomSrCap>1</byomSrCap></t>", false,
         0, 0, 0, 0, 1, false},
        {"two chips, current is slave",
         "<t terminal=\"201\" current_chip=\"8\"><c isMaster=\"true\">7</c><c isMaster=\"false\">8</c>"
         "<byomSrCap>1</byomSrCap></t>",
         false, 2, 201, 7, 8, 0, false},
        {"two chips, current is master",
         "<t current_chip=\"7\"><c isMaster=\"1\">7</c><c isMaster=\"0\">8</c></t>", true, 2, 0, 7, 8, 0, false},
        {"walk stops at an element without isMaster",
         "<t><c isMaster=\"true\">1</c><stop/><c isMaster=\"false\">9</c></t>", true, 1, 0, 1, 0, 0, false},
        {"later chip of a kind wins",
         "<t current_chip=\"2\"><c isMaster=\"false\">1</c><c isMaster=\"false\">2</c></t>", false, 2, 0, 0, 2, 0,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoDeviceInfoSeamReset();
        ASSERT_EQ(InitVideoConfigPath(dir_.path()), 0);
        Terminal(c.xml);
        ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
        EXPECT_EQ(IsMasterCpu(), c.isMaster);
        EXPECT_EQ(DeviceTermInfo().chipNum, c.chipNum);
        EXPECT_EQ(VyraVideoGetTermType(), c.termType);
        EXPECT_EQ(VyraVideoGetMasterCpuId(), c.master);
        EXPECT_EQ(VyraVideoGetSlaveCpuId(), c.slave);
        EXPECT_EQ(VyraVideoGetCpuId(), c.isMaster ? c.master : c.slave);
        EXPECT_EQ(VyraVideoGetByomSrCap(), c.byom);
        EXPECT_EQ(GetPreloadHwEncRes(), c.preload);
    }
}

TEST_F(DeviceInfoTest, TerminalFileFailures)
{
    EXPECT_NE(VyraVideoInitTerminalInfo(), 0);
    EXPECT_TRUE(Lines().Contains("Failed to open file: "));
    EXPECT_TRUE(Lines().Contains("Init terminal info failed."));
    for (const char *bad : {"<t>", "<t/>", ""}) {
        Lines().Clear();
        Terminal(bad);
        EXPECT_NE(VyraVideoInitTerminalInfo(), 0);
        EXPECT_TRUE(Lines().Contains("Init terminal info failed."));
    }
    EXPECT_TRUE(Lines().Contains("Load xml failed") || Lines().Contains("empty file, xml file!"));
}

TEST_F(DeviceInfoTest, ChipFileCopiesLimitsAndDuplicates)
{
    Chip("<in_port id=\"98\" count=\"3\"><support>true</support><port_type>4</port_type>"
         "<port_name>hdmi</port_name><chip_ownership>1</chip_ownership>"
         "<camctrl_cap index=\"4\"><ctrl_id>9</ctrl_id><port_name>com</port_name></camctrl_cap>"
         "<camctrl_cap index=\"5\"><ctrl_id>1</ctrl_id></camctrl_cap></in_port>"
         "<in_port id=\"3\" count=\"1\"><support>1</support><port_type>0</port_type></in_port>"
         "<in_port id=\"1\" count=\"1\"><support>1</support><port_type>1</port_type></in_port>"
         "<in_port id=\"1\" count=\"1\"><support>1</support><port_type>0</port_type>"
         "<camctrl_type>0</camctrl_type><camctrl_ptzf_cap>69905</camctrl_ptzf_cap>"
         "<group_name>" + std::string(40, 'g') + "</group_name></in_port>"
         "<in_port id=\"5\" count=\"1\"><support>1</support><camctrl_ptzf_cap>65809</camctrl_ptzf_cap>"
         "<chip_ownership>2</chip_ownership></in_port>"
         "<in_port id=\"6\" count=\"1\"><support>0</support><chip_ownership>0</chip_ownership></in_port>"
         "<out_port id=\"63\" count=\"3\"><support>1</support>"
         "<capability index=\"35\"><width>1920</width><isProgressive>1</isProgressive></capability>"
         "<capability index=\"36\"><width>1</width></capability>"
         "<capability index=\"0\"><isProgressive>2</isProgressive></capability></out_port>"
         "<out_port id=\"52\" count=\"1\"><support>1</support></out_port>");
    ASSERT_EQ(VyraVideoInitChipPortInfo(), 0);
    const VideoChipPortInfo *info = GetChipPortInfo();
    EXPECT_EQ(info->viPort[98].portId, 98u);
    EXPECT_EQ(info->viPort[99].portId, 99u);
    EXPECT_STREQ(info->viPort[99].portName, "hdmi");
    EXPECT_EQ(Lines().Count("Parse vi port[100] error."), 1u);
    EXPECT_EQ(Lines().Count("Parse vi port["), 1u);
    EXPECT_EQ(info->viPort[98].camCtrlCapNum, 1u);
    EXPECT_EQ(info->viPort[98].camCtrlCap[4].ctrlId, 9u);
    EXPECT_STREQ(info->viPort[98].camCtrlCap[4].portName, "com");
    EXPECT_TRUE(Lines().Contains("Invalid camCtrlCap index[5]."));
    // The later element for port 1 replaced the whole entry.
    EXPECT_EQ(info->viPort[1].portType, 0u);
    EXPECT_STREQ(info->viPort[1].groupName, "");
    EXPECT_TRUE(Lines().Contains("Invalid group_name[1]!"));
    EXPECT_EQ(info->voPort[63].capabilityNum, 2u);
    EXPECT_EQ(info->voPort[64].capability[35].width, 1920u);
    EXPECT_TRUE(info->voPort[64].capability[35].isProgressive);
    EXPECT_FALSE(info->voPort[63].capability[0].isProgressive);
    EXPECT_TRUE(Lines().Contains("Invalid capability index[36]."));
    EXPECT_EQ(Lines().Count("Parse vo port[65] error."), 1u);
    // The second chip element is never read.
    EXPECT_FALSE(info->viPort[7].support);
    // No virtual camera under the system root: port 52 is unsupported whatever the file says.
    EXPECT_FALSE(info->voPort[52].support);

    // Queries at their edges.
    EXPECT_EQ(JBXV_GetViPortByType(23), VIDEO_INVALID_VI_PORT);
    EXPECT_EQ(JBXV_GetViPortByType(0), 1u);
    EXPECT_EQ(JBXV_GetViPortByType(4), 98u);
    EXPECT_EQ(JBXV_GetViPortByType(22), VIDEO_INVALID_VI_PORT);
    EXPECT_EQ(JBXV_GetViPortType(100), VIDEO_INVALID_PORT_TYPE);
    EXPECT_TRUE(IsPtzfInnerCamera(1));
    EXPECT_FALSE(IsEptzInnerCamera(1));
    EXPECT_TRUE(IsEptzInnerCamera(5));
    EXPECT_FALSE(IsPtzfPort(5));
    EXPECT_EQ(JBXV_GetInnerCameraPtzCap(), VIDEO_PTZF_CAP);

    Terminal("<t><c isMaster=\"true\">7</c><c isMaster=\"false\">8</c></t>");
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    uint32_t cpu = 0;
    EXPECT_EQ(QueryCpuIdByPort(true, 6, &cpu), 0);  // unsupported, still answered
    EXPECT_EQ(cpu, 7u);
    EXPECT_EQ(QueryCpuIdByPort(true, 98, &cpu), 0);
    EXPECT_EQ(cpu, 8u);
    EXPECT_EQ(QueryCpuIdByPort(true, 5, &cpu), 1);
    EXPECT_TRUE(Lines().Contains("Invalid chipOwnership[2], isInput[1] engineNo[5]."));
    EXPECT_EQ(QueryCpuIdByPort(true, 100, &cpu), 1);
    EXPECT_TRUE(Lines().Contains("InEngNo[100] is out of range."));
    EXPECT_EQ(QueryCpuIdByPort(false, 65, &cpu), 1);
    EXPECT_TRUE(Lines().Contains("OutEngNo[65] is out of range."));
    CpuIdArrMgr list{};
    EXPECT_EQ(QueryChipIdByPort(true, 5, &list), 0);
    EXPECT_EQ(list.actualIndex, 2u);
    EXPECT_EQ(list.cpuId[0], 7u);
    EXPECT_EQ(list.cpuId[1], 8u);
    EXPECT_EQ(QueryChipIdByPort(true, 6, &list), 1);
    EXPECT_TRUE(Lines().Contains("InEngNo[6] is not surpport by current terminal."));
    EXPECT_EQ(QueryChipIdByPort(false, 52, &list), 1);
    EXPECT_TRUE(Lines().Contains("OutEngNo[52] is not surpport by current terminal."));
    uint32_t cpus[2] = {0, 0};
    EXPECT_EQ(JBXV_GetSlaveCtrlCpuList(cpus, 2), 2u);
    EXPECT_EQ(cpus[1], 8u);
    EXPECT_EQ(JBXV_GetSlaveCtrlCpuList(cpus, 1), 1u);
}

TEST_F(DeviceInfoTest, VirtualCameraPortFollowsTheVideoDevice)
{
    const std::string ports = "<out_port id=\"50\" count=\"3\"><support>0</support></out_port>";
    VideoDevice("video0", "Some Webcam");
    Chip(ports);
    ASSERT_EQ(VyraVideoInitChipPortInfo(), 0);
    EXPECT_FALSE(GetChipPortInfo()->voPort[52].support);
    EXPECT_FALSE(IsVirCamExist());

    VideoDevice("video7", VYRA_VDEV_CAMERA_LABEL);
    ASSERT_EQ(VyraVideoInitChipPortInfo(), 0);
    EXPECT_TRUE(GetChipPortInfo()->voPort[52].support);
    EXPECT_FALSE(GetChipPortInfo()->voPort[51].support);
    // Without port 52 in the file the slot stays unsupported.
    Chip("<out_port id=\"50\" count=\"2\"><support>1</support></out_port>");
    ASSERT_EQ(VyraVideoInitChipPortInfo(), 0);
    EXPECT_FALSE(GetChipPortInfo()->voPort[52].support);
    EXPECT_TRUE(GetChipPortInfo()->voPort[51].support);

    // The platform's virtual camera writing to a file is a virtual camera without any node.
    VideoDevice("video7", "Some Webcam");
    Chip(ports);
    setenv("VYRA_VCAM_BACKEND", "file:/dev/null", 1);
    ASSERT_EQ(VyraVideoInitChipPortInfo(), 0);
    EXPECT_TRUE(GetChipPortInfo()->voPort[52].support);
    unsetenv("VYRA_VCAM_BACKEND");
    ASSERT_EQ(VyraVideoInitChipPortInfo(), 0);
    EXPECT_FALSE(GetChipPortInfo()->voPort[52].support);
}

TEST_F(DeviceInfoTest, CpuListTextIsPerThread)
{
    Terminal("<t><c isMaster=\"true\">7</c><c isMaster=\"false\">8</c></t>");
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    EXPECT_STREQ(JBXV_CpuIdToStr(nullptr), "CpuId[0] = 0xFFFFFFFF ");
    CpuIdArrMgr three{};
    three.actualIndex = 3;
    EXPECT_STREQ(JBXV_CpuIdToStr(&three), "CpuId[0] = 0xFFFFFFFF ");
    EXPECT_TRUE(Lines().Contains("cpuIdArrMgr->actualIndex (3) exceeds the limit (cpuMaxNum + 1)(3)!"));

    auto run = [](uint32_t a, uint32_t b, std::string *bad) {
        CpuIdArrMgr l{};
        l.cpuId[0] = a;
        l.cpuId[1] = b;
        l.actualIndex = 2;
        std::string want = "CpuId[0] = " + std::to_string(a) + " CpuId[1] = " + std::to_string(b) + " ";
        for (int i = 0; i < 2000 && bad->empty(); ++i) {
            const char *text = JBXV_CpuIdToStr(&l);
            if (want != text) {
                *bad = text;
            }
        }
    };
    std::string badA, badB;
    std::thread ta(run, 1u, 2u, &badA);
    std::thread tb(run, 300u, 400u, &badB);
    ta.join();
    tb.join();
    EXPECT_EQ(badA, "");
    EXPECT_EQ(badB, "");
}

}  // namespace
