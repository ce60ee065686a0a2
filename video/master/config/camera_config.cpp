// Camera configuration at start and on change: moving presets kept in the older key layout to
// the current one, starting every camera port on its own thread, and the changes of a port's
// COM id and camera type, the PTZ switch for other applications, the privacy cover, sleep and
// wake, and the grouped camera image parameters.
#include <pthread.h>
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "jbxv_cam_internal.h"
#include "video_config_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "video_service_internal.h"
#include "vyra_video_cam_state.h"
#include "vyra_video_device_info.h"

// The port lock is recursive: a holder (the start-up, a plug-in) recalls a preset, which takes the
// lock again.
#define VIDEO_CAM_STATUS_START {0u, 0u, 0u, 0u, 0u, PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP}
// Indexed by vi port. The static initialiser makes each lock usable before any code of the library
// runs. VideoCamPortStateFlags and the change handlers read flags without taking the port's lock,
// so flags go through CamFlag and SetCamFlag instead of plain access.
VyraVideoCamStatus g_camerasStatus[VIDEO_CAM_PORT_NUM] = {
    VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START,
    VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START,
    VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START,
    VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START, VIDEO_CAM_STATUS_START};
// The array's size is explicit, so a larger port count would still compile and leave the extra
// records zero-filled, with mutexes that lack the recursive type. The assertion turns that into a
// build error.
static_assert(VIDEO_CAM_PORT_NUM == 16u, "one start value per vi port");
#undef VIDEO_CAM_STATUS_START

namespace {

// The old layout is walked as vi 0 to 8 with presets 0 to 29 each, 270 keys in all.
constexpr uint32_t kOldPresetVi = 9u;
constexpr uint32_t kOldPresetPerVi = 30u;
constexpr uint32_t kMarkerReads = 5u;
constexpr uint32_t kCamInfoAttempts = 3u;
constexpr uint32_t kCamInitPreBoot = 5u;
constexpr uint32_t kCamInitPreComIdChange = 1u;
constexpr uint32_t kPrivacyCoverParam = 26u;
constexpr uint32_t kPresetTextMax = 127u;

// Boot threads started and not yet finished. The starter adds one before it creates a thread; the
// thread takes it off as its last step, or the starter does when creation failed.
std::atomic<uint32_t> g_bootThreads{0u};

struct ViCfgName {
    uint32_t viPort;
    std::string comIdKey;
    std::string camTypeKey;
};

// Port 3, for example, gets "Mediactrl.Vi.viport3.comId" and "Mediactrl.Vi.viport3.camType".
// Entries stand in port order, one per port.
std::vector<ViCfgName> BuildViCfgNameMap()
{
    std::vector<ViCfgName> m;
    for (uint32_t i = 0; i < VIDEO_CAM_PORT_NUM; ++i) {
        m.push_back({i, "Mediactrl.Vi.viport" + std::to_string(i) + ".comId",
                     "Mediactrl.Vi.viport" + std::to_string(i) + ".camType"});
    }
    return m;
}

// The port-key map, built once when the library is loaded.
const std::vector<ViCfgName> g_viCfgNameMap = BuildViCfgNameMap();

// The change handlers call this first and return on true, because they dereference
// VideoCfgFirstValue afterwards without testing it again.
bool ValuesMissing(const VyraOmConfigItemCollection *collection)
{
    if (VideoCfgFirstValue(collection) == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "collection.vals");
        VM_LOG_ERR("%s is NULL!", "collection.vals");
        return true;
    }
    return false;
}

std::string CollectionKey(const VyraOmConfigItemCollection *collection)
{
    // strnlen bounds the read, so a key that fills its array without a terminator is still taken
    // correctly.
    return std::string(collection->key, strnlen(collection->key, sizeof collection->key));
}

// A USB port passes with whatever id it has, so code behind this check can still see an id at or
// above VIDEO_CAM_COM_ID_NUM.
bool ComIdUsable(uint32_t viPort, uint32_t camCtrlId)
{
    if (camCtrlId < VIDEO_CAM_COM_ID_NUM || IsUSBCamera(viPort)) {
        return true;
    }
    VM_TRACE_ERR("viPort[%u] camCtrlId[%d] is invalid", viPort, static_cast<int>(camCtrlId));
    VM_LOG_ERR("viPort[%u] camCtrlId[%d] is invalid", viPort, static_cast<int>(camCtrlId));
    return false;
}

