// Which encoder codes a single-layer stream: the road's decisions on pictures' make-up, the block
// scan of the camera road, and the library on camera pictures beside x264 at the same rates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sched.h>

#include <gtest/gtest.h>

#include "content_road.h"
#include "deskenc_camera_scene.h"
#include "deskenc_fade_scene.h"
#include "openh264_read.h"

namespace {

struct RoadCase {
    const char *name;
    uint32_t changed, found; // of 100 macroblocks, every picture
    int switchAt;            // picture (from 1) that moves the stream; 0: none within 90
};

class DesktopRoad : public ::testing::TestWithParam<RoadCase> {};

// A second of camera pictures moves the stream; a screen's pictures, however busy, never do.
TEST_P(DesktopRoad, MovesOnASecondOfCameraPicturesOnly)
{
    ContentRoad road;
    int at = 0;
    for (int n = 1; n <= 90 && at == 0; ++n) {
        at = road.DesktopPicture(100, GetParam().changed, GetParam().found) ? n : 0;
    }
    EXPECT_EQ(at, GetParam().switchAt);
}

INSTANTIATE_TEST_SUITE_P(Pictures, DesktopRoad,
                         ::testing::Values(RoadCase{"Film", 100, 5, 30}, RoadCase{"FilmWithStillBars", 75, 30, 30},
                                           RoadCase{"Scroll", 100, 90, 0}, RoadCase{"FilmInAWindow", 40, 0, 0},
                                           RoadCase{"Typing", 3, 0, 0}, RoadCase{"Still", 0, 0, 0}),
                         [](const ::testing::TestParamInfo<RoadCase> &i) { return std::string(i.param.name); });

// A few screen-like pictures inside a film put the move off by a few pictures, not by a second
// each; a screen that keeps changing in places between film-like pictures never moves.
TEST(ContentRoad, OddPicturesDelayTheMoveAScreenNeverMakesIt)
{
    ContentRoad road;
    int at = 0;
    for (int n = 1; n <= 90 && at == 0; ++n) {
        const bool odd = n == 10 || n == 20;
        at = road.DesktopPicture(100, odd ? 10 : 100, 0) ? n : 0;
    }
    EXPECT_EQ(at, 30 + 2 * 5); // each odd picture takes four off and adds none
    for (int n = 1; n <= 300; ++n) {
        EXPECT_FALSE(road.DesktopPicture(100, n % 3 == 0 ? 100 : 10, 0)) << n;
    }
}

// On the camera road a second of pictures that changed in places only moves the stream back, a
// film does not; the count follows the frame rate.
TEST(ContentRoad, CameraRoadGoesBackAfterASecondOfAScreensPictures)
{
    ContentRoad road;
    road.SetFrameRate(15.0);
    for (int n = 1; n <= 60; ++n) {
        EXPECT_FALSE(road.CameraPicture(100, 95)) << n;
    }
    int at = 0;
    for (int n = 1; n <= 60 && at == 0; ++n) {
        at = road.CameraPicture(100, 10) ? n : 0;
    }
    EXPECT_EQ(at, 15);
    // A new frame rate counts its own second, and what was counted stays.
    for (int n = 1; n <= 10; ++n) {
        EXPECT_FALSE(road.CameraPicture(100, 10)) << n;
    }
    road.SetFrameRate(12.0);
    EXPECT_FALSE(road.CameraPicture(100, 10));
    EXPECT_TRUE(road.CameraPicture(100, 10));
}

TEST(BlockChanges, CountsTheBlocksThatDifferFromTheLastPicture)
{
    const uint32_t w = 50, h = 34; // partial blocks on the right and at the bottom
    std::vector<uint8_t> pic(w * h, 7);
    BlockChanges scan;
    EXPECT_EQ(BlockChanges::BlocksOf(w, h), 4u * 3u);
    EXPECT_EQ(scan.Scan(pic.data(), w, w, h), 12u); // the first picture changes everything
    EXPECT_EQ(scan.Scan(pic.data(), w, w, h), 0u);
    pic[0] = 8;                 // block (0, 0)
    pic[33 * w + 49] = 8;       // the last sample: block (3, 2)
    pic[20 * w + 16] = 9;       // block (1, 1)
    EXPECT_EQ(scan.Scan(pic.data(), w, w, h), 3u);
    EXPECT_EQ(scan.Scan(pic.data(), w, w, h), 0u);
    std::vector<uint8_t> wide(64 * h, 0); // rows further apart than the width
    for (uint32_t y = 0; y < h; ++y) {
        std::memcpy(wide.data() + y * 64, pic.data() + y * w, w);
        std::memset(wide.data() + y * 64 + w, 0xAB, 64 - w); // past the width: not looked at
    }
    EXPECT_EQ(scan.Scan(wide.data(), 64, w, h), 0u);
    EXPECT_EQ(scan.Scan(pic.data(), w, 48, 32), 3u * 2u); // another shape starts again
}

// Each block is compared only until it is known changed; every sample of such a block is still
// kept, so the next picture is judged against this one and not against rows left behind.
TEST(BlockChanges, ABlockChangedInManyRowsIsKeptInEachOfThem)
{
    const uint32_t w = 50, h = 34; // partial blocks on the right and at the bottom
    std::vector<uint8_t> pic(w * h, 7);
    BlockChanges scan;
    EXPECT_EQ(scan.Scan(pic.data(), w, w, h), 12u);
    struct Change {
        uint32_t x, y;
    };
    // Several rows each of three blocks: a whole one, one of the partial column, one of the
    // partial row of blocks.
    const Change changes[] = {{3, 0}, {5, 7}, {9, 15}, {48, 2}, {49, 14}, {20, 33}, {17, 32}};
    for (const Change &c : changes) {
        pic[c.y * w + c.x] = 99;
    }
    EXPECT_EQ(scan.Scan(pic.data(), w, w, h), 3u);
    EXPECT_EQ(scan.Scan(pic.data(), w, w, h), 0u) << "a row of a changed block was not kept";
    for (const Change &c : changes) {
        pic[c.y * w + c.x] = 7;
        EXPECT_EQ(scan.Scan(pic.data(), w, w, h), 1u) << "at " << c.x << "," << c.y;
    }
    EXPECT_EQ(scan.Scan(pic.data(), w, w, h), 0u);
}

// Camera pictures through the library as the video plug-in drives it take no more bits than x264's
// fastest settings for the same PSNR (Bjøntegaard, three rates, every picture of three seconds
// judged, the first second's included), and the library says when it moved the stream.
TEST(LibraryCamera, CameraPicturesCostNoMoreThanWithX264)
{
    const int w = 384, h = 216, pictures = 90;
    const auto pics = desk_test::MandelbrotPictures(w, h, pictures);
    ASSERT_EQ(pics.size(), static_cast<size_t>(pictures)) << "ffmpeg's mandelbrot source could not be read";
    std::vector<desk_test::RatePoint> ours, ref;
    bool moved = true;
    for (uint32_t kbps : {150u, 300u, 600u}) {
        const desk_test::LibraryRun run = desk_test::LibraryAtRate(pics, w, h, kbps);
        ours.push_back(desk_test::JudgeUnits(run.units, pics, w, h));
        ref.push_back(desk_test::JudgeUnits(desk_test::X264AtRate(pics, w, h, kbps, 10), pics, w, h));
        bool said = false;
        for (const std::string &line : run.log) {
            said |= line.find("pictures like a camera's: coded by the camera encoder") != std::string::npos;
        }
        moved &= said;
        std::printf("%u kbit/s: library %.2f dB at %.0f kbit/s, x264 ultrafast %.2f dB at %.0f kbit/s\n", kbps,
                    ours.back().psnr, ours.back().kbps, ref.back().psnr, ref.back().kbps);
    }
    const double bd = desk_test::BdRate(ours, ref);
    std::printf("BD-rate against x264 ultrafast: %+.1f %%\n", bd);
    EXPECT_TRUE(moved);
    EXPECT_LE(bd, 0.0);
}

bool Said(const desk_test::LibraryRun &run, const char *text)
{
    for (const std::string &line : run.log) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The slices of one access unit (NAL units 1 and 5) and whether it holds an IDR picture.
struct UnitSlices {
    int slices = 0;
    bool idr = false;
};

UnitSlices SlicesOf(const std::vector<uint8_t> &unit)
{
    UnitSlices u;
    for (size_t i = 0; i + 3 < unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
            const int type = unit[i + 3] & 0x1F;
            u.slices += type == 1 || type == 5 ? 1 : 0;
            u.idr |= type == 5;
            i += 2;
        }
    }
    return u;
}

// The threads the library's camera road codes a picture of 640x360 or more on: half the
// processors this thread may run on, at most four.
int CameraRoadThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int usable = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::max(1, std::min(4, usable / 2));
}

