/*
 * The annotation pen detector: whether the presentation's own pen is in use, told by the mouse
 * cursor's picture, and the pen's colour, so that the room device draws with the same ink.
 * The cursor is drawn at (10, 10) of a 100 x 100 black picture; one outline whose bounding box
 * is square and whose area fills between 0.35 and 0.75 of it is the round pen (type 0, its
 * colour taken at the outline's mean point), a long filled bar a highlighter (1), a medium
 * non-square mark 4, anything else none (3). The notices go to the device as control message
 * 30006 (styled JSON).
 *
 * Whether the slide show or the presenter view shows is read from the presentation program's
 * accessibility tree (the slide panes among its window's children); which suite is installed
 * from the installed programs the desktop lists. The detector keeps one connection to the
 * accessibility bus from creation to destruction, and watches focus changes on it.
 *
 * Touches reach it from reverse control on the control channel's reader thread; the checks
 * run on its own worker, the presentation check on the timer thread, and the on-demand check
 * on its caller's: flags and numbers are atomics, the sampled colour and the cursor serials
 * are kept under one lock.
 */
#include <json/json.h>
#include <time.h>
#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "projection_client_internal.h"
#include "reverse_ctrl.h"
#include "session_links.h"
#include "vyra_a11y.h"
#include "vyra_desktop.h"

namespace {

// Decides from the system cursor's picture whether a presentation pen is active and reports pen
// type and colour to the device. Touch events enter through ReverseCtrlPenTrack, which queues
// checks; the worker takes them one by one, captures the cursor, classifies its outline and sends
// a JSON notice. A check runs on the worker only while the stored view is the slide show and a
// supported Office year is known, so ReverseCtrlPenAppType or ReverseCtrlPenSetPresentation and
// ReverseCtrlOfficeCheck must have filled those in first. ReverseCtrlPenCreate must come before
// the other calls, which without a detector do nothing or return a fixed answer.
constexpr int32_t kPenNormal = 0;
constexpr int32_t kPenWide = 1;
constexpr int32_t kPenNone = 3;
constexpr int32_t kPenMedium = 4;
constexpr int32_t kViewSlideShow = 0;
constexpr int32_t kViewPresenter = 1;
constexpr int32_t kViewNone = 2;
constexpr int kPicture = 100;
constexpr int kDrawAt = 10;
constexpr uint32_t kSettleMs = 200u;
constexpr uint32_t kCursorRetryMs = 50u;
constexpr int kCursorTries = 3;
constexpr uint64_t kAfterTouchUpMs = 300u;
constexpr uint32_t kInkWidth = 6u;
constexpr size_t kNoticeMax = 1024u;
constexpr double kSquareLow = 0.35;
constexpr double kMediumLow = 0.5;
constexpr double kSquareHigh = 0.75;
constexpr double kWideBound = 0.8;
constexpr int kColourSlack = 5;

// One ink: the colour measured in the cursor picture and the colour sent to the device in its
// place.
struct ColourRow {
    int sampled[3];  /* red, green, blue */
    int reported[3];
};
// Any two rows differ by more than 10 in at least one channel, so with a slack of 5 a sample can
// match one row at most and the order of rows does not matter. A new row has to keep that
// distance.
const ColourRow kColours[] = {
    {{255, 255, 255}, {251, 251, 251}}, {{0, 0, 0}, {0, 0, 0}},         {{192, 0, 0}, {210, 0, 0}},
    {{255, 0, 0}, {250, 0, 0}},         {{255, 192, 0}, {255, 180, 0}}, {{255, 255, 0}, {255, 235, 0}},
    {{146, 208, 80}, {130, 191, 56}},   {{0, 176, 80}, {0, 146, 65}},   {{0, 176, 240}, {0, 145, 240}},
    {{0, 112, 192}, {0, 95, 205}},      {{0, 32, 96}, {0, 16, 104}},    {{111, 40, 161}, {105, 40, 150}},
};

// Monotonic time, so a change of the wall clock cannot stretch or cut the wait after a touch.
uint64_t RealClockMs()
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void RealSleep(uint32_t ms)
{
    usleep(ms * 1000u);
}

// The three hooks are loaded again at each use, so a replacement takes effect at the next call,
// even while the worker is running.
std::atomic<ReverseCtrlPenClock> g_clock{RealClockMs};
std::atomic<ReverseCtrlPenSleep> g_sleep{RealSleep};
std::atomic<ReverseCtrlPenNoticeSender> g_sender{ProjectionClientSendAnnotationNotice};
/* Where the installed programs are read: the system's lists unless a test names others. */
std::mutex g_sourcesLock;
// False means the null source is passed on; the two fields below count only once this is true.
bool g_sourcesSet = false;
std::string g_sourcesStatus;
std::vector<std::string> g_sourcesDirs;

int CollectProgram(void *ctx, const char *name, const char *version)
{
    static_cast<std::vector<ReverseCtrlInstalledProgram> *>(ctx)->push_back({name, version});
    return 0;
}

std::vector<ReverseCtrlInstalledProgram> InstalledPrograms()
{
    std::vector<ReverseCtrlInstalledProgram> programs;
    // Held through the whole read, because the sources passed below only point into the guarded
    // strings.
    std::lock_guard<std::mutex> guard(g_sourcesLock);
    std::vector<const char *> dirs;
    for (const std::string &d : g_sourcesDirs) {
        dirs.push_back(d.c_str());
    }
    dirs.push_back(nullptr);  /* a list even when it is empty: no folder of the system's then */
    const VyraA11ySoftwareSources sources{g_sourcesStatus.c_str(), dirs.data(), dirs.size() - 1u};
    const int rc = VyraA11yInstalledPrograms(g_sourcesSet ? &sources : nullptr, CollectProgram, &programs);
    if (rc != VYRA_A11Y_OK) {
        PC_LOGE("installed programs read failed[%d]", rc);
    }
    // A failed read is logged, and whatever was collected before the failure is still returned.
    return programs;
}

/* The focus handler: the events are counted, nothing else is done with them. */
std::atomic<uint32_t> g_focusEvents{0u};
void CountFocus(void *)
{
    g_focusEvents.fetch_add(1u);
}

/* The runs of digits of a text, as numbers (a run too long for one is 0). */
std::vector<uint32_t> DigitRuns(const std::string &text)
{
    std::vector<uint32_t> runs;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        size_t j = i;
        uint64_t v = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            v = v * 10u + static_cast<uint64_t>(text[j] - '0');
            if (v > 0xFFFFFFFFu) {
                // Any value above 32 bits is pinned here, and further digits lift it over the
                // limit and pin it again. The 64-bit sum therefore cannot wrap back to a plausible
                // small number, however long the run is.
                v = 0xFFFFFFFFFFull;
            }
            ++j;
        }
        runs.push_back(v > 0xFFFFFFFFu ? 0u : static_cast<uint32_t>(v));
        i = j;
    }
    return runs;
}

