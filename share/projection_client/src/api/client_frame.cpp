/*
 * The frame of the projection library: start-up and teardown, the threads that carry the two
 * tasks, the internal message record with its sender, and the dispatcher of task "dpCltProc".
 *
 * The bus process and the three threads live for the process: a teardown frees the frame and
 * what hangs off it, and a later start-up finds the threads running and reuses them. The
 * teardown itself runs on "CLIENT_MAIN" behind the disconnect that precedes it, so that it
 * never frees what a running handler still uses.
 */
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "boundsafe.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "mirror_session.h"
#include "share_media_seams.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_keym_client.h"
#include "vyra_os_mem.h"
#include "vyra_os_sysctrl_boot.h"
#include "vyra_os_thread.h"
#include "vyra_os_timer.h"

namespace {

// Main-task initialisation is polled at most 500 times at 10 ms, so a start-up waits about 5 s for
// it before going on. The pauses built from these values go through FrameSleep, so a replaced
// sleep function shortens them all.
constexpr uint32_t kStartPollMs = 10u;
constexpr uint32_t kMainInitPolls = 500u;
constexpr uint32_t kTeardownPauseMs = 200u;
constexpr uint32_t kTeardownEndPauseMs = 300u;
constexpr uint32_t kModuleTypeClient = 0u;
// Reported by ProjectionClientGetModuleType when no frame exists. A live frame holds 0, so a
// caller can tell "no frame" from the client type.
constexpr uint32_t kModuleTypeNone = 2u;
// The two halves of the start-up each set one bit, and 1 | 2 gives 3, the complete value that
// ProjectionClientSetModuleInitBit compares against. A further module needs a new bit and a larger
// kInitBitsAll.
constexpr uint8_t kInitBitStartup = 1u;
constexpr uint8_t kInitBitMainTask = 2u;
constexpr uint8_t kInitBitsAll = 3u;
// The four tags number the fields of every record in the order in which ProjectionClientMsgSend
// writes them; the first three fields are 4-byte parameters and the fourth is the body.
constexpr uint32_t kTag1 = 1u;
constexpr uint32_t kTag2 = 2u;
constexpr uint32_t kTag3 = 3u;
constexpr uint32_t kTag4 = 4u;
constexpr uint32_t kParamLen = 4u;

// Non-null from ProjectionClientInitGlbMngr until FreeFrame. It also serves as the "already
// started" mark: a second start-up is refused while it is set.
std::atomic<ClientGlbMngr *> g_frame{nullptr};
/* Held by the main task's initialisation and the key application's teardown. */
std::mutex g_frameLock;
/* Readers of the frame on other threads (the notification task) against its release. */
std::shared_mutex g_frameUse;

/* The threads of the process, started once and reused by every later start-up. */
struct ProcessThreads {
    // Taken by ProjectionClientStartThreads for its whole run, so two start-ups cannot both find a
    // thread missing and create it twice. Where g_frameLock is needed as well, this lock is taken
    // first.
    std::mutex lock;
    // Nothing in this file sets msgUp or notifyUp back to false, which is what keeps a second
    // start-up from creating these threads again.
    bool msgUp = false;
    bool notifyUp = false;
    pthread_t msgThread{};
    pthread_t mainThread{};
    pthread_t notifyThread{};
};
ProcessThreads g_threads;
/* True while "CLIENT_MAIN" runs the loop of "dpCltProc". */
std::atomic<bool> g_mainLoopUp{false};

// Null selects OsSleepMs. Atomic, because a test may replace it while another thread is about to
// sleep.
std::atomic<ProjectionClientSleepFunc> g_sleep{nullptr};
std::atomic<uint32_t> g_failMainInit{0};

void FrameSleep(uint32_t ms)
{
    // The pointer is loaded once and then tested and called from the local copy, so a concurrent
    // reset to null cannot slip in between the test and the call.
    ProjectionClientSleepFunc fn = g_sleep.load();
    if (fn != nullptr) {
        fn(ms);
    } else {
        OsSleepMs(ms);
    }
}

/* ---- Dispatcher tables ---------------------------------------------------------------------- */

struct HandlerRow {
    // A null handler marks an id without a row, which the dispatcher logs as an unknown message.
    // The failure code counts only while hasFailureCode is true, since 0 is itself a valid code
    // (the discover row uses it).
    ProjectionClientMsgHandler handler;
    bool hasFailureCode;
    uint32_t failureCode;
};

// Filler for the code field of rows built by RowWithoutCode; hasFailureCode, not this value, tells
// whether a row has a code.
constexpr uint32_t kNoRow = 0u;

HandlerRow Row(ProjectionClientMsgHandler h, uint32_t code) { return {h, true, code}; }
HandlerRow RowWithoutCode(ProjectionClientMsgHandler h) { return {h, false, kNoRow}; }

/* ProjectionClientMsgHandlerTable (three-argument part) and ProjectionClientMsgFailureTable. */
struct DispatchTables {
    // Indexed directly by message id, so every lookup must first check the id against
    // PROJECTION_MSG_ID_COUNT. Ids that the constructor does not fill keep a null handler.
    HandlerRow rows[PROJECTION_MSG_ID_COUNT] = {};
    DispatchTables()
    {
        rows[PROJECTION_MSG_DISCOVER] = Row(ProjectionClientDiscoverProc, 0u);
        rows[PROJECTION_MSG_CONNECT] = Row(ProjectionClientConnectProc, 1u);
        rows[PROJECTION_MSG_DISCONNECT] = Row(ProjectionClientDisconnectProc, 2u);
        rows[PROJECTION_MSG_PLAY] = Row(ProjectionClientPlayProc, 3u);
        rows[PROJECTION_MSG_STOP] = Row(ProjectionClientStopProc, 4u);
        rows[PROJECTION_MSG_LATEST_VERSION] = Row(ProjectionClientLatestVersionProc, 12u);
        // Six conference controls share one handler, which receives the message id and can tell
        // them apart by it. What differs in the table is the failure code, 6 to 11, so the
        // application still learns which control failed.
        rows[PROJECTION_MSG_MIC_MUTE] = Row(ProjectionClientConfCtrlSetProc, 6u);
        rows[PROJECTION_MSG_CAMERA_MUTE] = Row(ProjectionClientConfCtrlSetProc, 9u);
        rows[PROJECTION_MSG_SPEAKER_VOLUME] = Row(ProjectionClientConfCtrlSetProc, 7u);
        rows[PROJECTION_MSG_LEAVE_CONF] = Row(ProjectionClientConfCtrlSetProc, 10u);
        rows[PROJECTION_MSG_SPEAKER_MUTE] = Row(ProjectionClientConfCtrlSetProc, 8u);
        rows[PROJECTION_MSG_END_CONF] = Row(ProjectionClientConfCtrlSetProc, 11u);
        rows[PROJECTION_MSG_SERVICE_STATUS] = Row(ProjectionClientConfStatusProc, 5u);
        rows[PROJECTION_MSG_PRESENTATION_STATE] = Row(ProjectionClientPresentationStateProc, 502u);
        rows[PROJECTION_MSG_CLOSE_CONNECTION] = Row(ProjectionClientCloseConnectionProc, 502u);
        rows[PROJECTION_MSG_REPORT_4K] = Row(ProjectionClientReport4KProc, 502u);
        rows[PROJECTION_MSG_MOUSE_SHAPE] = Row(ProjectionClientMouseShapeProc, 29u);
        rows[PROJECTION_MSG_RECONNECT] = Row(ProjectionClientReconnectProc, 502u);
        rows[PROJECTION_MSG_SET_TOKEN] = Row(ProjectionClientSetTokenProc, 502u);
        // The mirror requests also share a handler, with their failure codes set per id.
        // PROJECTION_MSG_UPDATE_RENDER is the one among them that has no code of its own.
        rows[PROJECTION_MSG_START_REVERSE] = Row(ProjectionClientMirrorRequestProc, 413u);
        rows[PROJECTION_MSG_STOP_REVERSE] = Row(ProjectionClientMirrorRequestProc, 414u);
        rows[PROJECTION_MSG_BIND_RENDER] = Row(ProjectionClientMirrorRequestProc, 415u);
        rows[PROJECTION_MSG_UPDATE_RENDER] = RowWithoutCode(ProjectionClientMirrorRequestProc);
        rows[PROJECTION_MSG_UNBIND_RENDER] = Row(ProjectionClientMirrorRequestProc, 416u);
        rows[PROJECTION_MSG_MIRROR_TOUCH] = Row(ProjectionClientMirrorRequestProc, 417u);
        rows[PROJECTION_MSG_MIRROR_SWITCH_SCREEN] = Row(ProjectionClientMirrorRequestProc, 400u);
        rows[PROJECTION_MSG_MIRROR_ROLLBACK] = Row(ProjectionClientMirrorRequestProc, 402u);
        rows[PROJECTION_MSG_MIRROR_HOME] = Row(ProjectionClientMirrorRequestProc, 403u);
        rows[PROJECTION_MSG_BRIGHTNESS] = Row(ProjectionClientMirrorRequestProc, 401u);
        rows[PROJECTION_MSG_ANNOTATION] = Row(ProjectionClientMirrorRequestProc, 502u);
        rows[PROJECTION_MSG_ANNOTATION_STATE] = Row(ProjectionClientMirrorRequestProc, 502u);
        rows[PROJECTION_MSG_CAST_AUTH] = Row(ProjectionClientCastAuthProc, 502u);
        rows[PROJECTION_MSG_MULTICAST_DETECT] = Row(ProjectionClientMulticastDetectProc, 502u);
        rows[PROJECTION_MSG_START_DIAGNOSIS] = Row(ProjectionClientStartDiagnosisProc, 502u);
        rows[PROJECTION_MSG_STOP_DIAGNOSIS] = Row(ProjectionClientStopDiagnosisProc, 502u);
        rows[PROJECTION_MSG_DIAGNOSIS_FILE] = RowWithoutCode(ProjectionClientDiagnosisFileProc);
        rows[PROJECTION_MSG_START_P2P] = RowWithoutCode(ProjectionClientP2pProc);
        rows[PROJECTION_MSG_STOP_P2P] = RowWithoutCode(ProjectionClientP2pProc);
        rows[PROJECTION_MSG_SURFACE_INFO] = Row(ProjectionClientSurfaceInfoProc, 502u);
        rows[PROJECTION_MSG_SUBSCRIBER] = RowWithoutCode(ProjectionClientSubscriberProc);
        rows[PROJECTION_MSG_REFUSE_SHARE] = RowWithoutCode(ProjectionClientRefuseShareProc);
    }
};
// Filled once during static initialisation and const afterwards, so the dispatcher reads it
// without a lock. Handlers that change at run time belong in g_handlerOverride instead.
const DispatchTables g_tables;
// A non-null entry takes precedence over the table row of the same id. The atomics allow a test to
// swap a handler while the dispatcher runs.
std::atomic<ProjectionClientMsgHandler> g_handlerOverride[PROJECTION_MSG_ID_COUNT] = {};
std::atomic<ProjectionClientDroppedWatch> g_droppedWatch{nullptr};

/* ProjectionClientQuietMsgSet. */
bool IsQuiet(uint32_t id)
{
    // These ids skip the dispatcher's receive log line. A failing handler is still logged for
    // them.
    return id == PROJECTION_MSG_PRESENTATION_STATE || id == PROJECTION_MSG_MIRROR_TOUCH;
}

/* ---- Threads ---------------------------------------------------------------------------------- */

void *ProjectionClientMsgThread(void *)
{
    (void)OsPthreadSetName("CLIENT_MSG");
    (void)OsMsgMain();
    return nullptr;
}

void UnregisterMainTask()
{
    // Cleared before the task is unregistered, so that CorvalinkUninitialize does not queue a
    // teardown to a task that is going away, and the next start-up creates a new main thread
    // instead of relying on this loop.
    g_mainLoopUp.store(false);
    uint32_t ret = OsMsgUnregTask(nullptr, 0, PROJECTION_MAIN_TASK);
    if (ret != 0u) {
        PC_LOGE("KSOP_MSG_UnRegMIDByName err(APP) : %u", ret);
    } else {
        PC_LOGI("KSOP_MSG_UnRegMIDByName ok(APP)");
    }
}

/* Steps of the main task's initialisation after its registration. */
uint32_t MainInitSessions(ClientGlbMngr *frame)
{
    // The order is HTTPS, EUA, configuration, media service, and each failure undoes in reverse
    // what was made before it. A new step must extend the undo list of every step after it. A
    // non-zero g_failMainInit skips the HTTPS start and takes its failure path.
    uint32_t ret = g_failMainInit.load() != 0u ? 1u : ProjectionClientHttpsInit();
    if (ret != 0u) {
        PC_LOGE("init https client with server FAILED[0x%x]", ret);
    } else {
        ret = ProjectionClientEuaInit();
        if (ret != 0u) {
            PC_LOGE("init https client with eua FAILED[0x%x]", ret);
            // Here just the HTTPS client is up, because the EUA client is the step that failed.
            // After a failed HTTPS start there is nothing to undo.
            ProjectionClientHttpsUninit();
        }
    }
    if (ret != 0u) {
        PC_LOGE("start https client failed : 0x%x!, begin unregister main msg", 1u);
        return 1u;
    }
    ret = ProjectionClientCfgInit();
    if (ret != 0u) {
        PC_LOGE("init cfg failed : 0x%x!", ret);
        ProjectionClientEuaUninit();
        ProjectionClientHttpsUninit();
        return 1u;
    }
    ret = ProjectionClientInitMediaService();
    if (ret != 0u) {
        PC_LOGE("init media service failed : 0x%x!", ret);
        ProjectionClientFreeCfg();
        ProjectionClientEuaUninit();
        ProjectionClientHttpsUninit();
        return 1u;
    }
    // ProjectionClientStoreAppInfo already set this name when the frame was made, but that was
    // before ProjectionClientCfgInit ran. It is applied again now that the configuration exists.
    ProjectionClientSetClientName(frame->appInfo[0],
                                  static_cast<uint32_t>(strnlen(frame->appInfo[0], CORVALINK_APP_TEXT_LEN)));
    // Set as the last result of the initialisation: ProjectionClientStartThreads polls this flag
    // and goes on as soon as it is non-zero, so everything it relies on must be ready by then.
    frame->bIsMainInit.store(1u);
    ProjectionClientSetModuleInitBit(kInitBitMainTask);
    return 0u;
}

/* registerTask: false when the loop of "dpCltProc" runs already (a start-up after a teardown). */
uint32_t ProjectionClientMainProcInit(bool registerTask)
{
    // Keeps KeyAppUninitialize from freeing the frame while the sessions are being made, since it
    // holds the same lock around its teardown. The mutex is not recursive, so nothing called from
    // here may take it again.
    std::lock_guard<std::mutex> guard(g_frameLock);
    PC_LOGD("IN");
    uint32_t result = 1u;
    ClientGlbMngr *frame = g_frame.load();
    if (frame == nullptr) {
        PC_LOGE("get glb mngr failed : 0x%x!", 1u);
    } else {
        PC_LOGI("main msg init ok");
        // A reused loop is still registered from the earlier start-up, so registration is skipped
        // and counts as successful.
        uint32_t ret = registerTask ? OsMsgRegTask(PROJECTION_MAIN_TASK, 0, AirClientPorcessKSOPMsg) : 0u;
        if (ret != 0u) {
            PC_LOGE("OsMsgRegTask fail,ret = %d", static_cast<int>(ret));
            (void)OsMsgUnregTask(nullptr, 0, PROJECTION_MAIN_TASK);
            PC_LOGE("register main msg proc failed : 0x%x!", 1u);
        } else {
            PC_LOGI("main msg registed ok");
            // Raised on registration, before the sessions are made and before the new thread
            // enters its loop. If the sessions then fail, UnregisterMainTask lowers it again.
            g_mainLoopUp.store(true);
            result = MainInitSessions(frame);
            if (result != 0u) {
                UnregisterMainTask();
            }
        }
    }
    PC_LOGD("OUT");
    return result;
}

void *ProjectionClientMainThread(void *)
{
    (void)OsPthreadSetName("CLIENT_MAIN");
    // Without a frame there is nothing to initialise, so the thread ends before it registers the
    // task.
    if (g_frame.load() == nullptr) {
        PC_LOGE("get global param fail");
        return nullptr;
    }
    if (ProjectionClientMainProcInit(true) != 0u) {
        PC_LOGE("thread main proc init fail");
        // The thread ends without entering the loop. The starting thread gets no error code from
        // here; it notices because bIsMainInit stays 0 until its polling runs out.
        return nullptr;
    }
    (void)OsMsgTaskRoutineByName(PROJECTION_MAIN_TASK);
    PC_LOGI("projection_client_main_thread leave");
    return nullptr;
}

void *ProjectionClientNotifyThread(void *)
{
    (void)OsPthreadSetName("CLIENT_NOTIFY");
    (void)OsMsgTaskRoutineByName(PROJECTION_NOTIFY_TASK);
    return nullptr;
}

/* Registers "dpCltNtf" and starts its thread; errors are logged only. Threads lock held. */
void ProjectionClientNotifyInit()
{
    // The task is registered before its thread exists, because the thread looks it up by name as
    // soon as it runs. If either step fails, the registration is taken back.
    uint32_t ret = OsMsgRegTask(PROJECTION_NOTIFY_TASK, PROJECTION_NOTIFY_DEPTH, ProjectionClientNotifyMsgProc);
    if (ret != 0u) {
        PC_LOGE("register app msg failed : 0x%x!", ret);
        (void)OsMsgUnregTask(nullptr, 0, PROJECTION_NOTIFY_TASK);
        PC_LOGE("register notify msg proc failed : 0x%x!", ret);
        return;
    }
    PC_LOGI("notify msg registed ok");
    int err = OsPthreadCreate(&g_threads.notifyThread, nullptr, ProjectionClientNotifyThread, nullptr);
    if (err != 0) {
        PC_LOGE("create app notify thread failed : 0x%x!", static_cast<uint32_t>(err));
        (void)OsMsgUnregTask(nullptr, 0, PROJECTION_NOTIFY_TASK);
        return;
    }
    /* Like the other threads of the process it is never joined: it ends with the bus. */
    (void)OsPthreadDetach(g_threads.notifyThread);
    // Reached only when both the registration and the thread creation worked. After a failure it
    // stays false, so the next start-up tries again.
    g_threads.notifyUp = true;
}

uint32_t ProjectionClientStartThreads()
{
    // The frame must exist before any thread starts: the main thread gives up without one, and the
    // handles and flags below are stored in it.
    ClientGlbMngr *frame = g_frame.load();
    if (frame == nullptr) {
        return 1u;
    }
    std::lock_guard<std::mutex> guard(g_threads.lock);
    // Called on every start-up, also when the threads are already running; a non-zero result ends
    // the start before any thread is created.
    uint32_t ret = OsMsgInit(PROJECTION_PROC_NAME);
    if (ret != 0u) {
        PC_LOGE("OsMsgInit[%d]", static_cast<int>(ret));
        return ret;
    }
    if (!g_threads.msgUp) {
        int err = OsPthreadCreate(&g_threads.msgThread, nullptr, ProjectionClientMsgThread, nullptr);
        if (err != 0) {
            PC_LOGE("OsPthreadCreate msgp thread failed[%d]", err);
            return static_cast<uint32_t>(err);
        }
        /* The bus thread lives as long as the bus (every later start-up reuses it); nothing
         * joins it, so it releases its own resources when the bus ends. */
        (void)OsPthreadDetach(g_threads.msgThread);
        // Set only after the creation succeeded, so a failed start can be repeated. The pause
        // after it gives the new bus thread a first moment to run and is skipped when the thread
        // is reused.
        g_threads.msgUp = true;
        FrameSleep(kStartPollMs);
    }
    frame->msgThread = g_threads.msgThread;
    // KeyAppUninitialize tears down only when this is non-zero, so a frame whose start failed
    // before this point is left in place by it.
    frame->bIsRuning.store(1u);
    PC_LOGI("wait msg init finish count: %u", 0u);

    if (g_mainLoopUp.load()) {
        /* The loop of "dpCltProc" survived the last teardown: only the sessions and the
         * configuration are made again, here, while the loop has nothing to run. */
        if (ProjectionClientMainProcInit(false) != 0u) {
            // Not treated as a failed start. bIsMainInit stays 0, so the polling below runs its
            // full length, logs the timeout and the function still returns 0.
            PC_LOGE("thread main proc init fail");
        }
    } else {
        int err = OsPthreadCreate(&g_threads.mainThread, nullptr, ProjectionClientMainThread, nullptr);
        if (err != 0) {
            PC_LOGE("OsPthreadCreate main thread failed : %x", static_cast<uint32_t>(err));
            return static_cast<uint32_t>(err);
        }
        (void)OsPthreadDetach(g_threads.mainThread);
    }
    frame->mainThread = g_threads.mainThread;
    uint32_t polls = 0;
    // On the reuse path the initialisation has already run on this thread, so a success ends the
    // loop with 0 polls. On the other path CLIENT_MAIN sets the flag; if it is set during the
    // third pause, polls ends at 3.
    while (frame->bIsMainInit.load() == 0u && polls < kMainInitPolls) {
        FrameSleep(kStartPollMs);
        ++polls;
    }
    if (frame->bIsMainInit.load() != 0u) {
        PC_LOGI("wait main thread init finish count: %u", polls);
    } else {
        // A timeout is logged and the start-up continues, so a return value of 0 does not prove
        // that the main task is ready. That is known only from kInitBitMainTask, and through it
        // from ProjectionClientNotifyInitFinish.
        PC_LOGE("main bussiness thread init timeout[%u].", kMainInitPolls);
    }

    if (!g_threads.notifyUp) {
        ProjectionClientNotifyInit();
        FrameSleep(kStartPollMs);
    }
    frame->notifyThread = g_threads.notifyThread;
    frame->bIsNotifyInit.store(1u);
    PC_LOGI("wait msg init finish count: %u", 0u);
    return 0u;
}

uint32_t ProjectionClientInitGlbMngr(const CorvalinkAppInfo *appInfo, NotifyCallback callback)
{
    // One frame per process, shared by both entry points: after CorvalinkInitialize, a
    // KeyAppInitialize fails here until a teardown has released the frame, and the other way
    // round.
    if (g_frame.load() != nullptr) {
        PC_LOGE("Init global manager failed.");
        return 1u;
    }
    auto *mem = static_cast<ClientGlbMngr *>(OsMemMallocSetNull(sizeof(ClientGlbMngr)));
    if (mem == nullptr) {
        PC_LOGE("malloc failed");
        PC_LOGE("Init global manager failed.");
        return 1u;
    }
    // The memory comes from the Os allocator, so the object is constructed in place. FreeFrame
    // must mirror this with an explicit destructor call and OsMemFree; a plain delete would not
    // match.
    ClientGlbMngr *frame = new (mem) ClientGlbMngr();
    frame->moduleType = kModuleTypeClient;
    frame->callback.store(callback);
    // Published before ProjectionClientStoreAppInfo, which finds the frame through g_frame and
    // would return 1 without it. Type and callback are filled in earlier, so a reader that sees
    // the pointer also sees them.
    g_frame.store(frame);
    (void)ProjectionClientStoreAppInfo(appInfo);
    return 0u;
}

void FreeFrame()
{
    ClientGlbMngr *frame = nullptr;
    {
        // The exclusive lock waits until every reader inside ProjectionClientGetAppCallback has
        // left. Later readers find null, so the frame can be destroyed after the lock is released.
        std::unique_lock<std::shared_mutex> use(g_frameUse);
        // The exchange hands the pointer to exactly one caller; a second FreeFrame gets null and
        // does nothing.
        frame = g_frame.exchange(nullptr);
    }
    if (frame != nullptr) {
        frame->~ClientGlbMngr();
        (void)OsMemFree(frame);
    }
}

void *InitKeymThread(void *)
{
    (void)OsPthreadDetach(pthread_self());
    // Runs on its own thread, so the start-up does not wait for the registration. Its result is
    // logged and has no effect on the start-up.
    uint32_t ret = VyraOmKeymRegister("BYOM");
    PC_LOGE("VyraOmKeymRegister %s ret[%u].", "BYOM", ret);
    return nullptr;
}

void PresentationStateCallback(uint32_t state, uint32_t)
{
    (void)ProjectionClientPostRequest(PROJECTION_MSG_PRESENTATION_STATE, 0u, &state, sizeof(state), 0u);
}

// Failure is logged and the start-up goes on without device notifications; the callback is
// registered only after the client came up.
void ProjectionClientDevmInit()
{
    int ret = VyraOmDevmClientInit("DP_CLIENT", 0);
    if (ret != 0) {
        PC_LOGE("VyraOmDevmClientInit error ret[%u].", static_cast<uint32_t>(ret));
        return;
    }
    VyraOmDevmNotifyCallback(ProjectionClientDevmNotify);
    PC_LOGI("VyraOmDevmNotifyCallback success.");
}

uint32_t ProjectionClientInit(const CorvalinkAppInfo *appInfo, NotifyCallback callback)
{
    // The steps build on each other: frame, threads, TCP, media and callbacks, then the channel. A
    // failing step returns 1 without undoing the earlier ones, so the frame stays set and a new
    // start-up is refused until a teardown has run.
    if (ProjectionClientInitGlbMngr(appInfo, callback) != 0u) {
        return 1u;
    }
    uint32_t ret = ProjectionClientStartThreads();
    if (ret != 0u) {
        PC_LOGE("start bussiness thread failed[0x%x]", ret);
        return 1u;
    }
    ret = ProjectionClientTcpInit();
    if (ret != 0u) {
        PC_LOGE("tcp init failed[0x%x]", ret);
        return 1u;
    }
    (void)ProjectionClientInitMedia();
    RegisterRealTimeReportCallBack(ProjectionClientRealTimeEncoderReport);
    // The callback is installed before the screen size timer starts, and KeyAppInitialize keeps
    // the same order with the callback of its caller.
    ProjectionClientSetAirBasicCallback(ProjectionClientScreenSizeEncoderReport);
    if (ProjectionClientStartScreenSizeTimer() != 0u) {
        PC_LOGE("start screen size timer failed");
        PC_LOGE("screen size detect init fail.");
        return 1u;
    }
    ProjectionClientReverseCtrlInit(PresentationStateCallback);
    ProjectionClientWfdInit();
    // The handle is not needed after the creation, because InitKeymThread detaches itself. A
    // creation error is logged and does not stop the start-up.
    pthread_t keym;
    int err = OsPthreadCreate(&keym, nullptr, InitKeymThread, nullptr);
    if (err != 0) {
        PC_LOGE("OsPthreadCreate error!, ret %#x", static_cast<uint32_t>(err));
    }
    ProjectionMirrorRegitsterStatus(MirrorNotifyRecvStatus);
    (void)TransInitFlowManagers();
    (void)ProjectionClientByomDriverInit();
    ret = ProjectionClientChannelInit();
    if (ret != 0u) {
        PC_LOGE("vyra channel init failed[0x%x]", ret);
        return 1u;
    }
    ProjectionClientRegisterByomStatusCallback();
    (void)ProjectionClientDiagnosisInit();
    // Set late, after the last step that can fail the start-up. If the main task has set its bit
    // already, this call completes the pair and triggers the finish notification from this thread.
    ProjectionClientSetModuleInitBit(kInitBitStartup);
    ProjectionClientDevmInit();
    PC_LOGI("init success");
    return 0u;
}

/* Teardown; endBoot also ends the service boot (key application). */
uint32_t TeardownFrame(bool endBoot)
{
    ClientGlbMngr *frame = g_frame.load();
    // A teardown without a frame is a success, so repeated uninitialise calls return 0.
    if (frame == nullptr) {
        PC_LOGI("g_pstClientGlbMngr is nullptr");
        return 0u;
    }
    // The periodic source is stopped first and the services follow; the frame goes only after
    // them, since their shutdown may still look it up. The bus and its threads are left alone, and
    // g_mainLoopUp stays true for the next start-up.
    ProjectionClientStopScreenSizeTimer();
    frame->bIsMainInit.store(0u);
    frame->bIsNotifyInit.store(0u);
    ProjectionClientWfdUninit();
    ProjectionClientHttpsUninit();
    ProjectionClientEuaUninit();
    ProjectionClientFreeCfg();
    ProjectionClientVDevUninit();
    (void)ProjectionClientReverseCtrlUninit();
    ProjectionClientChannelUninit();
    ProjectionClientUninitMediaService();
    ProjectionClientTcpUninit();
    // Only KeyAppUninitialize asks for this; the teardown through ProjectionClientUninit leaves
    // the service boot as it is.
    if (endBoot) {
        uint32_t ret = OsSysctrlSystemUninit();
        PC_LOGD("OsSysctrlSystemDeBoot result [0x%x]", ret);
    }
    // From here on the accessors report no frame, and a new start-up would be accepted although
    // the media and timer shutdown below is still to come.
    FreeFrame();
    // The two pauses add 200 + 300 = 500 ms to every teardown that finds a frame. Whoever waits
    // for the teardown waits for them too.
    FrameSleep(kTeardownPauseMs);
    (void)VyraMediaUninitialize();
    OsTmrManagerDeinit();
    FrameSleep(kTeardownEndPauseMs);
    return 0u;
}

}  // namespace

