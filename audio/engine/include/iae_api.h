/*
 * The engine API shared by the audio engine and the audio service that loads it: the records
 * passed through the exported calls and the calls that start the engine and carry its log
 * lines. Pointers are native; every other field is 32 bits wide, in the order the service
 * fills them.
 */
#ifndef IAE_API_H
#define IAE_API_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_audio_engine_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define IAE_STATIC_ASSERT static_assert
#else
#define IAE_STATIC_ASSERT _Static_assert
#endif

/* Categories under which the engine hands its lines to the registered logger. */
#define IAE_LOG_CATEGORY_TRACE "IAE_DEBUG_TRACE"
#define IAE_LOG_CATEGORY_DEBUG "IAE_DEBUG_LOG"
#define IAE_LOG_CATEGORY_OPER "IAE_OPER_LOG"

/* Levels the logger receives: 1 error, 2 warning, 3 info, 4 anything else. */
#define IAE_LOG_LEVEL_ERROR 1u
#define IAE_LOG_LEVEL_WARN 2u
#define IAE_LOG_LEVEL_INFO 3u
#define IAE_LOG_LEVEL_OTHER 4u

/* The service's log callback: called on the logging thread; text is valid during the call. */
typedef int32_t (*IAELogCallback)(const char *category, uint32_t level, const char *text, void *context);

/* Result callback of a control command: called before IAEControl returns. */
typedef void (*IAEControlResultCallback)(void *context, uint32_t replyMsgId, uint32_t result, const void *replyData,
                                         uint32_t replyLength);

/* Argument of IAEControl: command, sub command (low 16 bits; 0xFF96 and 0xFF97 select the string
 * forms), two arguments, extended data, and four fields the engine fills or uses. */
typedef struct IAEControlInfo {
    uint32_t cmd;
    uint32_t subCmd;
    uint32_t arg1;
    uint32_t arg2;
    void *extargs;
    uint32_t extLen;
    uint32_t replyMsgId;  /* out: the engine message id sent (low 16 bits) */
    uint32_t replyResult; /* out: the result, or the value read for 0xFF96 */
    void *context;
    IAEControlResultCallback resultCallback;
} IAEControlInfo;

IAE_STATIC_ASSERT(offsetof(IAEControlInfo, cmd) == 0, "cmd offset");
IAE_STATIC_ASSERT(offsetof(IAEControlInfo, subCmd) == 4, "subCmd offset");
IAE_STATIC_ASSERT(offsetof(IAEControlInfo, arg1) == 8, "arg1 offset");
IAE_STATIC_ASSERT(offsetof(IAEControlInfo, arg2) == 12, "arg2 offset");
IAE_STATIC_ASSERT(offsetof(IAEControlInfo, extargs) == 16, "extargs offset");

/* Text output of a debug command: kind 1 for text. */
typedef void (*IAEDebugOutput)(const char *text, uint32_t kind, void *context);

/* Argument of IAEDebug: the module's command table, the command's index and name, its
 * arguments and where its text output goes. */
typedef struct IAEDebugInfo {
    uint32_t moduleType;
    uint32_t index;
    const char *cmdName;
    uint32_t argc;
    char **argv;
    void *outputContext;
    IAEDebugOutput outputCallback;
} IAEDebugInfo;

IAE_STATIC_ASSERT(offsetof(IAEDebugInfo, moduleType) == 0, "moduleType offset");
IAE_STATIC_ASSERT(offsetof(IAEDebugInfo, index) == 4, "index offset");
IAE_STATIC_ASSERT(offsetof(IAEDebugInfo, cmdName) == 8, "cmdName offset");

/* An event for the subscribed callback; it and its data are valid during the callback only. */
typedef struct IAEEvent {
    uint32_t type;
    uint32_t subType;
    uint32_t arg1;
    uint32_t arg2;
    void *data;
    uint32_t dataLen;
} IAEEvent;

IAE_STATIC_ASSERT(offsetof(IAEEvent, type) == 0, "type offset");
IAE_STATIC_ASSERT(offsetof(IAEEvent, arg2) == 12, "arg2 offset");
IAE_STATIC_ASSERT(offsetof(IAEEvent, data) == 16, "data offset");

/* Stream attributes given to IAEStreamOpen. Bytes 12 to 67 are the codec description; the two
 * words at 72 belong to the audio service (its callback and user data) and the engine does
 * not read them. */
typedef struct IAEStreamAttr {
    uint32_t type;
    uint32_t direct;
    uint32_t track;
    uint32_t protocol;
    uint32_t redPT;
    uint32_t payloadType;
    uint32_t sampleFreq;
    uint32_t channels;
    uint32_t rate;
    uint32_t fecFlag;
    uint32_t netateEnable;
    uint32_t aacld[5]; /* sub-frame count, packet mode, LATM band, bit rate, window type */
    uint32_t g7221CCode;
    uint32_t opusTimestamp;
    void *serviceCallback;
    void *serviceUserData;
    uint32_t channel; /* engine channel index 0..39 */
} IAEStreamAttr;

