// A made-up camera scene for the person mask: a still textured room, and a "person" (a head with
// a face-like pattern over a striped body reaching the bottom edge) that walks in after one
// second, moves for four, then keeps still for five. Every picture is made again from its number,
// so the clip is the same in every run; the true mask of each picture comes with it.
#ifndef SYNTHETIC_PERSON_SCENE_H
#define SYNTHETIC_PERSON_SCENE_H

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>

namespace scene {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr int kPictures = 10 * kFps;
constexpr int kEnters = 1 * kFps;  // the room alone before this
constexpr int kStills = 5 * kFps;  // the person keeps still from this one on

inline cv::Mat Room()
{
    cv::Mat room(kHeight, kWidth, CV_8UC3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A blue-green wall with a soft pattern and a grey floor band.
            const bool floor = y > kHeight * 4 / 5;
            const int wave = static_cast<int>(12.0 * std::sin(x * 0.05) * std::cos(y * 0.04));
            room.at<cv::Vec3b>(y, x) = floor ? cv::Vec3b(static_cast<uint8_t>(110 + wave), static_cast<uint8_t>(110 + wave),
                                                         static_cast<uint8_t>(105 + wave))
                                             : cv::Vec3b(static_cast<uint8_t>(170 + wave), static_cast<uint8_t>(150 + wave),
                                                         static_cast<uint8_t>(60 + wave / 2));
        }
    }
    cv::rectangle(room, {100, 120, 220, 160}, {40, 90, 40}, cv::FILLED);    // a picture on the wall
    cv::rectangle(room, {980, 80, 160, 300}, {200, 200, 210}, cv::FILLED);  // a door
    return room;
}

// The person's left edge in picture n (off the picture before kEnters).
inline int PersonX(int n)
{
    if (n < kEnters) {
        return -1000;
    }
    const int walked = std::min(n, kStills) - kEnters;
    return -300 + walked * 6; // from outside the left edge to 424 at kStills
}

// The person's shape into mask (255 inside), at left edge x.
inline void DrawShape(cv::Mat &mask, int x)
{
    cv::ellipse(mask, {x + 150, 250}, {70, 90}, 0, 0, 360, 255, cv::FILLED);
    cv::rectangle(mask, {x + 140, 320, 20, 40}, 255, cv::FILLED);
    cv::ellipse(mask, {x + 150, 520}, {150, 180}, 0, 180, 360, 255, cv::FILLED);
    cv::rectangle(mask, {x, 520, 300, kHeight - 520}, 255, cv::FILLED);
}

inline cv::Mat TrueMask(int n)
{
    cv::Mat mask = cv::Mat::zeros(kHeight, kWidth, CV_8U);
    DrawShape(mask, PersonX(n));
    return mask;
}

inline cv::Mat Picture(int n)
{
    static const cv::Mat room = Room();
    cv::Mat picture = room.clone();
    const int x = PersonX(n);
    cv::Mat shape = cv::Mat::zeros(kHeight, kWidth, CV_8U);
    DrawShape(shape, x);
    // Body: red-brown stripes; head: skin with eyes, brows and a mouth.
    static const cv::Mat clothes = [] {
        cv::Mat m(kHeight, kWidth, CV_8UC3);
        for (int y = 0; y < kHeight; ++y) {
            const bool stripe = ((y / 18) % 2) == 0;
            m.row(y).setTo(y < 330 ? cv::Scalar(120, 160, 215)
                                   : (stripe ? cv::Scalar(40, 40, 190) : cv::Scalar(30, 60, 120)));
        }
        return m;
    }();
    cv::Mat person = clothes.clone();
    cv::ellipse(person, {x + 125, 230}, {14, 9}, 0, 0, 360, {40, 30, 30}, cv::FILLED);
    cv::ellipse(person, {x + 175, 230}, {14, 9}, 0, 0, 360, {40, 30, 30}, cv::FILLED);
    cv::line(person, {x + 108, 210}, {x + 140, 208}, {30, 40, 60}, 5);
    cv::line(person, {x + 160, 208}, {x + 192, 210}, {30, 40, 60}, 5);
    cv::ellipse(person, {x + 150, 290}, {28, 10}, 0, 0, 180, {50, 50, 140}, cv::FILLED);
    person.copyTo(picture, shape);
    // A little sensor noise, the same in every run.
    cv::Mat noise(kHeight, kWidth, CV_8UC3);
    cv::RNG rng(static_cast<uint64_t>(n) + 1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 6);
    picture += noise;
    return picture;
}

inline double IoU(const cv::Mat &a, const cv::Mat &b)
{
    const double both = cv::countNonZero(a & b);
    const double either = cv::countNonZero(a | b);
    return either == 0 ? 1.0 : both / either;
}

} // namespace scene

#endif
