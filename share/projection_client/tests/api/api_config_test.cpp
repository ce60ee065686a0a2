// The exports that read or write the configuration, and those that call other parts: results
// with and without an engine, and the fields they leave behind.
#include <cstring>
#include <functional>
#include <string>

#include "api_support.h"
#include "media_real_server.h"
#include "vyra_mediacontrol_client.h"

namespace projtest {
namespace {

// The program's media-control service is the real server with the test module.
const ::testing::Environment *const g_server =
    ::testing::AddGlobalTestEnvironment(new realmedia::Environment(PROJECTION_PROC_NAME));

using ApiConfig = ApiTest;

// The engine created while the service cannot tell the encoder's limits.
class ApiConfigWithoutEncoderLimits : public ApiTest {
protected:
    void SetUp() override
    {
        realmedia::SetEncoderCapabilityUnreadable();
        ApiTest::SetUp();
    }
    void TearDown() override
    {
        ApiTest::TearDown();
        realmedia::Script(nullptr, 0, 2222u);
    }
};

TEST_F(ApiConfigWithoutEncoderLimits, DefaultsAfterCreation)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    EXPECT_EQ(cfg->httpsConnectWaitMs, 9000u);
    EXPECT_STREQ(cfg->acAirCltVersion, "3.2");
    EXPECT_STREQ(cfg->acDeviceType, "Windows");
    EXPECT_STREQ(cfg->acDeviceTypeExt, "");
    EXPECT_EQ(cfg->verifyMode, 1u);
    EXPECT_EQ(cfg->hardEncoderMode, 1u);
    EXPECT_EQ(cfg->shareQuality, 1u);
    EXPECT_EQ(cfg->screenNum, 1u);
    EXPECT_EQ(cfg->displayScreen, 0u);
    // Without the encoder's limits they fall back to the hardware default and stay invalid, so
    // that the next update asks again.
    EXPECT_EQ(cfg->localVideoCaps.width, 3840u);
    EXPECT_EQ(cfg->localVideoCaps.height, 2160u);
    EXPECT_EQ(cfg->localVideoCaps.frameRate, 30u);
    EXPECT_EQ(cfg->localVideoCaps.valid, 0u);
    ProjectionClientGetGlbCfg()->hardEncoderMode = 0u;
    ProjectionClientUpdateLocalVideoCaps(0u);
    EXPECT_EQ(cfg->localVideoCaps.width, 1920u);
    EXPECT_EQ(cfg->localVideoCaps.height, 1080u);
    const struct {
        uint32_t variant;
        const char *text;
    } platforms[] = {{0, "Windows"}, {1, "Android Phone"}, {3, "Mac"},    {4, "iPhone"}, {6, "Windows"},
                     {8, "Win_SkyvaneKey"}, {10, "Win_SkyvaneKey"}, {11, "HUB"}, {2, "Windows"}, {99, "Windows"}};
    for (const auto &p : platforms) {
        EXPECT_STREQ(ProjectionClientPlatformDeviceType(p.variant), p.text) << p.variant;
    }
}

TEST_F(ApiConfig, SettersCheckAndStore)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    SharePolicy policy = {3u, 1u, 1u};
    EXPECT_EQ(CorvalinkSetPolicy(&policy), 18u);
    EXPECT_EQ(CorvalinkKeySetPolicyCfg(&policy), 18u);
    policy.quality = 2u;
    EXPECT_EQ(CorvalinkSetPolicy(&policy), 0u);
    EXPECT_EQ(cfg->shareQuality, 2u);
    EXPECT_EQ(cfg->audioSwitch, 1u);
    EXPECT_EQ(cfg->isCompatibility, 1u);
    policy = {0u, 0u, 0u};
    EXPECT_EQ(CorvalinkKeySetPolicyCfg(&policy), 0u);
    EXPECT_EQ(cfg->shareQuality, 0u);
    EXPECT_TRUE(SawLine("set audio switch 0"));
    EXPECT_EQ(CorvalinkSetPolicy(nullptr), 18u);
    EXPECT_EQ(CorvalinkKeySetPolicyCfg(nullptr), 18u);
    EXPECT_EQ(CorvalinkGetpolicy(nullptr), 18u);
    EXPECT_EQ(CorvalinkGetpolicy(&policy), 0u);

