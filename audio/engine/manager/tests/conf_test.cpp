// Conference channels, sites and receive capabilities on the real bus: every message the codec
// set-up posts reaches a stand-in AUDMCTRL (or AUDCTRL), which records it for the test to check
// word by word.
#include <gtest/gtest.h>

#include <string>

#include <cstring>
#include <thread>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_conf.h"
#include "engine_bus.h"
#include "engine_log_capture.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

// Drain stops at the first message with this id, so it has to stay different from the ids that the
// calls under test post to AUDMCTRL (1502 to 1516 and 2026 here).
constexpr uint16_t kMarker = 0xFFF0;
// The blocks are compared as 32-bit words, so the float is given by its bits: the exponent field
// 0x83 is 131 - 127 = 4 and the fraction stands for 1.25, which makes 1.25 * 16 = 20.
constexpr uint32_t kFloat20 = 0x41A00000u; // 20.0f

// The input abstraction's command 23 as the 3A work mode reads it.
uint32_t g_workState = 0;
// SetUp binds this function as the command function. It writes an answer for command 23 and only
// when there is a buffer; the status it returns is the same either way. A test picks the work
// state by setting g_workState before it adds an encoder.
uint32_t WorkState(uint32_t cmd, void *data)
{
    if (cmd == 23u && data != nullptr) {
        std::memcpy(data, &g_workState, sizeof(g_workState));
    }
    return 0xF100u;
}

// Copies the bytes with memcpy, which needs no word alignment of the source. A tail shorter than a
// word is cut off (10 bytes give 2 words), so tests that depend on the exact length check
// data.size() as well.
std::vector<uint32_t> Words(const Received &r)
{
    std::vector<uint32_t> w(r.data.size() / 4u);
    std::memcpy(w.data(), r.data.data(), w.size() * 4u);
    return w;
}

// Starts from an all-zero descriptor, so fecFlag, netateEnable, aacld and g7221CCode are 0 unless
// a test sets them. The rate is in bit/s here, while the posted blocks carry it in kbit/s in word
// 13.
AudmCodecDesc Desc(uint32_t protocol, uint32_t pt, uint32_t hz, uint32_t ch, uint32_t rate)
{
    AudmCodecDesc d = {};
    d.protocol = protocol;
    d.redPT = 127;
    d.payloadType = pt;
    d.sampleFreq = hz;
    d.channels = ch;
    d.rate = rate;
    return d;
}

// Fixture with a recorder for each of the two bus tasks. The channel, site and capability tables
// outlive a single test, so TearDown empties them; tests that expect the first new channel to be
// number 1 depend on that.
class Conference : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorders are built, and so registered, before SetUp runs. Without a registration
        // nothing posted would be recorded, so the test ends here if one failed.
        ASSERT_EQ(audm_.RegResult(), 0u);
        ASSERT_EQ(audctrl_.RegResult(), 0u);
        audm_.Start();
        audctrl_.Start();
        g_workState = 0;
        // Bound anew for each test because TearDown unbinds it. With no function bound, adding an
        // encoder posts no 2026 message and the checks for three messages would fail.
        AudConfBindAiCmdControl(WorkState);
    }
    void TearDown() override
    {
        // One number indexes the send side, the receive side and the capability table, so a single
        // loop over 1 to 39 clears all of them. Entries the test never opened may answer with an
        // error code, which is of no interest here.
        for (int32_t ch = 1; ch <= 39; ++ch) {
            (void)AudEngineDelSite(0u, ch);
            (void)AudEngineDelSite(1u, ch);
            (void)AudDeleteChannel(0u, ch);
            (void)AudDeleteChannel(1u, ch);
            (void)AudmProDelCodecCap(static_cast<uint32_t>(ch));
        }
        // Unbound only after the sites are gone; the Drain that follows takes up what their
        // deletion posted.
        AudConfBindAiCmdControl(nullptr);
        (void)Drain();
    }

    // Everything AUDMCTRL received up to a marker posted now (the marker itself dropped).
    std::vector<Received> Drain()
    {
        // The marker joins the same queue from this thread, so it comes behind whatever the calls
        // under test posted from here. That is how a test can tell that nothing was sent without
        // sleeping.
        AudSerMsg m = {};
        m.uwMsgID = kMarker;
        EXPECT_EQ(AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, &m, 0u), 0u);
        std::vector<Received> all;
        // The messages can arrive in several portions, with the marker in a later one, so each
        // portion is appended until the last message held is the marker.
        while (all.empty() || all.back().msg.uwMsgID != kMarker) {
            EXPECT_TRUE(audm_.WaitCount(1));
            std::vector<Received> got = audm_.Take();
            all.insert(all.end(), got.begin(), got.end());
        }
        all.pop_back();
        return all;
    }

    // A failed creation is recorded as a test failure and leaves 0, which is no valid channel
    // number.
    uint32_t Channel(uint32_t direct, uint32_t track)
    {
        uint32_t ch = 0;
        EXPECT_EQ(AudCreateChannel(direct, track, &ch), 0);
        return ch;
    }

    RecordingTask audm_{"AUDMCTRL", 1024};
    RecordingTask audctrl_{"AUDCTRL", 64};
};

