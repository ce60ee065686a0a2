#include "vyra_video_vlink_app_capture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "capture_pacer.h"
#include "mouse_cursor.h"
#include "screen_session.h"
#include "vlink_log.h"
#include "vyra_os_thread.h"
#include "vyra_video_adapt_common.h"

namespace {

constexpr uint32_t kPictureFormat = VLINK_FORMAT_BGR24;
constexpr size_t kMaxWindows = 1024;
constexpr size_t kClassNameMax = 255;
constexpr uint32_t kMaxCursorPixels = 256 * 256;

// Literals of another desktop's shell, kept: no window of this desktop carries them.
const char kCoreWindowClass[] = "Windows.UI.Core.CoreWindow";
const char kFrameWindowClass[] = "ApplicationFrameWindow";
const char kShellTitle[] = "Program Manager";
const char kSystemDimClass[] = "shell_systemdim";
const char kSystemDialogClass[] = "shell_systemdialog";

std::string Lower(const char *text)
{
    std::string s(text, strnlen(text, kClassNameMax));
    for (char &c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

const void *AsPointer(OsWindowId id)
{
    return reinterpret_cast<const void *>(static_cast<uintptr_t>(id));
}

} // namespace

// ---- Window rules --------------------------------------------------------------------------------

bool IsShareWindowMenu(const VyraScrWindow &window, int32_t pid)
{
    return pid != 0 && window.pid == pid && window.title[0] == '\0';
}

bool IsShareWndChildWnd(const VyraScrWindow &window, OsWindowId owner)
{
    return owner != 0 && window.owner == owner;
}

bool IsShareWndFullScreen(const VyraScrWindow &window, const std::string &className, int32_t pid)
{
    if (pid == 0 || window.pid != pid) {
        return false;
    }
    return className.find("powerpnt") != std::string::npos || className.find("powerpoint") != std::string::npos;
}

bool IsShareWnd(const VyraScrWindow &window, OsWindowId target, int32_t pid, const std::string &className)
{
    return IsShareWindowMenu(window, pid) || IsShareWndChildWnd(window, target) ||
           IsShareWndFullScreen(window, className, pid);
}

bool IsExceptWindow(OsWindowId window, const std::vector<OsWindowId> &exceptWnds)
{
    return std::find(exceptWnds.begin(), exceptWnds.end(), window) != exceptWnds.end();
}

bool IsShouldShareWnd(OsWindowId window, const std::vector<ShareWndInfo> &list)
{
    return std::any_of(list.begin(), list.end(), [&](const ShareWndInfo &i) { return i.hwnd == window; });
}

void AddToVector(std::vector<OsWindowId> &list, OsWindowId window)
{
    if (!IsExceptWindow(window, list)) {
        list.push_back(window);
    }
}

DesktopRect GetWndRect(const VyraScrWindow &window)
{
    // Bounded far beyond any screen, so that no later sum or difference of rectangles overflows
    // whatever a window record holds.
    static constexpr int64_t kLimit = int64_t{1} << 24;
    auto bound = [](int64_t v) { return static_cast<int32_t>(std::min(std::max(v, -kLimit), kLimit)); };
    const int64_t left = window.x;
    const int64_t top = window.y;
    return DesktopRect(bound(left), bound(top), bound(left + std::max<int64_t>(window.width, 0)),
                       bound(top + std::max<int64_t>(window.height, 0)));
}

void LimitLessThanDesktopRect(DesktopRect &rect, const DesktopRect &desktop)
{
    if (rect.width() > desktop.width()) {
        rect.left = rect.right - desktop.width();
    }
    if (rect.height() > desktop.height()) {
        rect.bottom = rect.top + desktop.height();
    }
}

void CalcCombineRect(DesktopRect &out, std::vector<ShareWndInfo> &list, const DesktopRect &desktop)
{
    DesktopRect combined;
    for (ShareWndInfo &info : list) {
        if (combined.IsEmpty()) {
            combined = info.rect;
        } else if (info.rect.left >= 0 && info.rect.top >= 0) {
            combined.UnionWith(info.rect);
        }
    }
    LimitLessThanDesktopRect(combined, desktop);
    out = combined;
}

// ---- Capturer ------------------------------------------------------------------------------------

std::unique_ptr<AppScreenCaptureBase> CreateAppScreenCapturer(unsigned uniqueId)
{
    return std::unique_ptr<AppScreenCaptureBase>(new (std::nothrow) AppScreenCapture(uniqueId));
}

AppScreenCapture::AppScreenCapture(unsigned uniqueId) : m_uniqueId(uniqueId)
{
    // The desktop is reached through the capturer's own connection, which the capture thread
    // alone uses while it runs.
    m_session = VlinkScreenOpenSession();
    m_desktopHwnd = VyraScrRootWindow(m_session);
}

AppScreenCapture::~AppScreenCapture()
{
    (void)StopCapture();
    VlinkScreenCloseSession(m_session);
}

int AppScreenCapture::InitResolution()
{
    if (m_desktopHwnd == 0) {
        VLINK_ERR_TRACE("m_desktopHwnd is nullptr");
        return 1;
    }
    VyraScrWindow root{};
    if (VyraScrGetWindow(m_session, m_desktopHwnd, &root) != VYRA_SCR_OK) {
        root = VyraScrWindow{};
    }
    m_desktopRect = DesktopRect(0, 0, root.width, root.height);
    m_desktopWndRect = GetWndRect(root);
    m_captureRect = m_desktopWndRect.width() < m_desktopRect.width() ? m_desktopRect : m_desktopWndRect;
    m_width = m_captureRect.width() & ~15;
    m_height = m_captureRect.height() & ~1;
    m_initCaptureRect = m_captureRect;
    if (m_captureRect.IsEmpty()) {
        VLINK_ERR_TRACE("Get Rect failed. return W:%d, H:%d", m_captureRect.width(), m_captureRect.height());
        return 1;
    }
    VLINK_INFO("Init width[%d], height[%d]", m_width, m_height);
    return 0;
}

int AppScreenCapture::InitMemDC()
{
    if (m_session == nullptr) {
        VLINK_ERR_TRACE("CreateDC failed, last error:%ld", static_cast<long>(VYRA_SCR_ERR_DISPLAY));
        return 1;
    }
    m_bitmapWidth = m_desktopRect.width();
    m_bitmapHeight = m_desktopRect.height();
    const size_t bytes = static_cast<size_t>(m_bitmapWidth) * static_cast<size_t>(m_bitmapHeight) * 4;
    try {
        m_bitmap.assign(bytes, 0);
        m_windows.resize(kMaxWindows);
        m_cursorPixels.resize(kMaxCursorPixels);
    } catch (const std::bad_alloc &) {
        VLINK_ERR_TRACE("CreateCompatibleBitmap failed, last error:%ld", static_cast<long>(VYRA_SCR_ERR_MEMORY));
        return 1;
    }
    return 0;
}

int AppScreenCapture::Init(std::function<int(AppCaptureData *)> callback)
{
    if (m_inited) {
        VLINK_INFO("has init");
        return 0;
    }
    m_callback = std::move(callback);
    if (InitResolution() != 0) {
        VLINK_ERR_TRACE("InitResolution fail");
        return 1;
    }
    if (InitMemDC() != 0) {
        VLINK_ERR_TRACE("InitMemDC fail");
        return 1;
    }
    m_inited = true;
    return 0;
}

int AppScreenCapture::SetCaptureHwnd(OsWindowId hwnd)
{
    VLINK_INFO("desktopHwnd %p, captureHwnd %p", AsPointer(m_desktopHwnd), AsPointer(hwnd));
    m_captureHwnd = hwnd;
    if (hwnd == m_desktopHwnd && hwnd != 0) {
        VLINK_INFO("Capture desktop");
        // The whole desktop as set up, whatever window an earlier start shared.
        m_captureRect = m_initCaptureRect;
        m_width = m_captureRect.width() & ~15;
        m_height = m_captureRect.height() & ~1;
        return 0;
    }
    if (hwnd == 0) {
        return 1;
    }
    VyraScrWindow window{};
    m_pid = 0;
    m_imageFileName.clear();
    if (VyraScrGetWindow(m_session, hwnd, &window) == VYRA_SCR_OK) {
        m_pid = window.pid;
        m_imageFileName = Lower(window.className);
    } else {
        VLINK_ERR_TRACE("window %p cannot be read", AsPointer(hwnd));
    }
    if (VyraScrActivateWindow(m_session, hwnd) != VYRA_SCR_OK) {
        VLINK_ERR_TRACE("window %p cannot be brought forward", AsPointer(hwnd));
    }
    return 0;
}

bool AppScreenCapture::WalkWindows()
{
    uint32_t count = 0;
    const bool ok = !m_windows.empty() && VyraScrGetWindows(m_session, m_windows.data(),
                                                            static_cast<uint32_t>(m_windows.size()), &count) ==
                                              VYRA_SCR_OK;
    // A failed walk lists nothing: the shared window alone is captured, nothing hatched.
    m_walked = ok ? count : 0;
    return ok;
}

void AppScreenCapture::GetExceptionWnd()
{
    if (!WalkWindows()) {
        return;
    }
    for (uint32_t i = 0; i < m_walked; ++i) {
        const VyraScrWindow &w = m_windows[i];
        if (w.id == m_captureHwnd || w.viewable == 0 || w.toolWindow != 0 || w.owner != 0) {
            continue;
        }
        if (w.width <= 0 || w.height <= 0) {
            VLINK_INFO("Window's size is 0");
            continue;
        }
        if (std::strstr(w.className, kCoreWindowClass) != nullptr) {
            VLINK_INFO("Windows.UI.Core.CoreWindow hwnd is %d", static_cast<int>(w.id));
            AddToVector(m_exceptWnds, w.id);
        } else if (w.title[0] == '\0' && std::strstr(w.className, kFrameWindowClass) != nullptr) {
            VLINK_INFO("ApplicationFrameWindow hwnd is %d", static_cast<int>(w.id));
            AddToVector(m_exceptWnds, w.id);
        }
    }
}

int AppScreenCapture::StartCapture(const AppCaptureParam &param)
{
    if (m_running.load() != 0) {
        VLINK_INFO("App Capture [%u] is running", m_uniqueId);
        return 0;
    }
    if (!m_inited) {
        VLINK_ERR_TRACE("App Capture [%u] is not initialised", m_uniqueId);
        return 1;
    }
    if (SetCaptureHwnd(param.captureHwnd) != 0) {
        VLINK_ERR_TRACE("SetCaptureHwnd fail!");
        return 1;
    }
    for (uint32_t w : param.exceptHwnds) {
        AddToVector(m_exceptWnds, w);
    }
    GetExceptionWnd();
    if (param.uiFrameRate == 0) {
        VLINK_ERR_TRACE("Invalid frame rate. uiFrameRate[%u]", param.uiFrameRate);
        return 1;
    }
    m_captureParam = param;
    m_running.store(1);
    m_thread = std::thread(&AppScreenCapture::AppCaptureThreadFunc, this);
    VLINK_INFO("App Capture [%u] start success", m_uniqueId);
    return 0;
}

int AppScreenCapture::StopCapture()
{
    if (m_running.load() == 0 && !m_thread.joinable()) {
        VLINK_INFO("App Capture [%u] is stopped already", m_uniqueId);
        return 0;
    }
    m_running.store(0);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    VLINK_INFO("Thirdparty Capture Stop");
    return 0;
}

void AppScreenCapture::ReleaseBuffer(void *data)
{
    delete[] static_cast<uint8_t *>(data);
}

void AppScreenCapture::CalculateScreenshotArea(std::vector<ShareWndInfo> &list)
{
    list.clear();
    ShareWndInfo shared{m_captureHwnd, DesktopRect()};
    bool found = false;
    for (uint32_t i = 0; i < m_walked && !found; ++i) {
        if (m_windows[i].id == m_captureHwnd) {
            shared.rect = GetWndRect(m_windows[i]);
            found = true;
        }
    }
    VyraScrWindow own{};
    if (!found && VyraScrGetWindow(m_session, m_captureHwnd, &own) == VYRA_SCR_OK) {
        shared.rect = GetWndRect(own);
    }
    list.push_back(shared);
    for (uint32_t i = 0; i < m_walked; ++i) {
        const VyraScrWindow &w = m_windows[i];
        if (w.viewable == 0) {
            continue;
        }
        if (w.id == m_captureHwnd) {
            break; // only windows above the shared one count
        }
        if (IsExceptWindow(w.id, m_exceptWnds)) {
            continue;
        }
        if (IsShareWnd(w, m_captureHwnd, m_pid, m_imageFileName)) {
            list.push_back({w.id, GetWndRect(w)});
        }
    }
}

void AppScreenCapture::CollectCoveredWindows(const std::vector<ShareWndInfo> &list, std::vector<CoverWndInfo> &covers)
{
    covers.clear();
    const DesktopRect frame(0, 0, m_captureRect.width(), m_captureRect.height());
    for (uint32_t i = 0; i < m_walked; ++i) {
        const VyraScrWindow &w = m_windows[i];
        // A window without pixels hides nothing; neither does the desktop's own window.
        if (w.viewable == 0 || w.inputOnly != 0) {
            continue;
        }
        if (w.id == m_captureHwnd) {
            break;
        }
        if (std::strcmp(w.title, kShellTitle) == 0 || w.desktop != 0 || IsExceptWindow(w.id, m_exceptWnds)) {
            continue;
        }
        DesktopRect r = GetWndRect(w);
        r.Translate(-m_captureRect.left, -m_captureRect.top);
        r.IntersectWith(frame);
        if (!r.IsEmpty()) {
            covers.push_back({w.id, IsShouldShareWnd(w.id, list), r});
        }
    }
}

void AppScreenCapture::CreateShadowRgn(std::vector<CoverWndInfo> &covers)
{
    if (!m_shadowMade) {
        m_shadow.Clear();
        m_shadowMade = true;
    }
    // From the lowest (just above the shared window) to the topmost.
    for (auto it = covers.rbegin(); it != covers.rend(); ++it) {
        if (it->isShareWnd) {
            m_shadow.Subtract(it->rect);
            continue;
        }
        const VyraScrWindow *w = nullptr;
        for (uint32_t i = 0; i < m_walked; ++i) {
            if (m_windows[i].id == it->hwnd) {
                w = &m_windows[i];
                break;
            }
        }
        const bool dimmer = w != nullptr && w->modal != 0 &&
                            (std::strcmp(w->className, kSystemDimClass) == 0 ||
                             std::strcmp(w->className, kSystemDialogClass) == 0);
        if (!dimmer) {
            m_shadow.AddRect(it->rect);
        }
    }
}

// Copies the screen's rectangle into the bitmap at its place relative to the capture rectangle;
// the parts outside the screen or the bitmap are left alone.
bool AppScreenCapture::CopyToBitmap(const DesktopRect &screenRect)
{
    DesktopRect src = screenRect;
    src.IntersectWith(m_desktopRect);
    DesktopRect dst = src;
    dst.Translate(-m_captureRect.left, -m_captureRect.top);
    dst.IntersectWith(DesktopRect(0, 0, m_bitmapWidth, m_bitmapHeight));
    if (dst.IsEmpty()) {
        return true;
    }
    src = dst;
    src.Translate(m_captureRect.left, m_captureRect.top);
    uint8_t *pixels = nullptr;
    int32_t stride = 0;
    if (VyraScrCopy(m_session, src.left, src.top, src.width(), src.height(), &pixels, &stride, nullptr) != VYRA_SCR_OK) {
        return false;
    }
    const size_t bitmapStride = static_cast<size_t>(m_bitmapWidth) * 4;
    for (int32_t row = 0; row < dst.height(); ++row) {
        std::memcpy(m_bitmap.data() + (static_cast<size_t>(dst.top + row)) * bitmapStride + static_cast<size_t>(dst.left) * 4,
                    pixels + static_cast<size_t>(row) * static_cast<size_t>(stride), static_cast<size_t>(dst.width()) * 4);
    }
    return true;
}

void AppScreenCapture::FillShadow()
{
    const size_t bitmapStride = static_cast<size_t>(m_bitmapWidth) * 4;
    for (DesktopRegion::Iterator it(m_shadow); !it.IsAtEnd(); it.Advance()) {
        DesktopRect r = it.rect();
        r.IntersectWith(DesktopRect(0, 0, m_bitmapWidth, m_bitmapHeight));
        if (r.IsEmpty()) {
            continue;
        }
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t *row = m_bitmap.data() + static_cast<size_t>(y) * bitmapStride;
            // White ground, then every eighth pixel of the row on a line.
            std::memset(row + static_cast<size_t>(r.left) * 4, 255, static_cast<size_t>(r.width()) * 4);
            int32_t x = r.left + ((7 - ((r.left + y) & 7)) & 7);
            for (; x < r.right; x += 8) {
                uint8_t *p = row + static_cast<size_t>(x) * 4;
                p[0] = kHatchB;
                p[1] = kHatchG;
                p[2] = kHatchR;
            }
        }
    }
    m_shadow.Clear();
}

void AppScreenCapture::DrawCursor()
{
    m_cursorRect = DesktopRect();
    VyraScrCursorInfo info{};
    if (VyraScrGetCursor(m_session, &info, m_cursorPixels.data(), static_cast<uint32_t>(m_cursorPixels.size())) !=
        VYRA_SCR_OK) {
        VLINK_ERR_TRACE("GetCursorInfo failed last error:%ld", 0L);
        return;
    }
    // A hidden pointer is no picture to draw: said once when it goes, not every frame.
    const bool drawable = info.flags == VYRA_SCR_CURSOR_SHOWING && info.monochrome == 0 &&
                          static_cast<uint64_t>(info.width) * info.height <= m_cursorPixels.size();
    if (!drawable) {
        if (!m_cursorFailed) {
            VLINK_ERR_TRACE("DrawIconEx failed last error:%ld", 0L);
            m_cursorFailed = true;
        }
        return;
    }
    m_cursorFailed = false;
    const int32_t x = info.x - info.xhot - m_captureRect.left;
    const int32_t y = info.y - info.yhot - m_captureRect.top;
    DesktopRect r = DesktopRect::MakeXYWH(x, y, static_cast<int32_t>(info.width), static_cast<int32_t>(info.height));
    r.IntersectWith(DesktopRect(0, 0, m_width, m_height));
    if (r.IsEmpty()) {
        return;
    }
    // What the pointer covers goes back after the picture is read: the bitmap keeps no pointer
    // for the parts a later frame does not redraw.
    const size_t bitmapStride = static_cast<size_t>(m_bitmapWidth) * 4;
    m_underCursor.resize(static_cast<size_t>(r.width()) * static_cast<size_t>(r.height()) * 4);
    for (int32_t row = 0; row < r.height(); ++row) {
        std::memcpy(m_underCursor.data() + static_cast<size_t>(row) * static_cast<size_t>(r.width()) * 4,
                    m_bitmap.data() + static_cast<size_t>(r.top + row) * bitmapStride + static_cast<size_t>(r.left) * 4,
                    static_cast<size_t>(r.width()) * 4);
    }
    m_cursorRect = r;
    BlendCursorClipped(m_bitmap.data(), static_cast<int>(bitmapStride), m_width, m_height, m_cursorPixels.data(),
                       static_cast<int>(info.width), static_cast<int>(info.height), x, y);
}

void AppScreenCapture::RestoreUnderCursor()
{
    const DesktopRect r = m_cursorRect;
    const size_t bitmapStride = static_cast<size_t>(m_bitmapWidth) * 4;
    for (int32_t row = 0; row < r.height(); ++row) {
        std::memcpy(m_bitmap.data() + static_cast<size_t>(r.top + row) * bitmapStride + static_cast<size_t>(r.left) * 4,
                    m_underCursor.data() + static_cast<size_t>(row) * static_cast<size_t>(r.width()) * 4,
                    static_cast<size_t>(r.width()) * 4);
    }
    m_cursorRect = DesktopRect();
}

int AppScreenCapture::ReadCaptureData(uint8_t *out)
{
    if (m_width <= 0 || m_height <= 0) {
        VLINK_ERR_TRACE("GetDIBits failed. result:%d, pass to tup bitmap WH:%ld:%ld, nWH:%d:%d", 0,
                        static_cast<long>(m_bitmapWidth), static_cast<long>(m_bitmapHeight), m_width, m_height);
        return 1;
    }
    // Rows top first: the conversion's bottom-up order read from the last destination row up.
    const int32_t dstStride = m_width * 3;
    VyraScrBgraToBgr24BottomUp(m_bitmap.data(), m_bitmapWidth * 4, out + static_cast<size_t>(m_height - 1) * dstStride,
                               -dstStride, m_width, m_height);
    return 0;
}

int AppScreenCapture::CaptureScreenFun()
{
    if (m_captureHwnd == 0) {
        VLINK_ERR_TRACE("m_captureHwnd is nullptr");
        return 1;
    }
    if (m_captureHwnd != m_desktopHwnd) {
        (void)WalkWindows();
        std::vector<ShareWndInfo> list;
        CalculateScreenshotArea(list);
        CalcCombineRect(m_captureRect, list, m_desktopRect);
        m_width = m_captureRect.width() & ~15;
        m_height = m_captureRect.height() & ~1;
        std::vector<CoverWndInfo> covers;
        CollectCoveredWindows(list, covers);
        CreateShadowRgn(covers);
        // The screen as it shows now, each listed window's part of it into the bitmap.
        for (const ShareWndInfo &info : list) {
            if (!CopyToBitmap(info.rect)) {
                VLINK_ERR_TRACE("BitBlt failed.");
            }
        }
        FillShadow();
    } else if (!CopyToBitmap(DesktopRect::MakeXYWH(m_captureRect.left, m_captureRect.top, m_width, m_height))) {
        VLINK_ERR_TRACE("BitBlt failed.");
        return 1;
    }
    DrawCursor();
    const uint32_t rows = (static_cast<uint32_t>(std::max(m_height, 0)) + 15u) & ~15u;
    const uint32_t size = rows * static_cast<uint32_t>(std::max(m_width, 0)) * 3u;
    auto *buffer = new (std::nothrow) uint8_t[size > 0 ? size : 1];
    if (buffer == nullptr || ReadCaptureData(buffer) != 0) {
        delete[] buffer;
        RestoreUnderCursor();
        return 1;
    }
    RestoreUnderCursor();
    AppCaptureData data{buffer, size, static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height), kPictureFormat};
    if (!m_callback) {
        delete[] buffer;
        return 0;
    }
    (void)m_callback(&data);
    return 0;
}