/* ---- Frame accessors ------------------------------------------------------------------------------- */

ClientGlbMngr *ProjectionClientGetGlbMngr(void)
{
    // Takes no lock, so the pointer is good only until a teardown releases the frame. Code on a
    // thread that a teardown does not wait for should not keep it.
    return g_frame.load();
}

uint32_t ProjectionClientGetModuleType(void)
{
    ClientGlbMngr *frame = g_frame.load();
    return frame != nullptr ? frame->moduleType : kModuleTypeNone;
}

NotifyCallback ProjectionClientGetAppCallback(void)
{
    // The shared lock covers the read of the frame, not the call of the returned function. The
    // caller receives a plain copy of the pointer, which stays usable as a value after the frame
    // is gone.
    std::shared_lock<std::shared_mutex> use(g_frameUse);
    ClientGlbMngr *frame = g_frame.load();
    return frame != nullptr ? frame->callback.load() : nullptr;
}

uint32_t ProjectionClientStoreAppInfo(const CorvalinkAppInfo *appInfo)
{
    ClientGlbMngr *frame = g_frame.load();
    if (frame == nullptr || appInfo == nullptr) {
        return 1u;
    }
    // The count is capped at CORVALINK_APP_TEXT_LEN - 1, which leaves room for the terminator. A
    // longer name is cut to that length instead of making strncpy_s fail.
    int r1 = strncpy_s(frame->appInfo[0], CORVALINK_APP_TEXT_LEN, appInfo->clientName,
                       strnlen(appInfo->clientName, CORVALINK_APP_TEXT_LEN - 1u));
    int r2 = strncpy_s(frame->appInfo[1], CORVALINK_APP_TEXT_LEN, appInfo->extraInfo,
                       strnlen(appInfo->extraInfo, CORVALINK_APP_TEXT_LEN - 1u));
    if (r1 + r2 != 0) {
        // A copy error is logged only: the name is still handed on and the function returns 0. It
        // returns 1 just for a missing frame or missing input.
        PC_LOGE("secure func return fail!ret = %d", r1 + r2);
    }
    ProjectionClientSetClientName(frame->appInfo[0],
                                  static_cast<uint32_t>(strnlen(frame->appInfo[0], CORVALINK_APP_TEXT_LEN)));
    return 0u;
}