TEST(ConferenceProtocol, ProtocolNumberTable)
{
    struct Row {
        uint32_t type, kbps, expect;
    };
    // 19 is the answer for each pair that is refused, be it a known type at another rate (type 1
    // at 56) or a type beyond the table (200). Types 9 and 17 are accepted with rate 0, whereas
    // type 0 needs its 64.
    const Row rows[] = {{0, 64, 0},  {0, 0, 19},  {1, 64, 1},   {1, 56, 19},  {2, 48, 2},  {2, 64, 19},
                        {3, 56, 3},  {3, 48, 19}, {4, 64, 4},   {9, 0, 9},    {13, 24, 13}, {14, 24, 14},
                        {14, 32, 19}, {15, 32, 15}, {15, 24, 19}, {17, 0, 17}, {18, 1536, 18}, {19, 64, 19},
                        {200, 0, 19}};
    for (const Row &r : rows) {
        EXPECT_EQ(AudGetAudioProtocolNum(r.type, r.kbps), r.expect) << r.type << "," << r.kbps;
    }
    // The loop above already asked for the pair 2 and 64, so the log is cleared to make sure that
    // the line found comes from the call below.
    audtest::ClearLog();
    (void)AudGetAudioProtocolNum(2, 64);
    EXPECT_TRUE(audtest::LogHas("Audm", "JBX_ Get Audio Protocol Num failed, codecType[g722_48k] bitRate[64k]"));
}

TEST_F(Conference, ChannelsLowestFreeFirstUntilFull)
{
    for (uint32_t i = 1; i <= 39; ++i) {
        EXPECT_EQ(Channel(0u, 100u + i), i);
    }
    uint32_t ch = 0;
    // All 39 send channels are taken now, and a create call then answers 6.
    EXPECT_EQ(AudCreateChannel(0u, 1u, &ch), 6);
    EXPECT_EQ(AudDeleteChannel(0u, 7), 0);
    EXPECT_EQ(AudDeleteChannel(0u, 7), 0); // already free
    EXPECT_EQ(AudIsChannelOpen(0u, 7), 0u);
    // Number 7 is the only free one, so it must be handed out again. Its record has to show the
    // new track 55 and not the 107 (100 + 7) it was first created with.
    EXPECT_EQ(AudCreateChannel(0u, 55u, &ch), 0);
    EXPECT_EQ(ch, 7u);
    AudConfChannel *rec = nullptr;
    ASSERT_EQ(AudGetChannel(0u, 7, &rec), 0);
    EXPECT_EQ(rec->track, 55u);
    EXPECT_EQ(rec->redPT, 127u);
    EXPECT_FLOAT_EQ(rec->volumeScale[0], 1.0f);
    EXPECT_FLOAT_EQ(rec->volumeScale[1], 1.0f);
    // The receive side is a table of its own; channel 0 is never handed out.
    EXPECT_EQ(Channel(1u, 9u), 1u);
    // A direction other than 0 and 1 gives -1, whereas a channel number outside 1 to 39 gives 7.
    EXPECT_EQ(AudCreateChannel(2u, 1u, &ch), -1);
    EXPECT_EQ(AudDeleteChannel(0u, 0), 7);
    EXPECT_EQ(AudDeleteChannel(0u, 40), 7);
    EXPECT_EQ(AudGetChannel(0u, 0, &rec), 7);
    EXPECT_EQ(AudIsChannelOpen(1u, 1), 1u);
}

