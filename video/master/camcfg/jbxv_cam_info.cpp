// What the service knows of each camera port and the events that change it: the camera
// information from the configuration service, controller names, versions reported to device
// management, the capability record, the move speed and port name; the plug and pixel events
// of task VDM and the camera initialisation that runs on a thread of its own per plug-in.
//
// The tables are written from task VDM, the initialisation threads and the main control: each
// has its own mutex, held only around the table operation (never while the device manager is
// called or a thread sleeps).
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "jbxv_cam_config.h"
#include "jbxv_cam_internal.h"
#include "main_ctrl_internal.h"
#include "video_config_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "video_service_internal.h"
#include "vyra_om_devm_client.h"
#include "vyra_video_buffer.h"
#include "vyra_video_cam_state.h"
#include "vyra_video_debug_log.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vdm.h"

namespace {

constexpr uint32_t kUsbCameraPortType = 6u;
constexpr uint32_t kCameraClass = 1u;
constexpr uint32_t kMaxCtrl = 5u;
// Smallest buffer VyraVideoQueryCtrlIdName accepts, and the most it writes, terminator included.
constexpr uint32_t kCtrlNameCapacity = 64u;
constexpr uint32_t kPixelInfoLen = 24u;
// Attempts per initialisation. Each failed attempt is followed by a two second sleep, so five
// failures add about ten seconds to the time of the calls themselves.
constexpr uint32_t kPlugInTries = 5u;
constexpr uint32_t kTerminalTypeNoWait = 100u;
// Longest stretch a camera thread sleeps before it looks at the stop flag again.
constexpr uint32_t kSleepSliceMs = 100u;
constexpr uint32_t kVideoFormatParam = 23u;
// The eight parameters the inner camera's readiness compares.
constexpr uint32_t kReadyParams[] = {1u, 6u, 9u, 16u, 19u, 20u, 21u, 22u};

std::mutex g_nameLock;
// Controller id to name, filled by VyraVideoGetCtrlIdNameMap. VyraVideoRmCamVersion needs it
// because it is given an id and no port.
std::map<int32_t, std::string> g_camCtrlIdName;
std::mutex g_versionLock;
// Controller id to the version device management currently holds for it. An entry is added only
// after a successful add and erased only after a successful remove, so its presence means there is
// something to withdraw.
std::map<int32_t, std::string> g_omCamVersions;
// Port names and move speeds: one lock.
std::mutex g_portLock;
std::string g_camPortName[VIDEO_CAM_PORT_NUM];
uint32_t g_camCtrMvSpeed[VIDEO_CAM_PORT_NUM];
std::mutex g_capLock;
uint8_t g_cameraCapability[VIDEO_CAM_PORT_NUM][VIDEO_CAM_CAPABILITY_LEN];
// Serialises the store, push and read-back of the inner camera, so that two waiting threads don't
// mix their comparisons.
std::mutex g_innerCamLock;

// The initialisation threads: counted, so that a stop can wait for them.
std::mutex g_threadLock;
std::condition_variable g_threadCond;
// Guarded by g_threadLock. It is raised before a thread is created and lowered as the thread's
// last step, or by the starter when creation fails.
uint32_t g_threadCount = 0u;
// Atomic because sleeping threads poll it without the lock. It is written under g_threadLock,
// which ties it to the count.
std::atomic<bool> g_stop{false};

// At unload (process exit) the initialisation threads are stopped before the tables above are
// destroyed: defined after them, this is destroyed first.
struct StopInitThreadsAtUnload {
    StopInitThreadsAtUnload() = default;
    StopInitThreadsAtUnload(const StopInitThreadsAtUnload &) = delete;
    StopInitThreadsAtUnload &operator=(const StopInitThreadsAtUnload &) = delete;
    // Waits at most three seconds, so a thread stuck in a long call can't hold up the exit without
    // limit.
    ~StopInitThreadsAtUnload()
    {
        (void)VyraVideoCamInitThreadsStop(3000u);
    }
};
const StopInitThreadsAtUnload g_stopAtUnload;

// Builds keys such as "Mediactrl.Vi.viport3.camType" for port 3 and field camType. False when the
// key would not fit, so a truncated key is never looked up.
bool PortKey(char (&key)[VYRA_OM_CONFIG_KEY_LEN], uint32_t viPort, const char *field)
{
    int n = std::snprintf(key, sizeof key, "%s%u.%s", "Mediactrl.Vi.viport", viPort, field);
    return n > 0 && static_cast<size_t>(n) < sizeof key;
}

// The controllers main control holds for a port (at most the first five).
struct Ctrl {
    int32_t id;
    std::string name;
};
// Returns copies, so callers keep no pointer into main control's record. A port without a record
// gives an empty list and class 0; cameraClass may be null when the caller doesn't need it.
std::vector<Ctrl> PortControllers(uint32_t viPort, uint32_t *cameraClass)
{
    std::vector<Ctrl> out;
    const VideoInPortRecord *rec = VideoInPortRecordAt(viPort);
    if (rec == nullptr) {
        if (cameraClass != nullptr) {
            *cameraClass = 0u;
        }
        return out;
    }
    if (cameraClass != nullptr) {
        *cameraClass = rec->info.cameraDeviceType;
    }
    // The reported count is capped before it is used as an index: a record claiming 8 controllers
    // yields the first 5.
    const uint32_t n = std::min<uint32_t>(rec->info.camCtrlPortNum, kMaxCtrl);
    for (uint32_t i = 0; i < n; ++i) {
        const VyraVideoCamCtrlPortCap &c = rec->info.camCtrlPortCap[i];
        // strnlen bounds the read to the field, so a name that fills it without a terminator is
        // still copied correctly.
        out.push_back({static_cast<int32_t>(c.portId), std::string(c.portName, strnlen(c.portName, sizeof c.portName))});
    }
    return out;
}

// Looks the controller up among those of the camera's own port. The same id listed under another
// port only is not found, and name is then left as it was.
bool FindController(const VideoCamInfo &info, std::string *name)
{
    for (const Ctrl &c : PortControllers(info.viPort, nullptr)) {
        if (c.id == static_cast<int32_t>(info.camCtrlId)) {
            *name = c.name;
            return true;
        }
    }
    return false;
}

void SetTypeText(VideoCamInfo *info, const std::string &type)
{
    std::snprintf(info->camType, sizeof info->camType, "%s", type.c_str());
}

// Takes the configured speed to the camera. When the speed can't be read nothing is sent and the
// last one stays in force.
void ApplyMoveSpeed(const VideoCamInfo &info)
{
    uint32_t speed = 0u;
    if (VideoConfigGetCamMvSpeed(info.viPort, &speed) == 0) {
        int ret = VyraVideoSetCamSpeed(info.viPort, speed);
        VM_LOG_INFO("VyraVideoSetCamSpeed finish, viPort[%u] mvSpeed[%u]] result[%d]", info.viPort, speed, ret);
    }
}

// Heap argument of one thread. Ownership passes to the thread once it has started; until then
// StartPlugInThread must free it.
struct PlugArg {
    uint32_t viPort;
};

// The argument is freed first, so no later path can leak it. A stop that came between creation and
// this point skips the camera work, but the count is still lowered.
void *PlugInThread(void *arg)
{
    auto *a = static_cast<PlugArg *>(arg);
    const uint32_t port = a->viPort;
    delete a;
    if (!g_stop.load()) {
        (void)VyraVideoCamPlugInInit(port);
    }
    std::lock_guard<std::mutex> g(g_threadLock);
    --g_threadCount;
    // Notified with the lock held: a stop waiting for zero can't return until this thread has
    // released the mutex and is done with the shared state.
    g_threadCond.notify_all();
    return nullptr;
}

// Starts one initialisation thread for a plug-in; false when none could start.
bool StartPlugInThread(uint32_t viPort)
{
    {
        std::lock_guard<std::mutex> g(g_threadLock);
        // Checked under the same lock that raises the count. A stop therefore either sees this
        // thread in the count and waits for it, or has already set the flag and the start is
        // refused.
        if (g_stop.load()) {
            return false;
        }
        ++g_threadCount;
    }
    auto *arg = new PlugArg{viPort};
    int rc = VideoCfgStartDetached(PlugInThread, arg);
    // No thread took the argument, so it is freed here and the count taken back. Without that a
    // later stop would wait its full bound for a thread that doesn't exist.
    if (rc != 0) {
        delete arg;
        std::lock_guard<std::mutex> g(g_threadLock);
        --g_threadCount;
        g_threadCond.notify_all();
        CAM_ERR("create CamPlugInInit thread fail viPort[%u] ret[%d]", viPort, rc);
        return false;
    }
    return true;
}

}  // namespace

