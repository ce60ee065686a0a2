/*
 * The engine's audio FEC glue: handle-based FEC encoders and decoders for the encode and decode
 * tasks, with their memory from the callbacks registered once per process. Packets are
 * wire-format RTP (see aud_fec.h).
 */
#ifndef ACM_FEC_H
#define ACM_FEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ACM_FEC_ERR_PARAM 0xED000000u  /* a null callback, a bad command or make mode */
#define ACM_FEC_ERR_NULL 0xED000001u   /* a null handle or argument; callbacks already registered */
#define ACM_FEC_ERR_LIB 0xED000002u    /* the FEC library failed */

#define ACM_FEC_TRACE_ERR 0u
#define ACM_FEC_TRACE_WARN 1u
#define ACM_FEC_TRACE_INFO 2u

typedef void *(*AcmFecMallocFunc)(uint32_t size);
typedef void (*AcmFecFreeFunc)(void *mem);
typedef void (*AcmFecPrintFunc)(const char *format, ...);
/* (packet, bytes, context, recovered) -> 0 on success. */
typedef int32_t (*AcmFecOutFunc)(const uint8_t *packet, uint32_t length, uintptr_t context, uint32_t recovered);

typedef struct AcmFecDecParams {
    uintptr_t context;
    uint32_t maxPktSize;
    uint32_t fecPT;
    uint32_t mediaPT;
    AcmFecOutFunc pfnOutRtpPktData;
} AcmFecDecParams;

typedef struct AcmFecEncParams {
    uintptr_t context;
    uint32_t modeWord; /* 0 FEC off, 1 on */
    uint32_t maxPktSize;
    uint32_t fecPT;
    uint32_t mediaPT;
    uint32_t makeMode; /* 0..3 */
    AcmFecOutFunc pfnOutRtpPktData;
} AcmFecEncParams;

typedef struct AcmFecEncMode {
    uint32_t modeWord;
    uint32_t makeMode;
} AcmFecEncMode;

#define ACM_FEC_CMD_GET 0u
#define ACM_FEC_CMD_SET 1u

uint32_t AcmFec_RegMemFunc(AcmFecMallocFunc mallocFunc, AcmFecFreeFunc freeFunc, AcmFecPrintFunc printFunc);
uint32_t AcmFec_SetTrace(uint32_t level, uint32_t value);
void AcmFecTracePrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

void *AcmFec_DecCreate(const AcmFecDecParams *params);
uint32_t AcmFec_DecDelete(void *handle);
/* Command 0 reads the FEC-enabled flag into *status, 1 sets it from *status. */
uint32_t AcmFec_DecControl(void *handle, uint32_t cmd, uint32_t *status);
uint32_t AcmFec_DecDecode(void *handle, const uint8_t *packet, uint32_t length);

void *AcmFec_EncCreate(const AcmFecEncParams *params);
uint32_t AcmFec_EncDelete(void *handle);
/* Command 0 reads the mode word and make mode, 1 sets both. */
uint32_t AcmFec_EncControl(void *handle, uint32_t cmd, AcmFecEncMode *mode);
uint32_t AcmFec_EncEncode(void *handle, const uint8_t *packet, uint32_t length);

/* The engine-wide switch that makes the decode task treat received FEC as the old version. */
void AudDecSetFecOldVersion(uint32_t flag);
uint32_t AudDecGetFecOldVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* ACM_FEC_H */
