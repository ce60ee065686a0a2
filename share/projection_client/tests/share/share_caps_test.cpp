// Capability exchange with the room device: the client's offer (30005), the device's media
// capabilities (31005) with the permissions, control types and BYOM parameters taken from them,
// the device's hardware capabilities (40004), the version exchange and the connect answer.
#include <json/json.h>

#include <thread>

#include "share_records.h"
#include "projection_client_capture.h"
#include "media_real_server.h"
#include "share_test_support.h"

namespace sharetest {
namespace {

using projtest::SawLine;

// Full capability document as a device sends it, fed unchanged by the first table row and by the
// waiter test. Its PCMInfo rate is 48000, the same as the codec entry, so it can't show which of
// the two a result came from; Doc() uses 44100 for that.
const char kScriptCaps[] =
    R"({"rootType":"MediaCaps","commonCaps":{"EncryptCTR":1,"projectPort":2222,"displayMode":0,"castAuthValue":3,)"
    R"("projectionControlType":0,"mirrorControlType":1},"videoCaps":{"videoEncodeCaps":[{"codecType":1,"profile":66,)"
    R"("level":301,"maxResolution":{"width":1920,"height":1080},"frameRate":30,"bandWidth":8192,"fecs":2}]},)"
    R"("audioCaps":{"audioEncodeCaps":{"PCMInfo":{"sampleRate":48000,"channel":2},"codecInfo":[{"codecType":4,)"
    R"("sampleRate":48000,"channel":1,"netATE":1}]},"audioDecodeCaps":{"PCMInfo":{"sampleRate":48000,"channel":2},)"
    R"("codecInfo":[{"codecType":4,"sampleRate":48000,"channel":1,"netATE":1}]}}})";

using sharetest::ParseJson;

// Builds one videoEncodeCaps entry without a separating comma, so callers join several with ",".
// The defaults repeat the values in kScriptCaps, which lets a row spell out just what it varies.
std::string Video(uint32_t w, uint32_t h, uint32_t level, uint32_t codec = 1, uint32_t profile = 66, uint32_t bw = 8192,
                  uint32_t fecs = 2)
{
    return "{\"codecType\":" + std::to_string(codec) + ",\"profile\":" + std::to_string(profile) +
           ",\"level\":" + std::to_string(level) + ",\"maxResolution\":{\"width\":" + std::to_string(w) +
           ",\"height\":" + std::to_string(h) + "},\"frameRate\":30,\"bandWidth\":" + std::to_string(bw) +
           ",\"fecs\":" + std::to_string(fecs) + "}";
}

// Builds one codecInfo entry. In the expectations below codec 4 goes with the rows named Opus and
// codec 9 with the PCM ones.
std::string Audio(uint32_t codec, uint32_t rate, uint32_t channel, uint32_t netAte)
{
    return "{\"codecType\":" + std::to_string(codec) + ",\"sampleRate\":" + std::to_string(rate) +
           ",\"channel\":" + std::to_string(channel) + ",\"netATE\":" + std::to_string(netAte) + "}";
}

// Assembles a MediaCaps document from ready-made JSON fragments. The text is pasted in unescaped,
// so each argument must already be valid JSON members or list entries. The default PCM rate of
// 44100 differs from the 48000 used in the codec entries, which makes a fallback to PCMInfo
// visible in the result.
std::string Doc(const std::string &common, const std::string &videoList, const std::string &decodeList,
                const std::string &pcm = "{\"sampleRate\":44100,\"channel\":2}")
{
    std::string d = "{\"rootType\":\"MediaCaps\",\"commonCaps\":{" + common + "}";
    // An empty list leaves the whole section out instead of writing an empty array, so Doc(common,
    // "", "") yields a document with commonCaps alone.
    if (!videoList.empty()) {
        d += ",\"videoCaps\":{\"videoEncodeCaps\":[" + videoList + "]}";
    }
    if (!decodeList.empty()) {
        d += ",\"audioCaps\":{\"audioDecodeCaps\":{\"PCMInfo\":" + pcm + ",\"codecInfo\":[" + decodeList + "]}}";
    }
    return d + "}";
}

// ---- the client's offer ----

TEST_F(ShareTest, MediaCapsOfferCarriesThePortAddressAndFixedCapabilities)
{
    HttpsClientGlbMngr *https = ProjectionClientGetHttpsClientGlbMngr();
    ASSERT_NE(https, nullptr);
    // The offer takes projectIp from this buffer, so the address has to be in place before the
    // send.
    std::strcpy(https->localAddr, "192.0.2.10");
    ASSERT_EQ(ProjectionClientSendMediaCaps(), 0u);
    std::vector<ClientMsg> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP);
    EXPECT_EQ(sent[0].sub, 0u);
    // Compares just the leading strlen(kTransmitId) bytes; what follows them in the id field is
    // not checked here.
    EXPECT_EQ(std::string(sent[0].idField.begin(), sent[0].idField.begin() + std::strlen(kTransmitId)), kTransmitId);
    // Must stop the test on an empty body, because back() and end() - 1 below are undefined for an
    // empty vector.
    ASSERT_FALSE(sent[0].body.empty());
    EXPECT_EQ(sent[0].body.back(), 0u) << "sent with its NUL";
    const std::string text(sent[0].body.begin(), sent[0].body.end() - 1);
    // With the NUL that was cut off above, the limit for the whole body is 2048 bytes.
    EXPECT_LE(text.size(), 2047u);
    Json::Value v = ParseJson(text);
    EXPECT_EQ(v["rootType"].asString(), "MediaCaps");
    const Json::Value &c = v["commonCaps"];
    EXPECT_EQ(c["EncryptCTR"].asUInt(), 1u);
    EXPECT_EQ(c["projectPort"].asUInt(), 2222u);
    EXPECT_EQ(c["supportMirroAuth"].asUInt(), 1u);
    EXPECT_EQ(c["supportCastAuth"].asUInt(), 1u);
    EXPECT_EQ(c["supportRTPPriority"].asUInt(), 1u);
    EXPECT_EQ(c["projectIp"].asString(), "192.0.2.10");
    EXPECT_EQ(v["multiSourceCastCaps"]["isSupport"].asUInt(), 1u);
    // Both directions must offer the same single codec, so one set of checks runs over the two
    // sections.
    for (const char *k : {"audioEncodeCaps", "audioDecodeCaps"}) {
        const Json::Value &a = v["audioCaps"][k];
        EXPECT_EQ(a["codecType"].asUInt(), 4u) << k;
        EXPECT_EQ(a["maxChannel"].asUInt(), 1u) << k;
        EXPECT_EQ(a["sampleRate"].asUInt(), 48000u) << k;
        EXPECT_EQ(a["netATE"].asUInt(), 1u) << k;
    }
    EXPECT_EQ(v["videoCaps"]["videoEncodeCaps"]["codecType"].asUInt(), 1u);
    EXPECT_EQ(v["videoCaps"]["videoEncodeCaps"]["fec"].asUInt(), 2u);
    EXPECT_EQ(v["videoCaps"]["IframeUseRTCP"].asUInt(), 1u);
    // The members come in the order the device has always seen, indented.
    size_t last = 0;
    for (const char *k : {"\"rootType\"", "\"commonCaps\"", "\"EncryptCTR\"", "\"projectPort\"", "\"projectIp\"",
                          "\"multiSourceCastCaps\"", "\"audioCaps\"", "\"videoCaps\"", "\"IframeUseRTCP\""}) {
        // The quotes are part of the search key, so "audioCaps" can't match inside a longer member
        // name. The first hit counts, and it must lie behind the previous key's. Starting from 0
        // works because the brace and indentation put "rootType" at offset 3.
        size_t at = text.find(k);
        ASSERT_NE(at, std::string::npos) << k;
        EXPECT_GT(at, last) << k;
        last = at;
    }
    // rfind with position 0 can match at the very start alone, which makes this a prefix test. It
    // pins the tab indentation and the spaces around the colons, which the parsed checks above
    // would not notice.
    EXPECT_EQ(text.rfind("{\n\t\"rootType\" : \"MediaCaps\",\n\t\"commonCaps\" : {\n\t\t\"EncryptCTR\" : 1,", 0), 0u)
        << text;
    // Sending the client's own offer must not count as having received the device's capabilities.
    EXPECT_EQ(ProjectionClientMediaCapsReceived(), 0u);
}

// ---- the device's media capabilities ----

struct MediaCapsCase {
    // Rows are filled by position, so a field added or moved here means changing each row of
    // MediaCapsCases() in step.
    const char *name;
    std::string doc;
    // castValue is the number expected in the permission report. In the rows 3 permits both
    // mirroring and projection, 1 permits mirroring alone, 4 permits neither, and a document
    // without castAuthValue is reported as 3.
    uint32_t mirrorAuthed, projectionAuthed, projectionType, mirrorType, castValue;
    // True where the document must make the client send CTRL_MSG_CLT_CAST_CLIENT_LIST_REQ, which
    // is the row with permission value 4.
    bool sends30010;
    // BYOM receive parameters
    uint32_t width, height, codec, profile, level, bandwidth, fecs;
    // pcm is 1 where the result falls back to PCM. Channels and rate then come from PCMInfo: entry
    // (9, 48000, 2) with PCMInfo 44100/2 must give 44100.
    uint32_t audioCodec, audioChannels, audioRate, pcm, netAte;
};

// For video, the "larger second" row shows the mix: entry 1 supplies 1920x1080 and level 5, yet
// the expected bandwidth is 8192, not its 6000 or the 2048 of entry 0. A lone 1280x720 entry is
// taken with its own codec 2, profile 77 and bandwidth 2048, while its fecs 4 becomes 3. In the
// last row the ninth entry differs from the eight before it in each value, so reading it would be
// noticed.
std::vector<MediaCapsCase> MediaCapsCases()
{
    // Shared by the rows that are not about audio. With netATE 1 it is chosen as it stands, giving
    // codec 4, one channel, 48000, pcm 0 and netAte 1. With netATE 0 the same entry is passed
    // over: in the three-entry row the second is skipped and the third, 16000 with two channels,
    // wins.
    const std::string opus = Audio(4, 48000, 1, 1);
    return {
        {"device script", kScriptCaps, 1, 1, 0, 1, 3, false, 1920, 1080, 1, 66, 301, 8192, 2, 4, 1, 48000, 0, 1},
        {"no permission or control types: both permitted, types 0 and 1",
         Doc("\"EncryptCTR\":1", Video(1920, 1080, 301), opus), 1, 1, 0, 1, 3, false, 1920, 1080, 1, 66, 301, 8192, 2, 4,
         1, 48000, 0, 1},
        {"permission value 4: list requested, nothing permitted",
         Doc("\"castAuthValue\":4,\"projectionControlType\":1,\"mirrorControlType\":0", Video(1920, 1080, 301), opus), 0,
         0, 1, 0, 4, true, 1920, 1080, 1, 66, 301, 8192, 2, 4, 1, 48000, 0, 1},
        {"mirror only", Doc("\"castAuthValue\":1", Video(1920, 1080, 301), opus), 1, 0, 0, 1, 1, false, 1920, 1080, 1, 66,
         301, 8192, 2, 4, 1, 48000, 0, 1},
        {"PCM, Opus, Opus: the third entry decides",
         Doc("", Video(1920, 1080, 301), Audio(9, 48000, 2, 0) + "," + Audio(4, 48000, 1, 0) + "," + Audio(4, 16000, 2, 1)),
         1, 1, 0, 1, 3, false, 1920, 1080, 1, 66, 301, 8192, 2, 4, 2, 16000, 0, 1},
        {"no Opus: PCM with the PCMInfo values", Doc("", Video(1920, 1080, 301), Audio(9, 48000, 2, 0)), 1, 1, 0, 1, 3,
         false, 1920, 1080, 1, 66, 301, 8192, 2, 9, 2, 44100, 1, 0},
        {"Opus without network adaptation while BYOM is not usable: PCM",
         Doc("", Video(1920, 1080, 301), Audio(4, 48000, 1, 0)), 1, 1, 0, 1, 3, false, 1920, 1080, 1, 66, 301, 8192, 2,
         9, 2, 44100, 1, 0},
        {"larger first: entry 0 for area and level",
         Doc("", Video(1920, 1080, 5, 1, 66, 8192, 1) + "," + Video(1280, 720, 3, 2, 77, 2048, 1), opus), 1, 1, 0, 1, 3,
         false, 1920, 1080, 1, 66, 5, 8192, 1, 4, 1, 48000, 0, 1},
        {"larger second: entry 1 for area and level",
         Doc("", Video(1280, 720, 3, 2, 77, 2048, 1) + "," + Video(1920, 1080, 5, 1, 66, 6000, 1), opus), 1, 1, 0, 1, 3,
         false, 1920, 1080, 1, 66, 5, 8192, 1, 4, 1, 48000, 0, 1},
        {"smaller picture taken whole, strong FEC",
         Doc("", Video(1280, 720, 31, 2, 77, 2048, 4), opus), 1, 1, 0, 1, 3, false, 1280, 720, 2, 77, 31, 2048, 3, 4, 1,
         48000, 0, 1},
        {"ninth video entry is not read",
         Doc("", Video(1280, 720, 3) + "," + Video(1280, 720, 3) + "," + Video(1280, 720, 3) + "," + Video(1280, 720, 3) +
                     "," + Video(1280, 720, 3) + "," + Video(1280, 720, 3) + "," + Video(1280, 720, 3) + "," +
                     Video(1280, 720, 3) + "," + Video(640, 360, 9, 5, 5, 5, 0),
             opus),
         1, 1, 0, 1, 3, false, 1280, 720, 1, 66, 3, 8192, 2, 4, 1, 48000, 0, 1},
    };
}

TEST_F(ShareTest, MediaCapsTableGivesPermissionsTypesAndByomParameters)
{
    // The rows run one after another in a single session, and permissions and control types are
    // not reset by this loop. After the row with value 4 has left nothing permitted and the types
    // at 1 and 0, later rows without these members must show the defaults again, so an absent
    // member has to overwrite the old value.
    for (const MediaCapsCase &c : MediaCapsCases()) {
        SCOPED_TRACE(c.name);
        // Sent messages, events and the received flag are cleared per row. Otherwise the checks
        // for index 0, for the exact list of sent ids and for the flag could be met by what the
        // row before left behind.
        ClearSent();
        projtest::ClearEvents();
        ProjectionClientClearMediaCapsReceived();
        FeedJson(PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, c.doc);
        ProjectionClientTcpGlbMngr *m = Mngr();
        EXPECT_EQ(ProjectionClientMediaCapsReceived(), 1u);
        EXPECT_EQ(m->isMirrorAuthed.load(), c.mirrorAuthed);
        EXPECT_EQ(m->isProjectionAuthed.load(), c.projectionAuthed);
        EXPECT_EQ(m->projectionControlType.load(), c.projectionType);
        EXPECT_EQ(m->mirrorControlType.load(), c.mirrorType);
        // Compares the whole list, so a row without the request also proves that the document made
        // the client send nothing else.
        EXPECT_EQ(SentIds(), c.sends30010 ? std::vector<uint16_t>{CTRL_MSG_CLT_CAST_CLIENT_LIST_REQ}
                                          : std::vector<uint16_t>{});
        // The report may arrive after the feed has returned, so the test waits for it; stopping on
        // failure also guards the access to element 0 below.
        ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_CAST_AUTH_REPORT, 1));
        const projtest::Event e = projtest::EventsWithId(CORVALINK_ON_CAST_AUTH_REPORT)[0];
        // Four little-endian 32-bit words. The mirror type comes first and the projection type
        // second, the reverse of the order in MediaCapsCase, and the permission value fills both
        // remaining words.
        ASSERT_EQ(e.data.size(), 16u);
        EXPECT_EQ(Le32(&e.data[0]), c.mirrorType);
        EXPECT_EQ(Le32(&e.data[4]), c.projectionType);
        EXPECT_EQ(Le32(&e.data[8]), c.castValue);
        EXPECT_EQ(Le32(&e.data[12]), c.castValue);
        ByomRecvParams p{};
        // Reads the negotiated result through the same call that the preset test below uses, so
        // the row covers parsing and selection together.
        ASSERT_EQ(ProjectionClientGetByomRecvParams(&p), 0u);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.videoCodecType, c.codec);
        EXPECT_EQ(p.profile, c.profile);
        EXPECT_EQ(p.level, c.level);
        EXPECT_EQ(p.bandwidth, c.bandwidth);
        EXPECT_EQ(p.fecs, c.fecs);
        EXPECT_EQ(p.audio.codecType, c.audioCodec);
        EXPECT_EQ(p.audio.channels, c.audioChannels);
        EXPECT_EQ(p.audio.sampleRate, c.audioRate);
        EXPECT_EQ(p.audio.pcm, c.pcm);
        EXPECT_EQ(p.audio.netAte, c.netAte);
    }
}