TEST_F(Conference, EncoderAddedWithItsBlockThenRefusedTheSecondTime)
{
    const uint32_t ch = Channel(0u, 21u);
    AudmCodecDesc d = Desc(9, 100, 48000, 1, 64000);
    d.netateEnable = 1;
    d.aacld[0] = 4;
    d.aacld[1] = 1;
    d.aacld[4] = 1;
    ASSERT_EQ(AudmSetSendCodec(ch, &d), 0);
    std::vector<Received> got = Drain();
    // An added encoder posts three messages in a fixed order: the add with its block, the 3A work
    // mode and the encode status.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1502u);
    EXPECT_EQ(got[0].msg.udwTaskID, TASKIDX_AUDMCTRL);
    // Word 0 is the channel, word 2 the payload type, word 8 the redPT, word 10 the protocol and
    // word 12 the channel count. The rate appears twice: as 64000 / 1000 = 64 in word 13 and in
    // full in word 23.
    const std::vector<uint32_t> golden = {ch, 1, 100, 0, 120, 2, 1, 0, 127, 0,  9,   5, 1, 64, 0, 23,
                                          4,  1, 1,   0, 0,   0, 1, 64000, 7000, 120000, 320, 320, 0, 10, 0, 0};
    EXPECT_EQ(Words(got[0]), golden);
    EXPECT_EQ(got[1].msg.uwMsgID, 2026u); // one channel: not the multi-channel mode
    EXPECT_EQ(got[1].msg.sdwParam1, 0);
    EXPECT_EQ(got[1].msg.sdwParam2, 1);
    EXPECT_EQ(got[2].msg.uwMsgID, 1512u);
    EXPECT_EQ(got[2].msg.sdwParam1, 1);
    // AAC-LD is not a static-payload protocol: its send payload type follows the site.
    EXPECT_EQ(AudConfGetSendPt(9), 100u);

    audtest::ClearLog();
    // The channel has its site by now, so the same call is refused and posts nothing; otherwise
    // the codec side would be told to add the same encoder twice.
    EXPECT_EQ(AudmSetSendCodec(ch, &d), -1);
    EXPECT_TRUE(Drain().empty());
    EXPECT_TRUE(audtest::LogHas("Audm", "Err. Out-Direction Chn is already Open.~!"));
}

// The media layer names every G.722 stream g722_48k and tells its mode by the bit rate: each
// rate opens an encoder and a decoder of its own protocol (64 kbit/s is the one rate a standard
// G.722 peer speaks). An Opus encoder is told to run its RTP clock at 48 kHz (word 9).
TEST_F(Conference, G722RatesAndTheOpusClockReachTheSites)
{
    struct Case {
        uint32_t type, rate, hz, protocol, tsFlag;
    };
    // Type 2 takes its protocol from the rate: 48000 gives 2, 56000 gives 3 and 64000 gives 4, the
    // same protocol that type 4 has at 64000. The flag in word 9 is 1 for both Opus rows, also for
    // the one at 16 kHz, so it does not depend on the sample rate.
    const Case cases[] = {
        {2, 48000, 16000, 2, 0}, {2, 56000, 16000, 3, 0}, {2, 64000, 16000, 4, 0},
        {4, 64000, 16000, 4, 0}, {17, 32000, 16000, 17, 1}, {17, 64000, 48000, 17, 1},
        {0, 64000, 8000, 0, 0},
    };
    uint32_t track = 60;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.rate));
        const uint32_t out = Channel(0u, track);
        // Both directions of a case share a track, and the increment gives the next case a new
        // one. Only the sites are deleted at the end of a round, so each case works on fresh
        // channel numbers.
        const uint32_t in = Channel(1u, track++);
        const AudmCodecDesc d = Desc(c.type, c.type == 17 ? 111 : 9, c.hz, 1, c.rate);
        ASSERT_EQ(AudmSetSendCodec(out, &d), 0);
        ASSERT_EQ(AudmSetRcvCodec(in, &d), 0);
        std::vector<Received> got = Drain();
        const Received *enc = nullptr;
        const Received *dec = nullptr;
        // The send side posts three messages and the receive side one, so the two blocks are
        // picked out by id and not by position. The pointers lead into got, which must stay
        // unchanged while they are in use.
        for (const Received &r : got) {
            enc = r.msg.uwMsgID == AUD_MSG_ADD_ENCODER ? &r : enc;
            dec = r.msg.uwMsgID == AUD_MSG_ADD_DECODER ? &r : dec;
        }
        ASSERT_NE(enc, nullptr);
        ASSERT_NE(dec, nullptr);
        EXPECT_EQ(Words(*enc)[10], c.protocol);
        EXPECT_EQ(Words(*enc)[13], c.rate / 1000u);
        EXPECT_EQ(Words(*enc)[9], c.tsFlag);
        EXPECT_EQ(Words(*dec)[10], c.protocol);
        EXPECT_EQ(Words(*dec)[13], c.rate / 1000u);
        EXPECT_EQ(AudEngineDelSite(0u, static_cast<int32_t>(out)), 0);
        EXPECT_EQ(AudEngineDelSite(1u, static_cast<int32_t>(in)), 0);
        (void)Drain();
    }
}