// Holds the pen state and the worker thread that refreshes it. The thread works on a plain pointer
// to this object, so Stop has to join it before the members go; the destructor sees to that.
class PenTypeDetector {
public:
    // Counts creation as a pen event, so checks asked for in the first 300 ms are refused.
    PenTypeDetector() : lastPenEventMs_(g_clock.load()()) {}
    ~PenTypeDetector() { Stop(); }

    // A missing accessibility connection is logged and tolerated: a11y_ stays null and
    // FindSlidePanes then fails without touching the view mode. Only a worker that cannot start
    // turns the detector off, after which the device is told that annotation is not supported.
    bool Start()
    {
        const int rc = VyraA11yOpen(&a11y_);
        if (rc != VYRA_A11Y_OK || a11y_ == nullptr) {
            PC_LOGE("FAILED(hr) || g_Automation == NULL");
            a11y_ = nullptr;
        } else if (VyraA11yFocusWatchStart(a11y_, CountFocus, nullptr) != VYRA_A11Y_OK) {
            PC_LOGE("FAILED(AddFocusChangedEventHandler)");
        }
        try {
            worker_ = std::thread([this] { Work(); });
        } catch (...) {
            PC_LOGE("pen detector worker start failed");
            enabled_ = false;
            return false;
        }
        return true;
    }