void AppScreenCapture::AppCaptureThreadFunc()
{
    VlinkRaiseCaptureThreadPriority();
    OsPthreadSetName("AppCaptureToEnc");
    const uint32_t rate = m_captureParam.uiFrameRate;
    VLINK_INFO("SendThreadFunc m_captureParam.dstFrameRate: %d intervalNs:%d", static_cast<int>(rate),
               static_cast<int>(1000000000u / rate));
    VlinkRunPacedLoop(m_running, [rate] { return rate; },
                      [this] {
                          if (CaptureScreenFun() != 0) {
                              VLINK_ERR("App Capturer[%u] CaptureScreenFun failed!", m_uniqueId);
                          }
                      });
}

// ---- Node ----------------------------------------------------------------------------------------

AppScreenCaptureNode::AppScreenCaptureNode(unsigned uniqueId) : VideoVlinkNode(uniqueId, MPP_DEV_APP_CAPTURE)
{
    m_nodeName = "SCREEN_" + std::to_string(uniqueId);
}

AppScreenCaptureNode::~AppScreenCaptureNode()
{
    if (m_isOpen) {
        VLINK_ERR_TRACE("AppScreenCaptureNode: m_nodeId[%u] is no closed", m_nodeId);
        (void)AppScreenCaptureNode::StopProcess();
    }
    // A stop refused while the node fed two others leaves the capture running: no frame may come
    // from it once the node is going.
    if (m_capture) {
        (void)m_capture->StopCapture();
    }
    // Frames still queued in the pool come back through ReleaseFrame while the node is whole.
    DealTaskHandler(true);
    m_capture.reset();
}