TEST_F(Conference, SetCodecRefusals)
{
    AudmCodecDesc d = Desc(0, 0, 8000, 1, 64000);
    // -3 means that there is no descriptor or no such channel, and -1 that the descriptor fits no
    // site protocol. The final Drain shows that none of these refusals posted a message.
    EXPECT_EQ(AudmSetSendCodec(3, nullptr), -3);
    EXPECT_EQ(AudmSetSendCodec(3, &d), -3); // no channel
    EXPECT_EQ(AudmSetRcvCodec(3, &d), -3);
    // From here on a real channel is needed, since -3 for the missing channel would hide the
    // protocol checks.
    const uint32_t ch = Channel(0u, 1u);
    d.protocol = 7; // g729 is no site protocol
    EXPECT_EQ(AudmSetSendCodec(ch, &d), -1);
    d.protocol = 1;
    d.rate = 32000; // g711a needs 64 kbit/s: no protocol
    EXPECT_EQ(AudmSetSendCodec(ch, &d), -1);
    EXPECT_TRUE(Drain().empty());
}

// The decoder block of each protocol class, word by word as the codec side reads it.
TEST_F(Conference, DecoderBlocksMatchGoldenVectors)
{
    struct Row {
        const char *name;
        AudmCodecDesc desc;
        std::vector<uint32_t> golden;
    };
    AudmCodecDesc g711 = Desc(0, 0, 8000, 1, 64000);
    AudmCodecDesc aac = Desc(9, 96, 48000, 2, 64000);
    aac.fecFlag = 2;
    const uint32_t aacOpts[5] = {4, 7, 3, 1, 5};
    std::memcpy(aac.aacld, aacOpts, sizeof(aacOpts));
    aac.g7221CCode = 1;
    // Differs from aac in the sample rate alone, so the two golden rows show what the rate
    // decides: word 11 goes from 5 to 3 and word 14 from 1 to 0.
    AudmCodecDesc aac32 = aac;
    aac32.sampleFreq = 32000;
    AudmCodecDesc g7221 = Desc(13, 115, 32000, 1, 48000);
    g7221.redPT = 100;
    g7221.fecFlag = 3;
    g7221.netateEnable = 1;
    const uint32_t g7221Opts[5] = {2, 3, 1, 0, 1};
    std::memcpy(g7221.aacld, g7221Opts, sizeof(g7221Opts));
    g7221.g7221CCode = 1;
    // Word 2 is the payload type, word 9 the redPT (100 in the last row), word 10 the protocol,
    // word 12 the channel count and word 13 the rate in kbit/s. Word 11 is a code for the sample
    // rate: 8000 gives 0, 32000 gives 3 and 48000 gives 5.
    const std::vector<Row> rows = {
        {"g711", g711, {1, 1, 0, 0, 120, 1, 2, 0, 0, 127, 0, 0, 1, 64, 1, kFloat20, 0, 0, 0, 0, 0, 0}},
        {"aac_ld", aac, {1, 1, 96, 1, 120, 1, 2, 0, 0, 127, 9, 5, 2, 64, 1, kFloat20, 23, 4, 2, 5, 2, 0}},
        {"aac_ld at 32 kHz", aac32, {1, 1, 96, 1, 120, 1, 2, 0, 0, 127, 9, 3, 2, 64, 0, kFloat20, 23, 4, 2, 5, 2, 0}},
        {"g7221_c", g7221, {1, 1, 115, 0, 120, 1, 3, 1, 0, 100, 13, 3, 1, 48, 1, kFloat20, 0, 0, 0, 3, 1, 1}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t ch = Channel(1u, 7u);
        // The golden vectors have 1 as their first word, which holds only because each round
        // deletes its channel at the end and so frees number 1 for the next row.
        ASSERT_EQ(ch, 1u);
        ASSERT_EQ(AudmSetRcvCodec(ch, &r.desc), 0);
        std::vector<Received> got = Drain();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.uwMsgID, 1504u);
        ASSERT_EQ(got[0].data.size(), 136u);
        std::vector<uint32_t> golden = r.golden;
        // A row lists 22 words; the block has 136 / 4 = 34, and the remaining 12 must be zero.
        golden.resize(34, 0u);
        EXPECT_EQ(Words(got[0]), golden);
        EXPECT_EQ(AudConfGetRcvPt(r.desc.protocol), r.desc.payloadType);
        ASSERT_EQ(AudEngineDelSite(1u, 1), 0);
        got = Drain();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg.uwMsgID, 1505u);
        EXPECT_EQ(got[0].msg.sdwParam1, 1);
        // The aac_ld rows set this entry to 96, so reading 98 after the deletion shows that the
        // default came back.
        EXPECT_EQ(AudConfGetRcvPt(9), 98u); // the whole table back to its defaults
        EXPECT_EQ(AudDeleteChannel(1u, 1), 0);
    }
    // A valid channel without a site gives 1; an unknown direction or a channel number past 39
    // gives 9.
    EXPECT_EQ(AudEngineDelSite(1u, 1), 1); // already deleted
    EXPECT_EQ(AudEngineDelSite(2u, 1), 9);
    EXPECT_EQ(AudEngineDelSite(0u, 40), 9);
}

