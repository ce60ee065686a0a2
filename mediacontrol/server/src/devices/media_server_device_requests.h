// The device request handlers of the server task and their history texts.
#ifndef MEDIA_SERVER_DEVICE_REQUESTS_H
#define MEDIA_SERVER_DEVICE_REQUESTS_H

#include <cstdint>
#include <string>

#include "vyra_os_msg.h"

// SET_VIDEO_CALLBACK {u32 device id, callback address} and SET_AUDIO_CALLBACK {u32 device id,
// three u32 arguments, callback address}: packed, the address pointer-wide.
constexpr uint32_t kVideoCallbackRequestLen = 4 + sizeof(void *);
constexpr uint32_t kAudioCallbackRequestLen = 16 + sizeof(void *);

int MediaSrvDevInfoHandler(TagMsgBlock *msg);
int MediaSrvDevInfoByIdHandler(TagMsgBlock *msg);
int MediaSrvDevCtrlHandler(TagMsgBlock *msg);
int MediaSrvDevAvailableNumHandler(TagMsgBlock *msg);
int MediaSrvtAvailableDevTypeHandler(TagMsgBlock *msg);
int MediaSrvDevAvailableDevTypeResp(TagMsgBlock *msg, uint32_t max, uint32_t count, const uint32_t *types);
int MediaSrvDevUvcInfoHandler(TagMsgBlock *msg);
int MediaSrvDevVideoSourceInfoHandler(TagMsgBlock *msg);
int MediaSrvDevTypeByIdHandler(TagMsgBlock *msg);
int MediaSrvDevInfoByTypeHandler(TagMsgBlock *msg);
int MediaGetAudioBusinessCapHandler(TagMsgBlock *msg);
int MediaGetByomCapHandler(TagMsgBlock *msg);
int MediaGetVideoCapabilityHandler(TagMsgBlock *msg);
int MediaGetCameraCapabilityHandler(TagMsgBlock *msg);
int MediaSrvGetSpeakerModeList(TagMsgBlock *msg);
int MediaSrvSetSpeakerMode(TagMsgBlock *msg);
int MediaSrvSetPrivacyCoverState(TagMsgBlock *msg);
int MediaSrvDeviceControlByTypeHandler(TagMsgBlock *msg);
int MediaSrvSetVideoCallbackHandler(TagMsgBlock *msg);
int MediaSrvSetAudioCallbackHandler(TagMsgBlock *msg);
int MediaVerifyImage(TagMsgBlock *msg);
int MediaSrvAuxSourceDelayNotifyHandler(TagMsgBlock *msg);
int MediaSrvDevTypeByGetCamPTZHandler(TagMsgBlock *msg);
int MediaSrvDevTypeBySetCamPTZHandler(TagMsgBlock *msg);
// Answers data; a failed send is logged under responder and gives -1.
int AnswerResultBytes(TagMsgBlock *msg, const void *data, uint32_t length, const char *responder);

// History texts: DEVICES_INFO and DEVICES_INFO_ID; the two available-device requests; the
// detail of DEVICE_CONTROL (device id and command text).
std::string MediaSrvDevInfoText(const TagMsgBlock *msg);
std::string MediaSrvDevAvailableText(const TagMsgBlock *msg);
std::string MediaSrvDevCtrlDetailText(const TagMsgBlock *msg);

#endif