TEST_F(ShareTest, MediaCapsCommonValuesReachTheMediaSide)
{
    // The three values all differ from those in kScriptCaps (1, 2222 and 0), so a default left in
    // place would fail the checks.
    FeedJson(PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT,
             Doc("\"EncryptCTR\":0,\"projectPort\":3456,\"displayMode\":2", "", ""));
    EXPECT_EQ(ProjectionClientGetEncryptFlag(), 0u) << "EncryptCTR 0: the CBC form";
    EXPECT_EQ(ProjectionClientGetGlbCfg()->displayMode, 2u);
    EXPECT_EQ(ProjectionClientGetHttpsClientGlbMngr()->remoteRtpPort, 3456u);
    // Neither video nor audio capabilities: nothing to negotiate for BYOM.
    EXPECT_EQ(Mngr()->devCap.byomCapsPresent.load(), 0u);
    EXPECT_TRUE(SawLine("Json string does not contain videoEncCaps and audioDecCaps"));
    EXPECT_TRUE(SawLine("there is no castAuthValue"));
    // A document without video and audio sections is still accepted and releases the waiters; just
    // the BYOM part stays absent.
    EXPECT_EQ(ProjectionClientMediaCapsReceived(), 1u);
}

// The refusals come from different stages, told apart by their log line. The raw bytes "{}" are
// turned away for the missing terminator although the text is valid JSON, and an array is turned
// away although it parses.
TEST_F(ShareTest, RefusedMediaCapsLeaveTheSessionWaiting)
{
    const struct {
        const char *name;
        Bytes data;
        const char *line;
    } cases[] = {
        {"not JSON", ctrltest::JsonText("{\"commonCaps\":"), "parse media capability json string fail"},
        {"no commonCaps", ctrltest::JsonText(R"({"rootType":"MediaCaps","videoCaps":{}})"),
         "parse media capability json string fail"},
        {"array", ctrltest::JsonText("[1,2]"), "parse media capability json string fail"},
        {"nested deeper than any document", ctrltest::JsonText(std::string(3000, '[')), "json nesting too deep"},
        {"empty text", ctrltest::JsonText(""), "json input error len:0"},
        {"no NUL", Bytes{'{', '}'}, "check pData failed remote device capabilitys len:2"},
        {"no data", Bytes{}, "check pData failed remote device capabilitys len:0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases expect the same line, so one left from the case before would hide a
        // missing message.
        projtest::ClearLines();
        FeedData(PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, c.data);
        EXPECT_TRUE(SawLine(c.line));
        EXPECT_EQ(ProjectionClientMediaCapsReceived(), 0u);
        // A wait of 0 returns at once; 1 means the capabilities have not arrived. Together with
        // the flag it shows that a refused document releases no waiter.
        EXPECT_EQ(ProjectionClientWaitMediaCaps(0u), 1u);
    }
    // Checked once after the loop, so it covers all the cases: none of them may produce a
    // permission report.
    EXPECT_EQ(Count(CORVALINK_ON_CAST_AUTH_REPORT), 0u);
}

TEST_F(ShareTest, AudioRowsRepeatEachEntryUpToTheSeventh)
{
    std::string list;
    // Nine entries, more than the seven that are kept, each with its own numbers. Entry 3, for
    // example, has codec 103, rate 32000, two channels and netATE 1. Codec numbers start at 100,
    // so a codecType of 0 can stand for an empty slot.
    for (uint32_t k = 0; k < 9; ++k) {
        list += (k != 0 ? "," : "") + Audio(100 + k, 8000 * (k + 1), 1 + k % 2, k % 2);
    }
    const std::string doc = Doc("", "", list);
    MediaCapRecord rec;
    // Calls the parser directly with the text length, NUL not counted, because the rows are an
    // intermediate form that the session checks above don't look at.
    ASSERT_EQ(CapsParseMediaCaps(doc.c_str(), uint32_t(doc.size()), &rec), CAPS_PARSE_OK);
    for (uint32_t k = 0; k < CAPS_AUDIO_ROWS; ++k) {
        // Row k holds entry k in slots 0 .. (min(7, 9) - k - 1); the eighth entry is dropped.
        const uint32_t filled = k < 7 ? 7 - k : 0;
        // Slots behind the filled part must read codec 0, so the parser has to leave them cleared
        // and not just skip them.
        for (uint32_t j = 0; j < CAPS_AUDIO_SLOTS; ++j) {
            const CapsAudioSlot &s = rec.audioDec.rows[k][j];
            if (j < filled) {
                EXPECT_EQ(s.codecType, 100 + k) << k << "," << j;
                EXPECT_EQ(s.sampleRate, 8000 * (k + 1)) << k << "," << j;
                EXPECT_EQ(s.channel, 1 + k % 2) << k << "," << j;
                EXPECT_EQ(s.netAte, k % 2) << k << "," << j;
            } else {
                EXPECT_EQ(s.codecType, 0u) << k << "," << j;
            }
        }
    }
    // These are the values from Doc()'s default PCMInfo, kept apart from the codec rows.
    EXPECT_EQ(rec.audioDec.pcmSampleRate, 44100u);
    EXPECT_EQ(rec.audioDec.pcmChannel, 2u);

    // The same record is parsed into again without clearing it. Row 0 held seven filled slots and
    // must now hold three, so the parser has to drop what the earlier document left.
    const std::string three = Doc("", "", Audio(9, 1, 1, 0) + "," + Audio(4, 2, 1, 1) + "," + Audio(4, 3, 1, 1));
    ASSERT_EQ(CapsParseMediaCaps(three.c_str(), uint32_t(three.size()), &rec), CAPS_PARSE_OK);
    // Filled slots in rows 0 to 3 for three entries: 3 - k, that is 3, 2, 1 and 0.
    const uint32_t expectedSlots[] = {3, 2, 1, 0};
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t j = 0; j < CAPS_AUDIO_SLOTS; ++j) {
            EXPECT_EQ(rec.audioDec.rows[k][j].codecType != 0u, j < expectedSlots[k]) << k << "," << j;
        }
    }
}

