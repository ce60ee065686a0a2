// The decoder requests through the real client and VCTL against a recording double of the
// conference's decoder calls, and the discard mode from the output picture counts.
#include <cstring>
#include <string>
#include <vector>

#include "main_ctrl_fixture.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"

// Named, not anonymous: the test sources of this program are compiled as one unit.
namespace dec_requests {

using main_ctrl_test::MainCtrlTest;
using main_ctrl_test::NorthReply;
using main_ctrl_test::NorthRequest;
using video_master_test::Lines;

uint32_t g_next = 0u;
uint32_t g_created = 0u;
// Hands out the numbers 0 to 27 in turn and refuses the 29th call without writing *n.
uint32_t Create(uint32_t *n, uint32_t)
{
    if (g_created >= 28u) {
        return 1u;
    }
    ++g_created;
    *n = g_next++ % 28u;
    return 0u;
}
std::vector<JBX_V_DEC_PARAMS> g_set;
// Records what reaches the conference. The length of g_set therefore counts the requests that
// passed the checks.
uint32_t SetParams(uint32_t, const JBX_V_DEC_PARAMS *p)
{
    g_set.push_back(*p);
    return 0u;
}
uint32_t Pause(uint32_t)
{
    return 0u;
}
// Answers from the slot's own engine parameters, so a read-back shows what the main control stored
// and not a value made up by the double.
uint32_t GetParams(uint32_t *n, JBX_V_DEC_PARAMS *p)
{
    *p = VideoDecSlotOf(*n)->engine;
    return 0u;
}
uint32_t Stats(uint32_t *, JBX_V_DEC_RECV_STATISTICS *s)
{
    // A non-zero fill, so that a status entry which was filled in can be told from one left at
    // zero.
    std::memset(s, 0x11, sizeof *s);
    return 0u;
}
std::vector<uint32_t> g_modes;
void Mode(uint32_t m)
{
    g_modes.push_back(m);
}

// A parameter set that passes the checks apart from what a test changes; fields not named here are
// zero.
VyraVideoDecParam Valid()
{
    VyraVideoDecParam p{};
    p.codecType = 8u;
    p.payloadType = 106u;
    p.width = 1920u;
    p.height = 1080u;
    p.secType = 3u;
    return p;
}

class DecRequestTest : public MainCtrlTest {
protected:
    void SetUp() override
    {
        MainCtrlTest::SetUp();
        ASSERT_EQ(ClientInit(), VYRA_VIDEO_OK);
        JbxvMcSeamResetDecSlots();
        g_next = 0u;
        g_created = 0u;
        g_set.clear();
        g_modes.clear();
        // Entries not set below stay null, among them verifyImage, which the image check test
        // fills in itself.
        JbxvMcDecCalls calls{};
        calls.create = Create;
        calls.setParams = SetParams;
        calls.getParams = GetParams;
        calls.pause = Pause;
        calls.recvStatistics = Stats;
        calls.discardMode = Mode;
        JbxvMcSeamDecCalls() = calls;
    }
    void TearDown() override
    {
        // VCTL has handled all this test sent before its state is put back.
        Barrier();
        // Only after the barrier: clearing the table earlier could take the calls away from a
        // request still being handled.
        JbxvMcSeamDecCalls() = JbxvMcDecCalls{};
        JbxvMcSeamResetDecSlots();
        MainCtrlTest::TearDown();
    }
};

struct ParamCase {
    VyraVideoDecParam param;
    uint16_t result;
};

TEST_F(DecRequestTest, CreateParametersAndTheirChecks)
{
    // Takes all 28 streams, so the next create is refused with 10, and its reply still carries
    // four zero bytes.
    for (uint32_t i = 0; i < 28u; ++i) {
        ASSERT_EQ(NorthRequest(40u, 0u).result, 0u) << i;
    }
    NorthReply full = NorthRequest(40u, 0u);
    EXPECT_EQ(full.result, 10u);
    EXPECT_EQ(full.data, std::vector<uint8_t>(4u, 0u));
    // Stream 28 is one past the last, which gives 12; a stream in range whose state is 0 gives 8,
    // as the next request shows.
    EXPECT_EQ(NorthRequest(46u, 28u).result, 12u);
    VideoDecSlotOf(9u)->state = 0u;
    EXPECT_EQ(NorthRequest(46u, 9u).result, 8u);
    std::vector<ParamCase> cases;
    for (uint32_t codec : {6u, 14u, 10u}) {
        VyraVideoDecParam p = Valid();
        p.codecType = codec;
        cases.push_back({p, 2u});
    }
    VyraVideoDecParam p = Valid();
    p.codecType = 13u;
    cases.push_back({p, 0u});
    p = Valid();
    // The bad sizes lie close to the limits: 119 wide is too small and 4321 high too large. Each
    // refused row changes one field of Valid(), so the result 2 can only come from that field.
    p.width = 119u;
    cases.push_back({p, 2u});
    p = Valid();
    p.height = 4321u;
    cases.push_back({p, 2u});
    p = Valid();
    p.payloadType = 128u;
    cases.push_back({p, 2u});
    p = Valid();
    p.secType = 4u;
    cases.push_back({p, 2u});
    p = Valid();
    p.strmTyp = 3u;
    cases.push_back({p, 2u});
    for (const ParamCase &c : cases) {
        EXPECT_EQ(NorthRequest(42u, 3u, 0u, &c.param, sizeof c.param).result, c.result) << c.param.codecType;
    }
    // Only the row with codec 13 was accepted, so this is also the set read back below.
    EXPECT_EQ(g_set.size(), 1u);
    uint8_t body[32] = {};
    // One byte short of the 32-byte parameters. A body of the wrong size gets no reply at all,
    // unlike a bad value, which is answered with 2.
    EXPECT_FALSE(NorthRequest(42u, 3u, 0u, body, 31u, 0u, 300u).answered);
    EXPECT_FALSE(NorthRequest(43u, 3u, 0u, body, 9u, 0u, 300u).answered);
    // Stop then start: both 0, the parameters kept.
    EXPECT_EQ(NorthRequest(47u, 3u).result, 0u);
    EXPECT_EQ(NorthRequest(46u, 3u).result, 0u);
    NorthReply got = NorthRequest(45u, 3u);
    ASSERT_EQ(got.data.size(), 32u);
    VyraVideoDecParam back;
    std::memcpy(&back, got.data.data(), sizeof back);
    EXPECT_EQ(back.codecType, 13u);
    EXPECT_EQ(back.width, 1920u);
    EXPECT_EQ(back.secType, 3u);
    EXPECT_TRUE(Lines().Contains("Do not support VYRA_VIDEO_DEC_SVC_SW type"));
}

TEST_F(DecRequestTest, AllStatusChecksItsCountAndBody)
{
    ASSERT_EQ(NorthRequest(40u, 0u).result, 0u);  // stream 0
    // 28 entries of 32 bytes each; the first word of an entry is its stream number.
    std::vector<uint8_t> body(896u, 0u);
    const uint32_t absent = 5u;
    std::memcpy(body.data() + 32, &absent, 4);  // entry 1 names a free stream: left as sent
    // A marker inside entry 1, which must come back unchanged because stream 5 was not created.
    body[32 + 10] = 0x77u;
    // The count is checked as well as the body: 29 gives 12 although the body has the right size,
    // and 28 with one byte missing gives 2.
    EXPECT_EQ(NorthRequest(94u, 29u, 0u, body.data(), 896u).result, 12u);
    EXPECT_EQ(NorthRequest(94u, 28u, 0u, body.data(), 895u).result, 2u);
    NorthReply r = NorthRequest(94u, 28u, 0u, body.data(), 896u);
    EXPECT_EQ(r.result, 0u);
    ASSERT_EQ(r.data.size(), 896u);
    // Starts at byte 4 to skip the stream number, which is 0 here, and look only at the status
    // written for stream 0.
    EXPECT_NE(std::vector<uint8_t>(r.data.begin() + 4, r.data.begin() + 32), std::vector<uint8_t>(28u, 0u));
    EXPECT_EQ(r.data[32 + 10], 0x77u);
}

struct DiscardCase {
    std::vector<uint32_t> counts;
    uint32_t mode;
};

TEST_F(DecRequestTest, DiscardModeFromTheFirstEightOutputs)
{
    const DiscardCase cases[] = {
        {{4u, 16u, 0u}, 0u}, {{4u, 20u, 12u}, 1u}, {{9u, 9u, 9u, 9u, 9u, 9u, 9u, 9u}, 2u},
        {{0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 25u}, 2u},
    };
    for (const DiscardCase &c : cases) {
        // Each row starts from reset slots, so picture counts from the row before cannot affect
        // its mode.
        JbxvMcSeamResetDecSlots();
        g_modes.clear();
        for (uint32_t i = 0; i < c.counts.size(); ++i) {
            VyraVideoSetDecDiscardMode(i, c.counts[i]);
        }
        ASSERT_FALSE(g_modes.empty());
        // The counts arrive one output at a time and may give a mode along the way; only the mode
        // after the last one is compared.
        EXPECT_EQ(g_modes.back(), c.mode);
    }
    g_modes.clear();
    VyraVideoSetDecDiscardMode(65u, 30u);  // no such output engine: nothing stored
    EXPECT_TRUE(g_modes.empty());
    // Logged by the second row, which gave output 1 a count of 20.
    EXPECT_TRUE(Lines().Contains("outport 1 overlay is gallery mode!picNum[20]"));
}

std::vector<std::string> g_paths;
// Keeps its own copy of the path, as the pointer need not outlive the call.
int Verify(const char *path, const uint8_t *)
{
    g_paths.emplace_back(path);
    return 0;
}

TEST_F(DecRequestTest, ImageCheckTakesThePathFromTheBody)
{
    JbxvMcSeamDecCalls().verifyImage = Verify;
    g_paths.clear();
    // The path starts at byte 28, behind a zeroed head, and ends with the zero byte added after
    // it.
    std::vector<uint8_t> body(28u, 0u);
    const std::string path = "/tmp/img.png";
    body.insert(body.end(), path.begin(), path.end());
    body.push_back(0u);
    EXPECT_EQ(NorthRequest(142u, 0u, 0u, body.data(), static_cast<uint32_t>(body.size())).result, 0u);
    EXPECT_EQ(g_paths, std::vector<std::string>{path});
    body.back() = 'x';  // no end within the body
    EXPECT_EQ(NorthRequest(142u, 0u, 0u, body.data(), static_cast<uint32_t>(body.size())).result, 2u);
    // The end is restored so that the carriage return at byte 30, the third character of the path,
    // is the only reason for the refusal.
    body.back() = 0u;
    body[30] = '\r';
    EXPECT_EQ(NorthRequest(142u, 0u, 0u, body.data(), static_cast<uint32_t>(body.size())).result, 2u);
    // Still one path: both bad bodies were refused before the verifier was called.
    EXPECT_EQ(g_paths.size(), 1u);
}

}  // namespace dec_requests
