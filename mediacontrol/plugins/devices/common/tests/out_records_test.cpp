// The video-output port texts over engine records built byte by byte at their offsets, with the
// show-policy capabilities read from a capability file in a configuration folder of the test's.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media_capability.h"
#include "media_json.h"
#include "media_log_capture.h"
#include "video_out_records.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"

namespace {

class OutRecord {
public:
    OutRecord() : bytes_(2376, 0) {}
    OutRecord &U32(size_t at, uint32_t v)
    {
        std::memcpy(&bytes_[at], &v, 4);
        return *this;
    }
    OutRecord &U8(size_t at, uint8_t v)
    {
        bytes_[at] = v;
        return *this;
    }
    OutRecord &Text(size_t at, const std::string &s)
    {
        std::memcpy(&bytes_[at], s.data(), s.size());
        return *this;
    }
    const VyraVideoOutPortInfo &Record()
    {
        std::memcpy(&record_, bytes_.data(), sizeof record_);
        return record_;
    }

private:
    std::vector<uint8_t> bytes_;
    VyraVideoOutPortInfo record_;
};

MediaJson Parse(const std::string &text)
{
    MediaJson json;
    EXPECT_EQ(json.Deserialize(text), 0) << text;
    return json;
}

// The capability table is read once per process: only "secondary_show_aux" is on.
class OutRecords : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static vyra::test::ProgramTempDir *dir = new vyra::test::ProgramTempDir("devices_out_cap");
        const std::filesystem::path file = std::filesystem::path(dir->path()) / "mediacontrol/capability/capability.xml";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "<?xml version=\"1.0\"?>\n<caps>\n"
                                                 "<secondary_show_local_main capability=\"0\"/>\n"
                                                 "<secondary_show_aux capability=\"1\"/>\n</caps>\n";
        const std::string path = dir->path();
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(path.c_str(), static_cast<uint32_t>(path.size())), 0u);
        MediaCapabilityInit(0);
    }
};

OutRecord Full(uint32_t port)
{
    OutRecord r;
    r.U32(0, port).Text(4, "HDMI OUT").U32(68, 2).U8(73, 1).U32(76, 4).U32(80, 2).U32(84, 0);
    r.U8(94, 1).U8(95, 1).U32(96, 0x1160002).U32(100, 3840).U32(104, 2160).U32(108, 60).U8(112, 1);
    r.U32(136, 2).U32(140, 1920).U32(144, 1080).U32(148, 50).U8(160, 1).U32(164, 1280).U32(168, 720).U32(172, 30);
    r.U8(1004, 1).U32(1008, 0xFFFFFFFF).U32(1012, 1).Text(1016, "gamma").Text(1048, "1|2").U32(1080, 0xFFFFFFFD);
    return r;
}

TEST_F(OutRecords, PortDescriptionCarriesEveryFieldWithItsKind)
{
    OutRecord r = Full(1);
    MediaJson j = Parse(video_records::OutVideoInfo(r.Record()));
    EXPECT_EQ(j["videoPort"].AsUInt(), 1u);
    EXPECT_EQ(j["linkState"].AsInt(), 0);
    EXPECT_EQ(j["format"]["width"].AsUInt(), 3840u);
    EXPECT_EQ(j["format"]["height"].AsUInt(), 2160u);
    EXPECT_EQ(j["format"]["fps"].AsUInt(), 60u);
    EXPECT_TRUE(j["format"]["isProgressive"].AsBool());
    ASSERT_EQ(j["capbility"].Size(), 2);
    EXPECT_EQ(j["capbility"][0]["width"].AsUInt(), 1920u);
    EXPECT_EQ(j["capbility"][0]["fps"].AsUInt(), 50u);
    EXPECT_TRUE(j["capbility"][0]["isProgressive"].AsBool());
    EXPECT_EQ(j["capbility"][1]["height"].AsUInt(), 720u);
    EXPECT_FALSE(j["capbility"][1]["isProgressive"].AsBool());
    EXPECT_EQ(j["ctrlParamType"].AsInt64(), -1);
    EXPECT_EQ(j["ctrlParamNum"].AsUInt(), 1u);
    ASSERT_EQ(j["ctrlParam"].Size(), 1);
    EXPECT_EQ(j["ctrlParam"][0]["paramName"].AsString(), "gamma");
    EXPECT_EQ(j["ctrlParam"][0]["option"].AsString(), "1|2");
    EXPECT_EQ(j["ctrlParam"][0]["defaultValue"].AsInt64(), -3);
    EXPECT_EQ(j["deviceName"].AsString(), "HDMI OUT");
    EXPECT_EQ(j["mutexGroup"].AsUInt(), 0x1160002u);
    EXPECT_TRUE(j["isSlavePort"].AsBool());
    EXPECT_EQ(j["PCIEPort"].AsUInt(), 4u);
    EXPECT_TRUE(j["needNotify"].AsBool());
    EXPECT_TRUE(j["isSupportGUI"].AsBool());
    EXPECT_EQ(j["streamType"].AsInt(), 2);
    EXPECT_TRUE(j["isSupportDestroyHWC"].AsBool());
    EXPECT_TRUE(j["isSupportDisable"].AsBool());
    EXPECT_EQ(j["displayCap"].AsUInt(), 4u);

    // The resolution record holds the port, state, formats and control parameters alone.
    MediaJson res = Parse(video_records::OutResolutionInfo(r.Record()));
    EXPECT_EQ(res.GetMemberNames().size(), 7u);
    EXPECT_FALSE(res.IsMember("needNotify"));
}

