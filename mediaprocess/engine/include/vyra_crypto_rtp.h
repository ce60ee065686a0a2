/*
 * The cryptographic base of the media-process engine: a fixed table of cipher channels (one
 * per algorithm) from which algorithm objects are copied, their block, stream and keyed-hash
 * operations through OpenSSL's EVP interface, the AES-256-GCM protection of whole RTP and RTCP
 * packets, the table of protection session types by which protection sessions are created and
 * dispatched, the SSRC restriction of multi-party SRTP maps, a hex printer and the crypto log.
 *
 * No key, salt or IV lives in these tables: every key and IV arrives at run time from the
 * configuration of a stream. Used inside the engine only: nothing here is exported.
 */
#ifndef VYRA_CRYPTO_RTP_H
#define VYRA_CRYPTO_RTP_H

#include <stdint.h>

#include "vyra_mediaprocess_protocol.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Channel (algorithm) ids. */
#define CRYPTO_AES_CBC_1024 0u
#define CRYPTO_AES_CBC_4096 1u
#define CRYPTO_HMAC_SHA1_96 2u
#define CRYPTO_SM4_CTR 3u
#define CRYPTO_AES_CTR_128 4u
#define CRYPTO_AES_CTR_256 5u
#define CRYPTO_HMAC_SHA1_80 6u
#define CRYPTO_HMAC_SHA1_32 7u
#define CRYPTO_HMAC_SM3_80 8u
#define CRYPTO_AES_CBC_256 9u
#define CRYPTO_AES_GCM_256 11u
#define CRYPTO_AES_EOFB_128 12u

#define CRYPTO_KEY_MAX 128u
#define CRYPTO_GCM_TAG_LEN 16u
#define CRYPTO_GCM_KEY_LEN 32u
#define CRYPTO_RTCP_HEADER_LEN 8u
#define CRYPTO_RTP_FIXED_HEADER_LEN 12u

typedef struct CryptoAlgorithm CryptoAlgorithm;
/* encrypt / decrypt: (object, IV, IV length, input, input length, output, output length out);
 * 0 success, 1 failure (the GCM decrypt: -1 when no cipher context can be made). */
typedef int32_t (*CryptoCipherOp)(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t ivLen, const uint8_t *in,
                                  uint32_t inLen, uint8_t *out, uint32_t *outLen);
/* keyed hash: (object, data, length, tag out, tag length out); 0 or 1. */
typedef int32_t (*CryptoTagOp)(CryptoAlgorithm *alg, const uint8_t *data, uint32_t len, uint8_t *tag, uint32_t *tagLen);
typedef void (*CryptoHookOp)(CryptoAlgorithm *alg, void *argument, uint8_t value);
typedef void (*CryptoReleaseOp)(CryptoAlgorithm *alg);

/* One algorithm object (a cipher session): a copy of its channel's template. */
struct CryptoAlgorithm {
    uint32_t id;
    const char *name;
    CryptoCipherOp encrypt;
    CryptoCipherOp decrypt;
    CryptoTagOp tag;
    CryptoHookOp hook;       /* empty in every channel */
    CryptoReleaseOp release; /* empty in the templates */
    uint32_t keyLen;
    uint8_t key[CRYPTO_KEY_MAX];
    uint32_t aadLen;
    uint8_t aad[CRYPTO_KEY_MAX];
    uint8_t rtcp;        /* direction: 0 RTP, 1 RTCP (its text begins at byte 8, its index follows the AAD) */
    uint32_t rtcpIndex;  /* E flag and SRTCP index, host order */
    uint32_t mode;       /* non-zero: whole packets (the AAD is the packet's own first bytes) */
    uint8_t hardware;    /* shown as "HARD"/"SOFT"; never set */
    uint32_t tagFailCount; /* consecutive tag failures of a keyed hash */
    void *context;       /* the AES-GCM cipher contexts kept for the object's life, keyed once */
};

/* 0 with *alg a new copy of channel id; 1 for no such channel or no memory. */
int32_t CryptoCreateAlgorithm(uint32_t id, CryptoAlgorithm **alg);
/* Frees the object (its key wiped) and clears the handle. */
void CryptoDestroyAlgorithm(CryptoAlgorithm **alg);
/* Key and additional data of at most 128 bytes; a cipher channel takes a key of exactly its
 * cipher's length (16 or 32 bytes), the keyed hashes any. 0, or 1 (nothing stored). */
