// The RTP channel parameter set: JSON text in, fields and flags out; the merge into a
// channel's set; the statistics as JSON; the positions of the overridden operations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "media_json.h"
#include "media_log_capture.h"
#include "rtp_channel_interface.h"

namespace {

using P = RtpParametersImpl;

// The bits are walked upwards from 0, so the list comes out sorted. An expected list in the table
// below must be in ascending order too, or the vectors compare unequal.
std::vector<int> RaisedFlags(const P &p)
{
    std::vector<int> raised;
    for (int bit = 0; bit < P::kBitCount; ++bit) {
        if (p.IsSet(bit)) {
            raised.push_back(bit);
        }
    }
    return raised;
}

// One row of the read table. The flags are the complete list of raised bits, so an extra bit fails
// the row as much as a missing one. A null check is skipped, but logLine must point to a string,
// because its first character is read without a null test.
struct ReadCase {
    const char *name;
    const char *json;
    int result;
    std::vector<int> flags;
    std::function<void(const P &)> check;
    const char *logLine; // "" when no line is expected
};

const std::vector<ReadCase> &ReadCases()
{
    static const std::vector<ReadCase> cases = {
        {"payload keeps its low 8 bits", R"({"payload": 300})", 0, {7}, [](const P &p) { EXPECT_EQ(p.payload, 44u); }, ""},
        {"port keeps its low 16 bits", R"({"remoteRtp": {"addressStr": "10.1.2.3", "port": 65536}})", 0, {20},
         [](const P &p) {
             // 65536 is 0x10000, whose low 16 bits are 0. The read still succeeds and raises bit
             // 20, so a zero port is no error for this group.
             EXPECT_EQ(p.remoteRtp.port, 0u);
             EXPECT_EQ(p.remoteRtp.addr, "10.1.2.3");
         },
         ""},
        {"iKarstType -1 fails compared unsigned", R"({"jitter": 40, "iKarstType": -1})", -1, {},
         [](const P &p) {
             // Read as unsigned, -1 becomes 0xFFFFFFFF and lies above every valid value. The field
             // keeps its default of 2 and the call returns -1.
             EXPECT_EQ(p.iKarstType, 2);
             EXPECT_EQ(p.jitter, 60u); // read after the failing reader
         },
         "3|SetIFrameType|RtpParametersImpl|Set iKarstType failed, enum error"},
        {"redirectMode -1 is stored", R"({"redirectMode": -1})", 0, {30}, [](const P &p) { EXPECT_EQ(p.redirectMode, -1); }, ""},
        {"redirectMode 2 fails", R"({"redirectMode": 2})", -1, {}, [](const P &p) { EXPECT_EQ(p.redirectMode, 1); }, ""},
        {"recvMode at most 1", R"({"recvMode": 1})", 0, {31}, [](const P &p) { EXPECT_EQ(p.recvMode, 1); }, ""},
        {"direction 9 fails before jitter is read", R"({"direction": 9, "jitter": 40})", -1, {},
         [](const P &p) {
             // A rejected direction ends the read before jitter is reached, so both fields still
             // hold their defaults although the text gives jitter 40.
             EXPECT_EQ(p.direction, 0);
             EXPECT_EQ(p.jitter, 60u);
         },
         ""},
        {"cryptoType 9 fails after jitter was read", R"({"jitter": 40, "cryptoType": 9})", -1, {10},
         [](const P &p) {
             // A failed read is not rolled back: jitter was taken before cryptoType failed, so its
             // value and its bit 10 both stay.
             EXPECT_EQ(p.jitter, 40u);
             EXPECT_EQ(p.cryptoType, 0);
         },
         ""},
        {"direction -1 fails", R"({"direction": -1})", -1, {}, nullptr, ""},
        {"type 3 is accepted", R"({"type": 3, "direction": 4})", 0, {2, 3},
         [](const P &p) {
             EXPECT_EQ(p.type, 3);
             EXPECT_EQ(p.direction, 4);
         },
         ""},
        {"videoProtocol 4 fails", R"({"videoProtocol": 4})", -1, {}, nullptr, ""},
        {"transportProtocol 3 fails", R"({"transportProtocol": 3})", -1, {}, nullptr, ""},
        {"arq true reads as off", R"({"arq": true, "nack": 1})", 0, {15, 16},
         [](const P &p) {
             // The boolean true leaves arq off, while the number 1 turns nack on. Both bits, 15
             // and 16, are raised all the same, so a raised bit says that the key was present, not
             // that the switch is on.
             EXPECT_FALSE(p.arq);
             EXPECT_TRUE(p.nack);
         },
         ""},
        {"fixed accepts a number", R"({"ssrc": 7, "fixed": 1})", 0, {9},
         [](const P &p) {
             // Only bit 9 is raised for the two keys: fixed has no bit of its own and counts as
             // part of the ssrc group. The next row shows the value being stored without any bit
             // when ssrc is absent.
             EXPECT_EQ(p.ssrc, 7u);
             EXPECT_TRUE(p.fixed);
         },
         ""},
        {"fixed without ssrc raises no flag", R"({"fixed": true})", 0, {}, [](const P &p) { EXPECT_TRUE(p.fixed); }, ""},
        {"rtpMultiplexId without multiplexLen raises no flag", R"({"rtpMultiplexId": 5000000000})", 0, {},
         [](const P &p) { EXPECT_EQ(p.rtpMultiplexId, 5000000000ull); }, ""},
        {"multiplex group", R"({"multiplexLen": 65538, "rtcpMultiplexId": 12884901890})", 0, {22},
         [](const P &p) {
             // 65538 is 0x10002, so the low 16 bits leave 2.
             EXPECT_EQ(p.multiplexLen, 2u);
             // 12884901890 is 3 * 2^32 + 2. A reader that cut the id to 32 bits would give 2 and
             // fail here.
             EXPECT_EQ(p.rtcpMultiplexId, 12884901890ull);
         },
         ""},
        {"castType 2 with members changes nothing",
         R"({"castType": 2, "multiMember": [{"remoteRtp": {"addressStr": "a", "port": 1}}]})", 0, {},
         [](const P &p) { EXPECT_TRUE(p.multiMember.empty()); }, ""},
        {"castType 1 with no members changes nothing", R"({"castType": 1, "multiMember": []})", 0, {},
         [](const P &p) { EXPECT_EQ(p.castType, 0); }, ""},
        {"castType 1 with members",
         R"({"castType": 1, "multiMember": [{"remoteRtp": {"addressStr": "a", "port": 1}},
            {"remoteRtcp": {"addressStr": "b", "port": 2}}]})",
         0, {23},
         [](const P &p) {
             // An assertion is needed here because front() and back() on an empty list are
             // undefined. It leaves only this lambda, and the table loop goes on with the next
             // row.
             ASSERT_EQ(p.multiMember.size(), 2u);
             EXPECT_EQ(p.castType, 1);
             EXPECT_EQ(p.multiMember.front().remoteRtp.addr, "a");
             EXPECT_EQ(p.multiMember.back().remoteRtcp.port, 2u);
             // The second member names only remoteRtcp, so its remoteRtp keeps the empty address
             // and takes nothing over from the first member.
             EXPECT_EQ(p.multiMember.back().remoteRtp.addr, "");
         },
         ""},
        {"keep-alive without address fails and keeps what it read",
         R"({"H460keepAlive": {"interval": 5, "pt": 9, "multiplexingId": 3, "addr": "", "port": 5000}})", -1, {},
         [](const P &p) {
             // The three numbers are stored before the address is examined, so they survive the
             // failure, but bit 27 is not raised and a merge would not see the group.
             EXPECT_EQ(p.keepAliveInterval, 5u);
             EXPECT_EQ(p.keepAlivePt, 9u);
             EXPECT_EQ(p.keepAliveMultiplexingId, 3u);
             // The text gives port 5000, yet the reader stops at the empty address and the port
             // stays 0.
             EXPECT_EQ(p.keepAlivePort, 0u);
         },
         "3|SetKeepAlive|RtpParametersImpl|Set keep alive, address is null!"},
        {"keep-alive with port 0 fails after storing the address",
         R"({"H460keepAlive": {"interval": 5, "addr": "10.0.0.1", "port": 65536}})", -1, {},
         [](const P &p) { EXPECT_EQ(p.keepAliveAddr, "10.0.0.1"); },
         "3|SetKeepAlive|RtpParametersImpl|Set keep alive, port is invalid!"},
        {"keep-alive accepted",
         R"({"H460keepAlive": {"interval": 5, "pt": 9, "multiplexingId": 3, "addr": "10.0.0.1", "port": 5000}})", 0,
         {27}, [](const P &p) { EXPECT_EQ(p.keepAlivePort, 5000u); },
         "3|SetKeepAlive|RtpParametersImpl|Set keep alive, interval:5, pt:9, multiplexId:3!"},
        {"wrongly typed values read as 0", R"({"jitter": "40", "deviceName": 5, "userContextId": 1.5})", 0, {0, 10, 32},
         [](const P &p) {
             // A value of the wrong type replaces the default with 0 and does not count as
             // missing: jitter goes from 60 to 0, userContextId from 0xFFFFFFFF to 0, and the bits
             // are raised.
             EXPECT_EQ(p.jitter, 0u);
             EXPECT_EQ(p.deviceName, "");
             EXPECT_EQ(p.userContextId, 0u);
         },
         ""},
        {"every other group",
         R"({"userContextId": 3, "maxLineBandwidth": 1, "maxSessionBandwidth": 2, "maxChannelBandwidth": 3,
            "DtmfPayload": 101, "sample": 48000, "udpPacketDelay": -4, "extendRtpHeaderId": 6, "antiLossType": -2,
            "localRtp": {"addressStr": "l", "port": 4000}, "localPortRange": {"min": 10, "max": 70000},
            "svcMinSsrc": 9, "snpSwitch": 2, "snpInterval": 8, "deviceName": "eth0", "isAutoRemoteAddress": 2,
            "retransTime": 11, "tmmbTime": 12, "netAdaptCompatible": true, "networkRTT": 5})",
         0, {0, 4, 5, 6, 8, 11, 12, 14, 17, 21, 24, 28, 29, 32, 33, 34, 35, 36},
         [](const P &p) {
             EXPECT_EQ(p.udpPacketDelay, -4);
             EXPECT_EQ(p.antiLossType, -2);
             // 70000 - 65536 = 4464 is what remains of the upper port after the cut to 16 bits.
             EXPECT_EQ(p.localPortMax, 70000u & 0xFFFFu);
             EXPECT_EQ(p.localRtp.port, 4000u);
             // The text gives 2 for this switch and for isAutoRemoteAddress; a nonzero number
             // other than 1 also reads as on.
             EXPECT_TRUE(p.snpSwitch);
             EXPECT_TRUE(p.isAutoRemoteAddress);
             EXPECT_TRUE(p.netAdaptCompatible);
             EXPECT_EQ(p.svcMinSsrc, 9u);
             EXPECT_EQ(p.tmmbTime, 12u);
         },
         ""},
        {"not JSON", "{\"jitter\": 40", -1, {}, [](const P &p) { EXPECT_EQ(p.jitter, 60u); }, ""},
        {"an array reads as no keys", "[1, 2]", 0, {}, nullptr, ""},
    };
    return cases;
}

