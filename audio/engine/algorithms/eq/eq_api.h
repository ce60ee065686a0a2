/*
 * The playback equaliser library: one or two channels at 48 kHz, 32-bit samples (stereo
 * interleaved), frames of channels x 384 or channels x 480 samples, filtered in the frequency
 * domain with an eight-band or a stored gain curve. The caller provides the equaliser's memory
 * (EQ_MEM_SIZE bytes, zeroed) and keeps it; the other calls take that memory as the handle.
 */
#ifndef EQ_API_H
#define EQ_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EQ_MEM_SIZE 90660u     /* what the playback path allocates */
#define EQ_RATE_48K 5u         /* the only sample-rate code */
#define EQ_MAX_CHANNELS 2u
#define EQ_HOP_SHORT 384u
#define EQ_HOP_LONG 480u
#define EQ_FFT_SIZE 1024u
#define EQ_BAND_NUM 8u

#define EQ_OK 0
#define EQ_ERR (-1)

/* EQ_Control commands: 0..6 presets; 7 eight 16-bit band gains in dB (limited to -15..15 and
 * written back); 8 three 16-bit values a, b, c (limited to -6..6 and written back); 9 and 10 a
 * flat curve; 11 the stored response. Every command first clears the band gains. */
#define EQ_CMD_PRESET_LAST 6u
#define EQ_CMD_SET_BAND_GAINS 7u
#define EQ_CMD_SET_THREE_BANDS 8u
#define EQ_CMD_FLAT_A 9u
#define EQ_CMD_FLAT_B 10u
#define EQ_CMD_STORED_RESPONSE 11u
#define EQ_BAND_GAIN_LIMIT 15
#define EQ_THREE_BAND_LIMIT 6

/* Lays the equaliser out in memory: memory on success, null on failure. */
void *EQ_Init(uint32_t rateCode, uint32_t channels, int16_t frameLen, void *memory);
/* One frame of frameLen samples (the length given to EQ_Init); *outCount is set to 0 and raised
 * by one hop per channel processed. 0, or -1 for a null pointer or another length. */
int32_t EQ_Process(void *eq, int16_t frameLen, const int32_t *in, int32_t *out, uint16_t *outCount);
/* 0, or -1 for a null equaliser, a command above 11 or a null record for commands 7 and 8. */
int32_t EQ_Control(void *eq, uint32_t command, int16_t *record);

#ifdef __cplusplus
}
#endif

#endif /* EQ_API_H */
