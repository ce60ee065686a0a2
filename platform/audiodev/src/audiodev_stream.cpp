// Streams on the PulseAudio server: one connection and main loop per stream, so that a stream
// the server ends leaves nothing shared behind; every call takes the loop's lock only for the
// time it talks to the server. A stream's loop is run by its callers, never by a thread of its
// own: the writer waiting for room answers the server's write request in its own wake-up and
// sends its data at once, as a player does, and the reader waiting for sound takes the server's
// fragment in its own wake-up. A loop thread between the server and the reader woke once more for
// every fragment, and a still share's capture is little more than its wake-ups.
#include "vyra_audiodev.h"

#include "audiodev_fault.h"
#include "audiodev_loop.h"
#include "audiodev_record_ring.h"

#include <poll.h>
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

struct AudioDevStream {
    // The stream's loop, its lock (let go while the loop polls) and whether a caller runs the
    // loop now: the others leave it to that caller, whose poll a change wakes.
    pa_mainloop *own = nullptr;
    std::mutex ownMutex;
    bool running = false;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    std::string device;
    AudioDevDirection direction = AUDIODEV_PLAYBACK;
    uint32_t bufferBytes = 0;
    // Device lookup result, filled in the loop's round.
    bool lookupDone = false;
    bool found = false;
    pa_sample_spec deviceSpec{};
    // The waiter's news: write requests, whole record fragments and state changes of the stream
    // counted in the loop's rounds, and a wake asked by another thread.
    std::mutex waitMutex;
    uint64_t events = 0;
    bool wake = false;
    // A record stream's fragments, taken from the server by whichever caller runs the loop as
    // they come (under waitMutex): the reader copies from here, and what it reads was handed back
    // to the server in the round that took it.
    audiodev::RecordRing recorded;
    // A record stream's reader is woken once this much is recorded (the fragment it asked for):
    // the server hands a source's sound to every stream in the pieces of the shortest latency any
    // reader of that source asked for, and a reader woken for each piece woke the engine's
    // cycles behind it as often (four times as often for a monitor another program records at
    // 10 ms). A state change still wakes it at once.
    size_t wakeBytes = 0;
    size_t backlogBytes = 0;  // what the backlog holds at most
    // A playback stream's timing report asked of the server and not answered yet, and when the
    // last was asked (AudioDevNowNs); under the loop's lock.
    bool timingAsked = false;
    int64_t timingAskedNs = 0;
    // A record stream's catch-up: while its reader is away from its wait (it handles what it
    // read, or a busy machine holds it up), a timer armed as it left runs the loop on a thread
    // of its own once the reader has been away long, and again as long as sound keeps coming,
    // so that a held-up reader finds what was recorded meanwhile in the backlog, and what is
    // past the backlog goes from its oldest, counted. A reader back in time disarms the timer
    // before it fires: the thread never wakes for a reader that keeps up. Under the loop's lock.
    int catchUpTimer = -1;
    int catchUpStop = -1;
    std::thread catchUp;
    bool readerAway = false;
};

