// The PCM device record's life: start, open cycles on the device thread, stop, reopen, and the
// device events of the monitor and of the back end.
#include <cstring>
#include <new>

#include "aud_hal_clock.h"
#include "aud_pcm_dev.h"
#include "aud_pcm_fill_clock.h"
#include "ivoxel.h"
#include "vyra_os_thread.h"

void AudPcmThreadSchedule();
// Called before a device thread is created. AudPcmThreadEnded balances it, from the thread's end
// or from the opener when creation failed.
void AudPcmThreadStarted(AudPcmDevInfo *device);
void AudPcmThreadEnded(AudPcmDevInfo *device);

namespace {

constexpr uint32_t kCreateTries = 5;
// Quick tries of one open cycle; when they fail, OpenWhileDown goes on with growing waits.
constexpr uint32_t kOpenTries = 3;

void LockDev(AudPcmDevInfo *d)
{
    (void)OsMutexLock(&d->mutex);
}

void UnlockDev(AudPcmDevInfo *d)
{
    (void)OsMutexUnLock(&d->mutex);
}

// Holds the device mutex when the record has one (records are set up by AudInitPcmDevCfg).
class DevLock {
public:
    // The choice is made once here, so the destructor unlocks exactly what was locked even if
    // mutexReady changes in between.
    explicit DevLock(AudPcmDevInfo *d) : d_(d->mutexReady ? d : nullptr)
    {
        if (d_ != nullptr) {
            LockDev(d_);
        }
    }
    ~DevLock()
    {
        if (d_ != nullptr) {
            UnlockDev(d_);
        }
    }
    DevLock(const DevLock &) = delete;
    DevLock &operator=(const DevLock &) = delete;

private:
    AudPcmDevInfo *d_;
};

void ThreadCreateLog(const char *text)
{
    // The text goes through "%s" so that a percent sign in it is not taken for a format.
    AUD_HAL_LOG(1, "%s", text);
}

// Stops the back end once per open; the device mutex orders it against the thread's close.
void StopOnce(AudPcmDevInfo *d)
{
    LockDev(d);
    // The exchange comes first, so the stop counts as used even when no handle exists. The flag
    // returns to 0 when the device thread marks a new open as running.
    if (d->stopped.exchange(1) == 0 && d->handle != nullptr) {
        AudioStop(d->handle);
    }
    UnlockDev(d);
}

// Clears the bytes from runTimes through streamStatus in one go. It depends on the order of the
// fields in AudPcmDevInfo: a field placed between these two is zeroed at every open cycle, and one
// moved outside is not.
void ClearRunStatistics(AudPcmDevInfo *d)
{
    char *from = reinterpret_cast<char *>(&d->runTimes);
    char *to = reinterpret_cast<char *>(&d->streamStatus) + sizeof(d->streamStatus);
    memset(from, 0, static_cast<size_t>(to - from));
}

// Returns 1 when the text was cut, and dst ends with a zero either way. With units 4, "abc" fits
// and gives 0; "abcd" leaves "abc" and gives 1, because src[3] is not the terminator. units must
// be at least 1.
uint32_t CopyWide(AudWChar *dst, const AudWChar *src, size_t units)
{
    size_t i = 0;
    for (; i + 1 < units && src[i] != 0; ++i) {
        dst[i] = src[i];
    }
    dst[i] = 0;
    return (i + 1 < units || src[i] == 0) ? 0u : 1u;
}

// Returns 1 on a cut, like CopyWide. With size 4, "abc" is copied with its terminator, while
// "abcd" has strnlen 4 and is stored as "abc". size must not be 0, since size - 1 would wrap.
uint32_t CopyText(char *dst, const char *src, size_t size)
{
    size_t n = strnlen(src, size);
    if (n >= size) {
        memcpy(dst, src, size - 1);
        dst[size - 1] = '\0';
        return 1;
    }
    memcpy(dst, src, n + 1);
    return 0;
}

}  // namespace

bool AudPcmResultFailed(int32_t result)
{
    return result < 0;
}

// Splits the monotonic time, so differences are not disturbed by changes of the wall clock:
// 1234567890 ns gives 1 s and 234567 us.
void AudPcmNow(int64_t *sec, int64_t *usec)
{
    int64_t ns = AudHalMonotonicNs();
    *sec = ns / 1000000000LL;
    *usec = (ns % 1000000000LL) / 1000LL;
}

