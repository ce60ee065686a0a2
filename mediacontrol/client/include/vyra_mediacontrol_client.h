/*
 * The media-control client: the calls through which the projection library asks the
 * media-control service for streams, statistics and encoder information.
 *
 * This build has no media-control service to connect to: every call answers as it does when the
 * service cannot be reached (the request is never delivered).
 */
#ifndef VYRA_MEDIACONTROL_CLIENT_H
#define VYRA_MEDIACONTROL_CLIENT_H

#include <stdint.h>

#include "libvyra_mediacontrol_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* MediaClientResult. */
#define MEDIA_ERR_NOT_SUPPORTED 16000003
#define MEDIA_ERR_INVALID_PARAM 16010004
#define MEDIA_ERR_SEND_FAILED 16010005
#define MEDIA_ERR_BAD_RESPONSE 16010006
#define MEDIA_ERR_NO_MEMORY 16010008

/* The parameter kind of the real-time statistics of a stream. */
#define VYRA_MEDIA_PARAM_REALTIME_STATIS 0x3000000u
#define VYRA_MEDIA_INVALID_STREAM 0xFFFFFFFFu

/* The encoder a codec type would use: its largest picture and frame rate. */
typedef struct VyraMediaSoftHardCodecInfo {
    uint8_t isSupported;
    uint32_t width;
    uint32_t height;
    uint32_t maxFrameRate;
} VyraMediaSoftHardCodecInfo;

/* The service's result word, or -1 when the request could not be made. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaUninitialize(void);
/* 0 with the statistics JSON in buffer; MEDIA_ERR_INVALID_PARAM for stream id -1 or a null
 * buffer; the bus's code when the request cannot be delivered. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaStreamGetParam(uint32_t streamId, uint32_t paramType, char *buffer,
                                                         uint32_t bufferLength);
/* 0 when found or when the query could not be made (info untouched then). */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaGetVideoSoftHardCodecInfo(uint32_t videoCodecType,
                                                                    VyraMediaSoftHardCodecInfo *info);
/* Asks the engine to request the bitrate from the device for the stream; its result is not
 * passed on: 0. */
VYRA_MEDIACONTROL_CLIENT_API int VyraMediaRequestFlowControl(uint32_t streamId, uint32_t bitrate);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_MEDIACONTROL_CLIENT_H */
