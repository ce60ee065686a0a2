#include "virtual_display.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

#include "screen_manager.h"
#include "vdm_managers.h"
#include "vyra_video_adapt_common.h"
#include "vyra_vdev.h"
#include "vyra_vdisplay.h"

// The library's export surface keeps these flags; nothing in the system reads them.
uint8_t g_isHasTypecDisplay = 0;
uint8_t g_isHasVirtualDisplay = 0;
uint8_t g_isNeedCheckDp = 0;
const char16_t *g_interfaceGuid = u"{37B735FB-CEE3-42F4-9131-CAC91A3C1E5C}";

namespace {

constexpr const char *kDisplayName = "VyraDisplay(App)";
constexpr uint32_t kDisplayId = 2u;
constexpr uint32_t kTermTypeCamera = 201u;
constexpr uint32_t kOpenTimeoutMs = 3000u;

int PlatformCreate()
{
    return VyraVdisplayCreate(kDisplayName);
}

int PlatformDestroy()
{
    return VyraVdisplayDestroy();
}

std::mutex g_opsLock;
VdmVirtualDisplayOps g_ops{PlatformCreate, PlatformDestroy};
std::atomic<uint32_t> g_timeoutMs{kOpenTimeoutMs};

VdmVirtualDisplayOps Ops()
{
    std::lock_guard<std::mutex> g(g_opsLock);
    return g_ops;
}

std::mutex g_instanceLock;
VideoVdm::VirtualDisplayManager *g_instance = nullptr;

bool IsAdmin()
{
    return VdmIsAdmin();
}

// One request of a user who is not an administrator to the virtual-device service: 0 when it
// answered success.
int ServiceRequest(const char *what, int (*call)(int32_t *))
{
    int32_t result = 0;
    int rc = call(&result);
    if (rc == VYRA_VDEV_ERR_SERVICE || rc == VYRA_VDEV_ERR_PEER || rc == VYRA_VDEV_ERR_PARAM) {
        VDM_LOG_ERR("virtual display CoCreateInstance failed! errno [0x%x][%s]", static_cast<unsigned>(rc),
                    VyraVdevStrError(rc));
        return 1;
    }
    if (rc != VYRA_VDEV_OK) {
        VDM_LOG_ERR("%s, ret [0x%x][%s]", what, static_cast<unsigned>(rc), VyraVdevStrError(rc));
        return 1;
    }
    if (result != 0) {
        VDM_LOG_ERR("%s, ret [0x%x][%s]", what, static_cast<unsigned>(result), "refused by the service");
        return 1;
    }
    VDM_LOG_INFO("%s success", what);
    return 0;
}

int ServiceCreate(int32_t *result)
{
    return VyraVdevCreateVirtualDisplay(kDisplayName, result);
}

}  // namespace

