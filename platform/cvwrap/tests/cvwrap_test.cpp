// The wrapper library as its users open it: exactly its 41 names exported, its constants equal to
// OpenCV's, and a blur through it equal to OpenCV's own.
#include <gtest/gtest.h>

#include <vector>

#include <dlfcn.h>

#include <cstring>
#include <set>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "vyra_test_elf_exports.h"
#include "vyra_test_paths.h"

struct CMat;
struct CSize;

namespace {

const char *const kNames[] = {
    "CMatCreate", "CMatCreateEmpty", "CMatCreateFromData", "CMatCreateFromDataStep", "CMatCreateFromScalar",
    "CMatDestroy", "CScalarCreate", "CScalarDestroy", "CPoint2fCreate", "CPoint2fDestroy", "CRectCreate",
    "CRectDestroy", "CSizeCreate", "CSizeDestroy", "CImread", "CMatEmpty", "CMatData", "CMatStep", "CMatChannels",
    "CMatCols", "CMatRows", "CMatConvertTo", "CMatPow", "CMatMultiplyScalar", "CMatCopy", "CMatCopyData",
    "CGetRotationMatrix2d", "CWarpAffine", "CImwrite", "CMatGetRoi", "CGaussianBlur", "CResize", "CFlip",
    "CapplyCLAHE", "C_CV_8UC1", "C_CV_8UC3", "C_CV_8UC4", "C_CV_32F", "C_CV_32FC1", "C_INTER_LINEAR",
    "C_IMREAD_COLOR",
};

} // namespace

