/*
 * The start and end of the media service: the media block, the connection to the media-control
 * service (retried every 200 ms for 10 s), the display streams of the listed screens, the
 * frame-adjust tables of this computer and the BYOM media block.
 */
#include <openssl/crypto.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include <json/json.h>

#include "byom_streams.h"
#include "corvalink_device_json.h"
#include "mirror_cast.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_desktop_adapter.h"
#include "projection_client_internal.h"
#include "projection_client_media_event.h"
#include "projection_client_monitor.h"
#include "session_links.h"
#include "session_values.h"
#include "share_records.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_os_queue.h"

namespace {

constexpr int kMediaInitialized = 2;
constexpr uint32_t kRetryPauseMs = 200u;
constexpr uint32_t kRetryBudgetMs = 10000u;
/* The transfer device's document, the snapshot queues' depth and this client's module name. */
constexpr uint32_t MEDIA_DEVICE_TRANSFER = 0x1140000u;
constexpr uint32_t kTransferInfoLen = 2048u;
constexpr uint32_t kSnapshotQueueDepth = 10u;
constexpr char kSnapshotModule[] = "DpClient";
/* The size class of a snapshot queue's buffers: 512 KiB, which hold the thumbnail the settings
 * ask for (384 x 216 pixels of four bytes, 331,776 bytes) behind its 40-byte header. The 2560-byte
 * buffers of class 1 held no picture at all, so every thumbnail failed. */
constexpr uint32_t kSnapshotSizeClass = 9u;
/* The answer of a start whose registering thread could not be started. */
constexpr int kRegistrarNotStarted = -1;

std::atomic<bool> g_refuseRegistrarThread{false};

std::mutex g_byomLock;
ByomBasic *g_byomBasic = nullptr;

uint32_t AllocByomBasic(void)
{
    std::lock_guard<std::mutex> guard(g_byomLock);
    if (g_byomBasic == nullptr) {
        g_byomBasic = new (std::nothrow) ByomBasic();
        if (g_byomBasic == nullptr) {
            PC_LOGE("BYOM block malloc failed!");
            return 1u;
        }
    }
    ByomBasic &b = *g_byomBasic;
    b.size = static_cast<uint32_t>(sizeof(ByomBasic));
    PC_LOGI("air BYOM block mem size:%u", b.size);
    b.video.protocolClass = 1u;
    b.video.protocolCode = 0u;
    b.video.codecWord = 2u;
    b.video.payloadType = 127u;
    b.video.streamId = MEDIA_ID_NONE;
    b.video.deviceId = MEDIA_ID_NONE;
    b.audio.streamId = MEDIA_ID_NONE;
    b.audio.deviceId = MEDIA_ID_NONE;
    b.virtualCameraStreamId = MEDIA_ID_NONE;
    /* Until an open names the device's parameters the camera stream is configured with the
     * default BYOM receive parameters. */
    ByomRecvParams defaults{};
    CapsLoadByomDefaults(&defaults);
    ByomStoreCapsParam(defaults, b);
    PC_LOGI("[BYOM] Byom block init done.");
    return 0u;
}

/* The media-control client keeps one event callback per registering thread and never forgets
 * one: a library started again on another thread would have every event handled twice. So every
 * start registers from one thread that lives as long as the process. It is started by the first
 * start that needs it; a thread the system refuses is a failed try of that start, logged, and
 * the next try asks for it again. */
class Registrar {
public:
    static Registrar &Get()
    {
        static Registrar *r = new Registrar;  // its thread outlives every caller
        return *r;
    }
    int Initialize()
    {
        std::unique_lock<std::mutex> lock(mu_);
        if (!started_) {
            try {
                if (g_refuseRegistrarThread.load()) {
                    throw std::system_error(EAGAIN, std::generic_category(), "refused for the test");
                }
                std::thread([this] { Run(); }).detach();
                started_ = true;
            } catch (const std::system_error &e) {
                PC_LOGE("media event registrar thread not started: %s", e.what());
                return kRegistrarNotStarted;
            }
        }
        const uint64_t ticket = ++asked_;
        wake_.notify_all();
        done_.wait(lock, [&] { return answered_ >= ticket; });
        return result_;
    }

private:
    Registrar() = default;
    void Run()
    {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            wake_.wait(lock, [&] { return asked_ > answered_; });
            lock.unlock();
            const int ret = VyraMediaInitialize(ProjectionClientMediaEventCallBack);
            lock.lock();
            result_ = ret;
            ++answered_;
            done_.notify_all();
        }
    }
    std::mutex mu_;
    std::condition_variable wake_;
    std::condition_variable done_;
    bool started_ = false;
    uint64_t asked_ = 0;
    uint64_t answered_ = 0;
    int result_ = 0;
};

