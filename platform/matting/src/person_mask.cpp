#include "person_mask.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/video/background_segm.hpp>

#include <string>
#include <vector>

#ifndef VYRA_OPENCV_CASCADE_DIR
#define VYRA_OPENCV_CASCADE_DIR "/usr/share/opencv4/haarcascades"
#endif

namespace vyra::matting {

namespace {

// The work is done on a small copy: the graph cut's cost grows with the pixels, and a mask is
// smooth at this scale once scaled back up.
constexpr int kWorkWidth = 320;
constexpr int kWorkHeight = 180;
// The background model needs some pictures before its motion means anything.
constexpr int kWarmUpPictures = 5;
// Motion over more of the picture than this is a change of the scene, not a person.
constexpr double kSceneChangeShare = 0.6;
// The new mask's weight against the previous one.
constexpr float kNewWeight = 0.7f;
// A mask smaller than this share of the picture is no person.
constexpr double kMinPersonShare = 0.003;
// How far a pixel must be from the learnt room to be anything else, per channel.
constexpr float kRoomDifference = 30.0f;
// Pictures a pixel must be seen as room before it counts as learnt, and how fast the room follows
// a change of light.
constexpr int kLearntPictures = 10;
constexpr double kRoomRate = 0.05;
// The upper-body cascade is the slowest cue: every few pictures is enough.
constexpr int kBodyEvery = 3;
// The graph cut's rounds, and the ring of room around what it decides, in work pixels.
constexpr int kCutRounds = 2;
constexpr int kCutMargin = 8;

} // namespace

struct PersonMask::Impl {
    cv::Ptr<cv::BackgroundSubtractorMOG2> motion = cv::createBackgroundSubtractorMOG2(300, 25.0, false);
    cv::CascadeClassifier face;
    cv::CascadeClassifier body;
    // The room as last seen where no person stood: learnt only outside the person's mask, so a
    // person keeping still is never taken into it (a plain background model would).
    cv::Mat room;    // CV_32FC3 at the work size
    cv::Mat learnt;  // CV_8U: pictures each pixel was seen as room, up to 255
    cv::Mat previous; // CV_32F at the work size; empty: no person followed
    int pictures = 0;

