// Sharing one application instead of the whole screen: the application-window source of the
// capture graph. Its capturer copies the shared window with the windows that belong to it (its
// dialogs, its title-less pop-ups and menus, every window of a presentation program) from the
// screen at a fixed rate, hatches in orange every part of that picture another application's
// window covers, draws the pointer and hands each packed 24-bit picture to the node, which turns
// it into I420 and sends it down the graph. Given the desktop window it shares the whole desktop.
//
// Windows are X window ids (they fit 32 bits); the desktop window is the root. The stacking walk,
// each window's process, owner, kind, class and title come from the X11 capture layer.
#ifndef VLINK_APP_CAPTURE_H
#define VLINK_APP_CAPTURE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_geometry.h"
#include "desktop_region.h"
#include "vyra_screencap.h"
#include "vyra_video_vlink_node.h"

using OsWindowId = uint32_t;

struct AppCaptureParam {
    uint32_t captureHwnd;              // the window to share; the desktop window shares the desktop
    std::vector<uint32_t> exceptHwnds; // never shared nor covering
    uint32_t uiFrameRate;
    uint32_t portId;                   // kept
    uint32_t imgNo;                    // stamped on every frame sent
    uint32_t viPort;                   // kept
};

// One picture: rows of B, G, R top row first, 3 x width bytes each; the capturer's until given
// back through ReleaseBuffer.
struct AppCaptureData {
    uint8_t *data;
    uint32_t size;   // bytes allocated
    uint32_t width;
    uint32_t height;
    uint32_t format; // always VLINK_FORMAT_BGR24 (15)
};

struct ShareWndInfo {
    OsWindowId hwnd;
    DesktopRect rect; // on the screen
};

struct CoverWndInfo {
    OsWindowId hwnd;
    bool isShareWnd;  // one of the shared windows
    DesktopRect rect; // its part inside the capture rectangle, in that rectangle's coordinates
};

class AppScreenCaptureBase {
public:
    virtual ~AppScreenCaptureBase() = default;
    virtual int Init(std::function<int(AppCaptureData *)> callback) = 0;
    virtual int StartCapture(const AppCaptureParam &param) = 0;
    virtual int StopCapture() = 0;
    virtual void ReleaseBuffer(void *data) = 0;
};

std::unique_ptr<AppScreenCaptureBase> CreateAppScreenCapturer(unsigned uniqueId);

// ---- The window rules, over one walk of the top-level windows (topmost first) ----

// Same process (a known one) and no title.
bool IsShareWindowMenu(const VyraScrWindow &window, int32_t pid);
// Owned by `owner`.
bool IsShareWndChildWnd(const VyraScrWindow &window, OsWindowId owner);
// Same process while the shared program's class names a presentation program.
bool IsShareWndFullScreen(const VyraScrWindow &window, const std::string &className, int32_t pid);
bool IsShareWnd(const VyraScrWindow &window, OsWindowId target, int32_t pid, const std::string &className);
bool IsExceptWindow(OsWindowId window, const std::vector<OsWindowId> &exceptWnds);
bool IsShouldShareWnd(OsWindowId window, const std::vector<ShareWndInfo> &list);
void AddToVector(std::vector<OsWindowId> &list, OsWindowId window);
// The window's outer rectangle (its frame bounds) on the screen.
DesktopRect GetWndRect(const VyraScrWindow &window);
// Wider than the desktop: the left edge moves so that the right edge stays; taller: the bottom
// moves up.
void LimitLessThanDesktopRect(DesktopRect &rect, const DesktopRect &desktop);
// The union of the listed windows' rectangles (stored back into the list), a rectangle with a
// negative left or top joining only an empty union, limited to the desktop.
void CalcCombineRect(DesktopRect &out, std::vector<ShareWndInfo> &list, const DesktopRect &desktop);

// The orange of the covered parts, on a white ground: diagonal lines rising to the right, every
// eighth diagonal, fixed to the picture's origin.
constexpr uint8_t kHatchB = 0;
constexpr uint8_t kHatchG = 128;
constexpr uint8_t kHatchR = 255;
inline bool HatchLineAt(int32_t x, int32_t y)
{
    return ((x + y) & 7) == 7;
}

