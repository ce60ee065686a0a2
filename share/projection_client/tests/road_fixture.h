// What the road programs share: the projection library in front of the real media-control server
// (loading its plug-ins by name from the program's configuration folder) and the real
// media-process service on the program's bus, with the video service's place booted or scripted
// by the program. The server's, the service's, the cipher's and the library's lines are kept for
// a failure's report; the session the library runs has the ports of the run; the keys, the mirror
// and the BYOM camera are left as a session leaves them; and the RTP ports are probed as the
// service binds them.
#ifndef PROJTEST_ROAD_FIXTURE_H
#define PROJTEST_ROAD_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "projection_client_internal.h"
#include "session_records.h"
#include "room_peer_rx.h"
#include "vyra_test_temp_dir.h"

namespace projtest {
namespace road {

// ---- the lines of a run, kept for a failure's report ----

// Keeps one line (the first 200000 of a run; a longer run keeps no more).
void KeepLine(std::string line);
// The library's lines kept (prefixed "client ") from now on; off again with false.
void TapLibraryLines(bool on);
// Whether a line of the library kept so far holds part.
bool SawLibraryLine(const std::string &part);
// A report of the program's own printed after the kept lines (the video service's lines, the
// scripted engine's requests).
void AddToReport(void (*print)(FILE *to));
// The kept lines and the reports on a failure. With anyRunVariable set in the environment, those
// of any run as well: to stderr, or with toFile into the file the variable names.
void PrintLinesOnFailure(const char *anyRunVariable = nullptr, bool toFile = false);

// ---- the services ----

struct Services {
    // The server's plug-ins, in the order of its library list.
    std::vector<std::string> plugins;
    int waitMs = 30000;
    // Once the configuration folder (cfg) is set, before the server starts: the video service's
    // place (its boot or the scripted engine).
    std::function<void(const std::string &cfg)> video;
};

// The bus, the media-process service, the library list in dir/cfg, the video service's place and
// the server with its plug-ins, up to the client's answer 2 of the media service's start. The
// lines of the server, the service and the cipher are kept from the start.
void StartServices(const vyra::test::TempDir &dir, const Services &services);

// The library's share session (its media keys: key from 0x10, IV from 0x80, AAD from 0xA0) with
// the addresses and ports of the run, encryption on. localPort 0 leaves the session's own port
// (for a session that asks the service for one).
void StartSession(const char *localAddr, uint16_t localPort, const char *deviceAddr, uint16_t devicePort);

// ---- what a session leaves ----

// Air keys of counting bytes: the key from key0 (both slots alike), the IV from iv0, the AAD from
// aad0 (AES-256-GCM).
roompeer::AirKeys CountingKeys(uint8_t key0, uint8_t iv0, uint8_t aad0);
// The keys into a key block of the library (both key slots alike); the caller holds the control
// channel's lock.
void WriteKeyBlock(MediaKeyBlock &block, const roompeer::AirKeys &keys);

// The mirror as a 51003 leaves it: its own keys, the multiplex ids the device named (its RTP id
// of the session index and the video slot, the RTCP id beside it), the mirror's default decoder
// (H.264 High). The RTP multiplex id.
uint16_t OpenMirror(const roompeer::AirKeys &keys, uint8_t sessionIndex);

// What the device's BYOM open leaves for the camera: H.264 High 720p at 30 fps, 4096 kbit/s, FEC
// mode 0; stereo audio at 48 kHz.
constexpr uint32_t kByomCameraWidth = 1280u;
constexpr uint32_t kByomCameraHeight = 720u;
void WriteByomCameraCaps();

// Runs read on the server's task and returns once it has run there (the server's records are
// the task's own).
void OnServerTask(const std::function<void()> &read);
// The run state of a stream, read on the server's task (-1 without it).
int StreamState(uint32_t stream);
// Steps the device (a picture a step) until the stream runs (a decoder's stream runs once the
// video service has decoded its pictures); false when it did not within waitMs.
bool StepUntilRunning(uint32_t stream, const std::function<void()> &step, int waitMs);

// ---- the RTP ports ----

// An even port whose next one is free as well, both held on no address of the machine (a port
// held on another address would make the service's bind of it fail).
uint16_t FreePair();
// Whether a UDP socket of this program (the service runs in it) is bound to the port, on any
// address: the service's own binding, which no other program can fake or hide.
bool ProgramHoldsPort(uint16_t port);

}  // namespace road
}  // namespace projtest

#endif
