/*
 * Prepares both ends of a mirrored picture over loopback: one function boots the services, the
 * other only fills in sender and encoder settings and sends nothing itself. They share no state,
 * so the caller must supply the keys and port that the receiving stream uses.
 */
#include "mirror_picture_road.h"

#include <string>
#include <vector>

#include "road_fixture.h"
#include "video_service_boot.h"
#include "vyra_test_paths.h"

namespace projtest::mirrorpicture {

namespace {

const std::vector<std::string> kDecoderTasks = {"COMMON", "VCTL", "VIO",  "VCODEC", "VENCIMG", "VDECSTM",
                                                "VSPC",   "VSPS", "VSPR", "VLCM",   "VRMS",    "SWHV",
                                                "SWHV_TIMER"};

}  // namespace

void StartRoad(const vyra::test::TempDir &dir)
{
    projtest::road::Services services;
    services.plugins = {"libvyra_mediacontrol_init_module", "libvyra_mediacontrol_channels_rtp",
                        "libvyra_mediacontrol_codecs_video", "libvyra_mediacontrol_stream_video",
                        "libvyra_mediacontrol_device_screen"};
    // Captures nothing and reads a task list with static storage, so it does not depend on this
    // function's locals when it is called.
    services.video = [](const std::string &cfg) {
        projtest::realvideo::BootRoad(cfg, {kDecoderTasks, H264SD_PLUGIN, "", VLINK_LIBRARY});
    };
    projtest::road::StartServices(dir, services);
}

roompeer::PatternStreamer::Options DeviceOptions(const roompeer::AirKeys &keys, uint16_t port)
{
    roompeer::PatternStreamer::Options po;
    po.sender.address = "127.0.0.1";
    po.sender.port = port;
    // A loopback address other than the PC's, so the two ends differ by address as well as port.
    po.sender.localAddress = "127.0.0.9";
    po.sender.keys = keys;
    po.sender.index = kMuxIndex;
    po.sender.videoSlot = 1u;
    po.sender.videoPt = 127u;  // the mirror keys' air payload type
    po.encoder.width = kWidth;
    po.encoder.height = kHeight;
    po.encoder.fps = 30;
    po.encoder.profile = "baseline";
    // At 30 fps, 3000 frames put the next scheduled IDR 100 seconds after the first; a longer run
    // would meet another.
    po.encoder.gop = 3000;
    return po;
}

}  // namespace projtest::mirrorpicture
