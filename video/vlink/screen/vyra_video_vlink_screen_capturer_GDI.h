// The screen capturer that works on every desktop, and the one a screen capture node falls back
// to: it picks a monitor by screen port, copies it each frame into packed 24-bit rows written
// bottom-up (the layout every consumer of its frames expects), blackens excluded windows, draws
// the cursor unless it travels separately, and hands the frame to the node. It also makes
// snapshot pictures.
#ifndef VLINK_SCREEN_CAPTURER_GDI_H
#define VLINK_SCREEN_CAPTURER_GDI_H

#include <set>
#include <thread>
#include <vector>

#include "screen_session.h"
#include "vyra_video_vlink_screen_capturer_base.h"

struct MonitorInfo {
    uint32_t handle;        // index in the desktop's monitor list
    char deviceName[32];    // the monitor's name
    char deviceId[128];
    VlinkRect monitorRect;
    bool primary;
    bool inactiveVirtual;   // our virtual display, listed but not shown
    int32_t rotation;
};

class GDIScreenCapturer : public ScreenCapturer {
public:
    explicit GDIScreenCapturer(uint32_t capturerId);
    ~GDIScreenCapturer() override;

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

    // Destination width: the nearest multiple of 16, a remainder of 8 rounding down.
    static uint32_t AlignWidth(uint32_t width) { return (width + 7) / 16 * 16; }

    // For the tests.
    const MonitorInfo &ChosenMonitor() const { return m_monitor; }
    uint32_t DstWidth() const { return m_dstWidth; }
    uint32_t DstHeight() const { return m_dstHeight; }
    uint32_t ResetCount() const { return m_resets; }

private:
    int CreateCapture();
    int GetDeviceInfo();
    int InitCapture();
    int ResetCapture();
    int CheckParamsChanged();
    int CopyMonitor(bool checked);
    uint8_t *GetTargetCapturePic(const TagVyraVideoSnapshotStorage &storage, OsvGraphicBuffer *frame);
    int GetAllDisplayRotations() const;
    bool ReadMonitor(MonitorInfo *current);

    VyraScrSession *m_session = nullptr;
    char m_deviceName[32] = {};
    std::vector<MonitorInfo> m_monitorList;
    MonitorInfo m_monitor{};
    uint32_t m_displayWidth = 0;
    uint32_t m_displayHeight = 0;
    int32_t m_displayX = 0;
    int32_t m_displayY = 0;
    uint32_t m_dstWidth = 0;
    uint32_t m_dstHeight = 0;
    std::vector<uint8_t> m_frameBuffer;
    uint32_t m_videoFrameSize = 0;
    std::vector<uint32_t> m_cursorPixels;
    std::thread m_thread;
    std::set<unsigned> m_filterWindows;
    uint32_t m_resets = 0;
    // The last monitor check passed and nothing was set up since: the next check may ride with
    // the copy.
    bool m_monitorChecked = false;
};

#endif
