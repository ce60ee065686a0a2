#include "vyra_video_vlink_screen_capturer_base.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture_pacer.h"
#include "vlink_clock.h"
#include "vlink_log.h"
#include "vyra_desktop.h"
#include "vyra_os_queue.h"

namespace {

uint32_t RateOf(std::mutex &mutex, const ViDevInfo &param)
{
    std::lock_guard<std::mutex> lock(mutex);
    return param.dstFrameRate;
}

// When the capture thread's next picture may start. A picture of the screen as it is (a capture
// that does not wait for changes) keeps to a grid of one interval. Pictures taken on a change do
// not keep to a grid: a grid takes a change at the start of the next interval once the
// interval's picture has gone (a change held up puts two into one interval), and a screen that
// changes at the frame rate then stays behind by that part of an interval for as long as it
// moves. They follow the screen's own phase under two allowances instead: one picture per 15/16
// of an interval, up to one interval ahead, and one per interval over time, up to one interval
// ahead, so a picture that fell behind catches up within a few pictures while the frame rate
// stays the ceiling: any stretch of time holds at most one picture more than the rate carries.
// A repeat spends neither: the change after it is taken when it comes. A change that was
// already waiting when its interval began has no phase of the screen's to follow (a screen drawn
// faster than the rate always has one waiting): the next picture then starts a whole interval
// after this one began, so such a screen's pictures keep an interval apart.
class PictureSchedule {
public:
    // Longer than the snapshot's wait between its tries for the frame lock.
    static constexpr long double kSnapshotGapNs = 5000000;

    PictureSchedule(long double nowNs, long double intervalNs)
        : intervalNs_(intervalNs), catchUpDueNs_(nowNs + intervalNs), dueNs_(nowNs + intervalNs),
          repeatNs_(nowNs + intervalNs), nextStartNs_(nowNs)
    {
    }

    void Sent(ScreenCapturer::IntervalPicture kind, long double startNs, long double nowNs, bool snapshotWaits = false)
    {
        if (kind == ScreenCapturer::IntervalPicture::kRepeat) {
            repeatNs_ = std::max(repeatNs_, nowNs) + intervalNs_;
            // The next interval goes straight into its wait for a change, which is the thread's
            // one sleep of a still screen's interval. That wait holds the frame lock: a snapshot
            // trying for it meanwhile gets a gap without it.
            if (snapshotWaits) {
                nextStartNs_ = std::max(nextStartNs_, nowNs + kSnapshotGapNs);
            }
        } else {
            dueNs_ = std::max(dueNs_, nowNs) + intervalNs_;
            // The last picture goes out again once the next change is half an interval late: a
            // screen that changes at the frame rate brings no repeats between its pictures.
            repeatNs_ = nowNs + intervalNs_ * 3 / 2;
            if (kind == ScreenCapturer::IntervalPicture::kChange || kind == ScreenCapturer::IntervalPicture::kHeldChange) {
                catchUpDueNs_ = std::max(catchUpDueNs_, nowNs) + intervalNs_ * 15 / 16;
                nextStartNs_ = std::max(catchUpDueNs_ - intervalNs_, dueNs_ - intervalNs_);
                if (kind == ScreenCapturer::IntervalPicture::kHeldChange) {
                    nextStartNs_ = std::max(nextStartNs_, startNs + intervalNs_);
                }
            } else {
                catchUpDueNs_ = dueNs_;
                nextStartNs_ = dueNs_ - intervalNs_;
            }
        }
        // A clock that went back leaves no schedule far ahead.
        if (nextStartNs_ - nowNs > 2 * intervalNs_ || repeatNs_ - nowNs > 2 * intervalNs_) {
            *this = PictureSchedule(nowNs, intervalNs_);
        }
    }
    long double NextStart() const { return nextStartNs_; }
    long double RepeatDeadline() const { return repeatNs_; }

private:
    long double intervalNs_;
    long double catchUpDueNs_;
    long double dueNs_;
    long double repeatNs_;
    long double nextStartNs_;
};

}  // namespace

ScreenCapturer::ScreenCapturer(uint32_t capturerId)
    : m_capturerId(capturerId), m_cursor(new (std::nothrow) CursorCapturer(-1))
{
}

