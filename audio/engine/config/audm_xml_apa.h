/*
 * The voice-processing part of the engine configuration: echo-canceller channel items and their
 * MCSE settings, mixing strategies, equaliser sets, the output noise suppressor's gains and
 * equaliser, with the name tables the readers use. Filled with the rest of the configuration
 * before the tasks start; read without locks afterwards.
 */
#ifndef AUDM_XML_APA_H
#define AUDM_XML_APA_H

#include <stddef.h>
#include <stdint.h>

#include "audm_xml_cfg.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDM_CHANNEL_NUM 60u
#define AUDM_MCSE_BAND_MAX 10u
#define AUDM_LOW_FREQ_MODE_NUM 5u
#define AUDM_APA_MODE_BUTT 11
#define AUDM_APA_COEF_LEN 132096u
#define AUDM_APA_COEF_AREA_LEN 264196u
/* At most this many echo-canceller items, mixing strategies and equaliser sets are kept; the
 * file's further ones are logged and skipped. */
#define AUDM_APA_ITEM_MAX 60u
#define AUDM_MIX_STRATEGY_MAX 60u
#define AUDM_EQ_SET_MAX 64u

/* The coefficient area the voice-processing task fills and saves; the reader leaves it zero. */
typedef struct AudmApaCoefArea {
    uint32_t delay;
    uint8_t coef[2][AUDM_APA_COEF_LEN];
} AudmApaCoefArea;
AUDM_XML_STATIC_ASSERT(sizeof(AudmApaCoefArea) == AUDM_APA_COEF_AREA_LEN, "coefficient area");

/* One echo-canceller channel. */
typedef struct AudmApaItem {
    int32_t echoID;
    int32_t workmode;
    int32_t micArrMinNum;
    int32_t micArrMaxNum;
    int32_t usbMicNum;
    int32_t TRS3A;
    int32_t fenceValid;
    int32_t sdlocn;
    int32_t mcse;
    int32_t aecmode;
    int32_t eqType; /* index of an equaliser set */
    int32_t mcseEq; /* index of an equaliser set */
    int32_t gaintype; /* a channel id */
    AudmApaCoefArea coef;
} AudmApaItem;
AUDM_XML_STATIC_ASSERT(offsetof(AudmApaItem, coef) == 52, "coefficient area offset");

typedef struct AudmMixStrategy {
    int32_t echoID;
    int32_t workmode;
    int32_t micArrMinNum;
    int32_t micArrMaxNum;
    int32_t usbMicNum;
    int32_t TRS3A;
    int32_t dst;
} AudmMixStrategy;

typedef struct AudmApaCfg {
    AudmApaItem *items;
    uint32_t itemCount;
    AudmMixStrategy *mixStrategies;
    uint32_t mixStrategyCount;
    int32_t mcseInLen;
    int32_t mcseOutLen;
    uint8_t channelPresent[AUDM_CHANNEL_NUM];
    uint8_t ansmSwitch;
    uint8_t mcseSwitch;
    uint8_t computeSupport;
    uint8_t existBeam;
    uint8_t mcseOnSlaveSwh;
    int32_t basicIdx;
    char mcseMode[AUDM_MODEL_TEXT_LEN];
    char mcseDrbMode[AUDM_MODEL_TEXT_LEN];
    char mcseResModel[AUDM_MODEL_TEXT_LEN];
    float mcseGainDb;
    uint32_t bandCount;
    int32_t bandStart[AUDM_MCSE_BAND_MAX];
    int32_t bandEnd[AUDM_MCSE_BAND_MAX];
    float bandGain[AUDM_MCSE_BAND_MAX];
    /* The 3A start values of the echo canceller's delay estimator (`delayEst`, bool) and of the
       noise suppressor's mode word (`nsMode`, 0 low .. 3 very high); 0 when absent. */
    uint8_t delayEst;
    uint32_t nsMode;
} AudmApaCfg;

/* The gain map of one equaliser set; the arrays stay allocated for the process's life. */
typedef struct AudmEqGainMap {
    float gain24k;
    int32_t bandCount;
    int32_t *freqs;
    float *gains;
} AudmEqGainMap;

typedef struct AudmAoAnsEqCfg {
    int32_t bandCount;
    int32_t *freqs;
    float *standardGains;
    float *wallMountGains;
    float *wallEmbedGains;
} AudmAoAnsEqCfg;

AudmApaCfg *AudmGetApaCfg(void);
/* Channel id of a channel name ("MIC01" -> 6); -1 for a name not in the table. */
int32_t AudmGetChannelId(const char *name);
const char *AudmGetPortName(uint32_t channelId);
const char *AudmGetEchoBitName(uint32_t index);
const char *AudmEchoBitToName(uint32_t value);
const char *AudmSampleRateToName(uint32_t value);
/* APA mode of a mode name; 11 for a missing or unknown one. */
int32_t AudmGetApaMode(const char *name);
float AudmGetAoAnsGain(uint32_t mode);
AudmAoAnsEqCfg *AudmGetAoAnsEqCfg(void);
int32_t AudmGetMicCheckEnable(void);
void AudmCopyMicCheckCfg(AudmMicCheckCfg *dst);
uint32_t AudmGetBeamFormEnable(void);
void AudmCopyBeamFormCfg(AudmBeamFormCfg *dst);
AudmFenceCfg *AudmGetFenceCfg(void);
AudmAiMixPort *AudmGetAiMixPortCfg(void);
uint8_t AudmGetAiMixPortNum(void);
AudmAiMixMap *AudmGetAiMixMapCfg(void);
uint8_t AudmGetAiMixMapNum(void);
/* Number of equaliser sets read. */
uint32_t AudmEqGetSetNum(void);
void AudmEqGetGainMap(uint32_t index, AudmEqGainMap *dst);
void AudmEqGetGainMapByStr(const char *name, AudmEqGainMap *dst);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_XML_APA_H */