// A film of 640x360 moves to the camera road, which codes it on one slice per camera thread: where
// those are more than the screen's one, from an IDR picture on. Every picture of the stream, its
// slices included, reads the same in libavcodec and in OpenH264's decoder, and it takes no more
// bits than x264's fastest settings on as many threads for the same PSNR.
TEST(LibraryCamera, AFilmOnTheCameraRoadIsCodedOnSliceThreadsThatBothDecodersRead)
{
    const int w = 640, h = 360, pictures = 75;
    const auto pics = desk_test::MandelbrotPictures(w, h, pictures);
    ASSERT_EQ(pics.size(), static_cast<size_t>(pictures)) << "ffmpeg's mandelbrot source could not be read";
    const int threads = CameraRoadThreads();
    std::vector<desk_test::RatePoint> ours, ref;
    for (uint32_t kbps : {300u, 600u, 1200u}) {
        const desk_test::LibraryRun run = desk_test::LibraryAtRate(pics, w, h, kbps);
        ASSERT_TRUE(Said(run, "pictures like a camera's: coded by the camera encoder")) << kbps << " kbit/s";
        // The pictures after the move: the first of them an IDR where the threads changed.
        size_t moved = 0;
        for (size_t n = 1; n < run.units.size() && moved == 0; ++n) {
            moved = SlicesOf(run.units[n]).slices == threads && (threads == 1 || SlicesOf(run.units[n]).idr) ? n : 0;
        }
        if (threads == 1) {
            for (size_t n = 1; n < run.units.size(); ++n) {
                EXPECT_FALSE(SlicesOf(run.units[n]).idr) << "picture " << n << ": a move without new threads needs no IDR";
            }
        } else {
            ASSERT_NE(moved, 0u) << kbps << " kbit/s: no IDR on " << threads << " slices";
            for (size_t n = moved; n < run.units.size(); ++n) {
                if (!run.units[n].empty()) {
                    EXPECT_EQ(SlicesOf(run.units[n]).slices, threads) << "picture " << n;
                }
            }
        }
        // libavcodec's pictures beside OpenH264's decoder's, sample for sample.
        std::vector<std::vector<uint8_t>> lav(run.units.size());
        const int decoded = desk_test::DecodeUnits(run.units, [&](size_t i, const uint8_t *y, int stride) {
            for (int r = 0; r < h; ++r) {
                lav[i].insert(lav[i].end(), y + static_cast<size_t>(r) * stride, y + static_cast<size_t>(r) * stride + w);
            }
        });
        int errors = 0;
        const std::vector<std::vector<uint8_t>> wels = desk_test::OpenH264Lumas(run.units, w, h, &errors);
        int same = 0, coded = 0;
        for (size_t i = 0; i < run.units.size(); ++i) {
            coded += run.units[i].empty() ? 0 : 1;
            same += !lav[i].empty() && lav[i] == wels[i] ? 1 : 0;
        }
        EXPECT_EQ(errors, 0) << kbps << " kbit/s";
        EXPECT_EQ(decoded, coded) << kbps << " kbit/s";
        EXPECT_EQ(same, coded) << kbps << " kbit/s: pictures the two decoders read differently or not at all";
        ours.push_back(desk_test::JudgeUnits(run.units, pics, w, h));
        ref.push_back(desk_test::JudgeUnits(desk_test::X264AtRate(pics, w, h, kbps, 10, threads), pics, w, h));
        std::printf("%u kbit/s on %d thread%s: library %.2f dB at %.0f kbit/s, x264 ultrafast %.2f dB at %.0f kbit/s\n", kbps,
                    threads, threads > 1 ? "s" : "", ours.back().psnr, ours.back().kbps, ref.back().psnr, ref.back().kbps);
    }
    const double bd = desk_test::BdRate(ours, ref);
    std::printf("BD-rate against x264 ultrafast: %+.1f %%\n", bd);
    EXPECT_LE(bd, 0.0);
}

