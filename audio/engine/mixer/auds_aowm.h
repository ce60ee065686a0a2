/*
 * The output watermark: a 24-bit mark composed from the identity text the controller sends (an
 * IPv4 or IPv6 address, a number, an account name or any text, by type 0..5) and embedded into
 * every frame of the main output pair through libsoundseal. The identity text is never logged:
 * the 24 bits and the type identify a mark for support.
 *
 * Runs on the output task's thread; the four parameter setters are also called by the debug
 * commands from their own task: the configurations and marks are kept under one lock that the
 * embedding of each frame takes too.
 */
#ifndef AUDS_AOWM_H
#define AUDS_AOWM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUDAO_WM_BITS 24u
#define AUDAO_WM_TEXT_LEN 512u
#define AUDAO_WM_INFO_BYTES 524u /* {u32, u32 value, char text[512], u32 length} */
#define AUDAO_WM_ERR_CFG 0xEF003u

/* Builds the 24 bits of a text of `length` bytes (the sender's length, counting the terminating
 * zero) by type; bits[i] is 0 or 1, bit 0 first. 0, or 1 for a type 0/1 text that is not an
 * address of that family. */
uint32_t AudAoWaterMarkCompose(const char *text, uint32_t length, uint32_t type, uint32_t bits[AUDAO_WM_BITS]);

/* Creates the two configurations (unless the configuration's switch, inverted, says off). */
uint32_t AudAoWaterMarkInit(void);
void AudAoWaterMarkDeInit(void);
/* Composes the mark of the stored info and creates both channels' watermarks: 0, or 1. */
uint32_t AudAoGetWaterMarkCharSCInfo(void);
/* Embeds one frame: 1 when the frame was marked, 0 when nothing happened. */
uint32_t AudAoWaterMarkProcess(int16_t *left, int16_t *right, uint32_t n);
void AudAoWaterMarkSetEnable(uint32_t on);
uint32_t AudAoWaterMarkIsEnabled(void);
/* MSG_SET_WATER_MARK_INFO's data block (AUDAO_WM_INFO_BYTES, else refused). */
void AudAoSetWaterMarkInfo(const uint8_t *data, uint32_t bytes);
/* The bits of the mark in use (for the debug commands and tests). */
void AudAoWaterMarkGetBits(uint32_t bits[AUDAO_WM_BITS]);
/* The configuration's switch value seen at init: 1 means the watermark is unavailable. */
void AudAoWaterMarkSetCfgSwitchForTest(int32_t enableValue);

int32_t AudSetWaterMarkDelta(float value);
int32_t AudSetWaterMarkXZ(float value);
int32_t AudSetWaterMarkA(float value);
int32_t AudSetWaterMarkTpl(float value);

#ifdef __cplusplus
}
#endif

#endif