    // Safe to repeat: the second call returns at once, so an explicit Stop followed by the
    // destructor sends the closing notice once. A check already running is finished before the
    // join returns, while queued ones are dropped.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            if (stopped_) {
                return;
            }
            // Set under the queue's lock, so the worker cannot test its wait condition, miss this
            // change and then sleep through the wake-up.
            stopped_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) {
            worker_.join();
        }
        if (a11y_ != nullptr) {
            if (VyraA11yFocusWatchStop(a11y_) != VYRA_A11Y_OK) {
                PC_LOGE("FAILED(RemoveFocusChangedEventHandler)");
            }
            std::lock_guard<std::mutex> guard(a11yLock_);
            VyraA11yClose(a11y_);
            a11y_ = nullptr;
        }
        // Sent after the join, so no notice from the worker can follow it and bring the pen back
        // on the device.
        SendNotice(1, Json::Value(Json::objectValue));
    }

    // Only queues work, since a check sleeps for at least 200 ms and the caller is handling live
    // touch input.
    void RequestCheck(int32_t x, int32_t y)
    {
        // The exchange lets one caller through, so support is announced once per detector, even
        // when the check itself is then refused.
        if (firstCheck_.exchange(false)) {
            Json::Value v(Json::objectValue);
            v["isSupportAnnot"] = enabled_ ? 1 : 0;
            SendNotice(2, v);
        }
        // With a touch lifted at 1000 ms, a request at 1250 ms is refused (250 < 300) and one at
        // 1300 ms is queued.
        if (!enabled_ || g_clock.load()() - lastPenEventMs_.load() < kAfterTouchUpMs) {
            return;
        }
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            queue_.emplace_back(x, y);
        }
        wake_.notify_one();
    }

    void MarkEventTime() { lastPenEventMs_.store(g_clock.load()()); }

    // Runs the whole check on the caller's thread, including the settle sleep, and does not ask
    // for a slide show or an Office year. It leaves its result in the same penType_ the worker
    // uses, but sends no notice.
    int32_t CheckNow()
    {
        penType_.store(kPenNone);
        CursorCheck();
        return penType_.load();
    }

    void SetPresentation(int32_t viewMode, bool powerPoint)
    {
        viewMode_.store(viewMode);
        powerPoint_.store(powerPoint ? 1 : 0);
    }

    // Answers 2 for a PowerPoint slide show with a supported year, 1 for any other PowerPoint
    // state or for WPS, and 0 for neither. PowerPoint wins when both flags are set. A failed pane
    // search is ignored, so the last known view decides.
    uint32_t AppType(VyraDeskWindow window, bool powerPoint, bool wps)
    {
        powerPoint_.store(powerPoint ? 1 : 0);
        if (!powerPoint) {
            return wps ? 1u : 0u;
        }
        if (!enabled_) {
            return 1u;
        }
        (void)FindSlidePanes(window);
        const int32_t year = officeYear_.load();
        PC_LOGI("PPTShowOrPresenter apptype %d %d", static_cast<int>(viewMode_.load()), static_cast<int>(year));
        return viewMode_.load() == kViewSlideShow && YearCounts(year) ? 2u : 1u;
    }

    void OfficeCheck()
    {
        // Keeps two overlapping reads from storing their years in the wrong order.
        std::lock_guard<std::mutex> guard(officeLock_);
        officeYear_.store(ReverseCtrlOfficeYearOf(InstalledPrograms()));
    }

    int32_t ViewMode() const { return viewMode_.load(); }
    int32_t PenType() const { return penType_.load(); }

