// The room device's audio receiver, written from the wire formats alone: the share's audio RTP
// (its clear payload, after the media receiver has opened the air protection) decoded by an
// independent decoder (libopus for Opus, the G.711 laws built from their definitions), the
// samples counted and kept, and the stream's numbering and timestamps checked for holes. The tone
// analysis beside it measures what a test source played into the PC: the tone's frequency, its
// signal-to-noise ratio and the clicks laid over it.
#ifndef PROJECTION_ROOM_PEER_AUDIO_RX_H
#define PROJECTION_ROOM_PEER_AUDIO_RX_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "room_peer_rx.h"

struct OpusDecoder;

namespace roompeer {

// G.711 by the laws' definitions (ITU-T G.711 section 2): one code to its linear sample.
int16_t G711MuLawToLinear(uint8_t code);
int16_t G711ALawToLinear(uint8_t code);

// RTP payload types the receiver knows: the static G.711 pair and the dynamic Opus type the
// share negotiates.
enum : uint8_t { kPtPcmu = 0, kPtPcma = 8, kPtShareOpus = 116 };

struct AudioRxCounters {
    uint64_t packets = 0;        // authenticated audio packets handed in
    uint64_t unknownPt = 0;      // of another payload type (not decoded)
    uint64_t decodeErrors = 0;
    uint64_t samples = 0;        // decoded, per channel, at the stream's rate
    uint64_t seqGaps = 0;        // a sequence number that is not the next one
    uint64_t tsGaps = 0;         // a timestamp that is not the last one plus the samples it carried
    int64_t tsGapSamples = 0;    // what those timestamps skipped, in samples (negative: went back)
    uint64_t ssrcChanges = 0;
    uint8_t lastPt = 0;
    uint64_t firstUs = 0;        // CLOCK_MONOTONIC arrival of the first and the last packet
    uint64_t lastUs = 0;
};

// Decodes to mono at 48 kHz (Opus) or 8 kHz (G.711); keeps every sample with the arrival of the
// packet that carried it. Thread-safe: Push runs on the media receiver's thread.
class AudioReceiver {
public:
    AudioReceiver();
    ~AudioReceiver();
    AudioReceiver(const AudioReceiver &) = delete;
    AudioReceiver &operator=(const AudioReceiver &) = delete;

    // Takes one packet of the audio slot: its header and clear payload.
    void Push(const RtpView &rtp, const uint8_t *plain, size_t len, uint64_t arrivalUs);
    // Hooks this receiver onto a media receiver's audio slot (slot 0).
    void Attach(MediaReceiver &rx);

    AudioRxCounters Counters();
    bool WaitFor(const std::function<bool(const AudioRxCounters &)> &pred, int timeoutMs);
    // The samples so far (mono) and their rate.
    std::vector<int16_t> Pcm();
    int rate();
    // The arrival (CLOCK_MONOTONIC microseconds) of the packet that carried sample i.
    uint64_t ArrivalOf(size_t sample);

private:
    void Check(const RtpView &rtp, uint32_t samples);

    std::mutex mu_;
    std::condition_variable cv_;
    AudioRxCounters c_;
    std::vector<int16_t> pcm_;
    // (first sample index, arrival) of each packet.
    std::vector<std::pair<size_t, uint64_t>> arrivals_;
    OpusDecoder *opus_ = nullptr;
    int rate_ = 0;
    bool have_ = false;
    uint32_t ssrc_ = 0;
    uint16_t nextSeq_ = 0;
    uint32_t nextTs_ = 0;
};

// A tone measured over blocks of a recording (clicks left out): its frequency, found where the
// blocks' summed power at a frequency peaks, and its SNR, the fitted tone's energy over what is
// left after each block's own fit (amplitude, phase and offset at that frequency). Click onsets:
// samples where a 2.5 ms window's RMS first rises above clickRms (a fraction of full scale).
struct ToneReport {
    double hz = 0;
    double snrDb = 0;
    double worstBlockSnrDb = 0;
    size_t blocks = 0;
    std::vector<size_t> clickOnsets;
    // Each measured block's first sample and SNR, in order.
    std::vector<std::pair<size_t, double>> blockSnrs;
    // Each measured block's fitted tone energy and residual energy, in the same order: the SNR of
    // any set of blocks is the sum of the one over the sum of the other.
    std::vector<std::pair<double, double>> blockFits;
};
ToneReport AnalyseTone(const std::vector<int16_t> &pcm, int rate, double nominalHz, double clickRms);

}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_AUDIO_RX_H
