// The frame layer of the microphone-array link: the command bytes an array sends ride one per
// sample in a fixed byte of its command channel; they are gathered into the array's receive
// buffer, synchronised on the frame header and read out as checked 384-byte command frames.
#ifndef AUDS_MIC_FRAME_H
#define AUDS_MIC_FRAME_H

#include <cstdint>

#include "acm_buffer.h"

#define AUD_MIC_FRAME_LEN 384u
#define AUD_MIC_FRAME_HEADER 0xAAAAAAAAu
#define AUD_MIC_RCV_BUF_LEN 4096u
#define AUD_MIC_RCV_AREA_LEN 4224u
#define AUD_MIC_BLOCK_SAMPLES 384u
#define AUD_MIC_MAX_CHANNELS 64u

#define AUD_MIC_ERR_NULL 0xDD000000u
#define AUD_MIC_ERR_CMD_TYPE 0xDD000011u
#define AUD_MIC_ERR_HEADER 0xDD00001Fu
#define AUD_MIC_ERR_XOR 0xDD000020u
#define AUD_MIC_ERR_BUF_INIT 0xDD000021u
#define AUD_MIC_ERR_BUF_WRITE 0xDD000023u
#define AUD_MIC_ERR_NO_FRAME 0xDD000024u /* not a whole frame in the buffer yet */
#define AUD_MIC_ERR_BUF_READ 0xDD000025u

// Where an array's command byte sits in an input block.
struct AudMicSlot {
    uint32_t channels; // 32-bit slots per sample
    uint32_t channel;  // the command channel
    uint32_t bytePos;  // 0..3 inside the slot
};

struct AudMicFrameStream {
    AcmBuf buf;
    uint8_t area[AUD_MIC_RCV_AREA_LEN];
    bool synced;        // the header was found; every frame must now start with it
    uint32_t frames;    // frames read out and checked
    uint32_t xorErrors;
    uint32_t headerErrors;
    uint32_t overflows; // a full buffer emptied before the block's bytes
};

uint32_t AudMicFrameInit(AudMicFrameStream *s);
// Appends the command bytes of one block of samples (samples x channels x 4 bytes).
uint32_t AudMicTakeCmdBytes(AudMicFrameStream *s, const AudMicSlot &slot, const uint8_t *block, uint32_t blockLen,
                            uint32_t samples);
// Reads the next command frame into frame: 0, AUD_MIC_ERR_NO_FRAME (wait for more bytes),
// AUD_MIC_ERR_HEADER (the stream lost its header: searched again next time) or AUD_MIC_ERR_XOR.
uint32_t AudMicGetCmd(AudMicFrameStream *s, uint8_t frame[AUD_MIC_FRAME_LEN]);
// The XOR of bytes 0..382.
uint8_t AudMicFrameXor(const uint8_t frame[AUD_MIC_FRAME_LEN]);
// The command a frame carries by its type flags (bytes 8, 13, 66, 69 in that order): its id and
// where its data starts (command 6: the sleep state, bit 2 of byte 69, in sleepState). 0 or
// AUD_MIC_ERR_CMD_TYPE.
uint32_t AudMicParseCmdType(const uint8_t frame[AUD_MIC_FRAME_LEN], uint32_t *cmdId, uint32_t *dataOffset,
                            uint32_t *sleepState);

#endif  // AUDS_MIC_FRAME_H
