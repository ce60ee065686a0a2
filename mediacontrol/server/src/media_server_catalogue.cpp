// The catalogue of the messages the server task understands, in build order. A row whose
// handler is not part of the server yet carries no handler and is not served: the dispatcher
// refuses its id like an id outside the catalogue.
#include "media_server_internal.h"

const std::vector<MediaSrvMsgInfo> &MediaSrvCatalogue()
{
    // {id, name, handler, history, formatted, formatter}
    static const std::vector<MediaSrvMsgInfo> catalogue = {
        {0x200003, "PROC_EXIT", nullptr, true, false, nullptr},
        {0x200002, "PROC_START", nullptr, true, false, nullptr},
        {0x700000, "DEVICES_INFO", nullptr, false, true, nullptr},
        {0x700001, "DEVICES_INFO_ID", nullptr, false, true, nullptr},
        {0x700002, "DEVICE_CONTROL", nullptr, true, false, nullptr},
        {0x700003, "DEVICE_AVAILABLE_NUM", nullptr, false, true, nullptr},
        {0x700004, "DEVICE_GET_AVAILABLE_TYPE", nullptr, false, true, nullptr},
        {0x700005, "DEVICE_UVC_INFO", nullptr, true, false, nullptr},
        {0x700006, "DEVICE_VIDEOSOURCE_INFO", nullptr, true, false, nullptr},
        {0x700007, "DEVICE_TYPE_ID", nullptr, false, false, nullptr},
        {0x70000b, "DEVICE_INFO_TYPE", nullptr, false, false, nullptr},
        {0x700008, "AUDIO_BUSINESS_CAP", nullptr, false, false, nullptr},
        {0x700009, "BYOM_CAP", nullptr, false, false, nullptr},
        {0x70000a, "OUTPUT_CAP", nullptr, false, false, nullptr},
        {0x70000c, "OUTPUT_POLICY", nullptr, false, false, nullptr},
        {0x700011, "VIDEO_CAP", nullptr, false, false, nullptr},
        {0x700014, "CAMERA_CAP", nullptr, false, false, nullptr},
        {0x700016, "STREAM_STOP", nullptr, true, true, nullptr},
        {0x700017, "SUSPEND_STREAM", nullptr, true, true, nullptr},
        {0x700018, "FREE_STREAM", nullptr, true, true, nullptr},
        {0x700019, "CREATE_STREAM", nullptr, true, true, nullptr},
        {0x700012, "GET_SPEAKER_MODE", nullptr, false, false, nullptr},
        {0x700013, "SET_SPEAKER_MODE", nullptr, false, false, nullptr},
        {0x700015, "SET_PRIVACY_COVER", nullptr, false, false, nullptr},
        {0x70001a, "CREATE_STREAM_FROM_DEVICE_ID", nullptr, true, true, nullptr},
        {0x70001b, "STREAM_SET_PARAM", nullptr, true, false, nullptr},
        {0x70001c, "STREAM_SET_PARAMETERS", nullptr, true, false, nullptr},
        {0x70001d, "STREAM_GET_PARAM", nullptr, false, true, nullptr},
        {0x70001e, "STREAM_GET_PARAMETERS", nullptr, false, true, nullptr},
        {0x70001f, "STREAM_START", nullptr, true, true, nullptr},
        {0x700020, "CREATE_FORK_STREAM", nullptr, true, true, nullptr},
        {0x700021, "CREATE_STREAM_FROM_SRC", nullptr, true, true, nullptr},
        {0x700022, "STREAM_CONTROL", nullptr, true, false, nullptr},
        {0x700023, "CREATE_FORK_STREAM_FROM_STREAM_ID", nullptr, true, true, nullptr},
        {0x700024, "UPDATE_SOURCE", nullptr, true, true, nullptr},
        {0x700025, "UPDATE_SOURCE_BY_STREAM_ID", nullptr, true, false, nullptr},
        {0x700026, "START_STREAM_PREVIEW", nullptr, true, false, nullptr},
        {0x700027, "STOP_STREAM_PREVIEW", nullptr, true, true, nullptr},
        {0x700028, "START_STREAMS_DISPLAY", nullptr, true, false, nullptr},
        {0x700029, "STOP_STREAM_PREVIEW", nullptr, true, false, nullptr},
        {0x70002a, "NOTIFY_VIEW_CHANGE", nullptr, true, false, nullptr},
        {0x70002b, "STREAM_GET_STATE", nullptr, false, true, nullptr},
        {0x70002c, "STREAM_GET_TYPE", nullptr, false, true, nullptr},
        {0x70002d, "GET_BUFFER_QUEUE_FROM_DEVICE", nullptr, false, true, nullptr},
        {0x70002e, "GET_STREAM_DEVICE_TYPE", nullptr, false, true, nullptr},
        {0x70002f, "FREEZE_SHARE_APP", nullptr, false, false, nullptr},
        {0x700032, "VIDEO_CODEC_INFO", nullptr, false, false, nullptr},
        {0x700033, "AUDIO_CODEC_INFO", nullptr, false, false, nullptr},
        {0x700034, "INITIALIZE", MediaSrvMediaInitializeHandler, true, false, nullptr},
        {0x700035, "UNINITIALIZE", MediaSrvMediaUnInitializeHandler, true, false, nullptr},
        {0x700036, "GET_SCREEN_INFO", nullptr, false, false, nullptr},
        {0x70004d, "GET_TRIPLE_SCREEN_INFO", nullptr, false, false, nullptr},
        {0x70004e, "GET_TRIPLE_AVAILABLE_MODE_INFO", nullptr, false, false, nullptr},
        {0x700037, "SET_VIEW_ATTRIBUTE", nullptr, true, false, nullptr},
        {0x70004a, "SET_VIEW_ATTRIBUTE", nullptr, true, false, nullptr},
        {0x700038, "SET_SURFACE_VIEW_INFO", nullptr, false, false, nullptr},
        {0x700039, "ACTIVITY_STATUS", nullptr, true, false, nullptr},
        {0x70003a, "HIDE_VIEW", nullptr, true, true, nullptr},
        {0x70003b, "RETURN_APPLICATION_VIEW", nullptr, true, false, nullptr},
        {0x70003c, "RETURN_HOME_VIEW", nullptr, true, false, nullptr},
        {0x70003d, "MAXIMIZE_VIEW", nullptr, true, true, nullptr},
        {0x70003e, "REQUEST_LAYOUT", nullptr, true, false, nullptr},
        {0x70003f, "CANCEL_LAYOUT", nullptr, true, true, nullptr},
        {0x700040, "CLEAR_ATTR", nullptr, true, true, nullptr},
        {0x700041, "REPLACE_STRM", nullptr, true, false, nullptr},
        {0x700042, "UPDATE_LAYOUT", nullptr, true, false, nullptr},
        {0x700043, "SWITCH_PIP_VIEW", nullptr, true, false, nullptr},
        {0x700044, "UPDATE_VIEW", nullptr, true, false, nullptr},
        {0x700045, "CAN_SWITCH", nullptr, false, false, nullptr},
        {0x700046, "SWITCH", nullptr, true, false, nullptr},
        {0x700047, "CLONE", nullptr, true, false, nullptr},
        {0x700048, "GET_AVAILABLE_INFO", nullptr, false, false, nullptr},
        {0x700049, "SET_LAYOUT_POLICY", nullptr, true, false, nullptr},
        {0x70004b, "OPEN_APPLICATION", nullptr, false, false, nullptr},
        {0x70000d, "DEVICE_CTRL_TYPE", nullptr, true, false, nullptr},
        {0x70000e, "SET_VIDEO_CALLBACK", nullptr, false, false, nullptr},
        {0x70000f, "SET_AUDIO_CALLBACK", nullptr, false, false, nullptr},
        {0x70004f, "HEART_BEAT", nullptr, false, false, nullptr},
        {0x700051, "SERVICE_STATE_SYNC", nullptr, false, false, nullptr},
        {0x700052, "CRYPTO_SET_PARAM", nullptr, true, false, nullptr},
        {0x700053, "CALLBACK", MediaSrvCallBackHandler, false, false, nullptr},
        {0x700054, "SET_LINE_PARAM", nullptr, false, false, nullptr},
        {0x700055, "SET_LOG_PRINT_TH", nullptr, false, false, nullptr},
        {0x700056, "GET_TRANS_PARAM", nullptr, false, false, nullptr},
        {0x1000001, "NOTIFY_CALL_START", nullptr, false, false, nullptr},
        {0x1000002, "NOTIFY_CALL_END", nullptr, false, false, nullptr},
        {0x700057, "LAYOUT_TIMER_TIME_OUT", nullptr, false, false, nullptr},
        {0x70005a, "GET_SERVER_VERSION", nullptr, false, false, nullptr},
        {0x70005b, "GET_PLATFORM_VERSION", nullptr, false, false, nullptr},
        {0x70005c, "DISPATCH_MSG", nullptr, false, false, nullptr},
        {0x700010, "VERIFG_IMAGE", nullptr, false, false, nullptr},
        {0x700030, "SET_ANDROID_CONTEXT", nullptr, false, false, nullptr},
        {0x700031, "SET_ANDROID_PROJECTION", nullptr, false, false, nullptr},
        {0x70005d, "AUX_SOURCE_DELAY_NOTIFY", nullptr, false, false, nullptr},
        {0x700058, "CHR_STREAM_GET_PARAM", nullptr, false, false, nullptr},
        {0x700059, "CHR_DEVICE_GET_PARAM", nullptr, false, false, nullptr},
        {0x70005e, "REQ_LOCAL_ADDRESS", nullptr, false, false, nullptr},
        {0x70005f, "FREE_LOCAL_ADDRESS", nullptr, false, false, nullptr},
        {0x700060, "DEVICE_GET_CAMPTZ_VALUE", nullptr, false, false, nullptr},
        {0x700061, "DEVICE_SET_CAMPTZ_VALUE", nullptr, false, false, nullptr},
        {0x700062, "DISPATCH_MIDSCREEN_FLOW_CONTROL", nullptr, false, false, nullptr},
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