TEST(RtpParametersTest, FromStringTable)
{
    // Each row gets a fresh parameter set, so no value or bit carries over from the row before.
    for (const ReadCase &c : ReadCases()) {
        SCOPED_TRACE(c.name);
        // Capturing has to start before FromString, since the expected line is written during the
        // read.
        media_test::CaptureLog();
        P p;
        EXPECT_EQ(p.FromString(c.json), c.result);
        // The bits are compared for failing rows as well, because a read that returns -1 may
        // already have raised some.
        EXPECT_EQ(RaisedFlags(p), c.flags);
        if (c.check) {
            c.check(p);
        }
        // An empty logLine skips the test altogether; it does not assert that the read logged
        // nothing.
        if (c.logLine[0] != '\0') {
            EXPECT_TRUE(media_test::Log().HasLine(c.logLine)) << c.logLine;
        }
    }
}

// These defaults are what the failing rows of the table fall back on, for example jitter 60 and
// iKarstType 2. A changed default has to be changed there as well.
TEST(RtpParametersTest, FreshSetDefaults)
{
    P p;
    EXPECT_EQ(p.userContextId, 0xFFFFFFFFu);
    EXPECT_EQ(p.iKarstType, 2);
    EXPECT_EQ(p.jitter, 60u);
    EXPECT_EQ(p.sample, 90000u);
    EXPECT_EQ(p.redirectMode, 1);
    EXPECT_TRUE(RaisedFlags(p).empty());
    // With no statistics bit raised the text is empty, not an empty JSON object.
    EXPECT_EQ(p.ToString(), "");
}