bool FormatKey(char (&key)[VYRA_OM_CONFIG_KEY_LEN], int n)
{
    // n is what snprintf returned, the length the full text needs without its terminator. A value
    // equal to the array size therefore already means a cut key, and a cut key could name a
    // different setting.
    if (n < 0 || static_cast<size_t>(n) >= sizeof key) {
        VM_TRACE_ERR("%s is %d.", "sprintfRet", n);
        return false;
    }
    return true;
}

// Stores one text below a preset's key: "Video.Camera.Local.Prepos4" with sub 2 becomes
// "Video.Camera.Local.Prepos4.2". A text of 127 characters is accepted, one of 128 gives -1 and
// nothing is written.
int WritePresetText(const char *presetKey, uint32_t sub, const std::string &text)
{
    char key[VYRA_OM_CONFIG_KEY_LEN];
    if (!FormatKey(key, std::snprintf(key, sizeof key, "%s.%u", presetKey, sub)) || text.size() > kPresetTextMax) {
        VM_TRACE_ERR("%s is %d.", "sprintfRet", -1);
        return -1;
    }
    VM_LOG_INFO("new prepos tile : %s", text.c_str());
    return VideoConfigStringSet(key, text.c_str());
}

// The new preset record of an old one.
void MapPresetRecord(uint32_t vi, const uint32_t *old, uint32_t *rec)
{
    // Entries 2 to 5 keep the zero set here. From entry 8 on the old values move up by five
    // places, so rec[8] is old[3] and rec[9] is old[4]; old[2], which MigratePresets has already
    // tested, is not carried over.
    std::memset(rec, 0, VIDEO_PRESET_VALUE_NUM * sizeof rec[0]);
    rec[0] = VIDEO_PRESET_VALUE_NUM;
    rec[1] = vi;
    rec[6] = 1u;
    rec[7] = old[1];
    for (uint32_t i = 8u; i < VIDEO_PRESET_VALUE_NUM; ++i) {
        rec[i] = old[i - 5u];
        VM_LOG_INFO("preset[%u] val:[%d]!", i, static_cast<int>(rec[i]));
    }
    // These ports take four entries from elsewhere in the new record, replacing what the loop put
    // there: rec[37] becomes rec[31], which is old[26], and rec[39] becomes rec[29], which is
    // old[24]. Sources 29 to 32 and targets 37 to 40 do not overlap, so the order of the copies is
    // free.
    if (IsEptzInnerCamera(vi)) {
        const uint32_t copies[][2] = {{37u, 31u}, {38u, 32u}, {39u, 29u}, {40u, 30u}};
        for (const auto &c : copies) {
            rec[c[0]] = rec[c[1]];
            VM_LOG_INFO("preset[%u] val:[%d]!", c[0], static_cast<int>(rec[c[0]]));
        }
    }
}

// Moves the presets of the old layout; false when the walk ended on a key it could not form
// (the marker is then not written).
bool MigratePresets()
{
    // Candidate is the next new id to try and is never set back, so no id is given out twice.
    // Counter numbers the old presets that were in use, for their titles. With new ids 0 and 1
    // taken, old presets vi 0/2, vi 0/5 and vi 3/0 go to ids 2, 3 and 4 with counters 0, 1 and 2.
    uint32_t candidate = 0u;
    uint32_t counter = 0u;
    for (uint32_t vi = 0u; vi < kOldPresetVi; ++vi) {
        for (uint32_t p = 0u; p < kOldPresetPerVi; ++p) {
            char oldKey[VYRA_OM_CONFIG_KEY_LEN];
            if (!FormatKey(oldKey, std::snprintf(oldKey, sizeof oldKey, "%s%u.%s%u", "Video.Viport", vi, "Prepos", p))) {
                return false;
            }
            uint32_t old[VIDEO_PRESET_VALUE_NUM] = {0u};
            // An unreadable old preset, or one whose third value is not 1, is skipped without
            // using up an id or a title number.
            if (VyraVideoStringGet(oldKey, old, VIDEO_PRESET_VALUE_NUM) != 0 || old[2] != 1u) {
                continue;
            }
            VM_LOG_INFO("get vi:[%u], curPreposId:[%u]!", vi, p);
            char newKey[VYRA_OM_CONFIG_KEY_LEN] = {0};
            bool found = false;
            while (candidate < VIDEO_PRESET_ID_NUM) {
                if (!FormatKey(newKey, std::snprintf(newKey, sizeof newKey, "%s.%s.%s%u", "Video.Camera", "Local",
                                                     "Prepos", candidate))) {
                    break;
                }
                bool inUse = false;
                (void)VideoConfigPreposIsValid(0u, candidate, &inUse);
                // An id reported as in use is stepped over, so the migration does not overwrite a
                // preset already stored in the current layout.
                if (!inUse) {
                    found = true;
                    break;
                }
                VM_LOG_ERR("preposId [%u] has been used!", candidate);
                ++candidate;
            }
            if (found) {
                VM_LOG_INFO("new preposId [%u]", candidate);
                uint32_t rec[VIDEO_PRESET_VALUE_NUM];
                MapPresetRecord(vi, old, rec);
                if (VyraVideoConfigStringInstSet(newKey, reinterpret_cast<const int32_t *>(rec),
                                                 VIDEO_PRESET_VALUE_NUM) != 0) {
                    VM_LOG_ERR("VyraVideoConfigStringInstSet %s fali id:[%u]!", newKey, candidate);
                }
                (void)SetPreposTitle(newKey, vi, counter);
                (void)SetPreposCamName(newKey, vi);
                ++candidate;
            }
            ++counter;
        }
    }
    return true;
}