// ---- Camera information ------------------------------------------------------------------------

bool IsUSBCamera(uint32_t viPort)
{
    // The range test comes first, so the port type is never asked for a port of 100 or more.
    return viPort < 100u && JBXV_GetViPortType(viPort) == kUsbCameraPortType;
}

bool VideoCamIsValid(const VideoCamInfo &info)
{
    return IsUSBCamera(info.viPort) || info.camCtrlId < VIDEO_CAM_COM_ID_NUM;
}

bool CamUsable(const VideoCamInfo &info)
{
    if (VideoCamIsValid(info)) {
        return true;
    }
    CAM_ERR("viPort[%u] camCtrlId[%d] is invalid", info.viPort, static_cast<int>(info.camCtrlId));
    return false;
}

// Shared entry check of the camera calls. The port range is tested before the camera itself,
// because callers go on to index per-port tables with viPort. A null info is logged with
// VIDEO_CAM_PORT_NUM as its port.
bool CamPortAndCameraUsable(const VideoCamInfo *info, const char *prefix)
{
    if (info == nullptr || info->viPort >= VIDEO_CAM_PORT_NUM) {
        CAM_ERR("%sviPort[%u] is invalid", prefix, info != nullptr ? info->viPort : VIDEO_CAM_PORT_NUM);
        return false;
    }
    if (!VideoCamIsValid(*info)) {
        CAM_ERR("%sviPort[%u] camCtrlId[%d] is invalid", prefix, info->viPort, static_cast<int>(info->camCtrlId));
        return false;
    }
    return true;
}

// Posts to task VDM on the CPU this code runs on. The caller keeps any buffer named in the request
// unless 0 comes back.
int CamPostToVdm(const TagJbxvSmsg &req)
{
    const uint32_t cpu = VyraVideoGetCpuId();
    return JBXV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VDM, req);
}

void CamTraceMsg(const char *name, const JBXV_S_MESSAGE *msg)
{
    VyraVideoMsgTrace(static_cast<int>(JBXV_GetVideoTracLevel()), JBXV_TRACE_INFO, name, msg);
}

