// The virtual camera's entry points: opens and closes only record the wanted state and run on
// the "VirCamTask" looper, which brings each camera to its last wanted state one step at a time;
// frames run on the engine's thread and never wait for an open or a close.
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "osv_handler.h"
#include "vdm_managers.h"
#include "virtual_camera.h"
#include "vyra_video_adapt_common.h"

namespace {

// A machine whose camera driver needs one close and reopen after the first open.
constexpr const char *kReopenModel = "Dell Inc._Vostro_3420_0B6A";
constexpr uint32_t kReopenPauseMs = 500u;

// The looper and the callback record of the first open, made once under this lock (two
// threads opening first make one looper and keep one record).
std::mutex g_looperLock;
Handler *g_looper = nullptr;  // never destroyed by the runtime: stopped by the teardown
bool g_callbacksKept = false;
VdmRegisterFunctionParam g_callbacks{};

std::mutex g_statusLock;
std::map<uint32_t, bool> &g_target = *new std::map<uint32_t, bool>;
std::map<uint32_t, bool> &g_current = *new std::map<uint32_t, bool>;

std::mutex g_deviceLock;
bool g_reopenChecked = false;  // looper only

void VirtualCameraOpenSync(uint32_t id)
{
    std::lock_guard<std::mutex> dev(g_deviceLock);
    std::shared_ptr<VirtualCamera> cam = VirtualCamera::CreateInstanceByUnique(id);
    if (!cam) {
        VDM_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", "virCam");
        return;
    }
    VdmRegisterFunctionParam callbacks;
    {
        std::lock_guard<std::mutex> g(g_looperLock);
        callbacks = g_callbacks;
    }
    if (VirtualCamera::RegisterVdmCallback(callbacks) != 0) {
        VDM_LOG_ERR("failed to register vdm func[%u].", id);
        return;
    }
    if (cam->Open() != 0) {
        VDM_LOG_ERR("failed to open virtual camera[%u].", id);
    }
}

void VirtualCameraCloseSync(uint32_t id)
{
    std::lock_guard<std::mutex> dev(g_deviceLock);
    std::shared_ptr<VirtualCamera> cam = VirtualCamera::GetInstanceByUnique(id);
    if (!cam) {
        VDM_TRACE(JBXV_TRACE_ERROR, "%s is NULL!", "virCam");
        return;
    }
    if (cam->Close() != 0) {
        VDM_LOG_ERR("failed to close virtual camera[%u].", id);
        return;
    }
    cam.reset();
    if (VirtualCamera::DeleteInstanceByUnique(id) != 0) {
        VDM_LOG_ERR("failed to delete virtual camera[%u].", id);
    }
}

void VirtualCameraApplyStatus(uint32_t id)
{
    bool target = false;
    {
        std::lock_guard<std::mutex> g(g_statusLock);
        bool &cur = g_current[id];
        target = g_target[id];
        if (cur == target) {
            VDM_LOG_WARN("VirtualCamera curStatus[%d] is same with target!", cur ? 1 : 0);
            return;
        }
        // Applied whatever the step gives: a failed open still counts as open.
        cur = target;
    }
    if (!target) {
        VirtualCameraCloseSync(id);
        return;
    }
    VirtualCameraOpenSync(id);
    if (!g_reopenChecked) {
        g_reopenChecked = true;
        if (SysInfoManager::GetSystemString() == kReopenModel) {
            VdmSleepMs(kReopenPauseMs);
            VDM_LOG_INFO("Force to close and open again!");
            VirtualCameraCloseSync(id);
            VirtualCameraOpenSync(id);
        }
    }
}

void Post(uint32_t id)
{
    std::lock_guard<std::mutex> g(g_looperLock);
    if (g_looper != nullptr) {
        (void)g_looper->Post([id] { VirtualCameraApplyStatus(id); });
    }
}

}  // namespace

int VirtualCameraOpen(uint32_t id, VdmRegisterFunctionParam callbacks)
{
    {
        std::lock_guard<std::mutex> g(g_looperLock);
        if (!g_callbacksKept) {
            g_callbacks = callbacks;
            g_callbacksKept = true;
        }
        if (g_looper == nullptr) {
            g_looper = new Handler("VirCamTask");
        }
    }
    {
        std::lock_guard<std::mutex> g(g_statusLock);
        g_target[id] = true;
    }
    Post(id);
    return 0;
}

int VirtualCameraClose(uint32_t id)
{
    {
        std::lock_guard<std::mutex> g(g_statusLock);
        g_target[id] = false;
    }
    Post(id);  // before the first open there is no looper: only the target is kept
    return 0;
}

int VirtualCameraProcessFrame(uint32_t id, const void *data, uint32_t length)
{
    std::unique_lock<std::mutex> dev(g_deviceLock, std::try_to_lock);
    if (!dev.owns_lock()) {
        return 1;  // an open or a close runs: the frame is dropped
    }
    std::shared_ptr<VirtualCamera> cam = VirtualCamera::GetInstanceByUnique(id);
    if (!cam) {
        return 1;
    }
    if (cam->ProcessFrame(data, length) != 0) {
        VDM_LOG_ERR("VirCam[%u] fail to .", id);
        return 1;
    }
    return 0;
}

// Stops the looper after the steps it holds (the library's teardown and the tests).
void VirCamTaskStop()
{
    Handler *looper = nullptr;
    {
        std::lock_guard<std::mutex> g(g_looperLock);
        std::swap(looper, g_looper);
    }
    if (looper != nullptr) {
        looper->StopSafty(true);
        delete looper;
    }
}

void VirCamShutdown()
{
    VirCamTaskStop();
    VirCamCloseAll();
    std::lock_guard<std::mutex> g(g_statusLock);
    g_current.clear();
}

// Waits until the looper ran every step posted so far.
void VirCamSeamDrain()
{
    std::shared_ptr<std::promise<void>> done = std::make_shared<std::promise<void>>();
    std::future<void> f = done->get_future();
    {
        std::lock_guard<std::mutex> g(g_looperLock);
        if (g_looper == nullptr || !g_looper->Post([done] { done->set_value(); })) {
            return;
        }
    }
    f.wait();
}

void VirCamTaskSeamReset()
{
    VirCamShutdown();
    {
        std::lock_guard<std::mutex> g(g_looperLock);
        g_callbacksKept = false;
        g_callbacks = VdmRegisterFunctionParam{};
    }
    std::lock_guard<std::mutex> g(g_statusLock);
    g_target.clear();
    g_current.clear();
    g_reopenChecked = false;
}

__attribute__((destructor)) static void VirCamTaskTeardown()
{
    VirCamShutdown();
}