TEST_F(ShareTest, AudioPresetsFollowByomUsabilityAndNetworkAdaptation)
{
    // Puts the audio parameters back to their preset, so the first checks don't depend on an
    // earlier document.
    ProjectionClientResetAudioCaps();
    ByomRecvParams p{};
    ASSERT_EQ(ProjectionClientGetByomRecvParams(&p), 0u);
    // BYOM is not usable and the device adapts nothing: PCM.
    EXPECT_EQ(p.audio.codecType, 9u);
    EXPECT_EQ(p.audio.channels, 2u);
    EXPECT_EQ(p.audio.pcm, 1u);
    // Sets the device's flag directly instead of feeding a document, then asks for a refresh. The
    // preset must move from two-channel PCM to one-channel codec 4 with network adaptation.
    Mngr()->devCap.deviceSupportsNetAte.store(1u);
    ProjectionFreshAudioCapability(0u);
    ASSERT_EQ(ProjectionClientGetByomRecvParams(&p), 0u);
    EXPECT_EQ(p.audio.codecType, 4u);
    EXPECT_EQ(p.audio.channels, 1u);
    EXPECT_EQ(p.audio.pcm, 0u);
    EXPECT_EQ(p.audio.netAte, 1u);
    EXPECT_TRUE(SawLine("ProjectionFreshAudioCapability 0"));
    // The first refresh has logged its line, which must go before the absence of a second one can
    // be checked. The repeated call with unchanged conditions has to return without logging.
    projtest::ClearLines();
    ProjectionFreshAudioCapability(0u);  // fits already
    EXPECT_FALSE(SawLine("ProjectionFreshAudioCapability"));
}

