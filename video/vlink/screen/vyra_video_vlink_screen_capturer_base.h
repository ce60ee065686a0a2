// The screen capturer a screen capture node owns: capture parameters, screen port, cursor
// parameters and the node's callbacks; the paced capture thread that runs the derived class once
// per frame; the writer of snapshot pictures into a shared-memory queue.
#ifndef VLINK_SCREEN_CAPTURER_BASE_H
#define VLINK_SCREEN_CAPTURER_BASE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "cursor_capturer.h"
#include "osv_graphic_buffer.h"
#include "virtual_vi_node.h"
#include "vlink_records.h"

// What a capturer tells its node about the motion on the screen.
enum VyraVideoVlinkViMotionState : uint32_t {
    VYRA_VIDEO_VI_MOTION_STILL = 0,
    VYRA_VIDEO_VI_MOTION_FAST = 1,
};

// Values of SetSystemAwayMode.
enum OS_VLINK_SYSTEM_AWAYMODE : uint32_t {
    OS_VLINK_SYSTEM_AWAYMODE_REQUIRED = 0,
    OS_VLINK_SYSTEM_AWAYMODE_CANCELED = 1,
};

using VlinkSendFrameCb = std::function<int(OsvGraphicBuffer *)>;
using VlinkChangeToGdiCb = std::function<int(bool)>;
using VlinkMotionCb = std::function<void(VyraVideoVlinkViMotionState)>;

class ScreenCapturer {
public:
    explicit ScreenCapturer(uint32_t capturerId);
    virtual ~ScreenCapturer();
    ScreenCapturer(const ScreenCapturer &) = delete;
    ScreenCapturer &operator=(const ScreenCapturer &) = delete;

    virtual int Init() = 0;
    virtual int StartCapture() = 0;
    virtual int StopCapture() = 0;
    virtual int SetCaptureParams(const ViDevInfo &param);
    virtual int GetCaptureParams(ViDevInfo &param);
    virtual int SetCaptureCursorParams(const VlinkMouseParam &param);
    virtual int SetChangeToGDICallback(VlinkChangeToGdiCb cb) = 0;
    virtual void RegisterViMotionCallback(VlinkMotionCb cb);
    virtual int ReleaseFrame(void *data) = 0;
    virtual int HandleEncError(int error) = 0;
    virtual int CapturePictureImp(TagVyraVideoSnapshotStorage storage) = 0;
    virtual void AddFilterWindow(unsigned count, const unsigned *windows) = 0;
    virtual void DeleteFilterWindow(unsigned count, const unsigned *windows) = 0;
    virtual int ScreenCaptureProcess() = 0;

    int SetCaptureScreenPort(unsigned port);
    int SetEncodeResolution(uint32_t width, uint32_t height);
    int GetCaptureCursorParams(VlinkMouseParam &param);
    int SetSendFrameCallback(VlinkSendFrameCb cb);
    void CallViMotionCallback(VyraVideoVlinkViMotionState state);
    void SetSystemAwayMode(uint32_t mode);
    int ScreenCaptureThreadFunc();
    int WritePicureToQueue(const uint8_t *picture, uint32_t length, const TagVyraVideoSnapshotStorage &storage);

    // What an interval of the capture thread sent: a picture of the screen as it is, one taken
    // on a change of the screen that came while the interval waited for it, one taken on a
    // change that was already waiting when the interval began (the schedule held it, not the
    // screen), or the last picture again.
    enum class IntervalPicture { kFresh, kChange, kHeldChange, kRepeat };

    uint32_t CapturerId() const { return m_capturerId; }
    unsigned ScreenPort() const { return m_screenPort; }
    CursorCapturer *Cursor() const { return m_cursor.get(); }
    bool IsRunning() const { return m_running.load(); }

protected:
    uint32_t m_capturerId;
    bool m_inited = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_portChanged{false};
    ViDevInfo m_captureParam{};
    VlinkSendFrameCb m_sendFrameCb;
    VlinkChangeToGdiCb m_changeToGDICb;
    VlinkMotionCb m_motionCb;
    unsigned m_screenPort = 0;
    std::atomic<bool> m_paused{false};
    VlinkMouseParam m_cursorParam{};
    std::unique_ptr<CursorCapturer> m_cursor;
    std::recursive_mutex m_frameMutex;
    // Snapshots trying for the frame lock now: only then does the capture thread leave a gap
    // without the lock after a repeat (its wait for a change holds the lock).
    std::atomic<int> m_snapshotsWaiting{0};
    long double m_frameIntervalUs = 0;
    // Where the interval's wait for a change ends and the last picture goes out again.
    long double m_nextDeadlineNs = 0;
    // What the interval just ended sent, set by ScreenCaptureProcess.
    IntervalPicture m_intervalPicture = IntervalPicture::kFresh;
    // The capture thread reads the rate while the owner may set new parameters.
    std::mutex m_paramMutex;
};

#endif
