// The operations with fixed results: each returns its value and leaves the caller's output
// exactly as the caller prepared it.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyra_om_devm_client.h"

namespace {

// Size of the output buffer handed to each call, in bytes. It has to exceed the largest record an
// operation could fill, or a stray write might land outside the compared area.
constexpr size_t kSentinelLen = 2048;

// One table row: the operation's name for failure messages, its fixed return value, and a call
// that takes the output as an untyped pointer so that operations with different signatures fit in
// one list.
struct Case {
    const char *name;
    int expect;
    std::function<int(void *out)> call;
};

// Builds a row expecting 0. The lambda's parameter is called o, and the arguments are pasted into
// its body, so table entries can use o directly. The cast to void keeps calls without an output
// free of unused-parameter warnings.
#define Q(fn, ...) {#fn, 0, [](void *o) { (void)o; return fn(__VA_ARGS__); }}
// The same row, but expecting 1.
#define V(fn, ...) {#fn, 1, [](void *o) { (void)o; return fn(__VA_ARGS__); }}
// These shorthands cast the lambda's o and therefore work only inside Q or V. For example,
// Q(GCU_GetTimeZoneName, TXT, 64) gives a row that calls GCU_GetTimeZoneName(static_cast<char
// *>(o), 64) and expects 0.
#define U32 static_cast<uint32_t *>(o)
#define I32 static_cast<int32_t *>(o)
#define I64 static_cast<int64_t *>(o)
#define TXT static_cast<char *>(o)

// The table is built on the first call and shared afterwards.
const std::vector<Case> &Cases()
{
    // Where an operation takes both input and output, both point at the same buffer, so its input
    // is just the fill pattern. GCU_IsUTCTimeValid appears twice to show that a null pointer gives
    // the same 1 as a real one. The storage-size row passes two neighbouring 64-bit slots, bytes 0
    // to 7 and 8 to 15. A new operation with a fixed result needs only a row here.
    static const std::vector<Case> cases = {
        Q(GCU_TmGetWeekDay, 2024, 2, 29, I32), Q(GCU_SetDstInfo, o), Q(GCU_GetDstInfo, o), Q(GCU_GetLocaltime, o),
        Q(GCU_RegTimeGetHook, o), Q(GCU_GetUTCtime, o), Q(GCU_SetLocaltime, o), Q(GCU_IsNowInDst, I32),
        Q(GCU_IsInDst, o, I32), Q(GCU_UTC2Localtime, o, o), Q(GCU_Localtime2UTC, o, o),
        Q(GCU_CalRelativeSec, o, I64), Q(GCU_GetTimeZoneName, TXT, 64), Q(GCU_GetTimeZoneOffset, I32),
        Q(GCU_GetSummerTime, o), Q(GCU_CompareDate, o, o, I32), Q(GCU_DaysBetweenDates, o, o, I32),
        Q(IsDstInfoBeginEndAndDSTOffsetValid, o), Q(IsDSTStartRuleValid, o), Q(IsDSTEndRuleValid, o),
        Q(VyraOmDevGcuIsTimeZoneSupportDaylight, "UTC", I32), Q(VyraOmDevGcuCalRelativeSec, o, I64),
        Q(VyraOmDevGcuUTC2LocalTime, o, o), Q(VyraOmDevGcuLocalTime2UTC, o, o), Q(VyraOmDevGcuGetLocaltime, o),
        Q(VyraOmDevGcuSetSystemTime, o), Q(VyraOmDevGcuIsNowInDst, I32),
        Q(VyraOmDevmGcuIsTimeZoneSupportDaylight, "UTC", I32), Q(VyraOmDevmGcuCalRelativeSec, o, I64),
        Q(VyraOmDevmGcuUTC2LocalTime, o, o), Q(VyraOmDevmGcuLocalTime2UTC, o, o), Q(VyraOmDevmGcuGetLocaltime, o),
        Q(VyraOmDevmGcuSetSystemTime, o), Q(VyraOmDevmGcuIsNowInDst, I32), Q(VyraOmDevmGcuSetDstInfo, o),
        V(GCU_DateTimeChange, o, o), V(GCU_IsLocalTimeValid, o), V(GCU_IsLocalTimeDataValid, o),
        V(GCU_IsUTCTimeValid, o), V(GCU_IsUTCTimeValid, nullptr),
        Q(VyraOmDevmGetVersion, TXT, 64),
        Q(VyraOmDevmOpsHandleTouchSceernUsb, 1), Q(VyraOmDevmOpsGetTouchSceernUsb, U32),
        Q(VyraOmDevmOpsOpsHandleUsbMode, 1), Q(VyraOmDevmOpsWakeUp), Q(VyraOmDevmHandleOpsPowerOff),
        Q(VyraOmDevmOpsGetOpsIsPlugIn, U32), Q(VyraOmDevmOpsGetOpsPowerStatus, U32), Q(VyraOmDevmGetOpsStatus, o),
        Q(VyraOmDevmGetOpsFrontState, U32), Q(VyraOmDevmOpsGetOpsType, U32),
        Q(VyraOmDevmLcdSetMonitorParam, 1, 2), Q(VyraOmDevmLcdGetAllMonitorParam, o), Q(VyraOmDevmLcdRestore),
        Q(VyraOmDevmSmLcdGetSpecInfo, o), Q(VyraOmDevmSmLcdGetDispHandle, static_cast<void **>(o)),
        Q(VyraOmDevmSmLcdSetDispContext, o, 16), Q(VyraOmDevmSmLcdClearDispContext), Q(VyraOmDevmLedSetSysState, 9),
        Q(VyraOmDevmLedClearSysState, 9),
        Q(VyraOmDevmWifiScanApList), Q(VyraOmDevmWifiConnectAp, o), Q(VyraOmDevmWifiConnectConfigedAp, "ssid"),
        Q(VyraOmDevmWifiConnectHiddenAp, o), Q(VyraOmDevmWifiDisconnectAp), Q(VyraOmDevmWifiDeleteAp, "ssid"),
        Q(VyraOmDevmWifiGetApListForDisplay, o), Q(VyraOmDevmWifiGetWifiStatus, o), Q(VyraOmDevmWifiGetStaList, o),
        Q(VyraOmDevmGetWifiChannelListByCountry, "DE", o), Q(VyraOmDevmWifiIsSupportCountryChange, U32),
        Q(VyraOmDevmWifiScanCtrlCounter, 1), Q(VyraOmDevmWifiStartCycleScan, 30), Q(VyraOmDevmWifiStopCycleScan),
        Q(VyraOmDevmGetWiFiCapList, o),
        Q(VyraOmDevmNetGetEthLinkState, U32), Q(VyraOmDevmNetGetEthMode, U32), Q(VyraOmDevmNetGetEthIpv6IsEnable, U32),
        Q(VyraOmDevmNetGetUsingIface, U32), Q(VyraOmDevmNetGetDynamicDnsInfo, 0, o),
        Q(VyraOmDevmNetGetInterfaceNameByType, 0, TXT, 64), Q(VyraOmDevmNetGetOpt246Info, o),
        Q(VyraOmDevmNetGetNtpInfo, o), Q(VyraOmDevmNetGetDefaultNtpInfo, o), Q(VyraOmDevmNetGetMacAddr, 0, TXT, 64),
        Q(VyraOmDevmNetPortBlocklistIsValid, "80", U32), Q(VyraOmDevmGetNetCapList, o),
        Q(VyraOmDevmReboot), Q(VyraOmDevmPowerDown), Q(VyraOmDevmResetFactory), Q(VyraOmDevmCancelTimedPowerDown),
        Q(VyraOmDevmRebootByAction, 1), Q(VyraOmDevmPowerDownByAction, 1),
        Q(VyraOmDevmLowPwrAddKeyEvent), Q(VyraOmDevLowPwrRemoveKeyEvent), Q(VyraOmDevLowPwrGetCurKeyEvent),
        Q(VyraOmDevmLowPwrSleep), Q(VyraOmDevmLowPwrWakeup),
        Q(VyraOmDevmLowPwrGetCurState, static_cast<tagVyraOmDevmPwrState *>(o)),
        Q(VyraOmDevmLowPwrGetWakeLockPkgName, TXT), Q(VyraOmDevmGetLowPwrCap, o),
        Q(VyraOmDevmGetLifeCycle, o), Q(VyraOmDevmGetTermSize, U32), Q(VyraOmDevmGetMemSize, static_cast<uint64_t *>(o)),
        Q(VyraOmDevmGetTermElabel, TXT, 64), Q(VyraOmDevmGetNetworkAccessLicense, TXT, 64),
        Q(VyraOmDevmGetBoardInfo, o), Q(VyraOmDevmGetCameraVersion, TXT, 64),
        Q(VyraOmDevmGetStorageSize, static_cast<uint64_t *>(o), static_cast<uint64_t *>(o) + 1),
        Q(VyraOmDevmGetDefaultDeviceName, TXT, 64), Q(VyraOmDevmGetCap, 1, U32), Q(VyraOmDevmGetCapStatus, 1, U32),
        Q(VyraOmDevmGetComCapList, o), Q(VyraDevmGetSlaveCap, o),
        Q(VyraOmDevmAddExtDevVersion, static_cast<const VyraOmDevmExtDevVersion *>(o)),
        Q(VyraOmDevmRemoveExtDevVersion, "cam"), Q(VyraOmDevmGetUsbStatus, U32), Q(VyraOmDevmGetUsbStatusInfo, o),
        Q(VyraOmDevmModifyUsbMode, 1),
        Q(VyraOmDevmSignatureAdd, "sig"), Q(VyraOmDevmSignatureImportApk, "/x.apk"),
        Q(VyraOmDevmSignatureGetAllNums, U32), Q(VyraOmDevmSignatureGetList, o, 4), Q(VyraOmDevmSignatureDelete, "sig"),
        Q(VyraOmDevmSignatureQuery, "sig", U32),
        Q(VyraOmDevmCertTransfer, "/c.pem"), Q(VyraOmDevmImportStartupAnimation, "/a.zip"),
        Q(VyraOmDevmSpecialLog, "t"), Q(VyraOmDevmSwitchByomChannel, 1), Q(VyraOmDevmSetOpeningCodeVerifyStatus, 1),
        Q(VyraHidRegisterMsgCallback, nullptr), Q(VyraHidInitialize), Q(VyraHidSetServerName, "hid"),
        Q(VyraHidWriteDataToSendQueue, 1, o, 8), Q(VyraHidCreateChannel, U32), Q(VyraHidSetChannelParam, 1, o),
        Q(VyraHidStartChannel, 1), Q(VyraHidStopChannel, 1), Q(VyraHidDestroyChannel, 1), Q(VyraHidSetQueue, 1, o),
        Q(VyraHidFreeQueue, 1),
        Q(VyraOmDevmHttpSyncSend, 1, static_cast<const VyraOmDevmHttpReq *>(o), static_cast<char **>(o)),
        Q(VyraOmDevmHttpAsyncSend, 1, static_cast<const VyraOmDevmHttpReq *>(o)),
        Q(VyraOmDevmHttpFreeResp, TXT),
    };
    return cases;
}

TEST(FixedResults, EveryOperationReturnsItsValueAndWritesNothing)
{
    for (const Case &c : Cases()) {
        // A fresh buffer per row, so a write by one operation is not blamed on the rows after it.
        std::vector<unsigned char> out(kSentinelLen, 0xA5);
        EXPECT_EQ(c.expect, c.call(out.data())) << c.name;
        // The whole buffer is compared, which also catches a write beyond the size passed to the
        // call, such as past the 64 bytes of a text output.
        EXPECT_EQ(std::vector<unsigned char>(kSentinelLen, 0xA5), out) << c.name << " wrote into its output";
    }
}

// Covers operations that do not fit the table: those that return nothing are judged by the
// untouched buffer alone, and the text getters by their null result.
TEST(FixedResults, ActionsWithoutResultAndAbsentTexts)
{
    std::vector<unsigned char> out(kSentinelLen, 0xA5);
    GCU_AddDays(out.data(), 3);
    VyraOmDevmGetGlobalVersion(reinterpret_cast<VyraOmDevmGlobalVersion *>(out.data()));
    // Registering must not call the callback; if it ever runs, the test fails from inside it.
    VyraOmDevmHttpNotifyCallback([](uint32_t, uint32_t, uint32_t, void *) { FAIL() << "never called"; });
    EXPECT_EQ(std::vector<unsigned char>(kSentinelLen, 0xA5), out);
    EXPECT_EQ(nullptr, VyraOmDevmGetTermSn());
    EXPECT_EQ(nullptr, VyraOmDevmGetTermModel());
}

TEST(FixedResults, PlatformVersionNeedsRoomForItsNul)
{
    struct Case {
        uint32_t size;
        // The version text has 7 characters and needs 8 bytes with its terminator. So 8 is the
        // smallest size that succeeds, 7 is one byte short, and 0 is refused as well.
        int expect;
    } cases[] = {{8, 0}, {64, 0}, {7, 1}, {0, 1}};
    for (const Case &c : cases) {
        char buf[64];
        // The non-zero fill makes a missing terminator show up: the text would run on into the Z
        // characters and the comparison would fail.
        std::memset(buf, 'Z', sizeof(buf));
        EXPECT_EQ(c.expect, VyraOmDevmGetPlatformVersion(buf, c.size)) << c.size;
        if (c.expect == 0) {
            EXPECT_STREQ("4.1.0.1", buf);
        }
    }
    // A null buffer is refused even though the size would be enough.
    EXPECT_EQ(1, VyraOmDevmGetPlatformVersion(nullptr, 8));
}

// Unlike the operations in the table, these two do write: they clear the caller's block. Guard
// bytes behind each block show that the clearing stops at its end.
TEST(FixedResults, AddressBlocksAreZeroedToTheirExactSize)
{
    struct {
        VyraOmDevmIpv4Block v4;
        unsigned char after4[8];
        VyraOmDevmIpv6Block v6;
        unsigned char after6[8];
    } area;
    // Every byte starts non-zero, so a zero found later in a block was written by the call, and a
    // guard that still holds 0xA5 was not touched.
    std::memset(&area, 0xA5, sizeof(area));
    EXPECT_EQ(0, VyraOmDevmNetGetIpv4Block(DEVM_NET_KIND_WIRED, &area.v4));
    EXPECT_EQ(0, VyraOmDevmNetGetIpv6Block(DEVM_NET_KIND_WLAN_STA, &area.v6));
    // Checks the full length of the block, since a call that cleared only part of it would leave
    // 0xA5 in the rest.
    EXPECT_EQ(std::vector<unsigned char>(DEVM_IPV4_BLOCK_LEN, 0),
              std::vector<unsigned char>(area.v4.bytes, area.v4.bytes + DEVM_IPV4_BLOCK_LEN));
    EXPECT_EQ(std::vector<unsigned char>(DEVM_IPV6_BLOCK_LEN, 0),
              std::vector<unsigned char>(area.v6.bytes, area.v6.bytes + DEVM_IPV6_BLOCK_LEN));
    // A write even one byte too long would change the first guard byte.
    for (unsigned char b : area.after4) {
        EXPECT_EQ(0xA5, b);
    }
    for (unsigned char b : area.after6) {
        EXPECT_EQ(0xA5, b);
    }
    // A missing block is accepted and still reports 0.
    EXPECT_EQ(0, VyraOmDevmNetGetIpv4Block(0, nullptr));
}

} // namespace