TEST_F(ShareTest, WaitersWakeWhenMediaCapsArrive)
{
    // With nothing received yet the wait must run out and return 1.
    EXPECT_EQ(ProjectionClientWaitMediaCaps(10u), 1u);
    // The thread may begin waiting before or after the document is fed. Both orders must return 0,
    // since the received flag stays set once the document has arrived.
    std::thread waiter([] { EXPECT_EQ(ProjectionClientWaitMediaCaps(10000u), 0u); });
    FeedJson(PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, kScriptCaps);
    // The thread must be joined before the test ends: destroying a std::thread that is still
    // joinable terminates the program.
    waiter.join();
}

// ---- the device's hardware capabilities ----

struct DevCapCase {
    const char *name;
    std::string doc;
    // byom is the device's support for it and byomSwitch its current state. They are separate
    // words, as in the first row, where isSupport 1 with status 0 gives 1 and 0.
    uint32_t camera, mic, byom, volume, transcode, byomSwitch, brightness, rtpPriority;
    // The serial number as it must come out, which is the shortened text where the document's is
    // too long for the field.
    const char *sn;
};

TEST_F(ShareTest, DeviceCapsFormsFillTheRecord)
{
    // The same facts can come as named members of an object or as a list of named entries, and
    // both must fill one record. The 40-digit serial number is cut to 31 characters, which with
    // the NUL fills its 32 bytes. Transcoding needs both support and status: isSupport 1 with
    // status 0 gives 0. The string "yes" for hasCamera counts as absent, so the camera stays 0.
    const DevCapCase cases[] = {
        {"object form with BYOM off",
         R"({"rootType":"DeviceCap","deviceCap":{"hasCamera":1,"hasMic":1,"MaxVolume":100,"maxBrightness":80,)"
         R"("supportRTPPriority":1},"controlCap":{"BYOM":{"status":0,"isSupport":1}},"deviceSysInfo":{"SNR":"SN0001"}})",
         1, 1, 1, 100, 0, 0, 80, 1, "SN0001"},
        {"array form with transcoding",
         R"({"rootType":"DeviceCap","deviceCap":[{"capbilityName":"Camera","isExists":1},{"capbilityName":"Mic",)"
         R"("isExists":0},{"capbilityName":"BYOM","isExists":1},{"capbilityName":"volume","maxValue":64},)"
         R"({"capbilityName":"isSupportTranscode","isExists":1},{"capbilityName":"Projector","isExists":1}],)"
         R"("controlCap":{"BYOM":{"status":1,"isSupport":1},"transCode":{"status":1,"isSupport":1}},)"
         R"("deviceSysInfo":{"SNR":"0123456789012345678901234567890123456789"}})",
         1, 0, 1, 64, 1, 1, 0, 0, "0123456789012345678901234567890"},
        {"transcoding switched off, values of the wrong type ignored",
         R"({"deviceCap":{"hasCamera":"yes","hasMic":1},"controlCap":{"transCode":{"status":0,"isSupport":1}}})", 0, 1,
         0, 0, 0, 0, 0, 0, ""},
    };
    for (const DevCapCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from an empty record, so that a 0 or an empty serial number expected for
        // a missing member can't be confused with a value from the row before.
        ProjectionClientResetDevCaps();
        projtest::ClearEvents();
        FeedJson(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, c.doc);
        ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, 1));
        const projtest::Event e = projtest::EventsWithId(CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY)[0];
        // 92 bytes are seven 32-bit words (28), the serial number field (32) and a further block
        // of 32 bytes starting at offset 60.
        ASSERT_EQ(e.data.size(), 92u);
        const uint8_t *d = e.data.data();
        EXPECT_EQ(Le32(d + 0), c.camera);
        EXPECT_EQ(Le32(d + 4), c.mic);
        EXPECT_EQ(Le32(d + 8), c.byom);
        EXPECT_EQ(Le32(d + 12), c.volume);
        EXPECT_EQ(Le32(d + 16), c.transcode);
        EXPECT_EQ(Le32(d + 20), c.byomSwitch);
        EXPECT_EQ(Le32(d + 24), 0u) << "no BYOM driver listed";
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(d + 28)), c.sn);
        // Both words lie in the trailing block: brightness at byte 72 and RTP priority at byte 80.
        EXPECT_EQ(Le32(d + 60 + 12), c.brightness);
        EXPECT_EQ(Le32(d + 60 + 20), c.rtpPriority);
        EXPECT_EQ(Mngr()->supportRTPPriority.load(), c.rtpPriority);
        EXPECT_EQ(Mngr()->devCap.camera.load(), c.camera);
        // deviceSn is a plain character buffer, unlike the atomic fields around it, so it may be
        // read just under snLock. The guard ends with the loop body, before the next document is
        // fed.
        std::lock_guard<std::mutex> lock(Mngr()->devCap.snLock);
        EXPECT_STREQ(Mngr()->devCap.deviceSn, c.sn);
    }
    // Log lines are not cleared between the rows, so all three can be checked here: the unknown
    // name comes from the array row, the status line from the BYOM-off row and the missing
    // deviceSysInfo from the last row.
    EXPECT_TRUE(SawLine("input error deviceName:Projector"));
    EXPECT_TRUE(SawLine("BYOM status == 0"));
    EXPECT_TRUE(SawLine("json parse deviceSysInfo is null"));
}

