// The share on the real send road, as the road test and the latency benchmark run it: the shared
// Xvfb with the test pattern, the real media-control server with the real screen device, video and
// mouse codec, video and mouse stream and RTP channel plug-ins (the share microphone and the audio
// stream are the test module's), the real media-process service and the real video service booted
// with every task of its shipped start list; the library's share session with the keys the room
// device issued, and the share opened as the device's 21004 (1920x1080, 30 fps, 8192 kbit/s,
// Baseline) leaves it. Built on the road fixture (its kept lines and its service start).
#ifndef PROJTEST_SHARE_ROAD_FIXTURE_H
#define PROJTEST_SHARE_ROAD_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pattern_screen.h"
#include "room_peer.h"
#include "room_peer_rx.h"
#include "vyra_test_temp_dir.h"

namespace projtest {
namespace shareroad {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kKbps = 8192;
constexpr int kWaitMs = 60000;

// The tasks of the shipped start list of the video service.
const std::vector<std::string> &VideoTasks();

// The shared screen started and drawn once (stamp 0), its display the program's DISPLAY, and the
// test module giving only the audio rows.
void StartScreen(PatternScreen &screen);

// The keys the device issued (WEB_QueryAuthResult): the media key, IV and AAD of the run (GCM).
roompeer::AirKeys IssuedKeys();

// The device's 21004 for the run: H.264 (protocol 2), level code 85, Baseline (64), format 57,
// 30 fps, 8192 kbit/s, 1920x1080, the mouse present at 60 fps.
roompeer::Bytes DeviceEncoderSetting();

// The bus, the media-process service, the video service with every task, the media-control
// server with its plug-ins, and the client's answer 2 of the media service's start; the video
// service's lines join the road's report.
void StartServices(const vyra::test::TempDir &dir);

// The library's share session with the device at 127.0.0.1:devicePort, its issued keys, the
// encryption the device asked for (GCM) and the local RTP port from the service's range.
void StartSession(const roompeer::AirKeys &keys, uint16_t devicePort);

// Waits until the library lists the shared screen, connected. The screen device registers the
// screen unlinked and links it once the video service has reported the screen's picture, some
// time after the services' start (seconds on a busy machine); the library's list follows the
// device's plug event. A list read once at once may still hold the screen unlinked.
::testing::AssertionResult SharedScreenListed();

// The library's lines kept, the shared screen listed, the device's 21004 handed to the library
// as the control channel hands it on, and the share's media channel opened.
void OpenShare();

}  // namespace shareroad
}  // namespace projtest

#endif  // PROJTEST_SHARE_ROAD_FIXTURE_H
