/*
 * The mirror's decoder stream (stream kind 6): its opening and closing, the protection it is
 * given from the mirror crypto context, and the one-second watch of a running mirror.
 *
 * The watch's timer runs on the OS layer's one timer thread, which every relative timer of the
 * process shares; a tick asks the media-control service twice and each answer may take seconds.
 * So the timer only hands the tick to the watch's own worker thread and returns at once.
 */
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "byom_streams.h"
#include "mirror_cast.h"
#include "mirror_session.h"
#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "projection_client_transportadapt.h"
#include "session_links.h"
#include "vyra_os_timer.h"

namespace {

constexpr uint32_t kWatchPeriodMs = 1000u;

/* The worker that runs the watch's ticks, and the timer that asks for them. */
struct WatchRunner {
    std::mutex lock;
    std::condition_variable wake;
    bool pending = false;
    bool stop = false;
    std::thread worker;
    OsRelTimerHandle timer = nullptr;
    uint64_t handed = 0;    /* ticks the timer handed over */
    uint64_t done = 0;      /* ticks the worker ran */
    std::condition_variable ran;
};

std::atomic<bool> g_failWorkerStart{false};

WatchRunner &Runner()
{
    static WatchRunner *r = new WatchRunner; /* the timer thread may call in until exit */
    return *r;
}

void WorkerLoop()
{
    (void)pthread_setname_np(pthread_self(), "MirrorWatch");
    WatchRunner &r = Runner();
    std::unique_lock<std::mutex> lock(r.lock);
    for (;;) {
        r.wake.wait(lock, [&] { return r.pending || r.stop; });
        if (r.stop) {
            return;
        }
        /* Ticks that came while one ran are one tick: a slow service answer loses time, it does
         * not make a burst of ticks. */
        r.pending = false;
        lock.unlock();
        MirrorWatchdogTick();
        lock.lock();
        ++r.done;
        r.ran.notify_all();
    }
}

void TimerFired(void *)
{
    WatchRunner &r = Runner();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.stop) {
        return;
    }
    r.pending = true;
    ++r.handed;
    r.wake.notify_one();
}

/* Ends the worker (after the tick it runs); a close from the worker itself only lets it go. */
void StopWorker()
{
    WatchRunner &r = Runner();
    std::thread worker;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.stop = true;
        r.pending = false;
        r.wake.notify_all();
        worker = std::move(r.worker);
    }
    if (!worker.joinable()) {
        return;
    }
    if (worker.get_id() == std::this_thread::get_id()) {
        worker.detach();
    } else {
        worker.join();
    }
}

bool DecoderOpen(void)
{
    uint32_t open = 0u;
    (void)ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { open = b.decoderOpen; });
    return open != 0u;
}

}  // namespace

uint32_t StartTimerforRealTimeDecFrame(void)
{
    WatchRunner &r = Runner();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        if (r.timer != nullptr) {
            return 0u;
        }
    }
    OsRelTimerHandle timer = OsCreateRelTimerM(TimerFired, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
    if (timer == nullptr) {
        PC_LOGE("createreltimer realFrameRateDecTimer fail");
        return 1u;
    }
    MirrorWatchdogReset();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.stop = false;
        r.pending = false;
        if (!r.worker.joinable()) {
            /* Without its worker the watch would never tick: no timer then, and the start fails. */
            try {
                if (g_failWorkerStart.exchange(false)) {
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                }
                r.worker = std::thread(WorkerLoop);
            } catch (const std::system_error &e) {
                PC_LOGE("[MIRROR] watch worker start failed: %d", e.code().value());
                r.stop = true;
                (void)OsFreeRelTimer(timer);
                return 1u;
            }
        }
        r.timer = timer;
    }
    const int32_t ret = OsStartRelTimer(timer, kWatchPeriodMs, nullptr);
    if (ret != 0) {
        PC_LOGE("StartRelTimer realFrameRateDecTimer fail: 0x%x", static_cast<uint32_t>(ret));
        (void)OsFreeRelTimer(timer);
        {
            std::lock_guard<std::mutex> guard(r.lock);
            r.timer = nullptr;
        }
        StopWorker();
        return 1u;
    }
    return 0u;
}

void MirrorWatchdogStop(void)
{
    WatchRunner &r = Runner();
    OsRelTimerHandle timer = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        timer = r.timer;
        r.timer = nullptr;
    }
    if (timer != nullptr) {
        const int32_t ret = OsFreeRelTimer(timer);
        if (ret != 0) {
            PC_LOGE("VyraFreeRelTimer realFrameRateDecTimer fail: %d", static_cast<int>(ret));
        }
        PC_LOGI("[MIRROR] Free realFrameRateDecTimer success");
    }
    StopWorker();
}

bool MirrorWatchdogRunning(void)
{
    std::lock_guard<std::mutex> guard(Runner().lock);
    return Runner().timer != nullptr;
}

void MirrorWatchdogFailWorkerStartForTest(void)
{
    g_failWorkerStart.store(true);
}

void MirrorWatchdogFireForTest(void)
{
    TimerFired(nullptr);
}

bool MirrorWatchdogWaitTicksForTest(uint64_t ticks, uint32_t timeoutMs)
{
    WatchRunner &r = Runner();
    std::unique_lock<std::mutex> lock(r.lock);
    return r.ran.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return r.done >= ticks; });
}