class Wrapper : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle_ = dlopen(CVWRAP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    template <typename F>
    F Sym(const char *name)
    {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    void *handle_ = nullptr;
};

TEST_F(Wrapper, ExportsExactlyItsNamesWithOpenCvsConstants)
{
    std::set<std::string> expected(std::begin(kNames), std::end(kNames));
    ASSERT_EQ(expected.size(), 41u);
    EXPECT_EQ(vyra::test::DefinedDynamicNames(CVWRAP_LIBRARY), expected);
    const std::pair<const char *, int> constants[] = {
        {"C_CV_8UC1", CV_8UC1}, {"C_CV_8UC3", CV_8UC3},           {"C_CV_8UC4", CV_8UC4},
        {"C_CV_32F", CV_32F},   {"C_CV_32FC1", CV_32FC1},         {"C_INTER_LINEAR", cv::INTER_LINEAR},
        {"C_IMREAD_COLOR", cv::IMREAD_COLOR},
    };
    for (const auto &c : constants) {
        const int *value = Sym<const int *>(c.first);
        ASSERT_NE(value, nullptr) << c.first;
        EXPECT_EQ(*value, c.second) << c.first;
    }
}

TEST_F(Wrapper, BlurThroughTheWrapperEqualsOpenCvsOwn)
{
    auto create = Sym<CMat *(*)(int, int, int)>("CMatCreate");
    auto fromData = Sym<CMat *(*)(int, int, int, void *)>("CMatCreateFromData");
    auto destroy = Sym<void (*)(CMat *)>("CMatDestroy");
    auto sizeCreate = Sym<CSize *(*)(int, int)>("CSizeCreate");
    auto sizeDestroy = Sym<void (*)(CSize *)>("CSizeDestroy");
    auto blur = Sym<void (*)(CMat *, CMat *, CSize *, double)>("CGaussianBlur");
    auto data = Sym<unsigned char *(*)(CMat *)>("CMatData");
    auto rows = Sym<int (*)(CMat *)>("CMatRows");
    auto channels = Sym<int (*)(CMat *)>("CMatChannels");
    auto empty = Sym<bool (*)(CMat *)>("CMatEmpty");
    ASSERT_TRUE(create && fromData && destroy && sizeCreate && sizeDestroy && blur && data && rows && channels);

    cv::Mat source(48, 64, CV_8UC3);
    for (int y = 0; y < source.rows; ++y) {
        for (int x = 0; x < source.cols * 3; ++x) {
            source.ptr(y)[x] = static_cast<uint8_t>((x * 7 + y * 13) ^ (x * y));
        }
    }
    cv::Mat expected;
    cv::GaussianBlur(source, expected, cv::Size(5, 5), 1.5);

    CMat *in = fromData(48, 64, CV_8UC3, source.data);
    CMat *out = create(48, 64, CV_8UC3);
    CSize *kernel = sizeCreate(5, 5);
    blur(in, out, kernel, 1.5);
    EXPECT_EQ(rows(out), 48);
    EXPECT_EQ(channels(out), 3);
    EXPECT_EQ(std::memcmp(data(out), expected.data, expected.total() * expected.elemSize()), 0);
    // Null handles are answered, not followed.
    EXPECT_TRUE(empty(nullptr));
    EXPECT_EQ(data(nullptr), nullptr);
    blur(nullptr, out, kernel, 1.5);
    // A bad kernel is OpenCV's exception, which stays inside the wrapper.
    CSize *even = sizeCreate(4, 4);
    blur(in, out, even, 1.5);
    sizeDestroy(even);
    sizeDestroy(kernel);
    destroy(out);
    destroy(in);
}

struct CPoint2f;

// Every name resolves in the opened library; a turn, a resize and a contrast equalisation
// through it equal OpenCV's own.
TEST_F(Wrapper, EveryNameResolvesAndWarpResizeClaheEqualOpenCvs)
{
    for (const char *name : kNames) {
        EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    }
    auto create = Sym<CMat *(*)(int, int, int)>("CMatCreate");
    auto fromData = Sym<CMat *(*)(int, int, int, void *)>("CMatCreateFromData");
    auto destroy = Sym<void (*)(CMat *)>("CMatDestroy");
    auto sizeCreate = Sym<CSize *(*)(int, int)>("CSizeCreate");
    auto sizeDestroy = Sym<void (*)(CSize *)>("CSizeDestroy");
    auto pointCreate = Sym<CPoint2f *(*)(double, double)>("CPoint2fCreate");
    auto pointDestroy = Sym<void (*)(CPoint2f *)>("CPoint2fDestroy");
    auto rotation = Sym<CMat *(*)(CPoint2f *, double, double)>("CGetRotationMatrix2d");
    auto warp = Sym<CMat *(*)(CMat *, CMat *, int)>("CWarpAffine");
    auto resize = Sym<void (*)(CMat *, CMat *, CSize *)>("CResize");
    auto clahe = Sym<void (*)(CMat *, CMat *, double)>("CapplyCLAHE");
    auto data = Sym<unsigned char *(*)(CMat *)>("CMatData");
    auto rows = Sym<int (*)(CMat *)>("CMatRows");
    auto cols = Sym<int (*)(CMat *)>("CMatCols");
    auto step = Sym<unsigned int (*)(CMat *)>("CMatStep");
    const int linear = *Sym<const int *>("C_INTER_LINEAR");
    ASSERT_TRUE(create && fromData && destroy && pointCreate && rotation && warp && resize && clahe);

    cv::Mat bgr(60, 80, CV_8UC3);
    cv::Mat gray(60, 80, CV_8UC1);
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x) {
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 4),
                                                static_cast<uint8_t>((x * y) & 0xFF));
            gray.at<uint8_t>(y, x) = static_cast<uint8_t>(100 + (x + y) / 4);
        }
    }
    auto same = [&](CMat *m, const cv::Mat &want) {
        ASSERT_EQ(rows(m), want.rows);
        ASSERT_EQ(cols(m), want.cols);
        for (int y = 0; y < want.rows; ++y) {
            ASSERT_EQ(std::memcmp(data(m) + step(m) * static_cast<size_t>(y), want.ptr(y), want.cols * want.elemSize()),
                      0)
                << "row " << y;
        }
    };

    // Turned by 30 degrees about the centre, scale 0.9.
    cv::Mat turnWant;
    cv::warpAffine(bgr, turnWant, cv::getRotationMatrix2D(cv::Point2f(40.f, 30.f), 30.0, 0.9), bgr.size(),
                   cv::INTER_LINEAR);
    CMat *in = fromData(60, 80, CV_8UC3, bgr.data);
    CPoint2f *centre = pointCreate(40.0, 30.0);
    CMat *matrix = rotation(centre, 30.0, 0.9);
    CMat *turned = warp(in, matrix, linear);
    ASSERT_NE(turned, nullptr);
    same(turned, turnWant);

    // Resized to 50x36.
    cv::Mat resizeWant;
    cv::resize(bgr, resizeWant, cv::Size(50, 36), 0, 0, cv::INTER_LINEAR);
    CMat *small = create(36, 50, CV_8UC3);
    CSize *size = sizeCreate(50, 36);
    resize(in, small, size);
    same(small, resizeWant);

    // Contrast-limited equalisation of one channel, clip limit 2.
    cv::Mat claheWant;
    cv::createCLAHE(2.0)->apply(gray, claheWant);
    CMat *grayIn = fromData(60, 80, CV_8UC1, gray.data);
    CMat *grayOut = create(60, 80, CV_8UC1);
    clahe(grayIn, grayOut, 2.0);
    same(grayOut, claheWant);
    // Three channels: the lightness of the Lab picture is equalised, into the destination.
    cv::Mat lab;
    cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Mat> planes;
    cv::split(lab, planes);
    cv::createCLAHE(1.0)->apply(planes[0], planes[0]);
    cv::merge(planes, lab);
    cv::Mat colourWant;
    cv::cvtColor(lab, colourWant, cv::COLOR_Lab2BGR);
    CMat *colourOut = create(1, 1, CV_8UC1);
    clahe(in, colourOut, 1.0);
    same(colourOut, colourWant);
    destroy(colourOut);
    // Four channels are OpenCV's error, kept inside the wrapper: nothing crosses it.
    cv::Mat bgra(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    CMat *four = fromData(8, 8, CV_8UC4, bgra.data);
    clahe(four, small, 2.0);
    destroy(four);

    destroy(grayOut);
    destroy(grayIn);
    sizeDestroy(size);
    destroy(small);
    destroy(turned);
    destroy(matrix);
    pointDestroy(centre);
    destroy(in);
}
