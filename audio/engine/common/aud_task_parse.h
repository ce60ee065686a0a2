/* The checked parse that opens every engine task's message handler. */
#ifndef AUD_TASK_PARSE_H
#define AUD_TASK_PARSE_H

#include <stdint.h>

#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The logs a refusal is written to: the manager's, the service's, or the engine's debug log. */
#define AUD_TASK_LOG_MANAGER 0u
#define AUD_TASK_LOG_SERVICE 1u
#define AUD_TASK_LOG_DEBUG 2u

/* 0, or the sender check's refusal, logged
 * "[func]Permission deny! check uid[%u] failed for msgid[%u] sender[%s %s]" at error level in
 * the log <serviceLog> names (AUD_TASK_LOG_*; the debug log's line is at its level 3). */
uint32_t AudParseTaskMsg(const TagMsgBlock *osMsg, AudSerMsg *msg, const char *func, uint32_t serviceLog);

#ifdef __cplusplus
}
#endif

#endif /* AUD_TASK_PARSE_H */