int32_t AudHalCheckI2sCardId(void)
{
    return -1;
}

void AudInitPcmDevCfg(AudPcmDevInfo *device, const AudPcmDevCapability *capability, AudPcmProcFunc procFunc,
                      uint32_t direction)
{
    AUD_CHECK_PTR(device, );
    AUD_CHECK_PTR(capability, );
    // The record must arrive with mutexReady false the first time. Later calls keep the existing
    // mutex, as initialising one that may be in use is undefined; the other fields are set again.
    if (!device->mutexReady) {
        (void)OsMutexInitRecursive(&device->mutex);
        device->mutexReady = true;
    }
    device->pcmDevID = capability->pcmDevID;
    device->direction = direction;
    device->defaultOpen = capability->defaultOpen;
    device->deviceIsUsed = capability->deviceIsUsed;
    device->AudioType = capability->audioType;
    device->procFunc = procFunc;
    device->taskAffinity = capability->taskAffinity;
    device->cardId = capability->cardId;
    device->devicesId = capability->devicesId;
    device->subDvcId = capability->subDvcId;
    device->endianSwap = capability->endianSwap;
    device->enaleTimeRecord.store(1);
    device->isReady.store(0);
    device->pcmStatus.store(AUD_PCM_STATUS_CLOSED);
    memcpy(&device->pcmCfg, &capability->pcmCfg, sizeof(AudPcmCfg));
    // The block copy brings name and addr over as they are, so their last elements are forced to
    // zero before later code reads them as strings.
    device->pcmCfg.name[sizeof(device->pcmCfg.name) - 1] = '\0';
    device->pcmCfg.addr[PCM_BACKEND_ADDR_LEN - 1] = 0;
    device->lastStartSec = 0;
    device->lastStartUsec = 0;
}

// Returns 0 even when devices fail to start: a failure is logged and the remaining ones are still
// tried. Devices with defaultOpen 0 wait for a later AudHalOpenPcmDev.
uint32_t AudInitPcmThread(AudPcmDevInfo *devices, uint32_t count)
{
    AUD_CHECK_PTR(devices, 1u);
    for (uint32_t i = 0; i < count; ++i) {
        AudPcmDevInfo *d = &devices[i];
        if (d->defaultOpen == 0) {
            continue;
        }
        if (AudHalOpenPcmDev(d) != 0) {
            AUD_HAL_LOG(3, "pcmDirect:[%s], init create thread for Pcm device[%u] failed!",
                        AudGetPcmDirectName(d->direction), d->pcmDevID);
        } else {
            AUD_HAL_INFO("pcmDirect:[%s], pcm_open device[ID: %u] success", AudGetPcmDirectName(d->direction),
                         d->pcmDevID);
        }
    }
    return 0;
}

void AudPcmSetDownOps(AudPcmDevInfo *device, const AudPcmDownOps *ops)
{
    AUD_CHECK_PTR(device, );
    // Just the pointer is kept, so ops must outlive the device's use of it. Without ops,
    // LibraryRuns is false and the device gets neither the long retries nor the fill timer.
    device->downOps = ops;
}

// fillIn points to a clock on the device thread's stack, set while that thread is in its loop and
// put back to null when the loop ends.
bool AudPcmFilling(AudPcmDevInfo *device)
{
    return device != nullptr && device->fillIn != nullptr && device->fillIn->Running();
}

void AudPcmEndFill(AudPcmDevInfo *device)
{
    // Repeated calls do nothing further: once the clock is stopped, neither Stop nor the log is
    // reached.
    if (device != nullptr && device->fillIn != nullptr && device->fillIn->Running()) {
        device->fillIn->Stop();
        AUD_HAL_LOG(1, "pcm device %s paces the engine again", device->pcmName);
    }
}

