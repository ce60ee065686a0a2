// The screen capturer a screen capture node tries first: it follows one monitor through the
// damage-driven capture of the X11 capture layer (what changed since the last interval, and the
// pointer), keeps the monitor's picture in a persistent 32-bit desktop frame of which only the
// changed parts are copied, resends the last frame while the screen is still, climbs a recovery
// ladder that ends in a request to fall back to GDI capture, reports fast motion, and hands frames
// to the node on its "Dxgi_Send" worker.
#ifndef VLINK_SCREEN_CAPTURER_DXGI_H
#define VLINK_SCREEN_CAPTURER_DXGI_H

#include <atomic>
#include <deque>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

#include "desktop_frame.h"
#include "desktop_region.h"
#include "osv_handler.h"
#include "screen_session.h"
#include "vyra_video_vlink_screen_capturer_base.h"

// What a duplication says about the pointer; the capturer keeps its visibility.
struct VlinkMousePointer {
    uint8_t visible;
    int32_t x;
    int32_t y;
};

class DXGIScreenCapturer : public ScreenCapturer {
public:
    explicit DXGIScreenCapturer(uint32_t capturerId);
    ~DXGIScreenCapturer() override;

    int Init() override;
    int StartCapture() override;
    int StopCapture() override;
    int SetChangeToGDICallback(VlinkChangeToGdiCb cb) override;
    int ReleaseFrame(void *data) override;
    int HandleEncError(int error) override;
    int CapturePictureImp(TagVyraVideoSnapshotStorage storage) override;
    // Windows left black in the frames (the desktop's exclusion table holds them).
    void AddFilterWindow(unsigned count, const unsigned *windows) override;
    void DeleteFilterWindow(unsigned count, const unsigned *windows) override;
    int ScreenCaptureProcess() override;
    // Switching to the independent cursor early wipes the drawn pointer by a whole copy; later
    // the capture is set up again.
    int SetCaptureCursorParams(const VlinkMouseParam &param) override;

    // The cursor capturer's frame-mode callbacks.
    void OnMouseCursor(MouseCursor *cursor);
    void OnMouseCursorPosition(const DesktopVector &position);

    static uint32_t ConvertRotation(int32_t degrees);

    // For the tests.
    const VlinkRect &MonitorRect() const { return m_monitorRect; }
    uint32_t ScreenWidth() const { return m_screenWidth; }
    uint32_t ScreenHeight() const { return m_screenHeight; }
    uint32_t AcquireTimeouts() const { return m_acquireTimeoutCnt; }
    uint32_t Resets() const { return m_resets; }
    // The primary monitor is captured while the chosen second monitor is unplugged.
    bool CapturingStandIn() const { return m_portStandIn; }
    bool CursorAreaSaved() const { return m_cursorAreaSaved.load() != 0; }
    const DesktopRect &SavedCursorRect() const { return m_savedCursorRect; }
    bool FastMotionState() const { return m_fastMotionState != 0; }
    bool ReportedFastMotionState() const { return m_callBackedFastMotionState != 0; }
    // The fast-motion evaluation of one interval's change, as the copies feed it.
    void EvaluateMotion(uint32_t percent, bool regionValid)
    {
        m_updatedRegionValid = regionValid ? 1 : 0;
        DetectFastMotionState(percent);
    }

protected:
    // A frame is about to draw the pointer; the pointer's lock is not held yet. Tests change the
    // cursor mode here, as a control thread may at this moment.
    virtual void BeforeCursorDraw() {}

private:
    int CreateCapture();
    void ReleaseCapture();
    int ResetCapture();
    int GetDeviceInfo(unsigned port, VyraScrMonitor *chosen);
    int InitDuplicateOutput();
    int ProcessFrameDefault(const VyraScrDuplFrameInfo &info, bool sizeChanged);
    int HandleTimeoutDefault();
    /* How long an interval waits for the screen to change once the first look found nothing. */
    int32_t ChangeWaitMs() const;
    int SendBufferToNode(OsvGraphicBuffer *buffer, bool isResend);
    void HandOff(OsvGraphicBuffer *buffer, bool isResend, std::shared_ptr<DesktopFrame> hold);
    int CheckParamsChanged();
    int FallBackToGdi();
    void ReplaceSendHandler();
    OsvGraphicBuffer *MakeBuffer(bool repeat);
    int CapturePictureWhenHadInit(OsvGraphicBuffer *&buffer, std::unique_lock<std::recursive_mutex> &lock);
    int CapturePictureWhenNotInit(OsvGraphicBuffer *&buffer);
    uint8_t *GetTargetCapturePic(const TagVyraVideoSnapshotStorage &storage, OsvGraphicBuffer *buffer);