int32_t AlgorithmSetKey(CryptoAlgorithm *alg, const uint8_t *key, uint32_t len);
int32_t AlgorithmSetAad(CryptoAlgorithm *alg, const uint8_t *aad, uint32_t len);
/* 12, 10, 4 or 10 for the keyed hashes 2, 6, 7, 8; 0 otherwise. */
uint32_t CryptoGetTagLen(const CryptoAlgorithm *alg);
/* block - len mod block; 0 for a multiple or a block of 0. */
uint32_t CryptoPaddingLen(uint32_t len, uint32_t block);
/* The RTP header length of a datagram of len bytes: 12 + 4 x CC (+ 4 + 4 x the extension's
 * length); 0 when that header does not fit in len bytes. The one reader of that header. */
uint32_t CryptoRtpHeaderLen(const uint8_t *packet, uint32_t len);

int32_t CryptoGenericEncrypt(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t ivLen, const uint8_t *in,
                             uint32_t inLen, uint8_t *out, uint32_t *outLen);
int32_t CryptoGenericDecrypt(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t ivLen, const uint8_t *in,
                             uint32_t inLen, uint8_t *out, uint32_t *outLen);
int32_t CryptoGenericTag(CryptoAlgorithm *alg, const uint8_t *data, uint32_t len, uint8_t *tag, uint32_t *tagLen);
/* AES-256-GCM of a packet (mode non-zero: input is the whole packet, inLen the length of the
 * text from its start after the header) or of a payload: output = ciphertext + 16-byte tag.
 * In packet mode the packet is aadLen + inLen bytes long, and the header it claims (8 bytes for
 * RTCP) must be exactly aadLen bytes: another one is refused (1). The key must be 32 bytes. */
int32_t CipherGcmEncryptWithOpenSSL(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t ivLen, const uint8_t *in,
                                    uint32_t inLen, uint8_t *out, uint32_t *outLen);
/* The reverse: inLen counts ciphertext and tag; a failure leaves *outLen 0 and the output
 * cleared. */
int32_t CipherDecrypotGcmWithOpenSSL(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t ivLen, const uint8_t *in,
                                     uint32_t inLen, uint8_t *out, uint32_t *outLen);

/* ---- Protection sessions ------------------------------------------------------------------ */

#define CRYPTO_SESSION_SEC 1u
#define CRYPTO_SESSION_SEC_SYNCH 2u
#define CRYPTO_SESSION_SRTP 3u
#define CRYPTO_SESSION_SRTP_MP 4u
#define CRYPTO_SESSION_SRTCP 5u
#define CRYPTO_SESSION_AIR 7u

typedef struct CryptoSessionType CryptoSessionType;
typedef void (*CryptoDone)(void *record, int32_t result);
/* The record every protection session begins with: a copy of its type's record. */
struct CryptoSessionType {
    uintptr_t type;
    int32_t (*Encrypt)(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen);
    int32_t (*Decrypt)(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen);
    int32_t (*AsyncEncrypt)(void *session, void *record, CryptoDone done, const uint8_t *in, uint32_t inLen,
                            uint8_t *out, uint32_t *outLen);
    int32_t (*AsyncDecrypt)(void *session, void *record, CryptoDone done, const uint8_t *in, uint32_t inLen,
                            uint8_t *out, uint32_t *outLen);
    int32_t (*Create)(const CryptoSessionType *type, const void *param, void **session);
    void (*Destroy)(void **session);
    uint32_t (*Display)(char *text, uint32_t size, void *session);
    void (*Hook)(void *session, void *argument, uint8_t value);
};

/* Puts the operations of a session family (type 1..5, 7) into the table; 0, or 1 for another
 * type. The families register themselves when the engine starts. */
