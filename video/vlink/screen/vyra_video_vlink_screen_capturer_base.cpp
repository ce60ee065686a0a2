#include "vyra_video_vlink_screen_capturer_base.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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
    m_nextDeadlineNs = static_cast<long double>(VlinkNowNs()) + m_frameIntervalUs * 1000;
    while (m_running.load()) {
        if (m_paused.load()) {
            VlinkSleepMs(3);
            continue;
        }
        int rc = 0;
        {
            // A snapshot on another thread waits for the frame in progress.
            std::lock_guard<std::recursive_mutex> lock(m_frameMutex);
            rc = ScreenCaptureProcess();
        }
        if (rc != 0) {
            VLINK_ERR_TRACE("Capturer[%u] ScreenCaptureProcess failed!", m_capturerId);
        }
        const long double now = static_cast<long double>(VlinkNowNs());
        const long double remainingUs = (m_nextDeadlineNs - now) / 1000;
        // The sleeps are whole milliseconds rounded down, so a frame may start up to 1 ms before
        // its deadline; a frame quicker than that finds more than an interval left without being
        // ahead of the schedule, and resynchronising then would send the next frame at once.
        const long double aheadLimitUs = m_frameIntervalUs + 1000;
        if (remainingUs < -m_frameIntervalUs || remainingUs > aheadLimitUs) {
            m_nextDeadlineNs = now;  // resynchronised: no catching up
        } else if (remainingUs > 0) {
            const long double ms = std::min<long double>(remainingUs / 1000, 1000);
            VlinkSleepMs(static_cast<uint32_t>(ms));
        }
        m_nextDeadlineNs += m_frameIntervalUs * 1000;
        const uint32_t next = RateOf(m_paramMutex, m_captureParam);
        if (next != rate && next != 0) {
            rate = next;
            m_frameIntervalUs = 1000000.0L / rate + 4;
            VLINK_INFO("Capturer[%u] framerate change, frameRate[%u]", m_capturerId, rate);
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