private:
    // The year is 0 until an installed suite has been recognised, which fails here and keeps the
    // worker's checks off.
    static bool YearCounts(int32_t year) { return year >= 2013 && year <= 2024; }

    /* The view the presentation shows, from its window's children in the accessibility tree:
     * the slide show's pane, else the presenter view's; false (the view mode kept) when the
     * window or its children cannot be read. */
    bool FindSlidePanes(VyraDeskWindow window)
    {
        // Held over every use of the connection, so Stop cannot close it in the middle of a
        // search.
        std::lock_guard<std::mutex> guard(a11yLock_);
        VyraA11yElement element{};
        const int rc = a11y_ != nullptr ? VyraA11yElementFromWindow(a11y_, window, &element) : VYRA_A11Y_ERR_BUS;
        if (rc != VYRA_A11Y_OK) {
            PC_LOGE("pptElement  %d\n", rc);
            return false;
        }
        VyraA11yElement pane{};
        int found = VyraA11yFindChild(a11y_, &element, "SlideShowPane", &pane);
        if (found == VYRA_A11Y_OK) {
            viewMode_.store(kViewSlideShow);
            return true;
        }
        // Only a definite "not found" leads on to the second search. If neither pane is found the
        // slide show is stored; any other error keeps the old mode.
        if (found == VYRA_A11Y_ERR_NOT_FOUND) {
            found = VyraA11yFindChild(a11y_, &element, "PresenterViewSlidePane", &pane);
            if (found == VYRA_A11Y_OK || found == VYRA_A11Y_ERR_NOT_FOUND) {
                viewMode_.store(found == VYRA_A11Y_OK ? kViewPresenter : kViewSlideShow);
                return true;
            }
        }
        PC_LOGE("FindFirst  %d\n", found);
        return false;
    }

    void Work()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(queueLock_);
                wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
                // Tested before the queue, so stopping does not wait for the remaining requests.
                if (stopped_) {
                    return;
                }
                queue_.pop_front();
            }
            Task();
        }
    }

    // The worker's check: tells the device to drop the old pen when the cursor has changed,
    // classifies the cursor afresh, then sends either the new ink or the notice that there is no
    // pen.
    void Task()
    {
        if (viewMode_.load() != kViewSlideShow || !YearCounts(officeYear_.load())) {
            return;
        }
        VyraDeskCursorImage *now = ReadCursor();
        if (now != nullptr) {
            std::lock_guard<std::mutex> guard(colourLock_);
            currentSerial_ = now->serial;
            // previousSerial_ moves on only after a pen was reported. An unchanged pen cursor
            // therefore skips this notice, while a cursor that is no pen repeats it at each check.
            if (currentSerial_ != previousSerial_) {
                /* Another cursor: the old pen is gone until this one is known. */
                SendNotice(1, Json::Value(Json::objectValue));
            }
        }
        delete now;
        penType_.store(kPenNone);
        CursorCheck();
        if (penType_.load() != kPenNormal) {
            SendNotice(1, Json::Value(Json::objectValue));
            return;
        }
        int rgb[3] = {0, 0, 0};
        {
            std::lock_guard<std::mutex> guard(colourLock_);
            rgb[0] = red_;
            rgb[1] = green_;
            rgb[2] = blue_;
        }
        for (const ColourRow &row : kColours) {
            bool near = true;
            for (int i = 0; i < 3; ++i) {
                // For example, a sample of (190, 3, 0) lies within 5 of (192, 0, 0) in each
                // channel and is sent as (210, 0, 0). A sample near no row is sent as measured.
                near = near && rgb[i] >= row.sampled[i] - kColourSlack && rgb[i] <= row.sampled[i] + kColourSlack;
            }
            if (near) {
                std::memcpy(rgb, row.reported, sizeof(rgb));
                break;
            }
        }
        Json::Value v(Json::objectValue);
        // Packed as red, green, blue, then a full 255 in the lowest byte: (210, 0, 0) becomes
        // 0xD20000FF.
        v["color"] = static_cast<Json::UInt>(static_cast<uint32_t>(rgb[0]) << 24 | static_cast<uint32_t>(rgb[1]) << 16 |
                                             static_cast<uint32_t>(rgb[2]) << 8 | 255u);
        v["width"] = static_cast<Json::UInt>(kInkWidth);
        v["left"] = 0;
        v["top"] = 0;
        v["right"] = 0;
        v["bottom"] = 0;
        v["pptFull"] = powerPoint_.load();
        SendNotice(0, v);
        std::lock_guard<std::mutex> guard(colourLock_);
        // Remembered only now that the ink has gone out, so the next check with the same cursor
        // does not clear it first.
        previousSerial_ = currentSerial_;
    }

    /* The cursor now, read again 50 ms later when it cannot be read (three tries in all). */
    static VyraDeskCursorImage *ReadCursor()
    {
        auto *img = new (std::nothrow) VyraDeskCursorImage;
        if (img == nullptr) {
            return nullptr;
        }
        for (int i = 0; i < kCursorTries; ++i) {
            if (VyraDeskGetCursorImage(img) == VYRA_DESK_OK && img->width > 0 && img->height > 0) {
                return img;
            }
            PC_LOGE("GetCursorInfo failedError: 0x%X", static_cast<unsigned>(i));
            if (i + 1 < kCursorTries) {
                g_sleep.load()(kCursorRetryMs);
            }
        }
        delete img;
        return nullptr;
    }

    // An unreadable cursor leaves the picture black, which Analyze turns into kPenNone.
    void CursorCheck()
    {
        std::vector<uint8_t> bgra(static_cast<size_t>(kPicture) * kPicture * 4u, 0u);
        std::unique_ptr<VyraDeskCursorImage> img(ReadCursor());
        if (img != nullptr) {
            // Clipped to the picture: with the offset of 10, columns and rows of the cursor from
            // 90 on are left out.
            for (int y = 0; y < img->height && kDrawAt + y < kPicture; ++y) {
                for (int x = 0; x < img->width && kDrawAt + x < kPicture; ++x) {
                    /* Premultiplied over black: the colour as it stands. */
                    const uint32_t p = img->argb[y * img->width + x];
                    uint8_t *dst = &bgra[(static_cast<size_t>(kDrawAt + y) * kPicture + kDrawAt + x) * 4u];
                    // Blue, green, red, alpha is the byte order that the BGRA conversion and the
                    // colour sampling in Analyze both expect.
                    dst[0] = static_cast<uint8_t>(p);
                    dst[1] = static_cast<uint8_t>(p >> 8);
                    dst[2] = static_cast<uint8_t>(p >> 16);
                    dst[3] = 255u;
                }
            }
        }
        // The picture is already taken, so this delays only the verdict; penType_ stays at
        // kPenNone meanwhile.
        g_sleep.load()(kSettleMs);
        Analyze(bgra);
    }

    // Classifies the picture and, for the round pen, samples its colour from the same buffer,
    // which the matrix wraps without copying.
    void Analyze(std::vector<uint8_t> &bgra)
    {
        cv::Mat image(kPicture, kPicture, CV_8UC4, bgra.data());
        cv::Mat grey;
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
        std::vector<std::vector<cv::Point>> contours;
        // Only outer outlines are asked for, so a hole inside the mark does not count as a second
        // shape. Keeping every border point makes the later mean an even one.
        cv::findContours(grey, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        PC_LOGI("AnalyzeContours cSize(%d)", static_cast<int>(contours.size()));
        const size_t found = contours.size();
        if (found == 0u) {
            penType_.store(kPenNone);
            contours.push_back({cv::Point(0, 0)});
        }
        size_t best = 0;
        for (size_t i = 1; i < contours.size(); ++i) {
            if (contours[i].size() > contours[best].size()) {
                best = i;
            }
        }
        const std::vector<cv::Point> &c = contours[best];
        const cv::Rect rect = cv::boundingRect(c);
        // The area runs through the centres of the border pixels, while the box counts whole
        // pixels, so even a solid block stays below 1. A solid 7 x 7 block gives 36 / 49 = 0.73.
        const double areaC = cv::contourArea(c, false);
        const double areaR = static_cast<double>(rect.width) * rect.height;
        const double ratio = areaR > 0.0 ? areaC / areaR : 0.0;
        PC_LOGI("areaC(%f), areaR(%f), perArea(%f)", areaC, areaR, ratio);
        int32_t type = kPenNone;
        // Two or more separate shapes are never a pen, whatever the largest looks like.
        if (found == 1u) {
            PC_LOGI("IsNormalPen rect.height(%d), rect.width(%d)", rect.height, rect.width);
            const bool square = rect.height == rect.width;
            // The bounds are strict. A solid 10 x 30 bar gives 261 / 300 = 0.87 and is wide, a 6 x
            // 12 one gives 55 / 72 = 0.76 and is medium, and a square 8 x 8 block gives 49 / 64 =
            // 0.77 and is none.
            if (ratio > kSquareLow && ratio < kSquareHigh && square) {
                type = kPenNormal;
            } else if (ratio > kMediumLow && ratio < kWideBound && !square) {
                type = kPenMedium;
            } else if (!square && ratio > kWideBound) {
                type = kPenWide;
            }
            PC_LOGI("Pentype %d\n", static_cast<int>(type));
        }
        penType_.store(type);
        if (type == kPenNormal) {
            long sx = 0;
            long sy = 0;
            for (const cv::Point &p : c) {
                sx += p.x;
                sy += p.y;
            }
            const long n = static_cast<long>(c.size());
            const int mx = static_cast<int>(sx / n);
            const int my = static_cast<int>(sy / n);
            // The mean of the border points lies inside their bounding box, so the index stays
            // within the picture.
            const uint8_t *px = &bgra[(static_cast<size_t>(my) * kPicture + mx) * 4u];
            std::lock_guard<std::mutex> guard(colourLock_);
            blue_ = px[0];
            green_ = px[1];
            red_ = px[2];
        }
    }

    // Takes the value by copy, so adding msgId leaves the caller's object alone. Number 0 carries
    // the ink, 1 says there is no pen and 2 tells whether annotation is supported.
    static void SendNotice(int msgId, Json::Value v)
    {
        v["msgId"] = msgId;
        const std::string text = v.toStyledString();
        char buf[kNoticeMax] = {0};
        // Text of 1024 bytes or more is dropped whole, not cut; one byte is kept for the
        // terminator the log line needs. The length sent leaves the terminator out.
        if (text.size() >= sizeof(buf)) {
            PC_LOGE("memcpy_s failed, ret = %d\n", 1);
            return;
        }
        std::memcpy(buf, text.data(), text.size());
        PC_LOGI("SendAnnotMse %s", buf);
        (void)g_sender.load()(buf, static_cast<uint32_t>(text.size()));
    }

    std::atomic<int32_t> viewMode_{kViewNone};
    std::atomic<int32_t> powerPoint_{0};
    std::atomic<int32_t> officeYear_{0};
    std::atomic<int32_t> penType_{kPenNone};
    /* The desktop always gives the cursor's picture: the detector is on (its accessibility
     * connection may be missing, which only leaves the view mode as it is). */
    bool enabled_ = true;
    std::mutex a11yLock_;
    VyraA11y *a11y_ = nullptr;
    std::atomic<uint64_t> lastPenEventMs_;
    // Guards stopped_ and queue_ together, as the worker waits on both.
    std::mutex queueLock_;
    std::mutex officeLock_;
    bool stopped_ = false;
    std::condition_variable wake_;
    std::deque<std::pair<int32_t, int32_t>> queue_;
    std::thread worker_;
    std::atomic<bool> firstCheck_{true};
    // Guards the serials and the three colour channels, so a reader cannot mix channels of two
    // samples.
    std::mutex colourLock_;
    uint32_t currentSerial_ = 0;
    uint32_t previousSerial_ = 0;
    int red_ = 0;
    int green_ = 0;
    int blue_ = 0;
};

