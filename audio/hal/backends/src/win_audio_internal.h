// The endpoint back end's handle and the steps its files share.
#ifndef WIN_AUDIO_INTERNAL_H
#define WIN_AUDIO_INTERNAL_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "aud_hal_clock.h"
#include "clock_follow.h"

#include "ivoxel.h"
#include "vyra_audio_hal_abi.h"
#include "vyra_vdev.h"

#define WIN_AUDIO_MODE_NO_ENDPOINT 2u
#define WIN_AUDIO_MODE_NOT_RAW 3u
#define WIN_AUDIO_STAGING_BYTES 38400u
#define WIN_AUDIO_RESET_AFTER 50u
// The longest a write waits for the server's next write request before it looks again.
#define WIN_AUDIO_RENDER_WAIT_MS 100u
// The fragment in which the sound server delivers a capture stream's sound: one 10 ms frame. What
// a render endpoint plays (direction 3) comes so while it carries sound: a fragment's first sample
// waits for its last before the share hears it, so a longer fragment is as much more delay, in
// steps that change from one sound to the next. After a stretch of digital silence (nothing
// plays, or a player sends zeros) it comes in four frames, so that a still share's record stream
// and capture thread wake 25 times a second instead of 100; the first sound after that stretch
// comes in such a fragment, the next ones in short ones again.
#define WIN_AUDIO_FRAGMENT_MS 10u
#define WIN_AUDIO_PLAYED_QUIET_FRAGMENT_MS 40u
#define WIN_AUDIO_PLAYED_QUIET_MS 1000u
// While no other program plays into the sink at all, its output is digital silence for certain
// and stays so until one starts: after WIN_AUDIO_PLAYED_IDLE_MS of it the output comes in eight
// frames, and the share's whole sound road (the record stream, the capture thread, the engine's
// tasks, the send) wakes half as often again. The watch of the sink's players hears a program
// start before its first sample is mixed: the fragment is short again before that sound comes,
// which thus waits for no long fragment. A sink whose players cannot be watched keeps the quiet
// fragment, and a sink of so many channels that a long fragment would not fit the staging area
// beside a frame's rest keeps a shorter one.
#define WIN_AUDIO_PLAYED_IDLE_FRAGMENT_MS 80u
#define WIN_AUDIO_PLAYED_IDLE_MS 3000u
// The played output's first 6 ms are left out. The engine cuts what comes into 8 ms frames and
// the share's coder groups them into 20 ms frames from the first one on; the fragments of 10 ms
// (and 40 ms) lie on the stream's own grid. Taken from the stream's start, a coder frame ending at
// 20 ms waits for the engine frame ending at 24, which comes with the fragment ending at 30: every
// other coder frame waits 10 ms, its neighbour none. With the first 6 ms left out, each engine
// frame ends 6 ms later on the fragment grid and every coder frame waits 4 ms (its last engine
// frame ends at 26 or 46 of a 40 ms round, with the fragments at 30 and 50): less delay, and the
// same for every frame. A shorter fragment would wait less, but the sound server then works in
// blocks that short, and every other recorder's 10 ms fragments come about 5 ms later.
#define WIN_AUDIO_PLAYED_LEAD_MS 6u
// Direction 4 writes the room device's microphone into the virtual audio device's microphone
// sink, whose monitor meeting programs record; never into its speaker, whose monitor goes back to
// the room.
#define WIN_AUDIO_VIRTUAL_SINK VYRA_VDEV_AUDIO_MIC_SINK
// What the microphone's sink holds ahead of the meeting's recording, asked of the server when its
// stream opens (the server's default is about two seconds, which a meeting hears as the room two
// seconds late). It is also the writer's budget for a stall: the sink plays on from what it holds
// while this machine does not run the writer, and the writes after the stall catch that up. A
// loaded machine stalls the writer for 70-250 ms now and then: the budget covers that, since a
// hole in the meeting's microphone is worse than a few hundred milliseconds of its delay.
#define WIN_AUDIO_VIRTUAL_TARGET_MS 300u
// The virtual audio device's speaker, which meeting programs play into; direction 3 captures its
// monitor for the room device's speaker.
#define WIN_AUDIO_VIRTUAL_SPEAKER VYRA_VDEV_AUDIO_SINK