int VideoConfigGetCamType(uint32_t viPort, std::string *out)
{
    char key[VYRA_OM_CONFIG_KEY_LEN];
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof item);
    if (out == nullptr || !PortKey(key, viPort, "camType")) {
        return -1;
    }
    int ret = VyraOmConfigcopyStr2Key(&item, key);
    if (ret != 0) {
        CAM_ERR("VyraOmConfigcopyStr2Key %s fail, ret [%d]", key, ret);
        return -1;
    }
    uint32_t got = VyraOmConfigStringGet(&item);
    if (got != 0u) {
        CAM_ERR("VyraVideoStringGet %s fail, ret [%d]", key, static_cast<int>(got));
        return -1;
    }
    // Forces a terminator into the last byte, so the copy into the string can't run past the value
    // field.
    item.value.data[VYRA_OM_CONFIG_VALUE_LEN - 1u] = '\0';
    *out = item.value.data;
    return 0;
}

int VideoConfigGetCamCtrlId(uint32_t viPort, uint32_t *out)
{
    char key[VYRA_OM_CONFIG_KEY_LEN];
    if (out == nullptr || !PortKey(key, viPort, "comId")) {
        return -1;
    }
    int32_t v = 0;
    int ret = VideoConfigGetInt32(key, &v, false);
    if (ret != 0) {
        CAM_ERR("VyraVideoStringGet %s fail.", key);
        return -1;
    }
    // The signed value is stored as unsigned, so a configured -1 becomes 4294967295 and
    // VideoCamIsValid rejects it unless the port is a USB camera.
    VM_TRACE_DEBUG("cfgName[%s] camCtrlId[%d].", key, v);
    *out = static_cast<uint32_t>(v);
    return 0;
}

int VideoConfigGetCamInfo(uint32_t viPort, VideoCamInfo *out)
{
    if (out == nullptr) {
        return 1;
    }
    if (viPort >= VIDEO_CAM_PORT_NUM) {
        CAM_ERR("VideoConfigGetCamInfo, viPort[%u]", viPort);
        return 1;
    }
    // Filled in a local record and copied out at the end, so a failed read leaves the caller's
    // record untouched.
    VideoCamInfo info;
    std::memset(&info, 0, sizeof info);
    info.viPort = viPort;
    std::string type;
    if (VideoConfigGetCamType(viPort, &type) != 0) {
        CAM_ERR("VideoConfigGetCamType fail viPort:[%d]!", static_cast<int>(viPort));
        return 1;
    }
    SetTypeText(&info, type);
    int ret = VideoConfigGetCamCtrlId(viPort, &info.camCtrlId);
    if (ret != 0) {
        CAM_ERR("VideoConfigGetCamCtrlId fail viPort[%u] ret[%d]!", viPort, ret);
        return 1;
    }
    // A USB camera is addressed by its port number: port 7 gets control id 7 whatever comId holds.
    // The comId key must still be readable, since its failure has already ended the call.
    if (IsUSBCamera(viPort)) {
        info.camCtrlId = viPort;
    }
    *out = info;
    return 0;
}

// ---- Controller names and versions ---------------------------------------------------------------

void VyraVideoGetCtrlIdNameMap()
{
    if (!IsMasterCpu()) {
        return;
    }
    for (uint32_t i = 0; i < VIDEO_CAM_PORT_NUM; ++i) {
        uint32_t cls = 0u;
        std::vector<Ctrl> ctrls = PortControllers(i, &cls);
        // Only ports whose device type is a camera add names; the class of the others is just
        // logged.
        if (cls != kCameraClass) {
            VM_LOG_INFO("g_camCtrlIdName i[%u] cameraType[%d]", i, static_cast<int>(cls));
            continue;
        }
        for (const Ctrl &c : ctrls) {
            std::lock_guard<std::mutex> g(g_nameLock);
            // emplace keeps an existing entry, so when two ports list the same id the first port's
            // name stays, and a repeated call doesn't rename anything.
            if (g_camCtrlIdName.emplace(c.id, c.name).second) {
                VM_LOG_INFO("g_camCtrlIdName ctrlId[%d] name[%s]", c.id, c.name.c_str());
            }
        }
    }
}

int VyraVideoQueryCtrlIdName(char *out, uint32_t capacity, const VideoCamInfo *info)
{
    if (out == nullptr) {
        CAM_ERR("%s is NULL!", "name");
        return -1;
    }
    if (info == nullptr || capacity < kCtrlNameCapacity) {
        return -1;
    }
    std::string name;
    if (!FindController(*info, &name)) {
        return -1;
    }
    std::snprintf(out, kCtrlNameCapacity, "%s", name.c_str());
    return 0;
}

// Asks the device manager for the type behind the controller and stores it when it differs.
// changed is only ever raised to 1 here, so the caller must set it beforehand. An unchanged type
// is a success that leaves it alone.
int VyraVideoUpdateCamType(VideoCamInfo *info, uint8_t *changed)
{
    if (changed == nullptr || !CamPortAndCameraUsable(info, "UpdateCamType ")) {
        return 1;
    }
    // Control id 0 is the inner camera, whose type isn't queried. Callers see -1, the same as for
    // a failed query.
    if (info->camCtrlId == 0u) {
        VM_TRACE_INFO("viPort[%u] camCtrlId[%d] is inner cam!", info->viPort, 0);
        return -1;
    }
    std::string type;
    if (VdmGetCamType(info->camCtrlId, type) != 0) {
        VM_TRACE_ERR("VdmGetCamType fail! viPort[%u] camCtrlId[%d]", info->viPort, static_cast<int>(info->camCtrlId));
        return -1;
    }
    if (type.empty()) {
        CAM_ERR("viPort[%u] camCtrlId[%d] newCamType[%s]", info->viPort, static_cast<int>(info->camCtrlId), "");
        return -1;
    }
    if (type == info->camType) {
        return 0;
    }
    // The configuration is written before the caller's record, so info and changed show the new
    // type only once it has been stored.
    if (VideoConfigSetCamType(info->viPort, type.c_str()) != 0) {
        CAM_ERR("VideoConfigSetCamType fail viPort[%u] newCamType[%s]!", info->viPort, type.c_str());
        return -1;
    }
    const std::string old = info->camType;
    SetTypeText(info, type);
    *changed = 1u;
    VM_LOG_INFO("viPort[%u] ctrlId[%d] oldCamType[%s] newCamType[%s]!", info->viPort,
                static_cast<int>(info->camCtrlId), old.c_str(), type.c_str());
    return 0;
}

