/*
 * Paints numbered test pictures on a private X server and reads the screen back, both through
 * shared memory. Start must succeed first: it launches the server, connects, maps the window and
 * attaches one image for drawing and one for reading. Run then starts a thread that calls Draw for
 * each stamp and reports it to a callback, while DrawAt hands that thread a new picture size
 * through atomics. Stop joins the thread before the destructor closes the connection it draws on.
 */
#include "pattern_screen.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstring>
#include <vector>

#include "room_peer_pattern.h"

// After the other headers: Xlib's macros (None, Status, Bool) would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace projtest {

struct PatternScreen::X {
    // A shared-memory image of the whole screen.
    struct Image {
        XImage *img = nullptr;
        XShmSegmentInfo seg{};

        bool Make(::Display *d, int w, int h)
        {
            img = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, nullptr, &seg, unsigned(w),
                                  unsigned(h));
            // Pixels and Stride treat a pixel as one uint32_t, so a 24-bit format packed into 3
            // bytes is turned down.
            if (img == nullptr || img->bits_per_pixel != 32) {
                return false;
            }
            seg.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
            if (seg.shmid < 0) {
                return false;
            }
            seg.shmaddr = img->data = static_cast<char *>(shmat(seg.shmid, nullptr, 0));
            // Marking the segment for removal now lets the kernel free it after the last detach,
            // even if the process dies. Linux still lets the X server attach to a marked segment
            // by its id, so XShmAttach can follow.
            shmctl(seg.shmid, IPC_RMID, nullptr);
            seg.readOnly = False;
            return seg.shmaddr != reinterpret_cast<char *>(-1) && XShmAttach(d, &seg) != 0;
        }
        void Free(::Display *d)
        {
            if (img != nullptr) {
                XShmDetach(d, &seg);
                img->data = nullptr;
                XDestroyImage(img);
                shmdt(seg.shmaddr);
                img = nullptr;
            }
        }
        uint32_t *Pixels() const { return reinterpret_cast<uint32_t *>(img->data); }
        int Stride() const { return img->bytes_per_line / 4; }
    };

    ::Display *d = nullptr;
    Window win = 0;
    GC gc = nullptr;
    Image draw;
    Image read;
};

uint64_t NowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

PatternScreen::PatternScreen(int width, int height, int fps)
    : width_(width), height_(height), fps_(fps), x_(std::make_unique<X>()), w_(width), h_(height)
{
}

PatternScreen::~PatternScreen()
{
    Stop();
    if (x_->d != nullptr) {
        x_->draw.Free(x_->d);
        x_->read.Free(x_->d);
        if (x_->gc != nullptr) {
            XFreeGC(x_->d, x_->gc);
        }
        XCloseDisplay(x_->d);
    }
}

bool PatternScreen::Start()
{
    const std::string size = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
    if (!server_.Start({"Xvfb", "-screen", "0", size, "+extension", "MIT-SHM", "+extension", "DAMAGE", "-nolisten",
                        "tcp"},
                       "")) {
        return false;
    }
    ::Display *d = x_->d = XOpenDisplay(server_.Display().c_str());
    if (d == nullptr || !XShmQueryExtension(d)) {
        return false;
    }
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = StructureNotifyMask;
    const int s = DefaultScreen(d);
    x_->win = XCreateWindow(d, RootWindow(d, s), 0, 0, unsigned(width_), unsigned(height_), 0, 24, InputOutput,
                            DefaultVisual(d, s), CWOverrideRedirect | CWEventMask, &a);
    x_->gc = XCreateGC(d, x_->win, 0, nullptr);
    XMapRaised(d, x_->win);
    XEvent e;
    // What is put into an unmapped window is lost, so drawing waits for the MapNotify that
    // StructureNotifyMask asked for.
    do {
        XNextEvent(d, &e);
    } while (e.type != MapNotify);
    return x_->draw.Make(d, width_, height_) && x_->read.Make(d, width_, height_);
}

uint64_t PatternScreen::Draw(uint32_t stamp)
{
    const int w = w_.load();
    const int h = h_.load();
    // Each drawing thread keeps its picture's room (see DrawPatternInto).
    thread_local std::vector<uint32_t> px;
    roompeer::DrawPatternInto(stamp, w, h, px);
    const int stride = x_->draw.Stride();
    uint32_t *dst = x_->draw.Pixels();
    // Rows are copied one by one because the image's stride can exceed the picture's width: with w
    // = 1280 and a stride of 1920, row 1 goes from px[1280] to dst[1920].
    for (int y = 0; y < h; ++y) {
        std::memcpy(dst + size_t(y) * size_t(stride), px.data() + size_t(y) * size_t(w), size_t(w) * 4u);
    }
    XShmPutImage(x_->d, x_->win, x_->gc, x_->draw.img, 0, 0, 0, 0, unsigned(w), unsigned(h), False);
    // Waits until the server has handled the put; without it the next Draw could overwrite the
    // shared pixels while the server still reads them.
    XSync(x_->d, False);
    return NowUs();
}

void PatternScreen::DrawAt(int w, int h)
{
    w_.store(w);
    h_.store(h);
}

const uint32_t *PatternScreen::Grab(int &stride)
{
    XShmGetImage(x_->d, RootWindow(x_->d, DefaultScreen(x_->d)), x_->read.img, 0, 0, AllPlanes);
    stride = x_->read.Stride();
    return x_->read.Pixels();
}

void PatternScreen::Run(std::function<void(uint32_t stamp, uint64_t drawnUs)> drawn)
{
    thread_ = std::thread([this, drawn = std::move(drawn)] {
        uint64_t next = NowUs();
        for (uint32_t stamp = 1u; !stop_.load(); ++stamp) {
            const uint64_t at = Draw(stamp);
            drawn(stamp, at);
            drawn_.store(stamp);
            // At 30 fps the deadline moves by 33333 us however long the drawing took, so a slow
            // picture does not shift the later ones; once a deadline has passed, the next picture
            // follows without a sleep.
            next += 1000000u / uint64_t(fps_);
            const uint64_t now = NowUs();
            if (next > now) {
                timespec t{};
                t.tv_sec = time_t((next - now) / 1000000u);
                t.tv_nsec = long((next - now) % 1000000u) * 1000L;
                nanosleep(&t, nullptr);
            }
        }
    });
}

void PatternScreen::Stop()
{
    // The loop looks at the flag between pictures, so join can take as long as the current
    // drawing, callback and sleep.
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace projtest