// A result of 0 means a thread was created or a running one was asked to reopen. The back end is
// opened later on that thread, so success here does not mean the device has opened.
uint32_t AudHalOpenPcmDev(AudPcmDevInfo *device)
{
    AUD_CHECK_PTR(device, 1u);
    if (!AudIsPcmDevRate(device->pcmCfg.rate)) {
        AUD_HAL_LOG(3, "%s, config rate[%u] invalid", device->pcmName, device->pcmCfg.rate);
        return 1;
    }
    // A capture frame larger than the buffers it is read into and converted in is refused.
    if ((device->direction == AUD_PCM_DIRECT_IN || device->direction == AUD_PCM_DIRECT_STREAM_CAPTURE) &&
        !AudPcmCaptureFrameFits(&device->pcmCfg, AudGetFrameLen())) {
        AUD_HAL_LOG(3, "%s, capture frame of rate[%u] channels[%u] format[%u] exceeds %u bytes or %u samples",
                    device->pcmName, device->pcmCfg.rate, device->pcmCfg.channels, device->pcmCfg.format,
                    AUD_PCM_CAPTURE_BUFFER_BYTES, AUD_PCM_CAPTURE_MAX_SAMPLES);
        return 1;
    }
    // The mutex covers the test of threadCreated and the request that follows. The thread clears
    // threadCreated under the same mutex, so a request cannot slip in between its last check and
    // its exit.
    LockDev(device);
    device->wanted.store(1);
    if (device->threadCreated.load() != 0) {
        // The running thread closes and reopens with the new parameters.
        if (device->stopped.exchange(1) == 0 && device->handle != nullptr) {
            AudioStop(device->handle);
        }
        device->needReOpen.store(1);
        UnlockDev(device);
        return 0;
    }
    device->createTheadFiledCnt = 0;
    // Set before the thread exists, so another opener that gets the mutex afterwards asks for a
    // reopen instead of creating a second thread.
    device->threadCreated.store(1);
    device->tryCreateTheadCnt = 1;
    for (uint32_t attempt = 0; attempt < kCreateTries; ++attempt) {
        pthread_t tid{};
        // Registered before creation because the new thread may run to its own AudPcmThreadEnded
        // before AudThreadCreate returns.
        AudPcmThreadStarted(device);
        int32_t ret = AudThreadCreate(AudAdaptPcmTaskEntry, AUD_PCM_TASK_PRIORITY, &tid, device, ThreadCreateLog);
        if (ret == 0) {
            UnlockDev(device);
            return 0;
        }
        AudPcmThreadEnded(device);
        AUD_HAL_LOG(3, "[%s]create pcm proc thread, [%s] Devices[pcmId:%u] failed!!!, ret=%#x, try:%u", __func__,
                    AudGetPcmDirectName(device->direction), device->pcmDevID, static_cast<unsigned>(ret), attempt);
        device->createTheadFiledCnt++;
        // Five failed tries make four waits. The device mutex stays held throughout, so open and
        // close requests from other threads take effect after the outcome is known.
        if (attempt + 1 < kCreateTries) {
            AudHalSleepMs(AUD_PCM_RETRY_WAIT_MS);
            device->threadCreated.store(1);
            device->tryCreateTheadCnt++;
        }
    }
    // Lets a later open try creation again rather than ask a thread that does not exist to reopen.
    device->threadCreated.store(0);
    UnlockDev(device);
    return 1;
}

// Asks for the close without waiting for it. Stopping the back end lets the device thread leave
// its data routine, and that thread then closes the handle itself.
uint32_t AudHalClosePcmDev(AudPcmDevInfo *device)
{
    AUD_CHECK_PTR(device, 1u);
    LockDev(device);
    if (device->pcmOpenFlag.load() != 0 && device->stopped.exchange(1) == 0 && device->handle != nullptr) {
        AudioStop(device->handle);
    }
    // Drops a pending reopen too; otherwise the thread would open the device again straight after
    // closing it.
    device->needReOpen.store(0);
    device->wanted.store(0);
    device->pcmStatus.store(AUD_PCM_STATUS_CLOSED);
    UnlockDev(device);
    return 0;
}

// Acts on an open device alone and returns 0 in either case. It does not set wanted, so use
// AudHalOpenPcmDev to bring up a closed device.
uint32_t AudReOpenPcmDevice(AudPcmDevInfo *device)
{
    AUD_CHECK_PTR(device, 1u);
    AUD_HAL_LOG(1, "reopen pcm:%s direct[%s] devices[id : %u] flag[%u]", device->pcmName,
                AudGetPcmDirectName(device->direction), device->pcmDevID, device->pcmOpenFlag.load());
    LockDev(device);
    if (device->pcmOpenFlag.load() != 0) {
        if (device->stopped.exchange(1) == 0 && device->handle != nullptr) {
            AudioStop(device->handle);
        }
        device->needReOpen.store(1);
    }
    UnlockDev(device);
    return 0;
}