// Reports a version to device management, or withdraws it when remove is nonzero. The withdrawing
// path returns -1 even when the removal worked, so its result says nothing about the removal.
int VyraVideoUpdateOmCamVersion(const VideoCamInfo *info, const std::string &version, uint32_t remove)
{
    if (!CamPortAndCameraUsable(info, "")) {
        return 1;
    }
    const int32_t id = static_cast<int32_t>(info->camCtrlId);
    std::string name;
    if (!FindController(*info, &name)) {
        VM_TRACE_ERR("dev verName cpy fail. rst[%d] viPort[%u] portName[%s]", -1, info->viPort, "");
        return -1;
    }
    VyraOmDevmExtDevVersion rec;
    std::memset(&rec, 0, sizeof rec);
    std::snprintf(rec.name, sizeof rec.name, "%s", name.c_str());
    if (remove != 0u) {
        VM_TRACE_DEBUG("GetCameraVersion failed! viPort[%u] camCtrlId[%d] name[%s]", info->viPort, id, rec.name);
        bool held = false;
        {
            std::lock_guard<std::mutex> g(g_versionLock);
            held = g_omCamVersions.count(id) != 0u;
        }
        // The lock is released for the device management call and taken again for the erase. If
        // the call fails the entry stays, so a later attempt can still find and remove it.
        if (held) {
            int ret = VyraOmDevmRemoveExtDevVersion(rec.name);
            if (ret == 0) {
                std::lock_guard<std::mutex> g(g_versionLock);
                g_omCamVersions.erase(id);
            } else {
                CAM_ERR("OmDevmRemove viPort[%u] camCtrlId[%d] name[%s] ret[%u]", info->viPort, id, rec.name,
                        static_cast<uint32_t>(ret));
            }
        }
        return -1;
    }
    // A version that doesn't fit with its terminator is refused, not cut short, so no shortened
    // version is reported.
    if (version.size() >= sizeof rec.version) {
        VM_TRACE_ERR("dev softwareVer cpy fail. viPort[%u] portName[%s] camVersion[%s]", info->viPort, rec.name,
                     version.c_str());
        return -1;
    }
    std::snprintf(rec.version, sizeof rec.version, "%s", version.c_str());
    int ret = VyraOmDevmAddExtDevVersion(&rec);
    if (ret != 0) {
        CAM_ERR("OmDevmAdd failed! viPort[%u] camCtrlId[%d] name[%s] version[%s] ret[%u]!", info->viPort, id, rec.name,
                rec.version, static_cast<uint32_t>(ret));
        return -1;
    }
    VM_TRACE_DEBUG("OmDevmAdd viPort[%u] camCtrlId[%d] name[%s] version[%s]!", info->viPort, id, rec.name,
                   rec.version);
    std::lock_guard<std::mutex> g(g_versionLock);
    // Assignment, not emplace: a newer version replaces the one remembered for this id.
    g_omCamVersions[id] = rec.version;
    return 0;
}

// The type goes first, and its failure ends the call before the version is asked. When only the
// version query fails, changed and info already carry the new type although -1 is returned. A
// failure to report the version doesn't change the result.
int VyraVideoUpdateCamVerAndType(VideoCamInfo *info, bool *changed)
{
    if (info == nullptr || changed == nullptr) {
        return -1;
    }
    uint8_t c = *changed ? 1u : 0u;
    if (VyraVideoUpdateCamType(info, &c) != 0) {
        VM_TRACE_ERR("UpdateCamType failed! viPort[%u] com[%u]", info->viPort, info->camCtrlId);
        return -1;
    }
    *changed = c != 0u;
    std::string version;
    if (VideoGetCameraVersion(info->camCtrlId, version) != 0) {
        VM_TRACE_ERR("GetCamVersion failed! viPort[%u] com[%u]", info->viPort, info->camCtrlId);
        return -1;
    }
    (void)VyraVideoUpdateOmCamVersion(info, version, 0u);
    return 0;
}

// Withdraws the version by controller id alone. An id with no reported version, or with no name in
// the map, ends the call quietly. The two locks are taken one after the other and never nested, so
// no lock order has to be kept.
void VyraVideoRmCamVersion(uint32_t ctrlId)
{
    const int32_t id = static_cast<int32_t>(ctrlId);
    std::string name;
    {
        std::lock_guard<std::mutex> g(g_versionLock);
        if (g_omCamVersions.count(id) == 0u) {
            return;
        }
    }
    {
        std::lock_guard<std::mutex> g(g_nameLock);
        auto it = g_camCtrlIdName.find(id);
        if (it == g_camCtrlIdName.end()) {
            return;
        }
        name = it->second;
    }
    int ret = VyraOmDevmRemoveExtDevVersion(name.c_str());
    VM_TRACE_DEBUG("OmDevmRem camCtrlId[%d] name[%s]", id, name.c_str());
    VM_LOG_INFO("OmDevmRem camCtrlId[%d] name[%s]", id, name.c_str());
    if (ret != 0) {
        CAM_ERR("OmDevmRemove camCtrlId[%d] name[%s] ret[%u]", id, name.c_str(), static_cast<uint32_t>(ret));
        return;
    }
    std::lock_guard<std::mutex> g(g_versionLock);
    g_omCamVersions.erase(id);
}

