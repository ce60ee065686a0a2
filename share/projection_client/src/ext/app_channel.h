/*
 * The application channel's reassembly of the device's byte stream into frames.
 */
#ifndef PROJECTION_CLIENT_APP_CHANNEL_H
#define PROJECTION_CLIENT_APP_CHANNEL_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

/* A complete frame: its 12-byte header in host order, then its data. */
using AppChannelFrameSink = void (*)(const uint8_t *frame, uint32_t len);

/* Hands every complete frame at the front of the count bytes of buf to sink and moves the rest
 * to the front; false (nothing moved) when the next frame declares more data than a frame
 * carries, which ends the link. */
bool AppChannelCutFrames(std::vector<uint8_t> &buf, size_t &count, AppChannelFrameSink sink);

/* Writes one frame (12-byte big-endian header, then the data) whole on the TLS session, waiting
 * for the socket when it is not ready; the caller holds the session's lock. */
typedef struct ssl_st SSL;
bool AppChannelWriteFrame(SSL *ssl, int fd, uint32_t type, uint32_t sessionId, const uint8_t *data, uint32_t length);

#endif /* PROJECTION_CLIENT_APP_CHANNEL_H */