void ProjectionClientSetModuleInitBit(uint8_t bit)
{
    ClientGlbMngr *frame = g_frame.load();
    if (frame == nullptr) {
        PC_LOGE("g_pstClientGlbMngr is null.");
        return;
    }
    PC_LOGI("bit %u init ok.", static_cast<uint32_t>(bit));
    // The bits are set from different threads, the main task and the starting thread. fetch_or
    // returns the value before the change, so each caller can judge its own step without a lock.
    uint8_t before = frame->moduleInitBits.fetch_or(bit);
    uint8_t bits = static_cast<uint8_t>(before | bit);
    // True for one caller only, the one whose bit completes the set. With before = 2 and bit = 1
    // the result is 3 and the notification goes out; setting bit 1 again gives before = 3 and
    // stays silent.
    if (bits == kInitBitsAll && before != kInitBitsAll) {
        PC_LOGI("All module init ok. %u", static_cast<uint32_t>(bits));
        (void)ProjectionClientNotifyInitFinish();
    } else {
        PC_LOGI("Some module not init ok. %u", static_cast<uint32_t>(bits));
    }
}

/* ---- Sending ---------------------------------------------------------------------------------------- */

namespace {

uint32_t FillHeader(TagMsgBlock &msg, const void *record, uint32_t len, const char *sendTask, uint32_t sendWord,
                    const char *recvTask, uint32_t recvWord)
{
    // Clears the whole block, so fields that are not set below go to the bus as zero.
    std::memset(&msg, 0, sizeof(msg));
    // Sender and receiver carry the same process name, since all messages here stay within the
    // process. The four results are summed, so one test catches an error in any copy; a null task
    // name is sent as empty text.
    int ret = strcpy_s(msg.sendProcName, sizeof(msg.sendProcName), PROJECTION_PROC_NAME);
    ret += strcpy_s(msg.recvProcName, sizeof(msg.recvProcName), PROJECTION_PROC_NAME);
    ret += strcpy_s(msg.sendTaskName, sizeof(msg.sendTaskName), sendTask != nullptr ? sendTask : "");
    ret += strcpy_s(msg.recvTaskName, sizeof(msg.recvTaskName), recvTask != nullptr ? recvTask : "");
    if (ret != 0) {
        PC_LOGE("secure func return fail!ret = %d", ret);
        return static_cast<uint32_t>(ret);
    }
    msg.paramNum = PROJECTION_MSG_HEAD_WORD;
    msg.params[0] = sendWord;
    msg.params[1] = recvWord;
    msg.msgId = static_cast<const ProjectionClientMsg *>(record)->msgId;
    // Only the pointer is stored, so the record must stay alive and unchanged until the send call
    // has returned. The id is read through ProjectionClientMsg, so every record passed in must
    // begin with that layout.
    msg.data = const_cast<void *>(record);
    msg.dataLen = len;
    return 0u;
}

}  // namespace

