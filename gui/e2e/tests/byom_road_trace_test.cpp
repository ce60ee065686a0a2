// The BYOM microphone case's reading of the program's trace: when a break in the tone is the
// machine's load (a thread of the packets' way held off its CPU longer than the jitter buffer
// held, the frames made up for the packet it held, the break near them) and when it is the
// program's (a packet lost or doubled on the way, a thread held by something other than a CPU,
// a wait shorter than what the buffer held, the wrong thread, a break far from any made-up frame).
// The notes are made here as the program notes them: one packet every 20 ms from the sender's
// first frame, each at the socket, the queue, the take and the decoder, the buffer's depth after.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>
#include <ostream>

#include "byom_road_trace.h"

namespace {

using namespace e2e;

constexpr uint32_t kFrame = 960;  // samples of a 20 ms frame at 48 kHz
constexpr int64_t kFirst = 1000000000;
constexpr int64_t kFrameUs = 20000;
constexpr uint32_t kFrames = 300;
constexpr uint32_t kHeld = 200;  // the packet held in the cases that hold one (due at 4.00 s)

int64_t Due(uint32_t n)
{
    return kFirst + int64_t(n) * kFrameUs;
}

// A stream as the program traces it; lateUs[place] is added to every packet from `from` on
// within `count` packets (a hold at that place, and every place after it).
struct Stream {
    std::vector<OsTraceEntry> notes;
    std::vector<ThreadStretch> stretches;
    std::vector<double> breaksS{4.02};
    // Each packet's lateness at each place.
    std::map<uint32_t, std::array<int64_t, 4>> late;
    std::vector<uint32_t> lostAtDecoder, twiceAtDecoder;
    std::vector<int64_t> madeUp;

