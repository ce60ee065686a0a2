/*
 * Turns one monitor of an X desktop into a stream of BGR24 frames. CreateCapture opens the
 * session, lists the monitors, lets GetDeviceInfo choose one by screen port and has InitCapture
 * size the frame buffer. The base class's thread then calls ScreenCaptureProcess for each picture,
 * which confirms the monitor is unchanged, copies it through CopyMonitor and passes a new frame to
 * the send callback. A lost session clears m_inited, so the next picture starts again from Init.
 * Snapshots run the same process on the caller's thread, with the callback swapped while the frame
 * mutex is held.
 */
#include "vyra_video_vlink_screen_capturer_GDI.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "mouse_cursor.h"
#include "vlink_clock.h"
#include "vlink_log.h"
#include "vyra_desktop.h"
#include "vyra_video_adapt_common.h"

namespace {

// A name cut to its fixed field (the monitor records keep their widths; RandR names may be longer).
template <size_t N>
void CopyName(char (&dst)[N], const char *src)
{
    // The search stops at N - 1 characters, which leaves room for the terminator: a 40-character
    // name in a 32-byte field keeps its first 31.
    const size_t n = strnlen(src, N - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// GetDeviceInfo also uses these port values as indexes into its table of log texts, so the values
// and that table's order must change together.
constexpr uint32_t kPortPrimary = 0;
constexpr uint32_t kPortSecond = 1;
constexpr uint32_t kPortVirtual = 2;
constexpr uint32_t kPortTypeC = 3;
// Both ids are looked for anywhere inside a monitor's deviceId, not compared with the whole of it.
const char kVirtualId[] = "APP0001";
const char kTypeCId[] = "QVC2735";

}  // namespace

GDIScreenCapturer::GDIScreenCapturer(uint32_t capturerId) : ScreenCapturer(capturerId) {}

GDIScreenCapturer::~GDIScreenCapturer()
{
    // The thread uses the session, so it has to be joined before the session is closed. The flag
    // is cleared first, as the loop ends only when it reads false. Joining here, not in the base
    // destructor, keeps this class's ScreenCaptureProcess callable until the thread is done.
    if (m_thread.joinable()) {
        m_running.store(false);
        m_thread.join();
    }
    VlinkScreenCloseSession(m_session);
}

namespace {

// The cursor to draw into a copy: its image, size and top-left relative to the copied rectangle.
struct CursorDraw {
    // Borrowed from m_cursorPixels, so valid only until that vector is resized for the next frame.
    // Null means there is no cursor to draw.
    const uint32_t *pixels;
    int width;
    int height;
    int x;
    int y;
    int copyWidth;
};

// Draws the part of the cursor that falls into one band of rows. A cursor at y 100 and 32 high
// meets the band of rows 64 to 127 at y 36, where its last 4 rows are clipped; the band starting
// at 128 gets it at y -28 and draws those 4.
void DrawCursorBand(void *user, uint8_t *pixels, int32_t stride, int32_t first, int32_t rows)
{
    const auto *c = static_cast<const CursorDraw *>(user);
    if (c->y + c->height <= first || c->y >= first + rows) {
        return;
    }
    BlendCursorClipped(pixels, stride, c->copyWidth, rows, c->pixels, c->width, c->height, c->x, c->y - first);
}

}  // namespace

// m_inited is set only after the whole setup succeeded, so after a failure the next picture or
// snapshot tries again.
int GDIScreenCapturer::Init()
{
    if (m_inited) {
        VLINK_INFO("Screen Capturer [%u] has been inited!", m_capturerId);
        return 0;
    }
    if (CreateCapture() != 0) {
        VLINK_ERR_TRACE("Capturer[%u] CreateCapture failed!", m_capturerId);
        return 1;
    }
    m_inited = true;
    return 0;
}

int GDIScreenCapturer::CreateCapture()
{
    m_monitorChecked = false;
    // A live session is kept across resets; only one whose server no longer answers is replaced.
    // The pointer is nulled so that the block below opens a new one.
    if (m_session != nullptr && VyraScrAlive(m_session) == 0) {
        VlinkScreenCloseSession(m_session);
        m_session = nullptr;
    }
    if (m_session == nullptr) {
        m_session = VlinkScreenOpenSession();
        if (m_session == nullptr) {
            return 1;
        }
    }
    m_monitorList.clear();
    VyraScrMonitor list[VYRA_SCR_MONITOR_MAX];
    uint32_t count = 0;
    if (VyraScrGetMonitors(m_session, list, VYRA_SCR_MONITOR_MAX, &count) != VYRA_SCR_OK) {
        VLINK_ERR_TRACE("GetMonitorInfo failed!");
        return 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        MonitorInfo m{};
        // This is the index in the server's list. The sort below moves entries, so it is not a
        // position in m_monitorList.
        m.handle = i;
        CopyName(m.deviceName, list[i].name);
        CopyName(m.deviceId, list[i].deviceId);
        // Right and bottom are exclusive: a monitor at x 1920 that is 1920 wide ends at 3840.
        m.monitorRect = {list[i].x, list[i].y, list[i].x + list[i].width, list[i].y + list[i].height};
        m.primary = list[i].primary != 0;
        m.inactiveVirtual = strstr(m.deviceId, kVirtualId) != nullptr && list[i].active == 0;
        m.rotation = list[i].rotation;
        m_monitorList.push_back(m);
        VLINK_INFO("find device[%s], isPrimary [%u]", m.deviceName, m.primary ? 1u : 0u);
    }
    // An X server need not name a primary monitor: the first it lists is the one then.
    if (!m_monitorList.empty() &&
        std::none_of(m_monitorList.begin(), m_monitorList.end(), [](const MonitorInfo &m) { return m.primary; })) {
        m_monitorList.front().primary = true;
    }
    // GetDeviceInfo takes the first match, so this order decides which of several secondary
    // monitors is used. Names compare byte by byte, which puts "HDMI-10" before "HDMI-2".
    std::stable_sort(m_monitorList.begin(), m_monitorList.end(), [](const MonitorInfo &a, const MonitorInfo &b) {
        if (a.primary != b.primary) {
            return a.primary;
        }
        return strcmp(a.deviceName, b.deviceName) < 0;
    });
    if (GetDeviceInfo() != 0) {
        return 1;
    }
    // Must be set before InitCapture, which logs it. ReadMonitor later finds the chosen monitor
    // again by this name.
    CopyName(m_deviceName, m_monitor.deviceName);
    if (InitCapture() != 0) {
        VLINK_ERR_TRACE("Capturer[%u] InitCapture failed!", m_capturerId);
        return 1;
    }
    if (m_cursor) {
        m_cursor->SetPosOffset(m_monitor.monitorRect);
    }
    VLINK_INFO("GDI Capturer[%u] CreateCapture success!", m_capturerId);
    return 0;
}

// Chooses from m_monitorList by m_screenPort and copies the entry into m_monitor. The second
// attempt serves only the fall back to the primary monitor.
int GDIScreenCapturer::GetDeviceInfo()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const MonitorInfo *found = nullptr;
        bool inactive = false;
        for (const MonitorInfo &m : m_monitorList) {
            bool match = false;
            switch (m_screenPort) {
            case kPortPrimary:
                match = m.primary;
                break;
            case kPortSecond:
                // A Type-C display that is not primary matches here too; only the virtual one is
                // kept out.
                match = !m.primary && strstr(m.deviceId, kVirtualId) == nullptr;
                break;
            case kPortVirtual:
                match = strstr(m.deviceId, kVirtualId) != nullptr;
                break;
            case kPortTypeC:
                match = strstr(m.deviceId, kTypeCId) != nullptr;
                break;
            // An unknown port matches nothing and gets no fall back, so the call fails before
            // kFound could be indexed past its four texts.
            default:
                break;
            }
            if (!match) {
                continue;
            }
            // A virtual display that is listed but not active ends the search. The fall back to
            // the primary then happens without the warning below, as the display was found.
            if ((m_screenPort == kPortVirtual || m_screenPort == kPortTypeC) && m.inactiveVirtual) {
                inactive = true;
                break;
            }
            found = &m;
            break;
        }
        if (found != nullptr) {
            static const char *const kFound[] = {"find primary screen", "find second screen", "find virtual screen",
                                                 "find typec screen"};
            VLINK_TRACE(VLINK_TRACE_INF, "%s", kFound[m_screenPort]);
            m_monitor = *found;
            return 0;
        }
        if (m_screenPort == kPortVirtual || m_screenPort == kPortTypeC) {
            if (!inactive) {
                VLINK_WARN("can't find virtual or typec display, force to primary screen! screenPort[%d]",
                           static_cast<int>(m_screenPort));
            }
            // The port itself is overwritten, so later resets stay on the primary monitor even if
            // the wanted display appears. Because the stored port now differs, setting the virtual
            // or Type-C port again counts as a change and triggers a new choice.
            m_screenPort = kPortPrimary;
            continue;
        }
        break;
    }
    VLINK_ERR_TRACE("GetDeviceInfo failed! m_screenPort[%u]", m_screenPort);
    return 1;
}

