// The tables of VCTL: the north table of the client's requests and the internal tables of the
// service's own messages, each in the order the dispatcher walks them. A request or message
// whose handler is not part of the service yet has an empty slot: a north request is then
// logged with its slot and not answered, an internal message is dropped.
#include "jbxv_main_ctrl_enc_internal.h"
#include "main_ctrl_internal.h"

namespace {

// {id, handler}; the ten slots 73, 74 and 76 to 83 hold no handler at all.
VyraVideoNorthEntry g_northMessageHandler[VYRA_VIDEO_NORTH_TABLE_NUM] = {
    {0u, VideoDealInit},
    {1u, VideoDealExit},
    {2u, VideoDealSetAndroidObjects},
    {5u, VideoDealGetViCount},
    {6u, VideoDealGetViPort},
    {7u, VideoDealGetVoCount},
    {8u, VideoDealGetVoPort},
    {9u, VideoDealViOpen},
    {10u, VideoDealViGetQueueHandle},
    {11u, VideoDealViClose},
    {12u, VideoDealViSetParam},
    {13u, VideoDealViGetParam},
    {14u, VideoDealViConnect},
    {15u, VideoDealViDisconnect},
    {16u, VideoDealViStart},
    {17u, VideoDealViStop},
    {18u, VideoDealViModifyInput},
    {19u, VideoDealGetOrientation},
    {20u, VideoDealVoOpen},
    {22u, VideoDealVoSetParam},
    {23u, VideoDealVoSetQueHandle},
    {24u, VideoDealVoGetParam},
    {25u, VideoDealVoSetSrc},
    {26u, VideoDealVoSetScreenOffset},
    {27u, VideoDealVoStart},
    {28u, VideoDealVoStop},
    {29u, VideoDealVoClose},
    {30u, VideoDealEncoderCreate},
    {31u, VideoDealEncoderDelete},
    {32u, VideoDealEncoderSetParam},
    {35u, VideoDealEncoderSetQueHandle},
    {36u, VideoDealEncoderGetParam},
    {37u, VideoDealEncoderStart},
    {38u, VideoDealEncoderStop},
    {39u, VideoDealEncoderSetFecParam},
    {40u, VideoDealDecoderCreate},
    {41u, VideoDealDecoderDelete},
    {42u, VideoDealDecoderSetParam},
    {43u, VideoDealDecoderSetParamEx},
    {44u, VideoDealDecoderSetQueHandle},
    {45u, VideoDealDecoderGetParam},
    {46u, VideoDealDecoderStart},
    {47u, VideoDealDecoderStop},
    {48u, VideoDealUvcInitDevice},
    {49u, VideoDealUvcDeInitDevice},
    {50u, VideoDealOpenUvcPort},
    {51u, VideoDealSetUvcParam},
    {52u, VideoDealSetUvcParamEx},
    {53u, VideoDealStartUvcStm},
    {54u, VideoDealStopUvcStm},
    {55u, VideoDealCloseUvcPort},
    {56u, VideoDealMouseOpen},
    {58u, VideoDealMouseSetQueHandle},
    {59u, VideoDealMouseConnect},
    {60u, VideoDealMouseStart},
    {61u, VideoDealMouseStop},
    {62u, VideoDealMouseClose},
    {63u, VideoDealSetViCutoutParam},
    {64u, VideoDealSetViPtzfParam},
    {65u, VideoDealGetViCutoutParam},
    {66u, VideoDealGetViPtzfParam},
    {67u, VideoDealExecutViTrackingParam},
    {68u, VideoDealGetViPtStatus},
    {69u, VideoDealGetViAfStatus},
    {70u, VideoSetFaceQueueIdToCamera},
    {71u, VideoDealVioSetCallback},
    {72u, VideoDealGetSnapshot},
    {73u, nullptr},
    {74u, nullptr},
    {75u, VideoDealSetAnnotationStatus},
    {76u, nullptr},
    {77u, nullptr},
    {78u, nullptr},
    {79u, nullptr},
    {80u, nullptr},
    {81u, nullptr},
    {82u, nullptr},
    {83u, nullptr},
    {88u, VideoDealAdvancedQueueClientInit},
    {90u, VideoDealEncoderGetStatus},
    {91u, VideoDealEncoderGetStatusInfos},
    {92u, VideoDealEncoderGetChrStatistics},
    {93u, VideoDealDecoderGetStatus},
    {94u, VideoDealDecoderGetStatusInfos},
    {95u, VideoDealDecoderGetChrStatistics},
    {96u, VideoDealEncoderForceKeyFrame},
    {97u, VideoDealEncoderModifyFrameRate},
    {98u, VideoDealGetEncodeCapability},
    {99u, VideoDealGetDecodeCapability},
    {101u, VideoDealSetWallPaperInfo},
    {103u, VideoDealSetDecMoveState},
    {104u, VideoDealSetAppCaptureParam},
    {116u, VideoDealSelectViPort},
    {117u, VideoDealOpenCloseVoPort},
    {118u, VideoDealSetLoopMode},
    {119u, VideoDealStartLoop},
    {120u, VideoDealSetVirtualParam},
    {121u, VideoDealLocalMouseOpen},
    {122u, VideoDealLocalMouseStart},
    {123u, VideoDealLocalMouseStop},
    {124u, VideoDealLocalMouseSetIndependent},
    {125u, VideoDealLocalMouseSetParam},
    {126u, VideoDealLocalMouseAttach},
    {127u, VideoDealLocalMouseShowEnable},
    {128u, VideoDealLocalMouseSetQueHandle},
    {129u, VideoDealLocalMouseClose},
    {130u, VideoDealRemoteMouseSetBackgroundArea},
    {131u, VideoDealForceKeyFrame},
    {132u, VideoDealViReplacePort},
    {133u, VideoDealCreateQueue},
    {134u, VideoDealDestroyQueue},
    {135u, VideoDealEncoderSetParamEx},
    {136u, VideoDealEncoderGetParamEx},
    {137u, VideoDealViFreeze},
    {138u, VideoDealViEnable},
    {139u, VideoDealViDisable},
    {140u, VideoDealVoEnable},
    {141u, VideoDealVoDisable},
    {142u, VideoDealVerifyImage},
    {143u, VideoDealSetSrEnable},
    {144u, VideoDealAddFilterWindow},
    {145u, VideoDealDeleteFilterWindow},
    {146u, VideoDealVoSetDefaultImage},
    {147u, VideoDealCameraControl},
    {149u, VideoDealCamGetPresetCount},
    {150u, VideoDealCamQueryPreset},
    {151u, VideoDealCamGetBdSt},
    {152u, VideoDealViSetEptzMoveSpeed},
    {153u, VideoDealGetCapability},
    {154u, VideoRealTimeCalibrate},
    {155u, VideoStopRealTimeCalibrate},
    {156u, VideoDealSetDisplayMode},
    {157u, VideoDealCreateOverlayParam},
    {158u, VideoDealGetOverlayQueHandle},
    {159u, VideoDealSetOverlayParam},
    {160u, VideoDealDestroyOverlayParam},
    {161u, VideoDealEnableOverlayParam},
    {162u, VideoDealAndroidInit},
    {163u, VideoDealAndoirdProjection},
    {164u, VideoDealVoNotifyWindowDestroyed},
    {165u, VideoDealSetCallback},
    {166u, VideoDealViGetChr},
    {167u, VideoDealSetPrivacyCoverState},
};

JbxvMsgEntry g_capTable[VYRA_VIDEO_CAP_TABLE_NUM] = {
    {0x2003u, JBXV_McDealCaptureCreateMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_CAP_CREATE
    {0x2004u, JBXV_McDealCaptureDeleteMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_CAP_DELETE
};

// Each handler acts on its own id only; every internal message passes this table.
JbxvMsgEntry g_sysTable[VYRA_VIDEO_SYS_TABLE_NUM] = {
    {0x2008u, JBXV_McCheckSubSysStateMsg, JBXV_MSG_PARAM1_VALUE},
    {0x200du, JBXV_McDealSlaveDebugLogMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_SLAVE_LOG
    {0x204bu, JBXV_DeviceViPlugStatus, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_HDMI_VI_PLUG_STATUS
    {0x204cu, JBXV_DeviceVoPlugStatus, JBXV_MSG_PARAM1_VALUE},  // VIDEO_VO_PLUG_STATUS
    {0x204du, JBXV_DeviceVoDdcInfo, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_VO_DDC_INFO
    {0x204eu, JBXV_DeviceViPortInfo, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_HDMI_VI_PORT_INFO
    {0x204fu, JBXV_HandleScreenCapStatus, JBXV_MSG_PARAM1_VALUE},  // VIDEO_SCREEN_CAPTURE_STATUS
    {0x2050u, JBXV_HandleScreenViMotion, JBXV_MSG_PARAM1_VALUE},  // VIDEO_SCREEN_VI_MOTION
    {0x2051u, JBXV_HandleScreenCapContent, JBXV_MSG_PARAM1_VALUE},  // VIDEO_SCREEN_VI_CAPTURE_CONTENT
    {0x2052u, JBXV_FrashFrameRequest, JBXV_MSG_PARAM1_VALUE},  // VIDEO_FRESH_FRAME_REQUEST
    {0x2053u, JbxvDealThirdPartyUsedDevice, JBXV_MSG_PARAM1_VALUE},  // VIDEO_THIRD_PARTY_USED_DEVICE
    {0x2054u, JBXV_DeviceUvcInfo, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_UVC_INFO
    {0x2055u, JbxvDealVideoproxyDie, JBXV_MSG_PARAM1_VALUE},  // VIDEO_PROXY_DIE_NOTIFY
    {0x2056u, JbxvCreateMasterAiLink, JBXV_MSG_PARAM1_VALUE},  // VIDEO_NOTIFY_MASTER_CREATE_AI_LINK
    {0x2057u, JbxvDeleteMasterAiLink, JBXV_MSG_PARAM1_VALUE},  // VIDEO_NOTIFY_MASTER_DELETE_AI_LINK
    {0x2058u, JbxvDealPrivacyCoverError, JBXV_MSG_PARAM1_VALUE},  // VIDEO_PRIVACY_COVER_ERROR
    {0x2059u, JbxvDealKillProcess, JBXV_MSG_PARAM1_VALUE},  // VIDEO_KILL_PROCESS
    {0x205au, JbxvDealSetCamOmCfg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_SET_CAM_OM_CFG
    {0x2061u, JBXV_SendVideoInitOk2North, JBXV_MSG_PARAM1_VALUE},
    {0x206bu, JbxvDealVideoproxyInitOk, JBXV_MSG_PARAM1_VALUE},  // VIDEO_PROXY_INIT_OK_NOTIFY
    {0x206cu, JbxvDealWinGetFirstFrame, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_WIN_FIRST_FRAME
    {0x206du, JbxvDealCamCtrlResult, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_CAM_CTRL_RESULT
    {0x206eu, JbxvDealWinDestroyLink, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_WIN_DESTROY_LINK
    {0x2071u, JbxvDealMediaControlDiedEvent, JBXV_MSG_PARAM1_VALUE},  // VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT
    {0x2072u, JbxvDealPrivacyCoverReady, JBXV_MSG_PARAM1_VALUE},  // VIDEO_PRIVACY_COVER_READY
};

// The first entry with the id is taken.
JbxvMsgEntry g_confTable[VYRA_VIDEO_CONF_TABLE_NUM] = {
    {0x2000u, JBXV_McDealConfStartMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_CONF_START
    {0x2001u, JBXV_McDealConfEndMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_CONF_END
    {0x201cu, JBXV_McDealEncOneStmMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_ENC_ONE_STM
    {0x201du, JBXV_McDealEncReCreateMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_RECREATE_ENC_STM
    {0x201eu, JBXV_McDealSWEncReCreateMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_RECREATE_SWENC_STM
    {0x2023u, JBXV_McDealDelEncStmMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_DEL_ENC_STM
    {0x201fu, JBXV_McDealDecOneStmMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_DEC_ONE_STM
    {0x2020u, JBXV_McDealSetEncBitRateMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_SET_ENC_BITRATE
    {0x2021u, JBXV_McDealSetEncFrameRateMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_SET_IMAGE_QUALITY
    {0x2022u, JBXV_McDealSetFastUpdateMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_FASTUPDATE
    {0x2038u, JBXV_McDealLostRateMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_REM_LOSTRATE
    {0x203au, JBXV_McDealLocLostRateMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_LOC_LOSTRATE
    {0x2024u, JBXV_McDealDelDecStmMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_DEL_DEC_STM
    {0x2025u, JBXV_McDealPauseDecStmMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_PAUSE_DEC_STM
    {0x203bu, JBXV_McDealSetEncTNDCapMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_TND_CAPACITY_OC
    {0x203cu, JBXV_McDealSetDecTNDCapMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_TND_CAPACITY_OC_DEC
    {0x2047u, JBXV_McDealSetSecCloseTimeMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_ENABLE_SEC_CLOSE_TIME
    {0x2039u, JBXV_McDealEnableSecHP10PerMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_ENABLE_SEC_HP_10PER
    {0x2043u, JBXV_McDealSetMaxNaluSizeMsg, JBXV_MSG_PARAM1_VALUE},  // VID_SUB_SET_MAX_NALU_LEN
    {0x2014u, JBXV_McDealEncUpdateParamsMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_UPDATE_ENC_PARAMS
    {0x2015u, JBXV_McDealEncReportStateMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_REPORT_ENC_STATE
    {0x2016u, JBXV_McDealDecReportStateMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_REPORT_DEC_STATE
    {0x2017u, JBXV_McDealDecRequestIFrameMsg, JBXV_MSG_PARAM1_VALUE},  // VID_SUB_DEC_REQ_IFRAME
    {0x2018u, JBXV_McDealDecReportRecvIFrameMsg, JBXV_MSG_PARAM1_VALUE},  // VID_SUB_DEC_RECV_IFRAME
    {0x200eu, JBXV_McDealDecReportFmtMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_REPORT_DEC_FORMAT
    {0x200fu, JBXV_ReportReCreateDecDone, JBXV_MSG_PARAM1_VALUE},  // VID_SUB_RECREATE_DEC_DONE
    {0x2010u, JBXV_EncRsrcInsufficient, JBXV_MSG_PARAM1_VALUE},  // VID_SUB_ENC_RSRC_INSUFFICIENT
    {0x2011u, JBXV_McDealEncOverloadStautsReportMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_ENC_OVERLOAD_STATUS
    {0x2012u, JBXV_McDealWallPaperDecReportFmtMsg, JBXV_MSG_PARAM1_VALUE},  // VID_SUB_REPORT_WPDEC_FORMAT
    {0x2009u, JBXV_McDealEncCreateResultMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_CRE_ENC_ACK
    {0x200au, JBXV_McDealEncDeleteResultMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_DEL_ENC_ACK
    {0x200bu, JBXV_McDealDecCreateResultMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_CRE_DEC_ACK
    {0x200cu, JBXV_McDealDecResultAckMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_DEL_DEC_ACK
    {0x2019u, JBXV_McDealDecUnSuppFormatMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_DEC_UNSUPP_RESOLUTION
    {0x2013u, JBXV_McDealSecSetAirAuxEncBitRateMsg, JBXV_MSG_PARAM1_VALUE},  // VID_SUB_SEC_SET_BR_TO_AIRAUX
    {0x2026u, JBXV_McDealSetFrAdaptModeMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_SET_FR_ADAPT_MODE
    {0x2027u, JBXV_McDealSetRtpFlowCtrlModeMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_SET_RTP_FLOWCTRL_MODE
    {0x2028u, JBXV_McDealDecReCreateMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_RECREATE_DEC_STM
    {0x201au, JBXV_McDealAirEncReportStateMsg, JBXV_MSG_PARAM1_BUFFER},  // VID_SUB_REPORT_AIR_ENC_STATE
    {0x2029u, JBXV_McDealWallpaperMsg, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_SET_WALLPAPER_STM
    {0x202au, JBXV_McDealWallpaperDecCreateMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_WALLPAPER_DEC_CREATE
    {0x202bu, JBXV_McDealWallpaperDecDeleteMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_WALLPAPER_DEC_DELETE
    {0x202eu, JbxvMcDealSetEncStartFlag, JBXV_MSG_PARAM1_VALUE},  // VIDEO_SET_ENC_START_FLAG
    {0x2002u, JBXV_McDealSetMasterDecoderMainMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_SET_MASTER_DECODER_MAIN
    {0x202fu, JBXV_McDealSetDecNeedReportMsg, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_SET_DEC_NEED_REPORT
    {0x2030u, JBXV_McDealSetIsAuxDelayMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_SET_IS_AUX_DELAY
    {0x2031u, JBXV_McDealSetCodecCapability, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_SET_CODEC_CAPABILITY
    {0x2032u, VideoMcDealStartLocalLoop, JBXV_MSG_PARAM1_VALUE},  // VIDEO_START_LOCAL_LOOP
    {0x206au, VideoCheckLedLayoutMode, JBXV_MSG_PARAM1_VALUE},  // VIDEO_CHECK_LED_LAYOUT_MODE
    {0x2070u, VideoAnnotationReadyNotify, JBXV_MSG_PARAM1_VALUE},  // VIDEO_ANNOTATION_READY
    {0x2073u, VideoBgResourceInitReadyNotify, JBXV_MSG_PARAM1_VALUE},  // VIDEO_BG_RESOURCE_READY
    {0x2074u, VideoHardEncodeCapReadyNotify, JBXV_MSG_PARAM1_VALUE},  // VIDEO_HARD_ENC_CAP_READY
    {0x2034u, JBXV_McDealEncRealSizeMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_REPORT_ENCODE_REAL_SIZE
    {0x2035u, JBXV_McDealDecDisplayAbnormalMsg, JBXV_MSG_PARAM1_VALUE},  // VIDEO_REPORT_DISPLAY_ABNORMAL
};

// The table of task VMOUSE.
JbxvMsgEntry g_mouseTable[VYRA_VIDEO_MOUSE_TABLE_NUM] = {
    {0x2040u, JBXV_DealUpdateMouseInfoMsg, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_UPDATE_MOUSE_INFO
    {0x2041u, VyraVideoDealSendMouseInfoMsg, JBXV_MSG_PARAM1_BUFFER},  // VIDEO_SEND_MOUSE_INFO
};

}  // namespace

VyraVideoNorthEntry *JbxvMcNorthTable()
{
    return g_northMessageHandler;
}

const VyraVideoNorthEntry *VyraVideoNorthTable(void)
{
    return g_northMessageHandler;
}

JbxvMsgEntry *JbxvMcCapTable()
{
    return g_capTable;
}

JbxvMsgEntry *JbxvMcSysTable()
{
    return g_sysTable;
}

JbxvMsgEntry *JbxvMcConfTable()
{
    return g_confTable;
}

JbxvMsgEntry *JbxvMcMouseTable()
{
    return g_mouseTable;
}
