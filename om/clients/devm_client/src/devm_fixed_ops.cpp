/*
 * The operations of the device-management interface that have nothing to manage on this
 * platform: each takes what its callers pass, ignores it, writes nothing and returns its
 * fixed result (0 for queries and actions, 1 for the date and time validity checks). A
 * query that returns 0 leaves the caller's output as the caller prepared it.
 */
#include <cstring>

#include "boundsafe.h"
#include "vyra_om_devm_client.h"

extern "C" int VyraOmDevmGetPlatformVersion(char *buf, uint32_t size)
{
    if (buf == nullptr || size <= std::strlen(DEVM_PLATFORM_VERSION)) {
        return 1;
    }
    return strcpy_s(buf, size, DEVM_PLATFORM_VERSION) == EOK ? 0 : 1;
}

extern "C" int VyraOmDevmNetGetIpv4Block(uint32_t, VyraOmDevmIpv4Block *block)
{
    if (block != nullptr) {
        (void)memset_s(block, sizeof(*block), 0, DEVM_IPV4_BLOCK_LEN);
    }
    return 0;
}

extern "C" int VyraOmDevmNetGetIpv6Block(uint32_t, VyraOmDevmIpv6Block *block)
{
    if (block != nullptr) {
        (void)memset_s(block, sizeof(*block), 0, DEVM_IPV6_BLOCK_LEN);
    }
    return 0;
}

extern "C" int GCU_TmGetWeekDay(int32_t, int32_t, int32_t, int32_t *)
{
    return 0;
}

extern "C" int GCU_SetDstInfo(const void *)
{
    return 0;
}

extern "C" int GCU_GetDstInfo(void *)
{
    return 0;
}

extern "C" int GCU_GetLocaltime(void *)
{
    return 0;
}

extern "C" int GCU_RegTimeGetHook(void *)
{
    return 0;
}

extern "C" int GCU_GetUTCtime(void *)
{
    return 0;
}

extern "C" int GCU_SetLocaltime(const void *)
{
    return 0;
}

extern "C" int GCU_IsNowInDst(int32_t *)
{
    return 0;
}

extern "C" int GCU_IsInDst(const void *, int32_t *)
{
    return 0;
}

extern "C" int GCU_UTC2Localtime(const void *, void *)
{
    return 0;
}

extern "C" int GCU_Localtime2UTC(const void *, void *)
{
    return 0;
}

extern "C" int GCU_CalRelativeSec(const void *, int64_t *)
{
    return 0;
}

extern "C" int GCU_GetTimeZoneName(char *, uint32_t)
{
    return 0;
}

extern "C" int GCU_GetTimeZoneOffset(int32_t *)
{
    return 0;
}

extern "C" int GCU_GetSummerTime(void *)
{
    return 0;
}

extern "C" int GCU_CompareDate(const void *, const void *, int32_t *)
{
    return 0;
}

extern "C" int GCU_DaysBetweenDates(const void *, const void *, int32_t *)
{
    return 0;
}

extern "C" int IsDstInfoBeginEndAndDSTOffsetValid(const void *)
{
    return 0;
}

extern "C" int IsDSTStartRuleValid(const void *)
{
    return 0;
}

extern "C" int IsDSTEndRuleValid(const void *)
{
    return 0;
}

extern "C" int VyraOmDevGcuIsTimeZoneSupportDaylight(const char *, int32_t *)
{
    return 0;
}

extern "C" int VyraOmDevGcuCalRelativeSec(const void *, int64_t *)
{
    return 0;
}

extern "C" int VyraOmDevGcuUTC2LocalTime(const void *, void *)
{
    return 0;
}

extern "C" int VyraOmDevGcuLocalTime2UTC(const void *, void *)
{
    return 0;
}

extern "C" int VyraOmDevGcuGetLocaltime(void *)
{
    return 0;
}

extern "C" int VyraOmDevGcuSetSystemTime(const void *)
{
    return 0;
}

