// The video-input port texts over engine records built byte by byte at their offsets, compared
// as parsed values, and a port description carried through the real PortInfo into the
// device-information record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media_json.h"
#include "video_in_records.h"

namespace {

// A 1376-byte input port record written at its byte offsets, independent of the struct.
class InRecord {
public:
    InRecord() : bytes_(1376, 0) {}
    InRecord &U32(size_t at, uint32_t v)
    {
        std::memcpy(&bytes_[at], &v, 4);
        return *this;
    }
    InRecord &U8(size_t at, uint8_t v)
    {
        bytes_[at] = v;
        return *this;
    }
    InRecord &Text(size_t at, const std::string &s)
    {
        std::memcpy(&bytes_[at], s.data(), s.size());
        return *this;
    }
    const VyraVideoInPortInfo &Record()
    {
        std::memcpy(&record_, bytes_.data(), sizeof record_);
        return record_;
    }

private:
    std::vector<uint8_t> bytes_;
    VyraVideoInPortInfo record_;
};

MediaJson Parse(const std::string &text)
{
    MediaJson json;
    EXPECT_EQ(json.Deserialize(text), 0) << text;
    return json;
}

// A full record: every field the texts read set to a distinct value.
InRecord Full()
{
    InRecord r;
    r.U32(0, 7).Text(4, "HDMI 1").U32(68, 9).U32(72, 3).U32(76, 2).U8(81, 1).U32(88, 5).U32(92, 1).U32(96, 2);
    r.U32(100, 0x1160001).Text(104, "room").U32(136, 1).U32(144, 0xFFFFFFFF).U32(148, 6);
    r.U8(154, 1).U8(156, 1).U8(157, 1).U8(158, 1).U8(166, 1).U32(176, 0x11).U32(180, 1920).U32(184, 1080);
    r.U32(188, 60).U32(192, 0xFFFFFFF6).U32(196, 20).U8(200, 1).U32(204, 2);
    r.U32(208, 0x300).U32(212, 0xFFFFFFFF).Text(216, "ptz a").U32(232, 0x301).U32(236, 4).Text(240, "ptz b");
    r.Text(328, "tif/in").U32(584, 12).U32(588, 0xFFFFFFFE).U32(592, 0x1234).U32(596, 0x5678).U32(600, 0x100);
    r.Text(604, "maker").Text(860, "cam").Text(1116, "SN1").U8(1372, 1);
    return r;
}

TEST(InRecords, PortDescriptionCarriesEveryFieldWithItsKind)
{
    InRecord r = Full();
    MediaJson j = Parse(video_records::InVideoInfo(r.Record()));
    EXPECT_EQ(j["videoPort"].AsUInt(), 7u);
    EXPECT_EQ(j["linkState"].AsInt(), 1);
    EXPECT_EQ(j["ptzfCap"].AsUInt(), 0x11u);
    EXPECT_EQ(j["deviceName"].AsString(), "HDMI 1");
    EXPECT_EQ(j["portLocation"].AsInt64(), -1);
    EXPECT_EQ(j["cameraId"].AsInt64(), -2);
    EXPECT_TRUE(j["isSupportExtendDisplay"].AsBool());
    EXPECT_EQ(j["format"]["width"].AsUInt(), 1920u);
    EXPECT_EQ(j["format"]["height"].AsUInt(), 1080u);
    EXPECT_EQ(j["format"]["fps"].AsUInt(), 60u);
    EXPECT_EQ(j["format"]["x"].AsInt64(), -10);
    EXPECT_EQ(j["format"]["y"].AsInt64(), 20);
    EXPECT_TRUE(j["format"]["isProgressive"].AsBool());
    EXPECT_EQ(j["colorSpace"].AsInt(), 2);
    EXPECT_EQ(j["cameraDeviceType"].AsUInt(), 2u);
    EXPECT_EQ(j["usbDevInfo"]["vid"].AsInt(), 0x1234);
    EXPECT_EQ(j["usbDevInfo"]["pid"].AsInt(), 0x5678);
    EXPECT_EQ(j["usbDevInfo"]["bcdDevice"].AsInt(), 0x100);
    EXPECT_EQ(j["usbDevInfo"]["manufacture"].AsString(), "maker");
    EXPECT_EQ(j["usbDevInfo"]["product"].AsString(), "cam");
    EXPECT_EQ(j["usbDevInfo"]["serialNumber"].AsString(), "SN1");
    EXPECT_EQ(j["tifInputId"].AsString(), "tif/in");
    EXPECT_EQ(j["tifPortId"].AsUInt(), 12u);
    EXPECT_EQ(j["groupName"].AsString(), "room");
    EXPECT_EQ(j["streamType"].AsInt(), 1);
    EXPECT_EQ(j["mutexGroup"].AsUInt(), 0x1160001u);
    EXPECT_TRUE(j["isSlavePort"].AsBool());
    EXPECT_TRUE(j["isSupportCursorCaptrue"].AsBool());
    EXPECT_EQ(j["PCIEPort"].AsUInt(), 5u);
    EXPECT_TRUE(j["needNotify"].AsBool());
    EXPECT_EQ(j["camCtrlPortType"].AsInt(), 2);
    EXPECT_TRUE(j["isSupportOpenness"].AsBool());
    EXPECT_EQ(j["camCtrlPortNum"].AsUInt(), 2u);
    EXPECT_TRUE(j["isSupportDisable"].AsBool());
    EXPECT_EQ(j["camModuleType"].AsInt(), 6);
    EXPECT_TRUE(j["isSupportPrivacyCover"].AsBool());
    EXPECT_EQ(j["videoPortType"].AsInt(), 3);
    ASSERT_TRUE(j["camCtrlPortCap"].IsArray());
    ASSERT_EQ(j["camCtrlPortCap"].Size(), 2);
    EXPECT_EQ(j["camCtrlPortCap"][0]["portId"].AsUInt(), 0x300u);
    EXPECT_EQ(j["camCtrlPortCap"][0]["camCtrlType"].AsInt64(), -1);
    EXPECT_EQ(j["camCtrlPortCap"][0]["portName"].AsString(), "ptz a");
    EXPECT_EQ(j["camCtrlPortCap"][1]["camCtrlType"].AsInt(), 4);
    EXPECT_EQ(j["camCtrlPortCap"][1]["portName"].AsString(), "ptz b");

    // The plug record is the first seven keys alone; the resolution record adds its own.
    MediaJson plug = Parse(video_records::InPlugInfo(r.Record()));
    EXPECT_EQ(plug.GetMemberNames().size(), 7u);
    EXPECT_EQ(plug["cameraId"].AsInt64(), -2);
    MediaJson res = Parse(video_records::InResolutionInfo(r.Record()));
    EXPECT_EQ(res.GetMemberNames().size(), 13u);
    EXPECT_FALSE(res.IsMember("needNotify"));
    EXPECT_FALSE(res.IsMember("camCtrlPortCap"));
}

TEST(InRecords, VariantsOfStatusPortTypeCountsAndFlags)
{
    struct Case {
        const char *name;
        uint32_t status;
        uint32_t portType;
        uint32_t camCtrlNum;
        int flagByte;  // -1: none set
        uint32_t width, height, fps;
        bool needNotify;
        int caps;  // -1: key absent
        int colorSpace;
    };
    const Case cases[] = {
        {"plugged", 1, 3, 0, 0, 1280, 720, 25, true, -1, 0},
        {"unsupported format", 2, 19, 1, 1, 3840, 2160, 30, false, 1, 1},
        {"no signal", 3, 3, 7, 3, 3840, 2160, 30, true, 5, 3},
        {"unplugged", 0, 19, 5, -1, 1280, 720, 25, false, 5, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InRecord r;
        r.U32(136, c.status).U32(72, c.portType).U32(204, c.camCtrlNum).U32(180, 1280).U32(184, 720).U32(188, 25);
        if (c.flagByte >= 0) {
            r.U8(164 + static_cast<size_t>(c.flagByte), 1);
            r.U8(167, 1);  // a later flag never wins over an earlier one
        }
        for (uint32_t i = 0; i < 5; ++i) {
            r.U32(208 + 24 * i, 0x100 + i);
        }
        MediaJson j = Parse(video_records::InVideoInfo(r.Record()));
        EXPECT_EQ(j["format"]["width"].AsUInt(), c.width);
        EXPECT_EQ(j["format"]["height"].AsUInt(), c.height);
        EXPECT_EQ(j["format"]["fps"].AsUInt(), c.fps);
        EXPECT_EQ(j["needNotify"].AsBool(), c.needNotify);
        EXPECT_EQ(j["colorSpace"].AsInt(), c.colorSpace);
        if (c.caps < 0) {
            EXPECT_FALSE(j.IsMember("camCtrlPortCap"));
        } else {
            ASSERT_EQ(j["camCtrlPortCap"].Size(), c.caps);
            EXPECT_EQ(j["camCtrlPortCap"][c.caps - 1]["portId"].AsUInt(), 0x100u + static_cast<uint32_t>(c.caps) - 1);
        }
        // The record's own count is reported as the engine gave it.
        EXPECT_EQ(j["camCtrlPortNum"].AsUInt(), c.camCtrlNum);
    }
}

TEST(InRecords, TextFieldsEndAtTheirFieldWithoutATerminator)
{
    InRecord r;
    r.Text(4, std::string(64, 'n')).U32(68, 0x41414141);  // "AAAA" right behind the name
    r.Text(104, std::string(32, 'g')).U32(136, 0x31);     // would read as "1" behind the group
    r.Text(1116, std::string(256, 's')).U8(1372, 0x7A);
    r.Text(208 + 8, std::string(16, 'p')).U32(204, 1);
    MediaJson j = Parse(video_records::InVideoInfo(r.Record()));
    EXPECT_EQ(j["deviceName"].AsString(), std::string(64, 'n'));
    EXPECT_EQ(j["groupName"].AsString(), std::string(32, 'g'));
    EXPECT_EQ(j["usbDevInfo"]["serialNumber"].AsString(), std::string(256, 's'));
    EXPECT_EQ(j["camCtrlPortCap"][0]["portName"].AsString(), std::string(16, 'p'));
}

TEST(InRecords, PortDescriptionThroughThePortBecomesTheDeviceInformation)
{
    InRecord r = Full();
    const unsigned deviceId = 0x1190000u | (7u << 8);
    PortInfo port(deviceId);
    port.UpdateDeviceInfo(video_records::InVideoInfo(r.Record()));

    MediaJson info = Parse(video_records::InDeviceInfo(deviceId, &port));
    EXPECT_EQ(info["deviceId"].AsUInt(), deviceId);
    EXPECT_EQ(info["deviceType"].AsInt(), 0x1190000);
    EXPECT_EQ(info["deviceName"].AsString(), "HDMI 1");
    EXPECT_EQ(info["videoPortId"].AsUInt(), 7u);
    EXPECT_EQ(info["plugStatus"].AsInt(), 1);
    EXPECT_EQ(info["mainAuxType"].AsInt(), 1);
    EXPECT_EQ(info["camCtrlPortType"].AsInt(), 2);
    EXPECT_TRUE(info["isSupportOpenness"].AsBool());
    EXPECT_TRUE(info["isSupportDisable"].AsBool());
    EXPECT_EQ(info["ptzfCap"].AsUInt(), 0x11u);
    EXPECT_EQ(info["framingCap"].AsInt(), 1);
    EXPECT_EQ(info["groupName"].AsString(), "room");
    EXPECT_EQ(info["format"]["width"].AsUInt(), 1920u);
    EXPECT_EQ(info["format"]["height"].AsUInt(), 1080u);
    EXPECT_EQ(info["format"]["fps"].AsUInt(), 60u);
    EXPECT_TRUE(info["format"]["isProgressive"].AsBool());
    EXPECT_EQ(info["cameraDeviceType"].AsUInt(), 2u);
    EXPECT_EQ(info["videoPortType"].AsUInt(), 3u);
    EXPECT_EQ(info["usbDeviceInfo"]["vid"].AsInt(), 0x1234);
    EXPECT_EQ(info["usbDeviceInfo"]["serialNumber"].AsString(), "SN1");
    EXPECT_FALSE(info.IsMember("usbDevInfo"));
    EXPECT_EQ(info["portLocation"].AsInt64(), -1);
    EXPECT_EQ(info["tifInputId"].AsString(), "tif/in");
    EXPECT_EQ(info["tifPortId"].AsUInt(), 12u);
    EXPECT_EQ(info["cameraId"].AsInt64(), -2);

    MediaJson plug = Parse(video_records::InPluginNotifyInfo(deviceId, &port));
    EXPECT_EQ(plug.GetMemberNames().size(), 5u);
    EXPECT_EQ(plug["deviceId"].AsUInt(), deviceId);
    EXPECT_EQ(plug["plugStatus"].AsInt(), 1);
    EXPECT_EQ(plug["mainAuxType"].AsInt(), 1);
    EXPECT_EQ(plug["portLocation"].AsInt64(), -1);

    MediaJson res = Parse(video_records::InResolutionNotifyInfo(deviceId, &port));
    EXPECT_EQ(res["format"]["posY"].AsUInt(), 20u);
    EXPECT_EQ(res["format"]["width"].AsUInt(), 1920u);
    EXPECT_EQ(res["tifPortId"].AsUInt(), 12u);
    EXPECT_FALSE(res.IsMember("cameraId"));
}

TEST(InRecords, WithoutAPortTheTextsAreEmpty)
{
    EXPECT_EQ(video_records::InDeviceInfo(0x1190100, nullptr), "");
    EXPECT_EQ(video_records::InPluginNotifyInfo(0x1190100, nullptr), "");
    EXPECT_EQ(video_records::InResolutionNotifyInfo(0x1190100, nullptr), "");
}

} // namespace