uint32_t ProjectionClientOsMsgAsynSend(const void *record, uint32_t len, const char *sendTask, uint32_t sendWord,
                                       const char *recvTask, uint32_t recvWord)
{
    TagMsgBlock msg;
    uint32_t ret = FillHeader(msg, record, len, sendTask, sendWord, recvTask, recvWord);
    if (ret != 0u) {
        return ret;
    }
    // A result of 0 tells that the bus accepted the message, not that a handler has run; the
    // handler's result does not come back this way.
    ret = OsMsgAsynSend(&msg);
    if (ret != 0u) {
        PC_LOGE("[MSG_ADAP] OsMsgAsynSend err, ret = %u", ret);
    }
    return ret;
}

uint32_t ProjectionClientOsMsgSynSend(const void *record, uint32_t len, const char *sendTask, uint32_t sendWord,
                                      const char *recvTask, uint32_t recvWord)
{
    PC_LOGE("sync msg in");
    TagMsgBlock msg;
    uint32_t ret = FillHeader(msg, record, len, sendTask, sendWord, recvTask, recvWord);
    if (ret != 0u) {
        return ret;
    }
    TagMsgBlock *resp = nullptr;
    ret = OsMsgSynSend(&msg, &resp, PROJECTION_SYNC_TIMEOUT_MS);
    if (ret != 0u) {
        PC_LOGE("[MSG_ADAP] OsMsgAsynSend err, ret = %u", ret);
        return ret;
    }
    // A reply counts only if it carries data, and even an empty one must be freed. The content is
    // not passed on; the caller learns just that an answer came. CorvalinkUninitialize, whose
    // reply has no data, calls OsMsgSynSend itself.
    if (resp == nullptr || resp->data == nullptr || resp->dataLen == 0u) {
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
        PC_LOGE("msg data is invalid");
        return 1u;
    }
    (void)OsMsgSynRespFree(resp);
    PC_LOGE("sync msg out ret %#x", 0u);
    return 0u;
}

