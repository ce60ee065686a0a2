/*
 * The control-connection manager: the record of the session with the room device that the
 * exports, the posters and the handlers share. The TLS channel that fills it joins it later;
 * until then no session exists and the record holds its start values.
 */
#include <cstring>
#include <mutex>
#include <new>

#include "boundsafe.h"
#include "projection_client_internal.h"
#include "session_links.h"

namespace {

// Owns the single manager record and gives the rest of the library access to it.
// ProjectionClientTcpInit creates the record and registers the message handlers, and
// ProjectionClientTcpUninit deletes it; g_tcpLock serialises the two. The accessors load the
// atomic pointer without that lock and handle null, so they also work before the start. Conference
// and auxiliary state share a lock in the record because they are read and changed as a pair. The
// functions at the end return fixed results, so no control channel opens.
std::mutex g_tcpLock;
std::atomic<ProjectionClientTcpGlbMngr *> g_tcp{nullptr};

}  // namespace

// The pointer is only lent: it is null before initialisation and must not be used once
// ProjectionClientTcpUninit has run.
ProjectionClientTcpGlbMngr *ProjectionClientGetTcpClientGlbMngr(void)
{
    return g_tcp.load();
}

uint32_t ProjectionClientTcpInit(void)
{
    std::lock_guard<std::mutex> guard(g_tcpLock);
    // A repeated call succeeds without a second record and without registering the handlers again.
    if (g_tcp.load() != nullptr) {
        return 0u;
    }
    auto *mngr = new (std::nothrow) ProjectionClientTcpGlbMngr();
    if (mngr == nullptr) {
        return 1u;
    }
    // The record is published before the handlers are registered, so a handler that looks it up
    // finds it.
    g_tcp.store(mngr);
    ProjectionClientRegisterConnHandlers();
    ProjectionClientRegisterShareHandlers();
    ProjectionClientRegisterConfHandlers();
    return 0u;
}

void ProjectionClientTcpUninit(void)
{
    std::lock_guard<std::mutex> guard(g_tcpLock);
    // The pointer is cleared before the record is deleted, so later lookups get null. A second
    // call deletes null, which does nothing.
    delete g_tcp.exchange(nullptr);
}

uint32_t GetServStatus(uint32_t *status)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (status == nullptr || m == nullptr) {
        return 1u;
    }
    // The internal status is reduced to three values: free gives 3, sending gives 1, and every
    // other status gives 0.
    uint32_t air = m->airStatus.load();
    *status = air == PROJECTION_C_STATUS_FREE ? 3u : (air == PROJECTION_C_STATUS_SEND ? 1u : 0u);
    return 0u;
}

uint32_t ProjectionClientTcpGetConfAux(uint32_t *confState, uint32_t *auxState)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    if (m == nullptr) {
        return 1u;
    }
    // Holding the lock over both copies keeps a swap from mixing an old conference state with a
    // new auxiliary state. Both output pointers must be valid, as only the record is checked.
    std::lock_guard<std::mutex> guard(m->confLock);
    *confState = m->shareConfState;
    *auxState = m->shareAuxState;
    return 0u;
}

// Returns 1 only when at least one of the two values changed; an equal pair and a missing record
// both give 0. The comparison and the stores share one lock, so of two callers with the same new
// pair only one sees the change.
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
    // The copy also fails when the id and its terminating zero do not fit into size bytes.
    if (buf == nullptr || strcpy_s(buf, size, m->transmitId) != 0) {
        PC_LOGE("strcpy_s fail");
        return 1u;
    }
    return 0u;
}

uint32_t ProjectionClientTcpGetByomStatus(uint32_t *status)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    // The status is withheld until ProjectionClientRegisterByomStatusCallback has run, even if a
    // value is already stored.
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

uint32_t ProjectionClientIsByomUsable(void)
{
    return 0u;
}

uint32_t ProjectionClientGetAirStatus(void)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    // A missing record reads as status 0, whereas GetServStatus reports it as an error.
    return m != nullptr ? m->airStatus.load() : 0u;
}

CastClientList *ProjectionClientTcpCastList(void)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    // The list lives inside the record and ends with it. Users take the list's own lock before
    // touching the clients, as the reset below does.
    return m != nullptr ? &m->castList : nullptr;
}

void ProjectionClientSeamResetCastList(void)
{
    CastClientList *list = ProjectionClientTcpCastList();
    if (list != nullptr) {
        std::lock_guard<std::mutex> guard(list->lock);
        list->clients.clear();
        list->complete = true;
    }
}

/* ---- Until the channel is built: a session never comes up. ---- */

namespace {

// Kept outside the record, so the reference handed out stays valid when the record is deleted.
std::mutex g_channelLock;

}  // namespace

uint32_t GetAirStatus(void) { return ProjectionClientGetAirStatus(); }
void SetAirStatus(uint32_t value)
{
    ProjectionClientTcpGlbMngr *m = g_tcp.load();
    // Without a record the new status is dropped silently.
    if (m != nullptr) {
        m->airStatus.store(value);
    }
}
const char *ProjectionClientAirStatusName(uint32_t) { return "???"; }
std::mutex &ProjectionClientCtrlChannelLock(void) { return g_channelLock; }
// Opening reports failure while the closing calls report success, so cleanup code can run although
// no channel was opened.
uint32_t ProjectionClientOpenCtrlChannel(void) { return 1u; }
uint32_t ProjectionClientCloseCtrlChannel(void) { return 0u; }
uint32_t ProjectionClientCloseTcpConnect(void) { return 0u; }
uint32_t ProjectionClientStartHeartbeat(void) { return 1u; }
void ProjectionClientRequestReconnect(uint32_t) {}
void ProjectionClientPostCloseConnect(void) {}
void ProjectionClientPostReconnect(void) {}
bool ProjectionClientIsReconnecting(void) { return false; }
uint32_t GetIsSupport4K(void) { return 0u; }
// Both address functions fail without writing to their output, so the caller must check the result
// before using the address.
uint32_t ProjectionClientParseAddr(const char *, uint32_t, ProjectionAddr *) { return 1u; }
uint32_t ProjectionClientSelectReachableAddr(const ProjectionAddr *, uint32_t, ProjectionAddr *) { return 1u; }
void ProjectionClientSetExpectedCtrlCert(const uint8_t *, uint32_t) {}
uint32_t ProjectionClientCloseConnect(uint32_t) { return 0u; }
uint32_t ProjectionClientQuit(void) { return 0u; }
void ProjectionClientRegisterConnHandlers(void) {}

// These three requests return 0 and leave the record untouched, as there is no connection to close
// or restore.
uint32_t ProjectionClientDisconnectProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }
uint32_t ProjectionClientCloseConnectionProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }
uint32_t ProjectionClientReconnectProc(uint32_t, const uint8_t *, uint32_t) { return 0u; }
