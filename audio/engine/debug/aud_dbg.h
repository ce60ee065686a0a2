/*
 * The engine's debug commands: the eight-place module list with its command tables, the debug
 * task AUDDBG that runs a command carried in an engine message, the engine manager's commands
 * and the log switches of the engine service and the microphone array.
 *
 * Module numbers: 1 input HAL (6 commands), 2 output HAL (4), 4 capture (3), 5 engine manager
 * (14), 6 engine service (136), 7 microphone array (21); places 0 and 3 are empty. Entries whose
 * handler lives elsewhere and is not in this library answer like an unknown command, so that the
 * indexes of a table never move.
 */
#ifndef AUD_DBG_H
#define AUD_DBG_H

#include <stddef.h>
#include <stdint.h>

#include "iae_impl_utils.h"
#include "vyra_audio_common.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_DBG_MODULE_INPUT 1u
#define AUD_DBG_MODULE_OUTPUT 2u
#define AUD_DBG_MODULE_CAPTURE 4u
#define AUD_DBG_MODULE_AUDM 5u
#define AUD_DBG_MODULE_AUDIO 6u
#define AUD_DBG_MODULE_MIC 7u
#define AUD_DBG_INPUT_CMD_NUM 6u
#define AUD_DBG_OUTPUT_CMD_NUM 4u
#define AUD_DBG_CAPTURE_CMD_NUM 3u
#define AUD_DBG_AUDM_CMD_NUM 14u
#define AUD_DBG_AUDIO_CMD_NUM 136u
#define AUD_DBG_MIC_CMD_NUM 21u

#define AUD_DBG_NOT_FOUND_TEXT "This command was not found or not implemented.\r\n"

/* The list of module table functions (8 places, null for an empty one); *count = 8. A null
 * count gives a null list. */
const IAEDebugModuleFunc *IAEGetDebugModuleList(uint32_t *count);
/* The shared handler of entries whose command is not available in this library: the reply an
 * unknown command gets, and 0. */
int32_t AudDbgCmdNotAvailable(uint32_t argc, char **argv, void *rc1, void *rc2);

/* ---- The debug task ------------------------------------------------------------------------ */

#define AUD_DBG_REQ_NAME_LEN 40u
#define AUD_DBG_REQ_ARG_NUM 10
#define AUD_DBG_REQ_ARG_LEN 20u
/* The data of MSG_GET_DEBUG_INFO, exactly 248 bytes, little-endian. */
typedef struct AudDbgSshRequest {
    uint32_t module;
    char name[AUD_DBG_REQ_NAME_LEN];
    int32_t argc;
    char argv[AUD_DBG_REQ_ARG_NUM][AUD_DBG_REQ_ARG_LEN];
} AudDbgSshRequest;
#ifdef __cplusplus
static_assert(offsetof(AudDbgSshRequest, name) == 4, "name offset");
static_assert(offsetof(AudDbgSshRequest, argc) == 44, "argc offset");
static_assert(offsetof(AudDbgSshRequest, argv) == 48, "argv offset");
static_assert(sizeof(AudDbgSshRequest) == 248, "debug request size");
#endif

/* Runs the command of one request as the debug task does: the handler's result in *result.
 * 0 when a handler ran; 1 a bad argument count, 2 no module there, 3 no such command. The
 * request is changed: the name and argument fields are cut at their last byte. */
uint32_t AudDbgRunRequest(AudDbgSshRequest *req, int32_t *result);
/* The checked parse of a bus message for the debug and capture tasks: 0, or the sender check's
 * error (logged with the caller's name). The data length is taken without the bytes the high
 * byte of the sub id counts, and that byte is cleared. */
uint32_t AudDbgParseMsg(const TagMsgBlock *osMsg, AudSerMsg *msg, const char *caller);
int AudDbgTaskEntry(OsTaskInfo *self);
int AudDbgMsgHandler(TagMsgBlock *osMsg);

/* ---- Log switches ---------------------------------------------------------------------------- */

/* The engine-service switch of level 0..2 (other levels change nothing). */
void AudsSetLogLevel(uint32_t level, uint32_t value);
/* The microphone-array switch of level 0..2 (0 at load); 0 for other levels. */
uint32_t AudMicGetTraceOn(uint32_t level);
void AudMicSetTraceOn(uint32_t level, uint32_t value);
/* A microphone-array log line, written when its level's switch is not 0. */
void AudMicTracePrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* "err", "warn", "info" (exact) -> that switch = value, reply "SetTrace: %s succeed.\r\n"-style;
 * another name replies "Invalid debug level[%s] .\r\n" and gives -1. */
int32_t AudMicDbgSetTraceLevel(const char *levelName, uint32_t value, void *rc1, void *rc2);

/* ---- Table functions of the modules -------------------------------------------------------- */

int32_t AudDbgGetInputModule(const IAEDebugCmd **table, uint32_t *size);
int32_t AudDbgGetOutputModule(const IAEDebugCmd **table, uint32_t *size);
int32_t AudDbgGetCaptureModule(const IAEDebugCmd **table, uint32_t *size);
int32_t AudDbgGetAudmModule(const IAEDebugCmd **table, uint32_t *size);
int32_t AudDbgGetAudioModule(const IAEDebugCmd **table, uint32_t *size);
int32_t AudDbgGetMicModule(const IAEDebugCmd **table, uint32_t *size);

