/*
 * The audio service's debug commands for the remote debug shell: the service's own module
 * "AudSer", the engine's six modules whose commands the service forwards to the engine, and the
 * text sending every answer goes through. Handlers take (argument count, arguments, the two
 * connection words of the shell session) and answer with those words.
 */
#ifndef VYRA_AUDIO_DEBUG_H
#define VYRA_AUDIO_DEBUG_H

#include <stdint.h>

#include "libvyra_audio_export.h"

#ifdef __cplusplus
extern "C" {
#endif

struct VyraOmSshCmdEntry;

typedef int (*AudioDbgHandler)(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
typedef int32_t (*AudioDbgCommandsFunc)(const struct VyraOmSshCmdEntry **table, uint32_t *count);

/* One slot of the engine module list (all null for an empty slot). */
typedef struct AudioDebugModule {
    const char *(*name)(void);
    const char *(*help)(void);
    AudioDbgCommandsFunc commands;
} AudioDebugModule;

#define AUDIO_DEBUG_MODULE_SLOTS 8u
#define AUDIO_DEBUG_CHUNK_LEN 3000u

/* A forwarded command: its module type, its handler, its arguments, the connection words, and
 * the table the handler is looked up in. */
typedef struct AudioDbgCmdReq {
    uint32_t moduleType;
    AudioDbgHandler handler;
    uint32_t argc;
    char **argv;
    uint32_t word1;
    uint32_t word2;
    const struct VyraOmSshCmdEntry *table;
    uint32_t count;
} AudioDbgCmdReq;

/* The debug shell's client for "AUDIOCTRL": its result. */
VYRA_AUDIO_API int32_t AudioOmSshInit(void);
VYRA_AUDIO_API void AudioOmSshUnInit(void);
/* Registers "AudSer" and the engine modules with the shell; 0. */
VYRA_AUDIO_API int32_t AudioRegisterCommands(void);
/* The engine module list of 8 slots by module type; null when count is null. */
VYRA_AUDIO_API const AudioDebugModule *AudioGetDebugList(uint32_t *count);

/* The four operations of each engine module (Input "AudHAI", Output "AudHAO", Test
 * "AudioTest", Master "Audm", Slave "Audio", Mic "AudMic"); the command getter gives -1 when an
 * out value is missing. */
#define AUDIO_DEBUG_MODULE_OPS(Name)                                                                      \
    VYRA_AUDIO_API const char *AudioDebug##Name##GetModuleName(void);                                    \
    VYRA_AUDIO_API const char *AudioDebug##Name##GetHelpInfo(void);                                      \
    VYRA_AUDIO_API int32_t AudioDebug##Name##GetCommands(const struct VyraOmSshCmdEntry **table, uint32_t *count); \
    VYRA_AUDIO_API uint32_t AudioDebug##Name##GetType(void);
AUDIO_DEBUG_MODULE_OPS(Input)
AUDIO_DEBUG_MODULE_OPS(Output)
AUDIO_DEBUG_MODULE_OPS(Test)
AUDIO_DEBUG_MODULE_OPS(Master)
AUDIO_DEBUG_MODULE_OPS(Slave)
AUDIO_DEBUG_MODULE_OPS(Mic)
#undef AUDIO_DEBUG_MODULE_OPS

/* Forwards a request's command to the engine: the engine's result, -1 for a missing request,
 * handler or table, or a handler in no entry of the table. */
VYRA_AUDIO_API int32_t AudioDbgCmdToIAE(const AudioDbgCmdReq *request);
/* The engine's answer: the text with its terminating zero to the connection at context (two
 * words). */
VYRA_AUDIO_API void OnIAEDebugRespond(const char *text, uint32_t reserved, void *context);
/* Sends length bytes of text to the connection in chunks of 3000 bytes (nothing on the device
 * path). */
VYRA_AUDIO_API void AudioSendTextToSSH(uint32_t word1, uint32_t word2, const char *text, uint32_t length);
/* By the ids 0 "Audm", 1 "Audio", 2 "AudMic", 3 "AudHAI", 4 "AudHAO": the command name of a
 * handler, and the module name; null when there is none. */
VYRA_AUDIO_API const char *GetNameOfFunc(uint32_t moduleId, AudioDbgHandler handler);
VYRA_AUDIO_API const char *GetTypeOfSsh(uint32_t moduleId);
VYRA_AUDIO_API const char *GetCommandStrOfFunc(const AudioDbgCmdReq *request);

/* Forwarders whose command is in no table: always -1. */
VYRA_AUDIO_API int AudmDbgGetLayerInfo(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudMicDbgSetRcvEnable(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudMicDbgSetSendEnable(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int CallGcovFlush(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudDbgShowMiu(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudDbgCapMaec(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudDbgSetClosePlcTest(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudDbgSetAORCAGain(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudDbgSetDigitAuxFollow(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudDbgSetUacInPlcSwitch(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudDbgSetAuxToRemote(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudDbgSetAuxLocalPlay(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);

/* The service's module "AudSer" ("AudSer help", 9 commands). */
VYRA_AUDIO_API const char *AudSerDebugGetModuleName(void);
VYRA_AUDIO_API const char *AudSerDebugGetHelpInfo(void);
VYRA_AUDIO_API int32_t AudSerDebugGetCommands(const struct VyraOmSshCmdEntry **table, uint32_t *count);
VYRA_AUDIO_API int AudSerDbgGetLayerInfo(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudSerDbgGetStreamtaskInfo(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudSerDbgSetOutputVol(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudSerDbgDisplayMemMonitor(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudSerDbgTraceMsgRec(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudSerDbgSetEncStreamGain(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudSerDbgSetoutPutMode(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudSerSetLineInSend(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
VYRA_AUDIO_API int AudSerDbgGetoutPutMode(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
/* The "Audio" module's SetHdmiForceOut, executed by the service. */
VYRA_AUDIO_API int AudioDbgSetHdmiForceOut(uint32_t argc, char **argv, uint32_t word1, uint32_t word2);
/* Prints the encoder (encoder 1) or decoder (0) report of a channel to the connection. */
VYRA_AUDIO_API void AudioGetCodecReportInfo(uint32_t encoder, uint32_t channel, uint32_t word1, uint32_t word2);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_AUDIO_DEBUG_H */