TEST_F(OutRecords, VariantsOfPortStateCountsAndType)
{
    struct Case {
        const char *name;
        uint32_t port;
        uint32_t link;
        uint32_t portType;
        uint32_t capNum;
        uint32_t paramNum;
        int caps;    // -1: key absent
        int params;  // -1: key absent
        bool needNotify;
        uint32_t displayCap;
        size_t plugKeys;
    };
    const Case cases[] = {
        {"plugged, no lists", 3, 1, 2, 0, 0, -1, -1, true, 0, 2},
        {"capabilities capped", 2, 0, 10, 40, 25, 36, 20, false, 4, 7},
        {"no signal", 1, 3, 10, 36, 20, 36, 20, false, 4, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OutRecord r;
        r.U32(0, c.port).U32(84, c.link).U32(68, c.portType).U32(136, c.capNum).U32(1012, c.paramNum);
        for (uint32_t i = 0; i < 36; ++i) {
            r.U32(140 + 24 * i, 100 + i);
        }
        for (uint32_t i = 0; i < 20; ++i) {
            r.U32(1016 + 68 * i + 64, 200 + i);
        }
        MediaJson j = Parse(video_records::OutVideoInfo(r.Record()));
        if (c.caps < 0) {
            EXPECT_FALSE(j.IsMember("capbility"));
        } else {
            ASSERT_EQ(j["capbility"].Size(), c.caps);
            EXPECT_EQ(j["capbility"][c.caps - 1]["width"].AsUInt(), 100u + static_cast<uint32_t>(c.caps) - 1);
        }
        if (c.params < 0) {
            EXPECT_FALSE(j.IsMember("ctrlParam"));
        } else {
            ASSERT_EQ(j["ctrlParam"].Size(), c.params);
            EXPECT_EQ(j["ctrlParam"][c.params - 1]["defaultValue"].AsInt(), 200 + c.params - 1);
        }
        EXPECT_EQ(j["ctrlParamNum"].AsUInt(), c.paramNum);
        EXPECT_EQ(j["needNotify"].AsBool(), c.needNotify);
        EXPECT_EQ(j["displayCap"].AsUInt(), c.displayCap);
        MediaJson plug = Parse(video_records::OutPlugInfo(r.Record()));
        EXPECT_EQ(plug.GetMemberNames().size(), c.plugKeys);
        EXPECT_EQ(plug["linkState"].AsUInt(), c.link);
        EXPECT_EQ(plug["videoPort"].AsUInt(), c.port);
    }
}

TEST_F(OutRecords, NotificationsFromTheRegisteredPort)
{
    OutRecord r = Full(2);
    r.U32(84, 1);
    PortInfo port(0x1040200);
    port.UpdateDeviceInfo(video_records::OutVideoInfo(r.Record()));

    MediaJson plug = Parse(video_records::OutPluginNotifyInfo(0x1040200, &port));
    EXPECT_EQ(plug.GetMemberNames(), (std::vector<std::string>{"deviceId", "plugStatus"}));
    EXPECT_EQ(plug["plugStatus"].AsInt(), 1);
    MediaJson res = Parse(video_records::OutResolutionNotifyInfo(0x1040200, &port));
    EXPECT_EQ(res["deviceId"].AsUInt(), 0x1040200u);
    EXPECT_EQ(res["deviceName"].AsString(), "HDMI OUT");
    EXPECT_EQ(res["format"]["width"].AsUInt(), 3840u);
    EXPECT_EQ(res["format"]["fps"].AsUInt(), 60u);
    EXPECT_FALSE(res["format"].IsMember("isProgressive"));

    media_test::CaptureLog();
    EXPECT_EQ(video_records::OutPluginNotifyInfo(0x1040300, nullptr), "");
    EXPECT_TRUE(media_test::Log().Lines().empty());
    EXPECT_EQ(video_records::OutResolutionNotifyInfo(0x1040300, nullptr), "");
    EXPECT_EQ(media_test::Log().Lines(),
              std::vector<std::string>{media_test::Line(MediaLogger::ERROR, "SerializeResolutionNotifyInfo",
                                                        "MediaDeviceOut", "info is null ")});
}

} // namespace