// The built-in capabilities of an authorised device by its terminal type reach the application
// with the record's other words as the session holds them; type 0 sets the flags without a report.
TEST_F(ShareTest, TerminalTypeCapabilitiesAreReported)
{
    // Seeds the session with values that differ from the built-in ones, such as volume 100 against
    // 21. The reports below then show that the terminal type replaces camera, microphone and
    // volume, while BYOM, transcoding and the serial number are carried over.
    ProjectionClientResetDevCaps();
    FeedJson(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP,
             R"({"deviceCap":{"hasCamera":1,"hasMic":1,"MaxVolume":100},"controlCap":{"BYOM":{"status":1,)"
             R"("isSupport":1},"transCode":{"status":1,"isSupport":1}},"deviceSysInfo":{"SNR":"SN77"}})");
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, 1));
    const struct {
        // The type picks the built-in set. 0xFD7000, for instance, turns off the camera and
        // microphone that the document had just announced and sets the volume to 21.
        uint32_t type;
        uint32_t camera, mic, volume;
    } cases[] = {{0xFD7000u, 0u, 0u, 21u}, {0xFC3000u, 0u, 1u, 21u}, {0xEEEEEEu, 0u, 0u, 0u}, {0x123456u, 1u, 1u, 21u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        projtest::ClearEvents();
        ASSERT_EQ(ProjectionClientSetRemoteDevCapability(c.type), 0u);
        ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, 1));
        const projtest::Event e = projtest::EventsWithId(CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY)[0];
        ASSERT_EQ(e.data.size(), 92u);
        const uint8_t *d = e.data.data();
        EXPECT_EQ(Le32(d + 0), c.camera);
        EXPECT_EQ(Le32(d + 4), c.mic);
        EXPECT_EQ(Le32(d + 8), 1u) << "BYOM support as the device gave it";
        EXPECT_EQ(Le32(d + 12), c.volume);
        EXPECT_EQ(Le32(d + 16), 1u) << "transcoding";
        EXPECT_EQ(Le32(d + 20), 1u) << "BYOM switch";
        EXPECT_EQ(Le32(d + 24), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(d + 28)), "SN77");
        // Covers the whole trailing block, bytes 60 to 91, where the document-driven report puts
        // brightness and RTP priority.
        for (size_t i = 60; i < 92; ++i) {
            EXPECT_EQ(d[i], 0u) << "the mirror and brightness words are not this report's, byte " << i;
        }
    }
    projtest::ClearEvents();
    ASSERT_EQ(ProjectionClientSetRemoteDevCapability(0u), 0u);
    // Showing that no report was made needs the notification queue to be drained first; checking
    // straight away could miss one still under way.
    projtest::NotifyBarrier();
    EXPECT_TRUE(projtest::EventsWithId(CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY).empty());
    // The session values are read directly here because type 0 gives no event to inspect.
    EXPECT_EQ(Mngr()->devCap.camera.load(), 1u);
    EXPECT_EQ(Mngr()->devCap.volume.load(), 21u);
}

