/* Temporary: no lookup client until the HTTPS client object is merged. */
#include <new>

#include "code_lookup.h"
#include "code_lookup_client.h"

// Keeps an answer callback in a small heap object and sends nothing: creation stores the callback,
// while the session, connect, header and send calls return 1 and the body read returns -1. A
// caller that checks results therefore stops at its first step, and onAnswer is not called from
// here.
class EuaClient {
public:
    EuaAnswerFn onAnswer = nullptr;
};

EuaClient *EuaClientNew(EuaAnswerFn onAnswer)
{
    // The nothrow form yields null when memory runs out, so the caller gets null, not an
    // exception.
    auto *c = new (std::nothrow) EuaClient();
    if (c != nullptr) {
        c->onAnswer = onAnswer;
    }
    return c;
}
void EuaClientDelete(EuaClient *client) { delete client; }
uint32_t EuaClientCreateSession(EuaClient *, uint32_t, const char *) { return 1u; }
uint32_t EuaClientConnect(EuaClient *, const char *, uint32_t) { return 1u; }
uint32_t EuaClientSetRequestLine(EuaClient *, const char *, const char *, const char *) { return 1u; }
uint32_t EuaClientSetHeader(EuaClient *, const char *, const char *) { return 1u; }
uint32_t EuaClientSend(EuaClient *) { return 1u; }
uint32_t EuaClientDone(EuaClient *) { return 1u; }
void EuaClientSetDone(EuaClient *) {}
int32_t EuaClientStatus(EuaClient *) { return 0; }
int32_t EuaClientGetBody(EuaClient *, char *, uint32_t) { return -1; }
uint32_t EuaClientDisconnect(EuaClient *) { return 0u; }
uint32_t EuaClientStop(EuaClient *) { return 0u; }