// Ends the current open cycle but leaves wanted, needReOpen and pcmStatus alone, unlike
// AudHalClosePcmDev.
void AudAdaptStopPcm(AudPcmDevInfo *device)
{
    AUD_CHECK_PTR(device, );
    StopOnce(device);
}

uint32_t AudCheckPcmDevStatus(AudPcmDevInfo *device)
{
    AUD_CHECK_PTR(device, AUD_PCM_DEV_NEED_REOPEN);
    // Closed is tested first, so a requested close wins over a missing handle or a pending reopen.
    // 0 means carry on.
    if (device->pcmStatus.load() == AUD_PCM_STATUS_CLOSED) {
        AUD_HAL_LOG(1, "Pcm Dev Status closed");
        return AUD_PCM_DEV_CLOSED;
    }
    if (device->handle == nullptr) {
        return AUD_PCM_DEV_NEED_REOPEN;
    }
    if (device->needReOpen.load() != 0) {
        AUD_HAL_LOG(1, "Pcm Dev Status running, needReOpen!");
        return AUD_PCM_DEV_NEED_REOPEN;
    }
    return 0;
}

void AudPcmGetFormat(AudPcmDevInfo *device, uint32_t *rate, uint32_t *channels, uint32_t *format)
{
    // All three values are read under one lock, so a device event cannot mix an old rate with new
    // channels. The output pointers must not be null.
    DevLock lock(device);
    *rate = device->pcmCfg.rate;
    *channels = device->pcmCfg.channels;
    *format = device->pcmCfg.format;
}

// Reports through device->handle: after the call a null handle means the open failed. The device
// thread sets the handle to null before each new cycle, so an early return here also reads as a
// failure.
void PcmOpen(AudPcmDevInfo *device)
{
    AUD_CHECK_PTR(device, );
    // What a device event may change while the thread opens: taken once, under the mutex.
    AudPcmCfg c;
    uint32_t cardId, devicesId, subDvcId, direction;
    {
        DevLock lock(device);
        // Working from this copy means an event arriving during the open changes the next open,
        // not half of this one.
        memcpy(&c, &device->pcmCfg, sizeof(c));
        cardId = device->cardId;
        devicesId = device->devicesId;
        subDvcId = device->subDvcId;
        direction = device->direction;
    }
    AUD_HAL_LOG(1,
                "pcmid = %u, pcmDirect=%s, name:%s, cid=%u did=%u dir=%u c=%u rate=%u format=%u ps=%u pc=%u  "
                "start=%u stop=%u silence=%u silence_size=%u avail_min=%d frame_len=%d",
                device->pcmDevID, AudGetPcmDirectName(direction), device->pcmName, cardId,
                devicesId, direction, c.channels, c.rate, c.format, c.period_size, c.period_count,
                c.start, c.stop, c.silence, c.silence_size, static_cast<int>(c.avail_min),
                static_cast<int>(AudGetFrameLen()));
    PcmBackendConfig cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.card = cardId;
    cfg.device = devicesId;
    cfg.subDevice = subDvcId;
    cfg.mode = c.mode;
    cfg.frameLenMs = AudGetFrameLen();
    cfg.direction = direction;
    cfg.channels = c.channels;
    cfg.rate = c.rate;
    cfg.periodSize = c.period_size;
    cfg.periodCount = c.period_count;
    cfg.format = c.format;
    cfg.start = c.start;
    cfg.startCopy = c.start;
    cfg.stop = c.stop;
    cfg.silence = c.silence;
    cfg.silenceSize = c.silence_size;
    cfg.availMin = c.avail_min;
    cfg.extra = c.extra;
    if (CopyText(cfg.name, c.name, sizeof(cfg.name)) != 0 || CopyWide(cfg.address, c.addr, PCM_BACKEND_ADDR_LEN) != 0) {
        AUD_HAL_LOG(3, "pcm name set err!");
    }
    // Checked again although AudHalOpenPcmDev did so, because AudHalSetPcmDevParam can store a new
    // rate afterwards. The block time below also divides by it.
    if (!AudIsPcmDevRate(c.rate)) {
        AUD_HAL_LOG(3, "Open Pcm %s error, config rate[%u] invalid", device->pcmName, c.rate);
        return;
    }
    // Opened without the mutex, so a close or an event need not wait for the back end. A close
    // that arrives meanwhile finds no handle; the thread catches it by testing wanted after the
    // open.
    PcmBackendHandle *handle = AudioOpen(&cfg, device->AudioType);
    LockDev(device);
    device->handle = handle;
    UnlockDev(device);
    // The time of all periods in microseconds, built from whole milliseconds per period: 1024
    // frames at 48000 give 21 ms, and 4 periods give 84000. The fraction of a millisecond is
    // dropped before multiplying.
    device->halBlockMaxTime = (c.period_size * 1000u / c.rate) * c.period_count * 1000u;
    AUD_HAL_LOG(1, "pcm open:%s [pcmDevID,card,Dev,dir][%d %d %d 0x%x], mode:%d", device->pcmName,
                device->pcmDevID, cardId, devicesId, direction, c.mode);
}