int GDIScreenCapturer::InitCapture()
{
    const VlinkRect &r = m_monitor.monitorRect;
    m_displayWidth = static_cast<uint32_t>(r.right - r.left);
    m_displayHeight = static_cast<uint32_t>(r.bottom - r.top);
    m_displayX = r.left;
    m_displayY = r.top;
    // A 1366x769 monitor gives a 1360x768 frame: (1366 + 7) / 16 is 85, times 16 is 1360, and the
    // lowest bit of the height is cleared. At 3 bytes a pixel that makes 3133440 bytes.
    m_dstWidth = AlignWidth(m_displayWidth);
    m_dstHeight = m_displayHeight & ~1u;
    m_videoFrameSize = m_dstWidth * m_dstHeight * 3;
    if (m_cursor) {
        m_cursor->SetScreenCapResolution(m_dstWidth, m_dstHeight, 0);
    }
    // Reached when the monitor is at most 8 pixels wide or less than 2 high, since either rounds
    // to 0.
    if (m_videoFrameSize == 0) {
        VLINK_ERR_TRACE("m_videoFrameSize[%u] or m_videoBitFrameSize[%u] is less than zero!", m_videoFrameSize,
                        ((3 * m_displayWidth + 3) & ~3u) * m_displayHeight);
        return 1;
    }
    try {
        // The zero fill matters beyond the first frame: CopyMonitor never writes the side columns
        // of a frame wider than the display, so they stay black from here.
        m_frameBuffer.assign(m_videoFrameSize, 0);
    } catch (const std::bad_alloc &) {
        VLINK_ERR_TRACE("OsMemMalloc nullptr");
        return 1;
    }
    VLINK_INFO("Capturer[%u] InitCapture success! screen [%s] w[%u] h[%u] x[%u] y[%u], dst w[%u]", m_capturerId,
               m_deviceName, m_displayWidth, m_displayHeight, static_cast<unsigned>(m_displayX),
               static_cast<unsigned>(m_displayY), m_dstWidth);
    return 0;
}