extern "C" uint32_t ProjectionClientMsgSend(uint32_t msgId, uint32_t value, uint32_t param1, uint32_t param2,
                                            uint32_t param3, const void *body, uint32_t bodyLen,
                                            const char *sendTask, uint32_t sendWord, const char *recvTask,
                                            uint32_t recvWord, uint32_t reserved, uint32_t isSync,
                                            uint32_t logFlag)
{
    (void)reserved;
    // A null body makes the length 0 whatever the caller passed, so the copy below is skipped and
    // the record consists of head and slack.
    if (body == nullptr) {
        bodyLen = 0u;
    }
    // Summed in 64 bits so that a huge length cannot wrap: a bodyLen of 0xFFFFFFFF stays above the
    // limit and is refused, where a 32-bit sum would come out small and pass.
    uint64_t total = static_cast<uint64_t>(bodyLen) + PROJECTION_MSG_HEAD_LEN + PROJECTION_MSG_SLACK;
    if (total > PROJECTION_MSG_MAX_LEN) {
        PC_LOGE("msg size err(%u too large)", static_cast<uint32_t>(total));
        return PROJECTION_MSG_SIZE_ERR;
    }
    auto *rec = static_cast<ProjectionClientMsg *>(OsMemMallocSetNull(static_cast<size_t>(total)));
    if (rec == nullptr) {
        return 1u;
    }
    // The head is a fixed sequence of tag, length and value for three parameters, followed by the
    // tag and length of the body. The dispatcher reads back msgId, bodyLen and body.
    rec->msgId = msgId;
    rec->value = value;
    rec->tag1 = kTag1;
    rec->len1 = kParamLen;
    rec->param1 = param1;
    rec->tag2 = kTag2;
    rec->len2 = kParamLen;
    rec->param2 = param2;
    rec->tag3 = kTag3;
    rec->len3 = kParamLen;
    rec->param3 = param3;
    rec->tag4 = kTag4;
    rec->bodyLen = bodyLen;
    // The destination size includes the slack that was allocated behind the body, so it matches
    // the real room in the record.
    if (bodyLen != 0u && memcpy_s(rec->body, bodyLen + PROJECTION_MSG_SLACK, body, bodyLen) != 0) {
        PC_LOGE("body cpy fail!");
    }
    if (logFlag != 0u) {
        PC_LOGI("send interface msg msgid = [%u][%u], dataLen[%u]", msgId, msgId, static_cast<uint32_t>(total));
    }
    uint32_t ret = isSync != 0u
                       ? ProjectionClientOsMsgSynSend(rec, static_cast<uint32_t>(total), sendTask, sendWord,
                                                      recvTask, recvWord)
                       : ProjectionClientOsMsgAsynSend(rec, static_cast<uint32_t>(total), sendTask, sendWord,
                                                       recvTask, recvWord);
    if (ret != 0u) {
        // errno is saved before the log call, which could overwrite it.
        int err = errno;
        PC_LOGE("ulResult: %08x, system errno is %d: %s", ret, err, std::strerror(err));
    }
    /* Requests may carry secrets (the connect password): the record is wiped before it goes. */
    (void)memset_s(rec, static_cast<size_t>(total), 0, static_cast<size_t>(total));
    (void)OsMemFree(rec);
    return ret;
}

