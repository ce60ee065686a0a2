/* Internal records and helpers of the socket layer. */
#ifndef VYRA_TSOCKET_INTERNAL_H
#define VYRA_TSOCKET_INTERNAL_H

#include "vyra_tsocket.h"

#include <stdint.h>

/* Each source unit names itself in its log lines. */
#define TSOCKET_LOG(level, ...) tsocket_log_output((level), __LINE__, kTsocketUnit, __VA_ARGS__)
#define TSOCKET_TRACE_IN(fn) TSOCKET_LOG(0, "%s trace in", (fn))
#define TSOCKET_TRACE_OUT(fn) TSOCKET_LOG(0, "%s trace out", (fn))
#define TSOCKET_ASSERT(cond)                                                                                          \
    do {                                                                                                              \
        if (!(cond)) {                                                                                                \
            tsocket_assert_in(#cond, kTsocketUnit, __LINE__);                                                         \
        }                                                                                                             \
    } while (0)

/* One socket of the layer. */
typedef struct TsocketObject {
    uint32_t sd_type;
    int32_t tos;
    int32_t real_sd; /* -1 once closed */
    const TransportSocketOps *ops;
    int32_t id;
    /* Data calls under way on the socket, less one once its id is closed: the call that takes
     * it to -1 (the close, or the last call out after it) releases the descriptor. */
    int32_t users;
} TsocketObject;

/* Ends the calls that wait on a socket of the transport (a receive, a send) without releasing
 * its descriptor: the transport's shutdown when it has one; a socket of the OS transport
 * (registered or a copy of it) is shut down both ways. */
void TsocketWakeWaiters(const TransportSocketOps *ops, int32_t sd);

/* Restarts the once-per-hundred counters of the data calls. */
void TsocketResetLogCountersForTest(void);

/* The layer's map (null while stopped). */
TsocketHandleMap *TsocketCurrentMapForTest(void);

#endif
