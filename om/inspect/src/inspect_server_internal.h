/*
 * The service's task and dispatch, reachable by the tests and fuzz targets that link its
 * objects.
 */
#ifndef INSPECT_SERVER_INTERNAL_H
#define INSPECT_SERVER_INTERNAL_H

#include "inspect_runs.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

extern "C" {
int InspectMsgProcess(TagMsgBlock *msg);
int InspectThreadEntry(OsTaskInfo *self);
int InitInspectInside(void);
// The path the service loads its configuration from ("" restores the configuration directory's).
void InspectServerSetConfigPathForTest(const char *path);
}

namespace inspect {
// Runs the handler of one message (no answer is sent); false for an unknown id.
bool Dispatch(TagMsgBlock *msg, Response &resp);
// The start-up of the thread entry before the message loop: result entries, configuration.
void ServiceStartup();
}  // namespace inspect

#endif