// Returns false only when the list could not be read. A monitor that has gone is a successful read
// with an empty rectangle.
bool GDIScreenCapturer::ReadMonitor(MonitorInfo *current)
{
    VyraScrMonitor list[VYRA_SCR_MONITOR_MAX];
    uint32_t count = 0;
    if (m_session == nullptr || VyraScrGetMonitors(m_session, list, VYRA_SCR_MONITOR_MAX, &count) != VYRA_SCR_OK) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // m_deviceName holds at most 31 characters, so only that many are compared; otherwise a
        // longer server name would never match its own cut copy.
        if (strncmp(list[i].name, m_deviceName, sizeof m_deviceName - 1) == 0) {
            *current = m_monitor;
            current->monitorRect = {list[i].x, list[i].y, list[i].x + list[i].width, list[i].y + list[i].height};
            return true;
        }
    }
    // The monitor is gone: a zero rectangle differs from any mode and makes the capture choose again.
    *current = m_monitor;
    current->monitorRect = {0, 0, 0, 0};
    return true;
}

// Returns 0 when the capture may go on, either because nothing changed or because the reset
// worked. After a reset the frame size and buffer may differ from those before the call.
int GDIScreenCapturer::CheckParamsChanged()
{
    MonitorInfo current{};
    if (!ReadMonitor(&current)) {
        VLINK_ERR_TRACE("Capturer[%u] EnumDisplaySettingsW failed, screenName[%s]!", m_capturerId, m_deviceName);
        if (m_session != nullptr && VyraScrAlive(m_session) == 0) {
            // The desktop's server is gone: a later frame opens a new session.
            m_inited = false;
        }
        return 1;
    }
    const VlinkRect &r = current.monitorRect;
    const bool same = static_cast<uint32_t>(r.right - r.left) == m_displayWidth &&
                      static_cast<uint32_t>(r.bottom - r.top) == m_displayHeight && r.left == m_displayX &&
                      r.top == m_displayY;
    if (!m_portChanged.load() && same) {
        return 0;
    }
    // The flag is cleared before the reset, so a port set while the reset runs raises it again and
    // is handled by a later check.
    const bool portChange = m_portChanged.exchange(false);
    // Kept for the log line only, as the reset overwrites the members.
    const uint32_t oldW = m_displayWidth;
    const uint32_t oldH = m_displayHeight;
    const int32_t oldX = m_displayX;
    const int32_t oldY = m_displayY;
    if (ResetCapture() != 0) {
        VLINK_ERR_TRACE("Capturer[%u] ResetCapture failed!", m_capturerId);
        return 1;
    }
    VLINK_INFO("Capturer[%u] Reset, portChange[%u], width[%lu->%u], height[%lu->%u], x[%ld->%d], y[%ld->%d]!",
               m_capturerId, portChange ? 1u : 0u, static_cast<unsigned long>(oldW), m_displayWidth,
               static_cast<unsigned long>(oldH), m_displayHeight, static_cast<long>(oldX), m_displayX,
               static_cast<long>(oldY), m_displayY);
    return 0;
}