// A page of text lines scrolled up by `rows` per picture.
std::vector<uint8_t> ScrolledPage(int w, int h, int n, int rows)
{
    std::vector<uint8_t> pic(static_cast<size_t>(w) * h * 3 / 2, 128);
    for (int y = 0; y < h; ++y) {
        const int py = y + n * rows;
        for (int x = 0; x < w; ++x) {
            const bool ink = (py % 14) > 3 && (py % 14) < 11 && x > 12 && x < w - 12 && (x / 3 + (py / 14) * 5) % 7 < 3;
            pic[static_cast<size_t>(y) * w + x] = ink ? 30 : 230;
        }
    }
    return pic;
}

// A page scrolling for three seconds and a slide cross-fading into another stay with the desktop
// encoder, at a low rate too; a film followed by a still page goes to the camera encoder and comes back, and the
// still page is as sharp at the end as the desktop encoder makes it.
TEST(LibraryCamera, AScreenStaysWithTheDesktopEncoderAndAStillOneComesBack)
{
    const int w = 384, h = 216;
    std::vector<std::vector<uint8_t>> screen;
    for (int n = 0; n < 90; ++n) {
        screen.push_back(ScrolledPage(w, h, n, 3));
    }
    desk_test::FadeScene fade(w, h, desk_test::Fade::CrossFade);
    for (int n = 0; n < 40; ++n) {
        screen.emplace_back();
        fade.Draw(n, screen.back());
    }
    // Also at a rate this low, where the page's reconstruction is coarse: a block moved is the
    // last picture's source moved, whatever its coding left.
    for (uint32_t kbps : {100u, 600u}) {
        const desk_test::LibraryRun busy = desk_test::LibraryAtRate(screen, w, h, kbps);
        EXPECT_FALSE(Said(busy, "coded by the camera encoder")) << kbps << " kbit/s";
    }

    std::vector<std::vector<uint8_t>> mixed = desk_test::MandelbrotPictures(w, h, 45);
    ASSERT_EQ(mixed.size(), 45u) << "ffmpeg's mandelbrot source could not be read";
    for (int n = 0; n < 45; ++n) {
        mixed.push_back(ScrolledPage(w, h, 0, 0));
    }
    const desk_test::LibraryRun back = desk_test::LibraryAtRate(mixed, w, h, 600);
    EXPECT_TRUE(Said(back, "pictures like a camera's: coded by the camera encoder"));
    EXPECT_TRUE(Said(back, "pictures like a screen's: coded by the desktop encoder"));
    std::vector<std::vector<uint8_t>> stillOnly(45, ScrolledPage(w, h, 0, 0));
    const desk_test::LibraryRun alone = desk_test::LibraryAtRate(stillOnly, w, h, 600);
    double last = 0, lastAlone = 0;
    desk_test::DecodeUnits(back.units, [&](size_t, const uint8_t *y, int stride) {
        last = desk_test::LumaPsnrOf(y, stride, mixed.back().data(), w, h);
    });
    desk_test::DecodeUnits(alone.units, [&](size_t, const uint8_t *y, int stride) {
        lastAlone = desk_test::LumaPsnrOf(y, stride, stillOnly.back().data(), w, h);
    });
    std::printf("still page after a film: %.2f dB, the same page from the start: %.2f dB\n", last, lastAlone);
    EXPECT_GE(last, lastAlone - 1.0);
}

