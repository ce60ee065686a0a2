// Mirroring's side of the capability exchange: the device's mirror encode list lowering this
// computer's mirror decode capability, its copy into the mirror block and its report to the
// application (event 302), the device's mirror flags of 40004, and its status notice 42001
// through the real receive path (event 204).
#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "conference_family.h"
#include "mirror_cast.h"
#include "share_internal.h"
#include "share_media_seams.h"
#include "share_records.h"
#include "share_test_support.h"

namespace sharetest {
namespace {

using projtest::SawLine;

struct Entry {
    uint32_t codec, profile, level, width, height, fps, bandwidth, fec;
};

std::string EntryJson(const Entry &e)
{
    return "{\"codecType\":" + std::to_string(e.codec) + ",\"profile\":" + std::to_string(e.profile) +
           ",\"level\":" + std::to_string(e.level) + ",\"maxResolution\":{\"width\":" + std::to_string(e.width) +
           ",\"height\":" + std::to_string(e.height) + "},\"frameRate\":" + std::to_string(e.fps) +
           ",\"bandWidth\":" + std::to_string(e.bandwidth) + ",\"fecs\":" + std::to_string(e.fec) + "}";
}

std::string MediaCaps(const std::vector<Entry> &list)
{
    std::string entries;
    for (const Entry &e : list) {
        entries += (entries.empty() ? "" : ",") + EntryJson(e);
    }
    return "{\"rootType\":\"MediaCaps\",\"commonCaps\":{\"castAuthValue\":3},\"mirrorProjection\":"
           "{\"videoEncodeCaps\":[" + entries + "]}}";
}

ProjectionMirrorCaps Caps(uint32_t codec, uint32_t profile, uint32_t level, uint32_t w, uint32_t h, uint32_t fps,
                          uint32_t bw, uint32_t fec)
{
    return ProjectionMirrorCaps{codec, profile, level, w, h, fps, bw, fec};
}

bool Same(const ProjectionMirrorCaps &a, const ProjectionMirrorCaps &b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

std::string Text(const ProjectionMirrorCaps &c)
{
    return std::to_string(c.codec) + "/" + std::to_string(c.profile) + "/" + std::to_string(c.level) + " " +
           std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.frameRate) + " bw " +
           std::to_string(c.bandwidth) + " fec " + std::to_string(c.fec);
}

constexpr Entry k720{1, 66, 150, 1280, 720, 25, 2048, 1};
constexpr Entry k1080{2, 77, 200, 1920, 1080, 60, 3000, 3};
constexpr Entry k4K{1, 100, 400, 3840, 2160, 30, 8192, 2};

class MirrorCaps : public ShareTest {
protected:
    void TearDown() override
    {
        ProjectionClientGetTcpClientGlbMngr()->support4K.store(0u);
        ShareTest::TearDown();
    }
    // The device's list through the parser of 31005, then the reset and the lowering.
    static ProjectionMirrorCaps Negotiate(const std::vector<Entry> &list, bool fourK)
    {
        ProjectionClientGetTcpClientGlbMngr()->support4K.store(fourK ? 1u : 0u);
        const std::string text = MediaCaps(list);
        MediaCapRecord rec;
        EXPECT_EQ(CapsParseMediaCaps(text.c_str(), static_cast<uint32_t>(text.size()), &rec), CAPS_PARSE_OK);
        ProjectionClientInitCapabilities();
        MirrorCastCapabilities(rec);
        return ProjectionClientGetMirrorDecodeCaps();
    }
};

TEST_F(MirrorCaps, TheLastValidPairOfTheDevicesListDecides)
{
    const struct {
        const char *name;
        std::vector<Entry> list;
        bool fourK;
        ProjectionMirrorCaps want;
    } cases[] = {
        // Ascending sizes: the 4K entry is chosen, not smaller than 1920 x 1080, so only the level
        // moves (the 1080p entry's level is below the local 301).
        {"ascending, 1080p client", {k720, k1080, k4K}, false, Caps(1, 100, 400, 1920, 1080, 30, 4096, 2)},
        {"ascending, 4K client", {k720, k1080, k4K}, true, Caps(1, 100, 400, 3840, 2160, 30, 4096, 2)},
        // {1080p, 720p} on a 4K client: the only pair chooses its larger entry 0, smaller than 4K:
        // size, codec, profile, bandwidth and FEC come from it, the frame rate stays.
        {"descending, 4K client", {k1080, k720}, true, Caps(2, 77, 200, 1920, 1080, 30, 3000, 3)},
        // A level of 0 breaks the pair it starts, not the one it ends.
        {"level 0 in the middle", {k720, Entry{2, 77, 0, 1920, 1080, 60, 3000, 3}, k4K}, false,
         Caps(1, 100, 0, 1920, 1080, 30, 4096, 2)},
        {"level 0 at the start", {Entry{2, 77, 0, 1280, 720, 25, 2048, 1}, k1080, k4K}, true,
         Caps(1, 100, 400, 3840, 2160, 30, 4096, 2)},
        // One entry makes no pair: entry 0 is the choice.
        {"one smaller entry", {k720}, false, Caps(1, 66, 150, 1280, 720, 30, 2048, 1)},
        {"one larger entry", {k4K}, false, Caps(1, 100, 301, 1920, 1080, 30, 4096, 2)},
        // Without entries the reset capability stands (an empty entry is no capability).
        {"an empty list", {}, false, Caps(1, 100, 301, 1920, 1080, 30, 4096, 2)},
        {"an empty list, 4K client", {}, true, Caps(1, 100, 301, 3840, 2160, 30, 4096, 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectionMirrorCaps got = Negotiate(c.list, c.fourK);
        EXPECT_TRUE(Same(got, c.want)) << Text(got) << " want " << Text(c.want);
    }
}

TEST_F(MirrorCaps, TheEncodeListTakesTypedMembersOfItsFirstEightEntries)
{
    std::string list;
    for (uint32_t i = 0; i < 10u; ++i) {
        list += (i ? "," : "") + EntryJson(Entry{i, 1, 2, 100 + i, 10, 30, 1000, 1});
    }
    const std::string text = "{\"commonCaps\":{},\"mirrorProjection\":{\"videoEncodeCaps\":[" + list +
                             ",{\"codecType\":\"1\",\"level\":-3,\"maxResolution\":[640,480],\"fecs\":null}]}}";
    MediaCapRecord rec;
    ASSERT_EQ(CapsParseMediaCaps(text.c_str(), static_cast<uint32_t>(text.size()), &rec), CAPS_PARSE_OK);
    EXPECT_EQ(rec.hasMirrorCaps, 1u);
    for (uint32_t i = 0; i < CAPS_VIDEO_ENTRIES; ++i) {
        EXPECT_EQ(rec.mirrorEncode[i].codecType, i);
        EXPECT_EQ(rec.mirrorEncode[i].width, 100u + i);
    }
    // Wrong types leave the cleared record's zeros.
    const std::string bad = "{\"commonCaps\":{},\"mirrorProjection\":{\"videoEncodeCaps\":[{\"codecType\":\"1\","
                            "\"level\":-3,\"maxResolution\":[640,480],\"fecs\":null,\"frameRate\":30}]}}";
    ASSERT_EQ(CapsParseMediaCaps(bad.c_str(), static_cast<uint32_t>(bad.size()), &rec), CAPS_PARSE_OK);
    EXPECT_EQ(rec.mirrorEncode[0].codecType, 0u);
    EXPECT_EQ(rec.mirrorEncode[0].level, 0u);
    EXPECT_EQ(rec.mirrorEncode[0].width, 0u);
    EXPECT_EQ(rec.mirrorEncode[0].fecs, 0u);
    EXPECT_EQ(rec.mirrorEncode[0].frameRate, 30u);
    // Not an array: nothing.
    const std::string none = "{\"commonCaps\":{},\"mirrorProjection\":{\"videoEncodeCaps\":{\"codecType\":1}}}";
    ASSERT_EQ(CapsParseMediaCaps(none.c_str(), static_cast<uint32_t>(none.size()), &rec), CAPS_PARSE_OK);
    EXPECT_EQ(rec.mirrorEncode[0].codecType, 0u);
}

// Event 302: nothing before 31005 was handled, an empty body while the capabilities are not
// valid, else the 32 bytes. The handler reports before it marks 31005 handled, so the
// connection's first 31005 reports nothing and a later one (or a mirror request) does.
TEST_F(MirrorCaps, TheReportFollowsTheDevicesAnswer)
{
    projtest::ExpectDataLen(CORVALINK_ON_MEDIA_CAPABILITY_RESULT, MIRROR_DECODE_CAPS_LEN);
    ProjectionClientSyncMediaCaps();
    projtest::NotifyBarrier();
    EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_MEDIA_CAPABILITY_RESULT).empty());
    EXPECT_TRUE(SawLine("getMediaCapabilityCallBack is null!"));

    const std::string text = MediaCaps({k1080, k720});
    ProjectionClientGetTcpClientGlbMngr()->support4K.store(1u);
    ASSERT_EQ(CapsOnMediaCaps(reinterpret_cast<const uint8_t *>(text.c_str()), uint32_t(text.size() + 1u), 0u, 0u),
              0u);
    projtest::NotifyBarrier();
    EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_MEDIA_CAPABILITY_RESULT).empty()) << "the first 31005";
    ASSERT_EQ(CapsOnMediaCaps(reinterpret_cast<const uint8_t *>(text.c_str()), uint32_t(text.size() + 1u), 0u, 0u),
              0u);
    projtest::NotifyBarrier();
    std::vector<projtest::Event> got = projtest::EventsWithId(CORVALINK_ON_MEDIA_CAPABILITY_RESULT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].p2, MIRROR_DECODE_CAPS_LEN);
    ASSERT_EQ(got[0].data.size(), size_t{MIRROR_DECODE_CAPS_LEN});
    ProjectionMirrorCaps body;
    std::memcpy(&body, got[0].data.data(), sizeof(body));
    EXPECT_TRUE(Same(body, Caps(2, 77, 200, 1920, 1080, 30, 3000, 3))) << Text(body);

    projtest::ClearEvents();
    ProjectionClientSetMirrorCapsValid(0u);
    ProjectionClientSyncMediaCaps();
    projtest::NotifyBarrier();
    got = projtest::EventsWithId(CORVALINK_ON_MEDIA_CAPABILITY_RESULT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].p2, 0u);
    EXPECT_FALSE(got[0].hasData) << "no body while the capabilities are not valid";
}

