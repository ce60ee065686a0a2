// The wrapper's functions over OpenCV 4. OpenCV reports bad arguments by exceptions; none may
// cross the C interface, so each call catches them and answers as for a null handle.
#include "vyra_cvwrap.h"

#include <cstring>
#include <new>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

struct CMat {
    cv::Mat m;
};
struct CScalar {
    cv::Scalar s;
};
struct CPoint2f {
    cv::Point2f p;
};
struct CRect {
    cv::Rect r;
};
struct CSize {
    cv::Size s;
};

namespace {

template <typename F>
auto Guard(F f, decltype(f()) fallback) noexcept -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

template <typename F>
void GuardVoid(F f) noexcept
{
    try {
        f();
    } catch (...) {
    }
}

CMat *Wrap(cv::Mat m)
{
    CMat *mat = new (std::nothrow) CMat;
    if (mat != nullptr) {
        mat->m = std::move(m);
    }
    return mat;
}

} // namespace

extern "C" {

const int C_CV_8UC1 = CV_8UC1;
const int C_CV_8UC3 = CV_8UC3;
const int C_CV_8UC4 = CV_8UC4;
const int C_CV_32F = CV_32F;
const int C_CV_32FC1 = CV_32FC1;
const int C_INTER_LINEAR = cv::INTER_LINEAR;
const int C_IMREAD_COLOR = cv::IMREAD_COLOR;

CMat *CMatCreate(int rows, int cols, int type)
{
    return Guard([&] { return Wrap(cv::Mat(rows, cols, type)); }, nullptr);
}

CMat *CMatCreateEmpty(void)
{
    return Wrap(cv::Mat());
}

CMat *CMatCreateFromData(int rows, int cols, int type, void *data)
{
    return Guard([&] { return data == nullptr ? nullptr : Wrap(cv::Mat(rows, cols, type, data)); }, nullptr);
}

CMat *CMatCreateFromDataStep(int rows, int cols, int type, void *data, int step)
{
    return Guard(
        [&] {
            return data == nullptr || step < 0 ? nullptr
                                               : Wrap(cv::Mat(rows, cols, type, data, static_cast<size_t>(step)));
        },
        nullptr);
}

CMat *CMatCreateFromScalar(int rows, int cols, int type, CScalar *value)
{
    return Guard([&] { return value == nullptr ? nullptr : Wrap(cv::Mat(rows, cols, type, value->s)); }, nullptr);
}

void CMatDestroy(CMat *mat)
{
    delete mat;
}

CScalar *CScalarCreate(double v0, double v1, double v2, double v3)
{
    return new (std::nothrow) CScalar{cv::Scalar(v0, v1, v2, v3)};
}

void CScalarDestroy(CScalar *scalar)
{
    delete scalar;
}

CPoint2f *CPoint2fCreate(double x, double y)
{
    return new (std::nothrow) CPoint2f{cv::Point2f(static_cast<float>(x), static_cast<float>(y))};
}

void CPoint2fDestroy(CPoint2f *point)
{
    delete point;
}

CRect *CRectCreate(int x, int y, int width, int height)
{
    return new (std::nothrow) CRect{cv::Rect(x, y, width, height)};
}

void CRectDestroy(CRect *rect)
{
    delete rect;
}

CSize *CSizeCreate(int width, int height)
{
    return new (std::nothrow) CSize{cv::Size(width, height)};
}

void CSizeDestroy(CSize *size)
{
    delete size;
}

CMat *CImread(const char *path, int flags)
{
    return Guard([&] { return path == nullptr ? nullptr : Wrap(cv::imread(path, flags)); }, nullptr);
}

bool CMatEmpty(CMat *mat)
{
    return mat == nullptr || mat->m.empty();
}

unsigned char *CMatData(CMat *mat)
{
    return mat == nullptr ? nullptr : mat->m.data;
}

unsigned int CMatStep(CMat *mat)
{
    return mat == nullptr ? 0u : static_cast<unsigned int>(mat->m.step[0]);
}

int CMatChannels(CMat *mat)
{
    return mat == nullptr ? 0 : mat->m.channels();
}

int CMatCols(CMat *mat)
{
    return mat == nullptr ? 0 : mat->m.cols;
}

int CMatRows(CMat *mat)
{
    return mat == nullptr ? 0 : mat->m.rows;
}

void CMatConvertTo(CMat *src, CMat *dst, int type, double alpha, double beta)
{
    if (src != nullptr && dst != nullptr) {
        GuardVoid([&] { src->m.convertTo(dst->m, type, alpha, beta); });
    }
}

CMat *CMatPow(CMat *src, double power)
{
    return Guard(
        [&]() -> CMat * {
            if (src == nullptr) {
                return nullptr;
            }
            cv::Mat out;
            cv::pow(src->m, power, out);
            return Wrap(std::move(out));
        },
        nullptr);
}

CMat *CMatMultiplyScalar(CMat *src, double factor)
{
    return Guard([&] { return src == nullptr ? nullptr : Wrap(cv::Mat(src->m * factor)); }, nullptr);
}

void CMatCopy(CMat *src, CMat *dst)
{
    if (src != nullptr && dst != nullptr) {
        GuardVoid([&] { src->m.copyTo(dst->m); });
    }
}

void CMatCopyData(CMat *mat, unsigned char *data, int size)
{
    if (mat == nullptr || data == nullptr || size <= 0) {
        return;
    }
    const size_t row = mat->m.cols * mat->m.elemSize();
    size_t left = static_cast<size_t>(size);
    for (int y = 0; y < mat->m.rows && left > 0; ++y) {
        const size_t n = row < left ? row : left;
        std::memcpy(data, mat->m.ptr(y), n);
        data += n;
        left -= n;
    }
}

CMat *CGetRotationMatrix2d(CPoint2f *center, double angle, double scale)
{
    return Guard([&] { return center == nullptr ? nullptr : Wrap(cv::getRotationMatrix2D(center->p, angle, scale)); },
                 nullptr);
}

CMat *CWarpAffine(CMat *src, CMat *matrix, int flags)
{
    return Guard(
        [&]() -> CMat * {
            if (src == nullptr || matrix == nullptr) {
                return nullptr;
            }
            cv::Mat out;
            cv::warpAffine(src->m, out, matrix->m, src->m.size(), flags);
            return Wrap(std::move(out));
        },
        nullptr);
}

int CImwrite(const char *path, CMat *mat)
{
    return Guard([&] { return path != nullptr && mat != nullptr && cv::imwrite(path, mat->m) ? 1 : 0; }, 0);
}

CMat *CMatGetRoi(CMat *mat, CRect *rect)
{
    return Guard(
        [&]() -> CMat * {
            if (mat == nullptr || rect == nullptr) {
                return nullptr;
            }
            const cv::Rect whole(0, 0, mat->m.cols, mat->m.rows);
            if ((rect->r & whole) != rect->r) {
                return nullptr;
            }
            return Wrap(mat->m(rect->r));
        },
        nullptr);
}

void CGaussianBlur(CMat *src, CMat *dst, CSize *kernel, double sigma)
{
    if (src != nullptr && dst != nullptr && kernel != nullptr) {
        GuardVoid([&] { cv::GaussianBlur(src->m, dst->m, kernel->s, sigma); });
    }
}

void CResize(CMat *src, CMat *dst, CSize *size)
{
    if (src != nullptr && dst != nullptr && size != nullptr) {
        GuardVoid([&] { cv::resize(src->m, dst->m, size->s, 0, 0, cv::INTER_LINEAR); });
    }
}

void CFlip(CMat *src, CMat *dst, int code)
{
    if (src != nullptr && dst != nullptr) {
        GuardVoid([&] { cv::flip(src->m, dst->m, code); });
    }
}

void CapplyCLAHE(CMat *src, CMat *dst, double clipLimit)
{
    if (src != nullptr && dst != nullptr) {
        GuardVoid([&] {
            cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(clipLimit);
            if (src->m.type() != CV_8UC3) {
                clahe->apply(src->m, dst->m);
                return;
            }
            // The equaliser takes one channel: a colour picture has its lightness equalised.
            cv::Mat lab;
            cv::cvtColor(src->m, lab, cv::COLOR_BGR2Lab);
            std::vector<cv::Mat> planes;
            cv::split(lab, planes);
            clahe->apply(planes[0], planes[0]);
            cv::merge(planes, lab);
            cv::cvtColor(lab, dst->m, cv::COLOR_Lab2BGR);
        });
    }
}

} // extern "C"