namespace {

using audiodev::ServerDeadline;

// The stream's loop lock.
class StreamLock {
public:
    explicit StreamLock(AudioDevStream *s) : s_(s) { s_->ownMutex.lock(); }
    ~StreamLock() { s_->ownMutex.unlock(); }
    StreamLock(const StreamLock &) = delete;
    StreamLock &operator=(const StreamLock &) = delete;

private:
    AudioDevStream *s_;
};

// A playback loop's poll, without the stream's lock: another caller may talk to the server
// meanwhile, and what it asks wakes the poll.
int PollUnlocked(struct pollfd *fds, unsigned long count, int timeoutMs, void *user)
{
    auto *s = static_cast<AudioDevStream *>(user);
    s->ownMutex.unlock();
    int rc = poll(fds, count, timeoutMs);
    s->ownMutex.lock();
    return rc;
}

// Under the lock: one round of a playback stream's loop, waiting at most timeoutUs for the
// server; the number of events it handled, or -1 when another caller runs the loop or the loop
// failed.
int RunRound(AudioDevStream *s, int64_t timeoutUs)
{
    if (s->running) {
        return -1;
    }
    s->running = true;
    int rc = pa_mainloop_prepare(s->own, static_cast<int>(timeoutUs > 0 ? timeoutUs : 0));
    if (rc >= 0) {
        rc = pa_mainloop_poll(s->own);
    }
    if (rc >= 0) {
        rc = pa_mainloop_dispatch(s->own);
    }
    s->running = false;
    return rc >= 0 ? rc : -1;
}

bool RunOnce(AudioDevStream *s, int64_t timeoutUs)
{
    return RunRound(s, timeoutUs) >= 0;
}

// Under the lock: the loop's due work, without waiting. A round that runs deferred work (data to
// send) leaves the socket for the next, so rounds run until one finds nothing; bounded.
void RunDueWork(AudioDevStream *s)
{
    for (int round = 0; round < 8 && RunRound(s, 0) > 0; ++round) {
    }
}

// The fragments a record stream's backlog holds at most: at the server's smallest fragments
// (a few milliseconds) still more than the seconds of bytes it holds.
constexpr size_t kRecordFragments = 2048;
// The shortest backlog a record stream keeps.
constexpr uint64_t kRecordBacklogMs = 2000;

// Under the lock: everything a record stream's server has sent since the reader last ran the
// loop, into the backlog (a reader back from a stall takes seconds of fragments, one a round);
// bounded by the fragments the backlog holds.
void TakeRecorded(AudioDevStream *s)
{
    for (size_t round = 0; round < kRecordFragments && RunRound(s, 0) > 0; ++round) {
    }
}

// How long a record stream's reader may be away from its wait before the catch-up runs the loop
// for it, and how often it runs again while the reader stays away and sound keeps coming: the
// server holds no more than that of a held-up reader's sound.
constexpr long kCatchUpMs = 20;
// How often it looks while the reader stays away and nothing comes (a stopped stream).
constexpr long kCatchUpQuietMs = 250;

// Under the lock: the catch-up's timer, armed for ms from now, or disarmed (0).
void ArmCatchUp(AudioDevStream *s, long ms)
{
    if (s->catchUpTimer < 0) {
        return;
    }
    itimerspec when{};
    when.it_value.tv_nsec = ms * 1000000L;
    (void)timerfd_settime(s->catchUpTimer, 0, &when, nullptr);
}

// Under the lock: the reader comes to its wait (the loop is its own again) or leaves it.
void ReaderBack(AudioDevStream *s)
{
    if (s->readerAway) {
        s->readerAway = false;
        ArmCatchUp(s, 0);
    }
}

void ReaderLeaves(AudioDevStream *s)
{
    if (s->catchUpTimer >= 0 && !s->readerAway) {
        s->readerAway = true;
        ArmCatchUp(s, kCatchUpMs);
    }
}

// The catch-up's thread: each time its timer fires, what the server sent since goes into the
// backlog, unless the reader runs the loop itself now; the timer is armed again while the reader
// stays away, soon while sound comes, seldom while none does (a stopped stream).
void RunCatchUp(AudioDevStream *s)
{
    (void)pthread_setname_np(pthread_self(), "audiodev_catch");
    pollfd fds[2] = {{s->catchUpTimer, POLLIN, 0}, {s->catchUpStop, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        uint64_t expirations = 0;
        if ((fds[0].revents & POLLIN) == 0 || read(s->catchUpTimer, &expirations, sizeof(expirations)) < 0) {
            continue;
        }
        StreamLock lock(s);
        if (!s->readerAway || s->running) {
            continue;
        }
        size_t before;
        {
            std::lock_guard<std::mutex> waitLock(s->waitMutex);
            before = s->recorded.Bytes() + s->recorded.Dropped();
        }
        TakeRecorded(s);
        bool came;
        {
            std::lock_guard<std::mutex> waitLock(s->waitMutex);
            came = s->recorded.Bytes() + s->recorded.Dropped() != before;
        }
        ArmCatchUp(s, came ? kCatchUpMs : kCatchUpQuietMs);
    }
}

// A record stream's catch-up started; without it (no timer) the stream runs as before, its
// loop run by its reader alone.
void StartCatchUp(AudioDevStream *s)
{
    s->catchUpTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    s->catchUpStop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s->catchUpTimer >= 0 && s->catchUpStop >= 0) {
        try {
            s->catchUp = std::thread(RunCatchUp, s);
            return;
        } catch (const std::system_error &) {
        }
    }
    if (s->catchUpTimer >= 0) {
        close(s->catchUpTimer);
    }
    if (s->catchUpStop >= 0) {
        close(s->catchUpStop);
    }
    s->catchUpTimer = s->catchUpStop = -1;
}

// Ends the catch-up's thread; without the loop's lock (the thread may wait for it).
void StopCatchUp(AudioDevStream *s)
{
    if (s->catchUp.joinable()) {
        const uint64_t one = 1;
        (void)!write(s->catchUpStop, &one, sizeof(one));
        s->catchUp.join();
    }
    if (s->catchUpTimer >= 0) {
        close(s->catchUpTimer);
    }
    if (s->catchUpStop >= 0) {
        close(s->catchUpStop);
    }
    s->catchUpTimer = s->catchUpStop = -1;
}

// Under the lock: one wait for the server, as the stream's loop waits; false once the deadline
// has passed.
bool WaitOnce(AudioDevStream *s, int64_t deadlineNs)
{
    const int64_t leftUs = (deadlineNs - AudioDevNowNs()) / 1000;
    if (leftUs <= 0) {
        return false;
    }
    (void)RunOnce(s, leftUs < AUDIODEV_WAKE_US ? leftUs : AUDIODEV_WAKE_US);
    return true;
}

std::atomic<int32_t> g_strictFormat{0};
std::atomic<AudioDevFaultHook> g_faultHook{nullptr};
std::atomic<AudioDevWriteTap> g_writeTap{nullptr};
std::atomic<AudioDevClockFunc> g_clock{nullptr};

// In the round of the caller that runs the loop: a writer waiting in AudioDevWaitWritable, or a
// reader in AudioDevWaitReadable, looks again once the round is done.
void NotifyWriter(AudioDevStream *s)
{
    std::lock_guard<std::mutex> lock(s->waitMutex);
    ++s->events;
}

void OnStreamEvent(pa_stream *, void *user)
{
    auto *s = static_cast<AudioDevStream *>(user);
    NotifyWriter(s);
}

// In the loop's round, under its lock: every fragment the server has delivered is copied out and
// handed back at once (a hole as that much silence); a reader waiting in AudioDevWaitReadable
// looks again once a whole fragment is held.
void OnStreamData(pa_stream *stream, size_t, void *user)
{
    auto *s = static_cast<AudioDevStream *>(user);
    bool due = false;
    for (;;) {
        const void *data = nullptr;
        size_t n = 0;
        if (pa_stream_peek(stream, &data, &n) < 0 || n == 0) {
            break;
        }
        {
            std::lock_guard<std::mutex> lock(s->waitMutex);
            s->recorded.Push(data, n);
            due = s->recorded.Bytes() >= s->wakeBytes;
        }
        (void)pa_stream_drop(stream);
    }
    if (due) {
        NotifyWriter(s);
    }
}

void OnStreamWritable(pa_stream *, size_t, void *user)
{
    auto *s = static_cast<AudioDevStream *>(user);
    NotifyWriter(s);
}

void TakeSpec(AudioDevStream *s, const pa_sample_spec &spec, int eol)
{
    if (eol == 0) {
        s->found = true;
        s->deviceSpec = spec;
    }
}

// The answer to a sink or source lookup: its sample spec, then the end of the list.
template <typename Info>
void OnDeviceInfo(pa_context *, const Info *info, int eol, void *user)
{
    auto *s = static_cast<AudioDevStream *>(user);
    if (info != nullptr) {
        TakeSpec(s, info->sample_spec, eol);
    }
    if (eol != 0) {
        s->lookupDone = true;
    }
}

uint32_t KindOf(pa_sample_format_t format)
{
    switch (format) {
        case PA_SAMPLE_U8:
        case PA_SAMPLE_S16LE:
        case PA_SAMPLE_S16BE:
        case PA_SAMPLE_S32LE:
        case PA_SAMPLE_S32BE:
        case PA_SAMPLE_S24LE:
        case PA_SAMPLE_S24BE:
        case PA_SAMPLE_S24_32LE:
        case PA_SAMPLE_S24_32BE:
            return AUDIODEV_KIND_INT;
        case PA_SAMPLE_FLOAT32LE:
        case PA_SAMPLE_FLOAT32BE:
            return AUDIODEV_KIND_FLOAT;
        default:
            return AUDIODEV_KIND_OTHER;
    }
}

bool ContextAlive(AudioDevStream *s)
{
    return pa_context_get_state(s->context) == PA_CONTEXT_READY;
}

// Under the loop lock.
bool StreamAlive(AudioDevStream *s)
{
    return s->stream != nullptr && ContextAlive(s) && pa_stream_get_state(s->stream) == PA_STREAM_READY;
}

// The stream's own loop with a context on it, run by the stream's callers.
bool StartStreamLoop(AudioDevStream *s)
{
    s->own = pa_mainloop_new();
    if (s->own == nullptr) {
        return false;
    }
    pa_mainloop_set_poll_func(s->own, PollUnlocked, s);
    s->context = pa_context_new(pa_mainloop_get_api(s->own), "Corvalink");
    return s->context != nullptr;
}

// Under the lock: the room the stream has now.
int32_t WritableLocked(AudioDevStream *s, uint32_t *bytes);

}  // namespace

