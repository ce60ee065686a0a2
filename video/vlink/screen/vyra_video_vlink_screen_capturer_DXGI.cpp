/*
 * Captures one monitor through the VyraScr duplication calls and delivers ARGB pictures to
 * m_sendFrameCb. An interval goes through ScreenCaptureProcess: it checks the monitor layout,
 * acquires the next change, copies the changed parts first into the duplication's staging image
 * and then into the persistent m_desktopFrame, draws the pointer there and hands a buffer to the
 * send worker; without a change the last picture is repeated. m_frameMutex guards the frame's
 * replacement and its use by snapshots, m_deliverMutex keeps new pixels out while the node reads,
 * and m_cursorMutex covers pointer drawing. Requests from other threads only set flags such as
 * m_resetPending, which the next interval acts on. Init must succeed before a missing second
 * monitor may be replaced by the primary, and repeated failures end in the callback that changes
 * to GDI.
 */
#include "vyra_video_vlink_screen_capturer_DXGI.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "desktop_geometry.h"
#include "vlink_clock.h"
#include "vlink_log.h"
#include "vyra_desktop.h"
#include "vyra_video_adapt_common.h"

namespace {

// The values m_screenPort takes. GetDeviceInfo turns them into a monitor: 0 is the active primary,
// 1 the first active monitor that is not the primary, and 2 and 3 are found by name or device id
// and become 0 when no such monitor is there.
constexpr uint32_t kPortPrimary = 0;
constexpr uint32_t kPortSecond = 1;
constexpr uint32_t kPortVirtual = 2;
constexpr uint32_t kPortTypeC = 3;
const char kVirtualId[] = "APP0001";
const char kVirtualApp[] = "VyraDisplay(App)";
const char kVirtualKey[] = "VyraDisplay(Key)";
const char kTypeCId[] = "QVC2735";
// HandOff drops a new frame when the worker already has more than this many tasks waiting, so a
// slow node costs frames instead of ever more memory.
constexpr uint32_t kSendQueueMax = 10;
// Counts failed acquires in a row: one successful acquire sets m_acquireFailCnt back to 0, so
// scattered losses do not add up to a change to GDI.
constexpr uint32_t kAccessLostToGdi = 5;
// The shortest window length that is derived from the frame rate; below it DetectFastMotionState
// uses a window of 10 records.
constexpr uint32_t kFastMotionMaxSizeLimit = 11;
// A record counts as a big change only above this share of the screen: 35 percent does not count,
// 36 does.
constexpr uint32_t kBigChangePercent = 35;
// A duplication whose size keeps differing from its monitor's is set up again at most this often.
constexpr int kSizeRestarts = 3;
constexpr uint64_t kStatisticsMs = 60000;
constexpr uint32_t kDeniedTries = 4;
constexpr uint32_t kDeniedPauseMs = 300;

// The results of the damage-driven capture as the HRESULTs the log lines print, with their texts.
constexpr long kErrAccessLost = static_cast<long>(static_cast<int32_t>(0x887A0026u));
// The cast goes through int32_t first so that the value is negative, as an HRESULT is, also where
// long has 64 bits; this one prints as -2005270527 with %ld.
constexpr long kErrInvalidCall = static_cast<long>(static_cast<int32_t>(0x887A0001u));

constexpr long kErrAccessDenied = static_cast<long>(static_cast<int32_t>(0x80070005u));

// Results other than a denied access and a lost access end up as the invalid-call code, so the log
// line alone does not tell them apart.
long ResultCode(int rc)
{
    if (rc == VYRA_SCR_ERR_DENIED) {
        return kErrAccessDenied;
    }
    return rc == VYRA_SCR_ACCESS_LOST ? kErrAccessLost : kErrInvalidCall;
}

// The pointer is either a literal or a buffer of the calling thread that the next unknown code on
// that thread overwrites. Use it at once and do not keep it or pass it to another thread.
const char *ResultText(long code)
{
    static thread_local char unknown[48];
    if (code == kErrAccessLost) {
        return "The desktop duplication interface is invalid: the screen layout changed or the display went away.";
    }
    if (code == kErrInvalidCall) {
        return "The application made a call that is invalid.";
    }
    if (code == kErrAccessDenied) {
        return "Access is denied.";
    }
    snprintf(unknown, sizeof unknown, "Unknown error 0x%0lX", static_cast<unsigned long>(code));
    return unknown;
}

// One frame handed to the send worker: freed with the task when the worker drops it unsent.
struct PendingSend {
    // Null once the worker's task has taken the buffer out; the destructor then deletes nothing. A
    // task that is dropped before it runs still has it set, and the buffer is freed here.
    OsvGraphicBuffer *buffer;
    // Keeps the pixels behind the buffer alive while it waits, even when ResetCapture replaces
    // m_desktopFrame in the meantime.
    std::shared_ptr<DesktopFrame> hold;
    ~PendingSend() { delete buffer; }
};

}  // namespace

// The callbacks only store what they are given; CaptureAndBlendMouseCursor reads it later. They
// hold a plain this pointer, so the cursor capturer must not call them once this object is gone. A
// missing cursor capturer is tolerated here and at the other places that use it.
DXGIScreenCapturer::DXGIScreenCapturer(uint32_t capturerId) : ScreenCapturer(capturerId)
{
    if (m_cursor) {
        m_cursor->RegisterCursorFunc([this](MouseCursor *cursor) { OnMouseCursor(cursor); },
                                     [this](const DesktopVector &position) { OnMouseCursorPosition(position); });
    }
}

// Takes ownership of the shape and frees the one before. m_cursorChanged stays set until a frame
// has been drawn with the new shape, so a change that arrives between frames is not lost.
void DXGIScreenCapturer::OnMouseCursor(MouseCursor *cursor)
{
    m_cursorShape.reset(cursor);
    m_cursorChanged = true;
}

void DXGIScreenCapturer::OnMouseCursorPosition(const DesktopVector &position)
{
    m_cursorPosition = position;
}

// Returns 0 also when the frame brings no pointer update, and then leaves *pointer as it was. The
// caller thus goes on with the last known visibility and position instead of treating the pointer
// as hidden.
int DXGIScreenCapturer::GetMouse(const VyraScrDuplFrameInfo *info, VlinkMousePointer *pointer)
{
    if (info == nullptr || pointer == nullptr) {
        return 1;
    }
    if (info->lastMouseUpdateTime == 0) {
        return 0;
    }
    pointer->visible = info->pointerVisible != 0 ? 1 : 0;
    pointer->x = info->pointerX;
    pointer->y = info->pointerY;
    return 0;
}

// Takes the pointer out of the persistent frame by writing back the pixels saved beneath it. It
// has to run before new pixels are copied in: afterwards it would put old content over the fresh
// picture. The saved block is packed, with width * 4 bytes to a row.
void DXGIScreenCapturer::RestoreCursorArea()
{
    if (m_cursorAreaSaved.load() == 0 || !m_savedCursorPixels || !m_desktopFrame) {
        return;
    }
    m_desktopFrame->CopyPixelsFrom(m_savedCursorPixels.get(), m_savedCursorRect.width() * 4, m_savedCursorRect);
}

