// The server's device-parameter layer: device-type names, a stream's parameter text applied
// to the device at one end of the stream, and the parameters of a device type or of one
// device read as JSON text. It keeps no state; all of it runs on the server task.
#ifndef MEDIA_SERVER_DEVICE_H
#define MEDIA_SERVER_DEVICE_H

#include <cstdint>
#include <string>

#include "media_json.h"
#include "media_stream.h"

const char *MediaDeviceTypeName(int deviceType);

// Setters: (stream, device type, JSON text) → 0 / -1.
int MediaDeviceSetWhiteBoardParam(IMediaStream &stream, int deviceType, const char *text);
// 0 once the parameter set took the text, whatever the control then does with it.
int MediaDeviceSet3rdParam(IMediaStream &stream, int deviceType, const char *text);
int MediaDeviceSetVirtualInParam(IMediaStream &stream, int deviceType, const char *text);
int MediaDeviceSetAiOutParam(IMediaStream &stream, int deviceType, const char *text);
// The device type is not used.
int MediaDeviceSetScreenInParam(IMediaStream &stream, int deviceType, const char *text);
int MediaDeviceSetCameraParam(IMediaStream &stream, int deviceType, const char *text);
// 0 when the text names no adapt mode, else the capture's own result (or -1).
int MediaDeviceSetAdaptMode(IMediaStream &stream, const MediaJson &json);

// Readers of one device type: the text with its NUL into out, or -1 with out untouched.
int MediaDeviceGetMicParam(int deviceType, char *out, uint32_t outLen);
int MediaDeviceGetCameraParam(int deviceType, char *out, uint32_t outLen);
int MediaDeviceGetSpeakerParam(int deviceType, char *out, uint32_t outLen);
int MediaDeviceGetVideoDevParam(int deviceType, char *out, uint32_t outLen);
int MediaDeviceGetServerParam(int deviceType, char *out, uint32_t outLen);

// Readers of one device.
int MediaDeviceGetVideoDevParamById(int deviceType, uint32_t deviceId, char *out, int outLen);
int MediaDeviceGetCamInParamById(int deviceType, uint32_t deviceId, char *out, int outLen);
int MediaDeviceGetMicParamById(int deviceType, uint32_t deviceId, char *out, int outLen);
int MediaDeviceGetSpkParamById(int deviceType, uint32_t deviceId, char *out, int outLen);

// Readers that append one element per device to the array "deviceInfo" of out.
int MediaDeviceGetVideoDevParamByType(int deviceType, int dataLen, MediaJson &out);
int MediaDeviceGetMutexGroupByType(int deviceType, int dataLen, MediaJson &out);
int MediaDeviceGetMicParamByType(int deviceType, int dataLen, MediaJson &out);
int MediaDeviceGetSpkParamByType(int deviceType, int dataLen, MediaJson &out);

// The stream's own parameter set as text.
int MediaGetEptzParam(IMediaStream &stream, int deviceType, char *out, int outLen);

// Copies text and its NUL into out when they fit in outLen bytes; false (out untouched) else.
bool MediaCopyText(const std::string &text, char *out, uint64_t outLen);

#endif