ScreenCapturer::~ScreenCapturer() = default;

int ScreenCapturer::SetCaptureParams(const ViDevInfo &param)
{
    if (param.dstFrameRate == 0 || param.width == 0 || param.height == 0) {
        VLINK_ERR_TRACE("Invalid param for screen capture!");
        return 1;
    }
    std::lock_guard<std::mutex> lock(m_paramMutex);
    m_captureParam = param;
    return 0;
}

int ScreenCapturer::GetCaptureParams(ViDevInfo &param)
{
    std::lock_guard<std::mutex> lock(m_paramMutex);
    param = m_captureParam;
    return 0;
}

int ScreenCapturer::SetCaptureScreenPort(unsigned port)
{
    uint32_t ext = 0;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        ext = m_captureParam.extInputId;
    }
    if (ext != 0) {
        VLINK_INFO("modify screen capture port[%u] to extInputId[%d]", port, static_cast<int>(ext));
        port = ext;
    }
    VLINK_INFO("change screen capture port[%u]", port);
    if (port != m_screenPort) {
        VLINK_INFO("change screen capture port [%u] -> [%u]", m_screenPort, port);
        m_screenPort = port;
        m_portChanged.store(true);
    }
    return 0;
}

int ScreenCapturer::SetEncodeResolution(uint32_t width, uint32_t height)
{
    if (!m_cursor) {
        return 1;
    }
    return m_cursor->SetEncodeResolution(width, height);
}

int ScreenCapturer::SetCaptureCursorParams(const VlinkMouseParam &param)
{
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        m_cursorParam = param;
    }
    if (!m_cursor) {
        VLINK_ERR_TRACE("cursor is nullptr");
        return 1;
    }
    if (m_cursor->SetCaptureParams(param) != 0) {
        VLINK_ERR_TRACE("Capturer[%u] SetCaptureCursorParams failed!", m_capturerId);
        return 1;
    }
    return 0;
}

int ScreenCapturer::GetCaptureCursorParams(VlinkMouseParam &param)
{
    std::lock_guard<std::mutex> lock(m_paramMutex);
    param = m_cursorParam;
    return 0;
}

int ScreenCapturer::SetSendFrameCallback(VlinkSendFrameCb cb)
{
    if (!cb) {
        VLINK_ERR_TRACE("SetSendFrameCallback failed, cb is nullptr!");
        return 1;
    }
    // Set before StartCapture; only a snapshot swaps it later, under the frame mutex.
    m_sendFrameCb = std::move(cb);
    return 0;
}

void ScreenCapturer::RegisterViMotionCallback(VlinkMotionCb cb)
{
    m_motionCb = std::move(cb);
}

void ScreenCapturer::CallViMotionCallback(VyraVideoVlinkViMotionState state)
{
    if (m_motionCb) {
        m_motionCb(state);
    }
}

void ScreenCapturer::SetSystemAwayMode(uint32_t mode)
{
    // The desktop is kept awake (display and system) while a capture runs.
    if (mode == OS_VLINK_SYSTEM_AWAYMODE_REQUIRED) {
        VyraDeskKeepAwake(1, "screen capture");
        VLINK_INFO("change to SYSTEM_AWAYMODE_REQUIRED State");
    } else if (mode == OS_VLINK_SYSTEM_AWAYMODE_CANCELED) {
        VyraDeskKeepAwake(0, "screen capture");
        VLINK_INFO("change to SYSTEM_AWAYMODE_CANCELED State");
    }
}