// Draws the pointer straight into the persistent frame, so the pixels beneath are saved first and
// RestoreCursorArea can undo the drawing at the next picture. m_cursorAreaSaved says whether such
// a block is valid; the exits that draw nothing clear it, or a later restore would paste an
// outdated block.
void DXGIScreenCapturer::CaptureAndBlendMouseCursor(std::shared_ptr<DesktopFrame> &frame,
                                                    const VyraScrDuplFrameInfo &info)
{
    (void)info;
    if (!m_cursor) {
        VLINK_ERR_TRACE("cursor is nullptr");
        return;
    }
    BeforeCursorDraw();
    std::lock_guard<std::mutex> cursor(m_cursorMutex);
    // The mode read before the lock may be stale: once independent, the cursor thread owns the
    // cursor capturer's state and sends the records scaled, so this frame draws no pointer.
    if (m_cursorIndependent.load() != 0) {
        m_cursorAreaSaved.store(0);
        return;
    }
    m_cursor->Capture(1);
    // A pointer that is outside this monitor's frame, or whose shape has not arrived yet, is not
    // drawn.
    if (!m_cursorShape || !frame || !frame->rect().Contains(m_cursorPosition)) {
        m_cursorAreaSaved.store(0);
        return;
    }
    DesktopFrameWithCursor drawn(frame, *m_cursorShape, m_cursorPosition.Subtract(frame->top_left()), m_prevCursorRect,
                                 m_cursorChanged);
    m_savedCursorRect = drawn.cursorRect();
    // Four bytes for a pixel: a 32 by 32 pointer needs 4096. The block is kept from frame to frame
    // and allocated anew only when the size changes.
    const uint32_t bytes =
        static_cast<uint32_t>(m_savedCursorRect.width()) * static_cast<uint32_t>(m_savedCursorRect.height()) * 4;
    if (bytes != m_savedCursorSize || !m_savedCursorPixels) {
        // An empty rectangle still gets one byte, so that a null pointer means a failed allocation
        // and nothing else. After a failure the size is 0 and the next frame tries again.
        m_savedCursorPixels.reset(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
        m_savedCursorSize = m_savedCursorPixels ? bytes : 0;
        if (!m_savedCursorPixels) {
            VLINK_ERR_TRACE("Malloc memory failed");
        }
    }
    bool saved = false;
    // At 90 and 270 degrees nothing needs saving: CopyImageToStaging and RegionUpdate copy the
    // whole picture whenever m_rotation is not 0, and that wipes the old pointer.
    if ((m_rotation == 0 || m_rotation == 180) && m_savedCursorPixels) {
        drawn.BackupRegion(m_savedCursorPixels.get());
        saved = true;
    }
    drawn.Blend(*m_cursorShape, static_cast<JbxvRotationAngle>(m_rotation));
    m_prevCursorRect = m_savedCursorRect;
    m_cursorChanged = false;
    m_cursorAreaSaved.store(saved ? 1 : 0);
}

int DXGIScreenCapturer::SetCaptureCursorParams(const VlinkMouseParam &param)
{
    // Not while a frame draws the pointer: the cursor capturer may start or stop its own thread
    // here, and its connection serves only one of them at a time. (Not the frame mutex: the node
    // calls here holding its connection lock, which frame delivery takes after the frame mutex.)
    std::lock_guard<std::mutex> cursor(m_cursorMutex);
    VlinkMouseParam held{};
    GetCaptureCursorParams(held);
    // Only a change of the independent mode has a cost. With the set-up at 5000 ms and a call at
    // 6200 ms, 1200 ms have passed and a reset is requested. At 5400 ms, or before Init, no reset
    // is made: switching to independent then only marks a full update and discards the saved
    // block, since the frame no longer carries a pointer to restore.
    if (param.isIndependent != held.isIndependent) {
        const uint64_t now = VlinkNowMs();
        if (m_setupTimeMs != 0 && now - m_setupTimeMs >= 1000) {
            // Only a request: the reset itself runs in CheckParamsChanged on the capturing thread,
            // which owns the duplication.
            m_resetPending.store(true);
        } else if (param.isIndependent == 1) {
            m_forceFullUpdate.store(true);
            m_cursorAreaSaved.store(0);
        }
        VLINK_INFO("Capturer[%u] reset due to cursor independent change to %d. initTime[%llu] curTime[%llu]",
                   m_capturerId, static_cast<int>(param.isIndependent),
                   static_cast<unsigned long long>(m_setupTimeMs), static_cast<unsigned long long>(now));
    }
    m_cursorIndependent.store(param.isIndependent);
    return ScreenCapturer::SetCaptureCursorParams(param);
}

// The order matters. The capture thread goes first because it posts to the send worker, then the
// worker, then the frame and the duplication, and last the session the duplication was created
// from.
DXGIScreenCapturer::~DXGIScreenCapturer()
{
    VLINK_TRACE(VLINK_TRACE_INF, "~DXGIScreenCapturer");
    VLINK_INFO("~DXGIScreenCapturer");
    if (m_thread.joinable()) {
        m_running.store(false);
        m_thread.join();
    }
    if (m_sendHandler) {
        m_sendHandler->StopSafty(true);
        m_sendHandler.reset();
    }
    // The exclusion is set on the window and not kept in this object, so windows still listed
    // would stay excluded after the capturer is gone.
    for (unsigned w : m_filterWindows) {
        VyraDeskSetCaptureAffinity(w, VYRA_DESK_AFFINITY_NONE);
    }
    ReleaseCapture();
    VlinkScreenCloseSession(m_session);
}

// Limits the angle to 0, 90, 180 and 270, which the comparisons with m_rotation and the casts to
// JbxvRotationAngle rely on; an answer of 45, for instance, becomes 0.
uint32_t DXGIScreenCapturer::ConvertRotation(int32_t degrees)
{
    switch (degrees) {
    case 90:
    case 180:
    case 270:
        return static_cast<uint32_t>(degrees);
    default:
        return 0;
    }
}

int DXGIScreenCapturer::Init()
{
    if (m_inited) {
        VLINK_TRACE(VLINK_TRACE_INF, "Screen Capturer [%u] has been inited!", m_capturerId);
        return 0;
    }
    if (CreateCapture() != 0) {
        VLINK_ERR_TRACE("capturer[%u] CreateCapture failed! isNeedReset[%u] or Reset failed!", m_capturerId, 0u);
        return 1;
    }
    m_setupTimeMs = VlinkNowMs();
    // Set only after a successful set-up. InitDuplicateOutput reads it to tell the first set-up,
    // where a missing second monitor is an error, from a later one, where the primary may stand
    // in.
    m_inited = true;
    return 0;
}

namespace {

// Whether the list holds a monitor shown on the desktop besides the primary: what port 1 captures.
bool SecondMonitorListed(const VyraScrMonitor *list, uint32_t count)
{
    const bool anyPrimary = std::any_of(list, list + count, [](const VyraScrMonitor &m) { return m.primary != 0; });
    for (uint32_t i = 0; i < count; ++i) {
        // When no monitor is marked as primary, index 0 counts as the primary. Two active monitors
        // without a mark therefore give true through index 1. GetDeviceInfo and CheckParamsChanged
        // use the same rule, and the three must agree.
        const bool primary = anyPrimary ? list[i].primary != 0 : i == 0;
        if (list[i].active != 0 && !primary) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Fills *chosen and returns 0, or returns 1 when the port has no monitor. For ports 2 and 3 it may
// set m_screenPort to the primary for good, so later set-ups do not look for the special display
// again. The recursion is one level deep, since the primary port takes neither of those branches.
// Port 1 is not replaced here; InitDuplicateOutput decides about that.
int DXGIScreenCapturer::GetDeviceInfo(unsigned port, VyraScrMonitor *chosen)
{
    VyraScrMonitor list[VYRA_SCR_MONITOR_MAX];
    uint32_t count = 0;
    if (VyraScrGetMonitors(m_session, list, VYRA_SCR_MONITOR_MAX, &count) != VYRA_SCR_OK) {
        VLINK_ERR_TRACE("Capturer[%u] EnumDisplayDevices failed, index %u", m_capturerId, 0u);
        return 1;
    }
    // An X server need not name a primary monitor: the first it lists is the one then.
    const bool anyPrimary = std::any_of(list, list + count, [](const VyraScrMonitor &m) { return m.primary != 0; });
    const auto isPrimary = [&](uint32_t i) { return anyPrimary ? list[i].primary != 0 : i == 0; };
    // Looked up before the main loop because the clone test needs the primary's rectangle even
    // when the virtual display is listed ahead of it.
    const VyraScrMonitor *primary = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (isPrimary(i)) {
            primary = &list[i];
            break;
        }
    }
    bool primarySeen = false;
    uint32_t attachedBefore = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const VyraScrMonitor &m = list[i];
        // Built only for the log line: 1 for active plus 4 for primary, so an active primary shows
        // 5.
        const unsigned long flags = (m.active != 0 ? 1ul : 0ul) | (isPrimary(i) ? 4ul : 0ul);
        VLINK_ERR("Capturer[%u] screen [%u] deviceName [%s] devInfo.StateFlags[%lu]", m_capturerId, i, m.name, flags);
        const bool virtualDisplay = strcmp(m.name, kVirtualApp) == 0 || strcmp(m.name, kVirtualKey) == 0 ||
                                    strstr(m.deviceId, kVirtualId) != nullptr;
        // Our virtual display mirrored on the primary screen: listed without being shown, or laid
        // over exactly the primary's rectangle.
        const bool clone = virtualDisplay && primary != nullptr && &m != primary &&
                           (m.active == 0 || (m.x == primary->x && m.y == primary->y &&
                                              m.width == primary->width && m.height == primary->height));
        if (port == kPortVirtual && clone) {
            VLINK_INFO("clone mode, use primary screen");
            m_screenPort = kPortPrimary;
            return GetDeviceInfo(kPortPrimary, chosen);
        }
        if (m.active == 0) {
            VLINK_TRACE(VLINK_TRACE_INF, "Capturer[%u] screen [%u] does not attach to desktop", m_capturerId, i);
            continue;
        }
        // Set by an active primary only, since inactive monitors have been skipped above. Port 0
        // therefore matches at the primary itself, and an inactive primary is not found.
        primarySeen = primarySeen || isPrimary(i);
        bool found = false;
        switch (port) {
        case kPortPrimary:
            found = primarySeen;
            break;
        case kPortSecond:
            // True for the first active monitor that is not the primary, wherever the primary
            // stands in the list. For primary, A, B it matches at A with attachedBefore 1 and
            // primarySeen true; for A, primary it matches at A with 0 and false.
            found = !isPrimary(i) && attachedBefore == (primarySeen ? 1u : 0u);
            break;
        case kPortVirtual:
            found = strcmp(m.name, kVirtualApp) == 0 || strcmp(m.name, kVirtualKey) == 0;
            break;
        case kPortTypeC:
            found = strstr(m.deviceId, kTypeCId) != nullptr;
            break;
        default:
            break;
        }
        if (found) {
            *chosen = m;
            // Stores the primary by the rule used here instead of the raw flag. m_monitorPrimary
            // is taken from it and compared in CheckParamsChanged by the same rule; with the raw
            // flag, a server that marks no primary would look changed at every interval.
            chosen->primary = isPrimary(i) ? 1 : 0;
            return 0;
        }
        ++attachedBefore;
    }
    VLINK_TRACE(VLINK_TRACE_INF, "Capturer[%u] EnumDisplayDevices failed, index %u", m_capturerId, count);
    VLINK_ERR("Capturer[%u] EnumDisplayDevices failed, index %u", m_capturerId, count);
    if (port == kPortVirtual || port == kPortTypeC) {
        VLINK_WARN("can't find virtual or typec display, force to primary screen! screenPort[%d]",
                   static_cast<int>(port));
        m_screenPort = kPortPrimary;
        return GetDeviceInfo(kPortPrimary, chosen);
    }
    VLINK_ERR_TRACE("Capturer[%u] fail to find screen[port %u]!", m_capturerId, port);
    return 1;
}

// Replaces a session that is no longer alive and keeps a living one, so that an ordinary reset
// only makes a new duplication. ResetCapture has already released the old duplication when it
// comes here, so none is left that belongs to a closed session.
int DXGIScreenCapturer::CreateCapture()
{
    if (m_session != nullptr && VyraScrAlive(m_session) == 0) {
        VlinkScreenCloseSession(m_session);
        m_session = nullptr;
    }
    if (m_session == nullptr) {
        m_session = VlinkScreenOpenSession();
        if (m_session == nullptr) {
            VLINK_ERR_TRACE("Capture[%u] GetScreenContext failed.", m_capturerId);
            return 1;
        }
    }
    if (InitDuplicateOutput() != 0) {
        VLINK_ERR_TRACE("Capturer[%u] InitDuplicateOutput failed!", m_capturerId);
        return 1;
    }
    return 0;
}

// Finds the monitor of m_screenPort and builds the duplication, the rotation, the frame and the
// cursor offset for it. It makes up to four passes (attempt 0 to 3), and only a rectangle that no
// longer fits the screen leads to another pass; the other errors return 1 at once. The monitor
// list is read again in each pass, because a changing layout is what makes the rectangle wrong.
int DXGIScreenCapturer::InitDuplicateOutput()
{
    for (int attempt = 0; attempt <= kSizeRestarts; ++attempt) {
        VyraScrDuplDestroy(m_desktopDupl);
        m_desktopDupl = nullptr;
        VyraScrMonitor m{};
        if (GetDeviceInfo(m_screenPort, &m) != 0) {
            VLINK_ERR_TRACE("Capture[%u] GetDeviceInfo failed. port[%u]", m_capturerId, m_screenPort);
            VLINK_ERR_TRACE("Capturer[%u] failed to find the adapter and output for port[%u]", m_capturerId,
                            m_screenPort);
            // A share of the second monitor that was running goes on with the primary rather than
            // with no picture at all; the second is taken again once it is back (the set-up of a
            // share still fails without it, so the user chooses again).
            if (!m_inited || m_screenPort != kPortSecond || GetDeviceInfo(kPortPrimary, &m) != 0) {
                return 1;
            }
            if (!m_portStandIn) {
                VLINK_WARN("Capturer[%u] screen[port %u] is gone, the primary screen stands in until it is back",
                           m_capturerId, m_screenPort);
            }
            m_portStandIn = true;
        } else if (m_portStandIn) {
            VLINK_INFO("Capturer[%u] screen[port %u] is back", m_capturerId, m_screenPort);
            m_portStandIn = false;
        }
        VLINK_INFO("Capturer[%u] find the adapter and output for port[%u]", m_capturerId, m_screenPort);
        snprintf(m_monitorName, sizeof m_monitorName, "%s", m.name);
        m_monitorPrimary = m.primary != 0;
        // Right and bottom are exclusive: a 1280 by 1024 monitor at x 1920 gives {1920, 0, 3200,
        // 1024}. CheckParamsChanged compares the listed monitor with this rectangle.
        m_monitorRect = {m.x, m.y, m.x + m.width, m.y + m.height};
        m_screenWidth = static_cast<uint32_t>(m.width);
        m_screenHeight = static_cast<uint32_t>(m.height);
        // Only logged; the configured rate is left as it is.
        if (m_captureParam.dstFrameRate > 60) {
            VLINK_INFO("Configure fps[%u] is large than display refresh rate[%lu].", m_captureParam.dstFrameRate, 60ul);
        }
        VLINK_INFO("Capturer[%u] GetDuplicateOutput success, width[%u] height[%u]", m_capturerId, m_screenWidth,
                   m_screenHeight);
        int rc = VyraScrDuplCreate(m_session, m.x, m.y, m.width, m.height, &m_desktopDupl);
        // Another desktop holding the screen is waited out for about a second, the last frame
        // resent meanwhile: at most four tries and three pauses.
        for (uint32_t denied = 1; rc == VYRA_SCR_ERR_DENIED; ++denied) {
            VLINK_ERR_TRACE("Capturer[%u] IDXGIOutput1::GetDuplicateOutput: device access deny, times [%u]!",
                            m_capturerId, denied);
            if (denied == kDeniedTries) {
                break;
            }
            VlinkSleepMs(kDeniedPauseMs);
            // Resends only while m_desktopFrame is there and the last picture had the monitor's
            // present size. After ReleaseCapture there is no frame, and the call returns 1 without
            // sending.
            HandleTimeoutDefault();
            rc = VyraScrDuplCreate(m_session, m.x, m.y, m.width, m.height, &m_desktopDupl);
        }
        if (rc == VYRA_SCR_ERR_PARAM) {
            // The monitor reaches past the screen as it is now: its layout is changing.
            VLINK_ERR_TRACE("Capture[%u] resolution not match, dulplication [%u, %u] origin [%u, %u]", m_capturerId,
                            m_screenWidth, m_screenHeight, m_screenWidth, m_screenHeight);
            continue;
        }
        if (rc == VYRA_SCR_ERR_FORMAT) {
            VLINK_ERR_TRACE("Capturer[%u] IDXGIDuplicateOutput use format [%d] instead of RGBA", m_capturerId, rc);
            return 1;
        }
        if (rc != VYRA_SCR_OK) {
            VLINK_ERR_TRACE("Capturer[%u] IDXGIOutput1::DuplicateOutput failed! error[%ld]: %s", m_capturerId,
                            ResultCode(rc), ResultText(ResultCode(rc)));
            return 1;
        }
        // X images of a turned monitor are already upright (the layer answers 0 there): only a
        // duplication whose pictures come in the panel's orientation is turned.
        m_rotation = ConvertRotation(VyraScrDuplRotation(m_desktopDupl));
        // Four bytes for a pixel: 1920 by 1080 gives 8294400 bytes.
        m_frameBytes = m_screenWidth * m_screenHeight * 4;
        // A new frame: nothing of a pointer drawn before is in it.
        m_pointerInfo = VlinkMousePointer{};
        m_cursorAreaSaved.store(0);
        m_prevCursorRect = DesktopRect();
        ReplaceSendHandler();
        {
            std::lock_guard<std::recursive_mutex> lock(m_frameMutex);
            auto *frame = new (std::nothrow) BasicDesktopFrame(
                DesktopSize(static_cast<int32_t>(m_screenWidth), static_cast<int32_t>(m_screenHeight)));
            // A frame object without pixel memory counts as a failed allocation too.
            // m_desktopFrame is then left empty, which HandleTimeoutDefault and the snapshot code
            // test before they read pixels.
            if (frame == nullptr || frame->data() == nullptr) {
                delete frame;
                m_desktopFrame.reset();
                VLINK_ERR_TRACE("capturer[%u] new BasicDesktopFrame failed!", m_capturerId);
                return 1;
            }
            m_desktopFrame.reset(frame);
        }
        if (m_cursor) {
            m_cursor->SetPosOffset(m_monitorRect);
        }
        return 0;
    }
    VLINK_ERR_TRACE("Capturer[%u] Init Duplication Output failed!", m_capturerId);
    return 1;
}

// Stops the worker and starts a fresh one around a change of the frame. Without a worker it does
// nothing, so none appears before StartCapture or during a snapshot that delivers on its own
// thread. Its callers do not hold m_deliverMutex, which a task on the worker takes while it sends.
void DXGIScreenCapturer::ReplaceSendHandler()
{
    if (!m_sendHandler) {
        return;
    }
    m_sendHandler->StopSafty(true);
    // If this allocation fails, m_sendHandler is empty and HandOff delivers on the calling thread
    // instead.
    m_sendHandler.reset(new (std::nothrow) Handler("Dxgi_Send"));
}

void DXGIScreenCapturer::ReleaseCapture()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_frameMutex);
        // Drops only this object's share of the frame: a change still waiting in PendingSend keeps
        // its own.
        m_desktopFrame.reset();
    }
    VyraScrDuplDestroy(m_desktopDupl);
    m_desktopDupl = nullptr;
    // With both sizes at 0 the next acquired picture counts as a size change. The cursor capturer
    // is then told the resolution again, and RegionUpdate does not restore pointer pixels that
    // belong to the old frame.
    m_lastFrameWidth = 0;
    m_lastFrameHeight = 0;
    m_updatedRegion.Clear();
    m_dirtyRects.clear();
    m_dirtyRects.shrink_to_fit();
}

