// The codec capabilities: the capability file and its switches, the codec task's report posted
// to the real VCTL in a pool buffer, and the three capability requests through the real client,
// with the platform's processor and system answers injected.
#include <cstring>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_interface.h"

// The stream processing's view of the mirror-decoding setting.
bool JbxvStmProcMirrorDecOn();

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace codec_cap {

using main_ctrl_test::MainCtrlTest;
using video_master_test::Lines;

// Checks the two sources that fill the codec capability tables, the XML file and the codec task's
// report, and the queries that read them. Loading a file first clears the tables and then sets
// channel counts, error-correction flags and global switches; a report adds codec entries to what
// is there. The report travels as a real message to VCTL, so a barrier must pass before its effect
// is read. Tables, switches and platform probes are process-wide, which is why the fixture resets
// them or saves and restores them around each test.
constexpr uint32_t kAbilityLen = 76u;

class CodecCapTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        // Saved because a loaded file can overwrite both values for the whole process; TearDown
        // writes them back.
        mtu_ = JBXV_GetMTU();
        cvFree_ = DecMsgCVFree();
        JbxvMcSeamResetCodecCap();
    }
    void TearDown() override
    {
        // A report still in the queue would otherwise be handled after the reset and fill the
        // tables for the next test.
        Barrier();
        JbxvMcSeamResetCodecCap();
        JbxvMcSeamPlatformProbes() = JbxvMcPlatformProbes{};
        (void)JBXV_SetMTU(mtu_);
        JBXV_SetDecMsgCVFree(cvFree_);
        MainCtrlTest::TearDown();
    }

    // Writes the text to the fixture's own directory and returns the loader's result, 0 when
    // loaded and 1 when refused. A second call in one test uses the same path.
    uint32_t Load(const std::string &xml)
    {
        const std::string path = dir_.path() + "/vyra_video_codec_cap.xml";
        video_master_test::WriteText(path, xml);
        return VyraVideoInitCodecCap(path.c_str());
    }

    // Posts a report of len bytes in a type-1 buffer to VCTL and waits until it is handled.
    static void PostReport(const std::vector<uint8_t> &bytes)
    {
        // The buffer goes along with the message: VCTL gives it back after handling, so this
        // helper does not. An ASSERT that fails here leaves only the helper, not the calling test.
        void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, static_cast<uint32_t>(bytes.size()), __func__, __LINE__);
        ASSERT_NE(buf, nullptr);
        std::memcpy(buf, bytes.data(), bytes.size());
        // The message carries just the buffer's address and length; the length is what VCTL can
        // judge a short report by.
        const TagJbxvSmsg m{1u, JBXV_BUFFER_QMSG, 0x2031u, 0u, reinterpret_cast<uintptr_t>(buf),
                            static_cast<uint32_t>(bytes.size())};
        const uint32_t cpu = JBXV_GetLocalCpuId();
        ASSERT_EQ(JBXV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VCTL, m), 0);
        // Returns once VCTL has handled the report, so the caller can query at once.
        Barrier();
    }

    vyra::test::TempDir dir_;
    uint16_t mtu_ = 0u;
    uint8_t cvFree_ = 0u;
};

// Sixteen ability records, each with values of its own index.
std::vector<uint8_t> Report()
{
    // 16 records of 76 bytes; the first eight describe encoders and the last eight decoders.
    std::vector<uint8_t> r(16u * kAbilityLen, 0u);
    for (uint32_t i = 0; i < 16u; ++i) {
        uint8_t *rec = r.data() + i * kAbilityLen;
        rec[0] = 1u;
        // The encoder flag is set for records 0 to 5 and 7. Record 6 lacks it, which leads to a
        // different log line than the unmapped records 5 and 7.
        rec[1] = i < 8u && i != 6u ? 1u : 0u;
        // Written from byte 4 on: blocks per second, largest and smallest width, largest and
        // smallest height, then the channel count at byte 24.
        const uint32_t words[6] = {1000u + i, 1920u + i, 16u + i, 1080u + i, 8u + i, 2u + i};
        std::memcpy(rec + 4, words, sizeof words);
        rec[28] = static_cast<uint8_t>(i % 2u);
        rec[29] = 1u;
        for (uint32_t b = 40u; b < 50u; ++b) {
            // Bytes 40 to 49 hold 1 to 10 plus ten times the index. The largest, in record 15, is
            // 160 and still fits a byte.
            rec[b] = static_cast<uint8_t>(b - 39u + i * 10u);
        }
    }
    return r;
}