TEST_F(Conference, EncodeStatusFollowsTheLastOpenEncoder)
{
    // A state below 2 is one of the two conditions for the multi-channel mode; the stereo
    // descriptor supplies the other.
    g_workState = 1;
    const uint32_t a = Channel(0u, 1u);
    const uint32_t b = Channel(0u, 2u);
    const AudmCodecDesc stereo = Desc(17, 116, 48000, 2, 64000);
    ASSERT_EQ(AudmSetSendCodec(a, &stereo), 0);
    ASSERT_EQ(AudmSetSendCodec(b, &stereo), 0);
    std::vector<Received> got = Drain();
    // Two adds with three messages each, so got[1] is the work mode of the first encoder.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[1].msg.uwMsgID, 2026u); // two channels and a work state below 2
    EXPECT_EQ(got[1].msg.sdwParam1, 1);
    EXPECT_EQ(got[1].msg.sdwParam2, 2);
    EXPECT_EQ(AudConfGetSendPt(17), 116u); // opus is static-payload: the table keeps its value

    audtest::ClearLog();
    ASSERT_EQ(AudEngineDelSite(0u, static_cast<int32_t>(a)), 0);
    got = Drain();
    // Encoder b is still open, so the status message 1512 with 0 must not be sent yet. It follows
    // as the third message when b is deleted too.
    ASSERT_EQ(got.size(), 2u); // delete, 3A work mode; the status stays
    EXPECT_EQ(got[0].msg.uwMsgID, 1503u);
    EXPECT_EQ(got[0].msg.sdwParam1, static_cast<intptr_t>(a));
    EXPECT_EQ(got[1].msg.uwMsgID, 2026u);
    EXPECT_EQ(got[1].msg.sdwParam1, 0);
    EXPECT_EQ(got[1].msg.sdwParam2, 1);
    EXPECT_TRUE(audtest::LogHas("Audm", "keep encode status"));

    ASSERT_EQ(AudEngineDelSite(0u, static_cast<int32_t>(b)), 0);
    got = Drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].msg.uwMsgID, 1512u);
    EXPECT_EQ(got[2].msg.sdwParam1, 0);
}

