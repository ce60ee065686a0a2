// libyuv's functions as this library calls them: from its private copy, where every name carries
// the prefix VyraYuv_ (see yuv_private.sh). The prototypes are libyuv's own, renamed here. A module
// that links libyuv beside this library links the target adapt_common_yuv_private and includes this
// header, naming a function here before it uses it.
#ifndef ADAPT_YUV_PRIVATE_H
#define ADAPT_YUV_PRIVATE_H

#define ABGRToI420 VyraYuv_ABGRToI420
#define ARGBCopy VyraYuv_ARGBCopy
#define ARGBMirror VyraYuv_ARGBMirror
#define ARGBRotate VyraYuv_ARGBRotate
#define ARGBScale VyraYuv_ARGBScale
#define ARGBToI420 VyraYuv_ARGBToI420
#define ARGBToNV12 VyraYuv_ARGBToNV12
#define ARGBToRGB24 VyraYuv_ARGBToRGB24
#define ConvertToARGB VyraYuv_ConvertToARGB
#define ConvertToI420 VyraYuv_ConvertToI420
#define I420Copy VyraYuv_I420Copy
#define I420Mirror VyraYuv_I420Mirror
#define I420Rotate VyraYuv_I420Rotate
#define I420Scale VyraYuv_I420Scale
#define I420ToABGR VyraYuv_I420ToABGR
#define I420ToARGB VyraYuv_I420ToARGB
#define I420ToNV12 VyraYuv_I420ToNV12
#define I420ToNV21 VyraYuv_I420ToNV21
#define I420ToRGB24 VyraYuv_I420ToRGB24
#define I420ToYUY2 VyraYuv_I420ToYUY2
#define MJPGToI420 VyraYuv_MJPGToI420
#define NV12ToI420 VyraYuv_NV12ToI420
#define NV12ToI420Rotate VyraYuv_NV12ToI420Rotate
#define NV21ToI420 VyraYuv_NV21ToI420
#define RAWToI420 VyraYuv_RAWToI420
#define RGB24ToARGB VyraYuv_RGB24ToARGB
#define RGB24ToI420 VyraYuv_RGB24ToI420
#define YUY2ToI420 VyraYuv_YUY2ToI420
#include <libyuv.h>
#undef ABGRToI420
#undef ARGBCopy
#undef ARGBMirror
#undef ARGBRotate
#undef ARGBScale
#undef ARGBToI420
#undef ARGBToNV12
#undef ARGBToRGB24
#undef ConvertToARGB
#undef ConvertToI420
#undef I420Copy
#undef I420Mirror
#undef I420Rotate
#undef I420Scale
#undef I420ToABGR
#undef I420ToARGB
#undef I420ToNV12
#undef I420ToNV21
#undef I420ToRGB24
#undef I420ToYUY2
#undef MJPGToI420
#undef NV12ToI420
#undef NV12ToI420Rotate
#undef NV21ToI420
#undef RAWToI420
#undef RGB24ToARGB
#undef RGB24ToI420
#undef YUY2ToI420

#endif