// Tears the duplication down and builds it again for the monitor layout of the moment. While
// m_resetting is set, ScreenCaptureProcess returns 0 without touching the duplication. The frame
// is gone in between, so there is nothing to repeat until the first new picture.
int DXGIScreenCapturer::ResetCapture()
{
    ReplaceSendHandler();
    m_resetting.exchange(true);
    ++m_resets;
    ReleaseCapture();
    const int rc = CreateCapture();
    m_resetting.store(false);
    VLINK_INFO("Capturer[%u] ResetCapture ret [%u]", m_capturerId, static_cast<unsigned>(rc));
    return rc;
}

int DXGIScreenCapturer::StartCapture()
{
    if (m_running.load()) {
        VLINK_INFO("DXGI Capturer[%u] has been started!", m_capturerId);
        return 0;
    }
    m_running.store(true);
    // Made before the capture thread, which posts to it from its first picture on.
    if (!m_sendHandler) {
        m_sendHandler.reset(new (std::nothrow) Handler("Dxgi_Send"));
    }
    m_thread = std::thread([this] { ScreenCaptureThreadFunc(); });
    if (m_cursor) {
        m_cursor->SetD3DCapture(true);
        m_cursor->SetPosOffset(m_monitorRect);
        m_cursor->StartCapture();
    }
    VLINK_INFO("DXGI Capturer[%u] StartCapture success!", m_capturerId);
    return 0;
}

