// Byte order helpers and the clock shared by the room device's media sources.
#ifndef PROJECTION_ROOM_PEER_RX_WIRE_H
#define PROJECTION_ROOM_PEER_RX_WIRE_H

#include <time.h>

#include <cstdint>

#include "room_peer_rx.h"

namespace roompeer {
namespace rxwire {

inline uint16_t Be16(const uint8_t *p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

inline uint32_t Be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void PutBe16(Buf &b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void PutBe32(Buf &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) {
        b.push_back(uint8_t(v >> s));
    }
}

inline void PutLe16(Buf &b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void PutLe32(Buf &b, uint32_t v)
{
    for (int s = 0; s < 32; s += 8) {
        b.push_back(uint8_t(v >> s));
    }
}

inline uint64_t NowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}


}  // namespace rxwire
}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_RX_WIRE_H