// A device whose 31005 names no mirror encode list is asked for what the client itself decodes:
// never for what an earlier device's list lowered it to, nor for a 0x0 picture at profile 0,
// which no decoder stream opens. Nothing is reported for it (there are no mirror capabilities).
TEST_F(MirrorCaps, ADeviceNamingNoMirrorCapabilitiesIsAskedForTheClientsOwn)
{
    const std::string lowering = MediaCaps({k720});
    const std::string none = "{\"rootType\":\"MediaCaps\",\"commonCaps\":{\"castAuthValue\":3}}";
    for (const bool fourK : {false, true}) {
        SCOPED_TRACE(fourK ? "4K client" : "1080p client");
        ProjectionClientGetTcpClientGlbMngr()->support4K.store(fourK ? 1u : 0u);
        ASSERT_EQ(CapsOnMediaCaps(reinterpret_cast<const uint8_t *>(lowering.c_str()),
                                  uint32_t(lowering.size() + 1u), 0u, 0u),
                  0u);
        ASSERT_TRUE(Same(ProjectionClientGetMirrorDecodeCaps(), Caps(1, 66, 150, 1280, 720, 30, 2048, 1)))
            << Text(ProjectionClientGetMirrorDecodeCaps());
        projtest::NotifyBarrier();
        projtest::ClearEvents();
        ASSERT_EQ(CapsOnMediaCaps(reinterpret_cast<const uint8_t *>(none.c_str()), uint32_t(none.size() + 1u), 0u, 0u),
                  0u);
        const ProjectionMirrorCaps own = fourK ? Caps(1, 100, 301, 3840, 2160, 30, 4096, 2)
                                               : Caps(1, 100, 301, 1920, 1080, 30, 4096, 2);
        EXPECT_TRUE(Same(ProjectionClientGetMirrorDecodeCaps(), own)) << Text(ProjectionClientGetMirrorDecodeCaps());
        projtest::NotifyBarrier();
        EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_MEDIA_CAPABILITY_RESULT).empty());
        // The mirror request's decoder channel then asks for a picture a decoder opens.
        ASSERT_EQ(AirCM_SetMirrorCastCommonCaps(), 0u);
        ASSERT_TRUE(ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
            EXPECT_EQ(b.decoder.profile, 100u);
            EXPECT_EQ(b.decoder.width, own.width);
            EXPECT_EQ(b.decoder.height, own.height);
            EXPECT_EQ(b.decoder.maxBandwidth, 4096u);
        }));
    }
}