TEST_F(CodecCapTest, ReportFillsTheEntriesOfTheMappedCodecTypes)
{
    PostReport(Report());
    VyraVideoEncodeCapability enc;
    ASSERT_EQ(VyraVideoGetEncodeCapability(&enc), VYRA_VIDEO_OK);
    // Position is the record and value is the table entry it fills: record 0 goes to entry 2,
    // record 3 to entry 4 with 1003 blocks per second.
    const uint32_t encTypes[5] = {2u, 0u, 1u, 4u, 5u};
    for (uint32_t i = 0; i < 5u; ++i) {
        SCOPED_TRACE(i);
        const VyraVideoEncodeCodecCap &e = enc.codec[encTypes[i]];
        EXPECT_EQ(e.isSupport, 1u);
        EXPECT_EQ(e.blocksPs, 1000u + i);
        EXPECT_EQ(e.maxWidth, 1920u + i);
        EXPECT_EQ(e.minWidth, 16u + i);
        EXPECT_EQ(e.maxHeight, 1080u + i);
        EXPECT_EQ(e.minHeight, 8u + i);
        EXPECT_EQ(e.isSvc, i % 2u);
        // These two do not come from the report: no record holds 50000000, and blockspf stays 0.
        EXPECT_EQ(e.bandwidth, 50000000u);
        EXPECT_EQ(e.blockspf, 0u);
        for (uint32_t p = 0; p < 6u; ++p) {
            // Encoder profiles start at byte 44, which holds 44 - 39 = 5 in record 0 and 15 in
            // record 1.
            EXPECT_EQ(e.profile[p], 5u + p + i * 10u) << p;  // bytes 44..49
        }
    }
    // Record 4 brings 2 + 4 = 6. Records 5 to 7 carry larger counts, but they fill no entry and so
    // do not raise the maximum.
    EXPECT_EQ(enc.maxChannel, 6u);  // the largest of records 0..4
    // Entries that no record maps to stay unsupported.
    for (uint32_t t : {3u, 6u, 7u, 13u}) {
        EXPECT_EQ(enc.codec[t].isSupport, 0u) << t;
    }
    EXPECT_TRUE(Lines().Contains("VideoSwitchEncCodecType error type=5"));
    EXPECT_TRUE(Lines().Contains("type is not encode, type=6"));
    EXPECT_TRUE(Lines().Contains("VideoSwitchEncCodecType error type=7"));
    EXPECT_TRUE(Lines().Contains("profiles support info: 0-5, 1-6, 2-7, 3-8, 4-9, 5-10"));

    VyraVideoDecodeCapability dec;
    ASSERT_EQ(VyraVideoGetDecodeCapability(&dec), VYRA_VIDEO_OK);
    // Records 8 to 13 fill these entries in turn; the index in the decoder's log lines counts from
    // record 8.
    const uint32_t decTypes[6] = {9u, 7u, 8u, 11u, 12u, 13u};
    for (uint32_t k = 0; k < 6u; ++k) {
        SCOPED_TRACE(k);
        const uint32_t i = 8u + k;
        const VyraVideoDecodeCodecCap &d = dec.codec[decTypes[k]];
        // The decoder path takes its records whatever their encoder flag.
        EXPECT_EQ(d.support, 1u);
        EXPECT_EQ(d.blocksPs, 1000u + i);
        EXPECT_EQ(d.maxWidth, 1920u + i);
        EXPECT_EQ(d.isTile, 1u);
        for (uint32_t p = 0; p < 6u; ++p) {
            // Decoder profiles start at byte 40, four bytes before the encoder's, so record 8
            // begins with 1 + 80 = 81.
            EXPECT_EQ(d.profiles[p], 1u + p + i * 10u) << p;  // bytes 40..45
        }
    }
    // Record 13 is the last one mapped and brings 2 + 13 = 15. Records 14 and 15 show up only as
    // index 6 and 7 in the error lines.
    EXPECT_EQ(dec.maxChannel, 2u + 13u);
    EXPECT_TRUE(Lines().Contains("VideoSwitchDecTypeIndex error type=6"));
    EXPECT_TRUE(Lines().Contains("VideoSwitchDecTypeIndex error type=7"));

    // A second report only adds: the channel count never shrinks.
    std::vector<uint8_t> small = Report();
    // Clears the channel count of record 0, so a plain overwrite would bring the maximum down to
    // 0.
    std::memset(small.data() + 24, 0, 4);
    // One whole record is enough for a report to be taken.
    PostReport(std::vector<uint8_t>(small.begin(), small.begin() + kAbilityLen));
    ASSERT_EQ(VyraVideoGetEncodeCapability(&enc), VYRA_VIDEO_OK);
    EXPECT_EQ(enc.maxChannel, 6u);
}