int32_t CryptoRegisterSessionType(const CryptoSessionType *type);
/* The same, only where no family of that type is registered yet. */
int32_t CryptoRegisterDefaultSessionType(const CryptoSessionType *type);
/* Calls the Create of the type; 1 for an unknown or unregistered type. */
int32_t CryptoSessionCreate(uint32_t type, const void *param, void **session);
/* Takes the session out of the handle and calls its Destroy. */
void CryptoSessionDestroy(void **session);
int32_t CryptoSessionEncrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen);
int32_t CryptoSessionDecrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen);
int32_t CryptoSessionAsyncEncrypt(void *session, void *record, CryptoDone done, const uint8_t *in, uint32_t inLen,
                                  uint8_t *out, uint32_t *outLen);
int32_t CryptoSessionAsyncDecrypt(void *session, void *record, CryptoDone done, const uint8_t *in, uint32_t inLen,
                                  uint8_t *out, uint32_t *outLen);
uint32_t CryptoSessionDisplay(char *text, uint32_t size, void *session);

/* The multi-party SRTP map: sessions of up to 128 SSRCs placed at SSRC - lowest. */
#define SRTP_MAP_SLOTS 128u
typedef struct SrtpMapSlot {
    uint8_t used;
    uint32_t ssrc;
    void *session;
} SrtpMapSlot;
typedef struct SrtpMapSession {
    CryptoSessionType type;
    uint32_t Mapped;
    uint32_t Ssrc_min;
    uint32_t Ssrc_max;
    MediaProcessSrtpParam param;
    uint32_t newDecErrCnt;
    uint8_t Asynchronous;
    SrtpMapSlot slot[SRTP_MAP_SLOTS];
} SrtpMapSession;
/* Sets the SSRC range of a map and re-files its slots; 1 when the session is not a map. */
int32_t SrtpMpSetRestrict(void *session, uint32_t maxSsrc, uint32_t minSsrc);
/* The slot of an SSRC: ssrc - Ssrc_min when Ssrc_min is set, else 0; -1 above slot 127. */
int32_t SrtpMpSlotOf(const SrtpMapSession *map, uint32_t ssrc);

/* ---- SRTP and SRTCP sessions ---------------------------------------------------------------- */

#define SRTP_REPLAY_WINDOW 4096u
#define SRTCP_REPLAY_WINDOW 128u
#define SRTP_SALT_MAX 128u
#define SRTP_TAG_FAIL_SEARCH_MAX 100u

/* Indices accepted lately: a bit per index below the highest one, for a window of up to 4096. */
typedef struct SrtpReplayWindow {
    uint64_t top;  /* the highest index accepted */
    uint8_t any;   /* an index was accepted */
    uint64_t bits[SRTP_REPLAY_WINDOW / 64u];
} SrtpReplayWindow;

/* SSRCs whose rollover counter and replay window one SRTP session keeps besides the current
 * one; past that the one unused longest is forgotten (logged). */
#define SRTP_STREAMS_MAX 16u

/* The state of one SSRC of an SRTP session while another is current. */
typedef struct SrtpStreamState {
    uint8_t used;
    uint32_t ssrc;
    uint32_t roc;
    uint16_t maxseq;
    uint64_t total;
    uint64_t lastUse; /* the session's packet count when the SSRC was last current */
    SrtpReplayWindow replay;
} SrtpStreamState;

/* The session keys derived from one master key: the current key's live in the session itself,
 * another key's here once a packet named it (derived once, kept until the session ends). */
typedef struct SrtpKeySet {
    uint8_t ready;
    CryptoAlgorithm *cipher;
    CryptoAlgorithm *auth;
    uint8_t salt[SRTP_SALT_MAX];
} SrtpKeySet;

typedef struct SrtpSession {
    CryptoSessionType type;
    uint32_t Roc;
    uint16_t Maxseq;
    uint32_t Ssrc;
    uint64_t Total;
    uint8_t salt[SRTP_SALT_MAX];
    CryptoAlgorithm *cipher;
    CryptoAlgorithm *auth;
    SrtpParam param;
    SrtpReplayWindow replay;
    uint32_t replayLogMs; /* when a refused replay was last logged */
    uint8_t ssrcSet;      /* Ssrc names a stream (a packet was protected or accepted) */
    uint64_t packets;     /* protected or accepted, every SSRC */
    SrtpStreamState streams[SRTP_STREAMS_MAX];
    SrtpKeySet keys[MEDIAPROCESS_SRTP_KEYS_ROOM];
    uint32_t authFailures;
} SrtpSession;