// A failed read is reported but does not stop the test, so the caller then gets the partly filled
// set. The text is printed to tell which input failed.
P Read(const char *json)
{
    P p;
    EXPECT_EQ(p.FromString(json), 0) << json;
    return p;
}

TEST(RtpParametersTest, CopyToMerge)
{
    struct MergeCase {
        const char *name;
        const char *target;
        const char *source;
        // Changes the source after it was read and before the copy, for states that the case's
        // JSON does not produce, such as raised statistics bits. Null when the case needs none.
        std::function<void(P &source)> prepare;
        std::function<void(const P &target)> check;
    };
    const MergeCase cases[] = {
        {"the first userContextId stays", R"({"userContextId": 3})", R"({"userContextId": 5, "jitter": 7})", nullptr,
         [](const P &t) {
             // An id the target already has wins over the source's 5, while jitter from the same
             // source is still taken.
             EXPECT_EQ(t.userContextId, 3u);
             EXPECT_EQ(t.jitter, 7u);
         }},
        {"userContextId is taken while the target has none", "{}", R"({"userContextId": 5})", nullptr,
         [](const P &t) {
             EXPECT_EQ(t.userContextId, 5u);
             EXPECT_TRUE(t.IsSet(0));
         }},
        {"statistics are never copied", "{}", "{}",
         [](P &s) {
             // The value and both bits are set by hand, so the source really offers statistics and
             // the check below shows the copy refusing them.
             s.realTimeStatis.bitRate = 99;
             s.Set(P::kRealTimeStatis);
             s.Set(13);
         },
         [](const P &t) {
             EXPECT_EQ(t.realTimeStatis.bitRate, 0u);
             EXPECT_FALSE(t.IsSet(P::kRealTimeStatis));
             EXPECT_FALSE(t.IsSet(13));
         }},
        {"fixed travels with ssrc only", R"({"ssrc": 1})", R"({"fixed": true, "rtpMultiplexId": 9})", nullptr,
         [](const P &t) {
             // The source holds fixed and rtpMultiplexId, but without ssrc and multiplexLen their
             // groups raise no bit, and the copy follows the bits and not the values.
             EXPECT_FALSE(t.fixed);
             EXPECT_EQ(t.rtpMultiplexId, 0u);
             EXPECT_EQ(t.ssrc, 1u);
         }},
        {"members replace the target's list",
         R"({"castType": 1, "multiMember": [{"remoteRtp": {"addressStr": "old1"}}, {"remoteRtp": {"addressStr": "old2"}}]})",
         R"({"castType": 1, "multiMember": [{"remoteRtp": {"addressStr": "new"}}]})", nullptr,
         [](const P &t) {
             // The target starts with two members and ends with one; appending would have given
             // three.
             ASSERT_EQ(t.multiMember.size(), 1u);
             EXPECT_EQ(t.multiMember.front().remoteRtp.addr, "new");
         }},
        {"clear groups leave the target alone; flags only rise", R"({"jitter": 33, "payload": 9})", R"({"payload": 8})",
         nullptr,
         [](const P &t) {
             // The source's own jitter is the default 60 with bit 10 clear. Had the copy ignored
             // the bit, the 33 would have been overwritten.
             EXPECT_EQ(t.jitter, 33u);
             EXPECT_EQ(t.payload, 8u);
             EXPECT_TRUE(t.IsSet(10));
             EXPECT_TRUE(t.IsSet(7));
         }},
        {"a group copies all its fields", "{}",
         R"({"localRtp": {"addressStr": "a", "port": 1}, "localRtcp": {"addressStr": "b", "port": 2},
            "multiplexLen": 2, "rtpMultiplexId": 4294967297, "svcMaxSsrc": 5})",
         [](P &s) { s.localPortMax = 77; },
         [](const P &t) {
             EXPECT_EQ(t.localRtcp.addr, "b");
             // The source's JSON has no localPortRange; the 77 was put in by prepare and still
             // arrives, because a raised bit moves the whole group and not just the keys that were
             // read.
             EXPECT_EQ(t.localPortMax, 77u);
             EXPECT_EQ(t.rtpMultiplexId, 4294967297ull);
             EXPECT_EQ(t.svcMaxSsrc, 5u);
             EXPECT_TRUE(t.IsSet(24));
         }},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        P target = Read(c.target);
        P source = Read(c.source);
        if (c.prepare) {
            c.prepare(source);
        }
        // The direction is easily misread: the object called on is the source, and the argument is
        // the one changed.
        source.CopyTo(target);
        c.check(target);
    }
}