// The device's mirror flags of 40004 ("controlCap"."mirrorProjection").
TEST_F(MirrorCaps, TheDevicesMirrorFlagsFillTheCapabilityRecord)
{
    const struct {
        const char *controlCap;
        uint32_t support, status, multi, annotate;
    } cases[] = {
        {R"({"mirrorProjection":{"status":2,"isSupport":1,"isSupportAnnotate":1,"supportMultiDetection":1}})", 1, 1,
         1, 1},
        {R"({"mirrorProjection":{"status":0,"isSupport":0,"isSupportAnnotate":2,"supportMultiDetection":0}})", 0, 0,
         0, 0},
        // Missing or mistyped members: the support stays, the status counts 0, the two flags clear.
        {R"({"mirrorProjection":{}})", 7, 0, 0, 0},
        {R"({"mirrorProjection":{"status":"1","isSupport":-1,"isSupportAnnotate":true}})", 7, 0, 0, 0},
        // No mirror block: nothing changes.
        {R"({"BYOM":{"status":1}})", 7, 7, 7, 7},
        {R"({"mirrorProjection":null})", 7, 7, 7, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.controlCap);
        Json::Value control;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        ASSERT_TRUE(reader->parse(c.controlCap, c.controlCap + std::strlen(c.controlCap), &control, &errors));
        uint32_t imageCtl[2] = {7u, 7u};
        uint32_t multi = 7u;
        uint32_t annotate = 7u;
        ProjectionClientParseMirrorProjectionCaps(control, imageCtl, &multi, &annotate);
        EXPECT_EQ(imageCtl[0], c.support);
        EXPECT_EQ(imageCtl[1], c.status);
        EXPECT_EQ(multi, c.multi);
        EXPECT_EQ(annotate, c.annotate);
    }
}