/* Display streams of the listed screens: type 0 the primary, type 1 the secondary. */
void CreateDisplayStreams(void)
{
    ScreenInfoManager &screens = ScreenInfoManager::GetInstance();
    std::lock_guard<std::recursive_mutex> guard(screens.Lock());
    for (const ScreenRecord &screen : screens.GetScreenList()) {
        PC_LOGI("info.screenType = %d", static_cast<int>(screen.screenId));
        if (screen.screenId > 1u) {
            continue;
        }
        uint32_t id = MEDIA_ID_NONE;
        const int ret = VyraMediaCreateStreamFromDeviceId(screen.deviceId, MEDIA_STREAM_DISPLAY, &id);
        uint32_t primary = MEDIA_ID_NONE;
        uint32_t secondary = MEDIA_ID_NONE;
        ProjectionClientWithShareStreams([&](ShareStreamState &s) {
            if (ret == 0) {
                (screen.screenId == 0u ? s.primaryDisplay : s.secondaryDisplay) = id;
            }
            primary = s.primaryDisplay;
            secondary = s.secondaryDisplay;
        });
        PC_LOGI("create stream from devId %#x ret %d primary %#x secondary %#x", screen.deviceId, ret, primary,
                secondary);
    }
}

/* The display streams of the listed screens go with the media service's stop: the service keeps a
 * stream until it is freed, so each new start would otherwise leave two more behind it. */
void FreeDisplayStreams(void)
{
    uint32_t ids[2] = {MEDIA_ID_NONE, MEDIA_ID_NONE};
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        ids[0] = s.primaryDisplay;
        ids[1] = s.secondaryDisplay;
        s.primaryDisplay = MEDIA_ID_NONE;
        s.secondaryDisplay = MEDIA_ID_NONE;
    });
    for (uint32_t id : ids) {
        if (id != MEDIA_ID_NONE) {
            PC_LOGI("free display stream %#x ret %d", id, VyraMediaFreeStream(id));
        }
    }
}

/* The shared-memory server the media-control service names in its transfer device's document. */
bool ShmServerName(std::string *name)
{
    std::unique_ptr<char[]> text(new (std::nothrow) char[kTransferInfoLen]());
    if (text == nullptr || VyraMediaGetDevicesInfo(MEDIA_DEVICE_TRANSFER, text.get(), kTransferInfoLen) != 0) {
        PC_LOGE("get serverNameParam failed!");
        return false;
    }
    const size_t len = strnlen(text.get(), kTransferInfoLen);
    Json::Value root;
    const corvalink::DeviceJsonStatus parsed = corvalink::DeviceJsonParseObject(text.get(), len, &root);
    if (parsed != corvalink::DeviceJsonStatus::kOk) {
        PC_LOGE("parse json failed, %s %s", text.get(), corvalink::DeviceJsonStatusName(parsed));
        return false;
    }
    if (!corvalink::DeviceJsonGetString(root, "typeName", name) || name->empty()) {
        PC_LOGE("Get server name failed!");
        return false;
    }
    return true;
}

/* One snapshot queue of the service's map, attached for this client; MEDIA_ID_NONE on failure. */
uint32_t CreateSnapshotQueue(void)
{
    OsShmQueueDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.sizeClass = kSnapshotSizeClass;
    desc.count = kSnapshotQueueDepth;
    uint32_t id = MEDIA_ID_NONE;
    int ret = OsShmAdvancedBuffCreateQueue(&desc, &id);
    if (ret != 0) {
        PC_LOGE("queue create error = %d", ret);
        return MEDIA_ID_NONE;
    }
    ret = OsShmAdvancedInitQueue(id, kSnapshotModule);
    if (ret != 0) {
        PC_LOGE("OsShmAdvancedInitQueue error = %d, shmQueueId id %#x", ret, id);
        return MEDIA_ID_NONE;
    }
    return id;
}

/* The snapshot queues are best-effort: a start-up without them goes on. */
void CreateSnapshotQueues(void)
{
    std::string name;
    if (!ShmServerName(&name)) {
        PC_LOGE("GetShmServerName failed!");
        return;
    }
    const int ret = OsShmAdvancedQueueClientInit(name.c_str());
    PC_LOGI("OsShmAdvancedQueueClientInit %s ret = %d", name.c_str(), ret);
    const uint32_t primary = CreateSnapshotQueue();
    if (primary == MEDIA_ID_NONE) {
        PC_LOGE("creat primary queue failed");
        return;
    }
    const uint32_t secondary = CreateSnapshotQueue();
    if (secondary == MEDIA_ID_NONE) {
        PC_LOGE("creat secondary queue failed");
    }
    ProjectionClientWithShareStreams([&](ShareStreamState &s) {
        s.primarySnapshotQueue = primary;
        s.secondarySnapshotQueue = secondary;
    });
    if (secondary != MEDIA_ID_NONE) {
        PC_LOGI("OsShmAdvancedBuffCreateQueue primary id %#x secondary id %#x", primary, secondary);
    }
}

}  // namespace

