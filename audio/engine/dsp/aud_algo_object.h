/*
 * The convention the engine's own signal-processing objects follow (the concealment library,
 * the audio FEC objects, the gain-control object): a class table of a parent and nine operations
 * in a fixed order, memory block descriptors, and an instance that starts with its class. A
 * generic create asks the class for its blocks, takes those the caller did not supply from the
 * heap, zero-fills every block, takes block 0 as the instance and runs init; a generic delete
 * frees the blocks the library took. Each block's size is 16-bit.
 */
#ifndef AUD_ALGO_OBJECT_H
#define AUD_ALGO_OBJECT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Marks a live instance of the engine's algorithm objects; cleared on delete. */
#define AUD_ALGO_OBJECT_MAGIC 0xF47832u
/* The most blocks any class lists. */
#define AUD_ALGO_MAX_BLOCKS 8u

typedef struct AudAlgoMemRec {
    uint16_t size;         /* bytes */
    uint8_t align;         /* bytes, at most 16 */
    uint32_t memClass : 17;
    uint32_t libOwned : 1; /* the library took the block from the heap and frees it */
    void *base;            /* the caller's memory, or null for the library to allocate */
} AudAlgoMemRec;

struct AudAlgoClass;

/* The head of every instance (block 0). */
typedef struct AudAlgoObject {
    const struct AudAlgoClass *cls;
} AudAlgoObject;

typedef void (*AudAlgoEmptyFunc)(void);

typedef struct AudAlgoClass {
    const struct AudAlgoClass *parent;
    AudAlgoEmptyFunc pfnEmpty1;
    /* The blocks an instance for these parameters needs; 0 or the class's error code. */
    int32_t (*pfnMemRequest)(const void *params, AudAlgoMemRec *recs, uint32_t *count);
    int32_t (*pfnControl)(AudAlgoObject *obj, int32_t cmd, void *arg);
    AudAlgoEmptyFunc pfnEmpty4;
    /* The instance's blocks, as create placed them. */
    int32_t (*pfnMemList)(const AudAlgoObject *obj, AudAlgoMemRec *recs, uint32_t *count);
    int32_t (*pfnInit)(AudAlgoObject *obj, const AudAlgoMemRec *recs, const void *params);
    AudAlgoEmptyFunc pfnEmpty7;
    uint32_t (*pfnMaxBlocks)(void);
    int32_t (*pfnApply)(AudAlgoObject *obj, void *args);
} AudAlgoClass;

/* Creates an instance of cls; null with *err set on failure: the class's own code from its
 * requirements or init, or heapErr when the heap runs out. Nothing stays allocated on failure. */
AudAlgoObject *AudAlgoCreate(const AudAlgoClass *cls, const void *params, int32_t heapErr, int32_t *err);
/* Frees the blocks the library took (block 0 last). */
void AudAlgoDelete(AudAlgoObject *obj);

#ifdef __cplusplus
}
#endif

#endif /* AUD_ALGO_OBJECT_H */