// The library driven picture by picture, its log lines kept.
class Driver {
public:
    Driver(int w, int h, uint32_t kbps) : m_w(w), m_h(h)
    {
        desk_test::CurrentLibraryRun() = &m_run;
        IQV264E_INIT_PARAM init;
        std::memset(&init, 0, sizeof(init));
        init.width = static_cast<uint32_t>(w);
        init.height = static_cast<uint32_t>(h);
        init.outputFunc = [](unsigned int, int, IQV264E_NAL *) {};
        init.logFunc = desk_test::LibraryRunLog;
        EXPECT_EQ(IQV264E_Create(&m_handle, &init), 0);
        m_ctrl = desk_test::StreamControl(w, h, kbps);
        EXPECT_EQ(Control(), 0);
    }
    ~Driver()
    {
        EXPECT_EQ(IQV264E_Delete(m_handle), 0);
        desk_test::CurrentLibraryRun() = nullptr;
    }
    int Control() { return IQV264E_Control(m_handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &m_ctrl); }
    int Encode(uint8_t *y, uint8_t *u, uint8_t *v, uint32_t yStride = 0)
    {
        IQV264E_INARGS in;
        IQV264E_OUTARGS out;
        std::memset(&in, 0, sizeof(in));
        in.plane[0] = y;
        in.plane[1] = u;
        in.plane[2] = v;
        in.planeStride[0] = yStride;
        return IQV264E_Encode(m_handle, &in, &out);
    }
    int Encode(std::vector<uint8_t> &pic)
    {
        uint8_t *u = pic.data() + static_cast<size_t>(m_w) * m_h;
        return Encode(pic.data(), u, u + static_cast<size_t>(m_w) * m_h / 4);
    }
    bool Said(const char *text) const { return ::Said(m_run, text); }
    IQV264E_CTRL_PARAM m_ctrl;

private:
    int m_w, m_h;
    void *m_handle = nullptr;
    desk_test::LibraryRun m_run;
};