extern "C" {

// The path of a user who is not an administrator: the virtual-device service makes and removes
// the screen on the user's behalf.
int CreateVirtualDisplayNormal(void)
{
    VDM_LOG_INFO("normal user create virtual display");
    return ServiceRequest("CreateVirtualDisplayNormal", ServiceCreate);
}

int DestroyVirtualDisplayNormal(void)
{
    VDM_LOG_INFO("normal user destroy virtual display");
    return ServiceRequest("DestroyVirtualDisplayNormal", VyraVdevDestroyVirtualDisplay);
}

bool IsSupportVirtualDisplay(void)
{
    VDM_LOG_INFO("is support Virtual Display %d", 1);
    return true;
}

bool isInstallVirtualDisplayDriver(void)
{
    bool installed = VyraVdisplaySupported() == 1;
    if (installed) {
        VDM_LOG_DEBUG("the driver is installed");
    }
    return installed;
}

bool IsHasTypecDisplay(void)
{
    VDM_LOG_DEBUG("EnumDisplayDevices failed, index %u", 0u);
    return g_isHasTypecDisplay != 0u;
}

void DisableDpDisplay(void)
{
    g_isNeedCheckDp = 0u;
}

int OperateVirtualDisplay(unsigned long code)
{
    int rc = 1;
    if (code == VDM_VIRTUAL_DISPLAY_CREATE) {
        rc = Ops().create();
    } else if (code == VDM_VIRTUAL_DISPLAY_DESTROY) {
        rc = Ops().destroy();
    }
    if (rc == 0) {
        VDM_LOG_INFO("DeviceIoControl success: %d", 0);
        return 0;
    }
    VDM_LOG_ERR("DeviceIoControl error: %d", rc);
    return 1;
}

int GetVirtualDisplayId(void)
{
    return static_cast<int>(kDisplayId);
}

int GetRealVirtualDisplayId(void)
{
    return static_cast<int>(kDisplayId);
}

int CreateVirtualDisplay(void)
{
    g_isNeedCheckDp = 1u;
    if (!IsAdmin()) {
        return CreateVirtualDisplayNormal();
    }
    int rc = OperateVirtualDisplay(VDM_VIRTUAL_DISPLAY_CREATE);
    g_isHasVirtualDisplay = 1u;
    if (rc != 0) {
        (void)CreateVirtualDisplayNormal();
    }
    // The screen manager reports what really exists, whatever the fallback gave.
    return 0;
}

int DestroyVirtualDisplay(void)
{
    if (IsAdmin()) {
        g_isHasVirtualDisplay = 0u;
        if (OperateVirtualDisplay(VDM_VIRTUAL_DISPLAY_DESTROY) == 0) {
            return 0;
        }
    }
    return DestroyVirtualDisplayNormal();
}

}  // extern "C"

bool VdmVirtualDisplayDriverInstalled()
{
    return isInstallVirtualDisplayDriver();
}

namespace VideoVdm {

VirtualDisplayManager *VirtualDisplayManager::GetInstance()
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (g_instance == nullptr) {
        g_instance = new VirtualDisplayManager();
    }
    return g_instance;
}

VirtualDisplayManager::~VirtualDisplayManager()
{
    Shutdown();
}

int VirtualDisplayManager::Init(const VdmRegisterFunctionParam &callbacks)
{
    if (!IsSupportVirtualDisplay() || static_cast<uint32_t>(CommGetTermType()) == kTermTypeCamera) {
        supported_.store(false);
        VDM_LOG_INFO("Not support Virtual Display");
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(opLock_);
        callbacks_ = callbacks;
    }
    supported_.store(true);
    if (VdmVirtualDisplayDriverInstalled()) {
        VDM_LOG_INFO("the driver is installed");
        (void)callbacks.viPortPlug(VDM_VI_PORT_VIRTUAL_DISPLAY, VDM_VI_DEVICE_SCREEN, "", "", true);
    } else {
        VDM_LOG_INFO("the driver is not installed");
        (void)callbacks.viPortOut(VDM_VI_PORT_VIRTUAL_DISPLAY);
    }
    return 0;
}