void *CamBootThread(void *arg)
{
    // The port number travels inside the pointer value itself, so there is no memory to hand over
    // or free. The result of the boot is dropped here; a failure stays visible in the port's
    // bootInitPending flag.
    auto port = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    (void)VyraVideoCamBootInit(port);
    g_bootThreads.fetch_sub(1u);
    return nullptr;
}

bool IsCameraPort(uint32_t viPort)
{
    return IsPtzfPort(viPort) || IsInnerCamera(viPort) || IsUSBCamera(viPort);
}

// One camera parameter to the device layer; true when it went through.
bool SetParamOne(const VideoCamInfo *cam, uint32_t mode, int32_t value)
{
    return VyraVideoVdmSetCamParamOne(cam->viPort, cam->camCtrlId, mode, value) == 0;
}

}  // namespace

// ---- Start ------------------------------------------------------------------------------------------

void VyraVideoDealCamBootInit(void)
{
    // Runs the migration to its end on the caller's thread before any boot thread starts, because
    // a port's start recalls a preset and has to find it in the current layout. The camera starts
    // themselves are not waited for; VideoCamBootThreadsRunning tells when they are done.
    VM_LOG_INFO("CamBootInit");
    char marker[VYRA_OM_CONFIG_KEY_LEN];
    // The marker key is "Video.Viport0.Prepos0.0", a sub key of the first old preset.
    bool markerOk = FormatKey(marker, std::snprintf(marker, sizeof marker, "%s%u.%s%u.%u", "Video.Viport", 0u,
                                                    "Prepos", 0u, 0u));
    if (markerOk) {
        uint32_t value = 0u;
        // The configuration may not answer yet at start, so the read is repeated with a second
        // between tries, holding the caller for up to five seconds. The value is cleared after a
        // failure so that nothing left by a failed read can pass for the marker.
        for (uint32_t i = 0; i < kMarkerReads; ++i) {
            if (VyraVideoStringGet(marker, &value, 1u) == 0) {
                break;
            }
            value = 0u;
            VideoServiceSleepMs(1000u);
        }
        // The marker makes the move happen once. Without it the next start would copy the old
        // presets again, and into further ids, since those filled the first time now count as
        // used.
        if (value == VIDEO_PRESET_MIGRATED) {
            VM_LOG_INFO("Prepos Not Trans!");
        } else if (MigratePresets()) {
            (void)VyraVideoConfigStringSet(marker, static_cast<int32_t>(VIDEO_PRESET_MIGRATED));
        }
    }
    for (uint32_t port = 0; port < VIDEO_CAM_PORT_NUM; ++port) {
        if (!IsCameraPort(port)) {
            continue;
        }
        // Counted before the thread exists: a quick thread could otherwise subtract first and wrap
        // the unsigned count round to 4294967295. When creation fails no thread will subtract, so
        // the starter does it below.
        g_bootThreads.fetch_add(1u);
        int rc = VideoCfgStartDetached(CamBootThread, reinterpret_cast<void *>(static_cast<uintptr_t>(port)));
        if (rc != 0) {
            g_bootThreads.fetch_sub(1u);
            VM_LOG_ERR("create cam boot thread fail viPort:[%u] ret:[%d]", port, rc);
        }
    }
}