// The capture thread is joined before the worker is stopped, because it is the one that posts.
// Session, duplication and the last frame are kept, so a later StartCapture goes on without a new
// set-up and a snapshot can still use the last picture.
int DXGIScreenCapturer::StopCapture()
{
    if (!m_running.load()) {
        VLINK_INFO("DXGI Capturer[%u] has been stoped!", m_capturerId);
        return 0;
    }
    if (m_cursor) {
        m_cursor->StopCapture();
    }
    m_running.store(false);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_sendHandler) {
        m_sendHandler->StopSafty(true);
        m_sendHandler.reset();
    }
    VLINK_INFO("DXGI Capturer[%u] StopCapture success!", m_capturerId);
    return 0;
}

int DXGIScreenCapturer::SetChangeToGDICallback(VlinkChangeToGdiCb cb)
{
    m_changeToGDICb = std::move(cb);
    return 0;
}

int DXGIScreenCapturer::ReleaseFrame(void *data)
{
    (void)data;
    return 0;
}

// Error -17 alone has an effect: it asks for a reset, which the capturing thread makes at its next
// interval. Other errors are ignored, and the result is 0 either way.
int DXGIScreenCapturer::HandleEncError(int error)
{
    if (error == -17) {
        VLINK_ERR_TRACE("Capturer[%u] convert to CPU memory due to encoder error[%d]", m_capturerId, error);
        m_resetPending.store(true);
    }
    return 0;
}

// Tries up to 250 times with 4 ms between, about one second, to get the frame mutex and a picture
// that has been sent. On success the lock moves to the caller together with the buffer, because
// the buffer refers to the live frame: the next picture must not be written into it while the
// snapshot reads. The caller deletes the buffer first and unlocks after that.
int DXGIScreenCapturer::CapturePictureWhenHadInit(OsvGraphicBuffer *&buffer,
                                                  std::unique_lock<std::recursive_mutex> &lock)
{
    // Lowers the count again on whichever return is taken.
    struct Waiting {
        std::atomic<int> &count;
        explicit Waiting(std::atomic<int> &c) : count(c) { ++count; }
        ~Waiting() { --count; }
    } waiting(m_snapshotsWaiting);
    for (int attempt = 0; attempt < 250; ++attempt) {
        std::unique_lock<std::recursive_mutex> tried(m_frameMutex, std::try_to_lock);
        // A send count above 0 also means that MakeBuffer has filled m_bufferInfo, which is used
        // below.
        if (tried.owns_lock() && m_desktopFrame && m_desktopFrame->data() != nullptr &&
            m_sendCnt.load() != 0) {
            buffer = new (std::nothrow) OsvGraphicBuffer(m_desktopFrame->data(), m_frameBytes);
            if (buffer == nullptr) {
                return 1;
            }
            buffer->SetImageInfo(m_bufferInfo);
            lock = std::move(tried);
            return 0;
        }
        // The lock would otherwise be held through the sleep, since tried lives to the end of the
        // pass, and the capture thread could not store its picture.
        if (tried.owns_lock()) {
            tried.unlock();
        }
        VlinkSleepMs(4);
    }
    VLINK_INFO("get capture buffer timeout");
    return 1;
}

// Captures on the calling thread by lending ScreenCaptureProcess a callback that keeps the newest
// buffer. The result is always 0; the caller has to look at buffer, which stays null when nothing
// came. The frame mutex must be recursive for this, as ProcessFrameDefault and
// HandleTimeoutDefault lock it again beneath.
int DXGIScreenCapturer::CapturePictureWhenNotInit(OsvGraphicBuffer *&buffer)
{
    std::lock_guard<std::recursive_mutex> lock(m_frameMutex);
    VlinkSendFrameCb saved = m_sendFrameCb;
    // Returning 0 means the buffer has been taken over, so SendBufferToNode does not delete it.
    // The lambda refers to the caller's variable and must be replaced before this method returns.
    m_sendFrameCb = [&buffer](OsvGraphicBuffer *b) {
        delete buffer;
        buffer = b;
        return 0;
    };
    // Delivered on this thread: the capture is not running, so there is no send worker.
    std::unique_ptr<Handler> worker = std::move(m_sendHandler);
    if (ScreenCaptureProcess() == 0 && buffer != nullptr) {
        // The first image after set-up is not used.
        delete buffer;
        buffer = nullptr;
    }
    VlinkSleepMs(100);
    // When nothing changed within the pause this call repeats the last picture, and the repeat
    // arrives through the same callback.
    ScreenCaptureProcess();
    m_sendHandler = std::move(worker);
    m_sendFrameCb = saved;
    return 0;
}

// Returns a new[] array of storage.width * storage.height * 4 bytes that the caller frees with
// delete[], or null on failure. There are three ways: a quarter-turned picture is turned and
// fitted with bars, a picture at 180 degrees is turned and stretched, and the rest is stretched to
// the wanted size without keeping the aspect.
uint8_t *DXGIScreenCapturer::GetTargetCapturePic(const TagVyraVideoSnapshotStorage &storage, OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr || m_frameWidth == 0 || m_frameHeight == 0) {
        VLINK_ERR_TRACE("GetTargetCapturePic fail! frameW[%u] frameH[%u]", m_frameWidth, m_frameHeight);
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(storage.width) * storage.height * 4;
    // The trailing parentheses zero the memory; the parts the fitted picture does not cover are
    // the black bars.
    auto *picture = new (std::nothrow) uint8_t[bytes]();
    if (picture == nullptr) {
        return nullptr;
    }
    OsvGraphicBufferInfo info{};
    buffer->GetImageInfo(info);
    const OsvArgbRect whole{storage.width, storage.height, storage.width, 0};
    const bool quarter = m_rotation == 90 || m_rotation == 270;
    if (quarter && m_frameWidth > m_frameHeight && storage.height < m_frameWidth) {
        // Turned upright through I420, then fitted into the picture's height with the aspect
        // kept and centred between black bars.
        OsvGraphicBuffer i420(m_frameHeight, m_frameWidth, VLINK_FORMAT_I420, false, true);
        OsvGraphicBuffer argb(m_frameHeight, m_frameWidth, VLINK_FORMAT_ARGB, false, true);
        if (!i420.IsAllocSuccess() || !argb.IsAllocSuccess()) {
            delete[] picture;
            return nullptr;
        }
        if (ConvertToI420(buffer, &i420) != 0) {
            VLINK_ERR_TRACE("ConvertToI420 failed");
            delete[] picture;
            return nullptr;
        }
        if (ChangeI420ToARGB(&i420, &argb) != 0) {
            VLINK_ERR_TRACE("ChangeI420ToARGB failed");
            delete[] picture;
            return nullptr;
        }
        // With a 1920 by 1080 frame, 1080 by 1920 once turned, and a 1280 by 720 picture the ratio
        // is 720 / 1920 = 0.375. The width r is then 1080 * 0.375 = 405, and the left offset is
        // (1280 - 405) / 2 = 437.
        const float ratio = static_cast<float>(storage.height) / static_cast<float>(m_frameWidth);
        const uint32_t r = static_cast<uint32_t>(static_cast<float>(m_frameHeight) * ratio);
        const OsvArgbRect src{m_frameHeight, m_frameWidth, m_frameHeight * 4, 0};
        // The min keeps the unsigned subtraction from wrapping when r is wider than the picture;
        // that case is turned down only in the next statement.
        const OsvArgbRect dst{r, storage.height, storage.width, (storage.width - std::min(r, storage.width)) / 2};
        if (r == 0 || r > storage.width || ARGBScale(argb.GetData(), src, picture, dst) != 0) {
            delete[] picture;
            return nullptr;
        }
        return picture;
    }
    if (m_rotation == 180) {
        OsvGraphicBuffer turned(m_frameWidth, m_frameHeight, VLINK_FORMAT_ARGB, false, true);
        if (!turned.IsAllocSuccess() || RotateArgb180(buffer, &turned) != 0) {
            delete[] picture;
            return nullptr;
        }
        const OsvArgbRect src{m_frameWidth, m_frameHeight, m_frameWidth * 4, 0};
        if (ARGBScale(turned.GetData(), src, picture, whole) != 0) {
            delete[] picture;
            return nullptr;
        }
        return picture;
    }
    const OsvArgbRect src{m_frameWidth, m_frameHeight, m_frameWidth * 4, 0};
    if (ARGBScale(buffer->GetData(), src, picture, whole) != 0) {
        delete[] picture;
        return nullptr;
    }
    return picture;
}