namespace {

// The open attempts of one open cycle, 50 ms apart; whether the device opened.
bool OpenWithRetries(AudPcmDevInfo *d, int64_t *s0, int64_t *u0, int64_t *s1, int64_t *u1)
{
    for (uint32_t attempt = 0; attempt < kOpenTries; ++attempt) {
        d->retryCount = attempt;
        // Taken anew at each attempt, so the cost logged later covers the last open alone, without
        // earlier failures and waits.
        AudPcmNow(s0, u0);
        PcmOpen(d);
        AudPcmNow(s1, u1);
        if (d->handle != nullptr) {
            return true;
        }
        AUD_HAL_LOG(3, "try pcm_open [%s,%s] device[id:%x] error", d->pcmName, AudGetPcmDirectName(d->direction),
                    d->pcmDevID);
        if (attempt + 1 < kOpenTries) {
            AudHalSleepMs(AUD_PCM_RETRY_WAIT_MS);
        }
    }
    return false;
}

bool LibraryRuns(AudPcmDevInfo *d)
{
    // Missing ops or a missing running callback count as not running, which switches off both long
    // retries and filling.
    return d->downOps != nullptr && d->downOps->running != nullptr && d->downOps->running() && !AudHalStoppingAll();
}

bool StillWanted(AudPcmDevInfo *d)
{
    return d->wanted.load() != 0 && LibraryRuns(d);
}

// A device that drives the engine keeps its timer while it is closed.
bool KeepsClock(AudPcmDevInfo *d)
{
    // wanted is deliberately not part of this test: a driver device that was closed on request
    // still has to supply the engine's frames.
    return LibraryRuns(d) && d->downOps->drives != nullptr && d->downOps->drives(d->pcmDevID);
}

// A driver device closed: the timer keeps the engine's frames until the device is asked to open
// again (needReOpen) or the library stops.
void FillWhileClosed(AudPcmDevInfo *d, AudPcmFillClock *clock)
{
    clock->Start();
    AUD_HAL_LOG(2, "pcm device %s closed, a timer keeps the engine's frames until it opens again", d->pcmName);
    // The thread stays alive here with threadCreated at 1, so a later AudHalOpenPcmDev takes its
    // reopen path and ends this loop through needReOpen.
    while (d->needReOpen.load() == 0 && KeepsClock(d)) {
        // Polls once per frame, or every 8 ms while the frame length is still 0, which would
        // otherwise make this a busy loop.
        AudHalSleepMs(AudGetFrameLen() != 0 ? AudGetFrameLen() : 8u);
    }
}

// Waits up to ms while the device stays wanted; a reopen asked meanwhile (the monitor reporting
// the endpoint back) ends the wait at once.
void WaitWhileDown(AudPcmDevInfo *d, uint32_t ms)
{
    const int64_t end = AudHalMonotonicNs() + static_cast<int64_t>(ms) * 1000000LL;
    while (StillWanted(d) && d->needReOpen.load() == 0 && AudHalMonotonicNs() < end) {
        AudHalSleepMs(AudGetFrameLen() != 0 ? AudGetFrameLen() : 8u);
    }
}

// A device that is down and still wanted: opened again, soon and then at growing intervals,
// until it opens or is no longer wanted; the timer fills in for its clock meanwhile. Each step
// is logged once per time down.
bool OpenWhileDown(AudPcmDevInfo *d, AudPcmFillClock *clock, int64_t *s0, int64_t *u0, int64_t *s1, int64_t *u1)
{
    if (!StillWanted(d)) {
        return false;
    }
    clock->Start();
    AUD_HAL_LOG(2, "pcm device %s down, opening it again every %u ms at most%s", d->pcmName, AUD_PCM_DOWN_RETRY_MAX_MS,
                clock->Running() ? ", a timer keeps its frames" : "");
    uint32_t waitMs = AUD_PCM_DOWN_RETRY_FIRST_MS;
    for (uint32_t tries = 1;; ++tries) {
        // Cleared before the wait so that an old request does not cut it short. One that arrives
        // during the wait ends it and leads straight to the next PcmOpen.
        d->needReOpen.store(0);
        WaitWhileDown(d, waitMs);
        if (!StillWanted(d)) {
            AUD_HAL_LOG(1, "pcm device %s no longer wanted after %u tries", d->pcmName, tries);
            return false;
        }
        d->retryCount = tries;
        AudPcmNow(s0, u0);
        PcmOpen(d);
        AudPcmNow(s1, u1);
        if (d->handle != nullptr) {
            AUD_HAL_LOG(1, "pcm device %s back after %u tries", d->pcmName, tries);
            return true;
        }
        // Doubles up to the limit. If the first wait were 100 ms and the limit 1000, the waits
        // would run 100, 200, 400, 800, 1000, 1000.
        waitMs = waitMs * 2 < AUD_PCM_DOWN_RETRY_MAX_MS ? waitMs * 2 : AUD_PCM_DOWN_RETRY_MAX_MS;
    }
}

}  // namespace

