// The engine service's own debug commands of module "Audio": control side (queues, message
// records, traces, maps, version, sleep, voice quality), devices and processing settings, and the
// forwarders of the two HAL modules. Internal to the engine: the handlers are table entries only.
#ifndef AUDS_DBG_CMDS_H
#define AUDS_DBG_CMDS_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A data block of a debug command: at the start of a zero-filled area of this many bytes. */
#define AUDS_DBG_DATA_AREA 128u

/* The map request of MSG_AIO_MAP: 16 bytes, little-endian. */
typedef struct AudsDbgAioMap {
    uint8_t reset;
    uint8_t pad0[3];
    uint32_t inPort;
    uint32_t outPort;
    uint8_t enable;
    uint8_t pad1[3];
} AudsDbgAioMap;
#ifdef __cplusplus
static_assert(sizeof(AudsDbgAioMap) == 16, "map request");
static_assert(offsetof(AudsDbgAioMap, inPort) == 4 && offsetof(AudsDbgAioMap, enable) == 12, "map request fields");
#endif

/* A plain message src -> dst with the two values: 0 when queued. */
uint32_t AudDbgSendMsg(uint32_t src, uint32_t dst, uint32_t msgId, int32_t p1, int32_t p2);
/* A data message src -> dst: the n-byte block (n <= 128) at the start of a zero-filled 128-byte
 * area, p2 = 128 and the extension (128 - n) * 256, so that the receiver takes n = p2 - ext / 256. */
uint32_t AudDbgSendDataBlock(uint32_t src, uint32_t dst, uint32_t msgId, const void *block, uint32_t n);

/* The sound-localisation DSP-support flag the SetSdLocnSwitch command writes. */
uint32_t AudsDbgGetSdLocnDspSupport(void);

/* Control side. */
int32_t AudsDbgGetMosInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetMosEnable(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetCtrlTaskInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetQueInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetEtyQueNodeInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgClearQue(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgResetMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgTraceMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetAudioMap(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetAioMap(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetTrace(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetMicArraySwitchInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgVer(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetSleep(uint32_t argc, char **argv, void *rc1, void *rc2);
/* How many times the version text was built (once for the engine's life). */
uint32_t AudsDbgVerBuildCount(void);

/* Devices and processing settings. */
int32_t AudsDbgSet3AWorkMode(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetEq(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetBrisaInsert(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetSwitchFence(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetSwitchFenceGrade(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgActivateDevice(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSwitchDevice(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetLineOutInsert(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetLineInLocalOut(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetDecSite(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetSdLocnSwitch(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetUacGainLevel(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSelectMainPlayDevice(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgResetIis(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgShowAppCallTime(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgMemMonitor(uint32_t argc, char **argv, void *rc1, void *rc2);

/* The decoder sites' FEC table of GetFecStatus ("DecSite Enable" and a row per site in use with
 * an FEC decoder): 0, or the failed read's code with the text replaced by its failure line. */
typedef struct AudStrBuff AudStrBuff;
uint32_t AudsDbgDecFecTable(AudStrBuff *b);

/* Receive side: decoder sites, jitter buffers, network adaptation, RTP receive statistics. */
int32_t AudsDbgSetJittNum(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetPLCTest(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetAjbEnable(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetAVSync(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetJittInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetRtpRcvInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgShowRtpRcvInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgUseFecOldVersion(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetDecNetATEEnable(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetDecNetATEInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetAjbRunParams(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetAjbInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetAJBOutOfOrderThreshold(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetCodecStreamInOutCfg(uint32_t argc, char **argv, void *rc1, void *rc2);

/* Send side: encoder sites, FEC, network adaptation, DTMF, the local codec loop. */
int32_t AudsDbgGetEncSite(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetEncSeq(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetEncTS(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgHoldEnc(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSwitchFec(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetFecStatus(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgCtrlFec(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetFec(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetEncSendMask(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetEncNetATEEnable(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetNetATELogOn(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetNetateDelay(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgGetEncNetATEInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSendDtmf(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetG7221CCodeMode(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetOpusParam(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgSetLocalLoopOpusBitRate(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgStartLocalLoop(uint32_t argc, char **argv, void *rc1, void *rc2);

/* The debug output the engine gives each HAL library: a HAL reply text goes to the request in
 * progress on the calling thread (the two words are not read). */
void AudsDbgHalDebugSend(uint32_t requester, uint32_t request, const char *text, uint32_t length);

/* The ten HAL forwarders: modules 1 (input HAL) and 2 (output HAL). */
int32_t AudsDbgHalAiGetVersion(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgHalAiGetHalAIInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgHalAiGetIISInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgHalAiShowSlotData(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgHalAiGetPcmDevInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgHalAiGetPcmCallTime(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgHalAoGetVersion(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgHalAoGetHalAOInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgHalAoGetPcmDevInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsDbgHalAoGetPcmCallTime(uint32_t argc, char **argv, void *rc1, void *rc2);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_DBG_CMDS_H */
