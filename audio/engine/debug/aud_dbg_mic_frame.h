/*
 * The microphone-array test frames and the output side's test-send context: the 384-byte
 * control frame template, the send buffer, the three frame builders with their argument
 * parsing, and the bounded test burst.
 */
#ifndef AUD_DBG_MIC_FRAME_H
#define AUD_DBG_MIC_FRAME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_MIC_FRAME_LEN 384u
#define AUD_MIC_CAP_SEND_ENTRIES 200u

/* The constant template: sync, command header, zeros to 68, 0x55 filler, check byte 0x0E. */
void AudMicFrameTemplate(uint8_t frame[AUD_MIC_FRAME_LEN]);
/* The send buffer's content at start: 0xAA x 4, zeros 4..93, 0x55 94..382, 0 at 383. */
void AudMicInitSendFrame(uint8_t frame[AUD_MIC_FRAME_LEN]);
/* The XOR of bytes 0..382. */
uint8_t AudMicFrameCheckByte(const uint8_t frame[AUD_MIC_FRAME_LEN]);
/* Builders: the two arguments parsed (0, the frame patched, the operation and the value, pattern
 * number or pattern index set) or refused (-1, the frame untouched). Register and flash frames
 * start from the template; the LED frame patches the frame as it stands. Every builder leaves
 * the frame's check byte computed. */
int32_t AudMicBuildRegFrame(uint32_t argc, char **argv, uint8_t frame[AUD_MIC_FRAME_LEN], uint32_t *oper,
                            uint32_t *value);
int32_t AudMicBuildFlashFrame(uint32_t argc, char **argv, uint8_t frame[AUD_MIC_FRAME_LEN], uint32_t *oper,
                              uint32_t *index);
int32_t AudMicBuildLedFrame(uint32_t argc, char **argv, uint8_t frame[AUD_MIC_FRAME_LEN], uint32_t *oper,
                            uint32_t *pattern);
/* Runs a builder on the send buffer (under its lock): 0 or -1. */
int32_t AudMicTestFrameApply(int32_t (*build)(uint32_t, char **, uint8_t *, uint32_t *, uint32_t *), uint32_t argc,
                             char **argv, uint32_t *oper, uint32_t *data);
void AudMicCopySendFrame(uint8_t out[AUD_MIC_FRAME_LEN]);
/* Sets the test-send switch and restarts the capture-send record. */
void AudMicArmTestSend(void);
uint32_t AudMicGetTestSend(void);
/* The output side, once per output block of 32-byte sample frames: while the switch is set the
 * frame goes into byte 9 of the first 384 sample frames and into the capture-send record; the
 * switch clears once the record holds 200 blocks. 1 when the block was written. */
uint32_t AudProcTestMicSend(uint8_t *block, uint32_t sampleFrames);
uint32_t AudMicGetCapSendCount(void);
int32_t AudMicCopyCapSendEntry(uint32_t index, uint8_t out[AUD_MIC_FRAME_LEN]);
void AudMicResetTestCtxForTest(void);

#ifdef __cplusplus
}
#endif

#endif /* AUD_DBG_MIC_FRAME_H */