int GDIScreenCapturer::ResetCapture()
{
    ++m_resets;
    return CreateCapture();
}

// One copy of the monitor into the frame buffer, with the cursor drawn in; a VYRA_SCR_* result.
// `checked`: the monitor check rides with the copy (VYRA_SCR_CHANGED: nothing copied).
int GDIScreenCapturer::CopyMonitor(bool checked)
{
    // A display narrower than the frame keeps black columns on both sides; a wider one is cut
    // in the middle. An odd last row is left out, as the bottom-up rows start at the bottom.
    const uint32_t copyW = std::min(m_displayWidth, m_dstWidth);
    // At 1366 wide the frame takes 1360 columns starting 3 in from the left. At 1916 wide the
    // frame is 1920, so all columns are copied and start 2 pixels into each frame row.
    const int32_t copyX = m_displayX + static_cast<int32_t>((m_displayWidth - copyW) / 2);
    const uint32_t column = (m_dstWidth - copyW) / 2;
    // With 769 rows this is one below the monitor's top, so it is the top row of the screen that
    // is skipped.
    const int32_t copyY = m_displayY + static_cast<int32_t>(m_displayHeight - m_dstHeight);
    // The cursor is read before the copy, so that it can be drawn into each band as it arrives.
    bool independent = false;
    {
        // Another thread may set the cursor parameters. The lock covers just this read, so a
        // setter does not wait for the copy.
        std::lock_guard<std::mutex> lock(m_paramMutex);
        independent = m_cursorParam.isIndependent != 0;
    }
    CursorDraw cursor{};
    if (!independent) {
        VyraScrCursorInfo ci{};
        // The first call, without a buffer, only brings the size; the second fetches the pixels.
        // The cursor can change between them, so the size is compared again and a cursor that no
        // longer fits the buffer is left out of this frame.
        if (VyraScrGetCursor(m_session, &ci, nullptr, 0) == VYRA_SCR_OK && ci.flags == VYRA_SCR_CURSOR_SHOWING &&
            ci.monochrome == 0) {
            m_cursorPixels.resize(static_cast<size_t>(ci.width) * ci.height);
            if (VyraScrGetCursor(m_session, &ci, m_cursorPixels.data(), static_cast<uint32_t>(m_cursorPixels.size())) ==
                    VYRA_SCR_OK &&
                m_cursorPixels.size() == static_cast<size_t>(ci.width) * ci.height) {
                // The image's hotspot sits on the pointer.
                cursor = {m_cursorPixels.data(), static_cast<int>(ci.width), static_cast<int>(ci.height),
                          ci.x - ci.xhot - copyX, ci.y - ci.yhot - copyY, static_cast<int>(copyW)};
            }
        }
    }
    // The width is a multiple of 16, so a row is a multiple of 48 bytes and needs no padding.
    const int32_t dstStride = static_cast<int32_t>(m_dstWidth * 3);
    uint8_t *dst = m_frameBuffer.data() + 3 * column;
    int rc = VYRA_SCR_OK;
    // This path does not black out excluded windows, so it may be asked for only while there are
    // none; ScreenCaptureProcess tests that first.
    if (checked) {
        rc = VyraScrCopyBottomUpChecked(m_session, copyX, copyY, static_cast<int32_t>(copyW),
                                        static_cast<int32_t>(m_dstHeight), dst, dstStride,
                                        cursor.pixels != nullptr ? DrawCursorBand : nullptr, &cursor);
    } else if (VyraDeskExcludedCount() == 0) {
        // The common case: the server's copy and the conversion overlap band by band.
        rc = VyraScrCopyBottomUp(m_session, copyX, copyY, static_cast<int32_t>(copyW),
                                 static_cast<int32_t>(m_dstHeight), dst, dstStride,
                                 cursor.pixels != nullptr ? DrawCursorBand : nullptr, &cursor);
    } else {
        uint8_t *pixels = nullptr;
        int32_t stride = 0;
        // Excluded windows must be blacked out before the pixels reach the frame, so this path
        // takes the whole rectangle first and converts it last.
        rc = VyraScrCopy(m_session, copyX, copyY, static_cast<int32_t>(copyW), static_cast<int32_t>(m_dstHeight),
                         &pixels, &stride, nullptr);
        if (rc == VYRA_SCR_OK) {
            // Excluded windows are looked up over the capture's own connection: one of the desktop
            // layer's own per frame would cost more than the copy.
            void *display = VyraScrDisplay(m_session);
            if (display != nullptr) {
                VyraDeskBlankExcludedOn(display, pixels, copyX, copyY, static_cast<int32_t>(copyW),
                                        static_cast<int32_t>(m_dstHeight), stride);
            } else {
                VyraDeskBlankExcluded(pixels, copyX, copyY, static_cast<int32_t>(copyW),
                                      static_cast<int32_t>(m_dstHeight), stride);
            }
            // Drawn after the blanking, so the pointer stays visible over a blackened window. The
            // whole picture counts as one band starting at row 0.
            if (cursor.pixels != nullptr) {
                DrawCursorBand(&cursor, pixels, stride, 0, static_cast<int32_t>(m_dstHeight));
            }
            VyraScrBgraToBgr24BottomUp(pixels, stride, dst, dstStride, static_cast<int32_t>(copyW),
                                       static_cast<int32_t>(m_dstHeight));
        }
    }
    return rc;
}