    void Hold(int place, uint32_t from, uint32_t count, int64_t us)
    {
        for (uint32_t n = from; n < from + count; ++n) {
            for (int p = place; p < 4; ++p) {
                late[n][p] += us;
            }
        }
    }
    std::vector<OsTraceEntry> Notes()
    {
        struct Timed {
            int64_t at;
            uint32_t point, key;
        };
        std::vector<Timed> all;
        const uint32_t points[4] = {OS_TRACE_SOCKET_IN, OS_TRACE_AUDIO_QUEUED, OS_TRACE_AUDIO_TAKEN,
                                    OS_TRACE_AUDIO_DECODER_IN};
        for (uint32_t n = 0; n < kFrames; ++n) {
            for (int p = 0; p < 4; ++p) {
                const int64_t at = Due(n) + 200 + 100 * p + late[n][p];
                const bool lost = p == 3 && std::count(lostAtDecoder.begin(), lostAtDecoder.end(), n) != 0;
                if (!lost) {
                    all.push_back({at, points[p], n * kFrame});
                    if (p == 3) {
                        all.push_back({at + 1, OS_TRACE_AUDIO_DEPTH, 20u});
                        if (std::count(twiceAtDecoder.begin(), twiceAtDecoder.end(), n) != 0) {
                            all.push_back({at + 2, points[p], n * kFrame});
                        }
                    }
                }
            }
        }
        for (int64_t at : madeUp) {
            all.push_back({at, OS_TRACE_AUDIO_CONCEALED, 0u});
        }
        std::stable_sort(all.begin(), all.end(), [](const Timed &a, const Timed &b) { return a.at < b.at; });
        std::vector<OsTraceEntry> out;
        for (const Timed &t : all) {
            out.push_back({t.point, t.key, uint64_t(t.at)});
        }
        return out;
    }
};

// The receive thread held 60 ms off its CPU as packet 200 came: it reads it 60 ms late, and the
// next two with it; the decoder made up two frames meanwhile.
Stream ReceiveThreadHeld(double waitMs = 58.0, const char *thread = "RTP_RECV", int place = 0)
{
    Stream s;
    s.Hold(place, kHeld, 3, 60000);
    s.madeUp = {Due(kHeld) + 25000, Due(kHeld) + 45000};
    s.stretches.push_back({thread, Due(kHeld - 1) + 1000, Due(kHeld) + 61000, waitMs});
    s.stretches.push_back({"AUDMCTRL", Due(100), Due(150), 0.0});  // an idle task: no cause
    return s;
}

struct Case {
    const char *name;
    std::function<Stream()> make;
    bool byLoad;
    const char *says;  // a part of the explanation
};

const Case kCases[] = {
    {"the receive thread held off its CPU", [] { return ReceiveThreadHeld(); }, true, "the machine's load"},
    {"the stream task held off its CPU at the take",
     [] { return ReceiveThreadHeld(58.0, "conf_in_rtp", 2); }, true, "at the take while conf_in_rtp"},
    {"held, but not for a CPU", [] { return ReceiveThreadHeld(0.0); }, false, "not the machine's load"},
    {"held for a CPU less than the buffer held", [] { return ReceiveThreadHeld(15.0); }, false,
     "not the machine's load"},
    {"a thread of another place held",
     [] { return ReceiveThreadHeld(58.0, "conf_in_rtp", 0); }, false, "where no thread of it went"},
    {"the held packet lost before the decoder",
     [] {
         Stream s = ReceiveThreadHeld();
         s.lostAtDecoder = {kHeld};
         return s;
     },
     false, "never reached the decoder"},
    {"a packet at the decoder twice",
     [] {
         Stream s = ReceiveThreadHeld();
         s.twiceAtDecoder = {100};
         return s;
     },
     false, "reached it twice"},
    {"a break far from the made-up frames",
     [] {
         Stream s = ReceiveThreadHeld();
         s.breaksS = {4.02, 5.5};
         return s;
     },
     false, "1 of 2 breaks near no frame"},
    {"a break and no frame made up",
     [] {
         Stream s;
         s.stretches.push_back({"RTP_RECV", Due(kHeld - 1), Due(kHeld) + 61000, 58.0});
         return s;
     },
     false, "no frame made up"},
    {"a frame made up for a packet that came on time",
     [] {
         Stream s;
         s.madeUp = {Due(kHeld) + 25000};
         return s;
     },
     false, "where no thread of it went"},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class ByomRoadTrace : public ::testing::TestWithParam<Case> {};

TEST_P(ByomRoadTrace, ABreakIsTheMachinesLoadOnlyWhenAThreadOfTheWayWaitedForACpuLongerThanTheBufferHeld)
{
    Stream s = GetParam().make();
    const RoadTrace r = ReadRoad(s.Notes(), kFirst, kFrame);
    const BreakCause c = ExplainBreaks(r, s.breaksS, s.stretches);
    EXPECT_EQ(c.byLoad, GetParam().byLoad) << c.text;
    EXPECT_NE(c.text.find(GetParam().says), std::string::npos) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ByomRoadTrace, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             std::string n;
                             for (const char *c = i.param.name; *c != '\0'; ++c) {
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return n;
                         });

TEST(ByomRoadTraceWay, TheReportNamesThePlaceTheBufferAndThePacketsStillOnTheirWayAreNotLost)
{
    Stream s = ReceiveThreadHeld();
    s.lostAtDecoder = {kFrames - 1};  // the last: still on its way when the trace was read
    const RoadTrace r = ReadRoad(s.Notes(), kFirst, kFrame);
    const Losses l = LostOrTwice(r);
    EXPECT_EQ(l.lost + l.twice, 0u) << l.text;
    const std::string way = DescribeWay(r);
    EXPECT_NE(way.find("2 frames made up: 2 at 4.03 s"), std::string::npos) << way;
    EXPECT_NE(way.find("the buffer then 20 ms"), std::string::npos) << way;
    EXPECT_NE(way.find("late at the socket 60.2"), std::string::npos) << way;

    s.lostAtDecoder = {150};
    const Losses lost = LostOrTwice(ReadRoad(s.Notes(), kFirst, kFrame));
    EXPECT_EQ(lost.lost, 1u);
    EXPECT_NE(lost.text.find("packet 150 lost after the take"), std::string::npos) << lost.text;
}

}  // namespace