uint32_t ProjectionClientPostRequest(uint32_t msgId, uint32_t param1, const void *body, uint32_t bodyLen,
                                     uint32_t logFlag)
{
    // Queues a request to the main task without waiting. The value and the last two parameters are
    // sent as 0; table handlers receive just the id and the body.
    return ProjectionClientMsgSend(msgId, 0u, param1, 0u, 0u, body, bodyLen, PROJECTION_MAIN_TASK, 0u,
                                   PROJECTION_MAIN_TASK, 0u, PROJECTION_SEND_RESERVED, 0u, logFlag);
}

uint32_t ProjectionClientPostEvent(uint32_t eventId, uint32_t param1, uint32_t param2, uint32_t param3,
                                   const void *data, uint32_t dataLen, uint32_t logFlag)
{
    // The counterpart of ProjectionClientPostRequest for the application's side: the event goes to
    // the notification task and is handled by ProjectionClientNotifyMsgProc on "CLIENT_NOTIFY", so
    // it does not hold up the dispatcher.
    return ProjectionClientMsgSend(eventId, 0u, param1, param2, param3, data, dataLen, PROJECTION_NOTIFY_TASK, 0u,
                                   PROJECTION_NOTIFY_TASK, 0u, PROJECTION_SEND_RESERVED, 0u, logFlag);
}

/* ---- Dispatching ------------------------------------------------------------------------------------- */