TEST_F(Conference, WorkModeTable)
{
    struct Row {
        uint32_t state, channels;
        intptr_t multi;
    };
    // The mode is 1 only with more than one channel and a state below 2: state 1 with 6 channels
    // gives 1, state 2 with 2 channels fails on the state, and state 0 with 1 channel fails on the
    // channels.
    const Row rows[] = {{0, 2, 1}, {1, 6, 1}, {2, 2, 0}, {5, 2, 0}, {0, 1, 0}};
    for (const Row &r : rows) {
        // Has to be set before the encoder is added, because the state is read while the add runs.
        g_workState = r.state;
        const uint32_t ch = Channel(0u, 3u);
        const AudmCodecDesc d = Desc(17, 116, 48000, r.channels, 64000);
        ASSERT_EQ(AudmSetSendCodec(ch, &d), 0);
        std::vector<Received> got = Drain();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[1].msg.sdwParam1, r.multi) << r.state << "," << r.channels;
        // The second parameter is the channel count whatever the mode is: the row with state 2 and
        // 2 channels sends 0 and 2.
        EXPECT_EQ(got[1].msg.sdwParam2, static_cast<int32_t>(r.channels));
        ASSERT_EQ(AudEngineDelSite(0u, static_cast<int32_t>(ch)), 0);
        ASSERT_EQ(AudDeleteChannel(0u, static_cast<int32_t>(ch)), 0);
        (void)Drain();
    }
    // Without the input abstraction's command function there is no work mode to send.
    AudConfBindAiCmdControl(nullptr);
    audtest::ClearLog();
    const uint32_t ch = Channel(0u, 3u);
    const AudmCodecDesc d = Desc(17, 116, 48000, 2, 64000);
    ASSERT_EQ(AudmSetSendCodec(ch, &d), 0);
    std::vector<Received> got = Drain();
    // The encoder is added all the same. Only the 2026 message drops out, which moves 1512 from
    // the third place to the second.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].msg.uwMsgID, 1512u);
    EXPECT_TRUE(audtest::LogHas("Audm", "AudConfSet3AWorkMode faied, reurn[-1]"));
}

// The record asks for 2 channels each time, so a test can see where the stored slot takes that
// number over (type 9) and where it holds 1 instead.
AudmCodecCapRecord Cap(uint32_t type, uint32_t pt, uint32_t bitRate)
{
    AudmCodecCapRecord c = {};
    c.codecType = type;
    c.payloadType = pt;
    c.sampleRate = 16000;
    c.channels = 2;
    c.bitRate = bitRate;
    return c;
}

// Takes the record by value so that a test can pass a temporary and still hand the manager an
// address.
int32_t AddCap(int32_t channel, AudmCodecCapRecord cap)
{
    return AudmAddRcvCodecCap(channel, &cap);
}