int VirtualDisplayManager::OpenVirtualDisplay()
{
    if (!supported_.load()) {
        return 0;
    }
    std::lock_guard<std::mutex> op(opLock_);
    VDM_LOG_INFO("OpenVirtualDisplay Enter");
    if (opened_) {
        VDM_LOG_WARN("VirtualDisplay has been open!");
        return 0;
    }
    if (load_ != nullptr) {
        std::lock_guard<std::mutex> g(load_->lock);
        if (!load_->done) {
            VDM_LOG_ERR("load thread is not finish!");
            return 1;
        }
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    std::shared_ptr<Load> load = std::make_shared<Load>();
    load_ = load;
    worker_ = std::thread([load] {
        int rc = CreateVirtualDisplay();
        std::lock_guard<std::mutex> w(load->lock);
        if (rc == 0 && load->abandoned) {
            // The opener gave up: a screen made this late is removed again.
            (void)DestroyVirtualDisplay();
            rc = 1;
        }
        load->outcome = rc;
        load->done = true;
        load->signal.notify_all();
    });
    std::unique_lock<std::mutex> g(load->lock);
    bool finished =
        load->signal.wait_for(g, std::chrono::milliseconds(g_timeoutMs.load()), [&load] { return load->done; });
    load->abandoned = true;
    if (!finished) {
        VDM_LOG_ERR("OpenVirtualDisplay timeout!");
        g.unlock();
        worker_.detach();
        return 1;
    }
    const int outcome = load->outcome;
    g.unlock();
    worker_.join();
    if (outcome == 0) {
        opened_ = true;
        VDM_LOG_INFO("OpenVirtualDisplay Success!");
    } else {
        VDM_LOG_ERR("OpenVirtualDisplay Failed!");
    }
    ScreenManager::GetInstance()->ListenVirtualDisplay(static_cast<int>(kDisplayId), true);
    return outcome;
}

int VirtualDisplayManager::CloseVirtualDisplay()
{
    if (!supported_.load()) {
        return 0;
    }
    std::lock_guard<std::mutex> op(opLock_);
    VDM_LOG_INFO("CloseVirtualDisplay Enter");
    if (!opened_) {
        VDM_LOG_WARN("VirtualDisplay has been close!");
        return 0;
    }
    if (load_ != nullptr) {
        std::lock_guard<std::mutex> g(load_->lock);
        if (!load_->done) {
            VDM_LOG_ERR("load thread is not finish!");
            return 1;
        }
    }
    (void)DestroyVirtualDisplay();
    opened_ = false;
    ScreenManager::GetInstance()->ListenVirtualDisplay(0, false);
    return 0;
}

uint32_t VirtualDisplayManager::GetId()
{
    std::lock_guard<std::mutex> op(opLock_);
    return opened_ ? kDisplayId : 0u;
}

void VirtualDisplayManager::Shutdown()
{
    std::lock_guard<std::mutex> op(opLock_);
    if (opened_) {
        (void)DestroyVirtualDisplay();
        opened_ = false;
    }
    // A detached worker of a timed-out open finishes on its own and undoes its screen; one that
    // was kept is joined here.
    if (worker_.joinable()) {
        worker_.join();
    }
}

}  // namespace VideoVdm

int VdmVirtualDisplayInit(VdmRegisterFunctionParam param)
{
    return VideoVdm::VirtualDisplayManager::GetInstance()->Init(param);
}

int VdmVirtualDisplayOpen()
{
    return VideoVdm::VirtualDisplayManager::GetInstance()->OpenVirtualDisplay();
}

int VdmVirtualDisplayClose()
{
    return VideoVdm::VirtualDisplayManager::GetInstance()->CloseVirtualDisplay();
}

uint32_t VdmVirtualDisplayGetId()
{
    return VideoVdm::VirtualDisplayManager::GetInstance()->GetId();
}

VdmVirtualDisplayOps VdmVirtualDisplaySeamSetOps(VdmVirtualDisplayOps ops)
{
    std::lock_guard<std::mutex> g(g_opsLock);
    VdmVirtualDisplayOps old = g_ops;
    g_ops = ops.create != nullptr ? ops : VdmVirtualDisplayOps{PlatformCreate, PlatformDestroy};
    return old;
}

uint32_t VdmVirtualDisplaySeamSetTimeout(uint32_t ms)
{
    return g_timeoutMs.exchange(ms != 0u ? ms : kOpenTimeoutMs);
}

void VdmVirtualDisplaySeamReset()
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (g_instance != nullptr) {
        delete g_instance;
        g_instance = nullptr;
    }
}

__attribute__((destructor)) static void VdmVirtualDisplayTeardown()
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (g_instance != nullptr) {
        g_instance->Shutdown();
    }
}
