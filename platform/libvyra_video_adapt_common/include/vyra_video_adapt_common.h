/*
 * libvyra_video_adapt_common: what the capture graph, the screen capturers, the codec plug-ins
 * and the device manager share. The frame buffer (osv_graphic_buffer.h), pixel conversion and
 * scaling over libyuv, JPEG over libjpeg, picture-file readers, monotonic clocks, system queries,
 * the handles of the codec and OpenCV wrapper libraries, the looper (osv_handler.h), the jitter
 * buffer (osv_jitter_buffer.h), stream
 * statistics and the encoder's default parameters (vid_params_provider.h).
 *
 * C++ callers only (several calls take C++ types); built by the same compiler and standard
 * library as its callers. Functions have C linkage. Results: 0 success, non-zero failure, unless
 * a call says otherwise.
 */
#ifndef VYRA_VIDEO_ADAPT_COMMON_H
#define VYRA_VIDEO_ADAPT_COMMON_H

#include <cstdint>
#include <string>

#include "libvyra_video_adapt_common_export.h"
#include "osv_graphic_buffer.h"
#include "osv_handler.h"
#include "osv_jitter_buffer.h"
#include "vid_params_provider.h"

/* A rectangle of 32-bit pixels for ARGBScale. As a source: width, height and the row stride in
 * bytes (offset unused). As a destination: width and height of the scaled picture, the row
 * length of the destination memory in pixels, and the column the picture starts at. */
struct OsvArgbRect {
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    uint32_t offset;
};

/* Statistics of one stream. The record keeps the field order of its 296-byte 32-bit form (print
 * routine at 0, owner at 8, name at 16, kind at 272); the routine pointer is native here. */
typedef void (*StreamQiPrintFunc)(const char *format, ...);
struct StreamQiCreateParam {
    StreamQiPrintFunc print; /* StreamQiPrint, or the caller's own */
    uint32_t reserved0;
    uint32_t ownerId;        /* channel or node id */
    uint32_t reserved1;
    char name[256];          /* NUL-terminated within the field */
    uint32_t kind;           /* 2 for the streams of the graph and the encoders */
    uint32_t reserved2[5];
};
static_assert(offsetof(StreamQiCreateParam, name) + 256 == offsetof(StreamQiCreateParam, kind), "name field");

/* The machine's identity. */
class VYRA_VIDEO_ADAPT_COMMON_API SysInfoManager {
public:
    /* "<maker>_<model>_<SKU>" from the firmware's DMI strings, the model's blanks as '_' (empty
     * parts stay empty); an empty string when neither maker nor model is known. */
    static std::string GetSystemString();
};

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Conversion and scaling ------------------------------------------------------------------ *
 *
 * Several of these names are also names of libyuv functions: ConvertToI420, ConvertToARGB,
 * I420Scale, ARGBScale, ARGBToRGB24, I420ToYUY2 (with other arguments) and I420Copy, I420ToNV12,
 * ARGBToNV12. This library calls a private copy of libyuv whose names are prefixed
 * (yuv/yuv_private.sh). A module that links the shared libyuv beside this library must not call
 * libyuv's functions of these names through the shared library either: the first definition the
 * loader finds serves every caller in the process. Such a module takes the same private copy. */

/* Any frame format into an I420 frame, turned by the source's rotation: the destination has the
 * source's size, width and height exchanged for 90 and 270. A BGR24 frame of the GDI capturer
 * (rotation 180 with the GDI byte set) has its rows bottom-up: it is flipped, not turned. */