TEST_F(CodecCapTest, ShortReportChangesNothingAndItsBufferGoesBack)
{
    std::vector<uint8_t> r = Report();
    // 75 bytes, one short of a single record.
    r.resize(kAbilityLen - 1u);
    PostReport(r);
    VyraVideoEncodeCapability enc;
    ASSERT_EQ(VyraVideoGetEncodeCapability(&enc), VYRA_VIDEO_OK);
    EXPECT_EQ(enc.maxChannel, 0u);
    EXPECT_EQ(enc.codec[2].isSupport, 0u);
    // The arrival is logged, so the unchanged tables come from the length check and not from a
    // lost message.
    EXPECT_TRUE(Lines().Contains("received VIDEO_CODEC_MAIN_CAPABILITY msg"));
    // The fixture's tear-down finds every pool buffer back.
}

TEST_F(CodecCapTest, FileSetsChannelsFecsAndSwitches)
{
    // Posted before the load so that there is something for the load to clear.
    PostReport(Report());
    // Mixes in what the loader has to step over: a uvc element without children and an unknown
    // setting. Neither stops the values after it from being read.
    ASSERT_EQ(Load("<codec_cap><uvc/><enc><sec>1</sec><maxChannel>12</maxChannel><HardwareCaps>2</HardwareCaps>"
                   "<force_strm_type>3</force_strm_type><unknown>5</unknown><maxNaluSize>70000</maxNaluSize></enc>"
                   "<dec><sec>1</sec><maxChannel>28</maxChannel><msgCVFree>1</msgCVFree><dec_caps>3</dec_caps>"
                   "<mirror_dec>1</mirror_dec></dec></codec_cap>"),
              0u);
    VyraVideoEncodeCapability enc;
    ASSERT_EQ(VideoServer::VyraVideoGetEncodeCapability(&enc), 0u);
    VyraVideoDecodeCapability dec;
    ASSERT_EQ(VideoServer::VyraVideoGetDecodeCapability(&dec), 0u);
    // The load zeroed what the report had filled.
    EXPECT_EQ(enc.codec[0].isSupport, 0u);
    EXPECT_EQ(enc.maxChannel, 12u);
    EXPECT_EQ(dec.maxChannel, 28u);
    for (uint32_t t = 0; t < 14u; ++t) {
        // Error correction is on for every entry but 2 among the encoders and 9 among the
        // decoders.
        const uint8_t want = (t == 2u || t == 9u) ? 0u : 1u;
        for (uint32_t f = 0; f < 3u; ++f) {
            EXPECT_EQ(enc.codec[t].fec[f], want) << t;
            EXPECT_EQ(dec.codec[t].fecs[f], want) << t;
        }
    }
    EXPECT_EQ(JBXV_GetEncHardCodecType(), 2u);
    EXPECT_EQ(JBXV_GetDecHardCodecType(), 3u);
    EXPECT_EQ(JBXV_GetIsMirrorDec(), 1u);
    EXPECT_TRUE(JbxvStmProcMirrorDecOn()) << "the stream processing decodes mirrored as the file says";
    EXPECT_EQ(DecMsgCVFree(), 1u);
    EXPECT_EQ(JBXV_GetForceStrmType(), 3u);
    // 70000 does not fit the 16-bit MTU and would wrap to 4464, so the largest value is taken
    // instead.
    EXPECT_EQ(JBXV_GetMTU(), 65535u);
    EXPECT_TRUE(Lines().Contains("maxNaluSize[70000] out of range, 65535 taken"));

    // The second file turns both flags off again and lowers the other two settings, to show which
    // of them follow the file.
    ASSERT_EQ(Load("<codec_cap><enc><force_strm_type>1</force_strm_type><maxNaluSize>1400</maxNaluSize></enc>"
                   "<dec><msgCVFree>0</msgCVFree><mirror_dec>0</mirror_dec></dec></codec_cap>"),
              0u);
    EXPECT_EQ(JBXV_GetForceStrmType(), 1u);
    // With 1 forced, a request for type 0 comes out as 1.
    EXPECT_EQ(VideoForcedEncStrmType(0u), 1u);
    EXPECT_TRUE(Lines().Contains("force_strm_type: 1"));
    EXPECT_EQ(JBXV_GetMTU(), 1400u);
    // Those two flags only ever switch on.
    EXPECT_EQ(DecMsgCVFree(), 1u);
    EXPECT_EQ(JBXV_GetIsMirrorDec(), 1u);
}