    void Seed(const cv::Mat &small, cv::Mat &labels);
    void Learn(const cv::Mat &small, const cv::Mat &person);
};

PersonMask::PersonMask(const char *cascadeDir) : m_impl(new Impl)
{
    const std::string dir = cascadeDir != nullptr && cascadeDir[0] != '\0' ? cascadeDir : VYRA_OPENCV_CASCADE_DIR;
    try {
        (void)m_impl->face.load(dir + "/haarcascade_frontalface_default.xml");
        (void)m_impl->body.load(dir + "/haarcascade_upperbody.xml");
    } catch (const cv::Exception &) {
        // a cascade that cannot be read leaves its cue out
    }
}

PersonMask::~PersonMask() = default;

bool PersonMask::HasCascades() const { return !m_impl->face.empty() || !m_impl->body.empty(); }

void PersonMask::Impl::Seed(const cv::Mat &small, cv::Mat &labels)
{
    labels.create(small.size(), CV_8U);
    labels.setTo(cv::GC_PR_BGD);
    const cv::Rect all(0, 0, small.cols, small.rows);

    // Where the picture shows the room as learnt, it is surely room.
    cv::Mat differs(small.size(), CV_8U, cv::Scalar(255));
    if (!room.empty()) {
        cv::Mat now;
        small.convertTo(now, CV_32FC3);
        cv::Mat diff;
        cv::absdiff(now, room, diff);
        std::vector<cv::Mat> channels;
        cv::split(diff, channels);
        cv::Mat most = cv::max(cv::max(channels[0], channels[1]), channels[2]);
        differs = most > kRoomDifference;
        labels.setTo(cv::GC_BGD, (differs == 0) & (learnt >= kLearntPictures));
    }
    cv::Mat open = labels != cv::GC_BGD;

    // The person followed so far: likely still there, its core surely.
    if (!previous.empty()) {
        cv::Mat was = (previous > 0.5f) & open;
        labels.setTo(cv::GC_PR_FGD, was);
        cv::Mat core;
        cv::erode(was, core, cv::getStructuringElement(cv::MORPH_ELLIPSE, {9, 9}));
        labels.setTo(cv::GC_FGD, core & differs);
    }

    // Motion: likely person wherever the background model sees something new.
    cv::Mat moving;
    motion->apply(small, moving);
    ++pictures;
    if (pictures > kWarmUpPictures) {
        cv::morphologyEx(moving, moving, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
        const double share = cv::countNonZero(moving) / static_cast<double>(moving.total());
        if (share < kSceneChangeShare) {
            labels.setTo(cv::GC_PR_FGD, moving & open & (labels == cv::GC_PR_BGD));
        }
    }

    // Faces and upper bodies: a face is sure, the body below it likely.
    cv::Mat grey;
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(grey, grey);
    std::vector<cv::Rect> found;
    if (!face.empty()) {
        face.detectMultiScale(grey, found, 1.15, 4, 0, cv::Size(20, 20));
        for (const cv::Rect &f : found) {
            const cv::Rect below(f.x - f.width, f.y + f.height, 3 * f.width, small.rows);
            cv::Mat region = labels(below & all);
            region.setTo(cv::GC_PR_FGD, region == cv::GC_PR_BGD);
            labels(cv::Rect(f.x + f.width / 4, f.y + f.height / 4, f.width / 2, f.height / 2) & all).setTo(cv::GC_FGD);
        }
    }
    if (!body.empty() && (pictures % kBodyEvery) == 0) {
        found.clear();
        body.detectMultiScale(grey, found, 1.2, 3, 0, cv::Size(60, 60));
        for (const cv::Rect &b : found) {
            cv::Mat region = labels(b & all);
            region.setTo(cv::GC_PR_FGD, region == cv::GC_PR_BGD);
        }
    }
}

void PersonMask::Impl::Learn(const cv::Mat &small, const cv::Mat &person)
{
    cv::Mat now;
    small.convertTo(now, CV_32FC3);
    if (room.empty()) {
        room = now.clone();
        learnt = cv::Mat::zeros(small.size(), CV_8U);
    }
    cv::Mat away;
    cv::dilate(person, away, cv::getStructuringElement(cv::MORPH_ELLIPSE, {9, 9}));
    away = away == 0;
    cv::Mat blended;
    cv::addWeighted(room, 1.0 - kRoomRate, now, kRoomRate, 0.0, blended);
    // A pixel seen for the first few times takes the picture as it is.
    cv::Mat fresh = away & (learnt < 2);
    now.copyTo(room, fresh);
    blended.copyTo(room, away & (learnt >= 2));
    cv::add(learnt, 1, learnt, away);
}

bool PersonMask::Process(const uint8_t *bgr, int width, int height, float *mask)
{
    if (bgr == nullptr || mask == nullptr || width < 16 || height < 16) {
        return false;
    }
    cv::Mat out(height, width, CV_32F, mask);
    try {
        const cv::Mat picture(height, width, CV_8UC3, const_cast<uint8_t *>(bgr));
        cv::Mat small;
        cv::resize(picture, small, cv::Size(kWorkWidth, kWorkHeight), 0, 0, cv::INTER_AREA);
        Impl &s = *m_impl;
        cv::Mat labels;
        s.Seed(small, labels);
        const int likely = cv::countNonZero((labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD));
        const int other = static_cast<int>(labels.total()) - likely;
        cv::Mat person;
        if (likely > 0 && other > 0) {
            // The cut runs only where something is undecided, with a ring of sure room around it:
            // a learnt room leaves little of the picture to decide.
            cv::Rect open = cv::boundingRect(labels != cv::GC_BGD);
            open = cv::Rect(open.x - kCutMargin, open.y - kCutMargin, open.width + 2 * kCutMargin,
                            open.height + 2 * kCutMargin) &
                   cv::Rect(0, 0, small.cols, small.rows);
            cv::Mat part = labels(open).clone();
            const int sure = cv::countNonZero(part == cv::GC_BGD) + cv::countNonZero(part == cv::GC_PR_BGD);
            if (sure > 0) {
                cv::Mat bgModel;
                cv::Mat fgModel;
                cv::grabCut(small(open).clone(), part, cv::Rect(), bgModel, fgModel, kCutRounds,
                            cv::GC_INIT_WITH_MASK);
                part.copyTo(labels(open));
            }
            person = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
            // The largest parts only: specks of background that look like the person go.
            cv::morphologyEx(person, person, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
        } else {
            person = cv::Mat::zeros(small.size(), CV_8U);
        }
        cv::Mat now;
        person.convertTo(now, CV_32F, 1.0 / 255.0);
        if (cv::countNonZero(person) < kMinPersonShare * static_cast<double>(person.total())) {
            now.setTo(0.0f);
            s.previous.release();
        } else {
            if (!s.previous.empty()) {
                now = now * kNewWeight + s.previous * (1.0f - kNewWeight);
            }
            s.previous = now.clone();
        }
        s.Learn(small, person);
        cv::resize(now, out, out.size(), 0, 0, cv::INTER_LINEAR);
        return true;
    } catch (const cv::Exception &) {
        out.setTo(0.0f);
        m_impl->previous.release();
        return false;
    }
}

} // namespace vyra::matting