// Makes and sends one frame. The callback owns the frame once it returns 0; on any other result it
// is deleted here.
int GDIScreenCapturer::ScreenCaptureProcess()
{
    if (!m_inited && Init() != 0) {
        return 1;
    }
    // While the last check found the monitor as it was and no port change waits, the monitor
    // check rides with the copy: the server answers the monitor list ahead of the pixels, so a
    // frame waits on it once. A changed list, or a copy the check cannot ride with, costs the
    // check of its own and the copy again.
    int rc = VYRA_SCR_CHANGED;
    // rc starts as VYRA_SCR_CHANGED, so when this copy is not tried the full check below runs.
    if (m_monitorChecked && !m_portChanged.load() && VyraDeskExcludedCount() == 0) {
        rc = CopyMonitor(true);
    }
    if (rc == VYRA_SCR_CHANGED) {
        // Cleared first, so a failed check leaves it false and the next frame checks in full. It
        // is set again only after CheckParamsChanged, because a reset inside that call clears it
        // too.
        m_monitorChecked = false;
        if (CheckParamsChanged() != 0) {
            VLINK_ERR_TRACE("Capturer[%u] CheckParamsChanged failed!", m_capturerId);
            return 1;
        }
        m_monitorChecked = true;
        rc = CopyMonitor(false);
    }
    // Computed only now because the check above may have changed m_dstWidth.
    const int32_t dstStride = static_cast<int32_t>(m_dstWidth * 3);
    if (rc != VYRA_SCR_OK) {
        VLINK_ERR_TRACE("Capturer[%u] BitBlt failed!", m_capturerId);
        // The next frame then goes through Init, where CreateCapture replaces the dead session.
        if (rc == VYRA_SCR_ERR_GONE) {
            m_inited = false;
        }
        return 1;
    }
    auto *frame = new (std::nothrow) OsvGraphicBuffer(m_frameBuffer.data(), m_videoFrameSize);
    if (frame == nullptr) {
        VLINK_ERR_TRACE("OsMemMalloc nullptr");
        return 1;
    }
    OsvGraphicBufferInfo info{};
    info.width = m_dstWidth;
    info.height = m_dstHeight;
    info.stride[0] = static_cast<uint32_t>(dstStride);
    info.size = m_videoFrameSize;
    info.format = VLINK_FORMAT_BGR24;
    // The same value goes out for each frame, whatever the monitor's own rotation is; that one
    // stays in m_monitor.
    info.rotation = 180;
    info.isGdiFrame = 1;
    frame->SetImageInfo(info);
    if (!m_sendFrameCb) {
        VLINK_ERR_TRACE("m_sendFrameCb is nullptr");
        delete frame;
        return 1;
    }
    if (m_sendFrameCb(frame) != 0) {
        VLINK_ERR_TRACE("Capturer[%u] SendFrame to Encoder failed!", m_capturerId);
        delete frame;
        return 1;
    }
    return 0;
}

