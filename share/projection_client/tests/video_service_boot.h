// The real video service inside a projection test program: the service's own task main started
// on a thread of the program from a start list of its main control "VCTL", with the shipped video
// files. The program's bus carries its tasks beside the media-control server and client, so the
// server's video client reaches the real main control and its answers (video capability, the
// encoder and decoder capabilities).
#ifndef PROJECTION_VIDEO_SERVICE_BOOT_H
#define PROJECTION_VIDEO_SERVICE_BOOT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace projtest {
namespace realvideo {

// Writes the service's files into cfgRoot/video (cfgRoot is the configuration folder the program
// has set already) with a start list of the given tasks (main control among them), starts the
// service and returns once its main control runs its loop. The bus of the program must be up.
void Boot(const std::string &cfgRoot, const std::vector<std::string> &tasks = {"VCTL"});

// The video service of a road program: its codec list with the H.264 libraries given (a decoder
// plug-in, an encoder library), its capture graph library loaded first from where the build put
// it, and its lines kept from now on (see PrintLines); then booted as Boot does.
struct RoadVideo {
    std::vector<std::string> tasks;
    std::string decoder;
    std::string encoder;
    std::string vlink;
};
void BootRoad(const std::string &cfgRoot, const RoadVideo &video);

// The lines the service wrote since BootRoad, each behind "video ".
void PrintLines(FILE *to);

// After the program's bus was destroyed (which ends every task loop and the service's task
// main): waits for the service's thread and for its main control to have given back its buffers.
void Join();

// The first byte of what the main control answers a video capability query of type, asked by a
// request of the test's own on the bus (not through the server's client); 0xFF when no answer came.
uint8_t AskCapability(uint32_t type);

// Posts the notice a task of the service posts to main control once the background resources
// are ready (main control answers query type 0 with 1 from then on, for the rest of the program).
void PostBackgroundReady();

}  // namespace realvideo
}  // namespace projtest

#endif
