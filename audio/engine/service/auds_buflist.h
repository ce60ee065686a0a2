/*
 * A buffer list: a fixed ring of equal-sized nodes a task queues short audio blocks in. The node
 * storage belongs to the caller, who sets nodes before the first initialisation and zeroes the
 * header: a header whose memory happens to hold the magic word is taken as initialised.
 */
#ifndef AUDS_BUFLIST_H
#define AUDS_BUFLIST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_BUF_LIST_MAGIC 0xAB56EFCCu
#define AUD_BUF_LIST_NODE_LEN 820u
#define AUD_BUF_LIST_ERR_NULL 0xEF000u
#define AUD_BUF_LIST_ERR_PARAM 0xEF001u /* 978945: capacity 0, or initialised already */

typedef struct AudBufList {
    uint32_t counters[3];
    uint32_t reserved0[2];
    uint32_t valid;
    uint32_t magic;
    uint8_t *nodes;
    uint32_t capacity;
    uint32_t reserved1;
    uint32_t taken;
    uint32_t filled;
    uint32_t reserved2[3];
    uint32_t readPos;
    uint32_t reserved3;
} AudBufList;

uint32_t AudBufListInit(AudBufList *list, uint32_t capacity);

#ifdef __cplusplus
}
static_assert(offsetof(AudBufList, magic) == 24 && offsetof(AudBufList, nodes) == 32, "buffer list header");
#endif

#endif /* AUDS_BUFLIST_H */
