// What reaches the server's device requests from outside: every device request with its sizes,
// length words, texts and header words, the device commands' JSON texts and the history texts.
// Whatever the bytes, each request is refused or served without reading outside its data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media_server_device_ops.h"
#include "media_server_internal.h"
#include "media_server_device_requests.h"
#include "server_fuzz_common.h"

namespace {
struct Handler {
    uint32_t id;
    MediaSrvHandler handle;
};

const Handler kHandlers[] = {
    {DEVICES_INFO, MediaSrvDevInfoHandler},
    {DEVICES_INFO_ID, MediaSrvDevInfoByIdHandler},
    {DEVICE_CONTROL, MediaSrvDevCtrlHandler},
    {DEVICE_AVAILABLE_NUM, MediaSrvDevAvailableNumHandler},
    {DEVICE_GET_AVAILABLE_TYPE, MediaSrvtAvailableDevTypeHandler},
    {DEVICE_UVC_INFO, MediaSrvDevUvcInfoHandler},
    {DEVICE_VIDEOSOURCE_INFO, MediaSrvDevVideoSourceInfoHandler},
    {DEVICE_TYPE_ID, MediaSrvDevTypeByIdHandler},
    {DEVICE_INFO_TYPE, MediaSrvDevInfoByTypeHandler},
    {AUDIO_BUSINESS_CAP, MediaGetAudioBusinessCapHandler},
    {BYOM_CAP, MediaGetByomCapHandler},
    {CAMERA_CAP, MediaGetCameraCapabilityHandler},
    {GET_SPEAKER_MODE, MediaSrvGetSpeakerModeList},
    {SET_SPEAKER_MODE, MediaSrvSetSpeakerMode},
    {SET_PRIVACY_COVER, MediaSrvSetPrivacyCoverState},
    {DEVICE_CTRL_TYPE, MediaSrvDeviceControlByTypeHandler},
    {SET_VIDEO_CALLBACK, MediaSrvSetVideoCallbackHandler},
    {SET_AUDIO_CALLBACK, MediaSrvSetAudioCallbackHandler},
    {VERIFG_IMAGE, MediaVerifyImage},
    {AUX_SOURCE_DELAY_NOTIFY, MediaSrvAuxSourceDelayNotifyHandler},
    {DEVICE_GET_CAMPTZ_VALUE, MediaSrvDevTypeByGetCamPTZHandler},
    {DEVICE_SET_CAMPTZ_VALUE, MediaSrvDevTypeBySetCamPTZHandler},
};
constexpr size_t kHandlerCount = sizeof(kHandlers) / sizeof(kHandlers[0]);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t mode = 0;
    std::vector<uint8_t> body;
    if (!ServerFuzzInput(data, size, mode, body)) {
        return 0;
    }
    if (mode < kHandlerCount * 2) {
        const Handler &handler = kHandlers[mode % kHandlerCount];
        TagMsgBlock msg = ServerFuzzRequest(handler.id, mode < kHandlerCount ? 1 : 0, body);
        (void)handler.handle(&msg);
        (void)MediaSrvDevInfoText(&msg);
        (void)MediaSrvDevAvailableText(&msg);
        (void)MediaSrvDevCtrlDetailText(&msg);
        return 0;
    }
    // A device command's JSON text: every command parses it as its own.
    std::string text(body.begin(), body.end());
    text = text.substr(0, text.find('\0'));
    (void)MediaDeviceIsRecordDeviceControl(text.c_str());
    size_t count = 0;
    const MediaDeviceCommand *commands = MediaDeviceCommandTable(count);
    const MediaDeviceCommand &command = commands[(mode - kHandlerCount * 2) % count];
    (void)command.handler(body.size() >= 4 ? MediaReadU32(body.data(), 0) : 0, text.c_str());
    return 0;
}
