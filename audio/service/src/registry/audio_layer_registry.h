// The registry of client layers kept by the control task: one node per connected layer (its
// processor id and bus process name, its session index, heartbeat counters and subscriptions),
// the layer messages' handling, the heartbeat round and the fan-out of client notifications.
#ifndef AUDIO_LAYER_REGISTRY_H
#define AUDIO_LAYER_REGISTRY_H

#include <atomic>
#include <cstdint>

#include "vyra_audio_msg.h"

#define AUD_LAYER_EVENT_COUNT 24u
#define AUD_LAYER_PROC_NAME_LEN 64u
#define AUD_LAYER_NODE_STEP 3u
#define AUD_LAYER_TIMEOUT_THRD 10u
#define AUD_LAYER_MAX_SEND_FAILS 5u
#define AUD_LAYER_CAP_LEN 64u
#define AUD_LAYER_EVENT_AUDIO_CAP 13u

typedef struct AudmCtrlLayerNode {
    uint32_t inUse;
    uint32_t layerCpuId;
    char layerProcName[AUD_LAYER_PROC_NAME_LEN];
    uint32_t index;
    uint32_t rcvHeartbeatCnt;
    uint32_t lastRcvHeartbeat;
    uint32_t sndHeartbeatCnt;
    uint32_t sndHeartbeatFailCnt;
    uint32_t timeoutCnt;
    uint32_t timeoutThrd;
    uint32_t sndFailInRow;
    uint32_t subscribe[AUD_LAYER_EVENT_COUNT];
    uint32_t sentCnt[AUD_LAYER_EVENT_COUNT];
} AudmCtrlLayerNode;

typedef struct AudmCtrlEventManage {
    uint32_t layerCnt;
    uint32_t historyConnectCnt;
    // Counted on the timer manager's thread, read by the control task and the debug shell.
    std::atomic<uint32_t> timerDriverTimes;
    AudmCtrlLayerNode *nodes;
} AudmCtrlEventManage;

uint32_t AudmCtrlInitLayerEventManage(void);
AudmCtrlEventManage *AudmGetEventManage(void);
void AudmCtrlProLayerMsg(const AudSerMsg *msg);
void AudmCtrlProLayerTimer(const AudSerMsg *msg);
void AudmCtrlProLayerHeartbeat(const AudSerMsg *msg);
uint32_t AudmCtrlSendDataEvent2Layer(AudmCtrlLayerNode *node, const void *data, int32_t len, uint32_t eventId);
uint32_t AudmCtrlSendSimpleEvent2Layer(AudmCtrlLayerNode *node, uint32_t value);
uint32_t AudmCtrlSendConnectAck2Layer(uint32_t cpuId, const char *procName, uint32_t index);
uint32_t AudmCtrlSndHeartbeat2Layer(AudmCtrlLayerNode *node);
void AudmCtrlDisconnectLayer(void);
uint32_t AudmCtrlTransferMsg2Layer(uint32_t cpuId, const char *procName, AudSerMsg *msg);
uint32_t AudmCtrlTransferDataMsg2Layer(uint32_t cpuId, const char *procName, AudSerMsg *msg);
AudmCtrlLayerNode *AudmCtrlGetExistEventNode(AudmCtrlEventManage *manage, uint32_t cpuId, const char *procName);
AudmCtrlLayerNode *AudmCtrlGetNodeByClientId(AudmCtrlEventManage *manage, uint32_t index);
AudmCtrlLayerNode *AudmCtrlGetEmptyEventNode(AudmCtrlEventManage *manage);
AudmCtrlLayerNode *AudmCtrlAllocEventNode(uint32_t count);
// The capability cache: 1 and the 64 bytes copied into out when a notification of exactly 64
// bytes arrived, else 0.
uint32_t AudmCtrlGetCapCache(uint8_t out[AUD_LAYER_CAP_LEN]);
// Runs visit with the registry while no other thread changes it (the debug shell reads it).
void AudmCtrlVisitLayers(void (*visit)(const AudmCtrlEventManage *manage, void *context), void *context);

#endif
