/*
 * Audio FEC: XOR parity packets over RTP (RFC 2733 fields). The encoder turns outgoing media
 * packets into parity packets by make mode; the decoder passes media packets on and rebuilds a
 * lost one from a parity packet whose group misses exactly that one.
 *
 * Every packet crossing this interface is wire-format RTP in network byte order: a 12-byte
 * header, then the payload (CSRC list and extension included, as the parity covers them). A
 * parity packet is an RTP packet of the FEC payload type whose payload starts with the 12-byte
 * FEC header: sequence-number base, length recovery, E bit and payload-type recovery, 24-bit mask,
 * timestamp recovery; the XOR of the protected payloads follows from byte 24. The P, X, CC and M
 * bits of the parity packet's own header carry their recovery values.
 */
#ifndef AUD_FEC_H
#define AUD_FEC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FEC_RTP_HEADER_LEN 12u
#define FEC_HEADER_LEN 12u
#define FEC_PKT_OVERHEAD (FEC_RTP_HEADER_LEN + FEC_HEADER_LEN)
#define FEC_DEC_MEDIA_KEPT 4u
#define FEC_DEC_FEC_KEPT 3u
#define FEC_ENC_KEPT 4u
#define FEC_MAKE_MODE_NUM 4u
#define FEC_MASK_LEN 2u
#define FEC_MEM_MODE_CALLER 1u
#define FEC_DEC_MAX_ROUNDS 5u
#define FEC_STORE_WINDOW 100u
/* The encoder's result with FEC off: nothing was sent. */
#define FEC_ENC_OFF 2

/* Library error codes (through the error out-word). */
#define FEC_ERR_NULL 0xC00E0000u
#define FEC_ERR_ALIGN 0xC00E0001u
#define FEC_ERR_MAKE_MODE 0xC00E0002u
#define FEC_ERR_MAX_SIZE 0xC00E0003u
#define FEC_ERR_MEM_MODE 0xC00E0004u
#define FEC_ERR_MEM_NULL 0xC00E0005u
#define FEC_ERR_MEM_SIZE 0xC00E0006u
#define FEC_ERR_MODE 0xC00E0007u
#define FEC_ERR_MEDIA_PT 0xC00E0008u
#define FEC_ERR_PT 0xC00E0009u
#define FEC_ERR_LENGTH 0xC00E000Au
#define FEC_ERR_HEAP 0xC00E000Bu
#define FEC_ERR_CMD 0xC00E000Cu
#define FEC_ERR_INSERT 0xC00E0016u
#define FEC_ERR_NO_RECORD 0xC00E001Au
#define FEC_ERR_MAGIC 0xC00E001Bu
#define FEC_ERR_CALLBACK 0xC00E001Cu
#define FEC_ERR_OUTPUT 0xC00E001Eu
#define FEC_ERR_KEPT 0xC00E001Fu

/* Where packets leave the library: (packet, bytes, context, recovered) -> 0 on success. The
 * encoder hands its parity packets (recovered 0); the decoder every media packet, received or
 * rebuilt (recovered 1 from the second round of a call on). */
typedef int32_t (*FecOutFunc)(const uint8_t *packet, uint32_t length, uintptr_t context, uint32_t recovered);

typedef struct FecDecParams {
    uint32_t recordSize; /* sizeof(FecDecParams) */
    uint16_t maxPktSize; /* above 27 */
    uint8_t fecPT;
    uint8_t mediaPT;
    uint16_t mediaKept;  /* at least 4 */
    uint16_t fecKept;    /* at least 3 */
    FecOutFunc callback;
    uintptr_t context;
    uint32_t memMode;    /* 1: caller memory */
    void *mem;           /* 8-byte aligned */
    uint32_t memSize;    /* FECDEC_GetMemSize(maxPktSize) */
} FecDecParams;

typedef struct FecEncParams {
    uint32_t recordSize; /* sizeof(FecEncParams) */
    uint16_t maxPktSize;
    uint8_t fecPT;
    uint8_t mediaPT;
    uint16_t kept;       /* 4 */
    uint16_t modeWord;   /* 0 FEC off, 1 on */
    uint16_t makeMode;   /* 0..3 */
    FecOutFunc callback;
    uintptr_t context;
    uint32_t memMode;
    void *mem;
    uint32_t memSize;    /* FECENC_GetMemSize(maxPktSize) */
} FecEncParams;

/* FECDEC_Control / FECENC_Control commands. */
#define FEC_CTRL_GET 0
#define FEC_CTRL_SET 1
typedef struct FecEncMode {
    uint16_t modeWord;
    uint16_t makeMode;
} FecEncMode;

/* (4 + 3) slot records + the packet memory of 4 + 3 slots and 2 work packets. */
uint32_t FECDEC_GetMemSize(uint16_t maxPktSize);
/* 4 slot records + the packet memory of 4 slots and 1 parity packet under construction. */
uint32_t FECENC_GetMemSize(uint16_t maxPktSize);
/* "iVoxel FEC" and the release number. */
const char *FEC_GetVersion(void);

void *FECDEC_Create(const FecDecParams *params, int32_t *err);
int32_t FECDEC_Delete(void *handle);
/* FEC_CTRL_GET reads the FEC-enabled flag into *flag, FEC_CTRL_SET sets it from *flag. */
int32_t FECDEC_Control(void *handle, int32_t cmd, uint32_t *flag, int32_t *err);
/* 0 or -1 with *err. */
int32_t FEC_Decode(void *handle, const uint8_t *packet, uint32_t length, int32_t *err);

void *FECENC_Create(const FecEncParams *params, int32_t *err);
int32_t FECENC_Delete(void *handle);
int32_t FECENC_Control(void *handle, int32_t cmd, FecEncMode *mode, int32_t *err);
/* 0, FEC_ENC_OFF with FEC off, or -1 with *err. */
int32_t FEC_Encode(void *handle, const uint8_t *packet, uint32_t length, int32_t *err);

#ifdef __cplusplus
}
#endif

#endif /* AUD_FEC_H */
