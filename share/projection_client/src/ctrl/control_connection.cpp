/*
 * The control-connection manager: the record of the session with the room device that the
 * exports, the posters and the handlers share, and the projection state it holds.
 */
#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <new>

#include "boundsafe.h"
#include "ctrl_channel.h"
#include "mirror_cast.h"
#include "projection_client_internal.h"
#include "session_links.h"

namespace {

// Serialises init and uninit only. The getters do not take it; they load g_tcp atomically, so a
// pointer they obtained is not kept alive by this lock.
std::mutex g_tcpLock;
std::atomic<ProjectionClientTcpGlbMngr *> g_tcp{nullptr};

}  // namespace

// Timer callbacks hold this gate shared and teardown holds it exclusively. The function-local
// static is built on first use, so it is ready whichever caller comes first.
std::shared_mutex &TimerGate()
{
    static std::shared_mutex gate;
    return gate;
}

// The returned lock is the pass: the caller must keep it for as long as it uses the manager.
// Several callbacks can hold one at once, and each holds off ProjectionClientTimerRetire until it
// is released.
std::shared_lock<std::shared_mutex> ProjectionClientTimerPass(void)
{
    return std::shared_lock<std::shared_mutex>(TimerGate());
}

// Must not be called by a thread that still holds a timer pass, because it would wait for itself.
// The try-lock comes first only so that a real wait gets logged; the blocking lock follows either
// way.
std::unique_lock<std::shared_mutex> ProjectionClientTimerRetire(void)
{
    std::unique_lock<std::shared_mutex> whole(TimerGate(), std::try_to_lock);
    if (!whole.owns_lock()) {
        PC_LOGI("waiting for a running timer callback");
        whole.lock();
    }
    return whole;
}

ProjectionClientTcpGlbMngr *ProjectionClientGetTcpClientGlbMngr(void)
{
    return g_tcp.load();
}

// Creates the manager once; a repeated call finds it and returns 0 without registering anything
// again. Only a failed allocation gives 1, and then nothing has been bound.
uint32_t ProjectionClientTcpInit(void)
{
    std::lock_guard<std::mutex> guard(g_tcpLock);
    if (g_tcp.load() != nullptr) {
        return 0u;
    }
    auto *mngr = new (std::nothrow) ProjectionClientTcpGlbMngr();
    if (mngr == nullptr) {
        PC_LOGE("tcp malloc failed");
        return 1u;
    }
    // The manager is published before the codec is bound, since the codec's send-context hook
    // looks it up through g_tcp and reports failure while that is null.
    g_tcp.store(mngr);
    ProjectionClientCtrlBindCodec(true);
    ProjectionClientRegisterConnHandlers();
    ProjectionClientRegisterShareHandlers();
    ProjectionClientRegisterConfHandlers();
    MirrorCastRegisterHandlers();
    return 0u;
}

void ProjectionClientTcpUninit(void)
{
    std::lock_guard<std::mutex> guard(g_tcpLock);
    if (g_tcp.load() == nullptr) {
        return;
    }
    /* Nothing may still read or write the record: the reader, the timers and the codec's
     * channel go first. */
    (void)ProjectionClientCloseTcpConnect();
    ProjectionClientStopReconnectTimer();
    ProjectionClientCtrlBindCodec(false);
    ProjectionClientTcpGlbMngr *gone = nullptr;
    {
        // Holding the gate exclusively means no callback with a pass is still using the old
        // pointer. Passes taken after this block load null instead, so the delete below can run
        // outside the gate.
        std::unique_lock<std::shared_mutex> retire = ProjectionClientTimerRetire();
        gone = g_tcp.exchange(nullptr);
    }
    // A plain memset just before delete could be optimised away as a dead store; OPENSSL_cleanse
    // is not, so the id does not linger in freed memory.
    OPENSSL_cleanse(gone->transmitId, sizeof(gone->transmitId));
    delete gone;
}

// Folds the air status into three values: free gives 3, send gives 1 and everything else, such as
// mirroring, gives 0. Without a manager the status counts as free, so the result is 3.
uint32_t GetServStatus(uint32_t *status)
{
    if (status == nullptr) {
        return 1u;
    }
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    uint32_t air = m != nullptr ? m->airStatus.load() : PROJECTION_C_STATUS_FREE;
    *status = air == PROJECTION_C_STATUS_FREE ? 3u : (air == PROJECTION_C_STATUS_SEND ? 1u : 0u);
    return 0u;
}

// Both values are read under one hold of confLock, so the pair comes from the same update. Without
// a manager it returns 1 and leaves the outputs untouched.
uint32_t ProjectionClientTcpGetConfAux(uint32_t *confState, uint32_t *auxState)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (m == nullptr) {
        return 1u;
    }
    std::lock_guard<std::mutex> guard(m->confLock);
    *confState = m->shareConfState;
    *auxState = m->shareAuxState;
    return 0u;
}

// Returns 1 only when the stored pair changed. From (1,0), a call with (1,1) stores it and returns
// 1; the same call again returns 0, as does a call without a manager. Compare and store share one
// lock, so of two threads bringing the same new pair only one sees the change.
uint32_t ProjectionClientTcpSwapConfAux(uint32_t confState, uint32_t auxState)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (m == nullptr) {
        return 0u;
    }
    std::lock_guard<std::mutex> guard(m->confLock);
    if (m->shareConfState == confState && m->shareAuxState == auxState) {
        return 0u;
    }
    m->shareConfState = confState;
    m->shareAuxState = auxState;
    return 1u;
}