// Takes the running capture's last frame when a picture has been sent or the thread runs, which
// also holds after StopCapture, and captures by itself otherwise. The picture is then scaled into
// memory of its own, so the frame lock is needed only up to that point.
int DXGIScreenCapturer::CapturePictureImp(TagVyraVideoSnapshotStorage storage)
{
    VLINK_INFO("DXGIScreenCapturer::CapturePictureImp Enter!");
    OsvGraphicBuffer *buffer = nullptr;
    std::unique_lock<std::recursive_mutex> running;
    // A running capture thread delivers soon if it has not yet: its frame is waited for rather
    // than capturing beside it on this thread.
    if (m_sendCnt.load() != 0 || m_running.load()) {
        if (CapturePictureWhenHadInit(buffer, running) != 0) {
            VLINK_ERR_TRACE("CapturePictureWhenHadInit failed!");
            return 1;
        }
    } else {
        CapturePictureWhenNotInit(buffer);
    }
    if (buffer == nullptr) {
        VLINK_ERR_TRACE("capture picture failed!");
        return 1;
    }
    VLINK_INFO("CapturePictureImp Capture buffer!");
    // If either side is 0, both are replaced by the captured size; a single given side is not
    // kept. storage is a copy, so the caller's values stay as they were.
    if (storage.width == 0 || storage.height == 0) {
        storage.width = m_frameWidth;
        storage.height = m_frameHeight;
    }
    uint8_t *picture = GetTargetCapturePic(storage, buffer);
    // Deleted while the frame lock is still held, because the buffer refers to the frame's memory.
    // The picture no longer does.
    delete buffer;
    if (running.owns_lock()) {
        running.unlock();
    }
    if (picture == nullptr) {
        VLINK_ERR_TRACE("GetTargetCapturePic failed");
        return 1;
    }
    const uint32_t length = storage.width * storage.height * 4;
    CompareArgbPixel(picture, length);
    const int rc = WritePicureToQueue(picture, length, storage);
    if (rc != 0) {
        VLINK_ERR_TRACE("WritePicureToQueue failed");
    }
    delete[] picture;
    return rc;
}

// The windows are remembered so that the destructor can lift the exclusion. The list is not a use
// count: a window added twice is listed twice, but a single DeleteFilterWindow already lifts its
// exclusion. A null array does nothing.
void DXGIScreenCapturer::AddFilterWindow(unsigned count, const unsigned *windows)
{
    for (unsigned i = 0; windows != nullptr && i < count; ++i) {
        VyraDeskSetCaptureAffinity(windows[i], VYRA_DESK_AFFINITY_EXCLUDE);
        m_filterWindows.push_back(windows[i]);
        VLINK_INFO("add winHandle[%d] = %p", static_cast<int>(i), reinterpret_cast<void *>(uintptr_t{windows[i]}));
    }
}

void DXGIScreenCapturer::DeleteFilterWindow(unsigned count, const unsigned *windows)
{
    for (unsigned i = 0; windows != nullptr && i < count; ++i) {
        VyraDeskSetCaptureAffinity(windows[i], VYRA_DESK_AFFINITY_NONE);
        // The exclusion is lifted even for a window that was not listed; only the list entry is
        // optional.
        auto it = std::find(m_filterWindows.begin(), m_filterWindows.end(), windows[i]);
        if (it != m_filterWindows.end()) {
            m_filterWindows.erase(it);
        }
        VLINK_INFO("delete winHandle[%d] = %p", static_cast<int>(i), reinterpret_cast<void *>(uintptr_t{windows[i]}));
    }
    // What was blackened stays in the persistent frame until the next whole copy.
    m_forceFullUpdate.store(true);
}

// Runs at the start of an interval, and is also where resets requested by other threads are
// carried out. The captured monitor is looked up by name; if it is missing, has moved, changed
// size or changed its primary role, a reset is requested as well.
int DXGIScreenCapturer::CheckParamsChanged()
{
    // The monitor list is looked at every interval. The capture layer answers it from the list it
    // keeps until the server tells of a change (also of a monitor another client lays out), so a
    // still layout costs no request to the server.
    VyraScrMonitor list[VYRA_SCR_MONITOR_MAX];
    uint32_t count = 0;
    bool found = false;
    bool same = false;
    const int rc = VyraScrGetMonitors(m_session, list, VYRA_SCR_MONITOR_MAX, &count);
    const bool anyPrimary = std::any_of(list, list + count, [](const VyraScrMonitor &m) { return m.primary != 0; });
    for (uint32_t i = 0; rc == VYRA_SCR_OK && i < count; ++i) {
        if (strcmp(list[i].name, m_monitorName) == 0) {
            found = true;
            const bool primary = anyPrimary ? list[i].primary != 0 : i == 0;
            same = primary == m_monitorPrimary && list[i].x == m_monitorRect.left && list[i].y == m_monitorRect.top &&
                   list[i].x + list[i].width == m_monitorRect.right &&
                   list[i].y + list[i].height == m_monitorRect.bottom;
            break;
        }
    }
    // While the primary stands in, the chosen monitor's return is a change of its own.
    const bool back = m_portStandIn && rc == VYRA_SCR_OK && SecondMonitorListed(list, count);
    if (rc != VYRA_SCR_OK || !found || !same || back) {
        VLINK_INFO("Capturer[%u] EnumDisplayDevices ret[%u] OR primary screen attr has changed, need Reset!",
                   m_capturerId, rc == VYRA_SCR_OK && found ? 1u : 0u);
        m_resetPending.store(true);
    }
    // The request is cleared only after a successful reset. A failed one stays pending, so the
    // next interval tries again.
    if (m_resetPending.load()) {
        if (ResetCapture() != 0) {
            VLINK_ERR_TRACE("Capturer[%u] ResetCapture failed!", m_capturerId);
            return 1;
        }
        m_resetPending.store(false);
    }
    return 0;
}

// Never returns 0, not even when the change to GDI worked, because this interval has no picture.
// After success the callback is dropped, so the change is asked for only once; after a failure it
// is kept for another try.
int DXGIScreenCapturer::FallBackToGdi()
{
    if (!m_changeToGDICb) {
        return 1;
    }
    const int rc = m_changeToGDICb(false);
    if (rc != 0) {
        VLINK_ERR_TRACE("Capturer[%u] m_changeToGDICb failed!", m_capturerId);
        return rc;
    }
    VLINK_TRACE(VLINK_TRACE_INF, "DXGI AcquireNextFrame failed, change to GDI");
    m_changeToGDICb = nullptr;
    return 1;
}

int32_t DXGIScreenCapturer::ChangeWaitMs() const
{
    // The capture thread's wait ends at the base's deadline: the screen's next change is waited
    // for until shortly before it and taken the moment it comes, instead of at the start of the
    // next interval (half an interval on average, a whole one at worst); then the last picture
    // goes out again. The deadline lies at most an interval and a half ahead. Outside the paced
    // loop (a snapshot) the short wait of before.
    constexpr int32_t kOutsideLoopMs = 6;
    constexpr long double kMarginNs = 1000000;
    // A deadline 20 ms ahead leaves 19 ms after the margin. One that is half a millisecond ahead
    // gives a negative rest, and the wait is 0.
    const long double left = m_nextDeadlineNs - static_cast<long double>(VlinkNowNs()) - kMarginNs;
    if (m_nextDeadlineNs == 0 || left > m_frameIntervalUs * 1000 * 2) {
        return kOutsideLoopMs;
    }
    return left > 0 ? static_cast<int32_t>(left / 1000000) : 0;
}