class AppScreenCapture : public AppScreenCaptureBase {
public:
    explicit AppScreenCapture(unsigned uniqueId);
    ~AppScreenCapture() override;
    AppScreenCapture(const AppScreenCapture &) = delete;
    AppScreenCapture &operator=(const AppScreenCapture &) = delete;

    int Init(std::function<int(AppCaptureData *)> callback) override;
    int StartCapture(const AppCaptureParam &param) override;
    int StopCapture() override;
    void ReleaseBuffer(void *data) override;

    // One frame, as a tick of the capture thread makes it (for the tests and the benchmark, with
    // the capture thread not running).
    int CaptureScreenFun();
    // The capture rectangle and picture size of the last frame.
    const DesktopRect &CaptureRect() const { return m_captureRect; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    const std::vector<OsWindowId> &ExceptWindows() const { return m_exceptWnds; }
    const std::string &ImageFileName() const { return m_imageFileName; }

private:
    int InitResolution();
    int InitMemDC();
    int SetCaptureHwnd(OsWindowId hwnd);
    void GetExceptionWnd();
    bool WalkWindows();
    void CalculateScreenshotArea(std::vector<ShareWndInfo> &list);
    void CreateShadowRgn(std::vector<CoverWndInfo> &covers);
    void CollectCoveredWindows(const std::vector<ShareWndInfo> &list, std::vector<CoverWndInfo> &covers);
    bool CopyToBitmap(const DesktopRect &screenRect);
    void FillShadow();
    void DrawCursor();
    void RestoreUnderCursor();
    int ReadCaptureData(uint8_t *out);
    void AppCaptureThreadFunc();

    unsigned m_uniqueId;
    VyraScrSession *m_session = nullptr;
    std::vector<OsWindowId> m_exceptWnds;
    int32_t m_pid = 0;
    // The memory bitmap: 32-bit pixels of the desktop's size, made once; what a frame does not
    // redraw keeps what it held.
    std::vector<uint8_t> m_bitmap;
    int32_t m_bitmapWidth = 0;
    int32_t m_bitmapHeight = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_shadowMade = false;
    DesktopRegion m_shadow;
    DesktopRect m_desktopRect;
    DesktopRect m_desktopWndRect;
    DesktopRect m_captureRect;
    DesktopRect m_initCaptureRect;
    std::string m_imageFileName;
    OsWindowId m_captureHwnd = 0;
    OsWindowId m_desktopHwnd = 0;
    AppCaptureParam m_captureParam{};
    std::atomic<uint8_t> m_running{0};
    std::thread m_thread;
    bool m_inited = false;
    std::function<int(AppCaptureData *)> m_callback;
    // One walk of the top-level windows per frame.
    std::vector<VyraScrWindow> m_windows;
    uint32_t m_walked = 0;
    // The pointer drawn into the bitmap and the pixels it covered, put back once the picture is read.
    std::vector<uint32_t> m_cursorPixels;
    std::vector<uint8_t> m_underCursor;
    DesktopRect m_cursorRect;
    bool m_cursorFailed = false;
};

class AppScreenCaptureNode : public VideoVlinkNode {
public:
    static constexpr uint32_t kTypeTag = 0x41505043u; // "APPC"

    explicit AppScreenCaptureNode(unsigned uniqueId);
    ~AppScreenCaptureNode() override;

    int StartProcess() override;
    int StopProcess() override;
    void ReleaseFrame(OsvGraphicBuffer *buffer) override;
    int CheckParam(const AppCaptureParam &param);
    virtual int SetParam(const AppCaptureParam &param);
    int SendEncFrame(AppCaptureData *data);

    bool IsOpen();

private:
    std::recursive_mutex m_nodeMutex;
    AppCaptureParam m_param{};
    std::atomic<uint32_t> m_sendImgNo{0};
    std::unique_ptr<AppScreenCaptureBase> m_capture;
    bool m_isOpen = false;
};

#endif