// Two and a half seconds of ffmpeg's mandelbrot zoom at 384x216, 600 kbit/s, through a driver
// until the library says it moved the stream; `before` runs ahead of each picture. True when it
// moved.
bool FilmUntilTheCameraRoad(const std::function<void(Driver &, size_t)> &before,
                            const std::function<void(Driver &)> &then)
{
    const int w = 384, h = 216;
    std::vector<std::vector<uint8_t>> pics = desk_test::MandelbrotPictures(w, h, 75);
    EXPECT_EQ(pics.size(), 75u) << "ffmpeg's mandelbrot source could not be read";
    Driver lib(w, h, 600);
    for (size_t n = 0; n < pics.size() && !lib.Said("coded by the camera encoder"); ++n) {
        before(lib, n);
        EXPECT_EQ(lib.Encode(pics[n]), 0) << n;
    }
    const bool moved = lib.Said("coded by the camera encoder");
    if (moved) {
        then(lib);
    }
    return moved;
}

// On the camera road a picture whose rows are shorter than its width is refused with a reason,
// as the desktop encoder refuses it, and nothing past the rows is read.
TEST(LibraryCamera, ACameraRoadPictureOfShortRowsIsRefused)
{
    const bool moved = FilmUntilTheCameraRoad([](Driver &, size_t) {}, [](Driver &lib) {
        const int w = 384, h = 216;
        // The luma plane alone, a row shorter than the width: the scan must not read past it.
        std::vector<uint8_t> shortRows(static_cast<size_t>(w / 2) * h), chroma(static_cast<size_t>(w) * h / 2, 128);
        EXPECT_EQ(lib.Encode(shortRows.data(), chroma.data(), chroma.data() + w * h / 4, w / 2), 1);
        EXPECT_TRUE(lib.Said("picture rows shorter than its width"));
    });
    EXPECT_TRUE(moved);
}

// The video plug-in opens the library afresh for a new QP range (a still screen's refresh, a low
// rate's tighter limits): a film still reaches the camera encoder when that happens every half
// second.
TEST(LibraryCamera, AReopenForANewQpRangeDoesNotStartTheSecondAgain)
{
    const bool moved = FilmUntilTheCameraRoad(
        [](Driver &lib, size_t n) {
            if (n % 15 == 14) {
                lib.m_ctrl.maxQp = lib.m_ctrl.maxQp == 51 ? 50 : 51;
                EXPECT_EQ(lib.Control(), 0);
            }
        },
        [](Driver &) {});
    EXPECT_TRUE(moved);
}

} // namespace