/* Touch moves counted towards the next check while a slide show shows no pen. */
std::atomic<uint32_t> g_moveCount{0u};

// Guards only the pointer; calls on the detector are made after it is released.
std::mutex g_detectorLock;
std::shared_ptr<PenTypeDetector> g_detector;

// Returns a shared owner, so a detector in use stays alive when ReverseCtrlPenDestroy runs at the
// same time.
std::shared_ptr<PenTypeDetector> Detector()
{
    std::lock_guard<std::mutex> guard(g_detectorLock);
    return g_detector;
}

}  // namespace

void ReverseCtrlPenCreate(void)
{
    std::lock_guard<std::mutex> guard(g_detectorLock);
    if (g_detector != nullptr) {
        return;
    }
    auto d = std::shared_ptr<PenTypeDetector>(new (std::nothrow) PenTypeDetector);
    if (d == nullptr) {
        PC_LOGE("pen detector create failed");
        return;
    }
    (void)d->Start();
    // Published only after Start, so other threads reach it through the lock with enabled_ and
    // a11y_ already settled.
    g_detector = d;
}

void ReverseCtrlPenDestroy(void)
{
    std::shared_ptr<PenTypeDetector> d;
    {
        std::lock_guard<std::mutex> guard(g_detectorLock);
        // Taken out under the lock but stopped outside it, so callers find no detector at once
        // instead of waiting for the worker to be joined.
        d.swap(g_detector);
    }
    if (d != nullptr) {
        d->Stop();
    }
}

