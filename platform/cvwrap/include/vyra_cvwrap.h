/*
 * The OpenCV wrapper: plain C functions over a few OpenCV image operations, and the OpenCV
 * constants their callers need, for code that opens this library at run time instead of linking
 * OpenCV. Handles are opaque; each is destroyed with the destroy function of its kind by whoever
 * created it. A function given a null handle does nothing and returns null, 0 or false.
 */
#ifndef VYRA_CVWRAP_H
#define VYRA_CVWRAP_H

#include "libvyra_cvwrap_export.h"

#ifdef __cplusplus
#include <cstdbool>
extern "C" {
#else
#include <stdbool.h>
#endif

typedef struct CMat CMat;
typedef struct CScalar CScalar;
typedef struct CPoint2f CPoint2f;
typedef struct CRect CRect;
typedef struct CSize CSize;

VYRA_CVWRAP_API CMat *CMatCreate(int rows, int cols, int type);
VYRA_CVWRAP_API CMat *CMatCreateEmpty(void);
/* Over the caller's memory (not copied, not freed). */
VYRA_CVWRAP_API CMat *CMatCreateFromData(int rows, int cols, int type, void *data);
VYRA_CVWRAP_API CMat *CMatCreateFromDataStep(int rows, int cols, int type, void *data, int step);
VYRA_CVWRAP_API CMat *CMatCreateFromScalar(int rows, int cols, int type, CScalar *value);
VYRA_CVWRAP_API void CMatDestroy(CMat *mat);
VYRA_CVWRAP_API CScalar *CScalarCreate(double v0, double v1, double v2, double v3);
VYRA_CVWRAP_API void CScalarDestroy(CScalar *scalar);
VYRA_CVWRAP_API CPoint2f *CPoint2fCreate(double x, double y);
VYRA_CVWRAP_API void CPoint2fDestroy(CPoint2f *point);
VYRA_CVWRAP_API CRect *CRectCreate(int x, int y, int width, int height);
VYRA_CVWRAP_API void CRectDestroy(CRect *rect);
VYRA_CVWRAP_API CSize *CSizeCreate(int width, int height);
VYRA_CVWRAP_API void CSizeDestroy(CSize *size);
/* An empty matrix when the file cannot be read. */
VYRA_CVWRAP_API CMat *CImread(const char *path, int flags);
VYRA_CVWRAP_API bool CMatEmpty(CMat *mat);
VYRA_CVWRAP_API unsigned char *CMatData(CMat *mat);
VYRA_CVWRAP_API unsigned int CMatStep(CMat *mat);
VYRA_CVWRAP_API int CMatChannels(CMat *mat);
VYRA_CVWRAP_API int CMatCols(CMat *mat);
VYRA_CVWRAP_API int CMatRows(CMat *mat);
VYRA_CVWRAP_API void CMatConvertTo(CMat *src, CMat *dst, int type, double alpha, double beta);
VYRA_CVWRAP_API CMat *CMatPow(CMat *src, double power);
VYRA_CVWRAP_API CMat *CMatMultiplyScalar(CMat *src, double factor);
/* src copied into dst. */
VYRA_CVWRAP_API void CMatCopy(CMat *src, CMat *dst);
/* The matrix's bytes, row after row without padding, into at most size bytes at data. */
VYRA_CVWRAP_API void CMatCopyData(CMat *mat, unsigned char *data, int size);
VYRA_CVWRAP_API CMat *CGetRotationMatrix2d(CPoint2f *center, double angle, double scale);
VYRA_CVWRAP_API CMat *CWarpAffine(CMat *src, CMat *matrix, int flags);
/* 1 when written, 0 otherwise. */
VYRA_CVWRAP_API int CImwrite(const char *path, CMat *mat);
/* A view of the rectangle (it shares the matrix's memory), null when it lies outside. */
VYRA_CVWRAP_API CMat *CMatGetRoi(CMat *mat, CRect *rect);
VYRA_CVWRAP_API void CGaussianBlur(CMat *src, CMat *dst, CSize *kernel, double sigma);
VYRA_CVWRAP_API void CResize(CMat *src, CMat *dst, CSize *size);
VYRA_CVWRAP_API void CFlip(CMat *src, CMat *dst, int code);
/* One channel: equalised as it is; three (B, G, R): the lightness of the Lab picture. */
VYRA_CVWRAP_API void CapplyCLAHE(CMat *src, CMat *dst, double clipLimit);

VYRA_CVWRAP_API extern const int C_CV_8UC1;
VYRA_CVWRAP_API extern const int C_CV_8UC3;
VYRA_CVWRAP_API extern const int C_CV_8UC4;
VYRA_CVWRAP_API extern const int C_CV_32F;
VYRA_CVWRAP_API extern const int C_CV_32FC1;
VYRA_CVWRAP_API extern const int C_INTER_LINEAR;
VYRA_CVWRAP_API extern const int C_IMREAD_COLOR;

#ifdef __cplusplus
}
#endif

#endif