TEST_F(Conference, CapabilityUpdateAddAndOverflow)
{
    // G.722 at 64000 bit/s is the 64k variant.
    ASSERT_EQ(AddCap(5, Cap(2, 9, 64000)), 0);
    std::vector<Received> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1516u);
    ASSERT_EQ(got[0].data.size(), 144u);
    const AudmDecCapSlot *s0 = AudmGetSiteDecCapInfo(5, 0);
    ASSERT_NE(s0, nullptr);
    // The message body equals the stored slot byte for byte, so the field checks below hold for
    // the message as well.
    EXPECT_EQ(std::memcmp(got[0].data.data(), s0, 144), 0);
    EXPECT_EQ(s0->used, 1u);
    EXPECT_EQ(s0->slotIndex, 0u);
    EXPECT_EQ(s0->description[0], 5u);   // channel
    EXPECT_EQ(s0->description[2], 9u);   // payload type
    EXPECT_EQ(s0->description[10], 4u);  // g722_64k
    EXPECT_EQ(s0->description[11], 1u);  // 16 kHz
    EXPECT_EQ(s0->description[12], 1u);  // one channel unless AAC-LD
    EXPECT_EQ(s0->description[13], 64u);
    EXPECT_EQ(s0->description[15], kFloat20);
    EXPECT_EQ(s0->description[32], 2u);  // mapped from g722_48k
    EXPECT_EQ(s0->reserved, 1u);

    // The same codec and rate again rewrites the same slot; another rate takes the next one.
    ASSERT_EQ(AddCap(5, Cap(2, 9, 64000)), 0);
    ASSERT_EQ(AddCap(5, Cap(2, 9, 56000)), 0);
    got = Drain();
    // Two adds, two messages: the rewrite of slot 0 is announced again although it takes up no new
    // slot.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(AudmGetSiteDecCapInfo(5, 1)->description[10], 3u);
    EXPECT_EQ(AudmGetSiteDecCapInfo(5, 1)->slotIndex, 1u);
    EXPECT_EQ(AudmGetSiteDecCapInfo(5, 2)->used, 0u);

    // Fill the site: 28 more distinct payload types, then the 31st is not stored.
    for (uint32_t pt = 100; pt < 128; ++pt) {
        // Slots 0 and 1 are in use, so the payload types 100 to 127 fill slots 2 to 29.
        ASSERT_EQ(AddCap(5, Cap(17, pt, 64000)), 0);
    }
    (void)Drain();
    EXPECT_EQ(AudmGetSiteDecCapInfo(5, 29)->used, 1u);
    // A full site still answers 0; the absence of a message is what shows that the record was not
    // stored.
    EXPECT_EQ(AddCap(5, Cap(17, 50, 64000)), 0);
    EXPECT_TRUE(Drain().empty());

    // Refusals and the table bounds.
    EXPECT_EQ(AddCap(0, Cap(0, 0, 64000)), -1);
    EXPECT_EQ(AddCap(40, Cap(0, 0, 64000)), -1);
    EXPECT_EQ(AudmAddRcvCodecCap(5, nullptr), -1);
    EXPECT_EQ(AudmGetSiteDecCapInfo(40, 0), nullptr);
    // Slot indexes run from 0 to 29, so 30 is the first one past the end and gives null.
    EXPECT_EQ(AudmGetSiteDecCapInfo(0, 30), nullptr);
    EXPECT_EQ(AudmProDelCodecCap(0), -1);
    EXPECT_EQ(AudmProDelCodecCap(40), -1);
    EXPECT_EQ(AudmProDelCodecCap(5), 0);
    EXPECT_EQ(AudmGetSiteDecCapInfo(5, 0)->used, 0u);
}

TEST_F(Conference, CapabilityMappingTable)
{
    struct Row {
        uint32_t type, bitRate, protocol, base;
    };
    // The rate turns a type into its protocol, and word 32 keeps the type it came from: type 2 at
    // 56000 becomes protocol 3 with base 2. Where type and protocol are the same, as for 13 at
    // 48000, the base is 0.
    const Row rows[] = {{2, 56000, 3, 2}, {13, 24000, 14, 13}, {13, 32000, 15, 13}, {13, 48000, 13, 0},
                        {9, 64000, 9, 0}};
    for (const Row &r : rows) {
        ASSERT_EQ(AddCap(6, Cap(r.type, 100, r.bitRate)), 0);
        const AudmDecCapSlot *s = AudmGetSiteDecCapInfo(6, 0);
        EXPECT_EQ(s->description[10], r.protocol) << r.type << "@" << r.bitRate;
        EXPECT_EQ(s->description[32], r.base);
        EXPECT_EQ(s->description[12], r.type == 9u ? 2u : 1u);
        // Frees slot 0 again; the next row would otherwise land in slot 1 while the checks read
        // slot 0.
        ASSERT_EQ(AudmProDelCodecCap(6), 0);
    }
    // PCM takes its fixed words.
    ASSERT_EQ(AddCap(6, Cap(18, 0, 0)), 0);
    const AudmDecCapSlot *s = AudmGetSiteDecCapInfo(6, 0);
    // The record was passed with payload type 0 and rate 0, so 116 and 64 come from the table and
    // not from the caller.
    EXPECT_EQ(s->description[2], 116u);
    EXPECT_EQ(s->description[10], 18u);
    EXPECT_EQ(s->description[13], 64u);
    (void)Drain();
}

