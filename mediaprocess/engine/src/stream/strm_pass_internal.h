// Inside the passes: what the send pass, the receive pass and the threads that drive them share:
// the pass clock, the news of queue writes, the send thread's sleep and the receive thread's
// wake-up.
#ifndef STRM_PASS_INTERNAL_H
#define STRM_PASS_INTERNAL_H

#include "strm_pass.h"
#include "strm_crypto.h"
#include "strm_feedback.h"
#include "strm_strategy.h"
#include "strm_task.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include "rtp/rtp_instance_internal.h"
#include "rtp_pool.h"
#include "rtp_transport_internal.h"
#include "rtp_util.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_queue.h"
#include "vyra_rtp.h"
#include "vyra_rtp_packet.h"
#include "vyra_rtp_transport.h"
#include "vyra_os_trace.h"

namespace strm_pass {

constexpr uint32_t kClassAny = 2;

inline std::atomic<StrmPassClock> g_clock{nullptr};

inline uint64_t NowUs()
{
    if (StrmPassClock clock = g_clock.load(std::memory_order_acquire)) {
        return clock();
    }
    timespec ts{};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

inline std::atomic<uint64_t> g_prevTick{0};
inline std::atomic<uint64_t> g_prevScreen{0};

// What the send passes left, for the send thread's choice of its next sleep: full bulk reads,
// after which the queue may hold more (counted up by every pass), and the soonest a
// skipped video or aux channel's pacing lets it read again (lowered by a skip, reset by the
// thread before its pass).
inline std::atomic<uint64_t> g_passWork{0};
inline std::atomic<uint32_t> g_nextPacedUs{UINT32_MAX};
// News for the send pass: writes into the codec queues of this process (counted by the queues'
// writer notice) and packets the receive thread queued again on a peer's request.
inline std::atomic<uint64_t> g_queueWrites{0};

// The queues the send passes read (their bindings seen by a pass), so that the writer notice
// counts and wakes for those alone. Added under the records' lock; a full table replaces its
// entries in turn; read by any writer's thread.
inline std::atomic<uint32_t> g_sendQueues[STRM_SEND_GROUPS];

// When a pass last read buffers that no write of this process had announced: a queue known
// emptied with no write heard since, or an application-control queue (whose writers are never
// heard). Such a writer (in another process) is served at the 10 ms pace of the idle sleep for
// kUnheardPaceUs after its last buffer; without one the idle sleep waits for the writes it hears.
// 0: none seen.
inline std::atomic<uint64_t> g_unheardAtUs{0};
constexpr uint64_t kUnheardPaceUs = 10000000;

inline void NoteUnheardWrite()
{
    g_unheardAtUs.store(NowUs() | 1u, std::memory_order_relaxed);
}

inline bool IsAudio(uint32_t strmNo)
{
    return MediaProcessStrmMediaType(strmNo) == MEDIAPROCESS_MEDIA_AUDIO;
}

// The receive thread's wake-up: an event counter it waits on beside the sockets, counted up by
// whatever changes what it waits for (a transport made, bound or freed; a send stream enabled or
// disabled; the thread's stop). Made once, for the process.
inline int RecvWakeFd()
{
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

inline std::atomic<int> g_recvWaitsUntilWoken{0};

// The send thread's sleep between passes. While a pass leaves work behind (a queue read in a
// full bulk, a port that kept packets for want of budget, a write during the pass) the thread
// keeps its 2 ms cadence. After a pass that left nothing and with no receive work waiting (packets
// a receive stream's instance holds for a later pass, group-1 sockets), it sleeps until a buffer is written into a
// queue of this process, the next paced read of a video or aux channel is due, or the 10 ms of
// the product-0 tick have passed, whichever comes first: a writer in another process is served
// at that tick's pace.
struct SendSleep {
    std::mutex lock;
    std::condition_variable cv;
    bool woken = false;                        // under the lock
    std::atomic<bool> sleeping{false};
    std::atomic<bool> asleep{false};   // in the wait itself
    std::atomic<uint64_t> passes{0};
    std::atomic<uint32_t> backstopUs{STRM_SEND_QUIET_SLEEP_US};
    std::atomic<uint32_t> lastBoundUs{0};
};

// Lives for the process, as the threads' record.
inline SendSleep &Sleeper()
{
    static SendSleep *sleeper = new SendSleep();
    return *sleeper;
}

// The notice goes out after the lock is let go: the thread woken, often on the writer's own
// processor and put before it at once, would otherwise find the lock still held, sleep on it and
// be woken a second time when the writer let go.
inline void WakeSendSleep()
{
    SendSleep &s = Sleeper();
    if (s.sleeping.load(std::memory_order_seq_cst)) {
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.woken = true;
        }
        s.cv.notify_one();
    }
}

// Something new for the send pass: counted, and a sleeping send thread woken.
inline void NoteSendNews()
{
    g_queueWrites.fetch_add(1u, std::memory_order_seq_cst);
    WakeSendSleep();
}

}  // namespace strm_pass

#endif  // STRM_PASS_INTERNAL_H
