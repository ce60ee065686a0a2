// Microphone-array control of the input library (commands 10 to 13 and 15 to 28).
#ifndef AI_MIC_CTRL_H
#define AI_MIC_CTRL_H

#include <cstdint>

#include "vyra_audio_hal_abi.h"

// Declares the command interface for microphone arrays: command numbers, error codes and free
// functions that address an array by id and a status item by command id. Payloads are passed as a
// byte pointer with a separate length, so the two have to be kept in step at each call. Most calls
// report through a 32-bit result.
#define AUDIO_MIC_CMD_NUM 8u
#define AUDIO_MIC_CMD_VER 0u
#define AUDIO_MIC_CMD_KEY 4u
#define AUDIO_MIC_CMD_LINK 5u
#define AUDIO_MIC_CMD_GAIN 7u

// These codes share the top byte 0xDD, and the low bits tell the cases apart.
#define AUDIO_MIC_ERR_NULL 0xDD000000u
#define AUDIO_MIC_ERR_NOT_INIT 0xDD000001u
#define AUDIO_MIC_ERR_MIC_ID 0xDD000002u
#define AUDIO_MIC_ERR_CMD_ID 0xDD000003u
#define AUDIO_MIC_ERR_CMD_TYPE 0xDD000004u
#define AUDIO_MIC_ERR_NOT_LINKED 0xDD000005u
#define AUDIO_MIC_ERR_NO_DATA 0xDD000006u
#define AUDIO_MIC_ERR_LENGTH 0xDD000007u
// The numbering jumps from 0x07 to 0x28 here, so the low bits cannot index a dense table.
#define AUDIO_MIC_ERR_GAIN_ALIGN 0xDD000028u
#define AUDIO_MIC_ERR_GAIN_COUNT 0xDD000029u

uint32_t AudioMicInit(const uint32_t *config, uint32_t length);
uint32_t AudioMicIsInit(void);
uint32_t *AudioGetMicApiCmdSum(void);
AudioMicApiCmd *AudioGetMicApiCmdLog(uint32_t direction);
uint32_t AudioMicGetLocalAPId(void);
uint32_t AudGetLocalCpuID(void);
bool AudioMicIsCmdValid(uint32_t cmdId, uint32_t type);
uint32_t AudioMicIsLink(uint32_t arrayId);
uint32_t AudioInquireMicArrayNum(void);
uint32_t AudioMicGetCmdDataLen(uint32_t cmdId);
// The double pointer lets the call hand back an address instead of filling a caller's buffer.
uint32_t AudioFillCmdData(uint32_t arrayId, uint32_t cmdId, uint8_t **out);
// Local status access. Reads need dataLength of at least the item's length, writes exactly it.
uint32_t AudioMicCtrl(uint32_t arrayId, uint32_t cmdId, uint32_t type, uint8_t *data, uint32_t dataLength);
// Differs from AudioMicCtrl in taking one command record in place of separate ids and type.
uint32_t AUDIO_MicCtrl(const AudioMicApiCmd *apiCmd, uint8_t *data, uint32_t dataLen);
uint32_t AudioMicSyncMicStatus(const void *image, uint32_t length);
uint32_t AudioMicUnlinkClear(uint32_t arrayId);
uint32_t AudioMicRefreshStatus(const AudioMicCmdBuf *buffer, const uint8_t *data);
uint32_t AudioMicCallbackAckHandler(const AudioMicApiCmd *ack, const uint8_t *data, uint32_t length);
uint32_t AudioMic_SendAckToMaster(const AudioMicApiCmd *ack, const uint8_t *data, uint32_t length);
void AudMicAddApiCmdLog(uint32_t direction, const AudioMicApiCmd *command);
char *AudioMicGetAllStatus(char *text, uint32_t size);
uint32_t AUDIO_MicGainGetFloat(const uint8_t *flash, float *gains, uint32_t count);
void AudioMicTraceFlash(char *text, const uint8_t *flash, uint32_t size);

// Tests: the module back at its load state, and its status records.
void AudioMicResetForTest();
AudioMicStatus *AudioMicStatusRecords();

#endif