// Returns 0 when the camera is set up, 1 for a port out of range and -1 when a step failed. The
// port's lock is held for the whole run, including the waits between configuration reads, so
// another holder of that lock may wait several seconds.
int VyraVideoCamBootInit(uint32_t viPort)
{
    VM_TRACE_INFO("CamBootInit viPort:[%u]!", viPort);
    VM_LOG_INFO("CamBootInit viPort:[%u]!", viPort);
    if (viPort >= VIDEO_CAM_PORT_NUM) {
        VM_TRACE_ERR("CamBootInit, viPort[%u] is invalid", viPort);
        VM_LOG_ERR("CamBootInit, viPort[%u] is invalid", viPort);
        return 1;
    }
    VyraVideoCamStatus &st = g_camerasStatus[viPort];
    CamPortGuard g(viPort);
    // Set before anything can fail and not taken back, so a later change of COM id or camera type
    // is still applied to a port whose boot failed.
    SetCamFlag(st.isPtzPort, true);
    SetCamFlag(st.reinitOnPlug, false);
    VideoCamInfo info;
    bool ok = false;
    // Three tries with a second's sleep after each failure, the last one included, so a port
    // without readable configuration costs three seconds.
    for (uint32_t i = 0; i < kCamInfoAttempts && !ok; ++i) {
        ok = VideoConfigGetCamInfo(viPort, &info) == 0;
        if (!ok) {
            VideoServiceSleepMs(1000u);
        }
    }
    // The steps build on each other and the first failure ends the chain. The exception is a USB
    // port: when VyraVideoCamInitPre fails there, the condition is false and control falls through
    // to CamBootInitSetInitPos, which then decides the result.
    if (!ok) {
        VM_LOG_ERR("VideoConfigGetCamInfo fail viPort:[%u]!", viPort);
    } else if (VyraVideoCamInitPre(&info, kCamInitPreBoot) != 0 && !IsUSBCamera(viPort)) {
        VM_LOG_ERR("VyraVideoCamInitPre fail viPort:[%u]!", viPort);
        ok = false;
    } else if (CamBootInitSetInitPos(&info) != 0) {
        VM_LOG_ERR("CamBootInitSetInitPos fail viPort:[%u]!", viPort);
        ok = false;
    }
    // bootInitPending keeps the failure for later, and a successful run clears it. reinitOnPlug is
    // false only while this function works and goes up again whatever the outcome.
    SetCamFlag(st.bootInitPending, !ok);
    SetCamFlag(st.reinitOnPlug, true);
    if (!ok) {
        return -1;
    }
    VM_TRACE_INFO("VyraVideoCamBootInit[%u] success!", viPort);
    VM_LOG_INFO("VyraVideoCamBootInit[%u] success!", viPort);
    return 0;
}

int SetPreposTitle(const char *presetKey, uint32_t viPort, uint32_t count)
{
    if (presetKey == nullptr) {
        return -1;
    }
    // Sub key 2 holds the title: the port's name, a dot and the count, so count 4 ends in ".4".
    // SetPreposCamName writes the bare name to sub key 3.
    return WritePresetText(presetKey, 2u, VideoInPortName(viPort) + "." + std::to_string(count));
}

int SetPreposCamName(const char *presetKey, uint32_t viPort)
{
    if (presetKey == nullptr) {
        return -1;
    }
    return WritePresetText(presetKey, 3u, VideoInPortName(viPort));
}

uint32_t VideoCamPortStateFlags(uint32_t viPort)
{
    if (viPort >= VIDEO_CAM_PORT_NUM) {
        return 0u;
    }
    // Taken without the port's lock, so the call does not wait behind a boot in progress. A port
    // booted successfully gives 1 + 4 = 5 and one whose boot failed gives 7; 0 also stands for a
    // port out of range.
    const VyraVideoCamStatus &st = g_camerasStatus[viPort];
    return (CamFlag(st.isPtzPort) ? 1u : 0u) | (CamFlag(st.bootInitPending) ? 2u : 0u) |
           (CamFlag(st.reinitOnPlug) ? 4u : 0u);
}

uint32_t VideoCamBootThreadsRunning()
{
    return g_bootThreads.load();
}

void VideoCamSeamResetPorts()
{
    // Taking each lock waits for a boot of that port already under way. A boot thread that has not
    // reached the lock yet would set the flags again afterwards, so call this once
    // VideoCamBootThreadsRunning gives 0. The mutexes and the thread count are left alone.
    for (uint32_t port = 0; port < VIDEO_CAM_PORT_NUM; ++port) {
        VyraVideoCamStatus &st = g_camerasStatus[port];
        CamPortGuard g(port);
        SetCamFlag(st.isPtzPort, false);
        SetCamFlag(st.linkUp, false);
        SetCamFlag(st.bootInitPending, false);
        SetCamFlag(st.reinitOnPlug, false);
    }
}

// ---- Changes of a port's COM id and camera type -------------------------------------------------------