int AppScreenCaptureNode::CheckParam(const AppCaptureParam &param)
{
    if (param.captureHwnd == 0) {
        VLINK_ERR_TRACE("captureHwnd is nullptr.");
        return 1;
    }
    if (param.uiFrameRate == 0) {
        VLINK_ERR_TRACE("uiFrameRate is not legal.");
        return 1;
    }
    return 0;
}

int AppScreenCaptureNode::SetParam(const AppCaptureParam &param)
{
    if (CheckParam(param) != 0) {
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    m_param = param;
    VLINK_INFO("AppScreenCaptureNode::SetParam success, fps[%u]", param.uiFrameRate);
    return 0;
}

bool AppScreenCaptureNode::IsOpen()
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    return m_isOpen;
}

int AppScreenCaptureNode::StartProcess()
{
    int ret = VideoVlinkNode::StartProcess();
    if (ret != 0) {
        VLINK_ERR_TRACE("[%s] StartProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    if (m_isOpen) {
        VLINK_INFO("m_nodeId[%u] is already opened", m_nodeId);
        return 0;
    }
    m_capture.reset();
    m_capture = CreateAppScreenCapturer(m_nodeId);
    if (!m_capture) {
        VLINK_ERR_TRACE("[%s] Create capturer failed!", m_nodeName.c_str());
        return 1;
    }
    if (m_capture->Init([this](AppCaptureData *data) { return SendEncFrame(data); }) != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] App Screen Init failed!", m_nodeId);
        return 1;
    }
    m_sendImgNo.store(m_param.imgNo);
    if (m_capture->StartCapture(m_param) != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] StartCapture failed!", m_nodeId);
        return 1;
    }
    m_isOpen = true;
    VLINK_INFO("AppScreenCaptureNode::StartProcess success");
    return 0;
}