TEST(RtpParametersTest, KeepAliveMergeLogs)
{
    media_test::CaptureLog();
    P target;
    P source = Read(R"({"H460keepAlive": {"interval": 4, "pt": 3, "multiplexingId": 2, "addr": "x", "port": 1}})");
    source.CopyTo(target);
    EXPECT_EQ(target.keepAliveAddr, "x");
    EXPECT_TRUE(target.IsSet(P::kKeepAlive));
    EXPECT_TRUE(media_test::Log().HasLine("3|CopyKeepAlive|RtpParametersImpl|Copy keepAlive, pt:3, multId:2, interval:4!"));
}

TEST(RtpParametersTest, StatisticsAsJson)
{
    P p;
    // Eight different values in declaration order, so two fields swapped in the output would show
    // up as wrong numbers.
    p.realTimeStatis = RtpRealTimeStatis{1, 2, 3, 4, 5, 6, 7, 8};
    p.Set(P::kRealTimeStatis);
    MediaJson parsed;
    // The checks below index into the parsed object, so the test stops here if the text is not
    // valid JSON.
    ASSERT_EQ(GetJsonValue(p.ToString(), parsed), 0);
    EXPECT_EQ(parsed.GetMemberNames(), std::vector<std::string>{"realTimeStatis"});
    const char *names[] = {"bitRate", "lostPer", "lostPackets", "jitter", "delay", "netLostPer", "totalPackets",
                           "totalControlRecvPackets"};
    for (unsigned i = 0; i < 8; ++i) {
        // The names stand in the order of the struct's fields, so entry i must hold i + 1: bitRate
        // 1, lostPer 2, up to totalControlRecvPackets 8.
        EXPECT_EQ(parsed["realTimeStatis"][names[i]].AsUInt(), i + 1) << names[i];
    }
    // The loop would miss an additional key; the count catches it.
    EXPECT_EQ(parsed["realTimeStatis"].GetMemberNames().size(), 8u);
}

