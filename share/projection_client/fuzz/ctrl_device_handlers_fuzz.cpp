// Device messages through the control channel's real receive path with the library's own
// handlers registered (as a connected session has them): the JSON bodies (cast-client pages,
// trust answers, BYOM answers and notices, permission values, capabilities), the binary records
// (conference records, version information, the encoder settings of a submit answer), the mirror
// session's answers, releases, trust notices and key updates, and the compact messages. The first byte picks the projection state, the second whether the share's
// submit went out; then either a raw device stream follows, or a list of messages that the
// target frames itself: [table index][length, 2 bytes][body].
//
// What must hold besides "no crash, no exception": the statuses and flags stay among their
// values, no trust timer is started by a device message, and the cast-client list never holds
// more records than a posted list can carry.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "conference_family.h"
#include "ctrl_frame.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "session_records.h"

namespace {

#define FUZZ_CHECK(cond)                                                          \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                         \
        }                                                                         \
    } while (0)

void Quiet(uint32_t, const char *, uint32_t, const char *) {}
void NoEvents(uint32_t, uint32_t, uint32_t, void *) {}

using Bytes = std::vector<uint8_t>;

void PutBe16(Bytes &b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v & 0xff));
}

void PutBe32(Bytes &b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(uint8_t((v >> shift) & 0xff));
    }
}

// One data-form message in its outer frame.
Bytes Framed(uint16_t id, const uint8_t *body, size_t len)
{
    Bytes block;
    block.insert(block.end(), {'d', 'd', 'd', 'd'});
    PutBe16(block, id);
    PutBe16(block, 0);
    PutBe32(block, uint32_t(len));
    block.insert(block.end(), body, body + len);
    Bytes frame = {'[', '0', '7', ']'};
    const uint32_t n = uint32_t(block.size());
    for (int shift = 0; shift <= 24; shift += 8) {
        frame.push_back(uint8_t((n >> shift) & 0xff));
    }
    frame.insert(frame.end(), block.begin(), block.end());
    return frame;
}

void Receive(ProjectionClientTcpGlbMngr *m, CtrlFrameReassembly *rx, const uint8_t *data, size_t len)
{
    CtrlFrameSessionFlags flags{&m->shareDataSubmitted, &m->heartMissCount, &m->heartAcked};
    const uint32_t ret = CtrlFrameReceive(rx, flags, data, uint32_t(len));
    FUZZ_CHECK(ret == CTRL_RECV_OK || ret == CTRL_RECV_PROTOCOL_LOST);
}

void CheckSession(ProjectionClientTcpGlbMngr *m)
{
    FUZZ_CHECK(m->trust.byomTrustStatus.load() <= CONF_TRUST_REFUSED);
    FUZZ_CHECK(m->trust.mirrorTrustStatus.load() <= CONF_TRUST_REFUSED);
    FUZZ_CHECK(m->trust.trustBusyCmd.load() <= CONF_TRUST_CMD_MIRROR);
    FUZZ_CHECK(!ProjectionClientTrustTimerRunningForTest());
    FUZZ_CHECK((m->byom.flags.load() & ~7u) == 0u);
    FUZZ_CHECK(m->mirrorKeyBlock.index == -1 || m->mirrorKeyBlock.index == 0);
    FUZZ_CHECK(m->castNotice.load() <= 1u && m->isMirrorAuthed.load() <= 1u && m->isProjectionAuthed.load() <= 1u);
    CastClientList *list = ProjectionClientTcpCastList();
    FUZZ_CHECK(list != nullptr);
    std::lock_guard<std::mutex> guard(list->lock);
    FUZZ_CHECK(list->clients.size() <= ProjectionClientCastListRecordsMax());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        if (ProjectionClientTcpInit() != 0u) {
            return false;
        }
        // An application is there: the mirror session's answers go their whole way.
        CorvalinkAppInfo app;
        std::memset(&app, 0, sizeof(app));
        if (ProjectionClientSeamInitFrame(&app, NoEvents) != 0u || ProjectionClientCfgInit() != 0u) {
            return false;
        }
        ProjectionClientGetGlbCfg()->byomMediaCapFlag = 1u;
        ProjectionClientByomSeamSetUsable(1);
        ProjectionClientGetTcpClientGlbMngr()->byomCallbackRegistered.store(true);
        std::memcpy(ProjectionClientGetTcpClientGlbMngr()->devCap.deviceSn, "SN-FUZZ", 8);
        return true;
    }();
    FUZZ_CHECK(ready);
    if (size < 3) {
        return 0;
    }
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    SetAirStatus(data[0] % 8u);
    m->submitSent.store(data[1] & 1u);
    m->shareDataSubmitted.store((data[1] >> 1) & 1u);
    const bool raw = (data[2] & 1u) != 0u;
    data += 3;
    size -= 3;
    CtrlFrameReassembly rx{};
    if (raw) {
        Receive(m, &rx, data, size);
    } else {
        while (size >= 3) {
            const uint16_t id = CtrlFrameTableIds()[data[0] % kCtrlDeviceHandlerCount];
            size_t len = size_t(data[1]) << 8 | data[2];
            data += 3;
            size -= 3;
            len = len < size ? len : size;
            const Bytes frame = Framed(id, data, len);
            Receive(m, &rx, frame.data(), frame.size());
            data += len;
            size -= len;
        }
    }
    CheckSession(m);
    return 0;
}