// The mirror block the media service's start made: the decoder channel takes the negotiated
// capability.
TEST_F(MirrorCaps, TheDecoderChannelTakesTheNegotiatedCapability)
{
    MirrorDecodeChannel before{};
    ASSERT_TRUE(ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
        EXPECT_EQ(b.size, uint32_t(sizeof(MirrorBasic)));
        before = b.decoder;
    }));
    EXPECT_EQ(before.streamId, 0xFFFFFFFFu);
    EXPECT_EQ(before.deviceId, 0xFFFFFFFFu);
    EXPECT_EQ(before.protocolClass, 1u);
    EXPECT_EQ(before.payloadCount, 127u);
    (void)Negotiate({k1080, k720}, true);
    ASSERT_EQ(AirCM_SetMirrorCastCommonCaps(), 0u);
    ASSERT_TRUE(ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
        EXPECT_EQ(b.decoder.protocol, 1u);
        EXPECT_EQ(b.decoder.profile, 77u);
        EXPECT_EQ(b.decoder.level, 200u);
        EXPECT_EQ(b.decoder.width, 1920u);
        EXPECT_EQ(b.decoder.height, 1080u);
        EXPECT_EQ(b.decoder.frameRate, 30u);
        EXPECT_EQ(b.decoder.maxBandwidth, 3000u);
        EXPECT_EQ(b.decoder.dataRate, 3000u);
        EXPECT_EQ(b.decoder.payloadCount, 1u);
        EXPECT_EQ(b.decoder.streamId, 0xFFFFFFFFu) << "no stream yet";
    }));
    MirrorCastBlockFree();
    EXPECT_EQ(AirCM_SetMirrorCastCommonCaps(), 1u);
    EXPECT_TRUE(SawLine("mirrorcastBasic or proClientCfg is null"));
    ASSERT_EQ(MirrorCastBlockInit(), 0u);
}

