/*
 * Network traces for the jitter-buffer replay, made by seeded generators (never stored): every
 * 20 ms packet has its sequence number, its send time on the sender's clock and, unless lost,
 * its arrival time on the receiver's.
 */
#ifndef JITTER_TRACES_H
#define JITTER_TRACES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace jitter {

struct TracePacket {
    uint32_t index;  /* 0.. in send order */
    double sendMs;   /* receiver's time line: the sender's clock drift is already applied */
    double arrivalMs;
    bool lost;
    bool reordered;
};

struct Trace {
    std::string name;
    std::vector<TracePacket> packets;
    double stepAtMs = -1.0; /* where the trace changes its jitter, if it does */
};

enum class TraceKind { T0, T1, T2, T3, T4, T5, T5Reverse, T6Fast, T6Slow };

inline const char *TraceName(TraceKind k)
{
    switch (k) {
    case TraceKind::T0: return "T0 constant 40 ms";
    case TraceKind::T1: return "T1 jitter 0-60 ms";
    case TraceKind::T2: return "T2 T1 + 200 ms spike / 5 s";
    case TraceKind::T3: return "T3 T1 + GE loss 5 %";
    case TraceKind::T4: return "T4 T1 + 2 % reordering";
    case TraceKind::T5: return "T5 jitter 60 -> 5 ms";
    case TraceKind::T5Reverse: return "T5r jitter 5 -> 60 ms";
    case TraceKind::T6Fast: return "T6 sender +100 ppm";
    default: return "T6 sender -100 ppm";
    }
}

inline Trace MakeTrace(TraceKind kind, double seconds, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Trace t;
    t.name = TraceName(kind);
    const size_t n = static_cast<size_t>(seconds * 50.0);
    const double ppm = kind == TraceKind::T6Fast ? -100.0 : (kind == TraceKind::T6Slow ? 100.0 : 0.0);
    /* Gilbert-Elliott: a burst lasts 2 packets on average (leave the bad state with 1/2); the
     * entry rate gives 5 % loss overall. */
    const double leaveBad = 0.5;
    const double enterBad = 0.05 * leaveBad / 0.95;
    bool bad = false;
    if (kind == TraceKind::T5 || kind == TraceKind::T5Reverse) {
        t.stepAtMs = 60000.0;
    }
    for (size_t i = 0; i < n; ++i) {
        TracePacket p{};
        p.index = static_cast<uint32_t>(i);
        /* A sender whose clock runs fast sends its 20 ms packets a little more often. */
        p.sendMs = 20.0 * static_cast<double>(i) * (1.0 + ppm * 1e-6);
        double jitterMs = 60.0;
        switch (kind) {
        case TraceKind::T0: jitterMs = 0.0; break;
        case TraceKind::T5: jitterMs = p.sendMs < t.stepAtMs ? 60.0 : 5.0; break;
        case TraceKind::T5Reverse: jitterMs = p.sendMs < t.stepAtMs ? 5.0 : 60.0; break;
        case TraceKind::T6Fast:
        case TraceKind::T6Slow: jitterMs = 10.0; break;
        default: break;
        }
        double delay = 40.0 + (jitterMs > 0.0 ? unit(rng) * jitterMs : 0.0);
        if (kind == TraceKind::T2) {
            /* The network holds everything for 200 ms every 5 s, then lets it go at once. */
            const double phase = std::fmod(p.sendMs, 5000.0);
            if (p.sendMs >= 5000.0 && phase < 200.0) {
                delay += 200.0 - phase;
            }
        }
        if (kind == TraceKind::T3) {
            bad = bad ? unit(rng) >= leaveBad : unit(rng) < enterBad;
            p.lost = bad;
        }
        if (kind == TraceKind::T4 && unit(rng) < 0.02) {
            /* Held back behind the next 1 to 3 packets. */
            const int k = 1 + static_cast<int>(unit(rng) * 3.0);
            delay += 20.0 * k + 1.0;
            p.reordered = true;
        }
        p.arrivalMs = p.sendMs + delay;
        t.packets.push_back(p);
    }
    return t;
}

/* The smallest fixed playout delay (from the send time) that leaves at most 1 % of the received
 * packets late. */
inline double OracleDelayMs(const Trace &t)
{
    std::vector<double> d;
    for (const TracePacket &p : t.packets) {
        if (!p.lost) {
            d.push_back(p.arrivalMs - p.sendMs);
        }
    }
    std::sort(d.begin(), d.end());
    if (d.empty()) {
        return 0.0;
    }
    const size_t at = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(d.size()))) - 1u;
    return d[std::min(at, d.size() - 1)];
}

}  // namespace jitter

#endif /* JITTER_TRACES_H */
