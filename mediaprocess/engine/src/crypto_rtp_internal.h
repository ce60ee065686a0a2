// Seams of the cryptographic base for its tests and benchmarks.
#ifndef CRYPTO_RTP_INTERNAL_H
#define CRYPTO_RTP_INTERNAL_H

// true: every AES-GCM packet gets a cipher context of its own, as the original did; false (the
// engine's way): each object keeps one context for its life.
void CryptoSetContextPerPacketForTest(bool perPacket);

#include <stddef.h>

// Wipes a record that held key material before it is freed, and shows the wiped record to the
// test's observer (null: none).
void CryptoWipe(void *record, size_t size);
typedef void (*CryptoWipeObserver)(const void *record, size_t size);
void CryptoSetWipeObserverForTest(CryptoWipeObserver observer);

#endif