void AudioDevSetFaultHook(AudioDevFaultHook hook)
{
    g_faultHook.store(hook);
}

int32_t AudioDevFault(AudioDevOp op)
{
    AudioDevFaultHook hook = g_faultHook.load();
    return (hook == nullptr) ? AUDIODEV_OK : hook(op);
}

void AudioDevSetWriteTap(AudioDevWriteTap tap)
{
    g_writeTap.store(tap);
}

void AudioDevSetClock(AudioDevClockFunc clock)
{
    g_clock.store(clock);
}

int64_t AudioDevNowNs(void)
{
    AudioDevClockFunc clock = g_clock.load();
    if (clock != nullptr) {
        return clock();
    }
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

extern "C" void AudioDevSetStrictFormat(int32_t strict)
{
    g_strictFormat.store(strict != 0 ? 1 : 0);
}

extern "C" int32_t AudioDevGetStrictFormat(void)
{
    return g_strictFormat.load();
}

extern "C" AudioDevStream *AudioDevConnect(const char *device, AudioDevDirection direction, uint32_t rate,
                                           uint32_t channels, AudioDevFormat *mixFormat, int32_t *error)
{
    int32_t dummy = 0;
    int32_t *err = (error != nullptr) ? error : &dummy;
    if (device == nullptr || device[0] == '\0' || mixFormat == nullptr ||
        (direction != AUDIODEV_PLAYBACK && direction != AUDIODEV_RECORD)) {
        *err = AUDIODEV_E_PARAM;
        return nullptr;
    }
    int32_t fault = AudioDevFault(AUDIODEV_OP_CONNECT);
    if (fault != AUDIODEV_OK) {
        *err = fault;
        return nullptr;
    }
    auto *s = new (std::nothrow) AudioDevStream;
    if (s == nullptr) {
        *err = AUDIODEV_E_PARAM;
        return nullptr;
    }
    s->device = device;
    s->direction = direction;
    if (!StartStreamLoop(s)) {
        AudioDevClose(s);
        *err = AUDIODEV_E_CONNECT;
        return nullptr;
    }
    {
        StreamLock lock(s);
        auto waitOnce = [s](int64_t deadline) { return WaitOnce(s, deadline); };
        if (!audiodev::ConnectContextWith(s->context, waitOnce)) {
            *err = AUDIODEV_E_CONNECT;
        } else {
            pa_operation *op = (direction == AUDIODEV_PLAYBACK)
                                   ? pa_context_get_sink_info_by_name(s->context, device, OnDeviceInfo<pa_sink_info>, s)
                                   : pa_context_get_source_info_by_name(s->context, device, OnDeviceInfo<pa_source_info>, s);
            if (!audiodev::WaitOperationWith(s->context, op, ServerDeadline(), waitOnce)) {
                *err = AUDIODEV_E_CONNECT;
            } else {
                *err = s->found ? AUDIODEV_OK : AUDIODEV_E_NOT_FOUND;
            }
        }
    }
    if (*err != AUDIODEV_OK) {
        AudioDevClose(s);
        return nullptr;
    }
    mixFormat->kind = KindOf(s->deviceSpec.format);
    if (g_strictFormat.load() != 0) {
        mixFormat->rate = s->deviceSpec.rate;
        mixFormat->channels = s->deviceSpec.channels;
    } else {
        mixFormat->rate = rate;
        mixFormat->channels = channels;
    }
    return s;
}

extern "C" int32_t AudioDevStart(AudioDevStream *s, uint32_t rate, uint32_t channels, uint32_t bufferBytes,
                                 uint32_t fragmentBytes)
{
    return AudioDevStartFormat(s, AUDIODEV_SAMPLE_S16, rate, channels, bufferBytes, fragmentBytes);
}

extern "C" int32_t AudioDevStartFormat(AudioDevStream *s, uint32_t sampleFormat, uint32_t rate, uint32_t channels,
                                       uint32_t bufferBytes, uint32_t fragmentBytes)
{
    static const pa_sample_format_t kFormats[] = {PA_SAMPLE_S16LE, PA_SAMPLE_S24LE, PA_SAMPLE_S32LE,
                                                  PA_SAMPLE_FLOAT32LE};
    if (s == nullptr || s->stream != nullptr || rate == 0 || channels == 0 || channels > PA_CHANNELS_MAX ||
        sampleFormat >= sizeof(kFormats) / sizeof(kFormats[0])) {
        return AUDIODEV_E_PARAM;
    }
    int32_t fault = AudioDevFault(AUDIODEV_OP_START);
    if (fault != AUDIODEV_OK) {
        return fault;
    }
    pa_sample_spec spec{kFormats[sampleFormat], rate, static_cast<uint8_t>(channels)};
    StreamLock lock(s);
    if (!ContextAlive(s)) {
        return AUDIODEV_E_INVALIDATED;
    }
    s->stream = pa_stream_new(s->context, s->direction == AUDIODEV_PLAYBACK ? "playback" : "record", &spec, nullptr);
    if (s->stream == nullptr) {
        return AUDIODEV_E_STREAM;
    }
    pa_stream_set_state_callback(s->stream, OnStreamEvent, s);
    pa_stream_set_write_callback(s->stream, OnStreamWritable, s);
    pa_stream_set_read_callback(s->stream, OnStreamData, s);
    pa_buffer_attr attr;
    memset(&attr, 0xff, sizeof(attr));  // every field: the server's choice
    int rc;
    // The stream stays on the named device: when the device goes, the stream ends with it.
    if (s->direction == AUDIODEV_PLAYBACK) {
        // Timing interpolated between the server's reports: what a playback stream holds ahead
        // of its sink is read at any moment (AudioDevPlaybackDelay) without asking the server
        // each time.
        pa_stream_flags_t flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_INTERPOLATE_TIMING);
        if (bufferBytes != 0) {
            attr.tlength = bufferBytes;
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_ADJUST_LATENCY);
        }
        rc = pa_stream_connect_playback(s->stream, s->device.c_str(), &attr, flags, nullptr, nullptr);
    } else {
        {
            // The backlog: the largest the caller allows, and at least kRecordBacklogMs: a reader
            // that a busy machine holds up for a moment finds what was recorded meanwhile, and
            // only a reader that stays behind longer loses its oldest (counted, for it to tell).
            const size_t least = pa_usec_to_bytes(kRecordBacklogMs * PA_USEC_PER_MSEC, &spec);
            std::lock_guard<std::mutex> waitLock(s->waitMutex);
            const size_t backlog = bufferBytes > least ? bufferBytes : least;
            s->recorded.Reset(backlog, kRecordFragments);
            s->backlogBytes = backlog;
            // Never more than half the backlog: the reader is woken well before it overflows.
            s->wakeBytes = std::min<size_t>(fragmentBytes, backlog / 2u);
            // What the reader has not taken yet waits at the server until its loop runs again:
            // the server holds as much as the backlog, so that a stalled reader finds all the
            // backlog keeps, and what is past it goes from the backlog's oldest, counted.
            attr.maxlength = static_cast<uint32_t>(backlog);
        }
        if (fragmentBytes != 0) {
            attr.fragsize = fragmentBytes;
        }
        rc = pa_stream_connect_record(s->stream, s->device.c_str(), &attr,
                                      static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY));
    }
    if (rc < 0) {
        return AUDIODEV_E_STREAM;
    }
    const int64_t deadline = ServerDeadline();
    for (;;) {
        pa_stream_state_t st = pa_stream_get_state(s->stream);
        if (st == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(st) || !ContextAlive(s) || !WaitOnce(s, deadline)) {
            return AUDIODEV_E_STREAM;
        }
    }
    const pa_buffer_attr *granted = pa_stream_get_buffer_attr(s->stream);
    s->bufferBytes = (granted != nullptr) ? granted->tlength : bufferBytes;
    if (s->direction == AUDIODEV_RECORD) {
        StartCatchUp(s);
        ReaderLeaves(s);  // until the reader's first wait
    }
    return AUDIODEV_OK;
}