    CorvalinkAudioCapability audio;
    std::memset(audio.bytes, 0x5A, sizeof(audio.bytes));
    EXPECT_EQ(CorvalinkSetAudioCapability(&audio), 0u);
    EXPECT_EQ(std::memcmp(cfg->audioCapability, audio.bytes, 16), 0);
    EXPECT_EQ(CorvalinkSetAudioCapability(nullptr), 18u);

    const struct {
        CorvalinkVideoCapability cap;
        uint32_t ret;
    } video[] = {{{3u, 0, 5, 1u}, 0u}, {{4u, 0, 0, 0u}, 18u}, {{0u, -1, 0, 0u}, 18u},
                 {{0u, 0, -1, 0u}, 18u}, {{0u, 0, 0, 2u}, 18u}};
    for (const auto &v : video) {
        EXPECT_EQ(CorvalinkSetVideoCapability(&v.cap), v.ret) << v.cap.kind << " " << v.cap.flag;
    }
    EXPECT_EQ(std::memcmp(cfg->videoCapability, &video[0].cap, 16), 0);

    const uintptr_t wide = static_cast<uintptr_t>(0xFEDCBA9876543210ull);
    EXPECT_EQ(CorvalinkSetTransparentWindow(wide, 0u), 18u);
    EXPECT_EQ(CorvalinkSetTransparentWindow(wide, 1u), 0u);
    EXPECT_EQ(cfg->transparentWindow, wide);

    EXPECT_EQ(CorvalinkSetDeviceType(0u), 0u);
    EXPECT_EQ(CorvalinkSetDeviceType(1u), 18u);
    EXPECT_EQ(CorvalinkSetDeviceOSType(7u), 0u);
    EXPECT_EQ(cfg->devOSType, 7u);
    EXPECT_EQ(CorvalinkSetVideoCallback(1u), 0u);
    EXPECT_EQ(cfg->videoCallbackFlag, 1u);
    EXPECT_EQ(CorvalinkSetHardEncoder(0u), 0u);
    EXPECT_EQ(cfg->hardEncoderMode, 0u);

    CorvalinkScreenInfo screen = {{1u, 2u, 3u}};
    CorvalinkRealScreenInfo real = {0u, 1920u, 5u};
    ClearLines();
    EXPECT_EQ(CorvalinkSetScreenInfo(&screen, &real), 0u);
    EXPECT_TRUE(SawLine("RealScreen width invalid or height invalid!"));
    EXPECT_EQ(cfg->realScreenInfo.width, 1920u);
    EXPECT_EQ(cfg->screenInfo.words[2], 3u);
}

TEST_F(ApiConfig, DisplayScreenAndScreenCount)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    EXPECT_EQ(CorvalinkSetDisplayScreen(3u), 18u);
    EXPECT_TRUE(SawLine("screen param err 3"));
    EXPECT_EQ(CorvalinkSetDisplayScreen(2u), 0u);
    EXPECT_EQ(cfg->displayScreen, 2u);
    EXPECT_EQ(ProjectionClientGetDisplayScreenId(), 0u) << "one screen attached";
    ProjectionClientSetScreenNum(3u);
    EXPECT_EQ(ProjectionClientGetDisplayScreenId(), 2u);
    ProjectionClientSetScreenNum(1u);
    EXPECT_EQ(cfg->displayScreen, 0u);
    EXPECT_TRUE(SawLine("set screen num,num(1), screenId(0)"));

    CorvalinkStartSharingInfo share = {1u, static_cast<uintptr_t>(0xABCDEF0123456789ull), 2u};
    EXPECT_EQ(CorvalinkSetStartSharingInfo(&share), 0u);
    EXPECT_EQ(cfg->shareWindow, share.window);
    EXPECT_EQ(cfg->shareType, 1u);
    share.shareType = 0u;
    EXPECT_EQ(CorvalinkSetStartSharingInfo(&share), 0u);
    EXPECT_EQ(cfg->shareWindow, 0u);
    EXPECT_EQ(cfg->shareType, 0u);
    EXPECT_EQ(cfg->displayScreen, 2u);
    EXPECT_EQ(CorvalinkSetStartSharingInfo(nullptr), 18u);
}