uint32_t ProjectionClientWithVirtualCameraStream(const std::function<uint32_t(uint32_t &streamId)> &work)
{
    std::lock_guard<std::mutex> guard(g_byomLock);
    if (g_byomBasic == nullptr) {
        PC_LOGE("[BYOM] byomBasic null");
        return 1u;
    }
    return work(g_byomBasic->virtualCameraStreamId);
}

uint32_t ProjectionClientStopAndFreeVirtualCameraStream(void)
{
    return ProjectionClientWithVirtualCameraStream([](uint32_t &id) {
        if (id == MEDIA_ID_NONE) {
            return 0u;
        }
        const int stopped = VyraMediaStopStream(id);
        const int freed = VyraMediaFreeStream(id);
        PC_LOGI("free virtual stream %#x ret %d", id, freed != 0 ? freed : stopped);
        id = MEDIA_ID_NONE;
        return stopped == 0 && freed == 0 ? 0u : 1u;
    });
}

bool ProjectionClientWithByomBlock(const std::function<void(ByomBasic &)> &fn)
{
    std::lock_guard<std::mutex> guard(g_byomLock);
    if (g_byomBasic == nullptr) {
        return false;
    }
    fn(*g_byomBasic);
    return true;
}

void *ProjectionClientGetByomBasicBlock(void)
{
    std::lock_guard<std::mutex> guard(g_byomLock);
    return g_byomBasic;
}

void ProjectionClientSeamRefuseRegistrarThread(bool refuse)
{
    g_refuseRegistrarThread.store(refuse);
}

uint32_t ProjectionClientInitMediaService(void)
{
    (void)ProjectionClientInitMedia();
    ProjectionClientResetMediaDefaults();
    PC_LOGI("before VyraMediaInitialize!");
    uint32_t waited = 0u;
    int ret = Registrar::Get().Initialize();
    while (ret != kMediaInitialized) {
        PC_LOGE("VyraMediaInitialize failed:%#x, total wait %u ms.", static_cast<uint32_t>(ret), waited);
        ProjectionClientFrameSleep(kRetryPauseMs);
        waited += kRetryPauseMs;
        if (waited >= kRetryBudgetMs) {
            PC_LOGE("VyraMediaInitialize exceed max retry time %u return.", kRetryBudgetMs / kRetryPauseMs);
            return 1u;
        }
        ret = Registrar::Get().Initialize();
    }
    PC_LOGI("VyraMediaInitialize :%#x.", static_cast<uint32_t>(ret));
    PC_LOGI("VyraMediaInitialize succeed ret:%#x.", static_cast<uint32_t>(ret));
    PC_LOGI("air ctrl block mem size:%u", ProjectionClientAirBasicSize());
    ProjectionClientUpdateLocalVideoCaps(0u);
    ProjectionClientResetMediaDefaults();
    PC_LOGI("stVideoParams.uiScrFormat = CORVALINK_BYOM_SCR_FORMAT");
    ProjectionClientResetShareStreams();
    CreateDisplayStreams();
    CreateSnapshotQueues();
    uint32_t bytes = 0u;
    const FrameAdjustRow *rows = ProjectionClientFrameAdjustTableFor(IsSoftHighCpu(), ProjectionClientSupports4K(), &bytes);
    (void)ProjectionClientSetFrameAdjustTables(rows, bytes);
    if (AllocByomBasic() != 0u) {
        return 1u;
    }
    /* Without the mirror block the library runs on; only mirroring fails. */
    (void)MirrorCastBlockInit();
    PC_LOGI("end ProjectionClientInitMediaService");
    return 0u;
}

void ProjectionClientUninitMediaService(void)
{
    PC_LOGI("start %s", "ProjectionClientUninitMediaService");
    FreeDisplayStreams();
    MirrorCastBlockFree();
    ProjectionClientFreeMedia();
    std::lock_guard<std::mutex> guard(g_byomLock);
    if (g_byomBasic != nullptr) {
        OPENSSL_cleanse(g_byomBasic, sizeof(*g_byomBasic));
        delete g_byomBasic;
        g_byomBasic = nullptr;
    }
}