/* Handlers of this library (module 5 "Audm", module 7 SetTrace, module 4 in the capture part). */
int32_t AudmDbgTraceMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudmDbgResetMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudmDbgSetTrace(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudmDbgGetHeartBeatInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudmDbgGetDynLibMgrInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudmDbgGetXmlMaecCfgInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudmDbgTraceAndroidMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudmDbgResetAndroidMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudmDbgLogcatPrimaryHalInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
/* The configuration listings: the CPU-resource table, the system and XML configuration, and the
 * receive codec capabilities. */
int32_t AudmDbgGetCpuCfgTable(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudmDbgGetSysCfgInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudmDbgGetXmlCfgInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudmDbgGetDecCodecCapInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgSetTrace(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudCapDbgShowState(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudCapDbgCapRtpPkt(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudCapDbgCapPcmData(uint32_t argc, char **argv, void *rc1, void *rc2);

/* ---- Output processing commands (module 6) --------------------------------------------- */
int32_t AudDbgSetDRCTragetLevel(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetDRCFluctuation(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetDRCMaxLevel(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetVBBoost(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetAEQGain(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetVBSpkHpFilter(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetVBLpFilter(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetVBHlpFilter(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetVBDcFilter(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgShowFilterInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetdirEqCur(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetAnsEQDirectGain(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetAOAnsGain(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetAOAgcGain(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSwitchAoPostProc(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetWaterMarkDelta(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetLowFreqMode(uint32_t argc, char **argv, void *rc1, void *rc2);
/* Appends the VE direct EQ curve (nine bands) or its read failure: 0 or -1. */
int32_t AudDbgGetdirEqCur(AudStrBuff *b);
/* The VE filter of a read code (14, 16, 18, 20): its 18 coefficients. */
uint32_t AudGetVbFilter(uint32_t readCode, float coefs[18]);
/* The AGC parameter command on an AGC object's locked control entry (SetAOAgcGain, and the
 * mixer's SetAMAgcParam): five arguments, the old and new listings in one reply. */
struct AgcStatus;
int32_t AudDbgAgcParamCmd(uint32_t argc, char **argv, void *rc1, void *rc2, const char *label,
                          uint32_t (*control)(uint32_t command, struct AgcStatus *status));

/* ---- Output port, reference node and prompt-tone commands (module 6) --------------------- */
int32_t AudDbgSetLocalSpkQuiet(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetOutputGain(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetOutputSwitch(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgAOPostRefNode(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetCompoundGain(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgPlayCompound(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetEffSpk(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSendAOMatrixInPortInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudSendAoMatrixPortInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetAOMatrixMapInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
/* Tests: the queue manager AOPostRefNode uses (null: the engine's). */
struct AcmQueMgr;
void AudDbgSetRefNodeQueMgrForTest(struct AcmQueMgr *mgr);

/* ---- Microphone-array commands (module 7) ------------------------------------------------ */
int32_t AudMicDbgTestReg(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgTestLed(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgTestFlash(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgGetCapSendData(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgGetCtrlStrm(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetTermAdapt(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgCheckUpChannel(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgSetSleep(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgTestSendLed(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgSetSyncFrameCnt(uint32_t argc, char **argv, void *rc1, void *rc2);
/* Tests: both listing cursors back to 0. */
void AudMicDbgResetCursorsForTest(void);

/* ---- Input commands (module 6) ------------------------------------------------------------ */
int32_t AudDbgSetLocalMicMute(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetLineInMode(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetLineInToRemote(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetVolumeSetDelay(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetInputGain(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetInputSwitch(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetMicArrSel(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSwitchBF(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetBFQMF(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgReadMicPcm(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetAIInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetSoundWaveInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetSdSourceProInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetSdSourceStatus(uint32_t argc, char **argv, void *rc1, void *rc2);
/* The words the input commands keep for the input side: the microphone-array selection 0..5,
 * the beam-forming DSP support (0/1) and the DSA QMF switch with its previous value. */
uint32_t AudAiGetMicArrSel(void);
uint32_t AudAiGetDspSupport(void);
void AudAiGetDsaQmf(uint32_t *current, uint32_t *previous);

/* ---- Automixer commands (module 6) --------------------------------------------------------- */
int32_t AudDbgSetAMAgcParam(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgSetDereverbParam(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetAMTaskInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
/* The automixer registers the control entry of its AGC object (null: none). The entry must take
 * the lock the automixer's per-frame AGC processing takes. */
void AudDbgSetAmAgcControl(uint32_t (*control)(uint32_t command, struct AgcStatus *status));

/* ---- Reports of the output side and the prompt tones (module 6, appended) ---------------- */
int32_t AudDbgGetCompoundInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetAOMatrixInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetAOTaskInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
/* The name of a VE direct EQ band ("62.5Hz" ...), empty beyond the nine. */
const char *AudDbgVeBandName(uint32_t band);
int32_t AudDbgGetAIMixInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetAIMicarraySwitchInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudsGetFenceInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetUacOutCfgInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
/* The input task reports (appended). */
int32_t AudDbgGetAITaskInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetAIInputInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetUacInCfgInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetSdLocnAngle(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetBarSpkCheckParam(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetAIDspCfg(uint32_t argc, char **argv, void *rc1, void *rc2);
/* The microphone-array reports (module 7, appended). */
int32_t AudMicDbgGetAckCtrl(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgGetDbgInfo(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgGetChnnlCmdLog(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgGetMicStatus(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgGetApiCmdLog(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgGetTrsCmdLog(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgSetCtrlStrm(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgShowRcv(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudMicDbgGetMicLedRec(uint32_t argc, char **argv, void *rc1, void *rc2);
int32_t AudDbgGetSyncCmdBufInfo(uint32_t argc, char **argv, void *rc1, void *rc2);

#ifdef __cplusplus
}
#endif

#endif /* AUD_DBG_H */
