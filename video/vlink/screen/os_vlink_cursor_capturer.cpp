/*
 * Samples the system pointer through a screen session, converts its position from desktop to
 * encoded pixels and passes the result on in one of two ways. In frame mode the caller runs
 * Capture, which hands new shapes and each position to the registered callbacks. In independent
 * mode a thread started by StartCapture runs Capture at the set rate and sends records through the
 * function in the parameters. The parameters and the monitor offset are behind mutexes and the
 * sizes are atomic, while the session and the sampling state have no lock and belong to the thread
 * that runs Capture. Parameters, offset and sizes have to be set before samples can be used.
 */
#include "cursor_capturer.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "capture_pacer.h"
#include "vlink_clock.h"
#include "vlink_log.h"

// The descriptor is non-blocking so that the read in StartCapture returns at once when no wake-up
// is pending. It is -1 when it could not be made, which is why its uses here test it first.
CursorCapturer::CursorCapturer(int unused) : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), unused_(unused) {}

// The thread uses both the session and the descriptor, so it is joined before either is closed.
CursorCapturer::~CursorCapturer()
{
    StopCapture();
    DropSession();
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

// Hands out a copy, so the send function runs without the lock held and one sample works with one
// consistent set of parameters.
VlinkMouseParam CursorCapturer::Params() const
{
    std::lock_guard<std::mutex> lock(paramMutex_);
    return cursorParam_;
}

// Opens the session at first use and replaces one that has died, so a lost connection is mended by
// the next sample. An earlier pointer may be closed by this call; take it afresh instead of
// keeping it.
VyraScrSession *CursorCapturer::Session()
{
    if (session_ != nullptr && VyraScrAlive(session_) == 0) {
        DropSession();
    }
    if (session_ == nullptr) {
        session_ = VlinkScreenOpenSession();
    }
    return session_;
}

void CursorCapturer::DropSession()
{
    // The watch belongs to the session. Were the pointer kept, a new session at the same address
    // would pass for one already watched, and a refusal would carry over to a server never asked.
    watchedSession_ = nullptr;
    watchRefused_ = false;
    if (session_ != nullptr) {
        VlinkScreenCloseSession(session_);
        session_ = nullptr;
    }
}

// Refused parameters leave the stored ones untouched. While the mode stays the same a running
// thread is not restarted: it reads the new rate and send function on its next rounds.
int CursorCapturer::SetCaptureParams(const VlinkMouseParam &param)
{
    if (param.mouseInfoSendFunc == nullptr) {
        VLINK_ERR("cursor callback is nullptr");
        return 1;
    }
    if (param.mouseBaseParam.framerate < 1 || param.mouseBaseParam.framerate > 60) {
        VLINK_ERR("Invalid framerate [%u]", param.mouseBaseParam.framerate);
        return 1;
    }
    const bool modeChanged = Params().isIndependent != param.isIndependent;
    if (running_.load() != 0 && modeChanged) {
        // The thread exists exactly in independent mode: restart in the new mode.
        StopCapture();
        {
            // The lock ends with this block because StartCapture takes the same mutex through
            // Params; held any longer, it would deadlock.
            std::lock_guard<std::mutex> lock(paramMutex_);
            cursorParam_ = param;
        }
        return StartCapture();
    }
    std::lock_guard<std::mutex> lock(paramMutex_);
    cursorParam_ = param;
    return 0;
}

int CursorCapturer::StartCapture()
{
    if (running_.load() != 0) {
        VLINK_INFO("cursor has been started");
        return 0;
    }
    const VlinkMouseParam p = Params();
    if (p.isIndependent != 0) {
        // The first samples are taken but not sent: at 30 per second, 60 of them, about two
        // seconds. Set before the thread exists, so the thread sees it without a lock.
        skipCount_ = 2 * p.mouseBaseParam.framerate;
        // The stop before this one may have left its wake-up unread.
        uint64_t unread = 0;
        if (wakeFd_ >= 0) {
            (void)read(wakeFd_, &unread, sizeof unread);
        }
        // Set before the thread is created: the loop tests the flag ahead of its first tick and
        // would end at once on 0.
        running_.store(1);
        thread_ = std::thread([this] { CursorCaptureThreadFunc(); });
    } else {
        running_.store(1);
    }
    return 0;
}

// Must be called from a thread other than the cursor thread, which it joins; that rules out the
// send function.
int CursorCapturer::StopCapture()
{
    if (running_.load() == 0) {
        VLINK_INFO("cursor has been stopped!");
        return 0;
    }
    // Cleared before the wake-up is written, so that a thread woken from its wait finds the flag
    // already 0 and leaves the loop.
    running_.store(0);
    if (thread_.joinable()) {
        const uint64_t one = 1;
        if (wakeFd_ >= 0) {
            (void)write(wakeFd_, &one, sizeof one);
        }
        thread_.join();
    }
    return 0;
}

int CursorCapturer::SetPosOffset(const VlinkRect &rect)
{
    std::lock_guard<std::mutex> lock(offsetMutex_);
    posOffset_ = rect;
    return 0;
}

VlinkRect CursorCapturer::Offset() const
{
    std::lock_guard<std::mutex> lock(offsetMutex_);
    return posOffset_;
}

int CursorCapturer::SetScreenCapResolution(uint32_t width, uint32_t height, uint32_t rotation)
{
    rotation_.store(rotation);
    // A quarter turn exchanges the sides: 1920 x 1080 with rotation 90 is kept as 1080 x 1920.
    // These are the divisors for the pointer's x and y in ChangeCursorCoordinate.
    if (rotation == 90 || rotation == 270) {
        screenCapWidth_.store(height);
        screenCapHeight_.store(width);
    } else {
        screenCapWidth_.store(width);
        screenCapHeight_.store(height);
    }
    return 0;
}

// A size beyond the limits is logged and the former one stays in use. A square counts as
// landscape, so 3000 x 3000 is refused for its height.
int CursorCapturer::SetEncodeResolution(uint32_t width, uint32_t height)
{
    const bool landscape = width >= height && width <= 3840 && height <= 2160;
    const bool portrait = width < height && width <= 2160 && height <= 3840;
    if (!landscape && !portrait) {
        VLINK_ERR("invalid width[%u] height[%u]", width, height);
        return 0;
    }
    encodeWidth_.store(width);
    encodeHeight_.store(height);
    return 0;
}

int CursorCapturer::SetFrameCursorState(bool notVisible)
{
    frameCursorState_.store(notVisible ? 1 : 0);
    return 0;
}

int CursorCapturer::SetD3DCapture(bool d3d)
{
    d3d_.store(d3d);
    return 0;
}

// The functions are stored without a lock, so register them before samples are taken. onShape
// becomes the owner of the MouseCursor it receives; Capture deletes a shape only when no function
// is registered.
void CursorCapturer::RegisterCursorFunc(std::function<void(MouseCursor *)> onShape,
                                        std::function<void(const DesktopVector &)> onPosition)
{
    onCursorShape_ = std::move(onShape);
    onCursorPosition_ = std::move(onPosition);
}

void CursorCapturer::PrintCursorInfo()
{
    VLINK_INFO("cursor: all[%u] send[%u] hide[%u] outScreen[%u]", all_.load(), send_.load(), hide_.load(),
               outScreen_.load());
}

bool CursorCapturer::Sample(VlinkCursorInfo &info)
{
    VyraScrSession *s = Session();
    if (s == nullptr) {
        return false;
    }
    VyraScrCursorInfo ci{};
    const int rc = VyraScrGetCursor(s, &ci, nullptr, 0);
    if (rc != VYRA_SCR_OK) {
        VLINK_ERR("GetCursorInfo failed! err [%lu]", static_cast<unsigned long>(-rc));
        return false;
    }
    info.flags = ci.flags;
    info.handle = ci.serial;
    info.x = ci.x;
    info.y = ci.y;
    // Kept apart from info, whose position is scaled in place later; WaitWhileStill compares these
    // with what the server reports.
    sampledX_ = ci.x;
    sampledY_ = ci.y;
    info.monochrome = ci.monochrome;
    return true;
}

int CursorCapturer::ChangeCursorCoordinate(VlinkCursorInfo &info, unsigned noScale)
{
    const VlinkRect offset = Offset();
    // Tested before scaling, while the position and the monitor are both in desktop pixels. Left
    // and top are not looked at here; CaptureForIndependent finds those by their negative
    // position.
    isOutScreen_ = (info.x > offset.right || info.y > offset.bottom) ? 1 : 0;
    const uint32_t capW = screenCapWidth_.load();
    const uint32_t capH = screenCapHeight_.load();
    if (capW == 0 || capH == 0) {
        VLINK_ERR("invalid screen Width[%u] height[%u]", capW, capH);
        return 1;
    }
    if (noScale == 1) {
        return 0;
    }
    const int64_t encW = encodeWidth_.load();
    const int64_t encH = encodeHeight_.load();
    // Only the distance from the monitor's left edge is scaled: with left 1920, capture width 1920
    // and encode width 1280, x 2880 becomes 1920 + 960 * 1280 / 1920 = 2560. Signed 64-bit
    // arithmetic lets a pointer left of the monitor give a negative distance.
    info.x = offset.left + static_cast<int32_t>((static_cast<int64_t>(info.x) - offset.left) * encW /
                                                    static_cast<int64_t>(capW));
    info.y = offset.top + static_cast<int32_t>((static_cast<int64_t>(info.y) - offset.top) * encH /
                                                   static_cast<int64_t>(capH));
    return 0;
}

int CursorCapturer::Capture(unsigned noScale)
{
    VlinkCursorInfo info{};
    if (!Sample(info)) {
        return 1;
    }
    if (ChangeCursorCoordinate(info, noScale) != 0) {
        VLINK_ERR("ChangeCursorCoordinate failed!");
        return 1;
    }
    if (Params().isIndependent != 0) {
        // Samples of the start-up skip return success without a record, so send_ stands still
        // meanwhile.
        if (skipCount_ > 0) {
            --skipCount_;
            return 0;
        }
        return CaptureForIndependent(info);
    }
    const VlinkRect offset = Offset();
    MouseCursor *shape = nullptr;
    bool build = false;
    uint32_t handle = info.handle;
    // With unchanged flags a shape is built only for a showing cursor whose serial differs: 7 to 9
    // builds, while a hidden cursor that changes its serial does nothing. Changed flags give the
    // arrow for hidden, an empty image for suppressed and the real shape otherwise.
    if (info.flags == lastCursorInfo_.flags) {
        build = info.flags == VYRA_SCR_CURSOR_SHOWING && info.handle != lastCursorInfo_.handle;
    } else if (info.flags == VYRA_SCR_CURSOR_HIDDEN) {
        handle = kArrowHandle;
        build = true;
    } else if (info.flags == VYRA_SCR_CURSOR_SUPPRESSED) {
        lastCursorInfo_ = info;
        // The 0 x 0 image replaces the previous shape, so there is nothing left to draw while the
        // cursor is suppressed.
        shape = new (std::nothrow) MouseCursor(new (std::nothrow) DesktopFrame(DesktopSize(0, 0), 0, nullptr, nullptr),
                                               DesktopVector(0, 0));
        if (shape != nullptr && onCursorShape_) {
            onCursorShape_(shape);
        } else {
            delete shape;
        }
    } else {
        build = true;
    }
    if (build) {
        uint32_t used = handle;
        shape = BuildShape(handle, &used);
        // Remembered only after a successful build, so a failed one is tried again on the next
        // sample. The handle is the one that came with the pixels: if 7 was sampled but 8 fetched,
        // 8 is stored and the next sample of 8 builds nothing.
        if (shape != nullptr) {
            lastCursorInfo_ = info;
            lastCursorInfo_.handle = used;
            if (onCursorShape_) {
                onCursorShape_(shape);
            } else {
                delete shape;
            }
        }
    }
    // Reported for each sample that gets here, also when the shape is unchanged or could not be
    // built, and relative to the monitor's top-left corner.
    if (onCursorPosition_) {
        onCursorPosition_(DesktopVector(info.x - offset.left, info.y - offset.top));
    }
    return 0;
}

// Copies the pixels in one block, which needs the frame's rows to be packed at 4 x width bytes.
// The caller owns the result; the image belongs to the cursor once that exists and is deleted here
// if it does not.
MouseCursor *CursorCapturer::MakeCursor(const uint32_t *pixels, int width, int height, const DesktopVector &hotspot)
{
    auto *image = new (std::nothrow) BasicDesktopFrame(DesktopSize(width, height));
    if (image == nullptr || image->data() == nullptr) {
        delete image;
        return nullptr;
    }
    memcpy(image->data(), pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    auto *cursor = new (std::nothrow) MouseCursor(image, hotspot);
    if (cursor == nullptr) {
        delete image;
    }
    return cursor;
}

MouseCursor *CursorCapturer::BuildShape(uint32_t handle, uint32_t *usedHandle)
{
    if (handle == kArrowHandle) {
        *usedHandle = kArrowHandle;
        return MakeCursor(StandardArrow().data(), kStandardArrowSize, kStandardArrowSize, DesktopVector(0, 0));
    }
    VyraScrSession *s = Session();
    if (s == nullptr) {
        return nullptr;
    }
    // X hands out the current shape only: the handle used is the one read with the pixels.
    VyraScrCursorInfo ci{};
    // Asked without a buffer first, to learn the size to allocate.
    if (VyraScrGetCursor(s, &ci, nullptr, 0) != VYRA_SCR_OK || ci.width == 0 || ci.height == 0) {
        return nullptr;
    }
    // A monochrome cursor has its AND mask stacked on its XOR mask, so a 32 x 32 one takes 64
    // rows, 2048 pixels.
    const uint32_t rows = ci.monochrome ? 2 * ci.height : ci.height;
    std::vector<uint32_t> pixels(static_cast<size_t>(ci.width) * rows);
    // The shape can change between the two calls, and ci now holds the second one's size. Growing
    // from 32 x 32 to 48 x 48 would need 2304 pixels where 1024 were allocated, so the buffer is
    // measured again before use.
    if (VyraScrGetCursor(s, &ci, pixels.data(), static_cast<uint32_t>(pixels.size())) != VYRA_SCR_OK ||
        pixels.size() < static_cast<size_t>(ci.width) * (ci.monochrome ? 2 * ci.height : ci.height)) {
        return nullptr;
    }
    *usedHandle = ci.serial;
    const DesktopVector hotspot(ci.xhot, ci.yhot);
    const int w = static_cast<int>(ci.width);
    const int h = static_cast<int>(ci.height);
    if (ci.monochrome) {
        const std::vector<uint32_t> image = MaskCursorToImage(pixels.data(), w, h);
        return MakeCursor(image.data(), w, h, hotspot);
    }
    // X cursor pixels come premultiplied already; others are multiplied here.
    if (!ci.premultiplied) {
        Premultiply(pixels.data(), pixels.size());
    }
    return MakeCursor(pixels.data(), w, h, hotspot);
}

int CursorCapturer::CaptureForIndependent(VlinkCursorInfo &info)
{
    const VlinkMouseParam p = Params();
    if (p.mouseInfoSendFunc == nullptr) {
        VLINK_ERR("cursor independent transport callback is nullptr");
        return 1;
    }
    ++all_;
    const VlinkRect offset = Offset();
    // The shape number is sent only if the captured frame does not report the cursor as invisible,
    // the parameters do not hide it and the system shows it; an ID of 0 stands for a hidden
    // pointer.
    uint32_t candidate = (frameCursorState_.load() == 0 && p.isHide == 0 && (info.flags & VYRA_SCR_CURSOR_SHOWING) != 0)
                             ? p.mouseShape
                             : 0;
    VlinkCursorSendData data{};
    data.cursorID = candidate;
    int32_t x = static_cast<int16_t>(info.x - offset.left);
    const int32_t y = static_cast<int16_t>(info.y - offset.top);
    // Only a position at or right of the monitor's left edge is held to the picture; one left of
    // it stays negative and is treated as outside below.
    if (encodeWidth_.load() == 1088 && x >= 1081) {
        x = 1080;
    }
    data.PosXInVideo = static_cast<int16_t>(x);
    data.PosYInVideo = static_cast<int16_t>(y);
    data.wCursorWidth = 32;
    data.wCursorHeight = 32;
    data.BitCount = 32;
    data.reserved26 = 128;  // bytes per row of the 32 x 32 pointer image

    // Each suppressed sample restarts the hold-off at the present position.
    if (info.flags == VYRA_SCR_CURSOR_SUPPRESSED) {
        suppressHold_.seen = true;
        suppressHold_.still = true;
        suppressHold_.x = info.x;
        suppressHold_.y = info.y;
        suppressHold_.countdown = kHoldOffSamples;
    } else if (info.flags == VYRA_SCR_CURSOR_SHOWING && suppressHold_.seen) {
        --suppressHold_.countdown;
        if (info.x != suppressHold_.x || info.y != suppressHold_.y) {
            suppressHold_.still = false;
        }
        // After a suppression the pointer stays hidden until it has moved and the countdown has
        // run out. If it moves on the 3rd showing sample it is still hidden up to the 39th and
        // appears on the 40th; if it never moves it stays hidden. Moving back to the old place
        // does not set still again.
        if (suppressHold_.still || suppressHold_.countdown > 0) {
            candidate = 0;
            data.cursorID = 0;
        } else {
            suppressHold_ = {};
        }
    }
    const int32_t monW = offset.right - offset.left;
    const int32_t monH = offset.bottom - offset.top;
    // isOutScreen_ is needed besides the range test because x is already scaled: on a 1920 wide
    // monitor encoded at 1280, a pointer at 1950 gives x 1300, which is below monW. An outside
    // pointer still gets its record, with ID 0.
    if (x < 0 || y < 0 || x > monW || y > monH || isOutScreen_ != 0) {
        data.cursorID = 0;
        ++outScreen_;
    } else if (candidate != 0) {
        if (ProcessTransparent(info, data) != 0) {
            VLINK_ERR("ProcessTransparent failed!");
            return 1;
        }
    }
    // Counted before the send function runs, so a record it refuses is included.
    ++send_;
    if (data.cursorID == 0) {
        ++hide_;
    }
    if (OSV_VLink_GetTraceLevel() >= VLINK_TRACE_DTL) {
        OSV_VLink_TracePrintf(0, VLINK_TRACE_DTL,
                              "cursor flags[%d] cursorID[%d] position[%d, %d] xy[%d, %d] offset[%d, %d, %d, %d]",
                              info.flags, static_cast<int>(data.cursorID), info.x, info.y, data.PosXInVideo,
                              data.PosYInVideo, offset.left, offset.top, offset.right, offset.bottom);
    }
    // Counts repeats, not records: three equal records in a row give 2. The record is remembered
    // before it is sent, so a failed send does not break the row.
    sameRecords_ = memcmp(&data, &lastRecord_, sizeof data) == 0 ? sameRecords_ + 1 : 0;
    lastRecord_ = data;
    if (p.mouseInfoSendFunc(&data, sizeof data, p.strmNo) != 0) {
        VLINK_ERR("failed to send cursorData!");
        return 1;
    }
    return 0;
}

bool CursorCapturer::WaitWhileStill()
{
    const uint32_t rate = Params().mouseBaseParam.framerate;
    // At 30 per second the wait needs 30 repeats, about a second of stillness. During the start-up
    // skip no records are made, so their sameness says nothing yet.
    if (skipCount_ > 0 || rate == 0 || sameRecords_ < rate || watchRefused_) {
        return false;
    }
    VyraScrSession *s = Session();
    if (s == nullptr) {
        return false;
    }
    // The watch is asked for once per session; a session replaced by Session is asked again,
    // because DropSession cleared the pointer.
    if (watchedSession_ != s) {
        if (VyraScrWatchPointer(s) != VYRA_SCR_OK) {
            // No motion notices from this server: the pointer is sampled on every tick.
            VLINK_INFO("cursor motion notices not available, sampled at the cursor rate");
            watchRefused_ = true;
            return false;
        }
        watchedSession_ = s;
    }
    ++stillWaits_;
    const uint64_t from = VlinkNowNs();
    // Records sent since the pointer stood still: the keep-alives of the waits before this one.
    const bool settled = sameRecords_ >= rate + quickStillWaits_;
    const uint32_t slices = settled ? 1u : kStillSlices;
    const int32_t sliceMs = settled ? kStillSliceMs * static_cast<int32_t>(kStillSlices) : kStillSliceMs;
    for (uint32_t slice = 0; slice < slices && running_.load() != 0; ++slice) {
        if (VyraScrWaitPointerChangeOr(s, sliceMs, wakeFd_) != 0) {
            break; // changed, stopped, or the session failed (the next sample finds out)
        }
        // A warp moves the pointer without a notice: its position is looked at once a slice.
        int32_t x = 0;
        int32_t y = 0;
        // Compared with the unscaled position of the last sample. A failed query ends the wait as
        // well, leaving the next Capture to deal with the session.
        if (VyraScrGetPointer(s, &x, &y) != VYRA_SCR_OK || x != sampledX_ || y != sampledY_) {
            break;
        }
    }
    // The samples the wait stood for count down the suppression hold-off as they would have.
    if (suppressHold_.seen && suppressHold_.countdown > 0) {
        // Half a second at rate 30 stands for 15 samples, so a countdown of 40 drops to 25. After
        // two seconds, 60 samples, it is held at 0 instead of going below.
        const uint64_t missed = (VlinkNowNs() - from) * rate / 1000000000ULL;
        const auto left = static_cast<uint64_t>(suppressHold_.countdown);
        suppressHold_.countdown = missed >= left ? 0 : static_cast<int>(left - missed);
    }
    // True also when the wait ended early: the paced loop then runs the next tick at once, which
    // sends the change or the keep-alive.
    return true;
}

int CursorCapturer::ProcessTransparent(VlinkCursorInfo &info, VlinkCursorSendData &data)
{
    ++transparentCheckCount_;
    // The check fetches the whole shape from the server, so it is made on every 64th call, about
    // every two seconds at 30 per second; other calls leave the record as it is.
    if (transparentCheckCount_ % kTransparentCheckEvery != 0) {
        return 0;
    }
    // Colour cursors (every X cursor) are not checked.
    if (info.monochrome != 0 && AllCursorTransparent(info)) {
        data.cursorID = 0;
    }
    return 0;
}

// Reads the shape that is current now, whatever info describes. A failed query counts as not
// transparent, so the pointer stays visible.
bool CursorCapturer::AllCursorTransparent(VlinkCursorInfo &info)
{
    (void)info;
    VyraScrSession *s = Session();
    VyraScrCursorInfo ci{};
    if (s == nullptr || VyraScrGetCursor(s, &ci, nullptr, 0) != VYRA_SCR_OK) {
        VLINK_ERR("Cursor GetObject failed!");
        return false;
    }
    const uint32_t rows = ci.monochrome ? 2 * ci.height : ci.height;
    const size_t count = static_cast<size_t>(ci.width) * rows;
    // The buffer is kept between checks and set up anew only when the pixel count changes.
    if (maskBuffer_.size() != count) {
        maskBuffer_.assign(count, 0);
    }
    if (VyraScrGetCursor(s, &ci, maskBuffer_.data(), static_cast<uint32_t>(count)) != VYRA_SCR_OK) {
        VLINK_ERR("cursor GetDIBits failed!");
        return false;
    }
    return AllMaskTransparent(maskBuffer_.data(), static_cast<int>(ci.width), static_cast<int>(rows));
}

int CursorCapturer::CursorCaptureThreadFunc()
{
    // Linux takes thread names of at most 15 characters and refuses longer ones.
    pthread_setname_np(pthread_self(), "CursorCapture");
    if (Params().mouseBaseParam.framerate == 0) {
        VLINK_ERR("dstFrameRate is 0, stop cursor capturing");
        return -1;
    }
    VLINK_INFO("cursor thread starts: framerate[%u] skip[%u] independent[%u]", Params().mouseBaseParam.framerate,
               skipCount_, static_cast<unsigned>(Params().isIndependent));
    // A thread that sends nothing for seconds past its skip, or one tick that takes seconds, says
    // so once, with where it stands: a share whose pointer records stopped tells a thread that
    // stopped sending from one that was stopped or whose records were lost on their way.
    constexpr uint64_t kSilentNs = 3000000000ULL;
    uint64_t lastSendNs = VlinkNowNs();
    uint32_t lastSend = send_.load();
    bool silentLogged = false;
    VlinkRunPacedLoopWaiting(
        running_, [this] { return Params().mouseBaseParam.framerate; },
        [&] {
            const uint64_t tickNs = VlinkNowNs();
            // A failure is logged and the loop goes on; the next tick calls Session again, which
            // can open a new one.
            if (Capture(0) != 0) {
                VLINK_ERR("Cursor capture failed!");
            }
            // Has to follow Capture, as it judges by the repeats and the position that sample has
            // just stored.
            const bool waited = WaitWhileStill();
            const uint64_t now = VlinkNowNs();
            // A still wait lasts about a second at most, well under this limit, so ordinary
            // waiting is not reported.
            if (now - tickNs >= kSilentNs) {
                VLINK_WARN("cursor tick took [%llu] ms", static_cast<unsigned long long>((now - tickNs) / 1000000u));
            }
            // The start-up skip counts as progress; otherwise its silence would add to the time
            // measured for the warning.
            if (send_.load() != lastSend || skipCount_ > 0) {
                if (silentLogged) {
                    VLINK_INFO("cursor thread sends again after [%llu] ms",
                               static_cast<unsigned long long>((now - lastSendNs) / 1000000u));
                }
                lastSend = send_.load();
                lastSendNs = now;
                silentLogged = false;
            } else if (!silentLogged && now - lastSendNs >= kSilentNs) {
                silentLogged = true;
                VLINK_WARN("cursor thread sent nothing for [%llu] ms: all[%u] send[%u] sameRecords[%u] stillWaits[%u] "
                           "watchRefused[%d]",
                           static_cast<unsigned long long>((now - lastSendNs) / 1000000u), all_.load(), send_.load(),
                           sameRecords_, stillWaits_.load(), watchRefused_ ? 1 : 0);
            }
            // Tells the loop to start its schedule afresh after a wait, so the ticks slept through
            // are not made up in a burst.
            return waited;
        });
    // The thread's session goes with it: the next start may run on another thread.
    DropSession();
    // What the thread did, for a share whose pointer records stopped: samples, records handed on
    // and the waits of a still pointer.
    VLINK_INFO("cursor thread ends: all[%u] send[%u] hide[%u] outScreen[%u] stillWaits[%u]", all_.load(),
               send_.load(), hide_.load(), outScreen_.load(), stillWaits_.load());
    return 0;
}