uint32_t VideoConfigGetViPortByCfgName(uint32_t id, const char *key)
{
    if (key == nullptr) {
        return VIDEO_CAM_PORT_NUM;
    }
    // The lengths must agree before the comparison, which ignores case. Without that test an empty
    // key would match port 0 and "Mediactrl.Vi.viport1" would match that port's full key.
    // VIDEO_CAM_PORT_NUM means not found, and callers test for it before using the result as an
    // index.
    size_t len = std::strlen(key);
    for (const ViCfgName &e : g_viCfgNameMap) {
        const std::string &name = id == VIDEO_CFG_ID_CAM_TYPE ? e.camTypeKey : e.comIdKey;
        if (name.size() == len && strncasecmp(name.c_str(), key, len) == 0) {
            return e.viPort;
        }
    }
    return VIDEO_CAM_PORT_NUM;
}

// Takes the new COM id from the notification and the camera type from the configuration;
// VideoConfigCamTypeChanged does the reverse. Returns 1 for refused input or an unreadable type,
// -1 when the camera cannot be prepared, and 0 otherwise, including when there was nothing to do.
int VideoConfigComIdChanged(uint32_t id, const VyraOmConfigItemCollection *collection)
{
    if (ValuesMissing(collection)) {
        return 1;
    }
    uint32_t camCtrlId = 0u;
    if (!VideoCfgParseNumber(VideoCfgFirstValue(collection)->data, &camCtrlId)) {
        // Text that is no number does not end the call here: the lines below still log the key and
        // port, and ComIdUsable makes the decision.
        camCtrlId = VIDEO_CFG_INVALID_NUMBER;
    }
    std::string key = CollectionKey(collection);
    uint32_t port = VideoConfigGetViPortByCfgName(id, key.c_str());
    VM_TRACE_INFO("ComIdChanged cfgName[%s] viPort[%u] camCtrlId[%d]", key.c_str(), port, static_cast<int>(camCtrlId));
    VM_LOG_INFO("ComIdChanged cfgName[%s] viPort[%u] camCtrlId[%d]", key.c_str(), port, static_cast<int>(camCtrlId));
    if (port >= VIDEO_CAM_PORT_NUM) {
        return 1;
    }
    if (!ComIdUsable(port, camCtrlId)) {
        return 1;
    }
    bool ptz = CamFlag(g_camerasStatus[port].isPtzPort);
    VM_TRACE_INFO("ComIdChanged isPtzPort[%d] cfgName[%s] viPort[%u] camCtrlId[%d]", ptz ? 1 : 0, key.c_str(), port,
                  static_cast<int>(camCtrlId));
    VM_LOG_INFO("ComIdChanged isPtzPort[%d] cfgName[%s] viPort[%u] camCtrlId[%d]", ptz ? 1 : 0, key.c_str(), port,
                static_cast<int>(camCtrlId));
    // Without the flag that VyraVideoCamBootInit sets, the port is not touched, and that counts as
    // success.
    if (!ptz) {
        return 0;
    }
    std::string type;
    if (VideoConfigGetCamType(port, &type) != 0) {
        VM_LOG_ERR("GetCamType fail viPort[%u]!", port);
        return 1;
    }
    VideoCamInfo cam;
    std::memset(&cam, 0, sizeof cam);
    cam.viPort = port;
    cam.camCtrlId = camCtrlId;
    std::snprintf(cam.camType, sizeof cam.camType, "%s", type.c_str());
    if (VyraVideoCamInitPre(&cam, kCamInitPreComIdChange) != 0) {
        VM_LOG_ERR("ComIdChanged viPort[%u] camCtrlId[%d] camType[%s]!", port, static_cast<int>(camCtrlId),
                   cam.camType);
        return -1;
    }
    // The image parameters go out only while the port's status is 1. Their result is logged and
    // does not change the return value.
    if (VdmGetViPortStatus(port) == 1) {
        int ret = VyraVideoSetCamParam(&cam);
        VM_LOG_INFO("ComIdChanged SetCamParam cfgName[%s] viPort[%u] camCtrlId[%d] camType[%s] ret[%d]", key.c_str(),
                    port, static_cast<int>(camCtrlId), cam.camType, ret);
    }
    return 0;
}

