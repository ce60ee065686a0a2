// The service's file names and its event broadcast; and the cwmp agent's substitutes, since
// no such agent runs on this platform.
#include <cstring>
#include <string>

#include "nms_internal.h"
#include "vyra_om_cust_util.h"

namespace {

// The terminator needs a byte too: 255 characters fit a size of 256, 256 do not. On failure dest
// is left untouched.
uint32_t CopyPath(char *dest, uint32_t size, const std::string &path)
{
    if (path.size() >= size) {
        return 1u;
    }
    std::memcpy(dest, path.c_str(), path.size() + 1u);
    return 0u;
}

// Adds a separator only where root lacks one: "/d" and "/d/" with "data" both give "/d/data". An
// empty root gives the tail alone. root must not be null; the callers check this first.
std::string Joined(const char *root, const char *tail)
{
    std::string path(root);
    if (!path.empty() && path.back() != '/' && path.back() != '\\') {
        path.push_back('/');
    }
    return path + tail;
}

}  // namespace

// An empty string stands for "no storage directory"; callers that build file names from it have to
// test for that.
std::string NmsDataRoot()
{
    const char *storage = VyraOmCustUtilGetStoragePath();
    return storage != nullptr && storage[0] != '\0' ? Joined(storage, "data") : std::string();
}

std::string NmsProductRoot()
{
    const char *cfg = VyraOmCustUtilGetCfgPath(0u);
    return cfg != nullptr && cfg[0] != '\0' ? Joined(cfg, "qv_product") : std::string();
}

extern "C" uint32_t GetNmsCertSrvFilePath(char *dest, uint32_t size)
{
    if (dest == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "GetNmsCertSrvFilePath input is null");
        return 1u;
    }
    const std::string root = NmsDataRoot();
    // The empty root is refused before joining; otherwise the name would become
    // "/nms/cwmp/servercert.pem", at the top of the file system.
    if (root.empty() || CopyPath(dest, size, root + "/nms/cwmp/servercert.pem") != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "GetNmsCertSrvFilePath strcpy_s failed");
        return 1u;
    }
    return 0u;
}

extern "C" uint32_t GetNmsConfigXmlPath(char *dest, uint32_t size)
{
    // Asks for configuration path 1, while NmsProductRoot asks for path 0.
    const char *cfg = VyraOmCustUtilGetCfgPath(1u);
    if (cfg == nullptr || cfg[0] == '\0') {
        NMS_LOG(NMS_LOG_ERROR, "get path err!");
        return 1u;
    }
    if (dest == nullptr || CopyPath(dest, size, Joined(cfg, "om/nms_config.xml")) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "strcpy_s fail");
        return 1u;
    }
    return 0u;
}

extern "C" uint32_t GetCwmpConfigXmlPath(char *dest, uint32_t size)
{
    const std::string root = NmsProductRoot();
    if (dest == nullptr || root.empty() || CopyPath(dest, size, root + "/etc/config/om/cwmp_config.xml") != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "strcpy_s fail");
        return 1u;
    }
    return 0u;
}

uint32_t NmsPublishFromRestTask(uint32_t eventId, const void *data, uint32_t len)
{
    OsMsgBroadcastInfo entry;
    std::memset(&entry, 0, sizeof(entry));
    // The copy below has no run-time check, so a task name too long for the field stops the build
    // instead. Both sizes include the terminator.
    static_assert(sizeof(NMS_REST_TASK_NAME) <= sizeof(entry.srcTaskName), "source task name fits");
    std::memcpy(entry.srcTaskName, NMS_REST_TASK_NAME, sizeof(NMS_REST_TASK_NAME));
    entry.eventId = eventId;
    // The bus takes a signed length, so len must not exceed 2147483647.
    entry.dataLen = static_cast<int32_t>(len);
    entry.data = data;
    return OsMsgBroadcastEvent(&entry, 1u);
}

// Reduces the bus's result to 0 or 1; the original code appears only in the storm-limited log
// record.
extern "C" uint32_t NmsBroadcastEvent(uint32_t eventId, const void *data, uint32_t len)
{
    const uint32_t ret = NmsPublishFromRestTask(eventId, data, len);
    if (ret != OS_MSG_OK) {
        NMS_STORM_LOG(NMS_LOG_ERROR, "<NmsBroadcastEvent> failed: OsMsgBroadcastEvent return %d", static_cast<int>(ret));
        return 1u;
    }
    return 0u;
}

extern "C" int VyraOmCwmpInit(void) { return 0; }
extern "C" void VyraOmCwmpNotifyCallback(NmsCwmpEventFunc) {}
// Reports success without writing *linkId, so the caller's variable keeps whatever it held before.
extern "C" int VyraOmCwmpGetWebsocketLinkId(uint32_t *) { return 0; }
extern "C" int VyraOmCwmpSendWebsocketData(const void *) { return 0; }