// ---- Camera initialisation ----------------------------------------------------------------------

bool VideoCamSleepMs(uint32_t ms)
{
    while (ms > 0u) {
        if (g_stop.load()) {
            return false;
        }
        const uint32_t slice = std::min(ms, kSleepSliceMs);
        VideoServiceSleepMs(slice);
        ms -= slice;
    }
    return !g_stop.load();
}

// Ready means that the camera reads back the stored values. Each round loads the stored parameters
// of port 0, pushes them and reads them from the device, then compares the eight positions of
// kReadyParams. A stop during a sleep ends the wait with 1, just as running out of tries does.
int WaitForInnerCameraInitSuccess(uint32_t tries)
{
    if (VideoServiceVdmTerminalType() != kTerminalTypeNoWait && !VideoCamSleepMs(5000u)) {
        return 1;
    }
    for (uint32_t left = tries; left > 0u; --left) {
        bool ready = false;
        {
            // Held for one round only; the block ends before the sleep, so other threads can take
            // their turn in between.
            std::lock_guard<std::mutex> g(g_innerCamLock);
            int32_t stored[VIDEO_CAM_PARAM_NUM] = {0};
            VideoVdmCamParam read;
            std::memset(&read, 0, sizeof read);
            int ret = VyraVideoConfigGetCamCfgOm(0u, stored);
            if (ret != 0) {
                CAM_ERR("VyraVideoConfigGetCamCfgOm ret [%d]", ret);
            } else if ((ret = VyraVideoQuerySetCamCfg(0u)) != 0) {
                CAM_ERR("VyraVideoQuerySetCamCfg ret [%d]", ret);
            } else {
                ret = VyraVideoVdmGetCamParam(0, &read);
                ready = ret == 0;
                for (uint32_t p : kReadyParams) {
                    ready = ready && read.value[p] == stored[p];
                }
                if (!ready) {
                    CAM_ERR("VyraVideoVdmGetCamParam ret [%d] or tmpParam != omCamCfg", ret);
                }
            }
        }
        if (ready) {
            // The logged number is the tries left, counting this one: with 5 tries, success on the
            // first logs 5 and on the third logs 3.
            VM_LOG_INFO("inner camera init success count[%d]", static_cast<int>(left));
            return 0;
        }
        if (!VideoCamSleepMs(2000u)) {
            return 1;
        }
    }
    CAM_ERR("inner camera init fail! tryTimes[%d]", static_cast<int>(tries));
    return 1;
}

// Works in two stages: hand the configured type to the device manager, then read the type back
// through VyraVideoUpdateCamType. Returns 0 only when the second stage succeeds; with tries 0, or
// when the type was never accepted, the result is -1.
int VyraVideoCamInitExternCamInfo(VideoCamInfo *info, uint32_t tries)
{
    if (info == nullptr) {
        return -1;
    }
    // The combined type name is handed on as its first half. Only the record in memory changes
    // here, not the configuration.
    if (std::strcmp(info->camType, "CMX-A/CMX-B") == 0) {
        SetTypeText(info, "CMX-A");
    }
    int last = -1;
    bool handed = false;
    uint32_t count = 0u;
    for (count = 0u; count < tries; ++count) {
        // Once accepted, the type isn't sent again; later rounds repeat only the query.
        if (!handed) {
            handed = VdmSetCamType(info->camCtrlId, info->camType) == 0;
        }
        if (handed) {
            uint8_t changed = 0u;
            last = VyraVideoUpdateCamType(info, &changed);
            if (last == 0) {
                VM_LOG_INFO("InitExternCamInfo viPort[%u] camCtrlId[%d] OK! Count[%d]", info->viPort,
                            static_cast<int>(info->camCtrlId), static_cast<int>(count));
                return 0;
            }
        }
        if (!VideoCamSleepMs(2000u)) {
            break;
        }
    }
    CAM_ERR("InitPreVdmSetCamType viPort[%u] camCtrlId[%d] camType[%s] ret[%d] count[%d]", info->viPort,
            static_cast<int>(info->camCtrlId), info->camType, last, static_cast<int>(count));
    return last;
}

