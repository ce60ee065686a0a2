/*
 * Builds a screen share from a test X display to a device on the loopback network, with the real
 * media plug-ins and the software H.264 encoder. The display is started and exported through
 * DISPLAY, the services come up, the session is prepared, and then the share is opened. The
 * session step leaves addresses, ports and the key block in the library's global managers, and the
 * opening step takes its handle and conference state from there. The steps stop at a fatal
 * assertion, which returns from the helper alone, so a caller has to check for a fatal failure
 * before the next step.
 */
#include "share_road_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "projection_client_monitor.h"
#include "projection_client_transportadapt.h"
#include "road_fixture.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "share_session_setup.h"
#include "video_service_boot.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"

namespace projtest {
namespace shareroad {
namespace {

// The PC's address on the loopback network, this process's own. The media service binds the
// share's local port (2222-2231) for reuse, so two programs sharing from one address at once
// would take each other's datagrams on that port.
std::string LocalAddress()
{
    const unsigned pid = static_cast<unsigned>(getpid());
    return "127." + std::to_string(1u + (pid >> 8u) % 254u) + "." + std::to_string(pid & 0xffu) + ".1";
}

}  // namespace

const std::vector<std::string> &VideoTasks()
{
    static const std::vector<std::string> tasks = {"COMMON", "VCTL", "VIO",  "VCODEC", "VENCIMG",    "VDECSTM",
                                                   "VMOUSE", "VIMG", "VDM",  "VSPC",   "VSPS",       "VSPR",
                                                   "VLCM",   "VRMS", "SWHV", "SWHV_TIMER", "VLKSYNC", "VCAP"};
    return tasks;
}

void StartScreen(PatternScreen &screen)
{
    ASSERT_TRUE(screen.Start()) << "Xvfb with MIT-SHM and DAMAGE";
    // The display's name is asked for after Start has succeeded, and has to be in the environment
    // before anything opens the default display.
    ASSERT_EQ(setenv("DISPLAY", screen.Display().c_str(), 1), 0);
    screen.Draw(0u);
}

// Key, iv and aad are computed from the index alone, so each call returns the same bytes and both
// ends of a test can use them without an exchange.
roompeer::AirKeys IssuedKeys()
{
    roompeer::AirKeys k;
    k.cipher = roompeer::kAirGcm;
    for (int i = 0; i < 32; ++i) {
        k.key.push_back(uint8_t(0x5A ^ (i * 7)));
    }
    for (int i = 0; i < 16; ++i) {
        k.iv.push_back(uint8_t(0x21 + i * 3));
        k.aad.push_back(uint8_t(0xC3 - i));
    }
    return k;
}

// The encoder record as the device would send it. Size, rate and bandwidth come from the fixture's
// shared constants, so a change there reaches the share's setting too.
roompeer::Bytes DeviceEncoderSetting()
{
    roompeer::EncoderSetting s;
    s.proto = 2u;
    s.level = 85u;
    s.profile = 64u;
    s.format = 57u;
    s.fps = kFps;
    s.bw = kKbps;
    s.w = kWidth;
    s.h = kHeight;
    s.fr = kFps;
    s.extension.clear();
    return roompeer::EncoderRecord(s);
}

void StartServices(const vyra::test::TempDir &dir)
{
    road::Services services;
    // The real plug-ins of the share's picture and pointer; the road runs without the audio
    // service, so the share opens without its sound.
    services.plugins = {"libvyra_mediacontrol_init_module",   "libvyra_mediacontrol_device_screen",
                        "libvyra_mediacontrol_codecs_video",  "libvyra_mediacontrol_codecs_mouse",
                        "libvyra_mediacontrol_stream_video",  "libvyra_mediacontrol_stream_mouse",
                        "libvyra_mediacontrol_channels_rtp"};
    services.waitMs = kWaitMs;
    // The service's codec list: the software H.264 encoder.
    services.video = [](const std::string &cfg) {
        realvideo::BootRoad(cfg, {VideoTasks(), "", H264SE_LIBRARY, VLINK_LIBRARY});
    };
    // Added before the services start, so that a report on a failed start can already print these
    // lines.
    road::AddToReport(realvideo::PrintLines);
    road::StartServices(dir, services);
}

void StartSession(const roompeer::AirKeys &keys, uint16_t devicePort)
{
    ASSERT_EQ(ProjectionClientCfgInit(), 0u);
    ASSERT_EQ(ProjectionClientHttpsInit(), 0u);
    ASSERT_EQ(ProjectionClientTcpInit(), 0u);
    ASSERT_EQ(ProjectionClientInitMediaService(), 0u);
    uint32_t id = 0u;
    StartShareSession(&id);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    // No audio service runs on this road, so sound is switched off before the share opens.
    ProjectionClientGetGlbCfg()->audioSwitch = 0u;
    {
        HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
        // The lock covers the address texts and the device's port together, and is released at the
        // end of the block, before the request for a local port.
        std::lock_guard<std::mutex> guard(h->textLock);
        std::snprintf(h->localAddr, sizeof(h->localAddr), "%s", LocalAddress().c_str());
        std::snprintf(h->connectAddr.addrText, sizeof(h->connectAddr.addrText), "%s", "127.0.0.1");
        h->remoteRtpPort = devicePort;
    }
    // As the connect does: the local RTP port from the media-control service's range.
    ASSERT_EQ(ProjectionClientRequestLocalRtpPort(), 0u);
    {
        HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
        std::lock_guard<std::mutex> guard(h->textLock);
        // The range is ten ports, both ends included.
        EXPECT_GE(h->localRtpPort, 2222u);
        EXPECT_LE(h->localRtpPort, 2231u);
    }
    {
        std::lock_guard<std::mutex> lock(ProjectionClientCtrlChannelLock());
        road::WriteKeyBlock(ProjectionClientGetTcpClientGlbMngr()->mediaKeyBlock, keys);
    }
    // Encryption is turned on after the key block is filled, so it is not in force with a block
    // still unset.
    ProjectionClientSetEncryptFlag(1u);
}

::testing::AssertionResult SharedScreenListed()
{
    ScreenInfoManager::GetInstance().Refresh();
    // Exactly one screen is waited for; a second one would fail the check just as an empty list
    // does.
    if (vyra::test::WaitFor([] { return ScreenInfoManager::GetInstance().CopyScreenList().size() == 1u; }, kWaitMs)) {
        return ::testing::AssertionSuccess();
    }
    const std::vector<ScreenRecord> all = ScreenInfoManager::GetInstance().GetScreenList();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    // The count is read again here, so it can differ from the last one polled if a screen appeared
    // in between. The full list follows to show screens that are known but not connected.
    r << "the library lists " << ScreenInfoManager::GetInstance().CopyScreenList().size()
      << " connected screens after " << kWaitMs << " ms, of " << all.size() << ":";
    for (const ScreenRecord &s : all) {
        r << " [screen " << s.screenId << " link " << s.linkState << " " << s.width << "x" << s.height
          << "]";
    }
    return r;
}

void OpenShare()
{
    road::TapLibraryLines(true);
    ASSERT_TRUE(SharedScreenListed());
    const roompeer::Bytes setting = DeviceEncoderSetting();
    uint32_t ask20007 = 1u;
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    // The device's encoder setting is handed over before the channel opens, and both calls get the
    // same conference state.
    ASSERT_EQ(ProjectionClientSetMediaCapsParams(reinterpret_cast<const uint8_t *>(setting.data()), &ask20007,
                                                 m->confState),
              0u);
    ASSERT_EQ(ProjectionClientOpenMediaChannel(m->mediaHandle.load(), m->confState), 0u);
}

}  // namespace shareroad
}  // namespace projtest