// A pointer to a virtual member function holds 1 + the byte offset of its slot.
template <typename F> long Slot(F f)
{
    struct {
        uintptr_t ptr;
        ptrdiff_t adjust;
    } raw;
    // Stops the build where a member-function pointer is not a pair of pointer-sized words, since
    // the decoding below would then be meaningless.
    static_assert(sizeof(F) == sizeof(raw), "Itanium member-function pointer");
    std::memcpy(&raw, &f, sizeof raw);
    // An odd value marks a virtual function. With 8-byte pointers, 17 means byte offset 16 and so
    // slot 2. A non-virtual function has an even address and yields -1.
    return (raw.ptr & 1u) != 0 ? static_cast<long>((raw.ptr - 1) / sizeof(void *)) : -1;
}

// Separately built binaries call virtual functions by slot number, so adding or reordering virtual
// functions ahead of these changes the binary interface. This test makes such a change visible.
TEST(RtpParametersTest, OverriddenSlots)
{
    EXPECT_EQ(Slot(&P::Compare), 2);
    EXPECT_EQ(Slot(&P::CopyTo), 3);
    EXPECT_EQ(Slot(&P::ToString), 4);
    EXPECT_EQ(Slot(&P::ToJson), 5);
    EXPECT_EQ(Slot(&P::FromString), 6);
    // Called through the base, the overrides run.
    P p;
    Parameters &base = p;
    EXPECT_EQ(base.FromString(R"({"jitter": 9})"), 0);
    EXPECT_EQ(p.jitter, 9u);
}

} // namespace