int VideoConfigCamTypeChanged(uint32_t id, const VyraOmConfigItemCollection *collection)
{
    if (ValuesMissing(collection)) {
        return 1;
    }
    const VyraOmConfigCollectionVal *first = VideoCfgFirstValue(collection);
    std::string camType(first->data, strnlen(first->data, sizeof first->data));
    std::string key = CollectionKey(collection);
    uint32_t port = VideoConfigGetViPortByCfgName(id, key.c_str());
    VM_LOG_INFO("CamTypeChanged cfgName[%s] camType[%s] viPort[%u] ", key.c_str(), camType.c_str(), port);
    if (port >= VIDEO_CAM_PORT_NUM) {
        VM_LOG_ERR("CamTypeChanged viPort[%u] is invalid", port);
        return 1;
    }
    uint32_t camCtrlId = 0u;
    if (VideoConfigGetCamCtrlId(port, &camCtrlId) != 0) {
        VM_LOG_ERR("GetCamCtrlId fail viPort:[%u]!", port);
        return -1;
    }
    if (!ComIdUsable(port, camCtrlId)) {
        return 1;
    }
    bool ptz = CamFlag(g_camerasStatus[port].isPtzPort);
    VM_LOG_INFO("CamTypeChanged viPort[%u] camCtrlId[%d] camType[%s] isPtzPort[%d]", port, static_cast<int>(camCtrlId),
                camType.c_str(), ptz ? 1 : 0);
    // Tested before the empty type, so an empty type on a port without the flag gives 0 and not
    // -1.
    if (!ptz) {
        return 0;
    }
    if (camType.empty()) {
        VM_LOG_ERR("SetCamType viPort[%u] camCtrlId[%d] camType[%s]", port, static_cast<int>(camCtrlId),
                   camType.c_str());
        return -1;
    }
    // Held to the end of the function, so that a boot of the same port cannot run between setting
    // the type and updating the stored version and type.
    CamPortGuard g(port);
    if (VdmSetCamType(camCtrlId, camType) != 0) {
        VM_LOG_ERR("VdmSetCamType fail! viPort[%u] camCtrlId[%d] camType[%s]", port, static_cast<int>(camCtrlId),
                   camType.c_str());
        return -1;
    }
    VM_LOG_INFO("SetCamType viPort[%u] camCtrlId[%d] camType[%s]", port, static_cast<int>(camCtrlId), camType.c_str());
    VideoCamInfo cam;
    std::memset(&cam, 0, sizeof cam);
    cam.viPort = port;
    cam.camCtrlId = camCtrlId;
    std::snprintf(cam.camType, sizeof cam.camType, "%s", camType.c_str());
    bool changed = false;
    int upd = VyraVideoUpdateCamVerAndType(&cam, &changed);
    VM_LOG_INFO("UpdateCamVerAndType viPort[%u] camCtrlId[%d] camType[%s]", port, static_cast<int>(camCtrlId),
                camType.c_str());
    // Parameters are sent again only if the update succeeded, reported a change and the port's
    // status is 1; a notification that repeats the known type stops here.
    if (upd == 0 && changed && VdmGetViPortStatus(port) == 1) {
        int ret = VyraVideoSetCamParam(&cam);
        VM_LOG_INFO("CamTypeChanged SetCamParam cfgName[%s] viPort[%u] camCtrlId[%d] camType[%s] ret[%d]", key.c_str(),
                    port, static_cast<int>(camCtrlId), camType.c_str(), ret);
    }
    return 0;
}

int VideoConfigSetCamType(uint32_t viPort, const char *camType)
{
    char key[VYRA_OM_CONFIG_KEY_LEN];
    int n = std::snprintf(key, sizeof key, "%s%u.%s", "Mediactrl.Vi.viport", viPort, "camType");
    if (n < 0 || static_cast<size_t>(n) >= sizeof key) {
        VM_TRACE_ERR("%s is %d.", "res", n);
        return -1;
    }
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof item);
    if (VyraOmConfigcopyStr2Key(&item, key) != 0) {
        VM_LOG_ERR("cfgName %s fail.", key);
        return -1;
    }
    // The null test comes first and short-circuits, so a null type is refused before the copy and
    // logged as an empty text.
    if (camType == nullptr || VyraOmConfigcopyStr2Val(&item.value, camType) != 0) {
        VM_LOG_ERR("camType %s fail.", camType != nullptr ? camType : "");
        return -1;
    }
    if (VyraOmConfigStringSet(item) != 0u) {
        VM_LOG_ERR("VyraOmConfigStringSet cfgName[%s] camType[%s] fail.", key, camType);
        return -1;
    }
    return 0;
}

int VideoConfigGetCamMvSpeed(uint32_t viPort, uint32_t *speed)
{
    char key[VYRA_OM_CONFIG_KEY_LEN];
    int n = std::snprintf(key, sizeof key, "%s%u.%s", "Mediactrl.Vi.viport", viPort, "camSpeed");
    uint32_t v = 0u;
    if (speed == nullptr || n < 0 || static_cast<size_t>(n) >= sizeof key || VyraVideoStringGet(key, &v, 1u) != 0) {
        VM_LOG_ERR("get eptz move speed err");
        VM_TRACE_ERR("get eptz move speed err");
        return 1;
    }
    // A negative setting arrives as a large unsigned number, 4294967295 for -1; the cast shows its
    // sign again. *speed is written only when the call returns 0.
    if (static_cast<int32_t>(v) < 0) {
        return 1;
    }
    *speed = v;
    return 0;
}