int VyraVideoCamInitPre(const VideoCamInfo *cam, uint32_t tries)
{
    if (!CamPortAndCameraUsable(cam, "")) {
        return 1;
    }
    // A copy, because the external camera path may rewrite the type text; the caller's record
    // stays as it was.
    VideoCamInfo info = *cam;
    VM_LOG_INFO("CamInitPre begin viPort[%u] camCtrlId[%d] camType[%s]", info.viPort,
                static_cast<int>(info.camCtrlId), info.camType);
    const bool inner = IsInnerCamera(info.viPort);
    if (inner) {
        VM_LOG_INFO("init camera capability");
        uint8_t cap[VIDEO_CAM_CAPABILITY_LEN];
        {
            std::lock_guard<std::mutex> g(g_capLock);
            // The query works on a copy so that the lock isn't held during the device call.
            // Starting from the current record means that bytes the query doesn't write keep their
            // earlier values when the copy is stored back.
            std::memcpy(cap, g_cameraCapability[info.viPort], sizeof cap);
        }
        (void)VyraVideoVdmQueryCameraCapability(info.viPort, cap);
        std::lock_guard<std::mutex> g(g_capLock);
        std::memcpy(g_cameraCapability[info.viPort], cap, sizeof cap);
    }
    ApplyMoveSpeed(info);
    // Three cases: an inner camera waits until its parameters read back, an external camera that
    // isn't USB goes through the type handshake, and the rest need no step of their own.
    if (!IsExternalCamera(info.viPort) || IsUSBCamera(info.viPort)) {
        if (inner) {
            int ret = WaitForInnerCameraInitSuccess(tries);
            // Set whether or not the wait succeeded, so a camera that isn't ready in time still
            // gets its cover mode.
            VyraVideoSetPrivacyCoverMode();
            if (ret != 0) {
                CAM_ERR("VyraVideoCamCfgInit fail!");
                return -1;
            }
        }
    } else if (VyraVideoCamInitExternCamInfo(&info, tries) != 0) {
        CAM_ERR("VyraVideoCamCfgInit fail viPort:[%u]!", info.viPort);
        return -1;
    }
    // The speed is sent a second time, now that the camera has finished initialising.
    ApplyMoveSpeed(info);
    return 0;
}

int VyraVideoCamPlugInInit(uint32_t viPort)
{
    if (viPort >= VIDEO_CAM_PORT_NUM) {
        CAM_ERR("CamPlugInInit, viPort[%u] is invalid", viPort);
        return 1;
    }
    VideoCamInfo info;
    if (VideoConfigGetCamInfo(viPort, &info) != 0) {
        CAM_ERR("VideoConfigGetCamInfo fail viPort:[%u]!", viPort);
        return -1;
    }
    VyraVideoCamStatus &st = g_camerasStatus[viPort];
    // Held to the end of the function, sleeps and retries included, so other work that takes this
    // port's lock may wait many seconds.
    CamPortGuard g(viPort);
    int result = 0;
    if (CamFlag(st.bootInitPending)) {
        int ret = VyraVideoCamInitPre(&info, kPlugInTries);
        VM_LOG_INFO("VyraVideoCamInitPre viPort:[%u] ret[%d]", viPort, ret);
        result = CamBootInitSetInitPos(&info);
        VM_LOG_INFO("CamBootInitSetInitPos viPort:[%u] ret[%d]", viPort, result);
        // Cleared even when the steps above failed, so the boot part isn't repeated on the next
        // plug-in unless the flag is set again.
        SetCamFlag(st.bootInitPending, false);
    }
    // Tested separately from the boot flag: with both set, the preparation runs twice. Here a
    // failure ends the call, because parameters are pushed only to a camera that came up.
    if (CamFlag(st.reinitOnPlug)) {
        if (VyraVideoCamInitPre(&info, kPlugInTries) != 0) {
            CAM_ERR("VyraVideoCamInitPre fail viPort:[%u]!", viPort);
            return -1;
        }
        if (!VideoCamSleepMs(2000u)) {
            return -1;
        }
        if (VyraVideoSetCamParam(&info) != 0) {
            CAM_ERR("VyraVideoSetCamParam fail viPort:[%u]!", viPort);
            return -1;
        }
    }
    VM_LOG_INFO("VyraVideoCamPlugInInit viPort:[%u] ret[%d]", viPort, result);
    return 0;
}

// The flag is set under g_threadLock before waiting, so no thread can be added to the count
// afterwards. The flag stays set when the wait times out, and starts stay refused until
// VyraVideoCamInitThreadsAllow is called.
int VyraVideoCamInitThreadsStop(uint32_t boundMs)
{
    std::unique_lock<std::mutex> g(g_threadLock);
    g_stop.store(true);
    const bool done = g_threadCond.wait_for(g, std::chrono::milliseconds(boundMs), [] { return g_threadCount == 0u; });
    if (!done) {
        CAM_ERR("camera init threads still running[%u]", g_threadCount);
    }
    return done ? 0 : 1;
}

void VyraVideoCamInitThreadsAllow()
{
    std::lock_guard<std::mutex> g(g_threadLock);
    g_stop.store(false);
}

bool VideoCamInitStopRequested()
{
    return g_stop.load();
}

uint32_t VyraVideoCamInitThreadsRunning()
{
    std::lock_guard<std::mutex> g(g_threadLock);
    return g_threadCount;
}

// ---- Other accessors -------------------------------------------------------------------------------

int VyraVideoSetCamSpeed(uint32_t viPort, uint32_t speed)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    if (viPort >= VIDEO_CAM_PORT_NUM) {
        CAM_ERR("VyraVideoSetCamSpeed, viPort[%u] is invalid", viPort);
        return 1;
    }
    VM_LOG_INFO("VyraVideoSetCamSpeed viPort[%u] mvSpeed[%u]", viPort, speed);
    {
        std::lock_guard<std::mutex> g(g_portLock);
        // Stored before the camera is looked up, so VyraVideoGetCamSpeed returns the requested
        // speed even when the camera can't be read or isn't usable.
        g_camCtrMvSpeed[viPort] = speed;
    }
    VideoCamInfo info;
    if (VideoConfigGetCamInfo(viPort, &info) != 0) {
        return -1;
    }
    if (!CamUsable(info)) {
        return 1;
    }
    VM_LOG_INFO("viPort[%u] mvSpeed[%u] camCtrlId[%d]", viPort, speed, static_cast<int>(info.camCtrlId));
    (void)VdmSetPtzfRunSpeed(viPort, static_cast<int32_t>(speed));
    return 0;
}