TEST_F(ShareTest, DeviceCapsDriverCheckAndSwitchChange)
{
    // Switches BYOM on in a session where it was off, which is what triggers the status event
    // below.
    const std::string byomOn =
        R"({"deviceCap":{"hasCamera":1,"hasMic":1,"MaxVolume":100},"controlCap":{"BYOM":{"status":1,"isSupport":1}}})";
    // No speakerphone but a virtual camera: the driver is reported broken.
    projtest::realmedia::SetVirtualCameras("{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":" +
                                           std::to_string(MEDIA_DEVICE_TYPE_VIRTUAL_VIDEO | 1u) + "}]}");
    FeedJson(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, byomOn);
    // The two fields are separate: byomDriverStatus says whether the driver was found,
    // isBYOMDriverError whether its absence is a fault to report.
    EXPECT_EQ(Mngr()->devCap.byomDriverStatus.load(), 0u);
    EXPECT_EQ(Mngr()->devCap.isBYOMDriverError.load(), 1u);
    EXPECT_TRUE(SawLine("Set isBYOMDriverError enable."));
    // The switch went from 0 to 1; BYOM is still not usable here, so the share audio stays local.
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_DEVICE_OPEN_BYOM_STATUS, 1));
    EXPECT_EQ(projtest::EventsWithId(CORVALINK_ON_DEVICE_OPEN_BYOM_STATUS)[0].p1, 0u);
    EXPECT_FALSE(SawLine("no need change audio stream"));

    // With the speakerphone listed the driver is present; only the volume changed.
    projtest::realmedia::SetSpeakers({{MEDIA_DEVICE_TYPE_AUDIO_OUT | 1u, "VyraSpeakerphone(App)"}});
    // Drops the first document's log lines, so that those expected below must come from the second
    // one.
    projtest::ClearLines();
    // Leaves out camera and microphone and keeps BYOM on. The driver is looked up again for this
    // document, so the new speaker list clears the error without a reset of the session.
    FeedJson(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP,
             R"({"deviceCap":{"MaxVolume":50},"controlCap":{"BYOM":{"status":1,"isSupport":1}}})");
    EXPECT_EQ(Mngr()->devCap.byomDriverStatus.load(), 1u);
    EXPECT_EQ(Mngr()->devCap.isBYOMDriverError.load(), 0u);
    EXPECT_EQ(Mngr()->devCap.volume.load(), 50u);
    // The switch was 1 and is 1 again, so the audio stream is left alone; the first document,
    // going from 0 to 1, must not log this.
    EXPECT_TRUE(SawLine("no need change audio stream 1"));
    EXPECT_TRUE(SawLine("[SIG IN] rcv[40004]"));
    EXPECT_TRUE(SawLine("[SIG OUT] rcv[40004]"));
}

