/*
 * The trace replay: one jitter buffer per trace on a virtual clock. Packets go in at their
 * arrival times; the adaptive buffer is read every 10 ms (CheckBufStatus + GetPcmData), the
 * baselines every 20 ms. What comes out is measured from the outside: which packets were
 * played and when (delay = playout time - send time), what was concealed, what was cut.
 */
#ifndef JITTER_REPLAY_H
#define JITTER_REPLAY_H

#include <speex/speex_jitter.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
/* The address sanitizer's allocator statistics (its runtime exports them). */
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
// Without this macro the heap readings in ReplayAjb are compiled out and heapGrowth stays at -1.
#define JITTER_HEAP_COUNTED 1
#endif

#include "auds_jitterbuffer.h"
#include "jbx_jb_api.h"
#include "jbx_jb_internal.h"
#include "jitter_codecs.h"
#include "jitter_traces.h"

namespace jitter {

// Packets sent and output produced before this time are left out of the totals, so the buffer's
// start does not colour them.
constexpr double kWarmUpMs = 5000.0;
constexpr uint16_t kSeq0 = 65000; /* the sequence numbers wrap early in every trace */
// 65536 below the wrap, so timestamps wrap early too: at packet 69 with 960 samples a frame (69 *
// 960 = 66240), at packet 410 with 160.
constexpr uint32_t kTs0 = 0xFFFF0000u;
constexpr uint32_t kSsrc = 0x2A2A2A2Au;

// Outcome of one replay. The packet counts are filled in by Finish and select packets by send
// time; frames and concealedFrames are counted during playback and select by output time, so the
// two groups need not add up.
struct ReplayResult {
    std::string buffer;
    size_t received = 0; /* after the warm-up */
    size_t netLost = 0;
    size_t sent = 0;
    size_t played = 0;
    // Received but never played, whatever the reason: too late, dropped or displaced.
    size_t late = 0;
    size_t concealedFrames = 0;
    size_t frames = 0; /* 20 ms frames played after the warm-up */
    double meanDelayMs = 0.0;
    bool orderOk = true;
    size_t reinits = 0;
    // Largest stretch of media between the oldest and newest stored packet, sampled after each
    // insertion.
    double maxSpanMs = 0.0;
    size_t maxLivePackets = 0;
    // A second in which no packet was played holds -1, so readers must skip negative entries when
    // averaging.
    std::vector<double> delayPerSecond;  /* mean playout delay of the packets played in each second */
    std::vector<double> cutMsPerSecond;  /* audio removed by compression in each second */
    std::vector<double> lateSendMs;      /* send times of the packets never played */
    std::vector<uint8_t> playedIndex;
    std::vector<int16_t> pcm;            /* channel 0, when kept */
    std::vector<int16_t> pcmRight;       /* channel 1, when there is one */
    /* Heap in use (the sanitizer's allocator counts every byte) at the end of the stream, less
     * what it was a minute in; -1 when not counted. */
    long long heapGrowth = -1;
    // The three ratios have different bases: received packets, sent packets and output frames. An
    // empty base gives 0 instead of a division by zero.
    double LateLoss() const { return received != 0u ? static_cast<double>(late) / received : 0.0; }
    double NetLoss() const { return sent != 0u ? static_cast<double>(netLost) / sent : 0.0; }
    double OutLoss() const { return frames != 0u ? static_cast<double>(concealedFrames) / frames : 0.0; }
};

/* Payloads for every packet of a trace: a pool of encoded frames of the signal, cycled. */
inline std::vector<std::vector<uint8_t>> PayloadPool(CodecRow &encoder, const std::vector<int16_t> &signal)
{
    return encoder.Encode(signal);
}

/* An RTP packet: version 2, no CSRC, the header fields given, the payload after them. */
inline std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ts, uint32_t ssrc, uint8_t pt, const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> p(12);
    p[0] = 0x80;
    p[1] = pt;
    // Header fields go in network byte order: sequence 65000 is 0xFDE8, so byte 2 is 0xFD and byte
    // 3 is 0xE8.
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// Maps a packet index to its wire numbers, both wrapping as unsigned values. Index 536 gets
// sequence number 0, because 65000 + 536 = 65536.
inline std::vector<uint8_t> RtpPacket(uint32_t index, uint32_t frame, uint8_t pt, const std::vector<uint8_t> &payload)
{
    return Rtp(static_cast<uint16_t>(kSeq0 + index), kTs0 + index * frame, kSsrc, pt, payload);
}

// Reverses the sequence mapping of RtpPacket. The outer cast undoes the wrap: sequence 4 minus
// 65000 is -64996, which is 540 in 16 bits. Just 16 bits of the index survive, so indices must
// stay below 65536 to be told apart.
inline uint32_t IndexOfRtp(const uint8_t *rtp)
{
    return static_cast<uint16_t>(static_cast<uint16_t>((rtp[2] << 8) | rtp[3]) - kSeq0);
}

/* Arrival order: by arrival time, then by send order. */
inline std::vector<const TracePacket *> ArrivalOrder(const Trace &t)
{
    // The pointers refer into t.packets, so the trace must outlive the result and its vector must
    // not be resized meanwhile.
    std::vector<const TracePacket *> order;
    for (const TracePacket &p : t.packets) {
        if (!p.lost) {
            order.push_back(&p);
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const TracePacket *a, const TracePacket *b) { return a->arrivalMs < b->arrivalMs; });
    return order;
}

/* Output is measured from the warm-up to the end of the stream (the last packet's send time). */
inline bool Measured(const Trace &t, double nowMs)
{
    // Needs a trace with at least one packet, because back() is undefined on an empty vector.
    return nowMs >= kWarmUpMs && nowMs <= t.packets.back().sendMs;
}

// Turns the per-packet marks into totals once playback is over. Delays are read just for packets
// marked as played, so the zeros left in delayOf for the others do not lower the mean.
inline void Finish(const Trace &t, ReplayResult &r, const std::vector<double> &delayOf)
{
    double sum = 0.0;
    size_t n = 0;
    for (const TracePacket &p : t.packets) {
        if (p.sendMs < kWarmUpMs) {
            continue;
        }
        ++r.sent;
        if (p.lost) {
            ++r.netLost;
            continue;
        }
        ++r.received;
        if (r.playedIndex[p.index] != 0u) {
            ++r.played;
            sum += delayOf[p.index];
            ++n;
        } else {
            ++r.late;
            r.lateSendMs.push_back(p.sendMs);
        }
    }
    r.meanDelayMs = n != 0u ? sum / n : 0.0;
}

/* ---- the adaptive buffer ---- */

inline uint32_t g_replayNowMs = 0;
// Packets handed to the adaptive buffer and not yet freed. The count is global and is not reset
// between replays, so packets left behind by one would show in the next.
inline size_t g_replayLive = 0;
inline uint32_t ReplayNow()
{
    return g_replayNowMs;
}
inline void ReplayPrint(int32_t, const char *) {}
inline void ReplayNothing() {}
// The buffer gives packets back through this callback, which pairs with the malloc in the feeding
// loop.
inline void ReplayFree(void *p)
{
    --g_replayLive;
    std::free(p);
}

// What the decode callback needs, reached through its user pointer. The pointers are borrowed from
// ReplayAjb's arguments and locals, so the struct must not be used after that function returns.
struct AjbRun {
    const Trace *trace = nullptr;
    CodecRow *row = nullptr;
    JbxJb *jb = nullptr;
    uint32_t channels = 1;
    ReplayResult *result = nullptr;
    std::vector<double> *delayOf = nullptr;
    std::vector<double> *secondSum = nullptr;
    std::vector<double> *secondCount = nullptr;
    uint32_t lastTs = 0;
    bool haveTs = false;
    // 120 ms at 48 kHz, the room that CodecRow::Decode asks for.
    int16_t pcm[5760];
};

// Decodes or conceals one frame for the buffer and notes from the outside what was played and
// when. Returning -1 reports a failed frame; 0 goes with a filled record.
inline int32_t AjbReplayDecode(void *user, JbxDecodeRecord *rec)
{
    AjbRun *run = static_cast<AjbRun *>(user);
    const bool lost = rec->ulLost != 0u || rec->pucPacket == nullptr;
    uint32_t n = 0;
    if (!lost) {
        const uint32_t idx = IndexOfRtp(rec->pucPacket);
        const uint32_t ts = rec->ulPacketLen >= 8u ? (static_cast<uint32_t>(rec->pucPacket[4]) << 24 |
                                                       static_cast<uint32_t>(rec->pucPacket[5]) << 16 |
                                                       static_cast<uint32_t>(rec->pucPacket[6]) << 8 |
                                                       rec->pucPacket[7])
                                                    : 0u;
        // The signed difference keeps the order test right across the wrap: from 0xFFFFFF00 to
        // 0x000002C0 is +960. A repeated timestamp gives 0 and also counts as out of order.
        if (run->haveTs && static_cast<int32_t>(ts - run->lastTs) <= 0) {
            run->result->orderOk = false;
        }
        run->lastTs = ts;
        run->haveTs = true;
        if (idx < run->trace->packets.size()) {
            // Samples already waiting for playout, in ms, read before this frame joins them. The
            // frame is heard after they are: at 1000 ms with 480 samples waiting at 48 kHz, a
            // packet sent at 940 ms has a delay of 1000 + 10 - 940 = 70 ms.
            const double level = JbxPcmPlayoutLevel(run->jb->pcm) * 1000.0 / run->row->Rate();
            const double delay = g_replayNowMs + level - run->trace->packets[idx].sendMs;
            run->result->playedIndex[idx] = 1;
            (*run->delayOf)[idx] = delay;
            // Grouped by the time of decoding, not by send time.
            const size_t second = static_cast<size_t>(g_replayNowMs / 1000u);
            if (second < run->secondSum->size()) {
                (*run->secondSum)[second] += delay;
                (*run->secondCount)[second] += 1.0;
            }
        }
        // Skips the fixed 12-byte header that Rtp writes.
        if (run->row->Decode(rec->pucPacket + 12, rec->ulPacketLen - 12u, run->pcm, &n) != 0) {
            return -1;
        }
    } else {
        if (run->row->Decode(nullptr, 0, run->pcm, &n) != 0) {
            return -1;
        }
        if (Measured(*run->trace, g_replayNowMs)) {
            ++run->result->concealedFrames;
        }
    }
    // Checked before the copy below, so that an oversized frame cannot run past the record's
    // output space.
    if (n == 0u || n > JBX_JB_DEC_OUT_SAMPLES) {
        return -1;
    }
    if (Measured(*run->trace, g_replayNowMs)) {
        ++run->result->frames;
    }
    // Channels lie one after the other, not interleaved: channel c starts at c * n. ReplayAjb
    // splits the output the same way.
    for (uint32_t c = 0; c < run->channels; ++c) {
        std::memcpy(rec->psOutput + c * n, run->pcm, sizeof(int16_t) * n);
    }
    rec->ulOutputLen = n;
    rec->ucDecoded = 1;
    return 0;
}

// Runs one trace through the adaptive buffer in 10 ms ticks: insert what has arrived, check the
// status, then read. A failed create or init returns a result with no packets counted.
inline ReplayResult ReplayAjb(const Trace &t, CodecRow &row, const std::vector<std::vector<uint8_t>> &payloads,
                              bool keepPcm, uint32_t channels = 1, uint32_t plcType = 0)
{
    ReplayResult r;
    r.buffer = "AJB";
    r.playedIndex.assign(t.packets.size(), 0);
    std::vector<double> delayOf(t.packets.size(), 0.0);
    // Two seconds past the last send, so that packets still on their way or buffered can be
    // played.
    const double endMs = t.packets.back().sendMs + 2000.0;
    // Rounds up with one bucket to spare: an end at 61980 ms gives 63 buckets, and the last tick
    // falls in bucket 61.
    const size_t seconds = static_cast<size_t>(endMs / 1000.0) + 2u;
    std::vector<double> secondSum(seconds, 0.0);
    std::vector<double> secondCount(seconds, 0.0);
    std::vector<double> cutAt(seconds, 0.0);
    // The buffer lives in this block, so it must stay allocated until JBX_JB_Destroy has run.
    std::unique_ptr<uint8_t[]> memory(new uint8_t[JBX_JB_GetMemorySize()]);
    auto run = std::make_unique<AjbRun>();
    JbxCreateParam cp{1, 0, ReplayNow, ReplayPrint, ReplayFree, ReplayNothing, ReplayNothing, memory.get()};
    if (JBX_JB_Create(&run->jb, &cp) != 0) {
        return r;
    }
    run->trace = &t;
    run->row = &row;
    run->channels = channels;
    run->result = &r;
    run->delayOf = &delayOf;
    run->secondSum = &secondSum;
    run->secondCount = &secondCount;
    (void)JBX_JB_SetDecodeCallback(run->jb, run.get(), AjbReplayDecode);
    JbxInitParam ip{1, 100, 4000, plcType, {0, 0}};
    // Init takes a pointer to non-const parameters, so each re-init gets a fresh copy of these and
    // nothing written by an earlier call carries over.
    JbxInitParam keep = ip;
    if (JBX_JB_Init(run->jb, &ip, row.Rate(), 0, channels) != 0) {
        return r;
    }
    const auto order = ArrivalOrder(t);
    const uint32_t perMs = row.Rate() / 1000u;
    const uint8_t pt = row.Rate() == 48000u ? 111u : 0u;
    size_t next = 0;
    uint32_t lastCut = 0;
    r.lateSendMs.reserve(t.packets.size());
#ifdef JITTER_HEAP_COUNTED
    long long heapAtMinute = -1;
#endif
    for (uint32_t now = 0; now < endMs; now += 10u) {
#ifdef JITTER_HEAP_COUNTED
        if (now == 60000u) {
            heapAtMinute = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
        }
        // Ticks are multiples of 10, so the send time is rounded down to one, 1234.5 to 1230, or
        // the comparison could miss it. Streams shorter than a minute have no baseline and are not
        // measured.
        if (heapAtMinute >= 0 && now == static_cast<uint32_t>(t.packets.back().sendMs) / 10u * 10u) {
            r.heapGrowth = static_cast<long long>(__sanitizer_get_current_allocated_bytes()) - heapAtMinute;
        }
#endif
        while (next < order.size() && order[next]->arrivalMs <= now) {
            const TracePacket *p = order[next++];
            const auto rtp = RtpPacket(p->index, row.Frame(), pt, payloads[p->index % payloads.size()]);
            // One block holds the packet structure and, right behind it, the RTP bytes, so a
            // single free releases both.
            auto *packet = static_cast<JbxPacket *>(std::malloc(sizeof(JbxPacket) + rtp.size()));
            std::memcpy(packet + 1, rtp.data(), rtp.size());
            // While a packet is inserted the clock shows its own arrival time, not the tick.
            // Otherwise arrivals would appear rounded up to 10 ms steps, and that would distort
            // the jitter the buffer sees.
            g_replayNowMs = static_cast<uint32_t>(p->arrivalMs);
            (void)JbxJbFillPacket(packet, static_cast<uint32_t>(rtp.size()), g_replayNowMs);
            // Counted before the insertion, because the buffer owns the packet from there on and
            // may free it during the call; the unsigned counter would then drop below zero.
            ++g_replayLive;
            if (JBX_JB_AddPacket(run->jb, packet) == JBX_JB_REINIT) {
                // The buffer asks to be set up again. The fourth init argument is 1 here and was 0
                // for the first setup.
                ++r.reinits;
                JbxInitParam again = keep;
                (void)JBX_JB_Init(run->jb, &again, row.Rate(), 1, channels);
            }
            const JbxPacketStore *store = run->jb->store;
            if (store->newest != nullptr) {
                // The subtraction is done on unsigned values before the conversion, so it holds
                // across the timestamp wrap: 0x000002C0 - 0xFFFFFF00 = 960 samples, or 20 ms at 48
                // kHz.
                const double span = static_cast<double>(store->newest->ulTimestamp - store->oldest->ulTimestamp) / perMs;
                r.maxSpanMs = std::max(r.maxSpanMs, span);
            }
            r.maxLivePackets = std::max(r.maxLivePackets, g_replayLive);
        }
        // Back to the tick time, which the status check, the read and the decode callback's delay
        // figures rely on.
        g_replayNowMs = now;
        if (JBX_JB_CheckBufStatus(run->jb) == JBX_JB_REINIT) {
            ++r.reinits;
            JbxInitParam again = keep;
            (void)JBX_JB_Init(run->jb, &again, row.Rate(), 1, channels);
        }
        int16_t *pcm = nullptr;
        uint32_t n = 0;
        (void)JBX_JB_GetPcmData(run->jb, &pcm, &n);
        if (keepPcm) {
            // n counts samples per channel, so channel 1 starts at pcm + n.
            r.pcm.insert(r.pcm.end(), pcm, pcm + n);
            if (channels > 1u) {
                r.pcmRight.insert(r.pcmRight.end(), pcm + n, pcm + 2 * n);
            }
        }
        // The last tick of each second. tsmSamples is a running total, so the difference from the
        // previous reading is this second's share: 480 samples at 48 per ms are 10 ms. An
        // unfinished last second keeps 0.
        if (now % 1000u == 990u) {
            const uint32_t cut = run->jb->pcm->ch[0].tsmSamples;
            cutAt[now / 1000u] = static_cast<double>(cut - lastCut) / perMs;
            lastCut = cut;
        }
    }
    (void)JBX_JB_Destroy(run->jb);
    Finish(t, r, delayOf);
    for (size_t s = 0; s < seconds; ++s) {
        r.delayPerSecond.push_back(secondCount[s] > 0.0 ? secondSum[s] / secondCount[s] : -1.0);
    }
    r.cutMsPerSecond = cutAt;
    return r;
}

/* ---- speexdsp's jitter buffer, the baseline (timestamps in ms) ---- */

struct SpeexOutput {
    OpusDecoder *opus = nullptr; /* with Opus payloads: decode and conceal with libopus */
};

// Plays a trace through speexdsp in 20 ms ticks. Payloads are decoded only when keepPcm is set,
// and they must then be Opus; otherwise just the packet timing matters.
inline ReplayResult ReplaySpeex(const Trace &t, const std::vector<std::vector<uint8_t>> &payloads, bool keepPcm,
                                uint32_t rate)
{
    ReplayResult r;
    r.buffer = "speexdsp";
    r.playedIndex.assign(t.packets.size(), 0);
    std::vector<double> delayOf(t.packets.size(), 0.0);
    JitterBuffer *sjb = jitter_buffer_init(20);
    OpusDecoder *opus = keepPcm ? opus_decoder_create(static_cast<opus_int32>(rate), 1, nullptr) : nullptr;
    const auto order = ArrivalOrder(t);
    const double endMs = t.packets.back().sendMs + 2000.0;
    size_t next = 0;
    std::vector<char> buf(4000);
    std::vector<int16_t> frame(rate / 50u);
    for (uint32_t now = 0; now < endMs; now += 20u) {
        while (next < order.size() && order[next]->arrivalMs <= now) {
            const TracePacket *p = order[next++];
            const auto &payload = payloads[p->index % payloads.size()];
            JitterBufferPacket in{};
            // The cast only satisfies the C interface: with no destroy callback set, speexdsp
            // copies the bytes on put, so the shared payload pool is not changed or kept.
            in.data = const_cast<char *>(reinterpret_cast<const char *>(payload.data()));
            in.len = static_cast<spx_uint32_t>(payload.size());
            in.timestamp = p->index * 20u;
            in.span = 20;
            in.sequence = static_cast<spx_uint16_t>(p->index);
            // The full packet index travels with the packet, so the output can be matched without
            // undoing the 16-bit sequence number.
            in.user_data = p->index;
            jitter_buffer_put(sjb, &in);
        }
        JitterBufferPacket out{};
        out.data = buf.data();
        // Tells speexdsp how much room buf has; after the get it holds the packet's length.
        out.len = static_cast<spx_uint32_t>(buf.size());
        spx_int32_t offset = 0;
        const int ret = jitter_buffer_get(sjb, &out, 20, &offset);
        const bool ok = ret == JITTER_BUFFER_OK;
        if (ok && out.user_data < t.packets.size()) {
            r.playedIndex[out.user_data] = 1;
            // Playout starts at the tick itself, with no further queue behind the buffer, so no
            // waiting samples are added here.
            delayOf[out.user_data] = now - t.packets[out.user_data].sendMs;
        }
        if (Measured(t, now)) {
            ++r.frames;
            // A result other than JITTER_BUFFER_OK means there is no packet for this frame, so it
            // counts as concealed.
            r.concealedFrames += ok ? 0u : 1u;
        }
        if (opus != nullptr) {
            // A null payload makes libopus conceal a frame of the given size.
            const int n = ok ? opus_decode(opus, reinterpret_cast<const unsigned char *>(out.data),
                                           static_cast<opus_int32>(out.len), frame.data(),
                                           static_cast<int>(frame.size()), 0)
                             : opus_decode(opus, nullptr, 0, frame.data(), static_cast<int>(frame.size()), 0);
            // A decode error returns a negative number, which is cut to 0 so that nothing is
            // appended.
            r.pcm.insert(r.pcm.end(), frame.begin(), frame.begin() + std::max(n, 0));
        }
        // Moves speexdsp's playout clock on by one step, so it has to run once per tick, after the
        // get.
        jitter_buffer_tick(sjb);
    }
    jitter_buffer_destroy(sjb);
    if (opus != nullptr) {
        opus_decoder_destroy(opus);
    }
    Finish(t, r, delayOf);
    return r;
}

/* ---- the classic buffer with its fixed jitter number, the reference row ---- */

inline ReplayResult ReplayClassic(const Trace &t, const std::vector<std::vector<uint8_t>> &payloads, uint32_t frame,
                                  uint32_t jitterNum)
{
    ReplayResult r;
    r.buffer = "classic";
    r.playedIndex.assign(t.packets.size(), 0);
    std::vector<double> delayOf(t.packets.size(), 0.0);
    const uint8_t pt = 0;
    AudioJitBufParams params{pt, 50, jitterNum, 0, 0, 0};
    uint32_t err = 0;
    AudioJitBuf *cjb = AudioJitBufCreat(&params, &err);
    if (cjb == nullptr) {
        return r;
    }
    const auto order = ArrivalOrder(t);
    const double endMs = t.packets.back().sendMs + 2000.0;
    size_t next = 0;
    std::vector<uint8_t> buf(AUDIOJITBUF_MAX_PACKET_BYTES);
    for (uint32_t now = 0; now < endMs; now += 20u) {
        while (next < order.size() && order[next]->arrivalMs <= now) {
            const TracePacket *p = order[next++];
            const auto rtp = RtpPacket(p->index, frame, pt, payloads[p->index % payloads.size()]);
            AudioJitBufNode *node = AudioJitBufGetEmptyBuffer(cjb, &err);
            // A packet that gets no node never enters the buffer. Finish goes by the trace and
            // still counts it as received, so it ends up among the late ones.
            if (node == nullptr || rtp.size() > AUDIOJITBUF_NODE_BYTES) {
                continue;
            }
            std::memcpy(node->pucData, rtp.data(), rtp.size());
            node->udwLen = static_cast<uint32_t>(rtp.size());
            (void)AudioJitBufSortPacket(cjb, node);
        }
        uint32_t len = 0;
        const uint32_t rc = AudioJitBufGetPacket(cjb, buf.data(), static_cast<uint32_t>(buf.size()), &len);
        // Requires a whole RTP header before the sequence number is read from it; shorter output
        // counts as a concealed frame.
        const bool ok = rc == 0u && len >= 12u;
        if (ok) {
            const uint32_t idx = IndexOfRtp(buf.data());
            if (idx < t.packets.size()) {
                r.playedIndex[idx] = 1;
                // The classic buffer is read once per 20 ms tick, so its delays are taken from the
                // tick, as for speexdsp.
                delayOf[idx] = now - t.packets[idx].sendMs;
            }
        }
        if (Measured(t, now)) {
            ++r.frames;
            r.concealedFrames += ok ? 0u : 1u;
        }
    }
    (void)AudioJitBufDelete(cjb);
    Finish(t, r, delayOf);
    return r;
}

}  // namespace jitter

#endif /* JITTER_REPLAY_H */