uint32_t VyraVideoGetCamSpeed(uint32_t viPort)
{
    if (viPort >= VIDEO_CAM_PORT_NUM) {
        return 0u;
    }
    std::lock_guard<std::mutex> g(g_portLock);
    return g_camCtrMvSpeed[viPort];
}

int VyraVideoGetCamCapability(uint32_t viPort, void *cap, uint32_t len)
{
    // Off the master CPU the call reports 0 without writing to cap, so the caller shouldn't count
    // on its contents there.
    if (!IsMasterCpu()) {
        return 0;
    }
    // The table has one record per vi port: a port beyond it has none.
    if (cap == nullptr || viPort >= VIDEO_CAM_PORT_NUM) {
        CAM_ERR("VyraVideoGetCamCapability, viPort[%u] is invalid", viPort);
        return 1;
    }
    std::lock_guard<std::mutex> g(g_capLock);
    // Bounded on both sides: a len of 4000 copies 1788 bytes and leaves the rest of the buffer
    // alone, while a len of 100 copies the first 100.
    std::memcpy(cap, g_cameraCapability[viPort], std::min(len, VIDEO_CAM_CAPABILITY_LEN));
    return 0;
}

int VideoSetPortName(uint32_t viPort, const char *name)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    if (viPort >= VIDEO_CAM_PORT_NUM) {
        CAM_ERR("invalid viport");
        return 1;
    }
    // A null name becomes the empty name, and a long one is cut to VIDEO_PORT_NAME_LEN - 1
    // characters. The text is built before the lock is taken, which keeps the locked part short.
    const std::string text = name != nullptr ? std::string(name, strnlen(name, VIDEO_PORT_NAME_LEN - 1u)) : "";
    VM_LOG_INFO("VideoSetPortName set port %u, name %s", viPort, text.c_str());
    std::lock_guard<std::mutex> g(g_portLock);
    g_camPortName[viPort] = text;
    return 0;
}

std::string VideoGetPortName(uint32_t viPort)
{
    if (viPort >= VIDEO_CAM_PORT_NUM) {
        return std::string();
    }
    std::lock_guard<std::mutex> g(g_portLock);
    return g_camPortName[viPort];
}

// ---- Plug and pixel events ---------------------------------------------------------------------------

int VideoNotifyVdmViPlugInfo(uint32_t viPort, uint32_t linkState32, const char *name)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    // Names the port and posts the event to task VDM, where VyraVideoDealCamPlug acts on it. Any
    // link state other than 1 clears the port name.
    const int32_t linkState = static_cast<int32_t>(linkState32);
    VM_TRACE_INFO("VideoNotifyCamCtrlViPlugInfo viPort[%u] linkState[%d]", viPort, linkState);
    (void)VideoSetPortName(viPort, linkState == 1 ? name : "");
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = VIDEO_CAMCTRL_CAM_PLUG_IN;
    req.usSubMsgID = static_cast<uint16_t>(viPort);
    req.ulParam1 = static_cast<uint32_t>(linkState);
    req.ulParam2 = 0u;
    int ret = CamPostToVdm(req);
    if (ret != 0) {
        CAM_ERR("Send msg fail! viPort[%u] linkState[%d] ret[%d]", viPort, linkState, ret);
        return 1;
    }
    VM_LOG_INFO("Send msg success. viPort[%u] linkState[%d] ret[%d]", viPort, linkState, ret);
    return 0;
}

int VideoNotifyVdmPixelInfo(uint32_t viPort, const uint32_t *info)
{
    if (!IsMasterCpu()) {
        return 0;
    }
    if (info == nullptr) {
        return 1;
    }
    // The words are copied into a message buffer because the caller's array may be gone by the
    // time VDM handles the message.
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, kPixelInfoLen, __func__, __LINE__);
    if (buf == nullptr) {
        CAM_ERR("JBXV_GET_BUFFER failed, sendCapability is nullptr");
        return 1;
    }
    std::memcpy(buf, info, kPixelInfoLen);
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QMSG;
    req.usMsgID = VIDEO_CAMCTRL_CAM_PIXEL_INFO;
    req.usSubMsgID = static_cast<uint16_t>(viPort);
    req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    req.ulParam2 = kPixelInfoLen;
    // A failed post leaves the buffer with this function, so it is returned here. After a
    // successful post it belongs to VyraVideoDealCamPixelInfoMsg, which returns it.
    if (CamPostToVdm(req) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, kPixelInfoLen, JBXV_BUFFER_QMSG, __func__, __LINE__);
        return 1;
    }
    return 0;
}

