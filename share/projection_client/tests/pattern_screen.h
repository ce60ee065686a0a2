// The shared screen of the share runs: a private Xvfb (MIT-SHM, DAMAGE) with the room-device test
// pattern drawn into a full-screen override-redirect window with XShmPutImage, each drawing timed
// after XSync on CLOCK_MONOTONIC. The road tests and the latency benchmarks draw on it; a client
// sharing it captures it as any screen, and the benchmarks' own in-process path reads it back.
#ifndef PROJTEST_PATTERN_SCREEN_H
#define PROJTEST_PATTERN_SCREEN_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "vyra_test_x11.h"

namespace projtest {

// CLOCK_MONOTONIC in microseconds, the clock of the draw times.
uint64_t NowUs();

class PatternScreen {
public:
    PatternScreen(int width = 1920, int height = 1080, int fps = 30);
    ~PatternScreen();
    PatternScreen(const PatternScreen &) = delete;
    PatternScreen &operator=(const PatternScreen &) = delete;

    // The X server of the starting size with the window mapped and the images attached.
    bool Start();
    const std::string &Display() const { return server_.Display(); }
    // Ends the X server under the program's own connections (the capture's among them).
    void StopServer() { server_.Stop(); }

    // Draws the pattern of stamp and returns the time it was on the screen (after XSync).
    uint64_t Draw(uint32_t stamp);
    // The pattern of a screen of w x h (at most the starting size) from the next picture on.
    void DrawAt(int w, int h);
    // The whole screen as a sharing client reads it (XShmGetImage of the root window): 32-bit
    // BGRX pixels of the starting size, stride in pixels; valid until the next Grab.
    const uint32_t *Grab(int &stride);

    // Draws the pattern at the frame rate on a thread of its own (stamps from 1, on absolute
    // deadlines), telling drawn each stamp and its draw time.
    void Run(std::function<void(uint32_t stamp, uint64_t drawnUs)> drawn);
    void Stop();
    uint32_t drawn() const { return drawn_.load(); }

private:
    struct X;  // the X connection, window and shared-memory images

    const int width_;
    const int height_;
    const int fps_;
    vyra::test::X11Server server_;
    std::unique_ptr<X> x_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> drawn_{0};
    std::atomic<int> w_;
    std::atomic<int> h_;
};

}  // namespace projtest

#endif  // PROJTEST_PATTERN_SCREEN_H
