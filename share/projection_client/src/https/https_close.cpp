/*
 * The close of the HTTPS session with the room device: its timers are freed, the HTTP session
 * is destroyed, and the record is reset for the next session (ports, address, identifiers
 * wiped, results cleared). The record itself lives on until the library's teardown.
 */
#include "https_session.h"

#include <cstring>
#include <mutex>

#include "projection_client_internal.h"
#include "session_links.h"

uint32_t ProjectionClientCloseHttpConnect(void)
{
    HttpsClientGlbMngr *m = ProjectionClientGetHttpsClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("get http param fail");
        return 1u;
    }
    ProjectionHttpsFreeAuthTimer();
    ProjectionHttpsFreeVerifyTimer();
    if (m->pHttpsClient != nullptr) {
        m->pHttpsClient->DestroySession();
        m->nHttpsResponseStatus.store(1u);
        PC_LOGI("Close http client success");
    }
    ProjectionHttpsEndQuery();
    const uint32_t port = m->localRtpPort;
    m->localRtpPortInUse.store(static_cast<int32_t>(port));
    PC_LOGI("port %u in use", port);
    {
        std::lock_guard<std::mutex> guard(m->textLock);
        m->ctrlPort = 0u;
        m->httpsPort = 0u;
        m->remoteRtpPort = 0u;
        m->localRtpPort = 0u;
        std::memset(&m->connectAddr, 0, sizeof(m->connectAddr));
    }
    ProjectionHttpsClearIds();
    m->dataHttpConnected.store(0u);
    m->retryCount.store(0u);
    m->errorCode.store(0u);
    m->castPort = 0u;
    m->sessionState.store(-1);
    return 0u;
}
