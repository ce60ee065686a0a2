/*
 * The diagnosis manager's result paths inside the library: the diagnostics service's and the
 * network-management service's callbacks, and the local result's text for the application.
 */
#ifndef PROJECTION_CLIENT_DIAGNOSIS_MANAGER_H
#define PROJECTION_CLIENT_DIAGNOSIS_MANAGER_H

#include <stdint.h>

#include <string>

#include "vyra_om_diag_client.h"
#include "vyra_om_inspect_engine_client.h"

/* The diagnostics client's callback: a local diagnosis result becomes event 313. */
void DiagnosisResultCallBack(uint32_t type, uint32_t value1, uint32_t value2, const void *result);
/* The network-management client's callback: events 37 (verify code) and 38 (log upload)
 * become events 314 and 315. */
void ArdenhallNmsResultCallBack(uint32_t event, uint32_t value, uint32_t reserved, void *data);
/* {"count", "isFinal", "list": [{"name", "result"}]} of a local result (false for none). */
bool DiagnosisSerializeLocalResult(const LocalDiagResult *head, std::string *out);

/* The inspection client of the library and its three items, and the handler of the device's
 * multicast answer; 0 or the failing call's code. */
uint32_t DiagnosisItemsRegister(void);
uint32_t DiagnosisItemsUnregister(void);
/* A ping result of the network diagnosis (diagnostics callback 1). */
void DiagnosisNetDiagResult(const void *data);
/* The items' handlers as the inspection client calls them. */
void DiagnosisItemHandlers(InspectItemHandler *multicast, InspectItemHandler *netDiag, InspectItemHandler *byom);
/* The device's multicast answer (its JSON body). */
uint32_t DiagnosisMulticastAnswer(const uint8_t *data, uint32_t length);
/* The run index of the outstanding network diagnosis, 255 for none. */
uint8_t DiagnosisNetDiagRunIndex(void);

/* The upload's readers of the web service's answers: the session id of a "Set-Cookie" value (at
 * most 64 characters), and a text member of the JSON object the body's "data" text holds. */
bool DiagnosisUploadSessionId(const char *cookie, std::string *out);
bool DiagnosisUploadDataMember(const std::string &body, const char *key, std::string *out);

/* Seams of the tests: a copy of every result sent to the inspection service; the reception
 * test's wait; the reception tests still running; a run as the diagnostics service would have
 * started it. */
typedef void (*DiagnosisItemsResultTap)(const InspectItemResult *result);
void DiagnosisItemsSetResultTapForTest(DiagnosisItemsResultTap tap);
void DiagnosisItemsSetReceiveWaitForTest(uint32_t ms);
uint32_t DiagnosisItemsReceiversForTest(void);
void DiagnosisNetDiagSetRunForTest(uint8_t idx, const char *target);

#endif /* PROJECTION_CLIENT_DIAGNOSIS_MANAGER_H */
