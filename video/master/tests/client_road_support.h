// The program of the client's stream road: main control VCTL and the codec tasks VCODEC, VENCIMG
// and VDECSTM booted from a start list with the libavcodec test plug-in in the codec list, the
// real video client initialised in the same program with its notification function registered,
// and test tasks only in the places of the switch SWHV, the stream-processing tasks VSPC and VSPS
// and the capture graph (VIO). What the capture graph and the render graph are handed back, the
// codec tasks' clock, and the small tools of the road's checks.
#ifndef VIDEO_MASTER_CLIENT_ROAD_SUPPORT_H
#define VIDEO_MASTER_CLIENT_ROAD_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "main_ctrl_fixture.h"
#include "road_support.h"

namespace client_road {

using video_master_road::Bytes;
using video_master_road::Got;

// The test tasks of the program.
extern const video_master_road::TestTask kTestTasks[4];

// Boots the program once (the program's end takes it down again); whether it is up.
void BootOnce();
bool Booted();

// A synchronous request to VCTL as the client of this program sends it.
main_ctrl_test::NorthReply Request(uint32_t id, uint32_t p1, uint32_t p2 = 0u, const void *body = nullptr,
                                   uint32_t len = 0u);
// VCTL has handled everything sent to it before: a request it answers comes through behind it.
void VctlBarrier();

// A function of the plug-in the codec list loaded (null when it has none of the name).
void *PluginSymbol(const char *name);
template <typename F>
F PluginFn(const char *name)
{
    return reinterpret_cast<F>(PluginSymbol(name));
}

// The codec tasks' clock (ms): it stands still unless moved on.
void InstallCodecClock();
void RemoveCodecClock();
void AdvanceCodecClock(uint32_t ms);

// How often the capture graph was given each picture back; forgotten by ClearReleases.
int Releases(const void *picture);
// What the render graph was handed: the decoded pictures' sizes.
std::vector<std::pair<uint32_t, uint32_t>> Sunk();
// The encoder reports the input/output logic's registered feedback received.
uint32_t EncInfoReports();
// The feedback of the decoder stream's own function (set in its record by the test).
void DecFeedback(uintptr_t req, uintptr_t handle, uint32_t msgId, void *data);
std::vector<uint32_t> DecFeedbackIds();
// The first notification of the id the client's function received (generous bound), or false.
bool WaitNotice(uint32_t id, Bytes *body);
// Forgets releases, pictures, decoder feedback and notifications.
void ClearRecords();

// The messages of one id a test task received, in order.
std::vector<Got> OfId(uint32_t task, uint16_t id);
// The 32-bit word at a word index of the bytes (0 past their end).
uint32_t WordAt(const Bytes &b, size_t word);
// The NAL units of an Annex B stream without their start codes (of three or four bytes).
std::vector<Bytes> Units(const Bytes &d);
// One picture of a moving pattern, planar 4:2:0.
Bytes Picture(uint32_t w, uint32_t h, int n);

// The client's share queue of a stream, made as the engine makes it; the video service attaches
// when the client hands it over. Gone with the object.
class ShareQueue {
public:
    ShareQueue();
    ~ShareQueue();
    ShareQueue(const ShareQueue &) = delete;
    ShareQueue &operator=(const ShareQueue &) = delete;
    uint32_t id() const
    {
        return id_;
    }

private:
    bool up_ = false;
    uint32_t id_ = 0u;
};

}  // namespace client_road

#endif