// ---- PTZ control by other applications ------------------------------------------------------------------

void VideoConfigThirdPartyAppPtzInit(void)
{
    // Applies the stored switch to port 0 at start, with any value but 0 meaning on. Failures are
    // only logged, as there is no return value.
    uint32_t value = 0u;
    if (VyraVideoStringGet("Video.Cam.ThirdParty.APP.Use.Ptz", &value, 1u) != 0) {
        VM_LOG_ERR("VideoConfigThirdPartyAppPtzInit fail!");
        return;
    }
    VideoCamInfo cam;
    if (VideoConfigGetCamInfo(0u, &cam) != 0) {
        VM_LOG_ERR("VideoConfigGetCamInfo fail viPort:[%u]!", 0u);
        return;
    }
    if (cam.camCtrlId > 4u) {
        VM_TRACE_ERR("viPort[%u] camCtrlId[%d] is invalid", 0u, static_cast<int>(cam.camCtrlId));
        VM_LOG_INFO("viPort[%u] camCtrlId[%d] is invalid", 0u, static_cast<int>(cam.camCtrlId));
    }
    int ret = VyraVideoVdmSetThirdPartyAppPtzSwitch(cam.camCtrlId, value != 0u);
    if (ret != 0) {
        VM_TRACE_ERR("VideoConfigThirdPartyAppPtzInit fail! ret[%d] portId[%d] camCtrlId[%d] ptz_switch[%u]", ret, 0,
                     static_cast<int>(cam.camCtrlId), value);
        VM_LOG_INFO("VideoConfigThirdPartyAppPtzInit fail! ret[%d] portId[%d] camCtrlId[%d] ptz_switch[%u]", ret, 0,
                    static_cast<int>(cam.camCtrlId), value);
    }
}

int VyraVideoSetThirdPartyAppPtzSwitch(uint32_t id, const VyraOmConfigItemCollection *collection)
{
    (void)id;
    if (ValuesMissing(collection)) {
        return 1;
    }
    VM_LOG_INFO("%s: enter.", __func__);
    const VyraOmConfigCollectionVal *first = VideoCfgFirstValue(collection);
    // The value's index is the port it belongs to, and only port 0 is accepted.
    uint32_t port = VideoCfgValueIndex(*first);
    if (port != 0u) {
        VM_LOG_ERR("%s: only inner camera support the third-part app ptz control. viPort[%u]", __func__, port);
        return 1;
    }
    // The text itself is compared: exactly "0" switches off, anything else switches on.
    bool on = std::strcmp(first->data, "0") != 0;
    VM_TRACE_DEBUG("%s: before VideoConfigGetCamInfo. viPort[%u] ptzSwitchBool[%s]", __func__, port,
                   on ? "true" : "false");
    VideoCamInfo cam;
    if (VideoConfigGetCamInfo(port, &cam) != 0) {
        VM_LOG_ERR("VideoConfigGetCamInfo fail viPort:[%u]!", port);
        return -1;
    }
    if (!ComIdUsable(port, cam.camCtrlId)) {
        return 1;
    }
    VM_TRACE_DEBUG("%s: before VyraVideoVdmSetThirdPartyAppPtzSwitch. viPort[%u] ptzSwitchBool[%s] camCtrlId[%d]",
                   __func__, port, on ? "true" : "false", static_cast<int>(cam.camCtrlId));
    return VyraVideoVdmSetThirdPartyAppPtzSwitch(cam.camCtrlId, on);
}

// ---- Privacy cover --------------------------------------------------------------------------------------

int VideoSetPrivacyCoverMode(uint32_t id, const VyraOmConfigItemCollection *collection)
{
    if (ValuesMissing(collection)) {
        return 1;
    }
    if (id != VIDEO_CFG_ID_PRIVACY_COVER) {
        VM_TRACE_ERR("cmdType[%d] err", static_cast<int>(id));
        VM_LOG_ERR("cmdType[%d] err", static_cast<int>(id));
        return 1;
    }
    // Only the value with index 0 counts, and its content is not used:
    // VyraVideoSetPrivacyCoverMode reads the mode from the configuration again. A failure in there
    // is logged and this function still returns 0.
    for (uint32_t i = 0; i < collection->valueCount; ++i) {
        if (VideoCfgValueIndex(collection->vals[i]) == 0u) {
            VM_LOG_INFO("om notify to set VyraVideoSetPrivacyCoverMode");
            VyraVideoSetPrivacyCoverMode();
        }
    }
    return 0;
}