#define WIN_LOG(level, ...) AudioModuleLog("audio_win", (level), __LINE__, __VA_ARGS__)

struct AudioDevStream;    // a stream of the sound-server layer
struct AudioDevUseWatch;  // whether other programs use a sink

// The configuration comes first: the format event hands the handle itself to the device layer,
// which reads it as a PcmBackendConfig.
struct WinAudioHandle {
    PcmBackendConfig config;          // the open may change rate and channels to the device's
    AudioDevStream *client;           // null after a failed reset
    std::mutex clientMutex;           // the engine's stop against the data path's reset
    uint32_t mixRate;                 // the format the stream was opened with
    uint32_t mixChannels;
    uint32_t sampleFormat;            // AUDIODEV_SAMPLE_* of the configuration's format code
    uint32_t sampleBytes;
    uint8_t staging[WIN_AUDIO_STAGING_BYTES];
    uint32_t stagingFill;
    uint32_t bufferFrames;
    std::atomic<bool> stopping;
    std::atomic<bool> stopped;
    uint32_t invalidCount;
    std::atomic<PcmBackendEventCb> eventCallback;
    void *eventUser;
    // Direction-4 pacing, held per handle.
    uint32_t paceBytes;
    int64_t paceIntervalNs;
    int64_t paceDeadlineNs;
    bool paceStarted;
    bool overLargeLogged;
    AudHalPace periodPace;            // the endpoint-less mode's periods
    // The virtual audio device's streams serve other programs: the microphone's sink while a
    // program records the virtual microphone, the speaker's monitor while one plays into the
    // speaker. Null for every other stream. Opened and closed with the client, read by the data
    // path only.
    AudioDevUseWatch *useWatch;
    int32_t lastUse;                  // the answer last logged, -1 before the first
    // The microphone's sink runs on its own clock: what is written into it follows that clock.
    ClockFollow follow;
    bool trimming;                    // frames are left out while the sink holds far past its target
    // Capture lost by a reader that fell behind: the stream's backlog's oldest, and fragments the
    // staging area had no room for; logged as they grow, at most once a second.
    uint64_t stagingDropped;
    uint64_t droppedLogged;
    int64_t droppedLoggedNs;
    // What a render endpoint plays: the fragment follows the sound (WIN_AUDIO_PLAYED_*): whether
    // it does for this stream, whether the quiet fragment is asked now, and the bytes of digital
    // silence read since the last sound.
    bool fragmentFollows;
    uint64_t quietBytes;
    // The fragment asked now (WIN_AUDIO_FRAGMENT_MS, ..._QUIET_..., ..._IDLE_...), and whether
    // another program plays into the sink as the player watch last said. The data path and the
    // watch's thread both change the fragment, under fragmentMutex (taken before clientMutex).
    std::mutex fragmentMutex;
    std::atomic<uint32_t> fragmentMs;
    AudioDevUseWatch *playWatch;      // null for other streams, or when the sink cannot be watched
    bool othersPlay;
    uint32_t leadBytes;  // what is still to be left out of the played output's start
};

int32_t WinOpenAudioClient(WinAudioHandle *h);
void WinReleaseStream(WinAudioHandle *h);
void WinStopStream(WinAudioHandle *h);
int32_t WinRenderAudio(WinAudioHandle *h, const void *buffer, uint32_t bytes);
int32_t WinCaptureAudio(WinAudioHandle *h, void *buffer, uint32_t bytes);
int32_t WinVirtualDeviceWrite(WinAudioHandle *h, const void *buffer, uint32_t bytes);
// Waits until the capture stream has a fragment to read, a stop or timeoutMs: 1 when data waits,
// 0 when none came, -1 when the handle cannot wait so (no capture stream, stopping), for the
// caller to pace itself.
int32_t WinCaptureWait(WinAudioHandle *h, uint32_t timeoutMs);
int32_t WinPaceOnePeriod(WinAudioHandle *h);

#endif
