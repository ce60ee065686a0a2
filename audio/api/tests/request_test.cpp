// The request calls against the scripted "AUDIOCTRL": each call's id, form, parameters, data
// bytes, reply size and result, and the argument checks that send nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <string>

#include "audio_api_internal.h"
#include "scripted_audioctrl.h"

namespace audtest {
namespace {

// One message the service must have received. The parameters p1 and p2 are compared only when body
// is empty; for a message with data the block is compared instead, and param1 must be 0.
struct Expect {
    uint32_t msgId;
    uint32_t msgType;  // 0 posted, 1 synchronous
    uint16_t sub;
    uint64_t p1;
    uint64_t p2;
    Bytes body;        // posted with data
};

// One request call with the answers scripted for it, its return value and the messages it must
// cause, in the order sent.
struct CallCase {
    const char *name;
    std::vector<std::pair<uint32_t, Bytes>> replies;
    // The call is kept as a function so that Run can script the service before it happens.
    // Variables captured by reference must outlive the loop over the cases.
    std::function<uint32_t()> call;
    uint32_t result;
    std::vector<Expect> sent;  // empty: nothing may be sent
};

Bytes Codec80(uint32_t port, const VyraAudioCodecParam &p)
{
    // Builds the block the codec messages carry: the port as a 32-bit word, followed by the
    // parameter record byte for byte.
    Bytes b = U32s({port});
    const auto *c = reinterpret_cast<const uint8_t *>(&p);
    b.insert(b.end(), c, c + sizeof(p));
    return b;
}

VyraAudioCodecParam Param(uint32_t codec)
{
    VyraAudioCodecParam p;
    // The whole record is cleared because Codec80 compares it as raw bytes. It also leaves
    // headType, fecFlag, netate and the other unset members at 0, the values the codec cases start
    // from.
    memset(&p, 0, sizeof(p));
    p.codec = codec;
    p.pt = 96;
    p.redPT = 97;
    p.sample = 48000;
    p.chnl = 1;
    p.rate = 64000;
    return p;
}

// A capability record that supports every codec, NetATE and both FEC modes.
Bytes FullCap()
{
    // The record is 19 entries of 40 bytes, 760 in all, followed by 16 bytes that hold the common
    // flags. The supported flag sits at byte 4 of each entry, so codec 16 has its flag at 16 * 40
    // + 4 = 644.
    Bytes cap(776, 0);
    for (uint32_t c = 0; c < 19; ++c) {
        cap[c * 40 + 4] = 1;
    }
    cap[764] = cap[768] = cap[772] = 1;
    return cap;
}

// Gives each test a reset service, an existing log and empty layer caches. Run then takes one
// table row through the call and compares what the service received.
class AudioRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioCtrl::Reset();
        if (AudioApiLogId() == 0u) {
            ASSERT_EQ(AudioApiLogInit(), 0u);
        }
        ClearLines();
        // The layer state is shared by the whole process. Clearing both flags makes the next call
        // that needs the codec capability or the gain range ask the service again, so a test does
        // not depend on what an earlier one cached.
        AudLayerInfo *l = AudGetLayerInfo();
        l->codecCapValid.store(0);
        l->gainRangeValid.store(0);
    }
    // The service is reset for each case but the layer caches are not. Within one test only the
    // first codec case has to fetch the capability, and later cases use the stored one.
    void Run(const CallCase &c)
    {
        SCOPED_TRACE(c.name);
        AudioCtrl::Reset();
        for (const auto &r : c.replies) {
            AudioCtrl::Answer(r.first, r.second);
        }
        EXPECT_EQ(c.call(), c.result);
        // A barrier through the service's ring: posted messages before it have arrived.
        uint32_t word = 0;
        // The barrier request needs its own four-byte answer, because a synchronous call fails
        // unless the reply has exactly the requested size. Without the barrier, a posted message
        // still on its way would be missing from the list, and a case that expects nothing could
        // pass too early.
        AudioCtrl::Answer(0xFFF0, U32s({0}));
        const AudSerMsg m = AudApiMsg(0xFFF0, 0, 0, 0);
        ASSERT_EQ(AudLayerGetSyncMsgRespData(&m, &word, 4), 0u);
        std::vector<Received> got;
        for (const Received &r : AudioCtrl::All()) {
            // Requests only: a session message of an earlier test (source 19) may still arrive.
            if (r.msgId != 0xFFF0 && r.msgId != 96 && ((r.word >> 8) & 0xFFu) == 18u) {
                got.push_back(r);
            }
        }
        // This check has to stop the function, since the loop below indexes c.sent with positions
        // from got.
        ASSERT_EQ(got.size(), c.sent.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const Expect &e = c.sent[i];
            const Received &r = got[i];
            EXPECT_EQ(r.msgId, e.msgId) << i;
            EXPECT_EQ(r.msgType, e.msgType) << i;
            // Source task 18 is fixed for requests, so only the sub id varies: sub 1 gives
            // 0x00011210.
            EXPECT_EQ(r.word, 0x10u | (18u << 8) | (static_cast<uint32_t>(e.sub) << 16)) << i;
            // The sender name is pinned to "API" for posted messages. For synchronous ones the
            // value is compared with itself, so any name is accepted.
            EXPECT_EQ(r.sendTask, e.msgType == 0u ? "API" : r.sendTask);
            EXPECT_EQ(r.recvTask, "AUDIOCTRL");
            if (e.body.empty()) {
                EXPECT_EQ(r.param1, e.p1) << i;
                EXPECT_EQ(r.param2, e.p2) << i;
                EXPECT_EQ(r.dataLen, 0u);
            } else {
                EXPECT_EQ(r.param1, 0u);
                EXPECT_EQ(r.body, e.body) << i;
            }
        }
    }
};

