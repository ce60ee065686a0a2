// Received video datagrams through a stream layer's receive channel with the video processing's
// hooks as it sets them (VidInitProcChannel): the loss list of the repair requests
// (VidRtpCreateNackList), the FEC record after sorting, and the read of the engine
// (MediaProcessReadRtpBuffer, through VidReceiveRTPBufferFromJitterBuffer and the FEC judge).
// The first input byte chooses the repair mode (NACK or ARQ), the protection (none, SEC3,
// SEC6) and the codec; then records follow as in the RTP receive target: an operation byte, a
// 16-bit length and that many bytes: 0 a datagram, 1 a tick of the bytes' microseconds, 2 a read
// of the engine, 3 a clock step of the bytes' milliseconds. Every input ends with the channel's
// instance destroyed and every buffer it held back in the pool.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "fuzz_rtp_pool.h"
#include "fuzz_rtp_records.h"
#include "rtp_com_internal.h"
#include "rtp_util.h"
#include "stream/strm_model.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_lock.h"
#include "vyra_rtp.h"
#include "vyra_vidproc.h"

namespace {

OsMutex g_lock;
StrmSession *g_session = nullptr;
StrmChannel *g_channel = nullptr;
const uint32_t kStrmNo = MediaProcessMakeStrmNo(MEDIAPROCESS_MEDIA_VIDEO, MEDIAPROCESS_DIR_RECV, 0);

void Violated(const char *what)
{
    std::fprintf(stderr, "video receive: %s\n", what);
    std::abort();
}

void Setup()
{
    if (!FuzzRtpPoolStart("fzvr", 512) || RtpInit() != 0 || StrmGlobalInit() != 0) {
        Violated("no pool, registry or stream records");
    }
    (void)OsMutexInitRecursive(&g_lock);
    RtpUtilSetClockForTest(FuzzRtpClock);
    uint32_t userId = 0;
    if (StreamInitStrmUser(0, &userId) != 0) {
        Violated("no stream user");
    }
    g_session = StrmAllocSession(StrmGetUser(userId), MEDIAPROCESS_MEDIA_VIDEO);
    g_channel = g_session != nullptr ? StrmAllocChannel(g_session, kStrmNo) : nullptr;
    if (g_channel == nullptr) {
        Violated("no channel");
    }
    g_channel->enabled = 1;
    std::atexit(RtpComResetForTest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size < 1 || size > 65536) {
        return 0;
    }
    const uint32_t before = FuzzRtpOutstanding();
    const uint8_t options = data[0];
    uint32_t rtp = 0;
    if (RtpCreateInstance(g_session, &g_lock, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &rtp, 0x10200, 0) != 0) {
        Violated("no instance");
    }
    {
        StrmLock guard;
        g_channel->rtpInstance = rtp;
    }
    (void)RtpConfigCache(rtp, (options & 1u) != 0 ? RTP_CACHE_ARQ : RTP_CACHE_NACK);
    static const uint32_t kProtection[4] = {0u, VID_SEC3, VID_SEC6, 2u};
    VidCfgParam cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.strmNo = kStrmNo;
    cfg.proto = (options & 8u) != 0 ? VID_PROTO_H265 : VID_PROTO_H264;
    cfg.payload = 96;
    cfg.jbms = 200;
    cfg.sample = 90000;
    cfg.nack = (options & 1u) == 0 ? 1u : 0u;
    cfg.arq = (options & 1u) != 0 ? 1u : 0u;
    cfg.antiloss = kProtection[(options >> 1) & 3u];
    if (VidInitProcChannel(kStrmNo) != 0 || VidConfigureParam(&cfg) != 0) {
        Violated("the video processing refused its channel");
    }
    FuzzRtpWalkRecords(data, size, 1, [rtp](uint8_t code, const uint8_t *bytes, uint32_t len) {
        const uint8_t op = code % 4u;
        if (op == 0) {
            FuzzRtpRecvDatagram(rtp, bytes, len);
        } else if (op == 1) {
            RtpTransportTick(rtp, FuzzRtpWord(bytes, len) % 3000000u);
        } else if (op == 2) {
            // The engine copies what it reads into buffers of the caller's.
            QueueBuffer *bufs[16];
            uint32_t room = 0;
            while (room < 16 && (bufs[room] = RtpApiAllocBuffer()) != nullptr) {
                ++room;
            }
            if (MediaProcessReadRtpBuffer(kStrmNo, bufs, room) > room) {
                Violated("more packets read than asked for");
            }
            for (uint32_t k = 0; k < room; ++k) {
                (void)RtpApiFreeBuffer(bufs[k]);
            }
        } else {
            FuzzRtpNowUs() += FuzzRtpWord(bytes, len) % 5000u * 1000;
        }
    });
    (void)VidProcDeleteChannel(kStrmNo);
    {
        StrmLock guard;
        g_channel->rtpInstance = 0;
        g_channel->readHook = nullptr;
        g_channel->recvRecoveryHook = nullptr;
        g_channel->afterSortHook = nullptr;
    }
    RtpDestoryInstance(&rtp);
    if (FuzzRtpOutstanding() != before) {
        Violated("buffers kept after the instance ended");
    }
    return 0;
}