uint32_t ProjectionClientDispatchMsg(TagMsgBlock *msg)
{
    // Expects a non-null data pointer and at least PROJECTION_MSG_HEAD_LEN bytes.
    // AirClientPorcessKSOPMsg checks both; a direct caller has to do the same, or the subtraction
    // for the room below would wrap.
    const auto *rec = static_cast<const ProjectionClientMsg *>(msg->data);
    uint32_t id = rec->msgId;
    if (!IsQuiet(id)) {
        PC_LOGI("recv interface msg msgid[%u], dataLen[%u]", id, msg->dataLen);
    }
    /* The body length is the sender's word; never trust it past what the bus carried. */
    uint32_t room = msg->dataLen - PROJECTION_MSG_HEAD_LEN;
    // For a record built by ProjectionClientMsgSend the room is the body plus the slack, so the
    // stated length wins. If a record states 500 bytes but has room for 40, the handler gets 40.
    uint32_t bodyLen = rec->bodyLen <= room ? rec->bodyLen : room;
    // Handlers see a null body whenever the length is 0, so they need to test only one of the two.
    const uint8_t *body = bodyLen != 0u ? rec->body : nullptr;
    uint32_t ret = 0u;
    // The id is checked before both table lookups; an id past the end yields no row and no
    // override and ends in the error branch, unless it is the uninitialise id.
    const HandlerRow *row = id < PROJECTION_MSG_ID_COUNT ? &g_tables.rows[id] : nullptr;
    ProjectionClientMsgHandler over = id < PROJECTION_MSG_ID_COUNT ? g_handlerOverride[id].load() : nullptr;
    if (over != nullptr) {
        ret = over(id, body, bodyLen);
    } else if (row != nullptr && row->handler != nullptr) {
        ret = row->handler(id, body, bodyLen);
    } else if (id == PROJECTION_MSG_UNINIT) {
        // Handled outside the table because it needs the message block itself to answer the
        // waiting sender, which the three-argument handlers do not receive.
        ret = ProjectionClientUninitProc(id, body, bodyLen, msg);
    } else {
        PC_LOGE("recv error msg msgid = [%u]", id);
        // An unknown id is logged and reported as 0, so no error status reaches the application
        // for it.
        return 0u;
    }
    if (ret == 0u) {
        return 0u;
    }
    PC_LOGE("msg proc fail: msgid(%u), ret(%u)", id, ret);
    // The row's code is used also when an override handled the message. Without a row or without a
    // code of its own, the failure is reported as code 0.
    uint32_t code = (row != nullptr && row->hasFailureCode) ? row->failureCode : 0u;
    // Codes from PROJECTION_FAIL_CODE_SILENT upwards are logged above but not passed to the
    // application.
    if (code < PROJECTION_FAIL_CODE_SILENT) {
        (void)ProjectionClientNotifyErrorStatus(code);
    }
    return ret;
}

int AirClientPorcessKSOPMsg(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        PC_LOGE("AirClientPorcessKSOPMsg input para error!");
        return 1;
    }
    /* A record too short for its header cannot name a request. */
    if (msg->data == nullptr || msg->dataLen < PROJECTION_MSG_HEAD_LEN) {
        PC_LOGE("AirClientPorcessKSOPMsg input para error!");
        return 1;
    }
    const auto *rec = static_cast<const ProjectionClientMsg *>(msg->data);
    // Ids with any of bits 8 to 15 set are dropped before dispatch: 255 >> 8 is 0 and passes, 256
    // >> 8 is 1 and is dropped. The watch, if set, sees the dropped message; the bus is told 0.
    if (((rec->msgId >> 8) & 0xFFu) != 0u) {
        ProjectionClientDroppedWatch watch = g_droppedWatch.load();
        if (watch != nullptr) {
            watch(msg);
        }
        return 0;
    }
    (void)ProjectionClientDispatchMsg(msg);
    // The handler's result is not returned to the bus. Failures reach the application through
    // ProjectionClientNotifyErrorStatus instead.
    return 0;
}

namespace {

/* The uninitialise waits for the dispatcher's teardown, also past the bus's own wait: a connect
 * can hold the dispatcher longer than that, and success means the teardown ran. */
constexpr uint32_t kUninitTeardownWaitMs = 120000u;
std::mutex g_teardownLock;
std::condition_variable g_teardownDone;
// Counts finished teardowns and never goes back. A waiter notes the value beforehand and waits for
// a change, so it cannot miss a teardown that ends before it starts to wait.
uint64_t g_teardownCount = 0;  // guarded by g_teardownLock
std::atomic<uint32_t> g_uninitBusWaitMs{0u};

uint64_t TeardownCount()
{
    std::lock_guard<std::mutex> guard(g_teardownLock);
    return g_teardownCount;
}

}  // namespace

/* Test seam: how long the uninitialise's bus request waits (0: the bus's 30 s). */
void ProjectionClientSeamSetUninitBusWait(uint32_t ms);
void ProjectionClientSeamSetUninitBusWait(uint32_t ms)
{
    // Applies to the next CorvalinkUninitialize; the longer wait of kUninitTeardownWaitMs after a
    // bus timeout is not affected.
    g_uninitBusWaitMs.store(ms);
}

uint32_t ProjectionClientUninitProc(uint32_t, const uint8_t *, uint32_t, TagMsgBlock *msg)
{
    // The teardown runs to its end first, then it is counted, then the waiters are woken and the
    // sender is answered. Answering earlier would let CorvalinkUninitialize return while the frame
    // is still being released.
    uint32_t ret = ProjectionClientUninit();
    {
        std::lock_guard<std::mutex> guard(g_teardownLock);
        ++g_teardownCount;
    }
    g_teardownDone.notify_all();
    // Only a synchronous request has a sender waiting on the bus. If that wait has already timed
    // out, the sender learns of the teardown through the counter and the condition variable.
    if (msg != nullptr && msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, nullptr, 0u);
    }
    return ret;
}

/* ---- Devm notifications ---------------------------------------------------------------------------- */

void ProjectionClientNetworkChangeCallBack(uint32_t, uint32_t ipExisted, uint32_t type, void *info)
{
    PC_LOGI("receive VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE, bIsIpExisted[%u], type[%u].", ipExisted, type);
    // The info pointer is not looked at for a lost network, so it may be null in that case. This
    // callback only logs; it changes no session.
    if (ipExisted == 0u) {
        PC_LOGI("network loss");
        return;
    }
    if (info == nullptr) {
        PC_LOGE("VyraOmDevmNetworkAdapterInfo is null.");
        return;
    }
    const auto *adapter = static_cast<const VyraOmDevmNetworkAdapterInfo *>(info);
    // The adapter's texts are copied with a length cap of one less than the buffer, which cuts
    // long ones and keeps room for the terminator. The address is masked before it is logged, so
    // the full one does not get there.
    char name[DEVM_ADAPTER_NAME_LEN];
    char addr[DEVM_ADAPTER_ADDR_LEN];
    char masked[DEVM_ADAPTER_ADDR_LEN] = {0};
    (void)strncpy_s(name, sizeof(name), adapter->name, strnlen(adapter->name, sizeof(name) - 1u));
    (void)strncpy_s(addr, sizeof(addr), adapter->ipv4, strnlen(adapter->ipv4, sizeof(addr) - 1u));
    (void)ProjectionClientMaskAddressForLog(addr, static_cast<uint32_t>(std::strlen(addr)), masked, sizeof(masked));
    PC_LOGI("network changed, current network adapter[%s], ip addr[%s]", name, masked);
}

void ProjectionClientDevmNotify(uint32_t cbId, uint32_t param1, uint32_t param2, void *data)
{
    // Maps a notification id to its function. An id without a row is ignored silently, and a
    // further notification needs just one more row with a function that knows what its data
    // pointer holds.
    static const struct {
        uint32_t id;
        VyraOmDevmNotifyFunc fn;
    } kTable[] = {{VYRA_OM_DEVM_CB_MSG_NETWORK_CHANGE, ProjectionClientNetworkChangeCallBack}};
    for (const auto &row : kTable) {
        if (row.id == cbId) {
            row.fn(cbId, param1, param2, data);
        }
    }
}