TEST_F(Conference, ChannelMessages)
{
    // Track 31 exists only on the send side and track 32 only on the receive side, so each message
    // below shows which side it searches.
    const uint32_t snd = Channel(0u, 31u);
    const uint32_t rcv = Channel(1u, 32u);
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_SET_LOCAL_CODEC_LOOP;
    // 15 is the answer to an id that this handler does not serve.
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 15u);
    m.uwMsgID = AUD_MSG_SET_RCV_CODEC;
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 15u);
    m.uwMsgID = AUD_MSG_GET_CODEC_CAPABILITY;
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 15u);

    // Volume scales by track.
    m = {};
    m.uwMsgID = AUD_MSG_SET_CHANNEL_OUTPUT_VOL_SCALE;
    m.sdwParam1 = 32;
    m.sdwParam2 = 3;
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 0u);
    AudConfChannel *rec = nullptr;
    ASSERT_EQ(AudGetChannel(1u, static_cast<int32_t>(rcv), &rec), 0);
    EXPECT_FLOAT_EQ(rec->volumeScale[1], 3.0f);
    m.uwMsgID = AUD_MSG_SET_CHANNEL_INPUT_VOL_SCALE; // no send channel carries track 32
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 7u);

    // The capability message finds the receive channel by its track.
    struct {
        uint32_t track;
        AudmCodecCapRecord cap;
    } capMsg = {32, Cap(0, 0, 64000)};
    m = {};
    m.uwMsgID = AUD_MSG_SET_RCV_CODEC_CAP;
    m.sdwParam1 = reinterpret_cast<intptr_t>(&capMsg);
    m.sdwParam2 = sizeof(capMsg);
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 0u);
    EXPECT_EQ(AudmGetSiteDecCapInfo(rcv, 0)->used, 1u);
    // The length has to cover the track and the whole record; four bytes less are refused with 1.
    m.sdwParam2 = sizeof(capMsg) - 4;
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 1u);
    m.uwMsgID = AUD_MSG_DEL_DEC_CAP;
    // Here the parameter is the channel number itself, while the message that added the capability
    // named the track.
    m.sdwParam1 = static_cast<intptr_t>(rcv);
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 0u);
    EXPECT_EQ(AudmGetSiteDecCapInfo(rcv, 0)->used, 0u);

    // The remote loss report goes to AUDCTRL with the track replaced by the send channel.
    uint32_t loss[5] = {31, 10, 20, 30, 40};
    m = {};
    m.uwMsgID = AUD_MSG_REMOTE_PKT_LOSS;
    m.sdwParam1 = reinterpret_cast<intptr_t>(loss);
    m.sdwParam2 = sizeof(loss);
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 0u);
    // This report goes to the other recorder, so it is waited for there; Drain looks at the
    // AUDMCTRL queue alone.
    ASSERT_TRUE(audctrl_.WaitCount(1));
    std::vector<Received> got = audctrl_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1815u);
    const std::vector<uint32_t> forwarded = {snd, 10, 20, 30, 40};
    EXPECT_EQ(Words(got[0]), forwarded);
    // Both a body of four words instead of five and, below, a track that no send channel carries
    // give 10.
    m.sdwParam2 = 16;
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 10u);
    loss[0] = 99;
    m.sdwParam2 = sizeof(loss);
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 10u);

    // Opus loop rate, and the channel deletions by message.
    m = {};
    m.uwMsgID = AUD_MSG_LOOP_OPUS_RATE;
    m.sdwParam1 = 48000;
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 0u);
    EXPECT_EQ(AudmGetOpusLoopRate(), 48000u);
    m.uwMsgID = AUD_MSG_DEL_SEND_CHANNEL;
    m.sdwParam1 = static_cast<intptr_t>(snd);
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 0u);
    EXPECT_EQ(AudIsChannelOpen(0u, static_cast<int32_t>(snd)), 0u);
    m.uwMsgID = AUD_MSG_DEL_RCV_CHANNEL;
    m.sdwParam1 = 40;
    EXPECT_EQ(AudmCtrlProConfChannelMsg(&m), 7u);
    got = Drain(); // only the capability went to the codec side through AUDMCTRL
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, 1516u);
}

}  // namespace

#ifndef NDEBUG
// The tables belong to the thread that named itself their owner (AUDMCTRL).
TEST(ConferenceOwnerDeathTest, TablesOffTheOwnerThreadAbort)
{
    // In this style the child process starts the test program afresh and does not go on from a
    // fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The owner thread names itself and has ended before the table is read, so the read comes from
    // a thread that is not the owner. The child must die, and its error output must contain the
    // task's name.
    EXPECT_DEATH(
        {
            std::thread owner([] { AudConfSetOwnerThread(); });
            owner.join();
            (void)AudIsChannelOpen(0u, 1);
        },
        "AUDMCTRL");
}
#endif
