/*
 * Turns presses, moves, releases and timer ticks into touch records for the send hook. Each event
 * passes through SendLocked, which numbers it and remembers its point; Move measures its distance
 * from that point and LongTouchTick repeats it. pressed_ gates moves and releases, while
 * timerStopped_ gates ticks and keeps a stopped timer from being stopped again.
 */
#include "touch_input.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace corvalink::wrapper {

namespace {
constexpr const char *kSource = "CorvalinkMouseHook";
}

std::string Format(const char *format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would need, so a result of 600 is cut to the 511
    // characters buf really holds.
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

TouchInput::TouchInput(Hooks hooks) : hooks_(std::move(hooks)) {}

void TouchInput::ResetCounter()
{
    std::lock_guard<std::mutex> guard(lock_);
    count_ = 0;
}

bool TouchInput::Pressed() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return pressed_;
}

void TouchInput::SendLocked(int32_t action, float x, float y)
{
    ++count_;
    MirrorTouchRecord record{width_, height_, action, x, y, static_cast<int32_t>(count_),
                             static_cast<int32_t>(count_), 0};
    hooks_.send(record);
    hooks_.log(3, kSource,
               Format("mouseaction %d , touchEvent.size{%d,%d} ,touchEvent.point{%f,%f}, mirrorCount %ld", action,
                      width_, height_, static_cast<double>(x), static_cast<double>(y), count_));
    lastX_ = x;
    lastY_ = y;
}

void TouchInput::Press(int x, int y, int width, int height)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        width_ = width;
        height_ = height;
        lastMs_ = hooks_.nowMs();
        pressed_ = true;
        SendLocked(kTouchPress, static_cast<float>(x), static_cast<float>(y));
        timerStopped_ = false;
    }
    hooks_.longTouchTimer(true);
}

void TouchInput::Move(float x, float y)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!pressed_) {
        return;
    }
    uint64_t now = hooks_.nowMs();
    // A move is dropped only when it is both early and near. 10 ms after the last one, 30 pixels
    // sideways give 900 and are dropped, 31 give 961 and are sent; from 16 ms on the distance no
    // longer matters.
    float dx = x - lastX_;
    float dy = y - lastY_;
    // Unsigned difference: a clock that wrapped still gives the time that passed.
    if (now - lastMs_ < kMoveMinIntervalMs && dx * dx + dy * dy < kMoveMinSquaredDistance) {
        return;
    }
    lastMs_ = now;
    SendLocked(kTouchMove, x, y);
}

void TouchInput::Release(float x, float y)
{
    bool stopTimer = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!pressed_) {
            return;
        }
        pressed_ = false;
        // Limits the point to the size taken at the press: on a window 1280 wide, 1300 becomes
        // 1280 and -5 becomes 0. std::clamp needs that size to be zero or more.
        float cx = std::clamp(x, 0.0f, static_cast<float>(width_));
        float cy = std::clamp(y, 0.0f, static_cast<float>(height_));
        SendLocked(kTouchMove, cx, cy);
        hooks_.pauseBetweenReleaseEvents();
        SendLocked(kTouchRelease, cx, cy);
        stopTimer = !timerStopped_;
        timerStopped_ = true;
    }
    // The hook runs after the lock is released: a tick takes the same lock, and a stop that waited
    // for a running tick would otherwise never return.
    if (stopTimer) {
        hooks_.longTouchTimer(false);
    }
}

void TouchInput::Cancel()
{
    bool stopTimer = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        pressed_ = false;
        stopTimer = !timerStopped_;
        timerStopped_ = true;
    }
    if (stopTimer) {
        hooks_.longTouchTimer(false);
    }
}

void TouchInput::LongTouchTick()
{
    std::lock_guard<std::mutex> guard(lock_);
    // A tick already on its way when the release stopped the timer sends nothing.
    if (timerStopped_) {
        return;
    }
    SendLocked(kTouchMove, lastX_, lastY_);
}

}  // namespace corvalink::wrapper