/* ---- Start and stop ---------------------------------------------------------------------------------- */

uint32_t ProjectionClientUninit(void)
{
    // Tears down on the calling thread. It runs from ProjectionClientUninitProc on the dispatcher,
    // or directly from CorvalinkUninitialize when the dispatcher could not take the request.
    return TeardownFrame(false);
}

extern "C" uint32_t CorvalinkInitialize(const CorvalinkAppInfo *appInfo, NotifyCallback callback)
{
    // Printed to standard output because the log is not up until InitLogPrint has succeeded; from
    // then on errors go to the log.
    std::printf("interface called %s\n", "CorvalinkInitialize");
    if (appInfo == nullptr) {
        std::printf("invald input\n");
        return 1u;
    }
    uint32_t ret = InitLogPrint();
    if (ret != 0u) {
        std::printf("InitLogPrint failed [0x%x]\n", ret);
        // A log failure returns the code of InitLogPrint, while a failed start-up further down
        // returns 1 whatever the cause.
        return ret;
    }
    if (ProjectionClientInit(appInfo, callback) != 0u) {
        PC_LOGE("init failed [0x%x]", 1u);
        return 1u;
    }
    return 0u;
}

extern "C" uint32_t CorvalinkUninitialize(void)
{
    (void)CorvalinkDisconnect();
    /* The teardown is queued behind the disconnect and runs on the dispatcher, so it never
     * frees what a handler still uses; without the dispatcher nothing else can run, and the
     * caller's thread does it. */
    if (g_mainLoopUp.load()) {
        // Built by hand on the stack instead of through ProjectionClientMsgSend, because the bus
        // result is needed here to tell a timeout from other errors. The body length is 0, so the
        // handler gets no body.
        ProjectionClientMsg rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.msgId = PROJECTION_MSG_UNINIT;
        TagMsgBlock msg;
        if (FillHeader(msg, &rec, sizeof(rec), PROJECTION_MAIN_TASK, 0u, PROJECTION_MAIN_TASK, 0u) == 0u) {
            // Has to be read before the send. Read after it, the value could already include the
            // teardown that is waited for, and the wait would then run its full 120 s and report
            // failure.
            const uint64_t before = TeardownCount();
            TagMsgBlock *resp = nullptr;
            uint32_t ret = OsMsgSynSend(&msg, &resp, g_uninitBusWaitMs.load());
            if (resp != nullptr) {
                (void)OsMsgSynRespFree(resp);
            }
            // The handler answers after the teardown, so a reply means the frame is gone.
            if (ret == 0u) {
                return 0u;
            }
            // A timeout must not fall through to the direct teardown: the request is still queued,
            // and two threads could then tear down at once. Other bus errors do fall through.
            if (ret == OS_MSG_ERR_TIMEOUT) {
                /* The dispatcher still runs the teardown when it gets there: success only then. */
                PC_LOGW("uninitialise: the dispatcher is still busy, waiting for the teardown");
                std::unique_lock<std::mutex> lock(g_teardownLock);
                // The predicate is tested before the first wait, so a teardown that ended since
                // the timeout is seen at once. With before = 4, the handler raises the count to 5
                // and the wait ends.
                if (g_teardownDone.wait_for(lock, std::chrono::milliseconds(kUninitTeardownWaitMs),
                                            [before] { return g_teardownCount != before; })) {
                    return 0u;
                }
                PC_LOGE("uninitialise: the teardown did not run in time");
                return 1u;
            }
        }
    }
    // Reached when no dispatcher is registered, the message head could not be built, or the send
    // failed with something other than a timeout. The caller's thread then does the teardown.
    return ProjectionClientUninit();
}

extern "C" uint32_t KeyAppInitialize(const CorvalinkAppInfo *appInfo, NotifyCallback callback,
                                     CorvalinkScreenSizeCallback screenSize)
{
    // Shares the frame, threads, TCP and screen size timer with CorvalinkInitialize but starts
    // none of the media, channel, diagnosis or device parts. The caller supplies the screen size
    // callback itself.
    if (appInfo == nullptr || ProjectionClientInitGlbMngr(appInfo, callback) != 0u) {
        PC_LOGE("Init global manager failed.");
        return 1u;
    }
    if (ProjectionClientStartThreads() != 0u) {
        PC_LOGE("start service thread failed.");
        return 1u;
    }
    uint32_t ret = ProjectionClientTcpInit();
    if (ret != 0u) {
        PC_LOGE("tcp init failed[0x%x]", ret);
        return 1u;
    }
    ProjectionClientSetAirBasicCallback(screenSize);
    if (ProjectionClientStartScreenSizeTimer() != 0u) {
        PC_LOGE("start screen size timer failed");
        PC_LOGE("screen size detect init fail.");
        return 1u;
    }
    // Sets the same bit as the full start-up, so together with the main task's bit it leads to the
    // same finish notification.
    ProjectionClientSetModuleInitBit(kInitBitStartup);
    PC_LOGI("Key app inits success.");
    return 0u;
}

extern "C" uint32_t KeyAppUninitialize(void)
{
    // Waits for a main-task initialisation that is still under way. The teardown below runs with
    // the lock held and on the caller's thread, unlike that of CorvalinkUninitialize, which is
    // queued to the dispatcher.
    std::lock_guard<std::mutex> guard(g_frameLock);
    PC_LOGD("IN");
    ClientGlbMngr *frame = g_frame.load();
    if (frame != nullptr && frame->bIsRuning.load() != 0u) {
        (void)TeardownFrame(true);
        PC_LOGI("uninit success");
    } else {
        PC_LOGE("g_stAirClientMng.bIsRuning is false");
    }
    // Returns 0 also when nothing was running; that case is visible only in the log.
    return 0u;
}

/* ---- Seams --------------------------------------------------------------------------------------------- */

void ProjectionClientFrameSleep(uint32_t ms)
{
    FrameSleep(ms);
}

void ProjectionClientSeamSetSleep(ProjectionClientSleepFunc fn)
{
    g_sleep.store(fn);
}

uint32_t ProjectionClientSeamInitFrame(const CorvalinkAppInfo *appInfo, NotifyCallback callback)
{
    // Makes the frame without starting any thread, so a test can use the accessors and the
    // dispatcher directly. The rule of one frame at a time holds here too.
    return ProjectionClientInitGlbMngr(appInfo, callback);
}

void ProjectionClientSeamSetHandler(uint32_t msgId, ProjectionClientMsgHandler fn)
{
    // Ids past the table are ignored. Passing null removes an override and brings the table's
    // handler back.
    if (msgId < PROJECTION_MSG_ID_COUNT) {
        g_handlerOverride[msgId].store(fn);
    }
}

void ProjectionClientSeamSetDroppedWatch(ProjectionClientDroppedWatch fn)
{
    g_droppedWatch.store(fn);
}

void ProjectionClientSeamFailMainInit(uint32_t fail)
{
    // Takes effect at the next MainInitSessions; 0 restores the normal start of the HTTPS client.
    g_failMainInit.store(fail);
}