    int DetectUpdatedRegion(const VyraScrDuplFrameInfo &info);
    void CalculateUpdateRegion(uint32_t &area, uint32_t &count, DesktopRect &last);
    int CopyImageToStaging(const VyraScrDuplFrameInfo &info);
    int RegionUpdate(bool sizeChanged);
    int CopyFrameData(const VyraScrDuplFrameInfo &info, bool sizeChanged);
    void BlankExcludedWindows();
    int GetMouse(const VyraScrDuplFrameInfo *info, VlinkMousePointer *pointer);
    void CaptureAndBlendMouseCursor(std::shared_ptr<DesktopFrame> &frame, const VyraScrDuplFrameInfo &info);
    // Puts the pixels saved under the pointer drawn last back into the desktop frame.
    void RestoreCursorArea();
    void DetectFastMotionState(uint32_t percent);
    void UpdateFastMotionState(uint32_t targetLen);

    // The duplication: a connection of its own, used by whichever thread runs an interval.
    VyraScrSession *m_session = nullptr;
    VyraScrDupl *m_desktopDupl = nullptr;
    char m_monitorName[VYRA_SCR_NAME_MAX] = {};
    bool m_monitorPrimary = false;
    // The second monitor went while its capture ran: the primary stands in until it is back.
    bool m_portStandIn = false;
    VlinkRect m_monitorRect{};
    uint32_t m_screenWidth = 0;
    uint32_t m_screenHeight = 0;
    uint32_t m_frameWidth = 0;
    uint32_t m_frameHeight = 0;
    // The size as the send thread's statistics line reads it (the two above are the capture
    // thread's own).
    std::atomic<uint32_t> m_statWidth{0};
    std::atomic<uint32_t> m_statHeight{0};
    uint32_t m_lastFrameWidth = 0;
    uint32_t m_lastFrameHeight = 0;
    uint32_t m_frameBytes = 0;
    uint32_t m_rotation = 0;
    uint64_t m_setupTimeMs = 0;

    std::shared_ptr<DesktopFrame> m_desktopFrame;
    // Held by the send worker while the node reads a frame, and by the capture thread while it
    // writes the desktop frame: a frame is never read half rewritten. Never held while the send
    // worker is stopped.
    std::mutex m_deliverMutex;
    // Hand-offs posted to the send thread and not yet delivered.
    std::atomic<uint32_t> m_handOffsPending{0};
    OsvGraphicBufferInfo m_bufferInfo{};
    std::unique_ptr<Handler> m_sendHandler;
    std::thread m_thread;

    uint32_t m_acquireTimeoutCnt = 0;
    // The interval's first look found a change already there (it did not wait for it).
    bool m_changeWasWaiting = false;
    uint32_t m_acquireFailCnt = 0;
    std::atomic<uint32_t> m_sendCnt{0};
    std::atomic<uint32_t> m_resendCnt{0};
    std::atomic<uint32_t> m_sendFailCnt{0};
    std::atomic<uint64_t> m_lastStatTimeMs{0};
    uint32_t m_resets = 0;
    std::atomic<bool> m_resetting{false};
    std::atomic<bool> m_resetPending{false};
    std::atomic<bool> m_forceFullUpdate{false};
    uint8_t m_cursorVisible = 0;

    // The pointer drawn into the frame, and the frame's pixels it covers.
    VlinkMousePointer m_pointerInfo{};
    std::atomic<uint8_t> m_cursorIndependent{0};
    std::unique_ptr<MouseCursor> m_cursorShape;
    bool m_cursorChanged = false;
    DesktopVector m_cursorPosition;
    DesktopRect m_prevCursorRect;
    DesktopRect m_savedCursorRect;
    std::unique_ptr<uint8_t[]> m_savedCursorPixels;
    uint32_t m_savedCursorSize = 0;
    // Cleared by the control thread on a cursor-parameter change while the capture thread draws.
    std::atomic<uint8_t> m_cursorAreaSaved{0};
    // Held while a frame samples and draws the pointer, and while the cursor parameters change.
    std::mutex m_cursorMutex;

    // Update regions of the last image.
    DesktopRegion m_updatedRegion;
    uint8_t m_updatedRegionValid = 0;
    std::vector<VyraScrRect> m_dirtyRects;

    // Fast motion. Every interval adds one record and drops the oldest, and the scan walks them
    // all: kept in blocks, not one node each, so a still screen's interval allocates nothing.
    std::deque<uint32_t> m_recentChangeRecord;
    uint32_t m_bigChangeCnt = 0;
    uint32_t m_fastMotionRate = 0;
    uint32_t m_staticCnt = 0;
    uint32_t m_staticNum = 0;
    uint8_t m_fastMotionState = 0;
    uint8_t m_callBackedFastMotionState = 1;
    uint32_t m_screenChangedCnt = 0;

    std::vector<unsigned> m_filterWindows;
};

#endif