// Each pass of the loop is one open cycle: open, run the data routine, close, then reopen, fill or
// leave. The record must stay valid until the thread has ended, as it is used up to the last call.
void *AudAdaptPcmTaskEntry(void *arg)
{
    auto *d = static_cast<AudPcmDevInfo *>(arg);
    d->threadCreated.store(1);
    d->reOpenCnt = 0;
    AudPcmThreadSchedule();
    (void)AudioSetTaskAffinityCpuCore(pthread_self(), d->taskAffinity);
    // The monitor may set the device's parameters at any time, under its mutex.
    uint32_t direction = 0;
    {
        DevLock lock(d);
        direction = d->direction;
    }
    char name[32] = {};
    AudioSetThreadName(name, sizeof(name), "%s%s", direction == AUD_PCM_DIRECT_OUT ||
                                                       direction == AUD_PCM_DIRECT_SOURCE_PLAY ? "AudPlay_" : "AudCap_",
                       d->pcmName);
    AudPcmFillClock clock(d);
    // Publishes the clock so that AudPcmFilling and AudPcmEndFill can reach it from the data
    // routine.
    d->fillIn = &clock;
    for (;;) {
        // This pass reads the current parameters when it opens, so it already satisfies any
        // request made before this point.
        d->needReOpen.store(0);
        ClearRunStatistics(d);
        d->retryCount = 0;
        int64_t s0 = 0, u0 = 0, s1 = 0, u1 = 0;
        // The long retry loop runs just when the quick attempts have all failed, and it gives up
        // at once for a device that is no longer wanted.
        bool opened = OpenWithRetries(d, &s0, &u0, &s1, &u1) || OpenWhileDown(d, &clock, &s0, &u0, &s1, &u1);
        bool closedWhileOpening = false;
        if (opened) {
            // A close that came while the device opened found nothing to stop: the device is
            // closed again here instead of playing on unwanted. The check and the running state
            // are one step under the device's mutex, so a later close finds the device to stop.
            LockDev(d);
            if (d->wanted.load() == 0 || AudHalStoppingAll()) {
                PcmBackendHandle *h = d->handle;
                // The handle leaves the record under the mutex before it is closed, so nobody who
                // takes the mutex afterwards can stop a closed handle.
                d->handle = nullptr;
                UnlockDev(d);
                AudioClose(h);
                AUD_HAL_LOG(1, "[%s] %s: closed while it opened", __func__, d->pcmName);
                opened = false;
                closedWhileOpening = true;
            } else {
                d->pcmOpenFlag.store(1);
                d->pcmStatus.store(AUD_PCM_STATUS_RUNNING);
                // Arms the single stop for this handle. Until here stopped may still be 1 from the
                // previous cycle, and a stop request would not reach the back end.
                d->stopped.store(0);
                UnlockDev(d);
            }
        }
        if (opened) {
            // The cost is in microseconds, and the second term may be negative: from 1 s 900000 us
            // to 2 s 100000 us gives 1000000 - 800000 = 200000.
            AUD_HAL_LOG(1, "[%s, %s] [card:%u, device: %u] cost time: %ld", d->pcmName, AudGetPcmDirectName(d->direction),
                        d->cardId, d->devicesId, static_cast<long>((s1 - s0) * 1000000 + (u1 - u0)));
            d->enaleTimeRecord.store(1);
            AUD_HAL_LOG(1, "[%s] %s: open pcm success!", __func__, d->pcmName);
            // Each open yields a new handle, so the callback is registered every time, with the
            // record as its user argument.
            AudioSetEventCb(d->handle, AudHalAioEventCb, d);
            AUD_HAL_LOG(1, "[%s] %s: proc data start...", __func__, d->pcmName);
            // The routine ends the timer once its first frame is taken; a device layer without
            // a HAL to fill in for has no timer running.
            if (d->procFunc != nullptr) {
                // Runs on this thread and its return ends the cycle, so the routine has to come
                // back when the device is stopped or asked to reopen.
                d->procFunc(d->pcmDevID);
            }
            AUD_HAL_LOG(1, "[%s] %s: proc data end...", __func__, d->pcmName);
            // A device left for a reopen keeps the engine's frames coming until it is back.
            if (d->needReOpen.load() != 0 && StillWanted(d)) {
                clock.Start();
            }
            LockDev(d);
            PcmBackendHandle *h = d->handle;
            // Cleared under the mutex and closed outside it: stop requests find null from here on
            // and need not wait for AudioClose.
            d->handle = nullptr;
            d->pcmOpenFlag.store(0);
            UnlockDev(d);
            AudPcmNow(&s0, &u0);
            AudioClose(h);
            AudPcmNow(&s1, &u1);
            AUD_HAL_LOG(1, "[%s] %s: audioClose finished, time:%ld.", __func__, d->pcmName,
                        static_cast<long>((s1 - s0) * 1000000 + (u1 - u0)));
        } else if (!closedWhileOpening) {
            AUD_HAL_LOG(3, "try pcm_open [%s,%s] device[id:%x] error", d->pcmName, AudGetPcmDirectName(d->direction),
                        d->pcmDevID);
            AudHalSleepMs(AUD_PCM_RETRY_WAIT_MS);
        }
        LockDev(d);
        if (d->needReOpen.load() == 0 && KeepsClock(d)) {
            // Filling can last as long as the device stays closed, and an opener needs this mutex
            // to set needReOpen. Holding it here would block the very request being waited for.
            UnlockDev(d);
            FillWhileClosed(d, &clock);
            LockDev(d);
        }
        // Testing needReOpen and clearing threadCreated form one step under the mutex. An opener
        // before it is seen here and gets another cycle; one after it finds 0 and creates a new
        // thread.
        if (d->needReOpen.load() == 0) {
            d->threadCreated.store(0);
            UnlockDev(d);
            break;
        }
        AUD_HAL_LOG(1, "[%s] %s: need Reopen...", __func__, d->pcmName);
        d->reOpenCnt++;
        UnlockDev(d);
    }
    clock.Stop();
    // The clock ceases to exist when this function returns, so it is stopped and the pointer
    // withdrawn first.
    d->fillIn = nullptr;
    AudPcmThreadEnded(d);
    return nullptr;
}

