/*
 * The screen snapshot: the media-control service renders a still picture of a display into
 * the screen's shared-memory snapshot queue; a short-lived thread "WaitSnap" takes it from there
 * and hands it to the application as event 33. The picture is copied into the event before the
 * buffer goes back to its pool, so the application never reads shared memory that was reused.
 */
#include <pthread.h>

#include <json/json.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "conference_family.h"
#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_os_queue.h"

namespace {

constexpr uint32_t kHeaderLen = 40u;
constexpr uint32_t kTries = 10u;
constexpr uint32_t kTryPauseMs = 100u;

struct SnapArg {
    uint32_t queue;
    uint32_t screen;
};

uint32_t HeaderWord(const uint8_t *header, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, header + offset, sizeof(v));
    return v;
}

/* Tells the application about one buffer of the queue and gives the buffer back. */
void Deliver(const SnapArg &arg, QueueBuffer *buf)
{
    PC_LOGI("receive snapshot, datalen %u, queueId %#x", buf != nullptr ? buf->len : 0u, arg.queue);
    if (buf == nullptr || buf->data == nullptr) {
        PC_LOGE("buffer is null");
    } else if (buf->len < kHeaderLen) {
        PC_LOGE("buffer len %u is shorter than %u", buf->len, kHeaderLen);
    } else {
        const uint8_t *header = buf->data;
        CorvalinkSnapshotInfo info;
        info.format = HeaderWord(header, 20u);
        info.width = HeaderWord(header, 4u);
        info.height = HeaderWord(header, 8u);
        info.dataLen = HeaderWord(header, 32u);
        info.data = header + kHeaderLen;
        /* The header's length is the service's word; the picture must lie inside the buffer. */
        if (info.dataLen > buf->len - kHeaderLen) {
            PC_LOGE("snapshot picture of %u bytes in a buffer of %u", info.dataLen, buf->len);
        } else {
            (void)ProjectionClientNotifySnapshotResult(arg.screen, &info);
        }
    }
    if (buf != nullptr) {
        (void)OsShmAdvancedMemFreeBuffer(buf);
    }
}

void *WaitSnap(void *p)
{
    if (p == nullptr) {
        PC_LOGE("arg is null");
        return nullptr;
    }
    std::unique_ptr<SnapArg> arg(static_cast<SnapArg *>(p));
    (void)pthread_setname_np(pthread_self(), "WaitSnap");
    for (uint32_t i = 0; i < kTries; ++i) {
        ProjectionClientFrameSleep(kTryPauseMs);
        QueueBuffer *buf = nullptr;
        const uint32_t n = OsShmAdvancedReadBulkQueue(arg->queue, 0u, &buf, 1u);
        PC_LOGI("try time: %d, readLen: %u", static_cast<int>(i), n);
        if (n == 1u) {
            Deliver(*arg, buf);
            return nullptr;
        }
        if (n != 0u) {
            return nullptr;
        }
    }
    PC_LOGE("snapshot timeout, try too many times to read buffer.");
    return nullptr;
}

}  // namespace

uint32_t ProjectionClientCapSnapshotScreen(uint32_t screen, uint32_t format, uint32_t width, uint32_t height)
{
    if (ProjectionClientGetAirBasicBlock() == nullptr) {
        PC_LOGE("pstAirBasic null");
        return 1u;
    }
    uint32_t stream = MEDIA_ID_NONE;
    uint32_t queue = MEDIA_ID_NONE;
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        stream = screen == 0u ? s.primaryDisplay : s.secondaryDisplay;
        queue = screen == 0u ? s.primarySnapshotQueue : s.secondarySnapshotQueue;
    });
    int ret = OsShmAdvancedActivateQueue(queue, 1u);
    if (ret != 0) {
        PC_LOGE("queue active error = %d", ret);
        return 0u;
    }
    Json::Value doc(Json::objectValue);
    doc["cmd"] = "snapshot";
    doc["snapshotQueueId"] = queue;
    doc["width"] = width;
    doc["height"] = height;
    doc["format"] = format;
    ret = VyraMediaStreamControl(stream, ConfCompactJson(doc).c_str());
    if (ret != 0) {
        PC_LOGE("stream %#x control failed! ret:%d", stream, ret);
        (void)ProjectionClientNotifySnapshotResult(screen, nullptr);
        return 1u;
    }
    PC_LOGI("ProjectionClientCapSnapshotScreen %d %#x succ", static_cast<int>(screen), queue);
    SnapArg *arg = new (std::nothrow) SnapArg{queue, screen};
    if (arg == nullptr) {
        PC_LOGE("malloc failed");
        return 1u;
    }
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, WaitSnap, arg);
    if (rc != 0) {
        PC_LOGE("Create waitSnapThread error!, ret %#x", static_cast<unsigned>(rc));
        delete arg;
        return 0u;
    }
    (void)pthread_detach(thread);
    return 0u;
}
