// The threads and tick that drive the send and receive passes: their start, idle sleep and stop.

#include "strm_pass_internal.h"

using namespace strm_pass;

namespace {

bool IsSendQueue(uint32_t queueId)
{
    for (const std::atomic<uint32_t> &q : g_sendQueues) {
        if (q.load(std::memory_order_relaxed) == queueId) {
            return true;
        }
    }
    return false;
}

bool UnheardWriterRecently()
{
    const uint64_t at = g_unheardAtUs.load(std::memory_order_relaxed);
    return at != 0 && NowUs() - at < kUnheardPaceUs;
}

// ---- Threads ----

struct PassThreads {
    std::mutex lock;
    bool allowed = true;
    bool taskStarted = false;
    std::thread recv;
    std::atomic<bool> recvRun{false};
    std::atomic<bool> sendRun{false};
    std::atomic<uint32_t> sendGeneration{0};
    std::atomic<int> sendActive{0};
    std::atomic<uint32_t> starts{0};   // starts of the send machinery, under the lock
    uint32_t tickTimer = 0;
    bool exitHooked = false;
};

// Lives for the process: the threads may still look at it while the process ends.
PassThreads &Threads()
{
    static PassThreads *threads = new PassThreads();
    return *threads;
}

// The writer's notice of the queues: on the writer's thread, a look at the send queues and one
// atomic step unless the send thread sleeps.
void OnQueueWritten(uint32_t queueId)
{
    if (queueId != 0 && IsSendQueue(queueId)) {
        NoteSendNews();
    }
}

// Whether a receive stream's packets wait in its instance for a later pass (a jitter buffer's
// delay, a gap waiting for its retransmission, a new payload type's wait, a bulk left over), or
// a transport is read by the send pass itself: only then has the send thread receive work to
// pass for. A receive stream with nothing waiting (a still mirror) gives it none, and the receive
// thread wakes it when a packet stays behind.
bool RecvWorkPending()
{
    thread_local NetworkInstance entries[TRANS_NETWORK_MAX];
    if (TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, 1, kClassAny) != 0) {
        return true;
    }
    StrmLock guard;
    for (uint32_t id = MEDIAPROCESS_USER_MIN; id <= MEDIAPROCESS_USER_MAX; ++id) {
        const StrmUser *user = StrmGetUser(id);
        if (user == nullptr ||
            (user->enabledStreams[MEDIAPROCESS_DIR_RECV] == 0 && user->enabledStreams[MEDIAPROCESS_DIR_SENDRECV] == 0)) {
            continue;
        }
        // Every enabled receive channel, bound to a consumer's queue or not: its instance also
        // asks for what it misses.
        for (const StrmSession &session : user->sessions) {
            for (const StrmChannel &channel : session.channels) {
                if (channel.session == nullptr || channel.strmNo == STRM_NO_FREE || channel.enabled == 0 ||
                    MediaProcessStrmDirection(channel.strmNo) == MEDIAPROCESS_DIR_SEND) {
                    continue;
                }
                bool waiting = false;
                const RtpRecvVisitor any = [](QueueBuffer *, void *seen) -> uint32_t {
                    *static_cast<bool *>(seen) = true;
                    return 1;
                };
                if (RtpGetRecvBuffer(channel.rtpInstance, any, &waiting) != 0) {
                    // No cache: the ready list is what waits.
                    QueueBuffer *head = nullptr;
                    waiting = RtpRecvBuffer(channel.rtpInstance, &head, RTP_READ_PEEK) == 0 && head != nullptr;
                }
                if (waiting) {
                    return true;
                }
            }
        }
    }
    return false;
}

void NameThread(const char *name)
{
    (void)pthread_setname_np(pthread_self(), name);
}

