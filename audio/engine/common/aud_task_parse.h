/* The checked parse that opens every engine task's message handler. */
#ifndef AUD_TASK_PARSE_H
#define AUD_TASK_PARSE_H

#include <stdint.h>

#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0, or the sender check's refusal, logged
 * "[func]Permission deny! check uid[%u] failed for msgid[%u] sender[%s %s]" at error level in
 * the manager's log (serviceLog 0) or the service's (1). */
uint32_t AudParseTaskMsg(TagMsgBlock *osMsg, AudSerMsg *msg, const char *func, uint32_t serviceLog);

#ifdef __cplusplus
}
#endif

#endif /* AUD_TASK_PARSE_H */
