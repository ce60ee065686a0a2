// The RFC 2190 packer of an H.263 send channel: each picture cut into mode A payloads of whole
// groups of blocks, consecutive payloads sharing the byte of a GOB boundary inside a byte (SBIT
// and EBIT). Send task only.
#ifndef H263_PACK_H
#define H263_PACK_H

#include <cstdint>

#include "h263_processor.h"

// One payload (RFC 2190 header and picture data) to the channel's send function.
using H263PackSendFn = void (*)(void *user, const uint8_t *payload, uint32_t length, uint32_t marker);

struct H263PackCreateParam {
    uint32_t chnNo;
    uint32_t maxPayload;
    void *user;
    H263PackSendFn send;
};

struct H263PackHandle {
    uint32_t chnNo;
    uint32_t maxPayload; // picture bytes per payload
    void *user;
    H263PackSendFn send;
    H263StreamProcessor *analyser;
    uint8_t lastByte; // the last byte of the previous payload
    uint8_t lastEbit;
    uint8_t marker;
};

constexpr uint32_t kH263ModeAHeader = 4u;
constexpr uint32_t kH263MaxPayload = 1500u;

H263PackHandle *H263PACK_Create(const H263PackCreateParam *param);
void H263PACK_Delete(H263PackHandle *handle);
// 0 when the picture was sent, -1 on failure; a null handle does nothing (0).
int32_t H263PACK_Pack(H263PackHandle *handle, const uint8_t *data, uint32_t length);
int32_t h263PackRun(H263PackHandle *handle, const uint8_t *data, uint32_t length);
int32_t h263PackRunDefault(H263PackHandle *handle, const uint8_t *data, uint32_t length);
int32_t h263PackRunWithCisco(H263PackHandle *handle, const uint8_t *data, uint32_t length);

// Advances `*mbIndex` (an index inside GOB `gob`) over the macroblocks that still end within
// `limit` bytes of a payload begun at byte `baseByte` and inside the picture's `length` bytes.
// `mbCounts` holds the macroblocks of every GOB, `mbOffsets` the end bit of every macroblock of
// the picture. On true, `*byteCount` is the payload's byte count up to the last boundary taken
// (its partial byte counted in) and `*bit` the boundary's bit inside that byte (0 on a byte
// boundary); false when not even one macroblock fits (nothing written).
bool h263DivideByMb(uint32_t limit, uint32_t length, uint32_t *mbIndex, uint32_t gob, const uint16_t *mbCounts,
                    const uint32_t *mbOffsets, uint32_t baseByte, uint32_t *byteCount, uint32_t *bit);

// The packer functions of the send channels (creation with the channel's send function) and the
// frame entry of the send task for H.263 records (57384-byte header + picture).
void JbxvStmProcRegisterH263Packer();

#endif