int GDIScreenCapturer::StartCapture()
{
    if (m_running.load()) {
        VLINK_INFO("Capturer[%u] has been started!", m_capturerId);
        return 0;
    }
    // Set before the thread exists, as its loop tests the flag and would end at once if it still
    // read false.
    m_running.store(true);
    m_thread = std::thread([this] { ScreenCaptureThreadFunc(); });
    if (m_cursor) {
        m_cursor->StartCapture();
    }
    VLINK_INFO("GDI Capturer[%u] StartCapture success!", m_capturerId);
    return 0;
}

// Waits for the picture in progress to finish. It must not be called from the capture thread, for
// example inside the send callback, because a thread cannot join itself. Stopping a capturer that
// is not running also returns 0.
int GDIScreenCapturer::StopCapture()
{
    if (m_running.load()) {
        m_running.store(false);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_cursor) {
            m_cursor->StopCapture();
        }
        VLINK_INFO("GDI Capturer[%u] StopCapture success!", m_capturerId);
    } else {
        VLINK_INFO("Capturer[%u] has been stoped!", m_capturerId);
    }
    return 0;
}

// The callback is dropped, so this class never calls it.
int GDIScreenCapturer::SetChangeToGDICallback(VlinkChangeToGdiCb cb)
{
    (void)cb;
    return 0;
}