class DeviceStatus : public ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        projtest::ExpectDataLen(CORVALINK_ON_MIRROR_CONTROL_STATUS_NOTIFY, sizeof(CorvalinkMirrorStatus));
        projtest::ClearEvents();
    }
    // The notice through the control channel's receive path; the status the application got.
    static std::vector<CorvalinkMirrorStatus> Notice(const std::string &json)
    {
        FeedJson(PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS, json);
        projtest::NotifyBarrier();
        std::vector<CorvalinkMirrorStatus> out;
        for (const projtest::Event &e : projtest::EventsWithId(CORVALINK_ON_MIRROR_CONTROL_STATUS_NOTIFY)) {
            EXPECT_EQ(e.p2, uint32_t(sizeof(CorvalinkMirrorStatus)));
            CorvalinkMirrorStatus s;
            EXPECT_EQ(e.data.size(), sizeof(s));
            std::memcpy(&s, e.data.data(), std::min(e.data.size(), sizeof(s)));
            out.push_back(s);
        }
        projtest::ClearEvents();
        return out;
    }
};

TEST_F(DeviceStatus, TheNoticeFillsTheStatusRecordTheToolBarsFollow)
{
    std::vector<CorvalinkMirrorStatus> got =
        Notice(R"({"camera":1,"mic":2,"volume":30,"brightness":70,"screenInfo":{"screenNum":2,)"
               R"("mirrorProjectScreen":1,"screen":[{"index":5,"property":1},{"index":6}]},"annotationState":1,)"
               R"("screenshotState":1,"homePageState":0,"rollbackState":3})");
    ASSERT_EQ(got.size(), 1u);
    const CorvalinkMirrorStatus &a = got[0];
    EXPECT_EQ(a.cameraMute, 1);
    EXPECT_EQ(a.micMute, 2);
    EXPECT_EQ(a.volume, 30);
    EXPECT_EQ(a.brightness, 70);
    EXPECT_EQ(a.screenNum, 2);
    EXPECT_EQ(a.mirrorProjectScreen, 1);
    EXPECT_EQ(a.screens[0].index, 5);
    EXPECT_EQ(a.screens[0].property, 1);
    EXPECT_EQ(a.screens[1].index, 6);
    EXPECT_EQ(a.screens[1].property, 1) << "a missing member keeps the entry before it";
    EXPECT_EQ(a.annotationState, 1);
    EXPECT_EQ(a.screenShotState, 1);
    EXPECT_EQ(a.homePageState, 0);
    EXPECT_EQ(a.rollBackState, 0) << "on only for 1";

    // Missing keys: the device values stay, the count and the two states clear, the buttons on.
    got = Notice("{}");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].cameraMute, 1);
    EXPECT_EQ(got[0].volume, 30);
    EXPECT_EQ(got[0].screenNum, 0);
    EXPECT_EQ(got[0].mirrorProjectScreen, 1);
    EXPECT_EQ(got[0].screens[0].index, 5) << "the pairs stay";
    EXPECT_EQ(got[0].annotationState, 0);
    EXPECT_EQ(got[0].screenShotState, 0);
    EXPECT_EQ(got[0].homePageState, 1);
    EXPECT_EQ(got[0].rollBackState, 1);

    // Forty screens: the count as told, thirty-two pairs kept.
    std::string screens;
    for (int i = 0; i < 40; ++i) {
        screens += (i ? "," : "") + std::string("{\"index\":") + std::to_string(100 + i) + ",\"property\":" +
                   std::to_string(i) + "}";
    }
    got = Notice("{\"screenInfo\":{\"screenNum\":40,\"screen\":[" + screens + "]}}");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].screenNum, 40);
    EXPECT_EQ(got[0].screens[31].index, 131);
    EXPECT_EQ(got[0].screens[31].property, 31);
    ProjectionClientWithMirrorBlock([](MirrorBasic &b) {
        EXPECT_EQ(b.status.touchState, 0u) << "nothing past the pairs is written";
        EXPECT_EQ(b.status.homePageState, 1u);
    });
    // A count above the list: the pairs listed.
    got = Notice(R"({"screenInfo":{"screenNum":3,"screen":[{"index":9,"property":9}]}})");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].screens[0].index, 9);
    EXPECT_EQ(got[0].screens[1].index, 101) << "not listed: the earlier value";
}

