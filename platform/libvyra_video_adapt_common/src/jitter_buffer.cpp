// The jitter buffer: one thread per buffer showing queued frames in arrival order.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "adapt_internal.h"
#include "osv_jitter_buffer.h"
#include "vyra_os_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
// Spacings above this are pauses of the source, not its rate.
constexpr auto kMaxSpacing = std::chrono::milliseconds(100);
// A queue longer than this is behind: it is caught up without pacing.
constexpr size_t kCatchUpDepth = 2u;

// One queued frame. Nothing is freed when an Entry goes away, so whoever takes one out of the
// queue must pass its frame to release.
struct Entry {
    OsvGraphicBuffer *frame;
    Clock::time_point arrival;
};

}  // namespace

// All that the pushing side and the display thread share. The lock guards the mutable fields; wake
// signals a new frame or a stop. A frame accepted by PushJitterProcess reaches release once: after
// being shown, when a full queue drops it, or when Run ends.
struct VideoJitterBuffer::State {
    explicit State(uint32_t id) : uniqueId(id) {}

    const uint32_t uniqueId;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Entry> queue;
    FrameFunc output;
    FrameFunc release;
    bool smooth = false;
    bool running = false;
    bool stopping = false;
    std::thread thread;
    // Mean spacing of arrivals (exponential average) and the last arrival.
    Clock::duration meanSpacing{0};
    Clock::time_point lastArrival{};
    bool haveArrival = false;
    Clock::time_point lastShown{};
    bool haveShown = false;

    void Run();
};

// Body of the display thread: waits for a frame, optionally holds it until its due time, then
// shows and releases it with the lock dropped.
void VideoJitterBuffer::State::Run()
{
    // Linux limits thread names to 15 characters plus the terminator, so snprintf cuts long ids:
    // 4294967295 gives "Jitter429496729".
    char name[16];
    std::snprintf(name, sizeof name, "Jitter%u", uniqueId);
    (void)OsPthreadSetName(name);
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
        wake.wait(g, [this] { return stopping || !queue.empty(); });
        // Stop is tested before the queue, so frames still waiting at that moment are not shown.
        if (stopping) {
            break;
        }
        // Pacing example: with a mean of 33 ms and the last frame shown at 100 ms, the next is due
        // at 133 ms. A third queued frame ends the wait at once. The first frame after a start has
        // no predecessor and goes straight out.
        if (smooth && haveShown && queue.size() <= kCatchUpDepth) {
            Clock::time_point due = lastShown + meanSpacing;
            // Woken early by a push or the stop: look again (the pace may be caught up now).
            if (wake.wait_until(g, due, [this] { return stopping || queue.size() > kCatchUpDepth; })) {
                if (stopping) {
                    break;
                }
            }
        }
        // The front is read only after the wait, as a push may have dropped the earlier one
        // meanwhile. That push also appends a frame under the same lock, so the queue cannot be
        // empty here.
        Entry e = queue.front();
        queue.pop_front();
        // Stamped before output runs, so the time spent in the callbacks counts towards the
        // spacing to the next frame.
        lastShown = Clock::now();
        haveShown = true;
        FrameFunc out = output;
        FrameFunc rel = release;
        // Callbacks run unlocked: pushes go on during a slow output, and a callback may call back
        // into the buffer without deadlock.
        g.unlock();
        out(e.frame);
        rel(e.frame);
        g.lock();
    }
    // Frames never shown go back through release.
    std::deque<Entry> left;
    left.swap(queue);
    FrameFunc rel = release;
    g.unlock();
    for (const Entry &e : left) {
        rel(e.frame);
    }
}

VideoJitterBuffer::VideoJitterBuffer(uint32_t uniqueId) : m_state(new State(uniqueId)) {}

VideoJitterBuffer::~VideoJitterBuffer()
{
    StopJitterThread();
}

uint32_t VideoJitterBuffer::GetUniqueId() const
{
    return m_state->uniqueId;
}

void VideoJitterBuffer::SetParam(bool smooth)
{
    std::lock_guard<std::mutex> g(m_state->lock);
    m_state->smooth = smooth;
}

