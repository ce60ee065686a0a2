/* The engine's queue table, shared by the queue wrappers only. */
#ifndef AUDS_QUEUE_TABLE_H
#define AUDS_QUEUE_TABLE_H

#include "auds_queue.h"

extern AcmQueDesc g_audsQueTable[AUDS_QUE_NUM];

#endif /* AUDS_QUEUE_TABLE_H */