TEST_F(DeviceStatus, UnreadableNoticesAndAMissingBlockReportNothing)
{
    const struct {
        const char *json;
        const char *line;
    } cases[] = {
        {"[1]", "json root is not object"},
        {"{broken", "json parse failed"},
        {R"({"camera":"on"} tail)", "json parse failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        projtest::ClearLines();
        EXPECT_TRUE(Notice(c.json).empty());
        EXPECT_TRUE(SawLine(c.line));
    }
    MirrorCastBlockFree();
    projtest::ClearLines();
    EXPECT_TRUE(Notice(R"({"camera":1})").empty());
    EXPECT_TRUE(SawLine("json string is null"));
    ASSERT_EQ(MirrorCastBlockInit(), 0u);
    EXPECT_EQ(Notice(R"({"camera":1})").size(), 1u);
}

// The device's tool-bar notices (42000): each stored in the status record and told to the
// application; a missing value is told as 0, and stored as 0 only for the two buttons.
TEST_F(DeviceStatus, ToolBarNoticesAreStoredAndTold)
{
    ProjectionClientWithMirrorBlock([](MirrorBasic &b) {
        b.status.touchState = 7u;
        b.status.brightness = 7u;
        b.status.mirrorProjectScreen = 7u;
        b.status.annotationState = 7u;
        b.status.screenshotState = 7u;
    });
    const struct {
        const char *json;
        uint32_t event;       // 0: none
        uint32_t value;       // p1, or the tool bar's "isValid"
        const char *button;   // the tool bar's button, for event 209
        uint32_t MirrorStatusRecord::*field;
        uint32_t stored;
    } cases[] = {
        {R"({"cmdID":0,"reverseState":1})", 209u, 1u, "touchButton", &MirrorStatusRecord::touchState, 1u},
        {R"({"cmdID":0})", 209u, 0u, "touchButton", &MirrorStatusRecord::touchState, 1u},
        {R"({"cmdID":1})", 209u, 0u, "homeButton", &MirrorStatusRecord::homePageState, 0u},
        {R"({"cmdID":1,"homePageState":1})", 209u, 1u, "homeButton", &MirrorStatusRecord::homePageState, 1u},
        {R"({"cmdID":2,"rollbackState":"1"})", 209u, 0u, "backButton", &MirrorStatusRecord::rollbackState, 0u},
        {R"({"cmdID":3,"brightness":55})", 206u, 55u, nullptr, &MirrorStatusRecord::brightness, 55u},
        {R"({"cmdID":3,"brightness":-1})", 206u, 0u, nullptr, &MirrorStatusRecord::brightness, 55u},
        {R"({"cmdID":4,"screenIndex":2})", 205u, 2u, nullptr, &MirrorStatusRecord::mirrorProjectScreen, 2u},
        {R"({"cmdID":5,"annotationState":1})", 207u, 1u, nullptr, &MirrorStatusRecord::annotationState, 1u},
        {R"({"cmdID":6,"screenshotState":0})", 208u, 0u, nullptr, &MirrorStatusRecord::screenshotState, 0u},
        {R"({"cmdID":7,"screenshotState":1})", 0u, 0u, nullptr, &MirrorStatusRecord::screenshotState, 0u},
        {R"({"cmdID":"6","screenshotState":1})", 0u, 0u, nullptr, &MirrorStatusRecord::screenshotState, 0u},
        {R"({"screenshotState":1})", 0u, 0u, nullptr, &MirrorStatusRecord::screenshotState, 0u},
        {R"({"cmdID":6,"screenshotState":1} x)", 0u, 0u, nullptr, &MirrorStatusRecord::screenshotState, 0u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        projtest::ClearEvents();
        FeedJson(PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE, c.json);
        projtest::NotifyBarrier();
        std::vector<projtest::Event> told;
        for (const projtest::Event &e : projtest::Events()) {
            if (e.id >= 205u && e.id <= 209u) {
                told.push_back(e);
            }
        }
        if (c.event == 0u) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].id, c.event);
            if (c.event == 209u) {
                const std::string text = projtest::DataText(told[0]);
                EXPECT_EQ(told[0].p2, uint32_t(text.size() + 1u)) << "the text with its zero";
                Json::Value doc;
                Json::CharReaderBuilder builder;
                std::string errors;
                std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
                ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &doc, &errors)) << text;
                EXPECT_EQ(doc["toolBarStatus"][c.button]["isValid"].asUInt(), c.value) << text;
                EXPECT_EQ(doc["toolBarStatus"].size(), 1u);
            } else {
                EXPECT_EQ(told[0].p1, c.value);
            }
        }
        uint32_t stored = 0u;
        ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { stored = b.status.*c.field; });
        EXPECT_EQ(stored, c.stored);
    }
}