int32_t ReverseCtrlPenCheck(void)
{
    std::shared_ptr<PenTypeDetector> d = Detector();
    // Without a detector the answer is 1, not kPenNone.
    return d != nullptr ? d->CheckNow() : kPenWide;
}

// Turns single-finger touches into check requests; events with another number of points are
// ignored. Reverse control calls this with its own lock held, so it must stay short.
void ReverseCtrlPenTrack(const ReverseCtrlEvent &ev)
{
    std::shared_ptr<PenTypeDetector> d = Detector();
    if (d == nullptr || ev.pointCount != 1u) {
        return;
    }
    const uint32_t a = ev.udwAction;
    const int32_t x = static_cast<int32_t>(ev.x[0]);
    const int32_t y = static_cast<int32_t>(ev.y[0]);
    const bool watching = d->ViewMode() == kViewSlideShow && d->PenType() == kPenNone;
    if (a == REVERSE_CTRL_ACTION_MOVE || a == REVERSE_CTRL_ACTION_MOVE2) {
        if (watching) {
            const uint32_t n = g_moveCount.fetch_add(1u) + 1u;
            // Checks are asked for at moves 10, 15, 20 and so on to 60, eleven in all; after that
            // moves ask for nothing until a touch down resets the count.
            if (n >= 10u && n <= 60u && n % 5u == 0u) {
                d->RequestCheck(x, y);
            }
        }
    } else if (a == REVERSE_CTRL_ACTION_DOWN || a == REVERSE_CTRL_ACTION_DOWN2) {
        if (watching) {
            g_moveCount.store(0u);
        }
        d->RequestCheck(x, y);
    } else if (a == REVERSE_CTRL_ACTION_UP || a == REVERSE_CTRL_ACTION_UP2) {
        // Starts the 300 ms pause that RequestCheck enforces.
        d->MarkEventTime();
    }
}

