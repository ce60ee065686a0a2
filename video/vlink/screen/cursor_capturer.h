// The cursor of a screen source: sampled once per captured frame for the desktop-duplication
// capturer to draw (frame mode), or sent as 28-byte records by a thread of its own at the cursor
// rate (independent mode). A pointer that stands still costs that thread nothing but a
// keep-alive record a second: it waits for the pointer to move or change its shape.
#ifndef VLINK_CURSOR_CAPTURER_H
#define VLINK_CURSOR_CAPTURER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "mouse_cursor.h"
#include "screen_session.h"
#include "vlink_records.h"

// The monitor rectangle in desktop coordinates.
struct VlinkRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// One sample of the system cursor: its state, the shape's handle (the X cursor serial) and the
// pointer position.
struct VlinkCursorInfo {
    int32_t flags;  // VYRA_SCR_CURSOR_*
    uint32_t handle;
    int32_t x;
    int32_t y;
    int32_t monochrome;
};

class CursorCapturer {
public:
    // The handle that stands for the standard arrow (no X cursor serial is this value).
    static constexpr uint32_t kArrowHandle = 0xFFFFFFFFu;
    static constexpr int kHoldOffSamples = 40;
    static constexpr uint32_t kTransparentCheckEvery = 64;
    // After a second of identical records (the receiver has the still pointer even if a few were
    // lost) the thread waits for the pointer to change, in slices of kStillSliceMs (a stop, and a
    // warp of the pointer, which sends no notice, are seen within one), and sends the same record
    // again after kStillSlices of them.
    static constexpr int32_t kStillSliceMs = 100;
    static constexpr uint32_t kStillSlices = 10;
    // After this many keep-alives in a row (the pointer still for as many seconds) the wait is
    // one wait to the next keep-alive, with a look for warps at its end: a still screen's cursor
    // thread then wakes twice a second instead of twenty times. A stop ends that wait at once.
    static constexpr uint32_t kQuickStillWaits = 10;

    explicit CursorCapturer(int unused);
    virtual ~CursorCapturer();
    CursorCapturer(const CursorCapturer &) = delete;
    CursorCapturer &operator=(const CursorCapturer &) = delete;

    int SetCaptureParams(const VlinkMouseParam &param);
    int StartCapture();
    int StopCapture();
    int SetPosOffset(const VlinkRect &rect);
    int SetScreenCapResolution(uint32_t width, uint32_t height, uint32_t rotation);
    int SetEncodeResolution(uint32_t width, uint32_t height);
    int SetFrameCursorState(bool notVisible);
    int SetD3DCapture(bool d3d);
    bool IsD3DCapture() const { return d3d_.load(); }
    void RegisterCursorFunc(std::function<void(MouseCursor *)> onShape,
                            std::function<void(const DesktopVector &)> onPosition);
    int Capture(unsigned noScale);
    void PrintCursorInfo();

    int ChangeCursorCoordinate(VlinkCursorInfo &info, unsigned noScale);
    int CaptureForIndependent(VlinkCursorInfo &info);
    int ProcessTransparent(VlinkCursorInfo &info, VlinkCursorSendData &data);
    // Whether the current monochrome cursor's mask shows nothing.
    bool AllCursorTransparent(VlinkCursorInfo &info);
    int CursorCaptureThreadFunc();

    // For the tests.
    uint32_t AllCount() const { return all_; }
    uint32_t SendCount() const { return send_; }
    uint32_t HideCount() const { return hide_; }
    uint32_t OutScreenCount() const { return outScreen_; }
    uint32_t StillWaitCount() const { return stillWaits_; }
    // Before StartCapture: the keep-alives before the wait becomes one wait (kQuickStillWaits).
    void SetQuickStillWaitsForTest(uint32_t n) { quickStillWaits_ = n; }
    bool IsRunning() const { return running_.load() != 0; }

private:
    VlinkMouseParam Params() const;
    VlinkRect Offset() const;
    VyraScrSession *Session();
    void DropSession();
    bool Sample(VlinkCursorInfo &info);
    // In the cursor thread, after a tick: true when it waited for a still pointer to change.
    bool WaitWhileStill();
    MouseCursor *BuildShape(uint32_t handle, uint32_t *usedHandle);
    static MouseCursor *MakeCursor(const uint32_t *pixels, int width, int height, const DesktopVector &hotspot);

    std::atomic<uint8_t> running_{0};
    std::thread thread_;
    int wakeFd_ = -1;  // written by StopCapture: ends the thread's wait for a still pointer
    mutable std::mutex offsetMutex_;  // the capturer sets it while the cursor thread samples
    VlinkRect posOffset_{};
    VyraScrSession *session_ = nullptr;
    mutable std::mutex paramMutex_;
    VlinkMouseParam cursorParam_{};
    int unused_;
    std::atomic<uint32_t> screenCapWidth_{0};
    std::atomic<uint32_t> screenCapHeight_{0};
    std::atomic<uint32_t> encodeWidth_{0};
    std::atomic<uint32_t> encodeHeight_{0};
    uint8_t isOutScreen_ = 0;
    std::atomic<uint8_t> frameCursorState_{0};
    uint32_t skipCount_ = 0;
    struct {
        bool seen = false;
        bool still = false;
        int32_t x = 0;
        int32_t y = 0;
        int countdown = 0;
    } suppressHold_;
    uint32_t transparentCheckCount_ = 0;
    VlinkCursorSendData lastRecord_{};
    int32_t sampledX_ = 0;  // the pointer position of the last sample, as the server gave it
    int32_t sampledY_ = 0;
    uint32_t sameRecords_ = 0;              // records in a row equal to lastRecord_
    VyraScrSession *watchedSession_ = nullptr;  // the session the pointer watch was asked on
    bool watchRefused_ = false;
    std::atomic<uint32_t> stillWaits_{0};
    uint32_t quickStillWaits_ = kQuickStillWaits;
    std::vector<uint32_t> maskBuffer_;
    std::atomic<uint32_t> rotation_{0};
    VlinkCursorInfo lastCursorInfo_{};
    std::function<void(MouseCursor *)> onCursorShape_;
    std::function<void(const DesktopVector &)> onCursorPosition_;
    std::atomic<uint32_t> all_{0};
    std::atomic<uint32_t> send_{0};
    std::atomic<uint32_t> hide_{0};
    std::atomic<uint32_t> outScreen_{0};
    std::atomic<bool> d3d_{false};
};

#endif
