// The media-process service's request task on a thread of a benchmark program, over a queue map
// the program made as the media-control side, with a user holding a send and a receive stream and
// kBurst packets of kPacket bytes for each side; the receive stream hands out pool packets as the
// video receive path would from its jitter buffer.
#ifndef MP_BENCH_SERVICE_H
#define MP_BENCH_SERVICE_H

#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "frame/mp_frame.h"
#include "rtp_pool.h"
#include "stream/strm_channel.h"
#include "stream/strm_model.h"
#include "vyra_mediaprocess_client.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_os_queue.h"
#include "vyra_rtp.h"
#include "vyra_test_shm.h"

namespace mpbench {

constexpr uint32_t kBurst = 64;
constexpr uint32_t kPacket = 1200;
constexpr uint32_t kSend = 0x10100;
constexpr uint32_t kRecv = 0x10200;

inline uint32_t ReadHook(uint32_t, void *bufs, uint32_t max)
{
    auto **out = static_cast<QueueBuffer **>(bufs);
    uint32_t n = 0;
    for (; n < max; ++n) {
        out[n] = RtpApiAllocBuffer();
        if (out[n] == nullptr) {
            break;
        }
        std::memset(out[n]->data, 0, 12);
        out[n]->data[0] = 0x80;
        out[n]->data[3] = static_cast<uint8_t>(n + 1);
        out[n]->len = kPacket;
    }
    return n;
}

class BenchService {
public:
    explicit BenchService(std::string prefix) : prefix_(std::move(prefix))
    {
        MediaProcessSetWaitForTest(NoWait);
        if (OsMsgInit(MEDIAPROCESS_PROC_NAME) != 0 || MediaSrvInitTimer() != 0) {
            return;
        }
        map = OsShmAdvancedQueueServerInit(prefix_.c_str());
        if (map == nullptr) {
            return;
        }
        task_ = std::thread([] { (void)MediaProcessMsgTask(nullptr); });
        // The request task registers on its thread; the first request waits for it.
        for (int i = 0; i < 1000 && VyraMediaProcessInitialize(0, map, NoNotice) != 0; ++i) {
            usleep(1000);
        }
        uint32_t pool = 0;
        if (VyraMediaProcessBuffCreateQueue(0, &pool, 1024) != 0 || VyraMediaProcessInitUser(0, &user) != 0 ||
            VyraMediaProcessAddStrmToUser(user, kSend) != 0 || VyraMediaProcessAddStrmToUser(user, kRecv) != 0) {
            return;
        }
        StreamCreateRtpChannel(kSend);
        StrmGetChannel(kRecv)->readHook = ReadHook;
        for (uint32_t i = 0; i < kBurst; ++i) {
            src[i] = RtpApiAllocBuffer();
            dst[i] = RtpApiAllocBuffer();
            if (src[i] == nullptr || dst[i] == nullptr) {
                return;
            }
            std::memset(src[i]->data, 0, kPacket);
            src[i]->data[0] = 0x80;
            src[i]->len = kPacket;
        }
        ok = true;
    }
    ~BenchService()
    {
        (void)OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_CLIENT_TASK_NAME);
        (void)OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_TASK_NAME);
        if (task_.joinable()) {
            task_.join();
        }
        for (uint32_t i = 0; i < kBurst; ++i) {
            (void)RtpApiFreeBuffer(src[i]);
            (void)RtpApiFreeBuffer(dst[i]);
        }
        StrmResetForTest();
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(prefix_);
        (void)OsMsgUninit();
    }
    BenchService(const BenchService &) = delete;
    BenchService &operator=(const BenchService &) = delete;

    bool ok = false;
    const char *map = nullptr;
    uint32_t user = 0;
    QueueBuffer *src[kBurst] = {};
    QueueBuffer *dst[kBurst] = {};

private:
    static void NoWait() {}
    static void NoNotice(uint32_t, uint32_t, void *) {}
    std::string prefix_;
    std::thread task_;
};

}  // namespace mpbench

#endif
