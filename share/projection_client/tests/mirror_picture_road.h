// The mirrored picture's road on the booted video service, as the picture test and the mirror
// latency benchmark run it: the services with the software H.264 decoder in the video service's
// codec list, and the room device that sends its test pattern to the PC's port.
#ifndef PROJTEST_MIRROR_PICTURE_ROAD_H
#define PROJTEST_MIRROR_PICTURE_ROAD_H

#include <cstdint>

#include "room_peer_run.h"
#include "vyra_test_temp_dir.h"

namespace projtest::mirrorpicture {

constexpr int kWidth = 1280;  // the device's picture
constexpr int kHeight = 720;
// The session index of the multiplex ids the device names in its 51003 (the mirror's default
// decoder, H.264 High, covers the device's Baseline).
constexpr uint8_t kMuxIndex = 5u;

// The bus, the media-process service, the video service with the software decoder plug-in in its
// codec list (main control, the input/output logic, the codec, stream, remote-stream and switch
// tasks), and the server with its plug-ins.
void StartRoad(const vyra::test::TempDir &dir);

// The device's pattern (libx264 Baseline, 1280x720, 30 fps) sent under keys to the PC's port, as
// a room device mirrors its screen: one IDR at the start rather than one a second, whose pictures
// the low-delay rate control starves of bits.
roompeer::PatternStreamer::Options DeviceOptions(const roompeer::AirKeys &keys, uint16_t port);

}  // namespace projtest::mirrorpicture

#endif  // PROJTEST_MIRROR_PICTURE_ROAD_H