TEST_F(AudioRequests, ChannelsCodecsAndStreams)
{
    // Shared by the create cases, each of which writes the reply into it. The check after the loop
    // relies on the order of the table.
    uint32_t port = 0;
    uint8_t buf[256];
    const VyraAudioCodecParam g711 = Param(0);
    // Port rules the rows pin down: 0xBB marks the send side and 0xAA the receive side, and a
    // small number such as 1 passes as a send channel. Index 0 is refused and so is 40 (0x28),
    // while 39 (0x27) is accepted. Starting a stream is posted with 1 as second parameter;
    // stopping it is synchronous with 0, and the reply word becomes the result, as with 7.
    const std::vector<CallCase> cases = {
        {"create send channel", {{146, U32s({0xBB000002})}}, [&] { return VyraAudioCreateSendChannel(&port); }, 0,
         {{146, 1, 0, 0, 0, {}}}},
        {"create send channel answered with a receive channel", {{146, U32s({0xAA000003})}},
         [&] { return VyraAudioCreateSendChannel(&port); }, 1, {{146, 1, 0, 0, 0, {}}}},
        {"create rcv channel", {{149, U32s({0xAA000027})}}, [&] { return VyraAudioCreateRcvChannel(&port); }, 0,
         {{149, 1, 0, 0, 0, {}}}},
        {"create rcv channel index 40", {{149, U32s({0xAA000028})}}, [&] { return VyraAudioCreateRcvChannel(&port); },
         1, {{149, 1, 0, 0, 0, {}}}},
        {"del send channel 1", {}, [] { return VyraAudioDelSendChannel(1); }, 0, {{150, 0, 0, 1, 0, {}}}},
        {"del send channel 0", {}, [] { return VyraAudioDelSendChannel(0); }, 1, {}},
        {"del send channel index 40", {}, [] { return VyraAudioDelSendChannel(0xBB000028); }, 1, {}},
        {"del rcv channel", {}, [] { return VyraAudioDelRcvChannel(0xAA000001); }, 0,
         {{151, 0, 0, 0xAA000001, 0, {}}}},
        {"del rcv channel of the send side", {}, [] { return VyraAudioDelRcvChannel(0xBB000001); }, 1, {}},
        {"set send codec g711", {{96, FullCap()}}, [&] { return VyraAudioSetSendCodec(0xBB000001, &g711); }, 0,
         {{156, 0, 0, 0, 0, Codec80(0xBB000001, g711)}}},
        {"set rcv codec g711", {{96, FullCap()}}, [&] { return VyraAudioSetRcvCodec(0xAA000001, &g711); }, 0,
         {{157, 0, 0, 0, 0, Codec80(0xAA000001, g711)}}},
        {"set rcv codec cap", {{96, FullCap()}}, [&] { return VyraAudioSetRcvCodecCap(0xAA000002, &g711); }, 0,
         {{85, 0, 0, 0, 0, Codec80(0xAA000002, g711)}}},
        {"send codec on a receive channel", {{96, FullCap()}},
         [&] { return VyraAudioSetSendCodec(0xAA000001, &g711); }, 1, {}},
        {"null codec parameters", {}, [] { return VyraAudioSetSendCodec(1, nullptr); }, 1, {}},
        {"del send codec", {}, [] { return VyraAudioDelSendCodec(1); }, 0, {{158, 0, 0, 1, 0, {}}}},
        {"del rcv codec", {}, [] { return VyraAudioDelRcvCodec(0xAA000005); }, 0, {{159, 0, 0, 0xAA000005, 0, {}}}},
        {"start send stream", {}, [] { return VyraAudioStartSendStream(0xBB000003); }, 0,
         {{75, 0, 0, 0xBB000003, 1, {}}}},
        {"start rcv stream", {}, [] { return VyraAudioStartRcvStream(0xAA000003); }, 0,
         {{76, 0, 0, 0xAA000003, 1, {}}}},
        {"stop send stream", {{75, U32s({0})}}, [] { return VyraAudioStopSendStream(1); }, 0,
         {{75, 1, 0, 1, 0, {}}}},
        {"stop send stream, reply word 7", {{75, U32s({7})}}, [] { return VyraAudioStopSendStream(1); }, 7,
         {{75, 1, 0, 1, 0, {}}}},
        {"stop rcv stream without a valid reply", {{76, Bytes{1, 2}}},
         [] { return VyraAudioStopRcvStream(0xAA000001); }, 1, {{76, 1, 0, 0xAA000001, 0, {}}}},
        {"fec", {}, [] { return VyraAudioSetFec(1, 1); }, 0, {{79, 0, 0, 1, 1, {}}}},
        {"fec on a receive channel", {}, [] { return VyraAudioSetFec(0xAA000001, 1); }, 1, {}},
        {"jitter 1000", {}, [] { return VyraAudioSetJitNum(0xAA000001, 1000); }, 0,
         {{78, 0, 0, 0xAA000001, 1000, {}}}},
        {"jitter 1001", {}, [] { return VyraAudioSetJitNum(0xAA000001, 1001); }, 1, {}},
        {"delay 400", {}, [] { return VyraAudioStreamDelay(0xAA000001, 400); }, 0, {{24, 0, 0, 0xAA000001, 400, {}}}},
        {"delay 401", {}, [] { return VyraAudioStreamDelay(0xAA000001, 401); }, 1, {}},
        {"gain 100", {}, [] { return VyraAudioStreamGain(1, 100); }, 0, {{25, 0, 0, 1, 100, {}}}},
        {"gain 101", {}, [] { return VyraAudioStreamGain(1, 101); }, 1, {}},
        {"enc param info", {{82, Bytes(36, 5)}}, [&] { return VyraAudioGetEncParamInfo(1, buf); }, 0,
         {{82, 1, 0, 1, 0, {}}}},
        {"dec param info, short reply", {{83, Bytes(43, 5)}},
         [&] { return VyraAudioGetDecParamInfo(0xAA000001, buf); }, 1, {{83, 1, 0, 0xAA000001, 0, {}}}},
        {"statistics", {{179, Bytes(32, 1)}}, [&] { return VyraAudioGetStatistics(buf); }, 0,
         {{179, 1, 0, 0, 0, {}}}},
        {"send statistics", {{180, Bytes(56, 1)}}, [&] { return VyraAudioGetSndStatistics(1, buf); }, 0,
         {{180, 1, 0, 1, 0, {}}}},
        {"receive statistics", {{181, Bytes(248, 1)}},
         [] {
             // Has exactly the 248 bytes of the scripted reply. The other statistics calls fit
             // into the 256-byte buf above.
             static uint8_t big[248];
             return VyraAudioGetRcvStatistics(0xAA000001, big);
         },
         0, {{181, 1, 0, 0xAA000001, 0, {}}}},
        {"statistics without buffer", {}, [] { return VyraAudioGetStatistics(nullptr); }, 1, {}},
    };
    for (const CallCase &c : cases) {
        Run(c);
    }
    // The last create case is the refused index 40, so its reply must be what remains here. A
    // caller has to look at the result before using the port.
    EXPECT_EQ(port, 0xAA000028u) << "the reply stays in the output even when refused";
}

