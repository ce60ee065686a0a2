// One 3A instance: the back end, the re-blocking FIFOs between the engine's 384-sample frame and
// the back end's block, the stored controls and the measured status. Instances live in a table
// of ids 1..kMaxInstances; each has its own mutex, since the engine's 3A thread and the
// frequency-shift worker may drive the same one.
#ifndef APA_INSTANCE_H
#define APA_INSTANCE_H

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "apa_backend.h"
#include "apa_d_api.h"
#include "apa_dsp.h"
#include "apa_path_watch.h"
#include "apa_param_record.h"

namespace apa {

constexpr uint32_t kMaxInstances = 16;
constexpr uint32_t kMaxTracks = APA_PARAM_CHN_NUM;
constexpr uint32_t kFrame = 384;
// The engine's echo-cancelled output callback (the record's slot at 3120): the channels of one
// frame, 16-bit, channel after channel, samples per channel, channel count.
using AecPostProcessFunc = void (*)(int16_t *data, uint32_t samples, int32_t channels);
constexpr uint32_t kSlotLen = 960;
constexpr uint32_t kRefOffset = 480;
constexpr uint32_t kMaxSlots = 24;
constexpr uint32_t kCostRing = 16;
constexpr uint32_t kFifoLen = 1024;

// A planar FIFO of float samples, one lane per channel, of fixed room.
class Fifo {
public:
    void Reset(uint32_t lanes, uint32_t prefill);
    void Push(uint32_t lane, const float *x, uint32_t n);
    void Pop(uint32_t lane, float *x, uint32_t n);
    void Commit(uint32_t pushed, uint32_t popped);
    float *Lane(uint32_t lane) { return &data_[static_cast<size_t>(lane) * kFifoLen]; }
    uint32_t Fill() const { return fill_; }

private:
    std::vector<float> data_;
    uint32_t fill_ = 0;
};

struct Status {
    uint32_t frames = 0;                    // ApaPreProcessLen calls processed
    std::array<uint32_t, kCostRing> cost{}; // µs per call, newest last
    uint32_t saturated = 0;                 // input samples at full scale
    uint32_t farActive = 0;                 // blocks with far-end activity
    uint32_t echoBlocks = 0;                // blocks the back end judged to carry echo
    int32_t delayMs = 0;
    uint32_t nearVoice = 0;
    uint32_t farVoice = 0;
    std::array<uint32_t, kMaxTracks> converged{};
    uint8_t howl = 0;
    uint32_t pathRestarts = 0;              // canceller started afresh after a jump of the bulk delay
};

struct Instance {
    std::mutex mu;
    bool alive = true;
    uint32_t id = 0;
    uint32_t chans = 0;
    uint32_t refs = 0;
    ApaOutDataFunc out = nullptr;
    BackendKind kind = BackendKind::kWebrtc;
    BackendSettings settings;
    std::unique_ptr<Backend> backend;
    Fifo capIn, revIn, capOut;
    std::array<uint8_t, kMaxTracks> mute{};
    std::array<float, kMaxTracks> gain{};
    // Words the engine hands over that nothing here applies; kept for the status answers.
    float inputLevel = 1.0f;
    std::array<uint32_t, 5> motor{};
    uint8_t checkMode = 0;
    uint32_t checkChn = 0;
    bool eq = false;
    // The equaliser's peaking sections per output channel, from the record's gain maps.
    std::array<std::vector<Biquad>, 2> eqBands;
    bool howlOn = false;
    std::array<ApaRecordCallback, 4> callbacks{};
    Status status;
    HowlDetector howl;
    PathWatch watch;
    // The far end's last PathWatch::kLags frames per reference, the delay line before the canceller.
    std::vector<float> farLine;
    std::vector<float> block;   // chans + refs lanes of one back-end block
    std::vector<int16_t> aecPcm;  // every echo-cancelled channel of the frame, for the post-process callback
    std::vector<int16_t> pcm;   // output of one call
};

// The instance of id locked, or a null pointer for an id that names none (stale or never made).
class Locked {
public:
    explicit Locked(uint32_t id);
    Instance *operator->() const { return inst_.get(); }
    Instance &operator*() const { return *inst_; }
    explicit operator bool() const { return inst_ != nullptr; }

private:
    std::shared_ptr<Instance> inst_;
    std::unique_lock<std::mutex> lock_;
};

// Library-wide state set by ApaComInit.
struct Library {
    ApaLogFunc log = nullptr;
    ApaMallocFunc alloc = nullptr;
    ApaFreeFunc release = nullptr;
    BackendKind kind = BackendKind::kWebrtc;
};
Library &Lib();
void Log(uint32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Control and status commands (apa_control.cpp).
int32_t Control(Instance &inst, uint32_t cmd, AudApaParamRecord *record);
// The back end's view of an instance's settings, for tests (no export).
BackendSettings QuerySettings(uint32_t id);
// One engine frame through an instance (apa_frame.cpp).
int32_t ProcessFrame(Instance &inst, const float *frame, uint32_t samples, uint32_t slots);
void ResetFifos(Instance &inst);

}  // namespace apa

#endif