// Does the work of one interval. A change is copied and handed on by ProcessFrameDefault, and a
// timeout repeats the last picture. A result of 1 means that no picture went out, which is also so
// when a failed acquire has just been repaired.
int DXGIScreenCapturer::ScreenCaptureProcess()
{
    if (m_resetting.load()) {
        return 0;
    }
    if (m_session == nullptr && CreateCapture() != 0) {
        return 1;
    }
    if (CheckParamsChanged() != 0) {
        VLINK_ERR_TRACE("Capturer[%u] CheckParamsChanged failed!", m_capturerId);
        return 1;
    }
    if (m_desktopDupl == nullptr && ResetCapture() != 0) {
        VLINK_ERR_TRACE("Capturer[%u] ResetCapture failed!", m_capturerId);
        return 1;
    }
    VyraScrDuplFrameInfo info{};
    // First asks without waiting. If a change is there already, it came before this interval
    // looked, and ProcessFrameDefault marks the picture kHeldChange instead of kChange. Only when
    // nothing is there does the second acquire wait.
    int rc = VyraScrDuplAcquire(m_desktopDupl, 0, &info);
    m_changeWasWaiting = rc == VYRA_SCR_OK;
    if (rc == VYRA_SCR_TIMEOUT) {
        rc = VyraScrDuplAcquire(m_desktopDupl, ChangeWaitMs(), &info);
        if (rc == VYRA_SCR_TIMEOUT && m_forceFullUpdate.load()) {
            // A whole copy is due (a window no longer excluded must come back) while nothing
            // changes: X brings no next image by itself, so this interval counts as one.
            info = VyraScrDuplFrameInfo{};
            // The cleared info has totalMetadataSize 0, for which DetectUpdatedRegion takes the
            // whole screen, so the interval runs on as a full copy.
            info.accumulatedFrames = 1;
            rc = VYRA_SCR_OK;
        }
        if (rc == VYRA_SCR_TIMEOUT) {
            if (m_acquireTimeoutCnt % 1000 == 0) {
                VLINK_INFO("Capturer[%u] DXGI AcquireNextFrame timeout!", m_capturerId);
            }
            ++m_acquireTimeoutCnt;
            return HandleTimeoutDefault();
        }
    }
    if (rc != VYRA_SCR_OK) {
        ++m_acquireFailCnt;
        const long code = ResultCode(rc);
        VLINK_ERR_TRACE("Capturer[%u] DXGI AcquireNextFrame failed[%u]! error[%ld]: %s", m_capturerId,
                        m_acquireFailCnt, code, ResultText(code));
        // The first four losses in a row are repaired below, and the fifth changes to GDI. Other
        // errors do not take this way out, however many there are.
        if (m_acquireFailCnt >= kAccessLostToGdi && rc == VYRA_SCR_ACCESS_LOST) {
            return FallBackToGdi();
        }
        // The cheaper repair comes first: with a living session only the duplication is made
        // again. If that does not work the whole capture is reset, and if this fails too, GDI is
        // the last resort.
        if (m_session != nullptr && VyraScrAlive(m_session) != 0 && InitDuplicateOutput() == 0) {
            VLINK_TRACE(VLINK_TRACE_INF, "DXGI AcquireNextFrame failed, but recreate success");
            return 1;
        }
        if (ResetCapture() == 0) {
            VLINK_TRACE(VLINK_TRACE_INF, "DXGI AcquireNextFrame failed, but recreate success");
            return 1;
        }
        return FallBackToGdi();
    }
    m_acquireFailCnt = 0;
    m_frameWidth = m_screenWidth;
    m_frameHeight = m_screenHeight;
    m_statWidth.store(m_frameWidth);
    m_statHeight.store(m_frameHeight);
    bool sizeChanged = false;
    // Also true for the first picture after ReleaseCapture, which sets the last sizes to 0.
    if (m_frameWidth != m_lastFrameWidth || m_frameHeight != m_lastFrameHeight) {
        m_lastFrameWidth = m_frameWidth;
        m_lastFrameHeight = m_frameHeight;
        if (m_cursor) {
            m_cursor->SetScreenCapResolution(m_frameWidth, m_frameHeight, m_rotation);
        }
        sizeChanged = true;
    }
    // Also entered when the frame had no pointer update; the visibility is then the one of an
    // earlier frame.
    if (GetMouse(&info, &m_pointerInfo) == 0 && m_cursor) {
        m_cursorVisible = m_pointerInfo.visible;
        m_cursor->SetFrameCursorState(m_cursorVisible == 0);
    }
    m_updatedRegionValid = static_cast<uint8_t>(DetectUpdatedRegion(info));
    return ProcessFrameDefault(info, sizeChanged);
}

// Fills m_updatedRegion with the changed parts in upright coordinates. Returns 1 when the
// rectangles were read and 0 when they were not, with the whole screen as the region.
// CopyImageToStaging combines that 0 with accumulatedFrames to tell an unread change from a mere
// pointer move.
int DXGIScreenCapturer::DetectUpdatedRegion(const VyraScrDuplFrameInfo &info)
{
    const DesktopRect screen = DesktopRect::MakeXYWH(0, 0, static_cast<int32_t>(m_screenWidth), static_cast<int32_t>(m_screenHeight));
    m_updatedRegion.Clear();
    if (info.totalMetadataSize == 0) {
        m_updatedRegion.SetRect(screen);
        return 0;
    }
    uint32_t count = 0;
    // The call without a buffer only asks for the number of rectangles; the second one fetches
    // them.
    if (VyraScrDuplGetDirtyRects(m_desktopDupl, nullptr, 0, &count) != VYRA_SCR_OK) {
        VLINK_ERR_TRACE("Capturer[%u] GetFrameDirtyRects failed! error[%ld]: %s", m_capturerId, kErrInvalidCall,
                        ResultText(kErrInvalidCall));
        m_updatedRegion.SetRect(screen);
        return 0;
    }
    // The buffer only grows.
    if (m_dirtyRects.size() < count) {
        m_dirtyRects.resize(count);
    }
    if (VyraScrDuplGetDirtyRects(m_desktopDupl, m_dirtyRects.data(), count, &count) != VYRA_SCR_OK) {
        VLINK_ERR_TRACE("Capturer[%u] GetFrameDirtyRects failed! error[%ld]: %s", m_capturerId, kErrInvalidCall,
                        ResultText(kErrInvalidCall));
        m_updatedRegion.SetRect(screen);
        return 0;
    }
    // RotateRect needs the size the rectangles were given in, before turning: a 1080 by 1920
    // screen at 90 degrees was 1920 by 1080.
    const DesktopSize unrotated = RotateSize(screen.size(), ReverseRotation(static_cast<JbxvRotationAngle>(m_rotation)));
    for (uint32_t i = 0; i < count; ++i) {
        const VyraScrRect &r = m_dirtyRects[i];
        m_updatedRegion.AddRect(RotateRect(DesktopRect(r.left, r.top, r.right, r.bottom), unrotated,
                                           static_cast<JbxvRotationAngle>(m_rotation)));
    }
    m_updatedRegion.IntersectWith(screen);
    return 1;
}

// Adds to area and count, so the caller starts them at 0; last is useful only when count is 1. It
// also feeds the motion detection with the changed share of the screen.
void DXGIScreenCapturer::CalculateUpdateRegion(uint32_t &area, uint32_t &count, DesktopRect &last)
{
    for (DesktopRegion::Iterator it(m_updatedRegion); !it.IsAtEnd(); it.Advance()) {
        const DesktopRect &r = it.rect();
        area += static_cast<uint32_t>(r.width()) * static_cast<uint32_t>(r.height());
        ++count;
        last = r;
    }
    // 1036800 changed pixels of 1920 by 1080 give 50 percent. The product is taken in 64 bits
    // because area * 100 would pass 32 bits from about 43 million pixels on.
    if (m_screenWidth != 0 && m_screenHeight != 0) {
        DetectFastMotionState(static_cast<uint32_t>(static_cast<uint64_t>(area) * 100 /
                                                    (static_cast<uint64_t>(m_screenWidth) * m_screenHeight)));
    }
}

int DXGIScreenCapturer::CopyImageToStaging(const VyraScrDuplFrameInfo &info)
{
    uint32_t area = 0;
    uint32_t count = 0;
    DesktopRect last;
    // Comes before m_updatedRegionValid is changed below: DetectFastMotionState skips pictures
    // whose rectangles were not read, and would otherwise take them for a change of the whole
    // screen.
    CalculateUpdateRegion(area, count, last);
    // A changed picture whose rectangles could not be read is copied whole rather than left stale.
    const bool changedUnread = m_updatedRegionValid == 0 && info.accumulatedFrames != 0;
    if (m_rotation != 0 || m_forceFullUpdate.load() || changedUnread) {
        m_updatedRegionValid = 1;
    } else if (m_updatedRegionValid == 0) {
        // No new image, only a pointer event: the staging image is still right, and CopyFrameData
        // takes the old pointer away.
        return 0;
    }
    m_forceFullUpdate.store(false);
    const DesktopRect screen = DesktopRect::MakeXYWH(0, 0, static_cast<int32_t>(m_screenWidth), static_cast<int32_t>(m_screenHeight));
    // Reads either the whole image or a single small rectangle. On 1920 by 1080 the limit is
    // 518400 pixels: one rectangle of 800 by 600 (480000) is read alone, while one of 1000 by 600
    // (600000), or two of whatever size, lead to a whole copy.
    if (m_rotation != 0 || area > m_frameWidth * m_frameHeight / 4 || count >= 2 ||
        m_updatedRegion.Equals(DesktopRegion(screen))) {
        return VyraScrDuplCopy(m_desktopDupl, nullptr) == VYRA_SCR_OK ? 0 : 1;
    }
    if (count == 1) {
        if (!screen.ContainsRect(last)) {
            VLINK_ERR_TRACE("capturer[%u] Not Contains Rect, x[%u] y[%u] w[%u] h[%u]", m_capturerId,
                            static_cast<unsigned>(last.left), static_cast<unsigned>(last.top),
                            static_cast<unsigned>(last.width()), static_cast<unsigned>(last.height()));
            return 0;
        }
        const VyraScrRect r{last.left, last.top, last.right, last.bottom};
        return VyraScrDuplCopy(m_desktopDupl, &r) == VYRA_SCR_OK ? 0 : 1;
    }
    // A valid region without rectangles needs no copy.
    return 0;
}