TEST_F(AudioRequests, CodecParameterCheck)
{
    // Each case edits a fresh copy of the accepted base record, so a refusal can be traced to the
    // members it changes.
    struct Case {
        const char *name;
        std::function<void(VyraAudioCodecParam &)> edit;
        bool accepted;
    };
    // The rows sit on the edges of the rules. Payload types stop below 128. A headType other than
    // 0 skips the codec checks, so codec 25 passes there and fails with headType 0. The opus
    // minRate matters only with netate on: 16 is refused with it and accepted without it.
    const Case cases[] = {
        {"g719 48000/1/64000", [](VyraAudioCodecParam &p) { p.codec = 16; }, true},
        {"g719 at 32000", [](VyraAudioCodecParam &p) { p.codec = 16; p.rate = 32000; }, false},
        {"g719 stereo", [](VyraAudioCodecParam &p) { p.codec = 16; p.chnl = 2; }, false},
        {"headType 1 codec 25 unchecked", [](VyraAudioCodecParam &p) { p.codec = 25; p.headType = 1; }, true},
        {"headType 2 unchecked", [](VyraAudioCodecParam &p) { p.codec = 25; p.headType = 2; }, true},
        {"headType 0 codec 25", [](VyraAudioCodecParam &p) { p.codec = 25; }, false},
        {"three channels", [](VyraAudioCodecParam &p) { p.chnl = 3; }, false},
        {"pt 128", [](VyraAudioCodecParam &p) { p.pt = 128; }, false},
        {"redPT 128", [](VyraAudioCodecParam &p) { p.redPT = 128; }, false},
        {"fec 1", [](VyraAudioCodecParam &p) { p.fecFlag = 1; }, false},
        {"fec 3", [](VyraAudioCodecParam &p) { p.fecFlag = 3; }, true},
        {"netate 2", [](VyraAudioCodecParam &p) { p.netate = 2; }, false},
        {"aac_ld settings", [](VyraAudioCodecParam &p) { p.codec = 9; p.Frame = 2; p.Pkt = 3; p.LatmBand = 1; }, true},
        {"aac_ld Pkt 2", [](VyraAudioCodecParam &p) { p.codec = 9; p.Frame = 2; p.Pkt = 2; p.LatmBand = 1; }, false},
        {"g7221_c code 2", [](VyraAudioCodecParam &p) { p.codec = 13; p.g7221CCode = 2; }, false},
        {"opus netate minRate 24", [](VyraAudioCodecParam &p) { p.codec = 17; p.netate = 1; p.minRate = 24; }, true},
        {"opus netate minRate 16", [](VyraAudioCodecParam &p) { p.codec = 17; p.netate = 1; p.minRate = 16; }, false},
        {"opus without netate minRate 16", [](VyraAudioCodecParam &p) { p.codec = 17; p.minRate = 16; }, true},
    };
    // One answer serves the whole loop. The service is not reset between these cases, which is
    // what lets the count below cover all of them.
    AudioCtrl::Answer(96, FullCap());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VyraAudioCodecParam p = Param(0);
        c.edit(p);
        EXPECT_EQ(VyraAudioSetSendCodec(1, &p), c.accepted ? 0u : 1u);
    }
    // The first case fetches the capability and the others use the cached record. A second request
    // would mean that the valid flag is not kept, or that a refused parameter set drops it.
    EXPECT_EQ(AudioCtrl::Count(96), 1u) << "the capability is fetched once per layer state";

    // A codec the capability does not mark supported.
    AudGetLayerInfo()->codecCapValid.store(0);
    Bytes cap = FullCap();
    // Clears only the supported flag of codec 16. The same parameters were accepted in the first
    // case above, so the refusal can only come from the capability.
    cap[16 * 40 + 4] = 0;
    AudioCtrl::Answer(96, cap);
    VyraAudioCodecParam g719 = Param(16);
    EXPECT_EQ(VyraAudioSetSendCodec(1, &g719), 1u);
    // Without a capability reply the parameters are invalid.
    AudGetLayerInfo()->codecCapValid.store(0);
    // One byte short of 776 and filled with ones, so the flags would read as supported if the
    // length were not checked.
    AudioCtrl::Answer(96, Bytes(775, 1));
    VyraAudioCodecParam g711 = Param(0);
    EXPECT_EQ(VyraAudioSetSendCodec(1, &g711), 1u);
    EXPECT_TRUE(HasLine("Layer get codecCapability respdata failed: 1"));
    uint8_t record[776];
    EXPECT_EQ(VyraAudioGetCodecCapability(nullptr), 1u);
    AudioCtrl::Answer(96, FullCap());
    // Stops the test on failure, because record is not initialised and must not be compared unless
    // the call filled it.
    ASSERT_EQ(VyraAudioGetCodecCapability(record), 0u);
    EXPECT_EQ(Bytes(record, record + 776), FullCap());
}