// One file that must be refused. The label becomes part of the test name, so it has to be unique
// and made of letters, digits or underscores.
struct BadFile {
    const char *label;
    const char *xml;  // null: no file at all
    const char *line;
};

// Inherits the fixture as well as the parameter, so each case gets the same reset and restore as
// the plain tests.
class BadFileTest : public CodecCapTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, LoadFailsWithItsLine)
{
    const BadFile &c = GetParam();
    if (c.xml == nullptr) {
        EXPECT_EQ(VyraVideoInitCodecCap((dir_.path() + "/missing.xml").c_str()), 1u);
    } else {
        EXPECT_EQ(Load(c.xml), 1u);
    }
    EXPECT_TRUE(Lines().Contains(c.line));
}

// The uvc element fails here because it has a child; the empty one in the test above is accepted.
// A file with only an XML declaration parses, but has no root element.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(BadFile{"UnknownWithChildren",
                              "<cap><enc><maxChannel>4</maxChannel></enc><uvc><a>1</a></uvc></cap>",
                              "Parse codec capacity table failed! Undefined codecNode name:uvc"},
                      BadFile{"Missing", nullptr, "Failed to open file: "},
                      BadFile{"Malformed", "<cap><enc>", "Load xml failed"},
                      BadFile{"NoRoot", "<?xml version=\"1.0\"?>", "root is NULL!"}),
    [](const ::testing::TestParamInfo<BadFile> &info) { return std::string(info.param.label); });

// The loader works in document order and does not roll back. The encoder's 4 is stored before uvc
// fails, and the decoder's 9 after it is not read, so that count keeps the 0 from the clearing.
TEST_F(CodecCapTest, WhatCameBeforeTheFailingElementStays)
{
    ASSERT_EQ(Load("<cap><enc><maxChannel>4</maxChannel></enc><uvc><a>1</a></uvc><dec><maxChannel>9</maxChannel></dec>"
                   "</cap>"),
              1u);
    VyraVideoEncodeCapability enc;
    ASSERT_EQ(VyraVideoGetEncodeCapability(&enc), VYRA_VIDEO_OK);
    EXPECT_EQ(enc.maxChannel, 4u);
    VyraVideoDecodeCapability dec;
    ASSERT_EQ(VyraVideoGetDecodeCapability(&dec), VYRA_VIDEO_OK);
    EXPECT_EQ(dec.maxChannel, 0u);
    EXPECT_EQ(VyraVideoInitCodecCap(nullptr), 1u);
    EXPECT_TRUE(Lines().Contains("tblPath is NULL!"));
}

TEST_F(CodecCapTest, ShippedFileKeepsTheStartValues)
{
    ASSERT_EQ(VyraVideoInitCodecCap((std::string(SHIPPED_VIDEO_CONFIG_DIR) + "/vyra_video_codec_cap.xml").c_str()), 0u);
    VyraVideoEncodeCapability enc;
    ASSERT_EQ(VyraVideoGetEncodeCapability(&enc), VYRA_VIDEO_OK);
    EXPECT_EQ(enc.maxChannel, 12u);
    EXPECT_EQ(enc.codec[0].fec[0], 1u);
    EXPECT_EQ(enc.codec[2].fec[0], 0u);
    EXPECT_EQ(JBXV_GetForceStrmType(), 3u);
    // Compared with what SetUp saved, so the shipped file must leave these two as they were.
    EXPECT_EQ(DecMsgCVFree(), cvFree_);
    EXPECT_EQ(JBXV_GetMTU(), mtu_);
    // The client decodes mirrored screens: their pictures end on the RTP marker.
    EXPECT_EQ(JBXV_GetIsMirrorDec(), 1u);
    EXPECT_TRUE(JbxvStmProcMirrorDecOn());
}

