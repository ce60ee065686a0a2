// The forwarding library: every export is there by name, and calls reach the real libraries
// behind it (their own refusals come back unchanged).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "corvalink_adapt.h"
#include "vyra_om_cust_util.h"

namespace {

// Names are looked up as plain text, so an export that is renamed, dropped or loses its C linkage
// fails here. Odd spellings belong to the exported interface: the strings must match them letter
// for letter.
TEST(AdaptExports, EveryForwarderAndTheLogLengthAreFoundByName)
{
    // RTLD_NOW binds the library's undefined functions during the load, so a forwarder whose
    // target cannot be found makes dlopen fail here and not at its first call.
    void *self = dlopen("libcorvalink_adapt.so", RTLD_NOW);
    // Stops the test on a failed load. Going on would mislead, because glibc takes a null handle
    // in dlsym as RTLD_DEFAULT and would search the program's global scope instead of this
    // library.
    ASSERT_NE(self, nullptr) << dlerror();
    const char *names[] = {
        "CorvalinkInitializeAdapt",
        "CorvalinkSetLogAdapt",
        "CorvalinkSetTlsAdapt",
        "CorvalinkUninitializeAdapt",
        "CorvalinkSetDeviceTypeAdapt",
        "CorvalinkSetPolicyAdapt",
        "CorvalinkSetAudioCapabilityAdapt",
        "CorvalinkSetVideoCapabilityAdapt",
        "CorvalinkSetTransparentWindowAdapt",
        "CorvalinkDiscoverAdapt",
        "CorvalinkResolveIPAdapt",
        "CorvalinkConnectAdapt",
        "CorvalinkDisconnectAdapt",
        "CorvalinkSetDisplayScreenAdapt",
        "CorvalinkPlayAdapt",
        "CorvalinkSetStartSharingInfoAdapt",
        "CorvalinkStopAdapt",
        "CorvalinkGetRemoteServiceStatusAdapt",
        "CorvalinkSetRemoteMicMuteAdapt",
        "CorvalinkSetRemoteSpeakerVolumeAdapt",
        "CorvalinkSetRemoteSpeakerMuteAdapt",
        "CorvalinkSetRemoteCameraMuteAdapt",
        "CorvalinkLeaveConferenceAdapt",
        "CorvalinkEndConferenceAdapt",
        "CorvalinkGetpolicyAdapt",
        "CorvalinkGetShareStatusAdapt",
        "CorvalinkGetByomStatusAdapt",
        "CorvalinkGetSdkLastestVersionAdapt",
        "CorvalinkGetSdkVersionAdapt",
        "CorvalinkGetIsSupportH264HWAdapt",
        "CorvalinkSetScreenInfoAdapt",
        "CorvalinkSendVideoDataAdapt",
        "CorvalinkSendAudioDataAdapt",
        "CorvalinkSetMouseShapeAdapt",
        "CorvalinkSetRegisterServicesAdapt",
        "CorvalinkRegScreenDpiCallBackAdapt",
        "CorvalinkSetDeviceOSTypeAdapt",
        "CorvalinkGetNetworkModeAdapt",
        "CorvalinkSetNearbySearchAdapt",
        "CorvalinkGetIsSupportHardEncoderAdapt",
        "CorvalinkSetHardEncoderAdapt",
        "CorvalinkSetNetWorkModeAdapt",
        "CorvalinkReportPptStatusAdapt",
        "CorvalinkSend4KSupportAdapt",
        "CorvalinkGetIsSupportMouseShapeAdapt",
        "CorvalinkGetScreenCaptureInfoAdapt",
        "CorvalinkSnapshotScreenAdapt",
        "CorvalinkStartUltrasoundScanAdapt",
        "CorvalinkStopUltrasoundScanAdapt",
        "CorvalinkIsSupportUltrasoundScanAdapt",
        "CorvalinkStartReverseShareingAdapt",
        "CorvalinkStopReverseShareingAdapt",
        "CorvalinkBindRenderAdapt",
        "CorvalinkUnBindRenderAdapt",
        "CorvalinkMirrorControlAdapt",
        "CorvalinkMirrorSwitchScreenAdapt",
        "CorvalinkMirrorRollbackAdapt",
        "CorvalinkMirrorBackHomePageAdapt",
        "CorvalinkSetRemoteBrightnessAdapt",
        "CorvalinkMirrorAnnotationAdapt",
        "CorvalinkMirrorRegitsterDataToKeyAdapt",
        "CorvalinkMirrorRequestIFrameAdapt",
        "CorvalinkMirrorRequestResetMilticastAdapt",
        "CorvalinkMirrorRequestSyncServerAbilityAdapt",
        "CorvalinkSetCastAuthAdapt",
        "CorvalinkGetCastClientAuthListAdapt",
        "CorvalinkCancelHandleCheckTlsFailedAdapt",
        "CorvalinkSetVideoCallbackAdapt",
        "CorvalinkSetAudioCallbackAdapt",
        "CorvalinkApplyArdenhallVerifyCodeAdapt",
        "CorvalinkStartArdenhallUploadLogAdapt",
        "CorvalinkStartDiagnosisAdapt",
        "CorvalinkStopDiagnosisAdapt",
        "CorvalinkStartDiagnosisFileTransferAdapt",
        "CorvalinkUpdateCertificateAdapt",
        "VyraChannelRegisterAppAdapt",
        "VyraChannelSendMsgAdapt",
        "VyraChannelUnRegisterAppAdapt",
        "VyraOmConfigInitAdapt",
        "VyraOmConfigcopyStr2KeyAdapt",
        "VyraOmConfigcopyStr2ValAdapt",
        "VyraOmConfigStringGetAdapt",
        "VyraOmConfigStringSetAdapt",
        "VyraOmLogClientInitAdapt",
        "VyraOmLogClientUnInitAdapt",
        "VyraOmLogCreateLogAdapt",
        "VyraOmLogRecordSwitchAdapt",
        "VyraOmLogModuleLogRecordAdapt",
        "VyraOmLogForceSetPropertiesAdapt",
        "VyraOmCustUtilSetCfgPathAdapt",
        "VyraOmCustUtilSetStoragePathAdapt",
        "OsSysctrlSystemBootAdapt",
        "OsSetLogPathAdapt",
    };
    // Guards the table itself: the division gives the entry count, with 8-byte pointers 744 / 8 =
    // 93. Deleting one row gives 92 and fails, so a name cannot drop out of the check unnoticed;
    // adding a row means raising this number too.
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), 93u);
    for (const char *name : names) {
        // EXPECT lets the loop go on after a miss, so one run reports every missing name.
        EXPECT_NE(dlsym(self, name), nullptr) << name;
    }
    // MAX_LOG_LEN is exported data, not a function: dlsym returns the variable's address, and the
    // value has to be read through the pointer. The ASSERT that follows keeps a missing symbol
    // from being dereferenced.
    auto *maxLen = static_cast<const uint32_t *>(dlsym(self, "MAX_LOG_LEN"));
    ASSERT_NE(maxLen, nullptr);
    EXPECT_EQ(*maxLen, 1024u);
    // maxLen points into the library, so it must not be read after this call.
    dlclose(self);
}

