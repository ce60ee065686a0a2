/*
 * The registry of loaded codec libraries. Each library is opened by file name, hands out its
 * operation table through "JBX_<KEY>_GetAddr" and is registered under its key; the codec
 * managers look tables up by key ("G711", "G722", "G722x1C", "G729", "G719", "AACLD", "OPUS").
 * Filled once at engine start, read without a lock while the engine runs.
 */
#ifndef AUDM_DYNLIB_H
#define AUDM_DYNLIB_H

#include <stdint.h>

#include "acm_codec_ops.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDM_DYNLIB_MAX_NUM 30u
#define AUDM_DYNLIB_NAME_LEN 260u

/* Load results. */
#define AUDM_DYNLIB_OK 0
#define AUDM_DYNLIB_ERR_ARG 1       /* null argument, no entry function, or no table */
#define AUDM_DYNLIB_ERR_NAME (-1)   /* the path or the entry name could not be formed */
#define AUDM_DYNLIB_ERR_OPEN 2      /* the library did not open */
#define AUDM_DYNLIB_ERR_KEY 7       /* the file name gave an empty key */
#define AUDM_DYNLIB_ERR_STORE 8     /* the name could not be stored, or the registry is full */

typedef struct AudmDynLibEntry {
    char name[AUDM_DYNLIB_NAME_LEN];
    void *handle;       /* the loader's library handle; null once closed */
    AcmCodecOps *ops;   /* null once the library is closed: the codec is then not available */
} AudmDynLibEntry;

typedef struct AudmDynLibMgr {
    uint32_t count;
    AudmDynLibEntry entries[AUDM_DYNLIB_MAX_NUM];
} AudmDynLibMgr;

int32_t AudmDynLibLoadCodec(const char *dir, const char *fileName);
int32_t AudmDynLibLoadCodecLib(const char *dir, const char *fileName);
void AudmDynLibGetCodecOps(AcmCodecOps **ops, const char *key);
void AudmDynLibUnloadAll(void);
AudmDynLibMgr *AudmDynLibGetMgr(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_DYNLIB_H */
