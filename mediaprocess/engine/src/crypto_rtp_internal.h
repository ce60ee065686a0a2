// Seams of the cryptographic base for its tests and benchmarks.
#ifndef CRYPTO_RTP_INTERNAL_H
#define CRYPTO_RTP_INTERNAL_H

// true: every AES-GCM packet gets a cipher context of its own, as the original did; false (the
// engine's way): each object keeps one context for its life.
void CryptoSetContextPerPacketForTest(bool perPacket);

#include <stddef.h>
#include <stdint.h>

typedef struct CryptoAlgorithm CryptoAlgorithm;
// AES-256-GCM over no text: checks the 16-byte tag of aad[0..aadLen) (followed, for an RTCP
// object, by its E word and index) under the object's key and the IV. 0 when it matches, 1
// otherwise (also when no context can be made).
int32_t CryptoGcmCheckTag(CryptoAlgorithm *alg, const uint8_t *iv, uint32_t ivLen, const uint8_t *aad,
                          uint32_t aadLen, const uint8_t *tag);

// Wipes a record that held key material before it is freed, and shows the wiped record to the
// test's observer (null: none).
void CryptoWipe(void *record, size_t size);
typedef void (*CryptoWipeObserver)(const void *record, size_t size);
void CryptoSetWipeObserverForTest(CryptoWipeObserver observer);

#endif
