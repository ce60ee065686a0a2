/*
 * The lookup's view of its HTTPS client: one session per lookup, a GET with one header, the
 * answer's status and body, and a done mark that the client's thread sets.
 */
#ifndef PROJECTION_CLIENT_CODE_LOOKUP_CLIENT_H
#define PROJECTION_CLIENT_CODE_LOOKUP_CLIENT_H

#include <stdint.h>

class EuaClient;

/* The client's answer handler: called on the client's thread when an answer arrived (event
 * "response complete") or could not be received (event "receive failed"). */
typedef uint32_t (*EuaAnswerFn)(uint32_t event);
#define EUA_EVENT_RESPONSE 10u
#define EUA_EVENT_RECV_FAILED 11u

/* Creates the client and subscribes onAnswer; null when it cannot be made. */
EuaClient *EuaClientNew(EuaAnswerFn onAnswer);
void EuaClientDelete(EuaClient *client);
/* A session (verified against caDir when verify is 1), then the connection, waiting at most waitMs. */
uint32_t EuaClientCreateSession(EuaClient *client, uint32_t verify, const char *caDir);
uint32_t EuaClientConnect(EuaClient *client, const char *url, uint32_t waitMs);
uint32_t EuaClientSetRequestLine(EuaClient *client, const char *method, const char *url, const char *version);
uint32_t EuaClientSetHeader(EuaClient *client, const char *name, const char *value);
/* Clears the status and the done mark, then sends the request head without a body. */
uint32_t EuaClientSend(EuaClient *client);
uint32_t EuaClientDone(EuaClient *client);
void EuaClientSetDone(EuaClient *client);
int32_t EuaClientStatus(EuaClient *client);
/* Copies the answer body; the count, or -1 when there is none. */
int32_t EuaClientGetBody(EuaClient *client, char *buf, uint32_t size);
uint32_t EuaClientDisconnect(EuaClient *client);
/* Stops the session and ends its TLS settings (each lookup makes its own). */
void EuaClientDestroySession(EuaClient *client);

#endif /* PROJECTION_CLIENT_CODE_LOOKUP_CLIENT_H */