int AppScreenCaptureNode::StopProcess()
{
    int ret = VideoVlinkNode::StopProcess();
    if (ret != 0) {
        VLINK_ERR_TRACE("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    if (!m_isOpen) {
        VLINK_INFO("m_nodeId[%u] already closed", m_nodeId);
        return 0;
    }
    if (CopyNextConnectList().size() >= 2) {
        VLINK_INFO("m_nodeId[%u] is attach to another node", m_nodeId);
        return 0;
    }
    if (m_capture->StopCapture() != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] Screen Capturer stop failed!", m_nodeId);
        return 1;
    }
    m_isOpen = false;
    VLINK_INFO("AppScreenCaptureNode::close success");
    return 0;
}

int AppScreenCaptureNode::SendEncFrame(AppCaptureData *data)
{
    if (data == nullptr || data->data == nullptr) {
        VLINK_ERR_TRACE("frame is null");
        return 1;
    }
    auto *picture = new (std::nothrow) OsvGraphicBuffer(data->data, data->size);
    auto *i420 = new (std::nothrow) OsvGraphicBuffer(data->width, data->height, VLINK_FORMAT_I420, false, false);
    if (picture == nullptr || i420 == nullptr || !i420->IsAllocSuccess()) {
        VLINK_ERR_TRACE("create OsvGraphicBuffer fail!");
        delete i420;
        delete picture;
        m_capture->ReleaseBuffer(data->data);
        return 1;
    }
    OsvGraphicBufferInfo info{};
    info.width = data->width;
    info.height = data->height;
    info.stride[0] = data->width * 3;
    info.size = data->size;
    info.format = kPictureFormat;
    info.rotation = 0;
    int ret = picture->SetImageInfo(info);
    if (ret == 0) {
        ret = ConvertToI420(picture, i420);
    }
    m_capture->ReleaseBuffer(data->data);
    delete picture;
    if (ret != 0) {
        delete i420;
        VLINK_ERR_TRACE("Conver srcImg to I420 failed!");
        return 1;
    }
    i420->SetSrcImgNo(m_sendImgNo.load());
    // The node's own reference through the hand-off: a frame no next node takes comes back
    // through ReleaseFrame and is deleted there.
    i420->SetReleaseTarget(shared_from_this());
    i420->IncreaseRef();
    (void)SendBuffer(i420);
    i420->DecreaseRef();
    return 0;
}

void AppScreenCaptureNode::ReleaseFrame(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR_TRACE("buffer is nullptr");
        return;
    }
    delete buffer;
}