// There is nothing to give back: the pixels are copied into m_frameBuffer, which the capturer
// keeps and reuses for the next frame.
int GDIScreenCapturer::ReleaseFrame(void *data)
{
    (void)data;
    return 0;
}

// An encoder error changes nothing in the capture and is answered with success.
int GDIScreenCapturer::HandleEncError(int error)
{
    (void)error;
    return 0;
}

// A null list is ignored whatever the count. Handles are kept in a set, so a window added twice is
// removed by a single delete.
void GDIScreenCapturer::AddFilterWindow(unsigned count, const unsigned *windows)
{
    for (unsigned i = 0; windows != nullptr && i < count; ++i) {
        VyraDeskSetCaptureAffinity(windows[i], VYRA_DESK_AFFINITY_EXCLUDE);
        m_filterWindows.insert(windows[i]);
    }
}

void GDIScreenCapturer::DeleteFilterWindow(unsigned count, const unsigned *windows)
{
    for (unsigned i = 0; windows != nullptr && i < count; ++i) {
        // Only windows added through this capturer are released, so an exclusion set elsewhere on
        // another window stays.
        if (m_filterWindows.erase(windows[i]) != 0) {
            VyraDeskSetCaptureAffinity(windows[i], VYRA_DESK_AFFINITY_NONE);
        }
    }
}

// Covers the chosen monitor only, as stored when it was last selected.
int GDIScreenCapturer::GetAllDisplayRotations() const
{
    return m_monitor.rotation;
}

// Converts the frame to I420, then to ARGB, and scales that to the storage size. The result is
// storage.width x storage.height pixels of 4 bytes, allocated with new[]; the caller must delete[]
// it. Null means failure.
uint8_t *GDIScreenCapturer::GetTargetCapturePic(const TagVyraVideoSnapshotStorage &storage, OsvGraphicBuffer *frame)
{
    const int rotation = GetAllDisplayRotations();
    VLINK_INFO("GetTargetCapturePic frameW[%u] frameH[%u]", m_dstWidth, m_dstHeight);
    if (frame == nullptr || m_dstWidth == 0 || m_dstHeight == 0 || storage.width == 0 || storage.height == 0) {
        return nullptr;
    }
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        return nullptr;
    }
    OsvGraphicBufferInfo info{};
    frame->GetImageInfo(info);
    DesktopSize source(static_cast<int32_t>(m_dstWidth), static_cast<int32_t>(m_dstHeight));
    if (rotation == 90 || rotation == 270) {
        source = RotateSize(DesktopSize(static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)),
                            static_cast<JbxvRotationAngle>(info.rotation));
    }
    const uint32_t sw = static_cast<uint32_t>(source.width);
    const uint32_t sh = static_cast<uint32_t>(source.height);
    OsvGraphicBuffer i420(sw, sh, VLINK_FORMAT_I420, false, true);
    OsvGraphicBuffer argb(sw, sh, VLINK_FORMAT_ARGB, false, true);
    if (!i420.IsAllocSuccess() || !argb.IsAllocSuccess()) {
        return nullptr;
    }
    if (ConvertToI420(frame, &i420) != 0) {
        VLINK_ERR_TRACE("ConvertToI420 failed");
        return nullptr;
    }
    if (ChangeI420ToARGB(&i420, &argb) != 0) {
        VLINK_ERR_TRACE("ChangeI420ToARGB failed");
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(storage.width) * storage.height * 4;
    // The trailing parentheses zero the bytes, so the margins around a fitted picture hold zeros.
    auto *picture = new (std::nothrow) uint8_t[bytes]();
    if (picture == nullptr) {
        return nullptr;
    }
    OsvGraphicBufferInfo ai{};
    argb.GetImageInfo(ai);
    const OsvArgbRect src{sw, sh, ai.stride[0], 0};
    OsvArgbRect dst{storage.width, storage.height, storage.width, 0};
    if (rotation == 90 || rotation == 270) {
        // Fitted inside the picture with the aspect kept, centred both ways.
        const float fx = static_cast<float>(storage.width) / static_cast<float>(sw);
        const float fy = static_cast<float>(storage.height) / static_cast<float>(sh);
        const float f = std::min(fx, fy);
        // A 1920x1080 source in a 1080x1920 picture scales by 0.5625 to 1080x607, with 656 rows
        // left above it. The limits keep a very thin result at 1 pixel and rounding inside the
        // picture. The stride in dst stays the full picture width.
        dst.width = std::max(1u, std::min(storage.width, static_cast<uint32_t>(static_cast<float>(sw) * f)));
        dst.height = std::max(1u, std::min(storage.height, static_cast<uint32_t>(static_cast<float>(sh) * f)));
        dst.offset = (storage.width - dst.width) / 2;
        const uint32_t top = (storage.height - dst.height) / 2;
        // The left margin travels in dst.offset, while the top margin is applied by moving the
        // start pointer down whole rows.
        if (ARGBScale(argb.GetData(), src, picture + static_cast<size_t>(top) * storage.width * 4, dst) != 0) {
            delete[] picture;
            return nullptr;
        }
        return picture;
    }
    // For 0 and 180 degrees the picture is stretched to fill the storage size, without keeping the
    // aspect.
    if (ARGBScale(argb.GetData(), src, picture, dst) != 0) {
        delete[] picture;
        return nullptr;
    }
    return picture;
}

