// The video notifications about engine ports: plug state and pixel format of inputs, screen
// events of inputs, plug state and DDC information of outputs, and camera control results.
// They run on the server task; data is the client's record, valid only during the call.
#ifndef MEDIA_VIDEO_PORT_H
#define MEDIA_VIDEO_PORT_H

#include <cstdint>
#include <string>

constexpr uint32_t kViPortInfoLen = 1376;
constexpr uint32_t kVoPortInfoLen = 2376;
constexpr uint32_t kViEventInfoLen = 12;
constexpr uint32_t kCamCtrlStatusLen = 12;

int OnVoPlugStateNotify(uint32_t eventId, const void *data, uint32_t length);
int OnVoDdcInfoNotify(uint32_t eventId, const void *data, uint32_t length);
int OnViPlugStateNotify(uint32_t eventId, const void *data, uint32_t length);
int OnViPixelInfoNotify(uint32_t eventId, const void *data, uint32_t length);
int OnViEventNotify(uint32_t eventId, const void *data, uint32_t length);
int OnCameraControlResultNotify(uint32_t eventId, const void *data, uint32_t length);

// The name under which a video input of portType is reported as a peripheral.
std::string ViPlugBatchItemDeviceType(int portType, uint32_t port);

#endif
