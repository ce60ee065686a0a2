// The service entry: memory, timer manager and bus, the O&M clients, the request and stream
// task threads, the announcement of the service, and the process's message loop.
#include <pthread.h>

#include "mediaprocess_server_pthread_internal.h"
#include "vyra_mediaprocess_proc_server.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_mem.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

namespace {

#define ENTRY_LOG(level, ...) \
    MediaProLog((level), MEDIAPROCESS_PROC_NAME, "mediaprocess_server_pthread", __LINE__, __VA_ARGS__)

// pthread_create hands back its error number directly instead of setting errno, so that number is
// the failure code. The thread is detached because nobody joins it: its resources go when it ends.
uint32_t StartDetached(void *(*entry)(void *))
{
    pthread_t thread;
    const int ret = pthread_create(&thread, nullptr, entry, nullptr);
    if (ret != 0) {
        return static_cast<uint32_t>(ret);
    }
    (void)pthread_detach(thread);
    return 0;
}

const MediaProcessEntrySteps kRealSteps = {OsMemInitMemMange, MediaSrvInitTimer, StartDetached};
MediaProcessEntrySteps g_steps = kRealSteps;

} // namespace

// Copies the table, so the caller's struct need not outlive this call. g_steps has no lock:
// replace the steps before the entry runs, not during it.
void MediaProcessEntrySetStepsForTest(const MediaProcessEntrySteps *steps)
{
    g_steps = steps != nullptr ? *steps : kRealSteps;
}

int VyraMediaProcessTaskMain(void)
{
    const int32_t mem = g_steps.memInit();
    if (mem != 0) {
        ENTRY_LOG(MEDIAPRO_LOG_ERROR, "OsMemInitMemMange failed, ret %d", mem);
        return 0;
    }
    const uint32_t timer = g_steps.timerInit();
    if (timer != 0) {
        ENTRY_LOG(MEDIAPRO_LOG_ERROR, "MediaSrvInitTimer failed, ret %d", static_cast<int>(timer));
        return 0;
    }
    (void)OsMsgInit(MEDIAPROCESS_PROC_NAME);
    ENTRY_LOG(MEDIAPRO_LOG_INFO, "OsMsgInit %s succ", MEDIAPROCESS_PROC_NAME);
    (void)MediaProcessOmLogInit("MP");
    // The O&M clients are optional: a failure of keym or ssh is logged and start-up goes on.
    const uint32_t keym = MediaProcessOmKeymInit(MEDIAPROCESS_PROC_NAME);
    if (keym != 0) {
        ENTRY_LOG(MEDIAPRO_LOG_ERROR, "Om keym init failed:%#x", keym);
    }
    const uint32_t ssh = MediaProcessOmSshInit(MEDIAPROCESS_PROC_NAME);
    if (ssh != 0) {
        ENTRY_LOG(MEDIAPRO_LOG_ERROR, "Om ssh init failed:%#x", ssh);
    }
    // Both threads must start before OsCreateServiceNotify. A failure returns first, so the
    // service stays unannounced; since the result is 0 here too, only the log line and the absent
    // notice show it.
    uint32_t ret = g_steps.startThread(MediaProcessMsgTask);
    if (ret != 0) {
        ENTRY_LOG(MEDIAPRO_LOG_ERROR, "create msg task failed:%#x!", ret);
        return 0;
    }
    ENTRY_LOG(MEDIAPRO_LOG_INFO, "create msg task succ");
    // When this fails, the request task is already running detached and carries on after the
    // return.
    ret = g_steps.startThread(MediaProcessStreamTask);
    if (ret != 0) {
        ENTRY_LOG(MEDIAPRO_LOG_ERROR, "create stream task failed:%#x!", ret);
        return 0;
    }
    ENTRY_LOG(MEDIAPRO_LOG_INFO, "create stream task succ");
    (void)OsCreateServiceNotify(MEDIAPROCESS_PROC_NAME, 1);
    (void)OsMsgMain();
    (void)OsMsgUninit();
    return 0;
}
