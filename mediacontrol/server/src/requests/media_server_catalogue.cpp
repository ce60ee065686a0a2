// The catalogue of the messages the server task understands, in build order. A row whose
// handler is not part of the server yet carries no handler and is not served: the dispatcher
// refuses its id like an id outside the catalogue.
#include "media_resource_manager.h"
#include "media_server_chr.h"
#include "media_server_codec.h"
#include "media_server_internal.h"
#include "media_server_device_requests.h"
#include "media_server_stream_requests.h"
#include "media_server_resource.h"
#include "vyra_mediacontrol_msg.h"

const std::vector<MediaSrvMsgInfo> &MediaSrvCatalogue()
{
    // {id, name, handler, history, formatted, formatter}
    static const std::vector<MediaSrvMsgInfo> catalogue = {
        {PROC_EXIT, "PROC_EXIT", MediaSrvAppQuitHandler, true, false, nullptr},
        {PROC_START, "PROC_START", MediaSrvAppStartHandler, true, false, nullptr},
        {DEVICES_INFO, "DEVICES_INFO", MediaSrvDevInfoHandler, false, true, MediaSrvDevInfoText},
        {DEVICES_INFO_ID, "DEVICES_INFO_ID", MediaSrvDevInfoByIdHandler, false, true, MediaSrvDevInfoText},
        {DEVICE_CONTROL, "DEVICE_CONTROL", MediaSrvDevCtrlHandler, true, false, nullptr},
        {DEVICE_AVAILABLE_NUM, "DEVICE_AVAILABLE_NUM", MediaSrvDevAvailableNumHandler, false, true, MediaSrvDevAvailableText},
        {DEVICE_GET_AVAILABLE_TYPE, "DEVICE_GET_AVAILABLE_TYPE", MediaSrvtAvailableDevTypeHandler, false, true, MediaSrvDevAvailableText},
        {DEVICE_UVC_INFO, "DEVICE_UVC_INFO", MediaSrvDevUvcInfoHandler, true, false, nullptr},
        {DEVICE_VIDEOSOURCE_INFO, "DEVICE_VIDEOSOURCE_INFO", MediaSrvDevVideoSourceInfoHandler, true, false, nullptr},
        {DEVICE_TYPE_ID, "DEVICE_TYPE_ID", MediaSrvDevTypeByIdHandler, false, false, nullptr},
        {DEVICE_INFO_TYPE, "DEVICE_INFO_TYPE", MediaSrvDevInfoByTypeHandler, false, false, nullptr},
        {AUDIO_BUSINESS_CAP, "AUDIO_BUSINESS_CAP", MediaGetAudioBusinessCapHandler, false, false, nullptr},
        {BYOM_CAP, "BYOM_CAP", MediaGetByomCapHandler, false, false, nullptr},
        {OUTPUT_CAP, "OUTPUT_CAP", MediaGetOutputCapabilitiesHandler, false, false, nullptr},
        {OUTPUT_POLICY, "OUTPUT_POLICY", MediaGetOutputPolicyHandler, false, false, nullptr},
        {VIDEO_CAP, "VIDEO_CAP", MediaGetVideoCapabilityHandler, false, false, nullptr},
        {CAMERA_CAP, "CAMERA_CAP", MediaGetCameraCapabilityHandler, false, false, nullptr},
        {STREAM_STOP, "STREAM_STOP", MediaSrvStreamStopHandler, true, true, MediaSrvStreamParamsText},
        {SUSPEND_STREAM, "SUSPEND_STREAM", MediaSuspendStreamHandler, true, true, MediaSrvStreamParamsText},
        {FREE_STREAM, "FREE_STREAM", MediaSrvFreeStreamHandler, true, true, MediaSrvStreamParamsText},
        {CREATE_STREAM, "CREATE_STREAM", MediaSrvCreateStreamHandler, true, true, MediaSrvStreamParamsText},
        {GET_SPEAKER_MODE, "GET_SPEAKER_MODE", MediaSrvGetSpeakerModeList, false, false, nullptr},
        {SET_SPEAKER_MODE, "SET_SPEAKER_MODE", MediaSrvSetSpeakerMode, false, false, nullptr},
        {SET_PRIVACY_COVER, "SET_PRIVACY_COVER", MediaSrvSetPrivacyCoverState, false, false, nullptr},
        {CREATE_STREAM_FROM_DEVICE_ID, "CREATE_STREAM_FROM_DEVICE_ID", MediaSrvCreateStreamFromDeviceIdHandler, true, true, MediaSrvStreamParamsText},
        {STREAM_SET_PARAM, "STREAM_SET_PARAM", MediaSrvStreamSetParamHandler, true, false, nullptr},
        {STREAM_SET_PARAMETERS, "STREAM_SET_PARAMETERS", MediaSrvSetStreamParametersHandler, true, false, nullptr},
        {STREAM_GET_PARAM, "STREAM_GET_PARAM", MediaSrvStreamGetParamHandler, false, true, MediaSrvStreamParamsText},
        {STREAM_GET_PARAMETERS, "STREAM_GET_PARAMETERS", MediaSrvStreamGetParametersHandler, false, true, MediaSrvStreamParamsText},
        {STREAM_START, "STREAM_START", MediaSrvStreamStartHandler, true, true, MediaSrvStreamParamsText},
        {CREATE_FORK_STREAM, "CREATE_FORK_STREAM", MediaSrvCreateForkStreamHandler, true, true, MediaSrvStreamParamsText},
        {CREATE_STREAM_FROM_SRC, "CREATE_STREAM_FROM_SRC", MediaSrvCreateStreamFromSrcHandler, true, true, MediaSrvStreamParamsText},
        {STREAM_CONTROL, "STREAM_CONTROL", MediaSrvStreamCtrlHandler, true, false, nullptr},
        {CREATE_FORK_STREAM_FROM_STREAM_ID, "CREATE_FORK_STREAM_FROM_STREAM_ID", MediaSrvCreateForkStreamFromStreamIdHandler, true, true, MediaSrvStreamParamsText},
        {UPDATE_SOURCE, "UPDATE_SOURCE", MediaSrvStreamUpdateSourceHandler, true, true, MediaSrvStreamParamsText},
        {UPDATE_SOURCE_BY_STREAM_ID, "UPDATE_SOURCE_BY_STREAM_ID", MediaSrvStreamUpdateSourceByStreamIdHandler, true, false, nullptr},
        {START_STREAM_PREVIEW, "START_STREAM_PREVIEW", MediaSrvStartStreamPreviewHandler, true, false, nullptr},
        {STOP_STREAM_PREVIEW, "STOP_STREAM_PREVIEW", MediaSrvStopStreamPreviewHandler, true, true, MediaSrvStreamParamsText},
        {START_STREAMS_DISPLAY, "START_STREAMS_DISPLAY", MediaSrvStartStreamsDisplayHandler, true, false, nullptr},
        {STOP_STREAMS_DISPLAY, "STOP_STREAM_PREVIEW", MediaSrvStopStreamsDisplayHandler, true, false, nullptr},
        {NOTIFY_VIEW_CHANGE, "NOTIFY_VIEW_CHANGE", MediaSrvNotifyViewChangeHandler, true, false, nullptr},
        {STREAM_GET_STATE, "STREAM_GET_STATE", MediaSrvStreamGetStateHandler, false, true, MediaSrvStreamParamsText},
        {STREAM_GET_TYPE, "STREAM_GET_TYPE", MediaSrvStreamGetTypeHandler, false, true, MediaSrvStreamParamsText},
        {GET_BUFFER_QUEUE_FROM_DEVICE, "GET_BUFFER_QUEUE_FROM_DEVICE", MediaSrvGetBufferQueueFromDevice, false, true, MediaSrvBufferQueueParamsText},
        {GET_STREAM_DEVICE_TYPE, "GET_STREAM_DEVICE_TYPE", MediaSrvGetStreamDevTypeHandler, false, true, MediaSrvStreamParamsText},
        {FREEZE_SHARE_APP, "FREEZE_SHARE_APP", MediaSrvFreezeShareAppHandler, false, false, nullptr},
        {VIDEO_CODEC_INFO, "VIDEO_CODEC_INFO", MediaSrvVideoCodecInfoHandler, false, false, nullptr},
        {AUDIO_CODEC_INFO, "AUDIO_CODEC_INFO", MediaSrvAudioCodecInfoHandler, false, false, nullptr},
        {INITIALIZE, "INITIALIZE", MediaSrvMediaInitializeHandler, true, false, nullptr},
        {UNINITIALIZE, "UNINITIALIZE", MediaSrvMediaUnInitializeHandler, true, false, nullptr},
        {GET_SCREEN_INFO, "GET_SCREEN_INFO", MediaSrvLayoutGetScreenInfoHandler, false, false, nullptr},
        {GET_TRIPLE_SCREEN_INFO, "GET_TRIPLE_SCREEN_INFO", MediaSrvLayoutGetTripleScreenInfoHandler, false, false, nullptr},
        {GET_TRIPLE_AVAILABLE_MODE_INFO, "GET_TRIPLE_AVAILABLE_MODE_INFO", MediaSrvLayoutGetTripleAvailableModeInfoHandler, false, false, nullptr},
        {SET_VIEW_ATTRIBUTE, "SET_VIEW_ATTRIBUTE", MediaSrvLayoutSetViewAttributeHandler, true, false, nullptr},
        {SET_TRIPLE_SCREEN_VIEW, "SET_VIEW_ATTRIBUTE", MediaSrvLayoutSetTripleScreenViewHandler, true, false, nullptr},
        {SET_SURFACE_VIEW_INFO, "SET_SURFACE_VIEW_INFO", MediaSrvSetSurfaceViewInfoHandler, false, false, nullptr},
        {ACTIVITY_STATUS, "ACTIVITY_STATUS", MediaSrvActivityStatusHandler, true, false, nullptr},
        {HIDE_VIEW, "HIDE_VIEW", MediaSrvLayoutHideViewHandler, true, true, MediaSrvLayoutParamsText},
        {RETURN_APPLICATION_VIEW, "RETURN_APPLICATION_VIEW", MediaSrvLayoutReturnApplicationViewHandler, true, false, nullptr},
        {RETURN_HOME_VIEW, "RETURN_HOME_VIEW", MediaSrvLayoutReturnHomeViewHandler, true, false, nullptr},
        {MAXIMIZE_VIEW, "MAXIMIZE_VIEW", MediaSrvLayoutMaximizeViewHandler, true, true, MediaSrvLayoutParamsText},
        {REQUEST_LAYOUT, "REQUEST_LAYOUT", MediaSrvRequestLayoutHandler, true, false, nullptr},
        {CANCEL_LAYOUT, "CANCEL_LAYOUT", MediaSrvCancelLayoutHandler, true, true, MediaSrvLayoutParamsText},
        {CLEAR_ATTR, "CLEAR_ATTR", MediaSrvClearAttrHandler, true, true, MediaSrvLayoutParamsText},
        {REPLACE_STRM, "REPLACE_STRM", MediaSrvReplaceStrmHandler, true, false, nullptr},
        {UPDATE_LAYOUT, "UPDATE_LAYOUT", MediaSrvUpdateLayoutHandler, true, false, nullptr},
        {SWITCH_PIP_VIEW, "SWITCH_PIP_VIEW", MediaSrvSwitchPipViewHandler, true, false, nullptr},
        {UPDATE_VIEW, "UPDATE_VIEW", MediaSrvUpdateViewHandler, true, false, nullptr},
        {CAN_SWITCH, "CAN_SWITCH", MediaSrvCanSwitchScreenHandler, false, false, nullptr},
        {SWITCH, "SWITCH", MediaSrvSwitchScreenHandler, true, false, nullptr},
        {CLONE, "CLONE", MediaSrvCloneHandler, true, false, nullptr},
        {GET_AVAILABLE_INFO, "GET_AVAILABLE_INFO", MediaSrvGetAvailableInfoHandler, false, false, nullptr},
        {SET_LAYOUT_POLICY, "SET_LAYOUT_POLICY", MediaSrvSetLayoutPolicyHandler, true, false, nullptr},
        {OPEN_APPLICATION, "OPEN_APPLICATION", MediaSrvOpenApplicationHandler, false, false, nullptr},
        {DEVICE_CTRL_TYPE, "DEVICE_CTRL_TYPE", MediaSrvDeviceControlByTypeHandler, true, false, nullptr},
        {SET_VIDEO_CALLBACK, "SET_VIDEO_CALLBACK", MediaSrvSetVideoCallbackHandler, false, false, nullptr},
        {SET_AUDIO_CALLBACK, "SET_AUDIO_CALLBACK", MediaSrvSetAudioCallbackHandler, false, false, nullptr},
        {HEART_BEAT, "HEART_BEAT", MediaSrvKeepAliveHandler, false, false, nullptr},
        {SERVICE_STATE_SYNC, "SERVICE_STATE_SYNC", MediaSrvServiceStateSyncHandler, false, false, nullptr},
        {CRYPTO_SET_PARAM, "CRYPTO_SET_PARAM", MediaSrvSetCryptoParamHandler, true, false, nullptr},
        {CALLBACK, "CALLBACK", MediaSrvCallBackHandler, false, false, nullptr},
        {SET_LINE_PARAM, "SET_LINE_PARAM", MediaSrvSetLineParamHandler, false, false, nullptr},
        {SET_LOG_PRINT_TH, "SET_LOG_PRINT_TH", MediaSrvSetLogPrintThHandler, false, false, nullptr},
        {GET_TRANS_PARAM, "GET_TRANS_PARAM", MediaSrvGetTransimissionParamHandler, false, false, nullptr},
        {NOTIFY_CALL_START, "NOTIFY_CALL_START", MediaSrvCallStartHandler, false, false, nullptr},
        {NOTIFY_CALL_END, "NOTIFY_CALL_END", MediaSrvCallEndHandler, false, false, nullptr},
        {LAYOUT_TIMER_TIME_OUT, "LAYOUT_TIMER_TIME_OUT", MediaSrvContentTimerTimeoutHandler, false, false, nullptr},
        {GET_SERVER_VERSION, "GET_SERVER_VERSION", MediaSrvGetServerVersionHandler, false, false, nullptr},
        {GET_PLATFORM_VERSION, "GET_PLATFORM_VERSION", MediaSrvGetPlatformVersionHandler, false, false, nullptr},
        {DISPATCH_MSG, "DISPATCH_MSG", MediaDispatchMsgHandler, false, false, nullptr},
        {VERIFG_IMAGE, "VERIFG_IMAGE", MediaVerifyImage, false, false, nullptr},
        {SET_ANDROID_CONTEXT, "SET_ANDROID_CONTEXT", MediaSetAndroidContextHandler, false, false, nullptr},
        {SET_ANDROID_PROJECTION, "SET_ANDROID_PROJECTION", MediaSetAndroidProjectionHandler, false, false, nullptr},
        {AUX_SOURCE_DELAY_NOTIFY, "AUX_SOURCE_DELAY_NOTIFY", MediaSrvAuxSourceDelayNotifyHandler, false, false, nullptr},
        {CHR_STREAM_GET_PARAM, "CHR_STREAM_GET_PARAM", MediaSrvStreamGetChrParamHandler, false, false, nullptr},
        {CHR_DEVICE_GET_PARAM, "CHR_DEVICE_GET_PARAM", MediaSrvDeviceGetChrParamHandler, false, false, nullptr},
        {REQ_LOCAL_ADDRESS, "REQ_LOCAL_ADDRESS", MediaSrvRequestLocalAddress, false, false, nullptr},
        {FREE_LOCAL_ADDRESS, "FREE_LOCAL_ADDRESS", MediaSrvFreeLocalAddress, false, false, nullptr},
        {DEVICE_GET_CAMPTZ_VALUE, "DEVICE_GET_CAMPTZ_VALUE", MediaSrvDevTypeByGetCamPTZHandler, false, false, nullptr},
        {DEVICE_SET_CAMPTZ_VALUE, "DEVICE_SET_CAMPTZ_VALUE", MediaSrvDevTypeBySetCamPTZHandler, false, false, nullptr},
        {DISPATCH_MIDSCREEN_FLOW_CONTROL, "DISPATCH_MIDSCREEN_FLOW_CONTROL", MediaSrvDispatchMidFlowControl, false, false, nullptr},
    };
    return catalogue;
}

const std::unordered_map<uint32_t, MediaSrvMsgInfo> &MediaSrvMsgTable()
{
    static const std::unordered_map<uint32_t, MediaSrvMsgInfo> table = [] {
        std::unordered_map<uint32_t, MediaSrvMsgInfo> built;
        for (const MediaSrvMsgInfo &row : MediaSrvCatalogue()) {
            if (row.handler != nullptr) {
                built.emplace(row.msgId, row);  // the first row of an id wins
            }
        }
        return built;
    }();
    return table;
}

const std::unordered_map<uint32_t, MediaSrvHandler> &MediaSrvRspTable()
{
    static const std::unordered_map<uint32_t, MediaSrvHandler> table = {
        {kMsgInitialize, MediaSrvMediaInitializeResp},
        {kMsgCallback, MediaSrvCallBackErrResp},
    };
    return table;
}

namespace {
// Built when the library is loaded, before any message can arrive.
const bool g_tablesBuilt = (MediaSrvMsgTable(), MediaSrvRspTable(), true);
} // namespace