TEST_F(AudioRequests, QueuesDevicesAndTones)
{
    uint32_t id = 0;
    uint32_t count = 0;
    // Sized for the largest reply in the table, three input records or 51204 bytes. Being static
    // keeps it off the stack and lets lambdas without a capture use it.
    static uint8_t caps[3 * 17068];
    // The longest accepted name: 126 characters and the terminator make a 127-byte block. One
    // character more is refused and nothing is sent.
    const std::string name126(126, 'n');
    Bytes name126Body(name126.begin(), name126.end());
    name126Body.push_back(0);
    // Message 40 serves four calls through its first parameter: 0 and 1 ask for the input and
    // output counts, 2 and 3 for the records, with the count as second parameter. For 251646 input
    // records the size would be 4295093928 bytes, which wraps to 126632 in 32 bits, so the count
    // must be refused before anything is sent. Compound 83 has to send its own message first and
    // the shutdown after it.
    const std::vector<CallCase> cases = {
        {"server name 126", {}, [&] { return VyraAudioSetServerName(name126.c_str()); }, 0,
         {{160, 0, 0, 0, 0, name126Body}}},
        {"server name 127", {}, [] { return VyraAudioSetServerName(std::string(127, 'n').c_str()); }, 1, {}},
        {"enc queue id", {{147, U32s({0})}}, [] { return VyraAudioSetEncRtpPacktBufId(1, 1, 0x55); }, 0,
         {{147, 1, 1, 0x55, 1, {}}}},
        {"enc queue type 2", {}, [] { return VyraAudioSetEncRtpPacktBufId(1, 2, 0x55); }, 0xFFFFFFFFu, {}},
        {"dec queue type 2", {}, [] { return VyraAudioSetDecRtpPacktBufId(1, 2, 0x55); }, 1u, {}},
        {"dec queue id without reply", {}, [] { return VyraAudioSetDecRtpPacktBufId(0xAA000001, 0, 9); }, 1,
         {{148, 1, 0, 9, 0xAA000001, {}}}},
        {"create queue", {{152, U32s({0x77})}}, [&] { return VyraAudioCreateDecRtpPacktBuf(&id); }, 0,
         {{152, 1, 0, 0, 0, {}}}},
        {"create queue answered 0", {{152, U32s({0})}}, [&] { return VyraAudioCreateDecRtpPacktBuf(&id); }, 1,
         {{152, 1, 0, 0, 0, {}}}},
        {"destroy queue", {{155, U32s({0})}}, [] { return VyraAudioDestroyRtpPacktBuf(0x77); }, 0,
         {{155, 1, 0, 0, 0x77, {}}}},
        {"activate queue", {{153, U32s({0})}}, [] { return VyraAudioActivateRtpPacktBuf(1, 1, 0x77, 1); }, 0,
         {{153, 1, 1, 0x77, 1, {}}}},
        {"deactivate queue, reply word 3", {{154, U32s({3})}},
         [] { return VyraAudioActivateRtpPacktBuf(1, 0, 0x77, 0); }, 1, {{154, 1, 0, 0x77, 1, {}}}},
        {"input device count", {{40, U32s({3})}}, [&] { return VyraAudioGetInputDevNums(&count); }, 0,
         {{40, 1, 0, 0, 0, {}}}},
        {"output device count", {{40, U32s({2})}}, [&] { return VyraAudioGetOutputDevNums(&count); }, 0,
         {{40, 1, 0, 1, 0, {}}}},
        {"input device caps 3 x 17068", {{40, Bytes(3 * 17068, 1)}}, [] { return VyraAudioGetInputDevCaps(3, caps); },
         0, {{40, 1, 0, 2, 3, {}}}},
        {"output device caps 2 x 17052", {{40, Bytes(2 * 17052, 1)}},
         [] { return VyraAudioGetOutputDevCaps(2, caps); }, 0, {{40, 1, 0, 3, 2, {}}}},
        {"device caps count that would wrap 32 bits", {},
         [] { return VyraAudioGetInputDevCaps(251646u, caps); }, 1, {}},
        {"connect in to out", {}, [] { return VyraAudioStreamConnect(0xAA000001, 0xBB000001); }, 0,
         {{22, 0, 0, 0xAA000001, 0xBB000001, {}}}},
        {"connect in to in, same direction", {}, [] { return VyraAudioStreamConnect(0xAA000001, 0xAA000002); }, 1, {}},
        {"connect out channel to out channel", {}, [] { return VyraAudioStreamConnect(1, 0xBB000002); }, 1, {}},
        {"connect out device (not channel form) source", {}, [] { return VyraAudioStreamConnect(0xBB000000, 0); },
         1, {}},
        {"disconnect", {}, [] { return VyraAudioStreamDisconnect(0xBB000001, 0xAA000001); }, 0,
         {{23, 0, 0, 0xBB000001, 0xAA000001, {}}}},
        {"in gain 100", {}, [] { return VyraAudioSetInDeviceGain(0xAA000000, 100); }, 0,
         {{36, 0, 0, 0xAA000000, 100, {}}}},
        {"in gain 101", {}, [] { return VyraAudioSetInDeviceGain(0xAA000000, 101); }, 1, {}},
        {"in gain on an output port", {}, [] { return VyraAudioSetInDeviceGain(0xBB000000, 1); }, 1, {}},
        {"out gain", {}, [] { return VyraAudioSetOutDeviceGain(0xBB000004, 30); }, 0,
         {{37, 0, 0, 0xBB000004, 30, {}}}},
        {"compound", {}, [] { return VyraAudioPlayCompound(4, 2); }, 0, {{14, 0, 0, 4, 2, {}}}},
        {"compound 83 shuts down", {}, [] { return VyraAudioPlayCompound(83, 0); }, 0,
         {{14, 0, 0, 83, 0, {}}, {1, 0, 0, 0, 0, {}}}},
        {"compound play type 3", {}, [] { return VyraAudioPlayCompound(4, 3); }, 1, {}},
        {"capability 15", {}, [] { return VyraAudioSetCapability(15, 1); }, 0, {{43, 0, 0, 15, 1, {}}}},
        {"capability 16", {}, [] { return VyraAudioSetCapability(16, 1); }, 1, {}},
        {"projection code", {}, [] { return VyraAudioSetProjectionCode("AB12CD34", 8); }, 0,
         {{132, 0, 0, 0, 0, Bytes{1, 'A', 'B', '1', '2', 'C', 'D', '3', '4', 0, 0, 0, 9, 0, 0, 0}}}},
        {"projection code lower case", {}, [] { return VyraAudioSetProjectionCode("ab12cd34", 8); }, 1, {}},
        {"projection code size 5", {}, [] { return VyraAudioSetProjectionCode("AB12C", 5); }, 0,
         {{132, 0, 0, 0, 0, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}}}},
        {"projection code size 10", {}, [] { return VyraAudioSetProjectionCode("AB12CD34EF", 10); }, 1, {}},
        {"projection code null", {}, [] { return VyraAudioSetProjectionCode(nullptr, 8); }, 1, {}},
        {"wake start", {}, [] { return VyraAudioWakeStartRecord(); }, 0, {{137, 0, 0, 1, 0, {}}}},
        {"wake stop", {}, [] { return VyraAudioWakeStopRecord(); }, 0, {{137, 0, 0, 0, 0, {}}}},
        {"tts stop", {}, [] { return VyraAudioTtsStopPlay(); }, 0, {{138, 0, 0, 0, 0, {}}}},
    };
    // The gain calls in the table pause after sending. Fast sleep stands in for the real waiting
    // and is switched off again at the end, so that later tests are not affected.
    SetFastSleep(true);
    for (const CallCase &c : cases) {
        Run(c);
    }
    // The output count case runs after the input one and writes to the same variable, so 2
    // replaces 3.
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(VyraAudioGetVersion(), "4.1.0.001");
    SetFastSleep(false);
}

