// Mirror touch: mouse input on the window that shows the room device's screen becomes touch
// events for the device. A press starts a touch (and the long-touch timer), moves while the
// button is held are thinned out, the release is clamped to the window, and while the button
// is held still the long-touch timer repeats the last point every 100 ms.
//
// Input arrives on the mouse input's thread and the long-touch ticks on the timer's thread; the
// point, the size taken at the press and the event counter are changed under one lock, and each
// event is sent under it, so every event carries a whole point and a counter of its own and the
// device sees them in counter order.
#ifndef CORVALINK_WRAPPER_DESKTOP_TOUCH_INPUT_H
#define CORVALINK_WRAPPER_DESKTOP_TOUCH_INPUT_H

#include "wrapper_log.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace corvalink::wrapper {

// The touch event handed to CorvalinkMirrorControl.
struct MirrorTouchRecord {
    int32_t width;   // of the mirror window, taken at the press
    int32_t height;
    int32_t action;  // kTouchPress, kTouchMove or kTouchRelease
    float x;         // pixels from the window's top-left corner
    float y;
    int32_t count;   // the event counter, twice
    int32_t countAgain;
    uint32_t reserved;  // 0
};
static_assert(sizeof(MirrorTouchRecord) == 32, "the projection library takes a 32-byte touch record");

constexpr int32_t kTouchPress = 0;
constexpr int32_t kTouchRelease = 1;
constexpr int32_t kTouchMove = 2;

constexpr int kLongTouchPeriodMs = 100;
constexpr uint64_t kMoveMinIntervalMs = 16;
constexpr float kMoveMinSquaredDistance = 901.0f;  // more than 30 pixels

class TouchInput {
public:
    struct Hooks {
        std::function<void(const MirrorTouchRecord &)> send;  // CorvalinkMirrorControl
        std::function<void(bool run)> longTouchTimer;          // start (period 100 ms) or stop
        std::function<uint64_t()> nowMs;                       // a millisecond clock
        std::function<void()> pauseBetweenReleaseEvents;       // 1 ms between the last move and the release
        LogFn log;
    };

    explicit TouchInput(Hooks hooks);

    // A new binding of the mirror window counts from 0 again.
    void ResetCounter();
    // Left-button press or double-click at (x, y) on a window of width x height.
    void Press(int x, int y, int width, int height);
    // While the button is held: a move, sent unless it comes within 16 ms and 30 pixels of the
    // last event sent.
    void Move(float x, float y);
    // The button's release: a move and a release at the point clamped to the window.
    void Release(float x, float y);
    // The input goes away under a held button (unbinding, touch switched off): the long-touch
    // timer stops and nothing is sent, so the device's touch ends where it last was rather than
    // being dragged to a made-up point.
    void Cancel();
    // The long-touch timer's period: the last point again.
    void LongTouchTick();
    bool Pressed() const;

private:
    void SendLocked(int32_t action, float x, float y);

    Hooks hooks_;
    mutable std::mutex lock_;
    bool pressed_ = false;
    bool timerStopped_ = true;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint64_t lastMs_ = 0;
    float lastX_ = 0;
    float lastY_ = 0;
    long count_ = 0;
};

}  // namespace corvalink::wrapper

#endif