typedef struct SrtcpSession {
    CryptoSessionType type;
    uint32_t index; /* the next SRTCP index to send */
    uint8_t salt[SRTP_SALT_MAX];
    CryptoAlgorithm *cipher;
    CryptoAlgorithm *auth;
    SrtpParam param;
    SrtpReplayWindow replay;
    uint32_t replayLogMs;
    SrtpKeySet keys[MEDIAPROCESS_SRTP_KEYS_ROOM];
    uint32_t authFailures; /* packets refused for their tag */
} SrtcpSession;

/* ---- SEC, SEC pair and air sessions ------------------------------------------------------- */

#define SEC_IV_MAX 32u
/* The engine's packet buffers: SEC's cipher padding must fit behind the payload in one. */
#define SEC_BUFFER_ROOM 2560u

typedef struct SecSession {
    CryptoSessionType type;
    CryptoAlgorithm *cipher;
    CryptoAlgorithm *auth;
    SecParam param;
    uint32_t roc;
    uint16_t maxSeq;
    uint32_t ssrc;
} SecSession;

typedef struct SecSynchPair {
    void *session;
    SecParam param;
} SecSynchPair;

typedef struct SecSynchSession {
    CryptoSessionType type;
    SecSynchPair pair[2];
    SecSynchPair *current;
    uint8_t Asynchronous;
} SecSynchSession;

/* The GCM tags of packets an air session accepted lately, filed by their first bytes. */
#define AIR_TAGS_KEPT 1024u
typedef struct AirSeenTag {
    uint8_t used;
    uint8_t tag[CRYPTO_GCM_TAG_LEN];
    uint32_t ssrc;
    uint32_t timestamp;
    uint64_t index; /* rollover counter << 16 | sequence number */
} AirSeenTag;

/* SSRCs whose numbers an air session keeps apart; past that the one unused longest is
 * forgotten (logged). */
#define AIR_STREAMS_MAX 4u

/* The numbers an air session accepted of one SSRC. A number a window or more beyond the highest
 * one is taken but not recorded until the number after it confirms it: the header is not
 * covered by the tag, so one captured packet renumbered far ahead must not push the genuine
 * stream behind the window. */
typedef struct AirStream {
    uint8_t used;
    uint8_t farSet;    /* farIndex waits for its next number */
    uint32_t ssrc;
    uint64_t farIndex; /* rollover counter << 16 | sequence number */
    uint64_t lastUse;  /* the session's packet count when the SSRC was last accepted */
    SrtpReplayWindow replay;
} AirStream;

typedef struct AirSession {
    CryptoSessionType type;
    CryptoAlgorithm *cipher[2];
    AirParam param;
    /* What the receiver can check without a byte more on the wire: the sequence numbers
     * accepted (extended by their rollover) per SSRC, and the tags seen. */
    AirStream streams[AIR_STREAMS_MAX];
    uint64_t packets; /* accepted, every SSRC */
    AirSeenTag seen[AIR_TAGS_KEPT];
    uint32_t replays;  /* refused: a number already accepted */
    uint32_t rewrites; /* refused: a tag already seen under its number with another SSRC or timestamp */
    uint32_t farHeld;  /* taken unrecorded: a number beyond the window not confirmed yet */
    uint32_t refusedLogMs;
} AirSession;

/* Puts the SRTP, SRTP map, SRTCP, SEC, SEC pair and air families into the session-type table
 * where no family of that type is registered yet; the first session creation does it. */
void SrtpRegisterSessionTypes(void);

/* "%02x" per byte; the characters written. */
uint32_t CryptoHexPrint(char *text, uint32_t room, const uint8_t *bytes, uint32_t count);

typedef void (*CryptoPrintFunc)(const char *format, ...);
void CryptoSetPrintFunc(CryptoPrintFunc print);
/* "[%s]%s\r\n" with the level ("ERROR", "INFO", "FUNC") to the print function, if any. */
void CryptoLog(const char *level, const char *format, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif
