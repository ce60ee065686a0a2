// The way of a received audio stream's packets through the program, from the program's own trace
// (libvyra_os_trace): each packet of a sender that sends one frame every frame's time, from its
// first frame on, keyed by its RTP timestamp; where each came late, what the jitter buffer held,
// the frames the decoder made up and why; and whether the breaks a listener hears are the
// machine's doing (threads of the way held off their CPU) or the program's.
#ifndef CORVALINK_E2E_BYOM_ROAD_TRACE_H
#define CORVALINK_E2E_BYOM_ROAD_TRACE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vyra_os_trace.h"

namespace e2e {

constexpr int kRoadRate = 48000;  // the stream's RTP clock, samples a second

// A stretch of one thread of the program without running, on the monotonic clock
// (microseconds), and how much of it the thread was runnable without a CPU.
struct ThreadStretch {
    std::string name;
    int64_t fromUs = 0;
    int64_t toUs = 0;
    double waitMs = 0;
};

// Each packet of the device's microphone on its way through the program, from the program's own
// trace (its notes on the monotonic clock the sender's frames were due on): read from the socket,
// handed by the media process to the audio service's queue, taken by the audio service into the
// engine, at the decode task; the audio its jitter buffer held as each was stored, and the frames
// it made up for missing ones. A packet late at one place and on time at the one before was held
// between the two; a buffer that held less than the hold lets the output run dry.
struct PacketWay {
    static constexpr int kPlaces = 4;  // socket, queue, take, decoder
    int64_t atUs[kPlaces] = {-1, -1, -1, -1};
    int notes[kPlaces] = {};  // more than one: the packet went that way twice
    int32_t depthMs = -1;
};
const char *const kPlace[PacketWay::kPlaces] = {"socket", "queue", "take", "decoder"};

struct RoadTrace {
    std::map<uint32_t, PacketWay> way;  // by frame, from the sender's first
    std::vector<int64_t> madeUpUs;      // frames the decoder made up
    int64_t firstDueUs = 0;
    int64_t frameUs = 0;
    int64_t Due(uint32_t n) const { return firstDueUs + int64_t(n) * frameUs; }
    double Sec(int64_t us) const { return double(us - firstDueUs) / 1e6; }
};

RoadTrace ReadRoad(const std::vector<OsTraceEntry> &notes, int64_t firstDueUs, uint32_t frameSamples)
{
    RoadTrace r;
    if (firstDueUs == 0 || frameSamples == 0) {
        return r;
    }
    r.firstDueUs = firstDueUs;
    r.frameUs = int64_t(frameSamples) * 1000000 / kRoadRate;
    PacketWay *lastAtDecoder = nullptr;
    for (const OsTraceEntry &e : notes) {
        int place = -1;
        switch (e.point) {
        case OS_TRACE_SOCKET_IN: place = 0; break;
        case OS_TRACE_AUDIO_QUEUED: place = 1; break;
        case OS_TRACE_AUDIO_TAKEN: place = 2; break;
        case OS_TRACE_AUDIO_DECODER_IN: place = 3; break;
        case OS_TRACE_AUDIO_DEPTH:
            if (lastAtDecoder != nullptr && lastAtDecoder->depthMs < 0) {
                lastAtDecoder->depthMs = int32_t(e.key);
            }
            continue;
        case OS_TRACE_AUDIO_CONCEALED: r.madeUpUs.push_back(int64_t(e.atUs)); continue;
        default: continue;
        }
        if (e.key % frameSamples != 0) {
            continue;
        }
        PacketWay &w = r.way[e.key / frameSamples];
        if (++w.notes[place] == 1) {
            w.atUs[place] = int64_t(e.atUs);
        }
        if (place == 3) {
            lastAtDecoder = &w;
        }
    }
    return r;
}

// A frame the decoder made up and why: the packet due then (the one after the last at the decoder
// before it), how late it came to each place, and the place where it lost most.
struct MadeUp {
    int64_t atUs = 0;
    uint32_t lastFrame = 0;  // the last packet at the decoder before it
    int32_t depthMs = -1;    // what the buffer held as that packet came
    bool dueCame = false;    // the packet after it reached the decoder
    int64_t lateUs[PacketWay::kPlaces] = {};
    int heldAt = 0;          // the place where it lost most
    int64_t heldUs = 0;      // how much it lost there
};

MadeUp WhyMadeUp(const RoadTrace &r, int64_t atUs)
{
    MadeUp m;
    m.atUs = atUs;
    const uint32_t n = uint32_t(std::max<int64_t>(0, (atUs - r.firstDueUs) / std::max<int64_t>(r.frameUs, 1)));
    m.lastFrame = n;
    for (uint32_t k = n > 15 ? n - 15 : 0; k <= n + 1; ++k) {
        const auto it = r.way.find(k);
        if (it != r.way.end() && it->second.atUs[3] >= 0 && it->second.atUs[3] < atUs) {
            m.lastFrame = k;
        }
    }
    const auto last = r.way.find(m.lastFrame);
    m.depthMs = last != r.way.end() ? last->second.depthMs : -1;
    const auto next = r.way.find(m.lastFrame + 1);
    if (next == r.way.end()) {
        return m;
    }
    const PacketWay &w = next->second;
    m.dueCame = w.atUs[3] >= 0;
    int64_t before = 0;
    for (int p = 0; p < PacketWay::kPlaces; ++p) {
        if (w.atUs[p] < 0) {
            m.dueCame = false;
            break;
        }
        m.lateUs[p] = w.atUs[p] - r.Due(m.lastFrame + 1);
        if (m.lateUs[p] - before > m.heldUs) {
            m.heldUs = m.lateUs[p] - before;
            m.heldAt = p;
        }
        before = m.lateUs[p];
    }
    return m;
}

// The packets read from the socket that never reached the decoder, or reached it twice (up to the
// last one there: the later ones are still on their way), the first few named.
struct Losses {
    size_t lost = 0, twice = 0;
    std::string text;
};
Losses LostOrTwice(const RoadTrace &r)
{
    Losses l;
    uint32_t lastAtDecoder = 0;
    for (const auto &it : r.way) {
        if (it.second.atUs[3] >= 0) {
            lastAtDecoder = it.first;
        }
    }
    for (const auto &it : r.way) {
        const PacketWay &w = it.second;
        if (it.first >= lastAtDecoder || w.atUs[0] < 0 || (w.atUs[3] >= 0 && w.notes[3] == 1)) {
            continue;
        }
        const bool lost = w.atUs[3] < 0;
        (lost ? l.lost : l.twice) += 1;
        if (l.lost + l.twice <= 8) {
            char one[96];
            int last = 0;
            for (int p = 0; p < PacketWay::kPlaces; ++p) {
                last = w.atUs[p] >= 0 ? p : last;
            }
            std::snprintf(one, sizeof one, "%s packet %u %s", l.text.empty() ? "" : ",", it.first,
                          lost ? (std::string("lost after the ") + kPlace[last]).c_str() : "at the decoder twice");
            l.text += one;
        }
    }
    return l;
}

// The made-up frames in runs, each run waiting for the same packet: its first frame and length.
std::vector<std::pair<MadeUp, size_t>> MadeUpRuns(const RoadTrace &r)
{
    std::vector<std::pair<MadeUp, size_t>> runs;
    for (int64_t at : r.madeUpUs) {
        const MadeUp m = WhyMadeUp(r, at);
        if (!runs.empty() && runs.back().first.lastFrame == m.lastFrame) {
            ++runs.back().second;
        } else {
            runs.emplace_back(m, 1u);
        }
    }
    return runs;
}

std::string DescribeWay(const RoadTrace &r)
{
    if (r.firstDueUs == 0) {
        return "the device's packets on their way: no sender's clock";
    }
    struct Worst {
        int64_t us = INT64_MIN;
        uint32_t frame = 0;
    };
    Worst late[PacketWay::kPlaces], hop[PacketWay::kPlaces];
    size_t seen[PacketWay::kPlaces] = {}, twice[PacketWay::kPlaces] = {};
    Worst leastDepth;
    leastDepth.us = INT64_MAX;
    for (const auto &it : r.way) {
        const PacketWay &w = it.second;
        for (int p = 0; p < PacketWay::kPlaces; ++p) {
            if (w.atUs[p] < 0) {
                continue;
            }
            ++seen[p];
            twice[p] += w.notes[p] > 1 ? 1 : 0;
            const int64_t l = w.atUs[p] - r.Due(it.first);
            if (l > late[p].us) {
                late[p] = {l, it.first};
            }
            if (p > 0 && w.atUs[p - 1] >= 0 && w.atUs[p] - w.atUs[p - 1] > hop[p].us) {
                hop[p] = {w.atUs[p] - w.atUs[p - 1], it.first};
            }
        }
        // Past the buffer's first second, which starts it.
        if (w.depthMs >= 0 && it.first >= 50 && w.depthMs < leastDepth.us) {
            leastDepth = {w.depthMs, it.first};
        }
    }
    char one[200];
    std::string out = "the device's packets on their way (times from its first frame; packets at ";
    for (int p = 0; p < PacketWay::kPlaces; ++p) {
        std::snprintf(one, sizeof one, "%s%s %zu", p == 0 ? "" : ", ", kPlace[p], seen[p]);
        out += one;
        if (twice[p] != 0) {
            std::snprintf(one, sizeof one, " (%zu twice)", twice[p]);
            out += one;
        }
    }
    out += "): the latest after its send time at the";
    for (int p = 0; p < PacketWay::kPlaces; ++p) {
        if (late[p].us != INT64_MIN) {
            std::snprintf(one, sizeof one, " %s %.1f ms (packet %u, %.2f s),", kPlace[p], double(late[p].us) / 1000.0,
                          late[p].frame, r.Sec(r.Due(late[p].frame)));
            out += one;
        }
    }
    out += " the longest step";
    for (int p = 1; p < PacketWay::kPlaces; ++p) {
        if (hop[p].us != INT64_MIN) {
            std::snprintf(one, sizeof one, " %s to %s %.1f ms (packet %u, %.2f s),", kPlace[p - 1], kPlace[p],
                          double(hop[p].us) / 1000.0, hop[p].frame, r.Sec(r.Due(hop[p].frame)));
            out += one;
        }
    }
    if (leastDepth.us != INT64_MAX) {
        std::snprintf(one, sizeof one, " the jitter buffer held at least %lld ms (as packet %u came, %.2f s);",
                      (long long)leastDepth.us, leastDepth.frame, r.Sec(r.Due(leastDepth.frame)));
        out += one;
    }
    std::snprintf(one, sizeof one, " %zu frames made up", r.madeUpUs.size());
    out += one;
    const std::vector<std::pair<MadeUp, size_t>> runs = MadeUpRuns(r);
    for (size_t k = 0; k < runs.size() && k < 6; ++k) {
        const MadeUp &m = runs[k].first;
        std::snprintf(one, sizeof one,
                      "%s %zu at %.2f s (the last packet at the decoder before: %u, the buffer then %d ms;",
                      k == 0 ? ":" : ",", runs[k].second, r.Sec(m.atUs), m.lastFrame, m.depthMs);
        out += one;
        std::snprintf(one, sizeof one, " the next, %u, ", m.lastFrame + 1);
        out += one;
        if (!m.dueCame) {
            out += "never reached the decoder)";
            continue;
        }
        out += "late at the";
        for (int p = 0; p < PacketWay::kPlaces; ++p) {
            std::snprintf(one, sizeof one, " %s %.1f", kPlace[p], double(m.lateUs[p]) / 1000.0);
            out += one;
        }
        out += " ms)";
    }
    return out;
}

// The threads that move a packet to each place: the receive thread reads the socket and hands the
// packet over (under the records' lock, which the send thread and the message task also take),
// the audio service's stream task takes it, the engine's control tasks pass it to the decode task.
const std::vector<std::string> kPlaceThreads[PacketWay::kPlaces] = {
    {"RTP_RECV"}, {"RTP_RECV", "RTP_SENDRECV", "MediaProcess"}, {"conf_in_rtp"}, {"AUDMCTRL", "AUDCTRL", "AUDDEC"}};

// Whether the breaks in the tone are the machine's doing, not the program's: every frame the
// decoder made up came of a packet that reached the decoder (none lost or twice on the way) later
// than the buffer held, and the place where it lost most was held by one of its threads waiting
// for a CPU longer than the buffer held; each break lies near such a frame, and there are few. A
// break with no made-up frame near it, a packet lost or taken twice, or a thread that waited for
// something other than a CPU is the program's.
struct BreakCause {
    bool byLoad = false;
    std::string text;
};
BreakCause ExplainBreaks(const RoadTrace &r, const std::vector<double> &breaksS,
                         const std::vector<ThreadStretch> &stretches)
{
    BreakCause c;
    char one[400];
    if (r.firstDueUs == 0 || r.madeUpUs.empty()) {
        c.text = "no frame made up by the decoder to explain it";
        return c;
    }
    const Losses losses = LostOrTwice(r);
    const size_t lostOrTwice = losses.lost + losses.twice;
    const std::vector<std::pair<MadeUp, size_t>> runs = MadeUpRuns(r);
    bool all = lostOrTwice == 0 && runs.size() <= 5;
    if (runs.size() > 5) {
        std::snprintf(one, sizeof one, "%zu stretches made up, more than a load's few; ", runs.size());
        c.text += one;
    }
    if (lostOrTwice != 0) {
        std::snprintf(one, sizeof one, "%zu packets read from the socket never reached the decoder or reached it twice; ",
                      lostOrTwice);
        c.text += one;
    }
    std::vector<double> byLoadS;
    for (const auto &run : runs) {
        const MadeUp &m = run.first;
        const int64_t at = m.atUs;
        const ThreadStretch *held = nullptr;
        if (m.dueCame) {
            // The packet's wait at that place: from its arrival at the place before (its send
            // time for the socket) to its arrival there.
            const int64_t due = r.Due(m.lastFrame + 1);
            const int64_t from = due + (m.heldAt == 0 ? 0 : m.lateUs[m.heldAt - 1]);
            const int64_t to = due + m.lateUs[m.heldAt];
            for (const auto &s : stretches) {
                const auto &names = kPlaceThreads[m.heldAt];
                // The one that waited longest for a CPU, then the longest.
                if (std::find(names.begin(), names.end(), s.name) != names.end() && s.fromUs < to &&
                    s.toUs > from &&
                    (held == nullptr || s.waitMs > held->waitMs ||
                     (s.waitMs == held->waitMs && s.toUs - s.fromUs > held->toUs - held->fromUs))) {
                    held = &s;
                }
            }
        }
        const bool load = m.dueCame && held != nullptr && m.depthMs >= 0 && held->waitMs > double(m.depthMs);
        std::snprintf(one, sizeof one, "%zu made up from %.2f s: ", run.second, r.Sec(at));
        c.text += one;
        if (!m.dueCame) {
            std::snprintf(one, sizeof one, "packet %u never reached the decoder; ", m.lastFrame + 1);
        } else if (held == nullptr) {
            std::snprintf(one, sizeof one,
                          "packet %u came %.1f ms late, %.1f ms of it at the %s, where no thread of it went 15 ms "
                          "without running; ",
                          m.lastFrame + 1, double(m.lateUs[3]) / 1000.0, double(m.heldUs) / 1000.0,
                          kPlace[m.heldAt]);
        } else {
            std::snprintf(one, sizeof one,
                          "packet %u came %.1f ms late, %.1f ms of it at the %s while %s went %.0f ms without running, "
                          "%.0f ms of it waiting for a CPU, and the buffer held %d ms: %s; ",
                          m.lastFrame + 1, double(m.lateUs[3]) / 1000.0, double(m.heldUs) / 1000.0,
                          kPlace[m.heldAt], held->name.c_str(), double(held->toUs - held->fromUs) / 1000.0, held->waitMs,
                          m.depthMs, load ? "the machine's load" : "not the machine's load");
        }
        c.text += one;
        all = all && load;
        if (load) {
            byLoadS.push_back(r.Sec(at));
        }
    }
    // The breaks, on the tone's clock from its onset, which starts about when the sender's first
    // frame does (the buffer's start-up and the sound server's latency apart): each within half
    // a second of a frame made up by the load.
    const std::vector<double> &at = breaksS;
    size_t near = 0;
    for (double t : at) {
        near += std::any_of(byLoadS.begin(), byLoadS.end(), [t](double m) { return std::abs(m - t) <= 0.5; }) ? 1 : 0;
    }
    if (near != at.size()) {
        std::snprintf(one, sizeof one, "%zu of %zu breaks near no frame made up by the load", at.size() - near, at.size());
        c.text += one;
        all = false;
    }
    c.byLoad = all && !at.empty();
    return c;
}


}  // namespace e2e

#endif  // CORVALINK_E2E_BYOM_ROAD_TRACE_H
