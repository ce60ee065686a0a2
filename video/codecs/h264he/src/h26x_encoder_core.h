// The records between the hardware encoder channel and its encoder core, and the core's
// operations as the channel uses them: settings in, one picture at a time in, access units out
// through a callback, errors out through another.
#ifndef H264HE_H26X_ENCODER_CORE_H
#define H264HE_H26X_ENCODER_CORE_H

#include <cstdint>
#include <functional>
#include <memory>

class OsvGraphicBuffer;

/* The settings record of the encoder core. */
struct VideoCodec {
    uint32_t codecType;      /* 2 H.264, 7 H.265 */
    char plName[32];         /* payload name */
    uint32_t plType;         /* payload type */
    uint32_t plMember;       /* the member after the payload type */
    uint16_t width;
    uint16_t height;
    uint32_t startBitrate;   /* kbit/s */
    uint32_t maxBitrate;     /* kbit/s */
    uint32_t minBitrate;     /* kbit/s */
    uint8_t maxFramerate;    /* 1 .. 60 */
    uint32_t targetBitrate;  /* kbit/s */
    uint32_t qpMax;          /* not read by the core */
    /* The H.264 part, filled by the platform's settings. */
    uint32_t h264Enable;
    uint32_t profile;        /* 100 High (H.264), 1 Main (H.265) */
    uint32_t level;          /* 41 on this platform */
    uint32_t keyFrameInterval; /* frames; 0 or >= 65535: 65535 */
    uint32_t h264Word0;      /* 2 */
    uint32_t h264Word1;      /* 2 */
    uint32_t h264Flag;       /* 1 */
    uint32_t h264Word2;      /* 0 */
    uint32_t h264Word3;      /* 0 */
    uint32_t numberOfTemporalLayers; /* 0 unless set, at most 8 */
};

/* One input picture, valid during Encode only. */
struct RawImage {
    uint32_t width;
    uint32_t height;
    uint32_t cropWidth;      /* the size to encode */
    uint32_t cropHeight;
    uint64_t timeStamp;
    uint64_t frameKey;       /* a second copy of the time stamp; the frame's identity in the core */
    OsvGraphicBuffer *buffer; /* the system-memory picture (memory kind 0) */
    uint32_t stride[2];
    uint32_t reserved0;
    uint32_t rotation;       /* units of 18 degrees: 5 = 90, 10 = 180, 15 = 270 */
    uint32_t reserved1[2];
    uint32_t fastMotionState;
    void *surfaceProvider;   /* the adapter library's surface object (memory kind != 0) */
    uint32_t memType;        /* OsvSurfaceType */
    uint32_t reserved2;
    uint32_t doubleFrameType; /* 1 or 2; 1 allows one short wait for a free surface */
};

/* 0 key frame, 3 delta frame. */
using VideoFrameType = uint32_t;
constexpr VideoFrameType kVideoFrameKey = 0;
constexpr VideoFrameType kVideoFrameDelta = 3;

/* 0 success, -1 failure. */
using CodecStatus = int32_t;

/* Not read by the core; callers pass null. */
struct CodecSpecificInfo;

/* One delivered access unit. */
struct EncodedImage {
    uint32_t width;
    uint32_t height;
    uint32_t timeStamp;      /* 90 kHz */
    uint32_t frameType;      /* VideoFrameType */
    uint8_t *_buffer;
    uint32_t length;
    uint32_t counters[3];
    uint16_t rotation;
    uint8_t flags[2];
};

using EncodeCompleteCallback = std::function<CodecStatus(EncodedImage *)>;
using EncodeErrorCallback = std::function<CodecStatus(int)>;

/* The encoder core as the channel drives it. Encode returns 0 when the picture was taken; the
 * core hands every access unit to the complete callback on its own thread and gets it back
 * through ReturnEncodedStreamBuffer. */
class H26xEncoderCore {
public:
    virtual ~H26xEncoderCore() = default;
    virtual int InitEncode(const VideoCodec *inst, int numberOfCores, unsigned maxPayload, int reserved) = 0;
    virtual int StartProcess() = 0;
    virtual int StopProcess() = 0;
    virtual int Encode(const RawImage &raw, const CodecSpecificInfo *info, VideoFrameType &frameType, int skip) = 0;
    virtual int RegisterEncodeCompleteCallback(EncodeCompleteCallback callback) = 0;
    virtual int RegisterEncdoeErrorCallback(EncodeErrorCallback callback) = 0;
    virtual void ReturnEncodedStreamBuffer(EncodedImage *image) = 0;
};

/* Makes the core of a channel; null when no core can be had. */
using H26xEncoderCoreFactory = std::shared_ptr<H26xEncoderCore> (*)(uint32_t channel);

#endif