void AudHalAioEventCb(int32_t event, void *data, void *user)
{
    auto *d = static_cast<AudPcmDevInfo *>(user);
    if (data == nullptr || d == nullptr) {
        return;
    }
    AUD_HAL_LOG(1, "Receive ivoxel event data. from pcm:%s change.", d->pcmName);
    // Event 0 is the one that carries a changed configuration; other events are logged and
    // dropped.
    if (event != 0) {
        return;
    }
    PcmBackendConfig cfg;
    memcpy(&cfg, data, sizeof(cfg));  // the back end's handle begins with its configuration
    // Takes over the values the back end reports, so a later open asks for them directly. Name,
    // address and ids are left as configured.
    d->pcmCfg.channels = cfg.channels;
    d->pcmCfg.rate = cfg.rate;
    d->pcmCfg.period_size = cfg.periodSize;
    d->pcmCfg.period_count = cfg.periodCount;
    d->pcmCfg.format = cfg.format;
}

// Stores the event's parameters without reopening anything; the caller follows with
// AudHalOpenPcmDev to make them take effect. Start, stop, silence and avail_min keep their
// configured values.
void AudHalSetPcmDevParam(AudPcmDevInfo *device, const AudMonitEventInfo *deviceEvent, uint32_t direction)
{
    AudPcmDevInfo *targetPcmDevInfo = device;
    const AudMonitEventInfo *devInfo = deviceEvent;
    AUD_CHECK_PTR(targetPcmDevInfo, );
    AUD_CHECK_PTR(devInfo, );
    // The device thread reads these when it opens and at every frame: changed under its mutex.
    DevLock lock(device);
    device->direction = direction;
    device->deviceIsUsed = 1;
    device->enaleTimeRecord.store(1);
    const AudMonitPcmConfig &p = deviceEvent->pcmConfig;
    // Ids and format are taken independently, so an event with ids alone moves the device to
    // another card and keeps its format.
    if (deviceEvent->hasIds != 0) {
        device->cardId = p.card;
        device->devicesId = p.device;
        device->subDvcId = p.subDevice;
    }
    if (deviceEvent->hasRate == 0) {
        return;
    }
    // Rates from 1 to 7999 leave the stored format untouched. 0 passes on purpose: the caller uses
    // it to record the parameters of a device that has gone down.
    if (p.rate >= 1 && p.rate <= 7999) {
        return;
    }
    device->pcmCfg.channels = p.channels;
    device->pcmCfg.rate = p.rate;
    device->pcmCfg.period_size = p.period_size;
    device->pcmCfg.period_count = p.period_count;
    device->pcmCfg.format = p.format;
    device->pcmCfg.extra = p.extra;
    device->pcmCfg.mode = p.mode;
    if (CopyWide(device->pcmCfg.addr, p.addr, PCM_BACKEND_ADDR_LEN) != 0) {
        AUD_HAL_LOG(3, "pcmCfg.addr set err!!!");
    }
    if (CopyText(device->pcmCfg.name, p.name, sizeof(device->pcmCfg.name)) != 0) {
        AUD_HAL_LOG(3, "pcmCfg.name set err!!!");
    }
}