namespace {

// The server's timing reports are asked for this often: the interpolation carries a reading
// between them, and the clocks of this machine and of the sink part by well under a sample frame
// in that time.
constexpr int64_t kTimingEveryNs = 100 * 1000000LL;

void OnTimingReport(pa_stream *, int, void *user)
{
    static_cast<AudioDevStream *>(user)->timingAsked = false;
}

}  // namespace

extern "C" int32_t AudioDevPlaybackDelay(AudioDevStream *s, int64_t *usec)
{
    if (s == nullptr || usec == nullptr || s->stream == nullptr || s->direction != AUDIODEV_PLAYBACK) {
        return AUDIODEV_E_PARAM;
    }
    StreamLock lock(s);
    if (s->own != nullptr) {
        RunDueWork(s);  // the reports the server sent since
    }
    if (!StreamAlive(s)) {
        return AUDIODEV_E_INVALIDATED;
    }
    const int64_t now = AudioDevNowNs();
    if (!s->timingAsked && now - s->timingAskedNs >= kTimingEveryNs) {
        pa_operation *op = pa_stream_update_timing_info(s->stream, OnTimingReport, s);
        if (op != nullptr) {
            pa_operation_unref(op);
            s->timingAsked = true;
            s->timingAskedNs = now;
        }
    }
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(s->stream, &latency, &negative) < 0) {
        return AUDIODEV_E_UNSUPPORTED;  // no report yet
    }
    *usec = negative != 0 ? 0 : static_cast<int64_t>(latency);
    return AUDIODEV_OK;
}

