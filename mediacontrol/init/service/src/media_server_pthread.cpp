// The service entry: memory and bus, the O&M connections, the server's task and plug-ins, the
// announcement of the service, and the process's message loop.
#include <cstdio>
#include <cstring>

#include "media_init_module.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_platform.h"
#include "media_server.h"
#include "media_server_pthread_internal.h"
#include "vyra_mediacontrol_proc_server.h"
#include "vyra_os_mem.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

namespace {
const char *const kFile = "media_server_pthread";
const char *const kProcName = "RedarOdeDivOra";

#define ENTRY_LOG(level, func, ...) MediaLogger::LogPrint(MediaLogger::level, func, kFile, __LINE__, __VA_ARGS__)

const MediaEntrySteps kRealSteps = {OsMemInitMemMange, OsMsgInit, MediaSrvMsgInit};
MediaEntrySteps g_steps = kRealSteps;

int MediaServerInit()
{
    int32_t mem = g_steps.memInit();
    if (mem != 0) {
        std::printf("OsMemInit failed %d\n", mem);
        return -1;
    }
    uint32_t msg = g_steps.msgInit(kProcName);
    if (msg != 0) {
        std::printf("OsMsgInit failed %d\n", static_cast<int>(msg));
        return -1;
    }
    MediaOmLogServerInit("MC");
    ENTRY_LOG(INFO, "MediaServerInit", "OmLogServer init end");
    MediaOmConfigServerInit();
    // Device management and the inspection library exist only on platforms that have them.
    if (MediaPlatformHasDevm()) {
        MediaOmDevmServerInit();
    }
    MediaLoadCapability();
    int ret = g_steps.srvMsgInit();
    if (ret != 0) {
        ENTRY_LOG(INFO, "MediaServerInit", "init failed:%#x!", static_cast<unsigned>(ret));
        return -1;
    }
    ENTRY_LOG(INFO, "MediaServerInit", "init succeed!");
    return 0;
}

void MediaRunThread()
{
    ENTRY_LOG(INFO, "MediaRunThread", "start");
    (void)MediaInitialize("./");
    ENTRY_LOG(INFO, "MediaRunThread", "end");
}

void MediaNotifyServiceStatus()
{
    MediaJson status;
    status["status"] = MediaJson(2);
    std::string text = status.ToStyledString();
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_SERVICE_STATUS, text.c_str(), static_cast<unsigned>(text.size() + 1));
}
} // namespace

void MediaEntrySetStepsForTest(const MediaEntrySteps *steps)
{
    g_steps = steps != nullptr ? *steps : kRealSteps;
}

int VyraMediaControlTaskMain(void)
{
    if (MediaServerInit() != 0) {
        std::printf("[media server pthread]init system failed:%#x!", static_cast<unsigned>(-1));
        return 0;
    }
    MediaRunThread();
    MediaNotifyServiceStatus();
    uint32_t ret = OsCreateServiceNotify(kProcName, 1);
    if (ret != 0) {
        ENTRY_LOG(INFO, "VyraMediaControlTaskMain", "OsCreateServiceNotify fail ret = %#x", ret);
    } else {
        ENTRY_LOG(INFO, "VyraMediaControlTaskMain", "OsCreateServiceNotify succeed");
    }
    ret = OsMsgMain();
    if (ret != 0) {
        ENTRY_LOG(INFO, "VyraMediaControlTaskMain", "OsMsgMain fail ret = %#x", ret);
    }
    ENTRY_LOG(INFO, "VyraMediaControlTaskMain", "media server run end!");
    (void)MediaSrvMsgDestory();
    MediaLogger::LogUinit();
    (void)OsMsgUninit();
    return 0;
}