VYRA_VIDEO_ADAPT_COMMON_API int ConvertToI420(OsvGraphicBuffer *src, OsvGraphicBuffer *dst);
/* I420 into ARGB (bytes B, G, R, A) of the same size. */
VYRA_VIDEO_ADAPT_COMMON_API int ChangeI420ToARGB(OsvGraphicBuffer *src, OsvGraphicBuffer *dst);
/* Any frame format into ARGB, turned by rotation (the source's own rotation is not used). */
VYRA_VIDEO_ADAPT_COMMON_API int ConvertToARGB(OsvGraphicBuffer *src, OsvGraphicBuffer *dst, uint32_t rotation);
/* I420 scaled to the destination's size. */
VYRA_VIDEO_ADAPT_COMMON_API int I420Scale(OsvGraphicBuffer *src, OsvGraphicBuffer *dst);
/* 32-bit pixels scaled from src (see OsvArgbRect) into dst; the destination memory holds
 * dstRect.stride x dstRect.height pixels. */
VYRA_VIDEO_ADAPT_COMMON_API int ARGBScale(const uint8_t *src, const OsvArgbRect &srcRect, uint8_t *dst,
                                          const OsvArgbRect &dstRect);
/* The destination's size cut out of an I420 source at column x, row y (made even). */
VYRA_VIDEO_ADAPT_COMMON_API int I420Crop(OsvGraphicBuffer *src, OsvGraphicBuffer *dst, uint32_t x, uint32_t y);
/* I420 turned by rotation (0, 90, 180, 270) into a destination of the turned size. */
VYRA_VIDEO_ADAPT_COMMON_API int I420Rotation(OsvGraphicBuffer *src, OsvGraphicBuffer *dst, uint32_t rotation);
/* Plane copy with libyuv's I420Copy arguments. */
VYRA_VIDEO_ADAPT_COMMON_API int I420Copy(const uint8_t *srcY, int srcStrideY, const uint8_t *srcU, int srcStrideU,
                                         const uint8_t *srcV, int srcStrideV, uint8_t *dstY, int dstStrideY,
                                         uint8_t *dstU, int dstStrideU, uint8_t *dstV, int dstStrideV, int width,
                                         int height);
/* 32-bit frame turned by 180 degrees into a destination of the same size. */
VYRA_VIDEO_ADAPT_COMMON_API int RotateArgb180(OsvGraphicBuffer *src, OsvGraphicBuffer *dst);
/* Planar I420 into NV12 (libyuv's I420ToNV12 arguments). */
VYRA_VIDEO_ADAPT_COMMON_API int I420ToNV12(const uint8_t *srcY, int srcStrideY, const uint8_t *srcU, int srcStrideU,
                                           const uint8_t *srcV, int srcStrideV, uint8_t *dstY, int dstStrideY,
                                           uint8_t *dstUV, int dstStrideUV, int width, int height);
/* ARGB planes into NV12: the source's first plane and stride, the destination's Y and UV planes
 * (addr[0], addr[1]) and strides (stride[0], stride[1]); the destination's width and height must
 * be the source's. */
VYRA_VIDEO_ADAPT_COMMON_API int ARGBToNV12(const OsvGraphicBufferAddr &srcAddr, const OsvGraphicBufferInfo &srcInfo,
                                           const OsvGraphicBufferAddr &dstAddr, const OsvGraphicBufferInfo &dstInfo);
/* ARGB into packed B, G, R of the same size. */
VYRA_VIDEO_ADAPT_COMMON_API int ARGBToRGB24(OsvGraphicBuffer *src, OsvGraphicBuffer *dst);
/* Packed B, G, R into I420 of the same size. */
VYRA_VIDEO_ADAPT_COMMON_API int RGBToYUV420(OsvGraphicBuffer *src, OsvGraphicBuffer *dst);
/* I420 into packed YUY2 in the destination's memory: the bytes written, or a negative code. */
VYRA_VIDEO_ADAPT_COMMON_API int I420ToYUY2(OsvGraphicBuffer *src, OsvGraphicBuffer *dst);
/* I420 into a baseline JPEG picture of quality 1..100 in the destination's memory: the bytes
 * written, or a negative code (among them a picture that does not fit). */