uint64_t MirrorWatchdogTicksForTest(void)
{
    std::lock_guard<std::mutex> guard(Runner().lock);
    return Runner().done;
}

/* ---- the receive status ---- */

namespace {

constexpr uint32_t kStartBandwidth = 4096u;
constexpr uint32_t kStopPauseMs = 10u;

struct ReceiveStatus {
    std::mutex lock;
    bool running = false;
};

ReceiveStatus &Receive()
{
    static ReceiveStatus *r = new ReceiveStatus;
    return *r;
}

}  // namespace

void MirrorNotifyRecvStatus(uint32_t status)
{
    ReceiveStatus &r = Receive();
    std::lock_guard<std::mutex> guard(r.lock);
    if (status == 1u && !r.running) {
        r.running = true;
        PC_LOGI(" Notify mirror status: %u.", status);
        /* The device's stream starts at the top level: the machine steps it by the loss. */
        (void)TransActiveBandWidthCtrl(kStartBandwidth);
    } else if (status == 0u && r.running) {
        r.running = false;
        PC_LOGI(" Notify mirror status: %u.", status);
        ProjectionClientFrameSleep(kStopPauseMs);
        (void)TransSessionStop();
    }
}

/* ---- the decoder stream ---- */

uint32_t ProjectionClientOpenMirrorChannel(void)
{
    if (DecoderOpen()) {
        PC_LOGI("[MIRROR] air enc had opened");
        return 0u;
    }
    ChannelParams channel{};
    channel.streamId = MEDIA_ID_NONE;
    channel.deviceId = MEDIA_ID_NONE;
    if (!ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
            channel.protocolClass = b.decoder.protocolClass;
            channel.streamId = b.decoder.streamId;
            channel.deviceId = b.decoder.deviceId;
            channel.avgRate = b.decoder.dataRate;
            channel.maxRate = b.decoder.maxBandwidth;
            channel.frameRate = b.decoder.frameRate;
            channel.width = b.decoder.width;
            channel.height = b.decoder.height;
        })) {
        PC_LOGE("[MIRROR] mirrorBasic null");
        return 1u;
    }
    PC_LOGI("[MIRROR] ProjectionClientOpenMirrorChannel: streamType: %u, mediatype: %d, direction: %d.",
            static_cast<uint32_t>(MIRROR_VIDEO), 1, 1);
    if (CreateAndStartStream(MIRROR_VIDEO, &channel) != 0u) {
        PC_LOGE("[MIRROR] ProjectionClientOpenMirrorChannel failed[%u]!", 1u);
        (void)StopAndFreeStream(MIRROR_VIDEO, &channel);
        return 1u;
    }
    bool shareOpen = false;
    MirrorStatusRecord status{};
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        shareOpen = s.encoderOpen != 0u;
        (void)ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
            status = b.status;
            b.decoderOpen = 1u;
        });
    });
    if (!shareOpen) {
        CorvalinkMirrorStatus report;
        std::memcpy(&report, &status, sizeof(report));
        (void)ProjectionClientNotifyMirrorControlStatus(&report);
    }
    PC_LOGI("MEDIA_StartChannel finish");
    return 0u;
}

uint32_t ProjectionClientCloseMirrorChannel(void)
{
    MirrorWatchdogStop();
    MirrorStopPreview();
    if (!DecoderOpen()) {
        PC_LOGI("[MIRROR] air dec had closed");
        return 0u;
    }
    ChannelParams channel{};
    (void)ProjectionClientReceiveStreamIds(MIRROR_VIDEO, &channel.streamId, &channel.deviceId);
    PC_LOGI("[MIRROR] MEDIA_StopChannel: mediatype: %d, direction: %d. streamId: %#x", 1, 1, channel.streamId);
    const uint32_t ret = StopAndFreeStream(MIRROR_VIDEO, &channel);
    PC_LOGI("[MIRROR] StopAndFreeStream: streamType: %d, ret %d", static_cast<int>(MIRROR_VIDEO),
            static_cast<int>(ret));
    if (ret != 0u) {
        PC_LOGE("[MIRROR] MEDIA_CloseChannel failed[%d]!", static_cast<int>(ret));
        PC_LOGE("ProjectionClientCloseMirrorChannel fail: 0x%x", ret);
        return 1u;
    }
    ProjectionClientWithShareStreams([&](ShareStreamState &) {
        (void)ProjectionClientWithMirrorBlock([](MirrorBasic &b) { b.decoderOpen = 0u; });
    });
    return 0u;
}

uint32_t ProjectionClientApplyMirrorCrypto(void)
{
    ChannelParams channel{};
    if (!ProjectionClientReceiveStreamIds(MIRROR_VIDEO, &channel.streamId, &channel.deviceId)) {
        PC_LOGE("[MIRROR] mirrorBasic null");
        return 1u;
    }
    if (channel.streamId == MEDIA_ID_NONE) {
        PC_LOGI("[MIRROR] no mirror stream: its keys apply when it opens");
        return 1u;
    }
    return ProjectionClientSetStreamCrypto(MIRROR_VIDEO, &channel);
}