int VideoJitterBuffer::SetBufferCallback(FrameFunc output, FrameFunc release)
{
    std::lock_guard<std::mutex> g(m_state->lock);
    // Run copies the callbacks for each frame, so they stay fixed from start to stop.
    if (m_state->running) {
        ADAPT_ERR("jitter[%u] callbacks cannot change while it runs", m_state->uniqueId);
        return 1;
    }
    m_state->output = std::move(output);
    m_state->release = std::move(release);
    return 0;
}

// Returns 0 once the thread exists, and 1 if it runs already, lacks a callback or cannot be
// created. The lock is held throughout, so Run cannot look at the state before the setup is
// complete.
int VideoJitterBuffer::StartJitterThread()
{
    std::lock_guard<std::mutex> g(m_state->lock);
    if (m_state->running || m_state->thread.joinable()) {
        ADAPT_ERR("jitter[%u] thread runs already", m_state->uniqueId);
        return 1;
    }
    if (!m_state->output || !m_state->release) {
        ADAPT_ERR("jitter[%u] has no buffer callback", m_state->uniqueId);
        return 1;
    }
    m_state->running = true;
    m_state->stopping = false;
    // A restart forgets the old timing; otherwise the gap while stopped could enter the mean.
    m_state->haveArrival = false;
    m_state->haveShown = false;
    m_state->meanSpacing = Clock::duration{0};
    State *s = m_state.get();
    try {
        m_state->thread = std::thread([s] { s->Run(); });
    } catch (const std::system_error &e) {
        m_state->running = false;
        ADAPT_ERR("jitter[%u] thread not started: %s", m_state->uniqueId, e.what());
        return 1;
    }
    ADAPT_INFO("jitter[%u] thread started", m_state->uniqueId);
    return 0;
}

// Returns 0 when the frame is taken, 1 for null and 2 when no thread accepts frames. On 1 or 2
// release is not called, so the frame stays with the caller.
int VideoJitterBuffer::PushJitterProcess(OsvGraphicBuffer *frame)
{
    if (frame == nullptr) {
        ADAPT_ERR("jitter[%u] push of a null frame", m_state->uniqueId);
        return 1;
    }
    OsvGraphicBuffer *dropped = nullptr;
    FrameFunc rel;
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        State &s = *m_state;
        if (!s.running || s.stopping) {
            return 2;
        }
        Clock::time_point now = Clock::now();
        if (s.haveArrival) {
            Clock::duration d = now - s.lastArrival;
            if (d <= kMaxSpacing) {
                // Zero means no sample yet, so the first spacing is taken whole. Later ones weigh
                // one eighth: a mean of 40 ms and a new spacing of 48 ms give (280 + 48) / 8 = 41
                // ms.
                s.meanSpacing = s.meanSpacing == Clock::duration{0} ? d : (s.meanSpacing * 7 + d) / 8;
            }
        }
        s.lastArrival = now;
        s.haveArrival = true;
        if (s.queue.size() >= kMaxQueued) {
            // A full queue loses its oldest frame, keeping delay bounded. Its release is called
            // below, after the lock is dropped.
            dropped = s.queue.front().frame;
            s.queue.pop_front();
            rel = s.release;
        }
        s.queue.push_back(Entry{frame, now});
    }
    m_state->wake.notify_all();
    if (dropped != nullptr) {
        rel(dropped);
    }
    return 0;
}

void VideoJitterBuffer::StopJitterThread()
{
    std::thread t;
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        if (!m_state->thread.joinable()) {
            m_state->running = false;
            return;
        }
        m_state->stopping = true;
        // Moved out so that the join happens without the lock, which Run needs in order to finish.
        // Joining under it would deadlock.
        t = std::move(m_state->thread);
    }
    m_state->wake.notify_all();
    if (t.get_id() == std::this_thread::get_id()) {
        t.detach();  // stopped from its own callback: the thread ends after it
    } else {
        t.join();
    }
    std::lock_guard<std::mutex> g(m_state->lock);
    m_state->running = false;
    ADAPT_INFO("jitter[%u] thread stopped", m_state->uniqueId);
}
