/*
 * The diagnosis manager's result paths inside the library: the diagnostics service's and the
 * network-management service's callbacks, and the local result's text for the application.
 */
#ifndef PROJECTION_CLIENT_DIAGNOSIS_MANAGER_H
#define PROJECTION_CLIENT_DIAGNOSIS_MANAGER_H

#include <stdint.h>

#include <string>

#include "vyra_om_diag_client.h"

/* The diagnostics client's callback: a local diagnosis result becomes event 313. */
void DiagnosisResultCallBack(uint32_t type, uint32_t value1, uint32_t value2, const void *result);
/* The network-management client's callback: events 37 (verify code) and 38 (log upload)
 * become events 314 and 315. */
void ArdenhallNmsResultCallBack(uint32_t event, uint32_t value, uint32_t reserved, void *data);
/* {"count", "isFinal", "list": [{"name", "result"}]} of a local result (false for none). */
bool DiagnosisSerializeLocalResult(const LocalDiagResult *head, std::string *out);

#endif /* PROJECTION_CLIENT_DIAGNOSIS_MANAGER_H */
