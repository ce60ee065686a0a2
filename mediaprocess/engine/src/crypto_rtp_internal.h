// Seams of the cryptographic base for its tests and benchmarks.
#ifndef CRYPTO_RTP_INTERNAL_H
#define CRYPTO_RTP_INTERNAL_H

// true: every AES-GCM packet gets a cipher context of its own, as the original did; false (the
// engine's way): each object keeps one context for its life.
void CryptoSetContextPerPacketForTest(bool perPacket);

#endif