extern "C" uint32_t AudioDevBufferBytes(AudioDevStream *s)
{
    return (s == nullptr) ? 0u : s->bufferBytes;
}

extern "C" int32_t AudioDevWritable(AudioDevStream *s, uint32_t *bytes)
{
    if (s == nullptr || bytes == nullptr || s->stream == nullptr) {
        return AUDIODEV_E_PARAM;
    }
    StreamLock lock(s);
    if (s->own != nullptr) {
        RunDueWork(s);  // what the server said since
    }
    return WritableLocked(s, bytes);
}

namespace {

// A playback stream's wait for room, running its loop: the server's write request and a wake
// end it, each in one wake-up.
int32_t WaitWritableOwn(AudioDevStream *s, uint32_t wantBytes, uint32_t timeoutMs, uint32_t *bytes)
{
    const int64_t deadline = AudioDevNowNs() + static_cast<int64_t>(timeoutMs) * 1000000;
    StreamLock lock(s);
    RunDueWork(s);
    for (;;) {
        int32_t rc = WritableLocked(s, bytes);
        if (rc != AUDIODEV_OK || *bytes >= wantBytes) {
            return rc;
        }
        {
            std::lock_guard<std::mutex> wakeLock(s->waitMutex);
            if (s->wake) {
                s->wake = false;
                return rc;
            }
        }
        const int64_t leftUs = (deadline - AudioDevNowNs()) / 1000;
        if (leftUs <= 0 || !RunOnce(s, leftUs)) {
            return rc;
        }
    }
}

int32_t WritableLocked(AudioDevStream *s, uint32_t *bytes)
{
    if (!StreamAlive(s)) {
        return AUDIODEV_E_INVALIDATED;
    }
    size_t n = pa_stream_writable_size(s->stream);
    if (n == static_cast<size_t>(-1)) {
        return AUDIODEV_E_INVALIDATED;
    }
    *bytes = static_cast<uint32_t>(n < s->bufferBytes ? n : s->bufferBytes);
    return AUDIODEV_OK;
}

}  // namespace