// Takes one picture and writes it to the queue named in storage. The capture thread holds the same
// mutex for each frame, so it cannot send a live frame into the swapped callback. storage is a
// copy, which lets the size be filled in here.
int GDIScreenCapturer::CapturePictureImp(TagVyraVideoSnapshotStorage storage)
{
    std::lock_guard<std::recursive_mutex> lock(m_frameMutex);
    VLINK_INFO("GDIScreenCapturer::CapturePictureImp Enter!");
    if (!m_inited) {
        const int rc = Init();
        if (rc != 0) {
            VLINK_ERR_TRACE("init failed!");
            return rc;
        }
    }
    VlinkSendFrameCb saved = m_sendFrameCb;
    OsvGraphicBuffer *frame = nullptr;
    // The lambda keeps the frame for this method, which deletes it later. It refers to a local
    // variable, so the saved callback must be back in place before returning.
    m_sendFrameCb = [&frame](OsvGraphicBuffer *f) {
        frame = f;
        return 0;
    };
    // Keeps the capture loop idling instead of queueing for the lock. A thread already waiting for
    // the mutex still takes its picture afterwards, with the restored callback.
    m_paused.store(true);
    VlinkSleepMs(33);
    // The result is not needed: frame stays null whenever no picture was made.
    ScreenCaptureProcess();
    m_paused.store(false);
    m_sendFrameCb = saved;
    if (frame == nullptr) {
        VLINK_ERR_TRACE("capture picture failed!");
        return 1;
    }
    // If either side is 0, both are replaced by the frame's own size.
    if (storage.width == 0 || storage.height == 0) {
        storage.width = m_dstWidth;
        storage.height = m_dstHeight;
    }
    uint8_t *picture = GetTargetCapturePic(storage, frame);
    ReleaseFrame(frame->GetData());
    delete frame;
    if (picture == nullptr) {
        VLINK_ERR_TRACE("GetTargetCapturePic failed");
        return 1;
    }
    const uint32_t length = storage.width * storage.height * 4;
    CompareArgbPixel(picture, length);
    // The pixels are copied into a queue buffer, which must hold them and the header or the write
    // fails. The picture is therefore still owned here and is deleted on both outcomes.
    const int rc = WritePicureToQueue(picture, length, storage);
    if (rc != 0) {
        VLINK_ERR_TRACE("WritePicureToQueue failed");
    }
    delete[] picture;
    return rc;
}