TEST_F(ApiConfig, SystemInfoMapsDeviceTypes)
{
    const struct {
        const char *type;
        uint32_t api;
        uint32_t ret;
        const char *deviceType;
        const char *ext;
    } cases[] = {
        {"phone", 30u, 0u, "Android Phone", "lumo-phone"}, {"tablet", 1u, 0u, "Android Phone", "lumo-pad"},
        {"2in1", 19u, 0u, "Android Phone", "lumo-pc"},     {"2in1", 20u, 0u, "Windows", "lumo-pc"},
        {"watch", 20u, 1u, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        CorvalinkSystemInfo info;
        std::memset(&info, 0, sizeof(info));
        std::strcpy(info.deviceType, c.type);
        info.apiVersion = c.api;
        EXPECT_EQ(CorvalinkSetSystemInfo(&info), c.ret) << c.type << c.api;
        if (c.deviceType != nullptr) {
            EXPECT_STREQ(ProjectionClientGetGlbCfg()->acDeviceType, c.deviceType) << c.type << c.api;
            EXPECT_STREQ(ProjectionClientGetGlbCfg()->osDeviceTypeExt, c.ext) << c.type << c.api;
        }
    }
    EXPECT_TRUE(SawLine("deviceType[watch] not support"));
    EXPECT_EQ(CorvalinkSetSystemInfo(nullptr), 1u);
}

TEST_F(ApiConfig, TlsSettingsAndVersionText)
{
    CorvalinkTlsSettings tls;
    std::memset(&tls, 0, sizeof(tls));
    std::strcpy(tls.caDir, "/etc/corvalink/ca");
    tls.verifyMode = 4u;
    EXPECT_EQ(CorvalinkSetTls(&tls), 18u);
    tls.verifyMode = 0u;
    ClearLines();
    EXPECT_EQ(CorvalinkSetTls(&tls), 0u);
    EXPECT_STREQ(ProjectionClientGetGlbCfg()->caDir, "/etc/corvalink/ca");
    EXPECT_EQ(ProjectionClientGetGlbCfg()->verifyMode, 0u);
    EXPECT_TRUE(SawLine("device certificates are not verified (verify mode 0)"));
    EXPECT_EQ(CorvalinkSetTls(nullptr), 18u);

    char version[32];
    EXPECT_EQ(CorvalinkGetSdkVersion(version, sizeof(version)), 0u);
    EXPECT_STREQ(version, "CorvalinkSDK 5.1.0.1");
    EXPECT_EQ(CorvalinkGetSdkVersion(nullptr, 32u), 18u);
    char small[4];
    EXPECT_EQ(CorvalinkGetSdkVersion(small, sizeof(small)), 0u) << "a copy error is only logged";
}

TEST_F(ApiConfig, CallsIntoOtherParts)
{
    uint32_t status = 9;
    EXPECT_EQ(CorvalinkGetShareStatus(&status), 0u);
    EXPECT_EQ(status, 3u) << "no session with a device";
    EXPECT_EQ(CorvalinkGetShareStatus(nullptr), 1u);
    EXPECT_EQ(CorvalinkGetByomStatus(&status), 0u);
    EXPECT_EQ(CorvalinkGetByomStatus(nullptr), 1u);
    uint64_t conf = 0xFFFFFFFFFFFFFFFFull;
    EXPECT_EQ(CorvalinkGetConfStatus(&conf), 0u);
    EXPECT_EQ(conf, 0u);
    EXPECT_EQ(CorvalinkGetConfStatus(nullptr), 1u);
    char id[68];
    EXPECT_EQ(CorvalinkGetACTransmitID(id, sizeof(id)), 0u);
    EXPECT_STREQ(id, "");
    uint32_t hw = 7;
    EXPECT_EQ(CorvalinkGetIsSupportH264HW(&hw), 0u);
    EXPECT_EQ(hw, 0u);
    EXPECT_EQ(CorvalinkGetIsSupportH264HW(nullptr), 18u);
    EXPECT_EQ(CorvalinkGetIsSupportHardEncoder(), 0u);
    EXPECT_EQ(CorvalinkGetIsSupportMouseShape(), 0u);
    for (uint32_t shape : {1u, 254u, 256u}) {
        EXPECT_EQ(CorvalinkSetMouseShape(shape), 1u) << shape;
    }
    EXPECT_TRUE(SawLine("CorvalinkSetMouseShape fail:254"));
    EXPECT_EQ(CorvalinkGetNetworkMode(), 0u);
    EXPECT_EQ(CorvalinkCancelHandleCheckTlsFailed(), 0u);
    EXPECT_EQ(CorvalinkMirrorRequestIFrame(), 0u);
    EXPECT_EQ(CorvalinkMirrorRegitsterDataToKey(1u), 0u);
    EXPECT_TRUE(SawLine("[MIRROR] ProjectionMirrorRegitsterStatus success"));
    EXPECT_EQ(CorvalinkRegScreenDpiCallBack(nullptr), 1u);
    EXPECT_EQ(CorvalinkRegScreenDpiCallBack([](uint32_t) {}), 0u);
    const uint32_t ultra = CorvalinkIsSupportUltrasoundScan();
    EXPECT_TRUE(ultra == 0u || ultra == 1u);
    // Discover's checks guard the resolve too.
    EXPECT_EQ(CorvalinkResolveIP("", nullptr, 0), 18u);
    EXPECT_EQ(CorvalinkResolveIP("1234", nullptr, 70000), 18u);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(ApiConfig, AppInfoReachesFrameAndConfiguration)
{
    CorvalinkAppInfo info;
    std::memset(&info, 0, sizeof(info));
    std::memset(info.clientName, 'c', sizeof(info.clientName));  // no terminating zero
    std::strcpy(info.extraInfo, "extra");
    EXPECT_EQ(CorvalinkSetAppInfo(&info), 0u);
    EXPECT_EQ(std::string(ProjectionClientGetGlbMngr()->appInfo[0]), std::string(128, 'c'));
    EXPECT_EQ(std::string(ProjectionClientGetGlbCfg()->acAirCltName), std::string(128, 'c'));
    EXPECT_STREQ(ProjectionClientGetGlbMngr()->appInfo[1], "extra");
    EXPECT_EQ(CorvalinkSetAppInfo(nullptr), 18u);
}

struct NoEngineCase {
    std::string name;
    std::function<uint32_t()> call;
    uint32_t ret;
};

TEST(ApiWithoutEngine, ConfigurationExportsRefuseWithTheirCodes)
{
    ASSERT_EQ(ProjectionClientGetGlbCfg(), nullptr);
    static SharePolicy policy = {1u, 0u, 0u};
    static CorvalinkAudioCapability audio = {};
    static CorvalinkVideoCapability video = {0u, 0, 0, 0u};
    static CorvalinkTlsSettings tls = {};
    static CorvalinkStartSharingInfo share = {0u, 0u, 0u};
    static CorvalinkScreenInfo screen = {};
    static CorvalinkRealScreenInfo real = {1u, 1u, 1u};
    static CorvalinkSystemInfo sys = {"phone", 1u};
    static CorvalinkAppInfo app = {};
    const NoEngineCase cases[] = {
        {"policy", [] { return CorvalinkSetPolicy(&policy); }, 1u},
        {"key policy", [] { return CorvalinkKeySetPolicyCfg(&policy); }, 1u},
        {"audio", [] { return CorvalinkSetAudioCapability(&audio); }, 22u},
        {"video", [] { return CorvalinkSetVideoCapability(&video); }, 22u},
        {"window", [] { return CorvalinkSetTransparentWindow(1u, 1u); }, 22u},
        {"tls", [] { return CorvalinkSetTls(&tls); }, 18u},
        {"display", [] { return CorvalinkSetDisplayScreen(1u); }, 18u},
        {"sharing", [] { return CorvalinkSetStartSharingInfo(&share); }, 22u},
        {"screen", [] { return CorvalinkSetScreenInfo(&screen, &real); }, 1u},
        {"os type", [] { return CorvalinkSetDeviceOSType(1u); }, 1u},
        {"system", [] { return CorvalinkSetSystemInfo(&sys); }, 1u},
        {"video cb", [] { return CorvalinkSetVideoCallback(1u); }, 1u},
        {"audio cb", [] { return CorvalinkSetAudioCallback(nullptr); }, 1u},
        {"app info", [] { return CorvalinkSetAppInfo(&app); }, 18u},
        {"conf status", [] {
             uint64_t v = 0;
             return CorvalinkGetConfStatus(&v);
         }, 1u},
        {"byom status", [] {
             uint32_t v = 0;
             return CorvalinkGetByomStatus(&v);
         }, 1u},
        {"transmit id", [] {
             char b[8];
             return CorvalinkGetACTransmitID(b, sizeof(b));
         }, 1u},
        {"h264 hw", [] {
             uint32_t v = 0;
             return CorvalinkGetIsSupportH264HW(&v);
         }, 1u},
    };
    for (const NoEngineCase &c : cases) {
        EXPECT_EQ(c.call(), c.ret) << c.name;
    }
}

}  // namespace
}  // namespace projtest