// The user's controls of a running mirror: each internal request goes to the device as 45000 with
// the compact JSON and no terminating zero; bad bodies and a view-only mirror send nothing, and
// a refused request reports its error code.
TEST_F(DeviceStatus, MirrorControlsGoToTheDeviceAs45000)
{
    projtest::ExpectDataLen(CORVALINK_ON_ERROR_NOTIFY, 0u);
    auto le = [](uint32_t v) {
        Bytes b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    Bytes touch(32, 0);
    const uint32_t w = 1280u, h = 720u, eventTime = 1000u, downTime = 900u;
    const int32_t action = 1;
    const float x = 10.5f, y = 20.25f;
    std::memcpy(&touch[0], &w, 4);
    std::memcpy(&touch[4], &h, 4);
    std::memcpy(&touch[8], &action, 4);
    std::memcpy(&touch[12], &x, 4);
    std::memcpy(&touch[16], &y, 4);
    std::memcpy(&touch[20], &eventTime, 4);
    std::memcpy(&touch[24], &downTime, 4);
    Mngr()->byom.flags.store(BYOM_FLAG_CAMERA | BYOM_FLAG_SPEAKER | 0x100u);
    const struct {
        const char *name;
        uint32_t id;
        Bytes body;
        uint32_t mirrorType;
        const char *sent;  // the 45000 document, or null
        uint32_t error;    // the error event's code, 0 for none
    } cases[] = {
        {"touch", PROJECTION_MSG_MIRROR_TOUCH, touch, 1u,
         R"({"cmdID":0,"viewSize":{"width":1280,"height":720},"position":{"x":10.5,"y":20.25},"action":1,)"
         R"("eventTime":1000,"downTime":900})",
         0u},
        {"touch without its record", PROJECTION_MSG_MIRROR_TOUCH, Bytes(31, 0), 1u, nullptr, 417u},
        {"switch screen", PROJECTION_MSG_MIRROR_SWITCH_SCREEN, le(2u), 1u, R"({"cmdID":4,"screenIndex":2})", 0u},
        {"switch screen, view only", PROJECTION_MSG_MIRROR_SWITCH_SCREEN, le(2u), 2u, nullptr, 0u},
        {"switch screen without an index", PROJECTION_MSG_MIRROR_SWITCH_SCREEN, {}, 1u, nullptr, 400u},
        {"rollback", PROJECTION_MSG_MIRROR_ROLLBACK, {}, 1u, R"({"cmdID":2})", 0u},
        {"home page", PROJECTION_MSG_MIRROR_HOME, {}, 1u, R"({"cmdID":1})", 0u},
        {"brightness", PROJECTION_MSG_BRIGHTNESS, le(60u), 1u, R"({"cmdID":3,"brightness":60})", 0u},
        {"brightness of two bytes", PROJECTION_MSG_BRIGHTNESS, Bytes(2, 1), 1u, nullptr, 401u},
        {"annotation", PROJECTION_MSG_ANNOTATION, {}, 1u, R"({"cmdID":5})", 0u},
        {"the mirror window's request", PROJECTION_MSG_BIND_RENDER, le(7u), 1u, nullptr, 415u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClearSent();
        projtest::ClearEvents();
        Mngr()->mirrorControlType.store(c.mirrorType);
        ASSERT_EQ(ProjectionClientPostRequest(c.id, 0u, c.body.empty() ? nullptr : c.body.data(),
                                              static_cast<uint32_t>(c.body.size()), 0u),
                  0u);
        projtest::MainBarrier();
        const std::vector<ClientMsg> sent = Sent();
        if (c.sent == nullptr) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].id, 45000u);
            EXPECT_EQ(sent[0].sub, 0u);
            ASSERT_FALSE(sent[0].body.empty());
            EXPECT_NE(sent[0].body.back(), 0u) << "no terminating zero";
            const std::string text(sent[0].body.begin(), sent[0].body.end());
            EXPECT_EQ(text.find('\n'), std::string::npos) << "compact";
            EXPECT_EQ(sharetest::ParseJson(text), sharetest::ParseJson(c.sent)) << text;
        }
        const std::vector<projtest::Event> errors = projtest::EventsWithId(CORVALINK_ON_ERROR_NOTIFY);
        if (c.error == 0u) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].p1, c.error);
        }
    }
    Mngr()->mirrorControlType.store(1u);
    // The BYOM status: event 305 with the three device bits, nothing to the device.
    ClearSent();
    projtest::ClearEvents();
    ASSERT_EQ(ProjectionClientPostRequest(PROJECTION_MSG_ANNOTATION_STATE, 0u, nullptr, 0u, 0u), 0u);
    projtest::MainBarrier();
    EXPECT_TRUE(Sent().empty());
    const std::vector<projtest::Event> status = projtest::EventsWithId(CORVALINK_ON_BYOM_STATUS_NOTIFY);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].p1, uint32_t(BYOM_FLAG_CAMERA | BYOM_FLAG_SPEAKER));
    Mngr()->byom.flags.store(0u);
}

}  // namespace
}  // namespace sharetest