void VyraVideoSetPrivacyCoverMode(void)
{
    uint32_t mode = 0u;
    if (VyraVideoStringGet("Video.Camera.PrivacyCoverMode", &mode, 1u) != 0) {
        VM_LOG_ERR("get innercam privacy cover mode err");
        VM_TRACE_ERR("get innercam privacy cover mode err");
        return;
    }
    VideoCamInfo cam;
    if (VideoConfigGetCamInfo(0u, &cam) != 0) {
        VM_LOG_ERR("GetCamInfo failed");
        return;
    }
    int ret = VyraVideoVdmSetCamParamOne(cam.viPort, cam.camCtrlId, kPrivacyCoverParam, static_cast<int32_t>(mode));
    if (ret != 0) {
        VM_TRACE_ERR("set innercam privacy cover mode err");
    }
    VM_LOG_INFO("VyraVideoSetInnerCamCorrectionParam ret[%d], privacy cover mode[%d]", ret, static_cast<int>(mode));
}

// ---- Sleep and wake -------------------------------------------------------------------------------------

void VyraVideoSetCamSleepAwake(uint32_t awake)
{
    // Goes by COM id and stops at the first port that uses it, so ports sharing an id switch its
    // power once. With ports 0 and 3 both on id 2, the call is made for port 0 and port 3 is not
    // reached. A port whose configuration cannot be read is passed over, and a later one with the
    // same id can take its place.
    for (uint32_t c = 0; c < VIDEO_CAM_COM_ID_NUM; ++c) {
        for (uint32_t port = 0; port < VIDEO_CAM_PORT_NUM; ++port) {
            VideoCamInfo cam;
            if (VideoConfigGetCamInfo(port, &cam) != 0) {
                VM_LOG_ERR("VyraVideoSetCamSleepAwake VideoGetCamCfgInfo fail viPort:[%u]!", port);
                continue;
            }
            if (cam.camCtrlId != c) {
                continue;
            }
            int ret = VideoVdmSetPower(c, awake);
            VM_LOG_INFO("SetPower ViPort[%d] camCtrlId[%d] power[%d] ret[%d]", static_cast<int>(port),
                        static_cast<int>(c), static_cast<int>(awake), ret);
            break;
        }
    }
}

// ---- Grouped camera parameters --------------------------------------------------------------------------

int VideoConfigSetCamParamGroup(const VideoCamInfo *cam, uint32_t mode, int32_t value)
{
    if (cam == nullptr) {
        return 1;
    }
    // Read even when a single parameter will be sent, so an unreadable configuration refuses every
    // mode.
    int32_t stored[VIDEO_CAM_PARAM_NUM] = {0};
    if (VideoConfigGetCamParam(cam->viPort, stored) != 0) {
        VM_LOG_ERR("VideoConfigGetCamParam fail viPort:[%u]!", cam->viPort);
        VM_TRACE_ERR("VideoConfigGetCamParam fail viPort:[%u]!", cam->viPort);
        return 1;
    }
    // Some values of a leading parameter bring the parameters behind it into play, and the whole
    // range is then sent. Mode 9 with value 4 sends 9 to 14, six calls; mode 9 with value 2 sends
    // only parameter 9. Mode 6 with value 2 sends 6 to 8.
    uint32_t first = mode;
    uint32_t last = mode;
    if (mode == 1u && value != 0) {
        last = 5u;
    } else if (mode == 6u && value == 2) {
        last = 8u;
    } else if (mode == 9u && value == 4) {
        last = 14u;
    } else if (mode == 16u && value == 4) {
        last = 18u;
    }
    bool ok = true;
    if (first == last) {
        ok = SetParamOne(cam, mode, value);
    } else {
        // A range is sent from the stored values, the leading parameter included, so value only
        // selects the range here and a new setting must be stored before this call.
        for (uint32_t m = first; m <= last; ++m) {
            // The call stands left of the &&, so after one failure the remaining parameters are
            // still sent while ok stays false.
            ok = SetParamOne(cam, m, stored[m]) && ok;
        }
    }
    if (!ok) {
        VM_LOG_ERR("SetCamParamGroup fail viPort:[%u]!", cam->viPort);
        VM_TRACE_ERR("SetCamParamGroup fail viPort:[%u]!", cam->viPort);
        return 1;
    }
    return 0;
}