VYRA_VIDEO_ADAPT_COMMON_API int I420ToJPEG(OsvGraphicBuffer *src, int quality, OsvGraphicBuffer *dst);
/* libyuv FourCC of a VyraVideoVlinkFormat; 0 for a format without one. */
VYRA_VIDEO_ADAPT_COMMON_API uint32_t VyraVideoFormat2FourCC(uint32_t format);
/* oneVPL chroma format of a FourCC: 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4 (and for packed RGB);
 * 0xFFFF for an unknown FourCC. */
VYRA_VIDEO_ADAPT_COMMON_API uint16_t FourCCToChroma(uint32_t fourCC);
/* A frame rate as oneVPL's numerator and denominator: whole rates over 1, the 1000/1001 family
 * (29.97, 59.94, ...) over 1001, anything else over 10000. 1 for a rate that is not positive and
 * finite or a null place. */
VYRA_VIDEO_ADAPT_COMMON_API int ConvertFramerate(double frameRate, uint32_t *frameRateExtN, uint32_t *frameRateExtD);
/* Looks at a 32-bit picture of size bytes: 1 when every pixel has one colour (logged: a captured
 * picture of one colour is usually a failed capture), 0 otherwise, -1 for no picture. */
VYRA_VIDEO_ADAPT_COMMON_API int CompareArgbPixel(const uint8_t *picture, uint32_t size);

/* ---- Picture files (new I420 arrays, new uint8_t[] freed with delete[] by the caller) ------- */

/* A BMP file of 24 or 32 bits per pixel, uncompressed, into I420; its size into width, height. */
VYRA_VIDEO_ADAPT_COMMON_API int Transbmp2Yuv(const char *path, uint8_t **yuv, uint32_t *width, uint32_t *height);
/* A JPEG file into I420; its size into width, height. */
VYRA_VIDEO_ADAPT_COMMON_API int TransMjpg2Yuv(const char *path, uint8_t **yuv, uint32_t *width, uint32_t *height);
/* A raw I420 file of width x height: the file must hold width x height x 3 / 2 bytes. */
VYRA_VIDEO_ADAPT_COMMON_API int TransDat2Yuv(const char *path, uint8_t **yuv, uint32_t width, uint32_t height);
/* Packed 24-bit pixels, top row first (bgr: bytes B, G, R; else R, G, B) into I420. */
VYRA_VIDEO_ADAPT_COMMON_API int Trans2Yuv(const uint8_t *rgb, uint32_t width, uint32_t height, uint8_t **yuv,
                                          bool bgr);

/* ---- Clocks: monotonic, 64-bit ----------------------------------------------------------------- */

VYRA_VIDEO_ADAPT_COMMON_API uint64_t OsVLinkGetTimestampMs(void);
VYRA_VIDEO_ADAPT_COMMON_API uint64_t OsVLinkGetTimestampUs(void);
VYRA_VIDEO_ADAPT_COMMON_API uint64_t OsVLinkGetTimestampNs(void);

/* ---- System queries --------------------------------------------------------------------------- */

/* Kind of the build the library runs in: 2 on this platform (8 and 9 are the ODM builds). */
VYRA_VIDEO_ADAPT_COMMON_API int CommGetSystemOs(void);
/* Terminal type: 201 on this platform until CommSetTermType changes it (200: real encoded sizes
 * are reported). */
VYRA_VIDEO_ADAPT_COMMON_API int CommGetTermType(void);
VYRA_VIDEO_ADAPT_COMMON_API void CommSetTermType(int termType);
/* Whether each window is drawn by a render thread of its own (true on this platform). */
VYRA_VIDEO_ADAPT_COMMON_API bool CommPublicUseSingleThreadRender(void);
/* Switches the capture of vi port port on (enable 1) or off (0). No input port of this platform
 * is switched by hand: logged; 0, or 1 for a port of 100 or more. */