TEST_F(AudioRequests, GainPausesAndGainRangeCache)
{
    SetFastSleep(true);
    ASSERT_EQ(VyraAudioSetOutDeviceGain(0, 10), 0u);
    // Setting the gain makes one pause of 2, and the recorded list holds nothing else.
    EXPECT_EQ(Sleeps(), std::vector<uint32_t>{2u});
    AudioCtrl::Answer(97, U32s({5, 90}));
    uint32_t min = 0, max = 0;
    ASSERT_EQ(VyraAudioGetOutDeviceGainRange(0xBB000001, &min, &max), 0u);
    EXPECT_EQ(min, 5u);
    EXPECT_EQ(max, 90u);
    // The service would now answer differently. Getting 5 and 90 again, even for another port,
    // shows that one cached range serves all output ports.
    AudioCtrl::Answer(97, U32s({1, 2}));
    ASSERT_EQ(VyraAudioGetOutDeviceGainRange(0xBB000002, &min, &max), 0u);
    EXPECT_EQ(min, 5u);
    EXPECT_EQ(max, 90u);
    EXPECT_EQ(AudioCtrl::Count(97), 1u) << "the second call sends nothing";
    // A null output is refused even though the cached range could answer the call.
    EXPECT_EQ(VyraAudioGetOutDeviceGainRange(0, nullptr, &max), 1u);
    // A failed first request gives zeros and its result.
    AudGetLayerInfo()->gainRangeValid.store(0);
    // One word instead of two fails the exact length rule. The outputs are set to zero, so the 5
    // and 90 from before cannot be mistaken for a result.
    AudioCtrl::Answer(97, U32s({1}));
    EXPECT_EQ(VyraAudioGetOutDeviceGainRange(0, &min, &max), 1u);
    EXPECT_EQ(min, 0u);
    EXPECT_EQ(max, 0u);
    SetFastSleep(false);
}