extern "C" int VyraOmDevGcuIsNowInDst(int32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGcuIsTimeZoneSupportDaylight(const char *, int32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGcuCalRelativeSec(const void *, int64_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGcuUTC2LocalTime(const void *, void *)
{
    return 0;
}

extern "C" int VyraOmDevmGcuLocalTime2UTC(const void *, void *)
{
    return 0;
}

extern "C" int VyraOmDevmGcuGetLocaltime(void *)
{
    return 0;
}

extern "C" int VyraOmDevmGcuSetSystemTime(const void *)
{
    return 0;
}

extern "C" int VyraOmDevmGcuIsNowInDst(int32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGcuSetDstInfo(const void *)
{
    return 0;
}

extern "C" int GCU_DateTimeChange(const void *, const void *)
{
    return 1;
}

extern "C" int GCU_IsLocalTimeValid(const void *)
{
    return 1;
}

extern "C" int GCU_IsLocalTimeDataValid(const void *)
{
    return 1;
}

extern "C" int GCU_IsUTCTimeValid(const void *)
{
    return 1;
}

extern "C" void GCU_AddDays(void *, int32_t)
{
}

extern "C" int VyraOmDevmGetVersion(char *, uint32_t)
{
    return 0;
}

extern "C" void VyraOmDevmGetGlobalVersion(VyraOmDevmGlobalVersion *)
{
}

extern "C" int VyraOmDevmOpsHandleTouchSceernUsb(uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmOpsGetTouchSceernUsb(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmOpsOpsHandleUsbMode(uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmOpsWakeUp(void)
{
    return 0;
}

extern "C" int VyraOmDevmHandleOpsPowerOff(void)
{
    return 0;
}

extern "C" int VyraOmDevmOpsGetOpsIsPlugIn(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmOpsGetOpsPowerStatus(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGetOpsStatus(void *)
{
    return 0;
}

extern "C" int VyraOmDevmGetOpsFrontState(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmOpsGetOpsType(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmLcdSetMonitorParam(int32_t, int32_t)
{
    return 0;
}

extern "C" int VyraOmDevmLcdGetAllMonitorParam(void *)
{
    return 0;
}

extern "C" int VyraOmDevmLcdRestore(void)
{
    return 0;
}

extern "C" int VyraOmDevmSmLcdGetSpecInfo(void *info)
{
    (void)info;
    return 0;
}

extern "C" int VyraOmDevmSmLcdGetDispHandle(void **)
{
    return 0;
}

extern "C" int VyraOmDevmSmLcdSetDispContext(const void *, uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmSmLcdClearDispContext(void)
{
    return 0;
}

extern "C" int VyraOmDevmLedSetSysState(uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmLedClearSysState(uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmWifiScanApList(void)
{
    return 0;
}

extern "C" int VyraOmDevmWifiConnectAp(const void *)
{
    return 0;
}

extern "C" int VyraOmDevmWifiConnectConfigedAp(const char *)
{
    return 0;
}

extern "C" int VyraOmDevmWifiConnectHiddenAp(const void *)
{
    return 0;
}

extern "C" int VyraOmDevmWifiDisconnectAp(void)
{
    return 0;
}

extern "C" int VyraOmDevmWifiDeleteAp(const char *)
{
    return 0;
}

extern "C" int VyraOmDevmWifiGetApListForDisplay(void *)
{
    return 0;
}

extern "C" int VyraOmDevmWifiGetWifiStatus(void *)
{
    return 0;
}

extern "C" int VyraOmDevmWifiGetStaList(void *)
{
    return 0;
}

extern "C" int VyraOmDevmGetWifiChannelListByCountry(const char *, void *)
{
    return 0;
}

extern "C" int VyraOmDevmWifiIsSupportCountryChange(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmWifiScanCtrlCounter(uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmWifiStartCycleScan(uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmWifiStopCycleScan(void)
{
    return 0;
}

extern "C" int VyraOmDevmGetWiFiCapList(void *)
{
    return 0;
}

extern "C" int VyraOmDevmNetGetEthLinkState(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmNetGetEthMode(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmNetGetEthIpv6IsEnable(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmNetGetUsingIface(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmNetGetDynamicDnsInfo(uint32_t, void *)
{
    return 0;
}

extern "C" int VyraOmDevmNetGetInterfaceNameByType(uint32_t, char *, uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmNetGetOpt246Info(void *)
{
    return 0;
}

extern "C" int VyraOmDevmNetGetNtpInfo(void *)
{
    return 0;
}

extern "C" int VyraOmDevmNetGetDefaultNtpInfo(void *)
{
    return 0;
}

extern "C" int VyraOmDevmNetGetMacAddr(uint32_t, char *, uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmNetPortBlocklistIsValid(const char *, uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGetNetCapList(void *)
{
    return 0;
}

extern "C" int VyraOmDevmReboot(void)
{
    return 0;
}

extern "C" int VyraOmDevmPowerDown(void)
{
    return 0;
}

extern "C" int VyraOmDevmResetFactory(void)
{
    return 0;
}

extern "C" int VyraOmDevmCancelTimedPowerDown(void)
{
    return 0;
}

extern "C" int VyraOmDevmRebootByAction(uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmPowerDownByAction(uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmLowPwrAddKeyEvent(void)
{
    return 0;
}

extern "C" int VyraOmDevLowPwrRemoveKeyEvent(void)
{
    return 0;
}

extern "C" int VyraOmDevLowPwrGetCurKeyEvent(void)
{
    return 0;
}

extern "C" int VyraOmDevmLowPwrSleep(void)
{
    return 0;
}

extern "C" int VyraOmDevmLowPwrWakeup(void)
{
    return 0;
}

extern "C" int VyraOmDevmLowPwrGetCurState(tagVyraOmDevmPwrState *)
{
    return 0;
}

extern "C" int VyraOmDevmLowPwrGetWakeLockPkgName(char *)
{
    return 0;
}

extern "C" int VyraOmDevmGetLowPwrCap(void *)
{
    return 0;
}

extern "C" int VyraOmDevmGetLifeCycle(void *)
{
    return 0;
}

extern "C" const char *VyraOmDevmGetTermModel(void)
{
    return nullptr;
}

extern "C" int VyraOmDevmGetTermSize(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGetMemSize(uint64_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGetTermElabel(char *, uint32_t)
{
    return 0;
}

extern "C" const char *VyraOmDevmGetTermSn(void)
{
    return nullptr;
}

extern "C" int VyraOmDevmGetNetworkAccessLicense(char *, uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmGetBoardInfo(void *)
{
    return 0;
}

extern "C" int VyraOmDevmGetCameraVersion(char *, uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmGetStorageSize(uint64_t *, uint64_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGetDefaultDeviceName(char *, uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmGetCap(uint32_t, uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGetCapStatus(uint32_t, uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGetComCapList(void *)
{
    return 0;
}

extern "C" int VyraDevmGetSlaveCap(void *)
{
    return 0;
}

extern "C" int VyraOmDevmAddExtDevVersion(const VyraOmDevmExtDevVersion *)
{
    return 0;
}

extern "C" int VyraOmDevmRemoveExtDevVersion(const char *)
{
    return 0;
}

extern "C" int VyraOmDevmGetUsbStatus(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmGetUsbStatusInfo(void *)
{
    return 0;
}

extern "C" int VyraOmDevmModifyUsbMode(uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmSignatureAdd(const char *)
{
    return 0;
}

extern "C" int VyraOmDevmSignatureImportApk(const char *)
{
    return 0;
}

extern "C" int VyraOmDevmSignatureGetAllNums(uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmSignatureGetList(void *, uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmSignatureDelete(const char *)
{
    return 0;
}

extern "C" int VyraOmDevmSignatureQuery(const char *, uint32_t *)
{
    return 0;
}

extern "C" int VyraOmDevmCertTransfer(const char *)
{
    return 0;
}

extern "C" int VyraOmDevmImportStartupAnimation(const char *)
{
    return 0;
}

extern "C" int VyraOmDevmSpecialLog(const char *)
{
    return 0;
}

extern "C" int VyraOmDevmSwitchByomChannel(int32_t)
{
    return 0;
}

extern "C" int VyraOmDevmSetOpeningCodeVerifyStatus(uint32_t)
{
    return 0;
}

extern "C" int VyraHidRegisterMsgCallback(VyraHidMsgCallback)
{
    return 0;
}

extern "C" int VyraHidInitialize(void)
{
    return 0;
}

extern "C" int VyraHidSetServerName(const char *)
{
    return 0;
}

extern "C" int VyraHidWriteDataToSendQueue(uint32_t, const void *, uint32_t)
{
    return 0;
}

extern "C" int VyraHidCreateChannel(uint32_t *)
{
    return 0;
}

extern "C" int VyraHidSetChannelParam(uint32_t, const void *)
{
    return 0;
}

extern "C" int VyraHidStartChannel(uint32_t)
{
    return 0;
}

extern "C" int VyraHidStopChannel(uint32_t)
{
    return 0;
}

extern "C" int VyraHidDestroyChannel(uint32_t)
{
    return 0;
}

extern "C" int VyraHidSetQueue(uint32_t, void *)
{
    return 0;
}

extern "C" int VyraHidFreeQueue(uint32_t)
{
    return 0;
}

extern "C" int VyraOmDevmHttpSyncSend(uint32_t, const VyraOmDevmHttpReq *, char **)
{
    return 0;
}

extern "C" int VyraOmDevmHttpAsyncSend(uint32_t, const VyraOmDevmHttpReq *)
{
    return 0;
}

extern "C" int VyraOmDevmHttpFreeResp(char *)
{
    return 0;
}

extern "C" void VyraOmDevmHttpNotifyCallback(VyraOmDevmNotifyFunc)
{
}
