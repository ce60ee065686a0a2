// The echo cancellers behind one interface: webrtc-audio-processing (10 ms blocks), speexdsp
// (the engine's 8 ms frame) and a passthrough for tests. A back end processes one block of
// planar float samples in 16-bit scale in place; the caller re-blocks to the back end's block.
#ifndef APA_BACKEND_H
#define APA_BACKEND_H

#include <cstdint>
#include <memory>
#include <string>

namespace apa {

enum class BackendKind { kWebrtc, kSpeex, kPassthrough };

// The settings the controls map to a back end; each back end takes what it can.
struct BackendSettings {
    bool ns = true;
    int nsLevel = 1;          // 0 low .. 3 very high
    bool agc = false;
    int suppression = 1;      // residual echo: 0 low, 1 moderate, 2 high
    bool residual = true;     // residual-echo suppression at all
    bool hpf = true;
    bool delayAgnostic = false;
};

// What a back end reports after a block.
struct BackendReport {
    bool voice = false;       // capture carries speech
    bool echo = false;        // capture carries echo
    int delayMs = -1;         // estimated echo delay, -1 when unknown
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char *Name() const = 0;
    // Samples per channel of one block.
    virtual uint32_t Block() const = 0;
    // Far end first (reverse[r] for r < refs), then the capture in place (capture[c] for c < chans).
    virtual int Process(float *const *capture, const float *const *reverse) = 0;
    virtual void Apply(const BackendSettings &s) = 0;
    // The back end's own view of the settings, read back through its queries where it has them.
    virtual BackendSettings Query() const = 0;
    // Forgets the adapted echo path.
    virtual void ResetEcho() = 0;
    // The canceller follows a jump of the bulk delay by itself (its filter spans the path); a
    // back end that does not gets the far end aligned by the echo path's watch.
    virtual bool FollowsBulkDelay() const { return false; }
    virtual BackendReport Report() = 0;
};

// A back end for chans capture and refs reference channels at 48 kHz; null when it cannot be made.
std::unique_ptr<Backend> MakeBackend(BackendKind kind, uint32_t chans, uint32_t refs, const BackendSettings &s);

// The back end named by VYRA_APA_BACKEND ("webrtc", "speex", "passthrough"); webrtc otherwise.
BackendKind BackendFromEnvironment();
// The version text of a back end ("webrtc-audio-processing 0.3").
const char *BackendVersion(BackendKind kind);

}  // namespace apa

#endif