extern "C" int32_t AudioDevWaitWritable(AudioDevStream *s, uint32_t wantBytes, uint32_t timeoutMs, uint32_t *bytes)
{
    if (s == nullptr || bytes == nullptr || s->stream == nullptr) {
        return AUDIODEV_E_PARAM;
    }
    return WaitWritableOwn(s, wantBytes, timeoutMs, bytes);
}

extern "C" void AudioDevWake(AudioDevStream *s)
{
    if (s == nullptr) {
        return;
    }
    // Taken while the waiter polls without it, or once it is about to: the poll ends now.
    StreamLock lock(s);
    std::lock_guard<std::mutex> wakeLock(s->waitMutex);
    s->wake = true;
    if (s->own != nullptr) {
        pa_mainloop_wakeup(s->own);
    }
}

extern "C" int32_t AudioDevWrite(AudioDevStream *s, const void *data, uint32_t bytes)
{
    if (s == nullptr || data == nullptr || s->stream == nullptr) {
        return AUDIODEV_E_PARAM;
    }
    int32_t fault = AudioDevFault(AUDIODEV_OP_WRITE);
    if (fault != AUDIODEV_OK) {
        return fault;
    }
    StreamLock lock(s);
    if (!StreamAlive(s)) {
        return AUDIODEV_E_INVALIDATED;
    }
    AudioDevWriteTap tap = g_writeTap.load();
    if (tap != nullptr) {
        tap(data, bytes);
    }
    if (pa_stream_write(s->stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        return StreamAlive(s) ? AUDIODEV_E_STREAM : AUDIODEV_E_INVALIDATED;
    }
    if (s->own != nullptr) {
        RunDueWork(s);  // the data leaves now, not at the next wait
    }
    return AUDIODEV_OK;
}

extern "C" int32_t AudioDevRecordDropped(AudioDevStream *s, uint64_t *bytes)
{
    if (s == nullptr || bytes == nullptr || s->direction != AUDIODEV_RECORD) {
        return AUDIODEV_E_PARAM;
    }
    std::lock_guard<std::mutex> lock(s->waitMutex);
    *bytes = s->recorded.Dropped();
    return AUDIODEV_OK;
}

namespace {

// The oldest recorded fragment into buffer; false when none is held.
bool PopRecorded(AudioDevStream *s, void *buffer, uint32_t capacity, uint32_t *bytes)
{
    std::lock_guard<std::mutex> lock(s->waitMutex);
    if (s->recorded.Empty()) {
        return false;
    }
    *bytes = static_cast<uint32_t>(s->recorded.Pop(buffer, capacity));
    return true;
}

// The longest one round of a reader's wait polls: a wait of a day is many rounds.
constexpr int64_t kReadRoundUs = 1000000;

// A record stream's wait, running its loop: a fragment of the size the reader asked for, a wake,
// a change of the stream or the time limit ends it. The server's pieces of a fragment (a source
// another reader records in shorter ones) each take a round and are held until the fragment is
// whole; a reader that comes back to what it has not read yet finds it at once.
int32_t WaitReadableOwn(AudioDevStream *s, uint32_t timeoutMs, uint32_t *bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    StreamLock lock(s);
    ReaderBack(s);
    struct Leaves {
        AudioDevStream *s;
        ~Leaves() { ReaderLeaves(s); }  // before the lock goes
    } leaves{s};
    if (!StreamAlive(s)) {
        return AUDIODEV_E_INVALIDATED;
    }
    uint64_t seen;
    bool held;
    {
        std::lock_guard<std::mutex> waitLock(s->waitMutex);
        seen = s->events;
        held = !s->recorded.Empty();
    }
    if (!held) {
        TakeRecorded(s);
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> waitLock(s->waitMutex);
            const bool ready = held ? !s->recorded.Empty()
                                    : (!s->recorded.Empty() && s->recorded.Bytes() >= s->wakeBytes);
            if (ready || s->wake || s->events != seen) {
                s->wake = false;
                *bytes = static_cast<uint32_t>(s->recorded.Bytes());
                return AUDIODEV_OK;
            }
        }
        const int64_t leftUs =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (leftUs <= 0 || !RunOnce(s, std::min(leftUs, kReadRoundUs))) {
            std::lock_guard<std::mutex> waitLock(s->waitMutex);
            s->wake = false;
            *bytes = static_cast<uint32_t>(s->recorded.Bytes());
            return AUDIODEV_OK;
        }
    }
}

}  // namespace