// Brings the staging image into the persistent frame, whole or only the changed rectangles. Pixels
// outside them must still be right from earlier pictures, which is why the frame lives on from
// picture to picture.
int DXGIScreenCapturer::RegionUpdate(bool sizeChanged)
{
    uint8_t *staging = nullptr;
    int32_t pitch = 0;
    if (VyraScrDuplPixels(m_desktopDupl, &staging, &pitch) != VYRA_SCR_OK) {
        return 1;
    }
    DesktopFrame &frame = *m_desktopFrame;
    const DesktopRect screen = DesktopRect::MakeXYWH(0, 0, static_cast<int32_t>(m_screenWidth), static_cast<int32_t>(m_screenHeight));
    // The pointer's old place is repaired before the new pixels go in. After a size change the
    // saved block belongs to another frame and is left alone.
    if ((m_rotation == 0 || m_rotation == 180) && !sizeChanged && screen.ContainsRect(m_savedCursorRect)) {
        RestoreCursorArea();
    }
    const size_t row = static_cast<size_t>(m_frameWidth) * 4;
    if (m_updatedRegion.Equals(DesktopRegion(screen)) || m_rotation != 0) {
        // One copy is possible only when neither side pads its rows. A row of 1366 pixels has 5464
        // bytes; with a larger pitch the rows are copied one by one.
        if (static_cast<size_t>(pitch) == row && frame.stride() == static_cast<int32_t>(row)) {
            memcpy(frame.data(), staging, m_frameBytes);
            return 0;
        }
        for (uint32_t y = 0; y < m_frameHeight; ++y) {
            memcpy(frame.data() + static_cast<size_t>(y) * row, staging + static_cast<size_t>(y) * pitch, row);
        }
        return 0;
    }
    for (DesktopRegion::Iterator it(m_updatedRegion); !it.IsAtEnd(); it.Advance()) {
        const DesktopRect &r = it.rect();
        if (!screen.ContainsRect(r)) {
            VLINK_ERR_TRACE("capturer[%u] Not Contains Rect, x[%u] y[%u] w[%u] h[%u]", m_capturerId,
                            static_cast<unsigned>(r.left), static_cast<unsigned>(r.top),
                            static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
            return 1;
        }
        // Source and target have their own row lengths. With a pitch of 7680, a rectangle at left
        // 100 and top 50 starts at byte 50 * 7680 + 400 = 384400 of the staging image.
        const uint8_t *src = staging + static_cast<size_t>(r.top) * pitch + static_cast<size_t>(r.left) * 4;
        uint8_t *dst = frame.GetFrameDataAtPos(DesktopVector(r.left, r.top));
        for (int32_t y = 0; y < r.height(); ++y) {
            memcpy(dst + static_cast<size_t>(y) * frame.stride(), src + static_cast<size_t>(y) * pitch,
                   static_cast<size_t>(r.width()) * 4);
        }
    }
    return 0;
}

int DXGIScreenCapturer::CopyFrameData(const VyraScrDuplFrameInfo &info, bool sizeChanged)
{
    if (m_updatedRegionValid != 0) {
        return RegionUpdate(sizeChanged) != 0 ? 1 : 0;
    }
    // Only the pointer moved: where it was drawn the desktop shows again.
    if (info.accumulatedFrames == 0 && info.totalMetadataSize == 0 && info.lastPresentTime == 0) {
        RestoreCursorArea();
    }
    return 0;
}

// Has to run after the copy, which brings the windows' content back into the frame, and before the
// pointer is drawn, which would otherwise be blanked along with them. The monitor's origin is
// passed because the frame covers only that part of the desktop.
void DXGIScreenCapturer::BlankExcludedWindows()
{
    if (VyraDeskExcludedCount() == 0) {
        return;
    }
    void *display = VyraScrDisplay(m_session);
    DesktopFrame &f = *m_desktopFrame;
    if (display != nullptr) {
        VyraDeskBlankExcludedOn(display, f.data(), m_monitorRect.left, m_monitorRect.top,
                                static_cast<int32_t>(m_screenWidth), static_cast<int32_t>(m_screenHeight), f.stride());
    }
}

// Makes a buffer over the persistent frame's pixels; the caller owns it. Call it with m_frameMutex
// held and m_desktopFrame set. The description is also kept in m_bufferInfo, where
// CapturePictureWhenHadInit takes it for its own buffer. The pixels are not turned here: the
// rotation is only passed along.
OsvGraphicBuffer *DXGIScreenCapturer::MakeBuffer(bool repeat)
{
    auto *buffer = new (std::nothrow) OsvGraphicBuffer(m_desktopFrame->data(), m_frameBytes);
    if (buffer == nullptr) {
        return nullptr;
    }
    m_bufferInfo = OsvGraphicBufferInfo{};
    m_bufferInfo.width = m_frameWidth;
    m_bufferInfo.height = m_frameHeight;
    m_bufferInfo.stride[0] = m_frameWidth * 4;
    m_bufferInfo.size = m_frameBytes;
    m_bufferInfo.format = VLINK_FORMAT_ARGB;
    m_bufferInfo.rotation = m_rotation;
    m_bufferInfo.isRepeat = repeat ? 1 : 0;
    buffer->SetImageInfo(m_bufferInfo);
    return buffer;
}

// Updates the persistent frame with one change and hands it on. The locks are taken in the order
// m_frameMutex, m_deliverMutex, m_cursorMutex, and code that needs more than one has to keep to
// it.
int DXGIScreenCapturer::ProcessFrameDefault(const VyraScrDuplFrameInfo &info, bool sizeChanged)
{
    std::unique_lock<std::recursive_mutex> lock(m_frameMutex);
    const uint32_t bytes = m_frameWidth * m_frameHeight * 4;
    if ((sizeChanged && bytes != m_frameBytes) || !m_desktopFrame) {
        m_frameBytes = bytes;
        ReplaceSendHandler();
        auto *frame = new (std::nothrow) BasicDesktopFrame(
            DesktopSize(static_cast<int32_t>(m_screenWidth), static_cast<int32_t>(m_screenHeight)));
        if (frame == nullptr || frame->data() == nullptr) {
            delete frame;
            VLINK_ERR_TRACE("capturer[%u] new BasicDesktopFrame failed!", m_capturerId);
            return 1;
        }
        m_desktopFrame.reset(frame);
        VLINK_INFO("capturer[%u] frame size change, w[%u] h[%u]", m_capturerId, m_frameWidth, m_frameHeight);
    }
    // Needs no m_deliverMutex, as it writes only the duplication's staging image and not the frame
    // the node may be reading.
    if (CopyImageToStaging(info) != 0) {
        VLINK_ERR_TRACE("Capturer[%u] CopyImageToStaging failed!", m_capturerId);
        VLINK_ERR_TRACE("Capturer[%u] GetMappedImage failed!", m_capturerId);
        return 1;
    }
    {
        // Not while the node still reads the frame handed to it before.
        std::lock_guard<std::mutex> deliver(m_deliverMutex);
        if (CopyFrameData(info, sizeChanged) != 0) {
            VLINK_ERR_TRACE("Capturer[%u] CopyFrameData failed!", m_capturerId);
            return 1;
        }
        BlankExcludedWindows();
        if (m_cursorVisible != 0 && m_cursorIndependent.load() == 0) {
            CaptureAndBlendMouseCursor(m_desktopFrame, info);
        } else {
            m_cursorAreaSaved.store(0);
        }
    }
    OsvGraphicBuffer *buffer = MakeBuffer(false);
    // A share of its own, taken under the lock: once that is released, a reset may replace
    // m_desktopFrame while this buffer still waits.
    std::shared_ptr<DesktopFrame> hold = m_desktopFrame;
    // Released before the hand-off, which may call the node from this very thread; a snapshot that
    // is trying for the mutex can then have it during the delivery.
    lock.unlock();
    m_intervalPicture = m_changeWasWaiting ? IntervalPicture::kHeldChange : IntervalPicture::kChange;
    if (buffer == nullptr) {
        return 1;
    }
    HandOff(buffer, false, std::move(hold));
    return 0;
}

// Takes over the buffer on each path: it is sent at once, deleted when the queue is full, or owned
// by PendingSend until the worker sends it.
void DXGIScreenCapturer::HandOff(OsvGraphicBuffer *buffer, bool isResend, std::shared_ptr<DesktopFrame> hold)
{
    // A repeat with nothing before it on the send thread goes out from here: it costs the node
    // no conversion (the picture before's is sent again), and a still screen's interval then
    // wakes one thread fewer. Behind a hand-off still pending it keeps its place in the order.
    if (!m_sendHandler || (isResend && m_handOffsPending.load() == 0)) {
        SendBufferToNode(buffer, isResend);
        return;
    }
    if (m_sendHandler->GetQueueSize() > kSendQueueMax) {
        delete buffer;
        return;
    }
    auto pending = std::make_shared<PendingSend>();
    pending->buffer = buffer;
    pending->hold = std::move(hold);
    // Raised before posting, or the worker could finish and lower it first, and a repeat would not
    // see the change it has to stay behind.
    ++m_handOffsPending;
    const bool posted = m_sendHandler->Post([this, pending, isResend] {
        OsvGraphicBuffer *b = pending->buffer;
        // Taken out before sending, because SendBufferToNode then answers for the buffer and the
        // destructor would delete it a second time.
        pending->buffer = nullptr;
        SendBufferToNode(b, isResend);
        pending->hold.reset();
        // Lowered only when the send is over, so a repeat made by the capture thread cannot
        // overtake this picture.
        --m_handOffsPending;
    });
    // Here only the count has to be undone; the buffer is freed with the last reference to
    // pending.
    if (!posted) {
        --m_handOffsPending;
    }
}

// Sends the last picture again, marked as a repeat, and records a change of 0 percent for the
// motion detection. That record is made even when there is no frame to send.
int DXGIScreenCapturer::HandleTimeoutDefault()
{
    std::unique_lock<std::recursive_mutex> lock(m_frameMutex);
    const bool noFrame = !m_desktopFrame || m_desktopFrame->data() == nullptr;
    if (noFrame) {
        VLINK_ERR_TRACE("last frame data is null");
    }
    // The screen refresh that makes a compositor hand a first image has no counterpart here: the
    // first acquire of a duplication always brings the whole picture.
    DetectFastMotionState(0);
    if (noFrame) {
        return 1;
    }
    const bool turned = m_rotation == 90 || m_rotation == 270;
    const uint32_t wantW = turned ? m_screenHeight : m_screenWidth;
    const uint32_t wantH = turned ? m_screenWidth : m_screenHeight;
    // After ReleaseCapture both last sizes are 0, so nothing is repeated until a picture has been
    // taken from the new duplication; the new frame has no content before that.
    if (m_lastFrameWidth != wantW || m_lastFrameHeight != wantH) {
        VLINK_ERR_TRACE("Last frame resolution [%u, %u] not match screen [%u, %u]!", m_lastFrameWidth,
                        m_lastFrameHeight, m_screenWidth, m_screenHeight);
        return 1;
    }
    OsvGraphicBuffer *buffer = MakeBuffer(true);
    lock.unlock();
    m_intervalPicture = IntervalPicture::kRepeat;
    if (buffer == nullptr) {
        return 1;
    }
    HandOff(buffer, true, nullptr);
    return 0;
}

// Runs on the send worker, or on the capturing thread for direct deliveries. A callback result of
// 0 means the node has taken the buffer; otherwise it is deleted here. A refused frame is only
// counted, and the method still returns 0.
int DXGIScreenCapturer::SendBufferToNode(OsvGraphicBuffer *buffer, bool isResend)
{
    if (buffer == nullptr) {
        VLINK_ERR_TRACE("buffer is nullptr!");
        return 1;
    }
    if (!m_sendFrameCb) {
        VLINK_ERR_TRACE("m_sendFrameCb is nullptr");
        delete buffer;
        return 1;
    }
    // Counts attempts, refused ones included. A value above 0 also makes CapturePictureImp use the
    // existing frame.
    m_sendCnt.fetch_add(1);
    int rc = 0;
    {
        // The node converts the frame before it returns; the capture thread writes the next
        // picture into the same memory only after that.
        std::lock_guard<std::mutex> lock(m_deliverMutex);
        rc = m_sendFrameCb(buffer);
    }
    if (rc != 0) {
        delete buffer;
        m_sendFailCnt.fetch_add(1);
    }
    if (isResend) {
        m_resendCnt.fetch_add(1);
    }
    const uint64_t now = VlinkNowMs();
    const uint64_t lastStat = m_lastStatTimeMs.load();
    // The first frame logs at once, because lastStat is 0; after that a line comes when more than
    // 60 seconds have passed.
    if (lastStat == 0 || now - lastStat > kStatisticsMs) {
        m_lastStatTimeMs.store(now);
        VlinkMouseParam mouse{};
        GetCaptureCursorParams(mouse);
        VLINK_INFO("dxgi : send[%u] timeout[%u] sendFailed[%u] frameWidth[%u] frameHeight[%u] mouseIndep[%d] "
                   "mouseHide[%d]",
                   m_sendCnt.load(), m_resendCnt.load(), m_sendFailCnt.load(), m_statWidth.load(), m_statHeight.load(),
                   static_cast<int>(mouse.isIndependent), static_cast<int>(mouse.isHide));
        if (mouse.isIndependent != 0 && m_cursor) {
            m_cursor->PrintCursorInfo();
        }
    }
    return 0;
}

// Keeps the changed shares of about the last two seconds and derives two figures from them: the
// rate of big changes and the longest still run. UpdateFastMotionState decides from these. Both
// ways into it hold m_frameMutex, so the motion callback runs under that lock and must not wait
// for a thread that needs it.
void DXGIScreenCapturer::DetectFastMotionState(uint32_t percent)
{
    if (m_updatedRegionValid == 0) {
        return;
    }
    uint32_t fps = 0;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        fps = m_captureParam.dstFrameRate;
    }
    // Two seconds of frames: 30 fps gives 60 records and 6 fps gives 12. At 5 fps the product is
    // 10, below the limit, and the fixed length of 10 applies.
    const uint32_t targetLen = 2 * fps >= kFastMotionMaxSizeLimit ? 2 * fps : 10;
    m_recentChangeRecord.push_back(percent);
    if (percent > kBigChangePercent) {
        ++m_bigChangeCnt;
    }
    // A loop, because the length can fall by a lot at once: going from 30 to 15 fps cuts the
    // window from 60 to 30 records. m_bigChangeCnt is corrected for each record that leaves, so it
    // matches the window without a recount.
    while (m_recentChangeRecord.size() > targetLen) {
        if (m_recentChangeRecord.front() > kBigChangePercent && m_bigChangeCnt != 0) {
            --m_bigChangeCnt;
        }
        m_recentChangeRecord.pop_front();
    }
    const uint32_t size = static_cast<uint32_t>(m_recentChangeRecord.size());
    if (size < targetLen) {
        // One record before the window is full, fast motion is reported without a look at the
        // values; at 30 fps that is the 59th record. From the full window on the figures decide.
        if (m_fastMotionState == 0 && size == targetLen - 1) {
            m_fastMotionState = 1;
            VLINK_INFO("motion change, fastMotionState[%d] recentChangeRecord.size[%u] targetLen[%u]",
                       static_cast<int>(m_fastMotionState), size, targetLen);
            CallViMotionCallback(VYRA_VIDEO_VI_MOTION_FAST);
        }
        return;
    }
    // Up to 5 fps there is no fast motion: a state that is still set is ended and reported as
    // still.
    if (2 * fps <= 10) {
        if (m_fastMotionState == 1) {
            m_fastMotionState = 0;
            VLINK_INFO("motion change, fastMotionState[%d] targetLen[%d] FAST_MOTION_MAX_SIZE_LIMIT[%d]", 0,
                       static_cast<int>(2 * fps), static_cast<int>(kFastMotionMaxSizeLimit));
            CallViMotionCallback(VYRA_VIDEO_VI_MOTION_STILL);
        }
        return;
    }
    uint32_t run = 0;
    m_staticCnt = 0;
    uint32_t position = 0;
    // Finds the longest run of unchanged records, leaving out the oldest quarter. Of 60 records
    // the first 15 are skipped; a rest of 0, 0, 40, 0, 0, 0 would give 3.
    for (uint32_t value : m_recentChangeRecord) {
        ++position;
        if (position <= targetLen / 4) {
            continue;
        }
        run = value == 0 ? run + 1 : 0;
        m_staticCnt = std::max(m_staticCnt, run);
    }
    // How many unchanged records in a row count as still: 4 at 60 fps, 3 at 30, 2 at 20 and 1 at
    // 15.
    m_staticNum = fps > 30 ? 4 : fps >= 21 ? 3 : fps >= 16 ? 2 : 1;
    // 40 big changes among 60 records give 66 percent.
    m_fastMotionRate = m_bigChangeCnt * 100 / targetLen;
    UpdateFastMotionState(targetLen);
}