// Without the speakerphone the user hears of the broken driver whenever the device offers BYOM
// and has it switched on, with or without the virtual camera; otherwise the reason is logged.
TEST_F(ShareTest, AMissingSpeakerphoneIsADriverErrorWheneverBYOMIsOffered)
{
    struct Case {
        // Whether a virtual camera is listed. The first two rows differ in this alone and expect
        // the same error.
        bool camera;
        unsigned support, status;
        unsigned error;
        const char *line;
    };
    // The error rows come first on purpose for the check of the others: isBYOMDriverError must go
    // from 1 back to 0 once support or the switch is off.
    const Case cases[] = {
        {true, 1, 1, 1, "Set isBYOMDriverError enable."},
        {false, 1, 1, 1, "Set isBYOMDriverError enable."},
        {false, 0, 1, 0, "isSupportBYOM false"},
        {true, 1, 0, 0, "byomSwitchStatus false"},
    };
    // A speaker is listed under another name, so the driver check can't pass on a list that is
    // merely not empty.
    projtest::realmedia::SetSpeakers({{MEDIA_DEVICE_TYPE_AUDIO_OUT | 1u, "Speakers"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.camera ? " with the camera" : " without the camera"));
        projtest::realmedia::SetVirtualCameras(
            c.camera ? "{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":" +
                           std::to_string(MEDIA_DEVICE_TYPE_VIRTUAL_VIDEO | 1u) + "}]}"
                     : std::string("{\"deviceNum\":0,\"deviceInfo\":[]}"));
        // The first two rows expect the same line, and the camera message is checked for absence
        // as well, so old lines must be gone.
        projtest::ClearLines();
        FeedJson(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP,
                 "{\"deviceCap\":{\"hasCamera\":1},\"controlCap\":{\"BYOM\":{\"status\":" +
                     std::to_string(c.status) + ",\"isSupport\":" + std::to_string(c.support) + "}}}");
        EXPECT_EQ(Mngr()->devCap.byomDriverStatus.load(), 0u);
        EXPECT_EQ(Mngr()->devCap.isBYOMDriverError.load(), c.error);
        EXPECT_TRUE(SawLine(c.line));
        // The message must appear exactly when no camera is listed, even in the row without BYOM
        // support. The camera lookup therefore runs regardless of support, and its failure does
        // not hold back the driver error.
        EXPECT_EQ(SawLine("Get video device failed"), !c.camera);
    }
}