void AudHalPorcPcmSmapleChange(AudPcmDevInfo *device, const AudMonitEventInfo *deviceEvent)
{
    AUD_CHECK_PTR(device, );
    AUD_CHECK_PTR(deviceEvent, );
    uint32_t rate = deviceEvent->pcmConfig.rate;
    // The rate picks the action: 48000 stores the parameters and opens, 4000 closes and keeps the
    // record, and 0 closes and then stores the event's parameters.
    if (rate > 7999) {
        // Both parts matter: the same rate on a device that is not open still has to go on and
        // open it.
        if (rate == device->pcmCfg.rate && device->pcmOpenFlag.load() != 0) {
            AUD_HAL_LOG(1, "The sampling rate does not change.targ:%s config.rate:%d", device->pcmName,
                        static_cast<int>(device->pcmCfg.rate));
            return;
        }
        // Stored before the open is requested, because the device thread copies the parameters as
        // soon as it starts its next open.
        AudHalSetPcmDevParam(device, deviceEvent, deviceEvent->pcmConfig.direct);
        AUD_HAL_LOG(1, "port:%s pcm:%s rate Change, pcm[%u], cardid[%u], direct[%u], rate[%u]",
                    deviceEvent->pcmConfig.name, device->pcmName, device->pcmDevID, device->cardId, device->direction,
                    device->pcmCfg.rate);
        (void)AudHalOpenPcmDev(device);
        return;
    }
    AUD_HAL_LOG(1, "The sampling rate is %d. port: %s", static_cast<int>(rate), deviceEvent->pcmConfig.name);
    LockDev(device);
    // Stops whenever a handle is present, without asking pcmOpenFlag as AudHalClosePcmDev does.
    // The flags below are cleared under the same lock, so the thread sees the stop and the lost
    // wish together.
    if (device->stopped.exchange(1) == 0 && device->handle != nullptr) {
        AudioStop(device->handle);
    }
    device->needReOpen.store(0);
    device->wanted.store(0);
    device->pcmStatus.store(AUD_PCM_STATUS_CLOSED);
    UnlockDev(device);
    // Done after the mutex is released and the device is marked closed, so the new values wait in
    // the record for a later open.
    if (rate == 0) {
        AudHalSetPcmDevParam(device, deviceEvent, deviceEvent->pcmConfig.direct);
    }
}