void ReverseCtrlPenSetPresentation(int32_t viewMode, bool powerPoint)
{
    std::shared_ptr<PenTypeDetector> d = Detector();
    if (d != nullptr) {
        d->SetPresentation(viewMode, powerPoint);
    }
}

uint32_t ReverseCtrlPenAppType(VyraDeskWindow window, bool powerPoint, bool wps)
{
    std::shared_ptr<PenTypeDetector> d = Detector();
    if (d == nullptr) {
        // Without a detector the slide show cannot be told apart, so 2 is never given.
        return powerPoint || wps ? 1u : 0u;
    }
    return d->AppType(window, powerPoint, wps);
}

void ReverseCtrlOfficeCheck(void)
{
    std::shared_ptr<PenTypeDetector> d = Detector();
    if (d != nullptr) {
        d->OfficeCheck();
    }
}

/* ---- seams ---- */

void ReverseCtrlPenSeamSetClock(ReverseCtrlPenClock clock)
{
    // Null puts the real function back, as it does for the other two hooks.
    g_clock.store(clock != nullptr ? clock : RealClockMs);
}

void ReverseCtrlPenSeamSetSleep(ReverseCtrlPenSleep sleep)
{
    g_sleep.store(sleep != nullptr ? sleep : RealSleep);
}

void ReverseCtrlPenSeamSetNoticeSender(ReverseCtrlPenNoticeSender sender)
{
    g_sender.store(sender != nullptr ? sender : ProjectionClientSendAnnotationNotice);
}

// Gives the year of the last program that passes every test, or 0. "Microsoft Office 2019" with
// version 16.0.10396.20023 yields name run 2019 and version runs 16, 0, 10396, 20023, so the year
// is 2019.
int32_t ReverseCtrlOfficeYearOf(const std::vector<ReverseCtrlInstalledProgram> &programs)
{
    int32_t year = 0;
    for (const ReverseCtrlInstalledProgram &p : programs) {
        // Comparing from position 0 is fine for names shorter than the prefix: they simply differ.
        if (p.name.compare(0, 17, "Microsoft Office ") != 0 && p.name.compare(0, 21, "Microsoft PowerPoint ") != 0) {
            continue;
        }
        const std::vector<uint32_t> named = DigitRuns(p.name);
        if (named.empty()) {
            continue;
        }
        // Only the first number in the name counts, so "Microsoft Office 365" gives 365 and is
        // skipped.
        const uint32_t y = named.front();
        if (y != 2013u && y != 2016u && y != 2019u && y != 2021u && y != 2024u) {
            continue;
        }
        const std::vector<uint32_t> v = DigitRuns(p.version);
        if (v.size() != 4u || (v[0] != 15u && v[0] != 16u) || v[1] != 0u) {
            continue;
        }
        year = static_cast<int32_t>(y);
    }
    return year;
}

// Copies both arguments, so the caller's may go away afterwards. Both null returns to the system's
// lists; with only one given, the other is passed on as empty.
void ReverseCtrlPenSeamSetSoftwareSources(const char *dpkgStatus, const std::vector<std::string> *dirs)
{
    std::lock_guard<std::mutex> guard(g_sourcesLock);
    g_sourcesSet = dpkgStatus != nullptr || dirs != nullptr;
    g_sourcesStatus = dpkgStatus != nullptr ? dpkgStatus : "";
    g_sourcesDirs = dirs != nullptr ? *dirs : std::vector<std::string>{};
}

uint32_t ReverseCtrlPenFocusEventsForTest(void)
{
    return g_focusEvents.load();
}