// Works in two stages. m_fastMotionState follows the figures at once, while
// m_callBackedFastMotionState, the state last reported from here, follows only after more than
// targetLen evaluations in a row agree; at 30 fps that is the 61st. Short bursts therefore do not
// reach the callback.
void DXGIScreenCapturer::UpdateFastMotionState(uint32_t targetLen)
{
    uint32_t fps = 0;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        fps = m_captureParam.dstFrameRate;
    }
    // Two thresholds keep the state from flickering. At 30 fps a rate of 66 enters fast motion, 55
    // changes nothing and 45 leaves it.
    const uint32_t leave = fps < 35 ? 50 : 25;
    const uint32_t enter = fps < 35 ? 60 : 30;
    // A long enough still run ends fast motion even when the rate is high.
    if (m_fastMotionRate < leave || m_staticCnt >= m_staticNum) {
        if (m_fastMotionState == 1) {
            m_fastMotionState = 0;
            m_screenChangedCnt = 0;
            VLINK_INFO("motion change, fastMotionState[%d] callBackedfastMotionState[%d] fastMotionRate[%u] "
                       "threshold[%u] StaticCnt[%u] StaticNum[%u]",
                       0, static_cast<int>(m_callBackedFastMotionState), m_fastMotionRate, leave, m_staticCnt,
                       m_staticNum);
        }
        if (m_callBackedFastMotionState == 0) {
            m_screenChangedCnt = 0;
            return;
        }
        if (++m_screenChangedCnt > targetLen) {
            m_callBackedFastMotionState = 0;
            VLINK_INFO("motion callback change, fastMotionState[%d] callBackedfastMotionState[%d] "
                       "m_screenChangedCnt[%u]",
                       static_cast<int>(m_fastMotionState), 0, m_screenChangedCnt);
            CallViMotionCallback(VYRA_VIDEO_VI_MOTION_STILL);
        }
        return;
    }
    // Between the thresholds neither direction is confirmed, so a change waiting to be reported
    // starts counting from 0 again.
    if (m_fastMotionRate <= enter) {
        m_screenChangedCnt = 0;
        return;
    }
    if (m_fastMotionState == 0) {
        m_fastMotionState = 1;
        m_screenChangedCnt = 0;
        VLINK_INFO("motion change, fastMotionState[%d] callBackedfastMotionState[%d] fastMotionRate[%u] "
                   "threshold[%u] StaticCnt[%u] StaticNum[%u]",
                   1, static_cast<int>(m_callBackedFastMotionState), m_fastMotionRate, enter, m_staticCnt,
                   m_staticNum);
    }
    // Fast motion is already reported; clearing the count makes a later change to still need its
    // full number of evaluations.
    if (m_callBackedFastMotionState == 1) {
        m_screenChangedCnt = 0;
        return;
    }
    if (++m_screenChangedCnt > targetLen) {
        m_callBackedFastMotionState = 1;
        VLINK_INFO("scene callback change, fastMotionState[%d] callBackedfastMotionState[%d] m_screenChangedCnt[%u]",
                   static_cast<int>(m_fastMotionState), 1, m_screenChangedCnt);
        CallViMotionCallback(VYRA_VIDEO_VI_MOTION_FAST);
    }
}