VYRA_VIDEO_ADAPT_COMMON_API int CommPublicEnableVi(uint32_t port, uint32_t enable);
/* Whether the processor's model name ("model name" of /proc/cpuinfo) contains cpuName. */
VYRA_VIDEO_ADAPT_COMMON_API bool IsTargetCpu(const char *cpuName);
/* Whether the system's name (NAME of /etc/os-release) contains osName, case ignored. */
VYRA_VIDEO_ADAPT_COMMON_API bool IsTargetOs(const char *osName);
/* Whether the damage-driven desktop capture can run; false until the X11 capture layer's probe
 * is linked. */
VYRA_VIDEO_ADAPT_COMMON_API bool IsSupportD3D11(void);
/* Whether the hardware encoder can run: a oneVPL session on a hardware implementation with an AVC
 * encoder could be made (vyra_video_vpl.h). */
VYRA_VIDEO_ADAPT_COMMON_API bool SupportMsdkEncoder(void);
VYRA_VIDEO_ADAPT_COMMON_API bool IsSupportHardCodec(void);

/* Whether the software decoder holds each picture until it is 100 ms old (250 ms in decoding
 * mode 1) before handing it on, which smooths the output at the cost of that latency. The setting
 * is the element <sw_dec_use_delay> (1 on, 0 off) of "vyra_video_terminal_info.xml" in the video
 * configuration folder (the process's configuration directory + "/video"), read at each call;
 * off when the file or the element is missing, and off (logged) for any other text. */
VYRA_VIDEO_ADAPT_COMMON_API bool XmlAdaptIsSwDecUseDelay(void);

/* ---- Libraries opened on first use, by their fixed names; null when absent --------------------- */

VYRA_VIDEO_ADAPT_COMMON_API void *GetH264SwEncHandle(void);
VYRA_VIDEO_ADAPT_COMMON_API void *GetH264SwDecHandle(void);
VYRA_VIDEO_ADAPT_COMMON_API void *GetH265SwDecHandle(void);
VYRA_VIDEO_ADAPT_COMMON_API void *GetOpencvHandle(void);

/* ---- Stream statistics ------------------------------------------------------------------------ */

/* A handle of the counters of one stream, 0 for a null record. */
VYRA_VIDEO_ADAPT_COMMON_API uintptr_t StreamQiCreate(const StreamQiCreateParam *param);
/* One unit in or out (bytes: its size, may be 0; flag: unused, 0). 0, or 1 for an unknown handle. */
VYRA_VIDEO_ADAPT_COMMON_API int StreamQiIn(uintptr_t handle, uint32_t bytes, uint32_t flag);
VYRA_VIDEO_ADAPT_COMMON_API int StreamQiOut(uintptr_t handle, uint32_t bytes, uint32_t flag);
/* Prints the counters through the record's print routine and forgets them: 0, or 1 for an unknown
 * handle. */
VYRA_VIDEO_ADAPT_COMMON_API int StreamQiDelete(uintptr_t handle);
/* The print routine for the record: a line into the video log. */
VYRA_VIDEO_ADAPT_COMMON_API void StreamQiPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* ---- Stage marks of the send road ------------------------------------------------------------- */

/* The stages a picture passes on its way from the screen to the network, in this order. */
enum OsvFrameStage {
    OSV_FRAME_CAPTURED = 0,   /* the capture node took a changed picture */
    OSV_FRAME_ENC_IN = 1,     /* the encoder accepted it into its input queue */
    OSV_FRAME_ENC_START = 2,  /* the encoder took it from the queue to encode it */
    OSV_FRAME_ENC_OUT = 3,    /* its access unit left the encoder */
    OSV_FRAME_STAGES = 4
};
/* Notes the monotonic time (microseconds, OsVLinkGetTimestampUs) of a picture passing the stage. */
VYRA_VIDEO_ADAPT_COMMON_API void OsvFrameStageMark(uint32_t stage);
/* Copies up to max of the stage's latest notes (1,024 are kept), oldest first; their number. */
VYRA_VIDEO_ADAPT_COMMON_API uint32_t OsvFrameStageMarks(uint32_t stage, uint64_t *us, uint32_t max);

#ifdef __cplusplus
}
#endif

#endif
