// Stream protection: the stored protection record of each session and direction, the crypto
// sessions made from it, the hooks a transport calls for every packet, and the table through
// which a hook finds the stream of an instance.
#ifndef STRM_CRYPTO_H
#define STRM_CRYPTO_H

#include <stdint.h>

#include "strm_model.h"

// One entry of the crypto channel table, at the low byte of an instance handle; valid only
// while its handle is the one looked up.
struct StrmCryptoEntry {
    uint32_t handle;
    StrmSession *session;
    StrmChannel *channel;
};

extern StrmCryptoEntry g_encryptionSession[STRM_CRYPTO_CHANNELS];

void strmSetCryptoChannelSession(uint32_t handle, StrmCryptoEntry *table, StrmSession *session, StrmChannel *channel);

// Enables (or disables) the protection of the stream's direction with the record, which is
// wiped before the call returns whatever happened; 0, 1.
uint32_t StreamSsnEnableEncryption(uint32_t strmNo, uint8_t enable, uint8_t force, MediaProcessEncryptParam *param);

// An aux stream of a "conf" user whose transmit address changed since the last aux send stream
// stopped gets fresh crypto sessions for both directions, made from the stored records.
void RtpResetEncryption(uint32_t strmNo);
// The restrict-SSRC pair of the stream's direction, handed to its SRTP session; 0, 1.
uint32_t StreamSsnSetRestrictSsrc(uint32_t userId, uint32_t strmNo, uint32_t maximum, uint32_t minimum);

// Transport hooks (TransCryptFunc): user is the crypto channel table.
void StrmAudioEncrytProtect(uint32_t instance, void *user, uint32_t direction, QueueBuffer *src, QueueBuffer *result,
                            volatile uint32_t *state);
void StrmVideoEncrytProtect(uint32_t instance, void *user, uint32_t direction, QueueBuffer *src, QueueBuffer *result,
                            volatile uint32_t *state);
void StrmRtcpEncrytProtect(uint32_t instance, void *user, uint32_t direction, QueueBuffer *src, QueueBuffer *result,
                           volatile uint32_t *state);
void StrmAirEncrytProtect(uint32_t instance, void *user, uint32_t direction, QueueBuffer *src, QueueBuffer *result,
                          volatile uint32_t *state);

// Protects a packet that several streams will send with the channel's own (air) session, into
// a fresh pool buffer marked as already protected so that no transport protects it again: that
// buffer, or null when the channel has no such session or protecting failed (the caller then
// sends the packet unmarked, and each stream's transport protects or drops it as its own
// record says). Under the global lock.
QueueBuffer *StrmProtectWithChannel(StrmChannel *channel, QueueBuffer *src);

// The dump of the stream's crypto session of one kind (0 RTP, 1 RTCP) for the debug shell: the
// channel's own session when it has one of that kind, else its session's for the direction;
// the characters written.
uint32_t StreamPrintStrmCrypto(uint32_t strmNo, uint32_t which, char *text, uint32_t size);

// Packets a hook dropped because their direction is protected and its crypto session is missing.
uint32_t StrmCryptoDroppedForTest();

#endif