extern "C" int32_t AudioDevReadFragment(AudioDevStream *s, void *buffer, uint32_t capacity, uint32_t *bytes)
{
    if (s == nullptr || bytes == nullptr || s->stream == nullptr) {
        return AUDIODEV_E_PARAM;
    }
    *bytes = 0;
    int32_t fault = AudioDevFault(AUDIODEV_OP_READ);
    if (fault != AUDIODEV_OK) {
        return fault;
    }
    if (PopRecorded(s, buffer, capacity, bytes)) {
        return AUDIODEV_OK;
    }
    // Nothing recorded yet: what the server sent meanwhile (a reader that reads without waiting
    // runs the loop so), then whether the stream still runs.
    StreamLock lock(s);
    if (s->own != nullptr) {
        // A reader that reads without waiting keeps up as one that waits does: the catch-up
        // runs only once it has been away from both for a while.
        ReaderBack(s);
        TakeRecorded(s);
        ReaderLeaves(s);
        if (PopRecorded(s, buffer, capacity, bytes)) {
            return AUDIODEV_OK;
        }
    }
    return StreamAlive(s) ? AUDIODEV_OK : AUDIODEV_E_INVALIDATED;
}

extern "C" int32_t AudioDevWaitReadable(AudioDevStream *s, uint32_t timeoutMs, uint32_t *bytes)
{
    if (s == nullptr || bytes == nullptr || s->stream == nullptr || s->direction != AUDIODEV_RECORD) {
        return AUDIODEV_E_PARAM;
    }
    *bytes = 0;
    return WaitReadableOwn(s, timeoutMs, bytes);
}