TEST_F(AudioRequests, WaterMarkTypes)
{
    // The text given, the type it must be classified as and the text that is really sent, which
    // can be shorter than the input.
    struct Case {
        const char *text;
        uint32_t type;
        std::string sent;
    };
    const Case cases[] = {
        {"10.1.2.3:5060", 0, "10.1.2.3"},
        {"10.1.2.3", 0, "10.1.2.3"},
        {"10.1.2.3:65536", 4, "10.1.2.3:65536"},
        {"[::1]:80", 1, "::1"},
        {"fe80::1", 1, "fe80::1"},
        {"[::1]:x", 4, "[::1]:x"},
        {"123456@host", 3, "123456@host"},
        {"ab123456@host", 3, "ab123456@host"},
        {"@host", 3, "@host"},
        {"ab@host", 5, "ab@host"},
        {"room123456", 2, "room123456"},
        {"12", 2, "12"},
        {"room", 4, "room"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        AudioCtrl::Reset();
        // The length passed in counts the terminator, so the four characters of "room" are given
        // as 5.
        const uint32_t len = static_cast<uint32_t>(strlen(c.text) + 1u);
        ASSERT_EQ(VyraAudioSetWaterMark(0xAA000001, c.text, len), 0u);
        ASSERT_TRUE(AudioCtrl::WaitCount(94, 1));
        const Bytes body = AudioCtrl::Of(94).at(0).body;
        // The block has a fixed size whatever the text: port and type take 8 bytes, the text field
        // 512 and the length 4, together 524.
        ASSERT_EQ(body.size(), 524u);
        Bytes expect = U32s({0xAA000001, c.type});
        Bytes text(512, 0);
        memcpy(text.data(), c.sent.c_str(), c.sent.size());
        expect.insert(expect.end(), text.begin(), text.end());
        const Bytes tail = U32s({static_cast<uint32_t>(c.sent.size() + 1u)});
        expect.insert(expect.end(), tail.begin(), tail.end());
        EXPECT_EQ(body, expect);
    }
    // The refusals in turn: a send-side port, a length that covers only the terminator's worth of
    // text, a length of 513 against the 512-byte field, and a null text.
    EXPECT_EQ(VyraAudioSetWaterMark(0xBB000001, "room", 5), 1u);
    EXPECT_EQ(VyraAudioSetWaterMark(0xAA000001, "r", 1), 1u);
    EXPECT_EQ(VyraAudioSetWaterMark(0xAA000001, std::string(600, 'a').c_str(), 513), 1u);
    EXPECT_EQ(VyraAudioSetWaterMark(0xAA000001, nullptr, 5), 1u);
}

TEST_F(AudioRequests, DtmfLossAndOtherBlocks)
{
    VyraAudioDtmfNumber n;
    memset(&n, 0, sizeof(n));
    n.numberLen = 3;
    n.pt = 101;
    n.dialUpType = 1;
    // More digits are present than numberLen covers. Only "123" may appear in the message, and the
    // rest of the 64-byte field must be zero, so "xyz" does not leave the process.
    memcpy(n.digits, "123xyz", 6);
    // The first word is a port that the caller does not pass: VyraAudioSendDtmf fills in send
    // channel 1 itself.
    Bytes dtmf = U32s({0xBB000001, 1, 3, 101, 1});
    Bytes digits(64, 0);
    memcpy(digits.data(), "123", 3);
    dtmf.insert(dtmf.end(), digits.begin(), digits.end());
    const Bytes zero = U32s({0});
    dtmf.insert(dtmf.end(), zero.begin(), zero.end());
    VyraAudioPktLossInfo loss = {1, 12.5f, {7, 8, 9}};
    Bytes lossBody(sizeof(loss));
    memcpy(lossBody.data(), &loss, sizeof(loss));
    // Static because lambdas without a capture refer to it. The message carries the structure as
    // raw bytes after the port, including the function entry.
    static const AudioIoCallbackInfo aio = {{1, 2, 3}, [] {}};
    Bytes aioBody = U32s({0xAA000002});
    aioBody.insert(aioBody.end(), reinterpret_cast<const uint8_t *>(&aio),
                   reinterpret_cast<const uint8_t *>(&aio) + sizeof(aio));
    VyraAudioCompoundFile wav;
    // Clears the bytes behind the path as well, since the whole structure is compared with what
    // the service receives.
    memset(&wav, 0, sizeof(wav));
    wav.index = 3;
    strcpy(wav.path, "/tones/ring.wav");
    Bytes wavBody(reinterpret_cast<const uint8_t *>(&wav), reinterpret_cast<const uint8_t *>(&wav) + sizeof(wav));
    static uint8_t buf[64];
    // Cases that change a value work on their own copy of n, loss or wav, so the shared originals
    // stay valid for the other rows. The angles are cut to whole numbers, not rounded: 50.9 is
    // sent as 50, and 49.9 is refused.
    const std::vector<CallCase> cases = {
        {"dtmf", {}, [&] { return VyraAudioSendDtmf(n); }, 0, {{77, 0, 0, 0, 0, dtmf}}},
        {"dtmf length 65", {}, [&] { VyraAudioDtmfNumber m = n; m.numberLen = 65; return VyraAudioSendDtmf(m); }, 1, {}},
        {"dtmf on a receive channel", {}, [&] { return VyraAudioStreamSendDtmf(0xAA000001, &n); }, 1, {}},
        {"packet loss", {}, [&] { return VyraAudioSetRemotePktLossInfo(&loss); }, 0, {{87, 0, 1, 0, 0, lossBody}}},
        {"packet loss 100.5", {}, [&] { VyraAudioPktLossInfo l = loss; l.lossRatio = 100.5f; return VyraAudioSetRemotePktLossInfo(&l); }, 1, {}},
        {"aio callback", {}, [] { return VyraAudioSetAioCallback(0xAA000002, &aio); }, 0, {{66, 0, 0, 0, 0, aioBody}}},
        {"aio callback port", {}, [] { return VyraAudioSetAioCallback(2, &aio); }, 1, {}},
        {"aio callback without function", {}, [] { static const AudioIoCallbackInfo none = {{1, 2, 3}, nullptr}; return VyraAudioSetAioCallback(1, &none); }, 1, {}},
        {"load compound", {}, [&] { return VyraAudioLoadCompound(&wav); }, 0, {{2, 0, 0, 0, 0, wavBody}}},
        {"load compound mp3", {}, [&] { VyraAudioCompoundFile f = wav; strcpy(f.path, "a.mp3"); return VyraAudioLoadCompound(&f); }, 1, {}},
        {"load compound without suffix", {}, [&] { VyraAudioCompoundFile f = wav; strcpy(f.path, "tone"); return VyraAudioLoadCompound(&f); }, 1, {}},
        {"load compound index 0", {}, [&] { VyraAudioCompoundFile f = wav; f.index = 0; return VyraAudioLoadCompound(&f); }, 1, {}},
        {"android projection", {}, [] { return VyraAudioSetAndroidProjection(4, 5); }, 0, {{58, 0, 0, 0, 0, U32s({4, 5})}}},
        {"android context", {}, [] { return VyraAudioSetAndroidContext(6, 7); }, 0, {{59, 0, 0, 0, 0, U32s({6, 7})}}},
        {"sd angles", {}, [] { return VyraAudioCorrectSDAngel(50.9f, 130.0f); }, 0, {{143, 0, 0, 50, 130, {}}}},
        {"sd angle 49", {}, [] { return VyraAudioCorrectSDAngel(49.9f, 90.0f); }, 1, {}},
        {"bt", {}, [] { return VyraAudioEnableBt(3, 1); }, 0, {{61, 0, 0, 3, 1, {}}}},
        {"output mode", {}, [] { return VyraAudioSetOutputMode(2, 9); }, 0, {{62, 0, 0, 2, 9, {}}}},
        {"mute in", {}, [] { return VyraAudioMuteInDevice(0xAA000000, 1); }, 0, {{34, 0, 0, 0xAA000000, 1, {}}}},
        {"mute out on an input port", {}, [] { return VyraAudioMuteOutDevice(0xAA000000, 1); }, 1, {}},
        {"activate out", {}, [] { return VyraAudioActivateOutDevice(1, 1); }, 0, {{55, 0, 0, 1, 1, {}}}},
        {"switch in 1", {}, [] { return VyraAudioSwitchInDevice(0xAA000003, 1); }, 0, {{32, 0, 0, 0xAA000003, 1, {}}}},
        {"audio capability", {{45, Bytes(64, 3)}}, [] { return VyraAudioGetCapability(buf); }, 0, {{45, 1, 0, 0, 0, {}}}},
        {"diag status", {{145, Bytes(8, 1)}}, [] { return VyraAudioGetDiagStatus(1, buf); }, 0, {{145, 1, 0, 1, 0, {}}}},
        {"diag status type 2", {}, [] { return VyraAudioGetDiagStatus(2, buf); }, 1, {}},
        {"mode list count", {{63, U32s({2})}}, [] { uint32_t c = 0; return VyraAudioGetOutputModeListNum(&c); }, 0, {{63, 1, 0, 0, 0, {}}}},
        {"ai entry", {}, [] { return VyraAudioAIEvent(nullptr, 0) + VyraAudioAsrRead(nullptr, 0) + VyraAudioTtsWrite(nullptr, 0); }, 3, {}},
    };
    for (const CallCase &c : cases) {
        Run(c);
    }
}

TEST_F(AudioRequests, SwitchOffWaitsForTheDeviceToSettle)
{
    SetFastSleep(true);
    // Status words: not settled, then settled at the third query.
    AudioCtrl::Answer(39, U32s({1, 1, 0}));
    ASSERT_EQ(VyraAudioSwitchOutDevice(0xBB000001, 0), 0u);
    // The same three words answer each query, so the device never counts as settled and the loop
    // ends at its limit of ten rounds. The call still returns 0, because the queries themselves
    // succeeded.
    EXPECT_EQ(Sleeps(), std::vector<uint32_t>(10, 200u)) << "never settled: ten rounds";
    EXPECT_TRUE(HasLine("audio switch[0] OutDev[0xbb000001] result = 0. check cnt=10"));
    EXPECT_EQ(AudioCtrl::Count(39), 10u);
    // Switching fast sleep on again starts a new list, so the single pause expected below is not
    // mixed with the ten from before.
    SetFastSleep(true);
    ClearLines();
    // This answer counts as settled at the first query, so there is one pause and the logged check
    // count is 1.
    AudioCtrl::Answer(38, U32s({0xAA000001, 0, 0}));
    ASSERT_EQ(VyraAudioSwitchInDevice(0xAA000001, 0), 0u);
    EXPECT_EQ(Sleeps().size(), 1u);
    EXPECT_TRUE(HasLine("audio switch[0] InDev[0xaa000001] result = 0. check cnt=1"));
    SetFastSleep(true);
    // A reply of one word is too short for the status query, which takes three. The failure of the
    // query becomes the result of the whole call.
    AudioCtrl::Answer(38, U32s({1}));
    EXPECT_EQ(VyraAudioSwitchInDevice(0xAA000001, 0), 1u) << "the last query's result";
    SetFastSleep(false);
}

TEST_F(AudioRequests, DeviceItemsAndModeList)
{
    Bytes in(17068, 0);
    // Bytes 4 to 7 hold the port in little-endian order, so 0x01 and 0xAA at the ends give
    // 0xAA000001. The name starts at 8, the default flag is at 17060 and the gain level at 17064,
    // as the log line below shows.
    in[4] = 0x01;
    in[7] = 0xAA;
    memcpy(in.data() + 8, "Mic", 3);
    in[17060] = 1;
    in[17064] = 40;
    AudioCtrl::Answer(40, in);
    static uint8_t item[17068];
    ASSERT_EQ(VyraAudioGetInputDevCapItem(0xAA000001, item), 0u);
    EXPECT_TRUE(HasLine("get [0xaa000001] inItem:{portId:0xaa000001, name:Mic, isDefault:1, isMute:0, gainLevel:40}, ret:0"));
    EXPECT_EQ(VyraAudioGetInputDevCapItem(0xBB000001, item), 1u);

    Bytes out(17052, 0);
    memcpy(out.data() + 8, "Speaker", 7);
    out[17048] = 10;
    AudioCtrl::Answer(40, out);
    ClearLines();
    ASSERT_EQ(VyraAudioGetOutputDevCapItem(0xBB000002, item), 0u);
    // The repeated call gets an identical record. It must succeed without a second log line, which
    // keeps regular polling from filling the log.
    ASSERT_EQ(VyraAudioGetOutputDevCapItem(0xBB000002, item), 0u);
    EXPECT_EQ(CountLines("outItem:{"), 1u) << "unchanged item logged once";
    // A change in one byte of the record's last word is enough for the item to be logged again.
    // The lines are not cleared in between, so the count rises to 2.
    out[17048] = 11;
    AudioCtrl::Answer(40, out);
    ASSERT_EQ(VyraAudioGetOutputDevCapItem(0xBB000002, item), 0u);
    EXPECT_EQ(CountLines("outItem:{"), 2u);
    EXPECT_EQ(VyraAudioLogDevCapItem(0xBB000002, item), 0u);
    EXPECT_NE(VyraAudioLogDevCapItem(0xBB000003, item), 0u);

    // Two entries of 528 bytes filled with 'x', so neither name has a terminator of its own. The
    // three words copied over each start set the third one to 1 for the active entry and to 0 for
    // the other.
    Bytes modes(2 * 528, 'x');
    const Bytes a = U32s({4, 0xBB000001, 1});
    const Bytes b = U32s({5, 0xBB000002, 0});
    std::copy(a.begin(), a.end(), modes.begin());
    std::copy(b.begin(), b.end(), modes.begin() + 528);
    AudioCtrl::Answer(64, modes);
    static uint8_t list[2 * 528];
    ClearLines();
    ASSERT_EQ(VyraAudioGetOutputModeList(list, 2), 0u);
    EXPECT_EQ(list[525], 0u) << "the active entry's name is terminated";
    EXPECT_EQ(list[528 + 525], 'x') << "an inactive entry is left as received";
    // Only the active entry is logged, and it is also the one whose name was terminated first.
    // Printing the other as a string would run on past its field.
    EXPECT_EQ(CountLines("Get OutDevice ModeList, name["), 1u);
    EXPECT_EQ(VyraAudioGetOutputModeList(list, 0), 1u);
    EXPECT_EQ(VyraAudioGetOutputModeList(nullptr, 1), 1u);
}

}  // namespace
}  // namespace audtest