void RecvLoop()
{
    NameThread("RTP_RECV");
    PassThreads &t = Threads();
    while (t.recvRun.load(std::memory_order_acquire)) {
        // Nothing but a packet or a change of the transports gives the thread work, unless the
        // screen's send pass rides on it.
        uint32_t timeout = STRM_RECV_UNTIL_WOKEN;
        if (StrmScreenPriority()) {
            (void)StrmAsyncFunction([](uint32_t, void *, uint32_t) { StrmScreenSendPass(); }, 0, nullptr, 0);
            timeout = STRM_SCREEN_TIMEOUT_US;
        }
        StrmWriteNetToRecv(0, timeout);
        if (RecvWorkPending()) {
            // Packets stayed behind for a later pass: a sleeping send thread passes for them.
            NoteSendNews();
        }
    }
}

// Nothing for the send pass to do: no stream enabled in any user (so nothing to send or to
// receive through it), and no network instance with a port the pass notifies. A connected
// session keeps its user and its transport while nothing is shared; a share's stop disables its
// streams and releases its user before its transports close.
bool SendPassUnused()
{
    thread_local NetworkInstance entries[TRANS_NETWORK_MAX];
    const uint32_t n = TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, kClassAny, kClassAny);
    for (uint32_t i = 0; i < n; ++i) {
        if (TransportNotifiedPortCount(entries[i].transportId) != 0) {
            return false;
        }
    }
    StrmLock guard;
    for (uint32_t id = MEDIAPROCESS_USER_MIN; id <= MEDIAPROCESS_USER_MAX; ++id) {
        if (StrmUser *user = StrmGetUser(id)) {
            for (uint32_t dir = 0; dir < STRM_DIRECTIONS; ++dir) {
                if (user->enabledStreams[dir] != 0) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Whether the send machinery may end now: nothing to do, and no start (a user's initialisation,
// a stream's enabling) came since `starts` was read before looking. The look takes the records'
// lock, never under the threads' lock (a start takes them in the other order).
bool MayEndIdle(PassThreads &t, uint32_t starts)
{
    return SendPassUnused() && t.starts.load(std::memory_order_acquire) == starts;
}

// The send thread's end of its own accord once nothing is left to do; false to go on.
bool SendLoopEndsIdle(PassThreads &t, uint32_t generation)
{
    const uint32_t starts = t.starts.load(std::memory_order_acquire);
    if (!MayEndIdle(t, starts)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.sendGeneration.load(std::memory_order_acquire) != generation ||
        t.starts.load(std::memory_order_acquire) != starts) {
        return false;
    }
    t.sendRun.store(false, std::memory_order_release);
    t.sendGeneration.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

bool SendLoopRuns(const PassThreads &t, uint32_t generation)
{
    return t.sendRun.load(std::memory_order_acquire) && t.sendGeneration.load(std::memory_order_acquire) == generation;
}

// The idle sleep: ends early when a write comes after `writes` was read (the pass before may
// not have seen it) or the thread is to stop.
void SleepIdle(const PassThreads &t, uint32_t generation, uint64_t writes, uint32_t us)
{
    SendSleep &s = Sleeper();
    std::unique_lock<std::mutex> guard(s.lock);
    s.woken = false;
    s.sleeping.store(true, std::memory_order_seq_cst);
    if (g_queueWrites.load(std::memory_order_seq_cst) == writes) {
        s.asleep.store(true, std::memory_order_release);
        (void)s.cv.wait_for(guard, std::chrono::microseconds(us),
                            [&] { return s.woken || !SendLoopRuns(t, generation); });
        s.asleep.store(false, std::memory_order_release);
    }
    s.sleeping.store(false, std::memory_order_seq_cst);
}

void SendLoop(uint32_t generation)
{
    NameThread("RTP_SENDRECV");
    PassThreads &t = Threads();
    SendSleep &s = Sleeper();
    const timespec pause{0, static_cast<long>(STRM_SENDRECV_SLEEP_US) * 1000L};
    bool idle = false;
    bool again = false;
    uint64_t writes = g_queueWrites.load(std::memory_order_seq_cst);
    uint32_t nextPaced = UINT32_MAX;
    while (SendLoopRuns(t, generation)) {
        if (idle) {
            uint32_t bound = std::min(nextPaced, s.backstopUs.load(std::memory_order_relaxed));
            if (UnheardWriterRecently()) {
                bound = std::min(bound, STRM_SEND_IDLE_SLEEP_US);
            }
            s.lastBoundUs.store(bound, std::memory_order_relaxed);
            SleepIdle(t, generation, writes, bound);
        } else if (!again) {
            (void)clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
        }
        writes = g_queueWrites.load(std::memory_order_seq_cst);
        const uint64_t work = g_passWork.load(std::memory_order_relaxed) + TransSendStopsShort();
        g_nextPacedUs.store(UINT32_MAX, std::memory_order_relaxed);
        StrmSendTick();
        s.passes.fetch_add(1u, std::memory_order_relaxed);
        nextPaced = g_nextPacedUs.load(std::memory_order_relaxed);
        // A pass that left nothing behind and found no receive work sleeps; when the only news
        // is a write that came while it passed (the second of the two packets a sound step
        // hands over), the next pass runs at once: the 2 ms pause was a wake-up of its own for
        // what is already waiting. Never twice in a row, so that a writer busy for a while (a
        // picture's packets) is still taken in the 2 ms steps rather than pass by pass.
        const bool quiet = g_passWork.load(std::memory_order_relaxed) + TransSendStopsShort() == work &&
                           !RecvWorkPending();
        const bool news = g_queueWrites.load(std::memory_order_seq_cst) != writes;
        idle = quiet && !news;
        again = quiet && news && !again;
        if (SendLoopEndsIdle(t, generation)) {
            break;
        }
    }
    STRM_INFO("end tread");
    t.sendActive.fetch_sub(1, std::memory_order_acq_rel);
}

void WaitSendThreadsGone()
{
    PassThreads &t = Threads();
    const timespec pause{0, 1000000L};
    for (int i = 0; i < 30000 && t.sendActive.load(std::memory_order_acquire) > 0; ++i) {
        (void)clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
    }
}

// Stops everything; the lock of the records is held.
void StopAllLocked(PassThreads &t)
{
    t.sendRun.store(false, std::memory_order_release);
    t.sendGeneration.fetch_add(1, std::memory_order_acq_rel);
    WakeSendSleep();
    StrmDeleteTimer(&t.tickTimer);
    t.recvRun.store(false, std::memory_order_release);
    StrmWakeRecvThread();
}

void StopAtExit()
{
    PassThreads &t = Threads();
    std::thread recv;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        StopAllLocked(t);
        recv = std::move(t.recv);
    }
    if (recv.joinable()) {
        recv.join();
    }
    WaitSendThreadsGone();
}

void HookExitLocked(PassThreads &t)
{
    if (!t.exitHooked) {
        t.exitHooked = true;
        (void)std::atexit(StopAtExit);
    }
}

void StartRecvLocked(PassThreads &t)
{
    if (!t.allowed || !t.taskStarted || t.recv.joinable()) {
        return;
    }
    HookExitLocked(t);
    TransportSetNetworkChangeHook(StrmWakeRecvThread);
    t.recvRun.store(true, std::memory_order_release);
    try {
        t.recv = std::thread(RecvLoop);
    } catch (const std::system_error &e) {
        // The engine goes on without its receive thread, as without its manager.
        t.recvRun.store(false, std::memory_order_release);
        STRM_ERR("create thread error %d", e.code().value());
    }
}

} // namespace

// ---- Threads ----

void StrmWakeRecvThread()
{
    const uint64_t one = 1;
    if (RecvWakeFd() >= 0) {
        (void)!write(RecvWakeFd(), &one, sizeof(one));
    }
    // The send thread's idle sleep looks at the same things (the streams, the transports).
    WakeSendSleep();
}

bool StrmRecvWaitsUntilWokenForTest()
{
    return g_recvWaitsUntilWoken.load(std::memory_order_acquire) != 0;
}

void StrmStartRecvThread()
{
    PassThreads &t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    t.taskStarted = true;
    StartRecvLocked(t);
}

void StrmStartSendMachinery()
{
    PassThreads &t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.allowed) {
        return;
    }
    HookExitLocked(t);
    t.starts.fetch_add(1, std::memory_order_acq_rel);
    if (MediaProcessGetProduct() != 0) {
        // A tick started while the product was still 0 gives way to the thread: one of them
        // drives the passes, never both.
        StrmDeleteTimer(&t.tickTimer);
        if (t.sendRun.load(std::memory_order_acquire)) {
            return;
        }
        t.sendRun.store(true, std::memory_order_release);
        // Writes into the codec queues end the thread's idle sleep (installed once: the
        // record it counts in lives for the process).
        OsQueueSetWrittenWake(OnQueueWritten);
        const uint32_t generation = t.sendGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
        t.sendActive.fetch_add(1, std::memory_order_acq_rel);
        try {
            std::thread(SendLoop, generation).detach();
            STRM_INFO("create revc send success");
        } catch (const std::system_error &e) {
            t.sendActive.fetch_sub(1, std::memory_order_acq_rel);
            t.sendRun.store(false, std::memory_order_release);
            STRM_ERR("create thread error %d", e.code().value());
        }
        return;
    }
    if (t.tickTimer == 0) {
        t.tickTimer = StrmCreateTimer(
            [](uint32_t, void *, uint32_t) {
                StrmSendTick();
                // As the send thread: the tick's timer goes once nothing is left to do.
                PassThreads &pt = Threads();
                const uint32_t starts = pt.starts.load(std::memory_order_acquire);
                if (MayEndIdle(pt, starts)) {
                    std::lock_guard<std::mutex> guard(pt.lock);
                    if (pt.starts.load(std::memory_order_acquire) == starts) {
                        StrmDeleteTimer(&pt.tickTimer);
                    }
                }
            },
            STRM_SEND_TICK_MS, 0, nullptr, 0);
    }
}

void StrmStopSendMachineryIfIdle()
{
    NetworkInstance any[1];
    if (TransportListNetworkInstances(any, 1, kClassAny, kClassAny) != 0) {
        return;
    }
    PassThreads &t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    t.sendRun.store(false, std::memory_order_release);
    WakeSendSleep();
    StrmDeleteTimer(&t.tickTimer);
}

void StrmSetPassClockForTest(StrmPassClock clock)
{
    g_clock.store(clock, std::memory_order_release);
    g_prevTick.store(0);
    g_prevScreen.store(0);
}

void StrmSetPassThreadsForTest(bool on)
{
    PassThreads &t = Threads();
    std::thread recv;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        t.allowed = on;
        if (on) {
            StartRecvLocked(t);
            return;
        }
        StopAllLocked(t);
        recv = std::move(t.recv);
    }
    if (recv.joinable()) {
        recv.join();
    }
    WaitSendThreadsGone();
}

bool StrmSendMachineryRunningForTest()
{
    PassThreads &t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.sendActive.load(std::memory_order_acquire) > 0 || t.tickTimer != 0;
}

bool StrmSendTickTimerRunningForTest()
{
    PassThreads &t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.tickTimer != 0;
}

bool StrmSendThreadAsleepForTest()
{
    return Sleeper().asleep.load(std::memory_order_acquire);
}

uint64_t StrmSendPassesForTest()
{
    return Sleeper().passes.load(std::memory_order_relaxed);
}

void StrmSetSendIdleSleepForTest(uint32_t us)
{
    Sleeper().backstopUs.store(us != 0 ? us : STRM_SEND_QUIET_SLEEP_US, std::memory_order_relaxed);
}

uint32_t StrmSendIdleBoundForTest()
{
    return Sleeper().lastBoundUs.load(std::memory_order_relaxed);
}

void StrmForgetUnheardWritersForTest()
{
    g_unheardAtUs.store(0, std::memory_order_relaxed);
}

void StrmNoteAppCtrlRead()
{
    NoteUnheardWrite();
}

void StrmHearQueueWritesForTest(bool on)
{
    OsQueueSetWrittenWake(on ? OnQueueWritten : nullptr);
}