extern "C" int32_t AudioDevSetRecordFragment(AudioDevStream *s, uint32_t fragmentBytes)
{
    if (s == nullptr || s->stream == nullptr || s->direction != AUDIODEV_RECORD || fragmentBytes == 0) {
        return AUDIODEV_E_PARAM;
    }
    StreamLock lock(s);
    if (!StreamAlive(s)) {
        return AUDIODEV_E_INVALIDATED;
    }
    // The backlog stays as it is; only the delivery size moves. The stream was connected to
    // adjust its source's latency, so the server moves the source's (and a monitor's sink's)
    // latency along with it.
    const pa_buffer_attr *granted = pa_stream_get_buffer_attr(s->stream);
    pa_buffer_attr attr;
    memset(&attr, 0xff, sizeof(attr));
    if (granted != nullptr) {
        attr.maxlength = granted->maxlength;
    }
    attr.fragsize = fragmentBytes;
    pa_operation *op = pa_stream_set_buffer_attr(s->stream, &attr, nullptr, nullptr);
    if (op == nullptr) {
        return AUDIODEV_E_STREAM;
    }
    pa_operation_unref(op);
    if (s->own != nullptr) {
        RunDueWork(s);  // sent now; a reader polling meanwhile sends it itself
    }
    {
        // The reader follows at once: woken for the new size whatever the server still sends
        // before its answer.
        std::lock_guard<std::mutex> waitLock(s->waitMutex);
        s->wakeBytes = std::min<size_t>(fragmentBytes, s->backlogBytes / 2u);
    }
    return AUDIODEV_OK;
}

extern "C" uint32_t AudioDevRecordFragment(AudioDevStream *s)
{
    if (s == nullptr || s->stream == nullptr || s->direction != AUDIODEV_RECORD) {
        return 0u;
    }
    StreamLock lock(s);
    const pa_buffer_attr *granted = pa_stream_get_buffer_attr(s->stream);
    return granted != nullptr ? granted->fragsize : 0u;
}

extern "C" int32_t AudioDevCork(AudioDevStream *s)
{
    if (s == nullptr || s->stream == nullptr) {
        return AUDIODEV_E_PARAM;
    }
    int32_t fault = AudioDevFault(AUDIODEV_OP_CORK);
    if (fault != AUDIODEV_OK) {
        return fault;
    }
    StreamLock lock(s);
    if (!StreamAlive(s)) {
        return AUDIODEV_E_INVALIDATED;
    }
    pa_operation *op = pa_stream_cork(s->stream, 1, nullptr, nullptr);
    if (op == nullptr) {
        return AUDIODEV_E_STREAM;
    }
    pa_operation_unref(op);
    if (s->own != nullptr) {
        RunDueWork(s);  // sent now; a writer polling meanwhile sends it itself
    }
    return AUDIODEV_OK;
}

extern "C" void AudioDevClose(AudioDevStream *s)
{
    if (s == nullptr) {
        return;
    }
    StopCatchUp(s);
    if (s->own != nullptr) {
        StreamLock lock(s);
        if (s->stream != nullptr) {
            pa_stream_set_state_callback(s->stream, nullptr, nullptr);
            pa_stream_set_write_callback(s->stream, nullptr, nullptr);
            pa_stream_set_read_callback(s->stream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(s->stream))) {
                (void)pa_stream_disconnect(s->stream);
            }
            pa_stream_unref(s->stream);
            s->stream = nullptr;
        }
        if (s->context != nullptr) {
            pa_context_set_state_callback(s->context, nullptr, nullptr);
            pa_context_disconnect(s->context);
            pa_context_unref(s->context);
            s->context = nullptr;
        }
    }
    if (s->own != nullptr) {
        pa_mainloop_free(s->own);
    }
    delete s;
}