// Runs in task VDM, so the slow initialisation goes to its own thread and doesn't block the task.
// Link state 1 is a plug-in and 0 an unplug; other values are ignored, as is an unplug of an inner
// camera.
void VyraVideoDealCamPlug(uint32_t viPort, int32_t linkState)
{
    if (!IsMasterCpu()) {
        return;
    }
    if (viPort >= VIDEO_CAM_PORT_NUM) {
        CAM_ERR("CamPlugMsg, viPort[%u] is invalid", viPort);
        return;
    }
    VM_LOG_INFO("VyraVideoDealCamPlug viPort[%u] linkState[%d]", viPort, linkState);
    VyraVideoCamStatus &st = g_camerasStatus[viPort];
    if (linkState == 1) {
        VM_LOG_INFO("CamPlugInInit viPort[%u]", viPort);
        (void)StartPlugInThread(viPort);
        if (IsInnerCamera(viPort)) {
            VyraVideoSetInnerCamCorrectionParam();
        }
        SetCamFlag(st.linkUp, true);
        return;
    }
    if (linkState != 0 || IsInnerCamera(viPort)) {
        return;
    }
    SetCamFlag(st.linkUp, false);
    VideoCamInfo info;
    if (VideoConfigGetCamInfo(viPort, &info) != 0) {
        CAM_ERR("GetCamInfo failed! viPort[%u]!", viPort);
        return;
    }
    const int32_t id = static_cast<int32_t>(info.camCtrlId);
    {
        std::lock_guard<std::mutex> g(g_versionLock);
        // Without a reported version there is nothing to withdraw, so the name lookup and the
        // device management call are skipped.
        if (g_omCamVersions.count(id) == 0u) {
            VM_TRACE_DEBUG("not written to OM. viPort[%u] camCtrlId[%d]!", viPort, id);
            return;
        }
    }
    char name[kCtrlNameCapacity];
    if (VyraVideoQueryCtrlIdName(name, sizeof name, &info) != 0) {
        CAM_ERR("QueryCtrlIdName failed! viPort[%u] camCtrlId[%d]!", viPort, id);
        return;
    }
    int ret = VyraOmDevmRemoveExtDevVersion(name);
    if (ret != 0) {
        CAM_ERR("OmDevm remove failed! viPort[%u] camCtrlId[%d] name[%s] rst[%u]!", viPort, id, name,
                static_cast<uint32_t>(ret));
        return;
    }
    VM_TRACE_INFO("OmDevm remove viPort[%u] camCtrlId[%d] name[%s]!", viPort, id, name);
    // Erased only now, after device management has confirmed the removal; every earlier return
    // keeps the entry.
    std::lock_guard<std::mutex> g(g_versionLock);
    g_omCamVersions.erase(id);
}

// The pixel words themselves are only logged. The event serves as the moment to push the
// configured video format of this port to the camera again.
void VyraVideoDealCamPixelInfo(uint32_t viPort, const uint32_t *info)
{
    if (!IsMasterCpu() || info == nullptr) {
        return;
    }
    // The labels stand as the log readers know them: the second word first.
    VM_LOG_INFO("CamPixelInfo viPort[%u] w[%d] h[%u]", viPort, static_cast<int>(info[1]), info[0]);
    VideoCamInfo cam;
    if (VideoConfigGetCamInfo(viPort, &cam) != 0) {
        CAM_ERR("VideoConfigGetCamInfo faild!");
        return;
    }
    int32_t format = 0;
    if (VideoConfigInstGetInt32("VIDEO.VIDEO_FORMAT", viPort, &format) != 0) {
        CAM_ERR("get config faild! viPort:[%u]", viPort);
        return;
    }
    if (VyraVideoVdmSetCamParamOne(viPort, cam.camCtrlId, kVideoFormatParam, format) != 0) {
        CAM_ERR("set camera param faild! viPort:[%u]", viPort);
    }
}

void VyraVideoDealCamPlugMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CAM_ERR("%s is NULL!", "msg");
        return;
    }
    CamTraceMsg("VIDEO_CAMCTRL_CAM_PLUG", msg);
    // The cast to int32_t brings back the signed link state that was posted as an unsigned word.
    VyraVideoDealCamPlug(msg->usSubMsgID, static_cast<int32_t>(msg->ulParam1));
}

void VyraVideoDealCamPixelInfoMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CAM_ERR("%s is NULL!", "msg");
        return;
    }
    CamTraceMsg("VIDEO_CAMCTRL_CAM_PIXEL_INFO", msg);
    auto *info = reinterpret_cast<uint32_t *>(msg->ulParam1);
    if (info == nullptr) {
        CAM_ERR("%s is NULL!", "msg->ulParam1");
        return;
    }
    // Two words are read from the buffer, so at least 8 bytes are required. A shorter message is
    // skipped, but its buffer is still returned below.
    if (msg->ulParam2 >= 2u * sizeof(uint32_t)) {
        VyraVideoDealCamPixelInfo(msg->usSubMsgID, info);
    }
    (void)JBXV_ReturnBuffer_FuncLine(info, msg->ulParam2, JBXV_BUFFER_QMSG, __func__, __LINE__);
}

// ---- Seams -------------------------------------------------------------------------------------------

std::map<int32_t, std::string> VideoCamSeamVersions()
{
    std::lock_guard<std::mutex> g(g_versionLock);
    return g_omCamVersions;
}

std::map<int32_t, std::string> VideoCamSeamCtrlNames()
{
    std::lock_guard<std::mutex> g(g_nameLock);
    return g_camCtrlIdName;
}

// Takes the four locks one after another, so a thread running meanwhile may see some tables
// cleared and others not yet.
void VideoCamSeamResetTables()
{
    {
        std::lock_guard<std::mutex> g(g_versionLock);
        g_omCamVersions.clear();
    }
    {
        std::lock_guard<std::mutex> g(g_nameLock);
        g_camCtrlIdName.clear();
    }
    {
        std::lock_guard<std::mutex> g(g_portLock);
        for (uint32_t i = 0; i < VIDEO_CAM_PORT_NUM; ++i) {
            g_camPortName[i].clear();
            g_camCtrMvSpeed[i] = 0u;
        }
    }
    std::lock_guard<std::mutex> g(g_capLock);
    std::memset(g_cameraCapability, 0, sizeof g_cameraCapability);
}
