/*
 * The lookup's HTTPS client: the library's HTTPS client object with the lookup's answer handler
 * in its "response" slot.
 */
#include <atomic>
#include <new>

#include "code_lookup.h"
#include "code_lookup_client.h"
#include "https_client_object.h"
#include "session_links.h"
#include "vyra_https_clt.h"

class EuaClient {
public:
    ProjectionHttpsClient http;
    EuaAnswerFn onAnswer = nullptr;
    /* The status of an answer the HTTP client did not hand on as a response: a 401 without
     * credentials to answer it ends in an authentication failure and the server's close. */
    std::atomic<int32_t> closedStatus{0};
    /* The HTTP client layer is taken up by the first lookup, not at start-up: most processes
     * never look a code up. Changed only under the lookup lock. */
    bool layerUp = false;
};

namespace {

constexpr uint32_t kAnswerSlot = 1u;
constexpr uint32_t kClosedSlot = 6u;       /* the peer closed the connection */
constexpr uint32_t kDisconnectedSlot = 7u; /* the connection ended */

int32_t OnAnswer(uint32_t, uintptr_t user, uint32_t event)
{
    auto *client = reinterpret_cast<EuaClient *>(user);
    return client->onAnswer != nullptr ? static_cast<int32_t>(client->onAnswer(event)) : 0;
}

/* The connection closed: an answer that never came as a response still ends the wait, with the
 * status its status line gave (0 when none was read). */
int32_t OnClosed(uint32_t handle, uintptr_t user, uint32_t)
{
    auto *client = reinterpret_cast<EuaClient *>(user);
    if (client->http.GetResponseDone() != 0u) {
        return 0;
    }
    char version[16] = {0};
    char reason[64] = {0};
    uint32_t status = 0;
    if (VQSP_HTTP_ClientGetStatusLine(handle, version, sizeof(version), &status, reason, sizeof(reason)) != 0u) {
        status = 0;
    }
    client->closedStatus.store(static_cast<int32_t>(status));
    client->http.SetResponseDone(1u);
    return 0;
}

}  // namespace

EuaClient *EuaClientNew(EuaAnswerFn onAnswer)
{
    auto *client = new (std::nothrow) EuaClient();
    if (client == nullptr) {
        return nullptr;
    }
    client->onAnswer = onAnswer;
    /* The lookup server's certificate is judged like the device's. */
    ProjectionHttpsClient::SetCertResultHook(ProjectionClientCertResultHook);
    if (client->http.RegisterCallback(kAnswerSlot, OnAnswer, reinterpret_cast<uintptr_t>(client)) != 1u) {
        PC_LOGE("SubscribeEvent failed, ret");
    }
    (void)client->http.RegisterCallback(kClosedSlot, OnClosed, reinterpret_cast<uintptr_t>(client));
    (void)client->http.RegisterCallback(kDisconnectedSlot, OnClosed, reinterpret_cast<uintptr_t>(client));
    return client;
}

void EuaClientDelete(EuaClient *client)
{
    if (client != nullptr) {
        if (client->layerUp) {
            (void)client->http.Uninit();
        }
        delete client;
    }
}

uint32_t EuaClientCreateSession(EuaClient *client, uint32_t verify, const char *caDir)
{
    if (!client->layerUp) {
        uint32_t ret = client->http.Init();
        if (ret != 0u) {
            return ret;
        }
        client->layerUp = true;
    }
    return client->http.CreateSession(verify, caDir);
}

uint32_t EuaClientConnect(EuaClient *client, const char *url, uint32_t waitMs)
{
    return client->http.Connect(url, waitMs);
}

uint32_t EuaClientSetRequestLine(EuaClient *client, const char *method, const char *url, const char *version)
{
    return client->http.SetRequestLine(method, url, version);
}

uint32_t EuaClientSetHeader(EuaClient *client, const char *name, const char *value)
{
    return client->http.SetHeader(name, value);
}

uint32_t EuaClientSend(EuaClient *client)
{
    client->http.ClearHttpStatus();
    client->closedStatus.store(0);
    client->http.SetResponseDone(0u);
    return client->http.SendRequest(nullptr, 0u);
}

uint32_t EuaClientDone(EuaClient *client)
{
    return client->http.GetResponseDone();
}

void EuaClientSetDone(EuaClient *client)
{
    client->http.SetResponseDone(1u);
}

int32_t EuaClientStatus(EuaClient *client)
{
    int32_t status = client->http.GetHttpStatus();
    return status != 0 ? status : client->closedStatus.load();
}

int32_t EuaClientGetBody(EuaClient *client, char *buf, uint32_t size)
{
    return client->http.GetBody(reinterpret_cast<uint8_t *>(buf), size);
}

uint32_t EuaClientDisconnect(EuaClient *client)
{
    return client->http.Disconnect();
}

void EuaClientDestroySession(EuaClient *client)
{
    client->http.DestroySession();
}
