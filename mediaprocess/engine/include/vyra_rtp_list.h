/*
 * The head of a packet list an RTP instance owns (send queue, priority queue, the caches' data
 * and recovery lists). A listed buffer links through its chain fields and names its list.
 */
#ifndef VYRA_RTP_LIST_H
#define VYRA_RTP_LIST_H

#include <stdint.h>

#include "vyra_os_queue.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RtpPacketList {
    QueueBuffer *next; /* the first packet, null when empty */
    QueueBuffer *prev; /* the last packet */
    struct RtpPacketList *self;
    uint32_t count;
} RtpPacketList;

#ifdef __cplusplus
}
#endif

#endif