// Calls the targets refuse without any engine running, each with the target's own code.
TEST(AdaptForwarding, TargetsAnswerUnchanged)
{
    CorvalinkAppTableKey key;
    // Clears the whole key, so the bytes behind "app" are zero and not stack leftovers when the
    // key is passed by value.
    memset(&key, 0, sizeof(key));
    strcpy(key.name, "app");
    const uint8_t msg[4] = {1, 2, 3, 4};
    // The calls run while the table is being built, from top to bottom, so all nine have returned
    // before the first comparison. uint64_t gives the codes of the different libraries one type to
    // be compared in.
    const struct {
        const char *what;
        uint64_t got;
        uint64_t want;
    } rows[] = {
        {"SetDisplayScreen(3)", CorvalinkSetDisplayScreenAdapt(3u), PROJECTION_E_ERROR_PARAM_ERROR},
        {"GetSdkVersion(null)", CorvalinkGetSdkVersionAdapt(nullptr, 0u), PROJECTION_E_ERROR_PARAM_ERROR},
        {"Initialize(null)", CorvalinkInitializeAdapt(nullptr, nullptr), CORVALINK_FAIL},
        {"ChannelRegister", VyraChannelRegisterAppAdapt(key, nullptr), 1u},
        {"ChannelSend", VyraChannelSendMsgAdapt(1u, msg, sizeof(msg)), 1u},
        {"ChannelUnRegister", VyraChannelUnRegisterAppAdapt(key), 1u},
        {"ForceSetProperties(null)", VyraOmLogForceSetPropertiesAdapt(nullptr), 1u},
        {"SetCfgPath(null)", VyraOmCustUtilSetCfgPathAdapt(nullptr, 0u), VYRA_OM_CUST_ERR_NULL},
        {"SetStoragePath(null)", VyraOmCustUtilSetStoragePathAdapt(nullptr, 0u), VYRA_OM_CUST_ERR_NULL},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(r.got, r.want) << r.what;
    }
}

// The forwarder hands the library flags of 0 or 1 only. The library does not act on them on this
// platform (the verification-code service is not available here), so what shows is that every
// flag value, also those a one-byte narrowing would turn to 0, reaches it and gets its answer.
TEST(AdaptForwarding, VerifyCodeFlagsOfAnyValueReachTheLibrary)
{
    // The low byte of 0x100 and 0x80000000 is 0, that of 2 and 0xFFFFFFFF is not. The last pair
    // combines a non-zero flag with a zero one.
    const struct {
        uint32_t first;
        uint32_t second;
    } flags[] = {{0u, 0u}, {1u, 1u}, {2u, 0x100u}, {0xFFFFFFFFu, 0x80000000u}, {0x100u, 0u}};
    for (const auto &f : flags) {
        // The expected value comes from a direct library call with the flags already reduced, for
        // example {2, 0x100} to 1 and 1, so no result code is fixed here. Both calls are arguments
        // of one comparison and may run in either order.
        EXPECT_EQ(CorvalinkApplyArdenhallVerifyCodeAdapt(0u, f.first, f.second),
                  CorvalinkApplyArdenhallVerifyCode(0u, f.first != 0u ? 1u : 0u, f.second != 0u ? 1u : 0u))
            << f.first << " " << f.second;
    }
}

}  // namespace
