// The pointer record of the share's mouse stream, read as the room device reads it.
#include <cstring>

#include "room_peer_rx.h"
#include "room_peer_rx_wire.h"

namespace roompeer {

using namespace rxwire;

namespace {

// Converts the fixed-size little-endian pointer record to a CursorRecord and back. Parsing checks
// only the length; whether the values are the expected ones is a separate question for
// CursorRecordWellFormed, so an odd record can still be inspected.
uint16_t Le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::optional<CursorRecord> ParseCursorRecord(const uint8_t *p, size_t len)
{
    if (p == nullptr || len != kCursorRecordSize) {
        return std::nullopt;
    }
    CursorRecord r;
    r.cursorId = Le32(p);
    r.reserved1 = Le32(p + 4);
    r.reserved2 = Le32(p + 8);
    // The position is signed: 0xffff reads as -1.
    r.x = int16_t(Le16(p + 12));
    r.y = int16_t(Le16(p + 14));
    r.hotX = Le16(p + 16);
    r.hotY = Le16(p + 18);
    r.width = Le16(p + 20);
    r.height = Le16(p + 22);
    r.bitCount = Le16(p + 24);
    r.stride = Le16(p + 26);
    return r;
}

bool CursorRecordWellFormed(const CursorRecord &r)
{
    // The stride follows from the other values: 32 pixels of 32 bits are 128 bytes.
    return r.reserved1 == 0 && r.reserved2 == 0 && r.hotX == 0 && r.hotY == 0 && r.width == 32 &&
           r.height == 32 && r.bitCount == 32 && r.stride == 128;
}

Buf CursorRecordBytes(const CursorRecord &r)
{
    Buf b;
    PutLe32(b, r.cursorId);
    PutLe32(b, r.reserved1);
    PutLe32(b, r.reserved2);
    PutLe16(b, uint16_t(r.x));
    PutLe16(b, uint16_t(r.y));
    // This order has to match the offsets in ParseCursorRecord.
    for (uint16_t v : {r.hotX, r.hotY, r.width, r.height, r.bitCount, r.stride}) {
        PutLe16(b, v);
    }
    return b;
}

}  // namespace roompeer