IAE_STATIC_ASSERT(offsetof(IAEStreamAttr, protocol) == 12, "protocol offset");
IAE_STATIC_ASSERT(offsetof(IAEStreamAttr, netateEnable) == 40, "netateEnable offset");
IAE_STATIC_ASSERT(offsetof(IAEStreamAttr, aacld) == 44, "aacld offset");
IAE_STATIC_ASSERT(offsetof(IAEStreamAttr, g7221CCode) == 64, "g7221CCode offset");
IAE_STATIC_ASSERT(offsetof(IAEStreamAttr, opusTimestamp) == 68, "opusTimestamp offset");
IAE_STATIC_ASSERT(offsetof(IAEStreamAttr, serviceCallback) == 72, "serviceCallback offset");

/* Directory the engine reads "audio/vyraui_audiocfg.xml" below; at most 511 characters; a null
 * or longer text changes nothing. Call before VyraAudioInit. */
VYRA_AUDIO_ENGINE_API void VyraSetAudioResource(const char *dir);

/* Reads the configuration and starts the engine's tasks of this process: 0 once they exist
 * (the engine is not ready yet), 1 on any failure. Once per process. */
VYRA_AUDIO_ENGINE_API int VyraAudioInit(void);

/* Registers the callback every engine log line goes to; 0. */
VYRA_AUDIO_ENGINE_API int32_t IAESetLogger(IAELogCallback callback, void *context);

/* Hands one line to the registered logger: its result, or 0 without one. */
VYRA_AUDIO_ENGINE_API int32_t IAEOnLog(const char *category, uint32_t level, const char *text);

/* The service's event callback: called on the raiser's thread; the event is valid during the call. */
typedef void (*IAEEventCallback)(const IAEEvent *event, void *context);

/* Registers the event callback; 0. */
VYRA_AUDIO_ENGINE_API int32_t IAESubscribe(IAEEventCallback callback, void *context);

/* Runs one control command (its reply list, its 0xFF96 query and 0xFF97 parameter string forms):
 * the send result (every outcome also through replyResult and the result callback), 0x0E000000
 * while the engine is not ready, -1 for null. Call it from a bus task of the service. */
VYRA_AUDIO_ENGINE_API int32_t IAEControl(IAEControlInfo *info);

/* Runs one debug command of a module's table: its result, 0 when none ran, -22 on failure.
 * Calls run one at a time. */
VYRA_AUDIO_ENGINE_API int32_t IAEDebug(IAEDebugInfo *info);

/* The engine's own side of the callbacks. */
VYRA_AUDIO_ENGINE_API void IAEOnEvent(const IAEEvent *event);
VYRA_AUDIO_ENGINE_API void IAEOnDebug(const char *text, uint32_t kind);
VYRA_AUDIO_ENGINE_API void AudioDebugSend(uint32_t module, void *handle, const char *text);
/* No stream callbacks are registered in this system: 0 and -1. */
VYRA_AUDIO_ENGINE_API int32_t IAEOnStramWriteCallback(void);
VYRA_AUDIO_ENGINE_API int32_t IAEOnStramReadCallback(uint32_t type, uint32_t arg, const void *data, uint32_t length);

struct AudSerMsg;
/* Sends msg from the API task to the engine manager: the send result. */
VYRA_AUDIO_ENGINE_API uint32_t IAESendSimpMsgToAudmCtrl(struct AudSerMsg *msg);

/* ---- Streams ------------------------------------------------------------------------------ */

/* A stream: the address of one record of the engine's stream table, valid for the life of the
 * library. */
typedef struct IAEStream IAEStream;

/* Opens a stream of attr's type, direction and channel through the engine manager: its handle,
 * or null. Blocks until the engine manager answered. */
VYRA_AUDIO_ENGINE_API IAEStream *IAEStreamOpen(const IAEStreamAttr *attr);
/* Closes a stream (null: nothing); blocks like IAEStreamOpen. Not while writing or reading it. */
VYRA_AUDIO_ENGINE_API void IAEStreamClose(IAEStream *stream);
/* 1 when the stream (type 0..6, direct 0..1, channel 0..39) is open, else 0; never blocks. */
VYRA_AUDIO_ENGINE_API int IsIAEStreamInit(uint32_t type, uint32_t direct, uint32_t channel);
/* Writes one block: rtp 0 when passed on; rtp carrying text to speech 0, or -2 when the playback
 * queue is nearly full (slow down); android the 1536 bytes accepted; rtcp the switch's result;
 * -1 on failure. */
VYRA_AUDIO_ENGINE_API int32_t IAEStreamWrite(IAEStream *stream, const void *data, uint32_t length);
/* Reads one block into buffer: the bytes delivered, 0 (submix failures) or -1. The android and
 * HDMI paths wait up to about a second for their frame. */
VYRA_AUDIO_ENGINE_API int32_t IAEStreamRead(IAEStream *stream, void *buffer, uint32_t bufferSize);

#ifdef __cplusplus
}
#endif

#endif /* IAE_API_H */