int ScreenCapturer::ScreenCaptureThreadFunc()
{
    VlinkRaiseCaptureThreadPriority();
    // The system shortens the name to 15 characters ("ScreenCapSendBu").
    pthread_setname_np(pthread_self(), std::string("ScreenCapSendBufferToEnc").substr(0, 15).c_str());
    uint32_t rate = RateOf(m_paramMutex, m_captureParam);
    if (rate == 0) {
        VLINK_ERR_TRACE("dstFrameRate is 0, stop screen capturing");
        return -1;
    }
    SetSystemAwayMode(OS_VLINK_SYSTEM_AWAYMODE_REQUIRED);
    VLINK_INFO("SendThreadFunc m_captureParam.dstFrameRate: %u", rate);
    m_frameIntervalUs = 1000000.0L / rate + 4;
    PictureSchedule schedule(static_cast<long double>(VlinkNowNs()), m_frameIntervalUs * 1000);
    m_nextDeadlineNs = schedule.RepeatDeadline();
    while (m_running.load()) {
        if (m_paused.load()) {
            VlinkSleepMs(3);
            continue;
        }
        int rc = 0;
        m_intervalPicture = IntervalPicture::kFresh;
        const long double startNs = static_cast<long double>(VlinkNowNs());
        {
            // A snapshot on another thread waits for the frame in progress.
            std::lock_guard<std::recursive_mutex> lock(m_frameMutex);
            rc = ScreenCaptureProcess();
        }
        if (rc != 0) {
            VLINK_ERR_TRACE("Capturer[%u] ScreenCaptureProcess failed!", m_capturerId);
        }
        schedule.Sent(m_intervalPicture, startNs, static_cast<long double>(VlinkNowNs()), m_snapshotsWaiting.load() > 0);
        m_nextDeadlineNs = schedule.RepeatDeadline();
        // The sleeps are whole milliseconds, rounded up: a picture starts at most 1 ms after its
        // allowance lets it, never before (an early start would find its allowance a fraction
        // of a millisecond short and run again at once).
        const long double waitUs = (schedule.NextStart() - static_cast<long double>(VlinkNowNs())) / 1000;
        if (waitUs > 0) {
            VlinkSleepMs(static_cast<uint32_t>(std::ceil(std::min<long double>(waitUs / 1000, 1000))));
        }
        const uint32_t next = RateOf(m_paramMutex, m_captureParam);
        if (next != rate && next != 0) {
            rate = next;
            m_frameIntervalUs = 1000000.0L / rate + 4;
            VLINK_INFO("Capturer[%u] framerate change, frameRate[%u]", m_capturerId, rate);
            schedule = PictureSchedule(static_cast<long double>(VlinkNowNs()), m_frameIntervalUs * 1000);
            m_nextDeadlineNs = schedule.RepeatDeadline();
        }
    }
    SetSystemAwayMode(OS_VLINK_SYSTEM_AWAYMODE_CANCELED);
    return 0;
}

int ScreenCapturer::WritePicureToQueue(const uint8_t *picture, uint32_t length,
                                       const TagVyraVideoSnapshotStorage &storage)
{
    if (picture == nullptr) {
        VLINK_ERR_TRACE("input null");
        return 1;
    }
    QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(storage.queId, 0);
    if (buf == nullptr || buf->data == nullptr) {
        VLINK_ERR_TRACE("QueueBuffer is nullptr");
        if (buf != nullptr) {
            OsShmAdvancedMemFreeBuffer(buf);
        }
        return 1;
    }
    const uint32_t header = sizeof(VyraVideoImgHeaderWire);
    if (buf->len < header || length > buf->len - header) {
        VLINK_ERR_TRACE("memcpy failed, buffLen[%u], memLen[%u]", buf->len, length);
        OsShmAdvancedMemFreeBuffer(buf);
        return 1;
    }
    // The header crosses to another process: the address slot stays 0, the strides unwritten.
    VyraVideoImgHeaderWire wire;
    memcpy(&wire, buf->data, header);
    wire.length = length;
    wire.width = storage.width;
    wire.height = storage.height;
    wire.imgFormat = VYRA_VIDEO_RAW_ARGB;
    wire.inUse = 1;
    wire.valid = 1;
    wire.size = length;
    wire.dataAddr = 0;
    memcpy(buf->data, &wire, header);
    memcpy(buf->data + header, picture, length);
    buf->len = length + header;
    QueueBuffer *list[1] = {buf};
    if (OsShmAdvancedWriteBulkQueue(storage.queId, list, 1) != 0) {
        VLINK_ERR_TRACE("OsShmAdvancedWriteBulkQueue fail");
        OsShmAdvancedMemFreeBuffer(buf);
        return 1;
    }
    return 0;
}