uint32_t ProjectionClientTcpGetTransmitId(char *buf, uint32_t size)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (m == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    // Starts as a failure so that a null buffer takes the same error path as a copy that does not
    // fit.
    int copied = 1;
    if (buf != nullptr) {
        /* The session's answer writes the field under the channel lock. */
        std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
        copied = strcpy_s(buf, size, m->transmitId);
    }
    if (copied != 0) {
        PC_LOGE("strcpy_s fail");
        return 1u;
    }
    return 0u;
}

// Reports a status only after ProjectionClientRegisterByomStatusCallback has run; before that it
// returns 1 and *status keeps its old value.
uint32_t ProjectionClientTcpGetByomStatus(uint32_t *status)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (m == nullptr || !m->byomCallbackRegistered.load()) {
        return 1u;
    }
    *status = m->byomStatus.load();
    return 0u;
}

void ProjectionClientTcpSetMirrorToKey(uint32_t flag)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (m == nullptr) {
        PC_LOGE("projectionGlbMngr is null");
        return;
    }
    m->mirror.mirrorToKey.store(flag);
    PC_LOGI("[MIRROR] ProjectionMirrorRegitsterStatus success");
}

void ProjectionClientRegisterByomStatusCallback(void)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (m != nullptr) {
        m->byomCallbackRegistered.store(true);
    }
}

/* BYOM needs the device's support and switch and our virtual-device driver; the HID mode of the
 * media side (never on in a build without the media engine) excludes it. */
uint32_t ProjectionClientIsByomUsable(void)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (m == nullptr) {
        PC_LOGE("tcpClientGlbMngr is null.");
        return 0u;
    }
    // The three conditions are tested in turn and the first that is not exactly 1 ends the check,
    // so the log names one missing condition even when several are missing.
    if (m->devCap.byomDriverStatus.load() != 1u) {
        PC_LOGI("byomDriverStatus false");
        return 0u;
    }
    if (m->devCap.isSupportBYOM.load() != 1u) {
        PC_LOGI("isSupportBYOM false");
        return 0u;
    }
    if (m->devCap.byomSwitchStatus.load() != 1u) {
        PC_LOGI("byomSwitchStatus false");
        return 0u;
    }
    return 1u;
}

uint32_t ProjectionClientGetAirStatus(void)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    return m != nullptr ? m->airStatus.load() : 0u;
}

// The pointer leads into the manager itself, so it is valid only while the manager lives, and the
// list's contents must be accessed under the list's own lock.
CastClientList *ProjectionClientTcpCastList(void)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    return m != nullptr ? &m->castList : nullptr;
}

void ProjectionClientSeamResetCastList(void)
{
    CastClientList *list = ProjectionClientTcpCastList();
    if (list != nullptr) {
        std::lock_guard<std::mutex> guard(list->lock);
        list->clients.clear();
        list->complete = true;
        list->dropped = 0;
    }
}

/* ---- projection state ---- */

namespace {

constexpr const char *kAirStatusNames[] = {"free",    "connecting", "verifying",     "verify", "connect",
                                           "send",    "mirroring",  "disconnecting", "butt"};
constexpr uint32_t k4KWidth = 3840u;
constexpr uint32_t k4KHeight = 2160u;

}  // namespace

const char *ProjectionClientAirStatusName(uint32_t value)
{
    return value < sizeof(kAirStatusNames) / sizeof(kAirStatusNames[0]) ? kAirStatusNames[value] : "???";
}

uint32_t GetAirStatus(void)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (m == nullptr) {
        PC_LOGE("get tcp param failed");
        return PROJECTION_C_STATUS_FREE;
    }
    return m->airStatus.load();
}

void SetAirStatus(uint32_t value)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (m == nullptr) {
        PC_LOGE("get tcp param failed");
        return;
    }
    /* One store; the log line only for a change. */
    uint32_t old = m->airStatus.exchange(value);
    if (old != value) {
        PC_LOGI("AirStatus [%s] -> [%s]", ProjectionClientAirStatusName(old), ProjectionClientAirStatusName(value));
    }
}

// Refreshes the local video capabilities before reading them, then stores the verdict in the
// manager, if there is one, and returns it. Width and height must both reach the limit: 4096x2160
// passes, while 2560x1440 and a portrait 2160x3840 do not.
uint32_t GetIsSupport4K(void)
{
    ProjectionClientUpdateLocalVideoCaps(1u);
    const ProjectionLocalVideoCaps caps = ProjectionClientGetLocalVideoCaps();
    uint32_t support = 0u;
    if (caps.width >= k4KWidth && caps.height >= k4KHeight) {
        support = 1u;
    }
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (m != nullptr) {
        m->support4K.store(support);
    }
    PC_LOGI("GetIsSupport4K %d", static_cast<int>(support));
    return support;
}

uint32_t ProjectionClientOnHeartbeatAnswer(const uint8_t *, uint32_t, uint32_t, uint32_t)
{
    /* The receive path has already cleared the miss count and set the answered flag. */
    return 0u;
}

void ProjectionClientRegisterConnHandlers(void)
{
    (void)CtrlFrameRegisterHandler(PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT, ProjectionClientOnHeartbeatAnswer);
    (void)CtrlFrameRegisterHandler(PROJECTION_C_TCP_SRV_2_CLT_QUIT_CONNECTION_IND, ProjectionClientOnDeviceQuit);
    (void)CtrlFrameRegisterHandler(PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT, ProjectionClientOnConnectAck);
}