// The platform as a test sets it.
const char *g_os = "";
// The probes compare against these names exactly. Each case points them at string literals, which
// live as long as the program.
const char *g_cpu = "";
// Starts at 2, the kind used by all query cases but the last.
uint32_t g_osKind = 2u;
bool TargetOs(const char *name)
{
    return std::strcmp(name, g_os) == 0;
}
bool TargetCpu(const char *name)
{
    return std::strcmp(name, g_cpu) == 0;
}
uint32_t OsKind()
{
    return g_osKind;
}

// One platform and query type with the expected first byte of the answer; the label names the test
// case.
struct QueryCase {
    const char *label;
    const char *os;
    const char *cpu;
    uint32_t osKind;
    uint8_t bgReady;
    uint32_t type;
    uint8_t answer;
};

class QueryTest : public CodecCapTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryTest, AnswerOfTheQueryType)
{
    const QueryCase &c = GetParam();
    g_os = c.os;
    g_cpu = c.cpu;
    g_osKind = c.osKind;
    // The processor probe comes before the system probe. Both have the same signature, so the
    // compiler would not notice them swapped.
    JbxvMcSeamPlatformProbes() = JbxvMcPlatformProbes{TargetCpu, TargetOs, OsKind};
    JBXV_SetBgResourceReady(c.bgReady);
    uint8_t cap[8];
    // Filled with 0xAA so that the zeros expected in bytes 1 to 7 prove that the whole answer is
    // written.
    std::memset(cap, 0xAA, sizeof cap);
    ASSERT_EQ(VyraVideoGetCapability(c.type, reinterpret_cast<VyraVideoCapability *>(cap)), VYRA_VIDEO_OK);
    EXPECT_EQ(cap[0], c.answer);
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(cap[i], 0u) << i;
    }
}

// For type 0 the ready flag decides on Debian, while Uos on a Taviro processor answers 1 without
// it and Kylin on x86 answers 0 despite it. Type 5 goes the other way: it answers 1 unless the
// system is Uos on Taviro or the system kind is 6. The same processor on Debian still gets 1, so
// the processor alone does not decide.
INSTANTIATE_TEST_SUITE_P(
    Types, QueryTest,
    ::testing::Values(QueryCase{"BgReady", "Debian", "", 2u, 1u, 0u, 1u},
                      QueryCase{"BgNotReady", "Debian", "Taviro-A", 2u, 0u, 0u, 0u},
                      QueryCase{"UosTaviro", "Uos", "Taviro-C", 2u, 0u, 0u, 1u},
                      QueryCase{"KylinOtherCpu", "Kylin", "x86", 2u, 1u, 0u, 0u},
                      QueryCase{"Type3", "Debian", "", 2u, 1u, 3u, 0u},
                      QueryCase{"Type5", "Debian", "", 2u, 0u, 5u, 1u},
                      QueryCase{"Type5TaviroOnDebian", "Debian", "Taviro-D", 2u, 0u, 5u, 1u},
                      QueryCase{"Type5UosTaviro", "Uos", "Taviro-B", 2u, 0u, 5u, 0u},
                      QueryCase{"Type5OsKind6", "Debian", "", 6u, 0u, 5u, 0u}),
    [](const ::testing::TestParamInfo<QueryCase> &info) { return std::string(info.param.label); });

TEST_F(CodecCapTest, SuperResolutionQueryAnswersTheTerminalsCapability)
{
    uint8_t cap[8] = {};
    ASSERT_EQ(VyraVideoGetCapability(6u, reinterpret_cast<VyraVideoCapability *>(cap)), VYRA_VIDEO_OK);
    // Compared with the terminal's own answer rather than a fixed number, so the test holds
    // whatever that capability is.
    EXPECT_EQ(cap[0], VyraVideoGetByomSrCap());
    EXPECT_TRUE(Lines().Contains("byom sr cap is:"));
    VyraVideoCapability *none = nullptr;
    // Calls the server functions directly, without a message, to reach their null checks; each
    // returns 1.
    EXPECT_EQ(VideoServer::VyraVideoGetCapability(0u, none), 1u);
    EXPECT_EQ(VideoServer::VyraVideoGetEncodeCapability(nullptr), 1u);
    EXPECT_TRUE(Lines().Contains("param error, encodeCapability=nullptr"));
}

}  // namespace codec_cap