TEST_F(ShareTest, RefusedDeviceCapsChangeNothing)
{
    FeedJson(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, "not json at all");
    EXPECT_TRUE(SawLine("data is not json"));
    // Needed because the next document must log "data is not json" on its own account.
    projtest::ClearLines();
    // Excessive depth gives two lines, the specific reason and then the general refusal, so the
    // nesting limit is reported as a parse failure.
    FeedJson(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, std::string(3000, '['));
    EXPECT_TRUE(SawLine("json nesting too deep"));
    EXPECT_TRUE(SawLine("data is not json"));
    FeedData(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, Bytes{});
    EXPECT_TRUE(SawLine("remote device capabilitys len:0"));
    // Valid JSON text, but without the terminating NUL, so it is refused before parsing.
    FeedData(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, Bytes{'{', '}'});
    EXPECT_TRUE(SawLine("check pData failed"));
    // One check for the four refused inputs: none may reach the application as a capability
    // report.
    EXPECT_EQ(Count(CORVALINK_ON_REMOTE_DEV_CAPABILITYS_NOTIFY), 0u);
}

// ---- version, 4K and connect answer ----

TEST_F(ShareTest, VersionRequestAndAnswer)
{
    // Both handlers build their message without input data, so a null pointer with length 0 is a
    // valid call.
    ASSERT_EQ(ProjectionClientLatestVersionProc(PROJECTION_MSG_LATEST_VERSION, nullptr, 0), 0u);
    ASSERT_EQ(ProjectionClientReport4KProc(PROJECTION_MSG_REPORT_4K, nullptr, 0), 0u);
    std::vector<ClientMsg> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, PROJECTION_C_TCP_CLT_2_SRV_VERSION_INFO_REQ);
    const char expected[] = "{\n\t\"productVersion\" : \"V7.06.1.80\"\n}\n";
    // sizeof counts the terminator of the literal, so the body must hold the text, its final
    // newline and the NUL.
    EXPECT_EQ(sent[0].body, Bytes(expected, expected + sizeof(expected)));
    EXPECT_EQ(sent[1].id, PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30);
    // The 4K answer travels in the sub field, which is why the message has no body.
    EXPECT_EQ(sent[1].sub, GetIsSupport4K());
    EXPECT_TRUE(sent[1].body.empty());

    // 324 bytes is the smallest answer accepted. At 323 it is dropped without an event, although
    // the short version text would be complete. An answer with empty text is reported with the
    // client's own version, the one sent as productVersion above.
    const struct {
        const char *name;
        size_t size;
        std::string text;
        bool reported;
        std::string expected;
    } cases[] = {
        {"version text", 324, "V8.1.0", true, "V8.1.0"},
        {"empty text", 400, "", true, "V7.06.1.80"},
        {"one byte short", 323, "V8.1.0", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        projtest::ClearEvents();
        // Zero-filling leaves the four bytes before the text at 0 and terminates the text. The
        // smallest size, 323, still leaves ample room for the copy at offset 4.
        Bytes data(c.size, 0);
        std::memcpy(&data[4], c.text.data(), c.text.size());
        FeedData(PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO, data);
        // Waiting for an event would not do here, since one of the rows expects none; the count is
        // taken after pending work has finished.
        Settle();
        const auto events = projtest::EventsWithId(CORVALINK_ON_VERSION_RESULT);
        ASSERT_EQ(events.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(events[0].p1, 0u);
            EXPECT_EQ(projtest::DataText(events[0]), c.expected);
        }
    }
}

TEST_F(ShareTest, ConnectRefusalIsLogged)
{
    // The accepted answer goes first, while no failure line can be present yet. The refusal then
    // carries 0 with reason 4, and the log must show both the number and its text.
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_CONNECT, 1, 0);
    EXPECT_FALSE(SawLine("Connect target failed"));
    FeedCompact(PROJECTION_C_TCP_SRV_2_CLT_CONNECT, 0, 4);
    EXPECT_TRUE(SawLine("Connect target failed, reason: 4[4: busy]"));
}

}  // namespace
}  // namespace sharetest
