/*
 * The 3A parameter record the engine fills and hands to the outside voice-processing library
 * with ApaPreControl (apa_d_api.h), and the status record the library fills for the "get"
 * commands (the same type). Shared by the engine and the library: both compile this header.
 *
 * Layout. The record holds addresses (the coefficient block lists, the callbacks, the
 * equaliser maps' lists, the input equaliser's lists, the external process), which are native
 * 8-byte pointers here. Every field before the first address keeps its historical byte
 * position (asserted below); from the first address on, fields keep their order and widths and
 * the reserved areas keep their lengths, so later positions move by the pointers' growth and
 * alignment (the historical position of each is given in its comment). No file or wire carries
 * this record; it only crosses the call into the library. Everything not named is the library's.
 * Code sizes the record with sizeof, never with the historical 4208.
 */
#ifndef APA_PARAM_RECORD_H
#define APA_PARAM_RECORD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define APA_RECORD_STATIC_ASSERT static_assert
#else
#define APA_RECORD_STATIC_ASSERT _Static_assert
#endif

#define APA_PARAM_CHN_NUM 14u /* echo channels the record describes */
#define APA_COEF_BLOCK_LEN 66048u
#define APA_COEF_LIST_MAX 28u /* coefficient blocks per set: channels x references */

typedef struct AudApaParamRecord AudApaParamRecord;
/* The external per-frame process (enhancer or fence) and the library's callback slots. */
typedef int32_t (*ApaRecordFrameFunc)(void *frame, void *out);
typedef void (*ApaRecordCallback)(void);

/* An equaliser gain map: the word, the band count, the band frequencies and gains. */
typedef struct ApaRecordEqMap {
    float gain24k;
    int32_t bandCount;
    int32_t *freqs;
    float *gains;
} ApaRecordEqMap;

struct AudApaParamRecord {
    uint32_t echoChnNum;                        /* 0 */
    uint32_t refChnNum;                         /* 4 */
    uint8_t checkMode;                          /* 8: 1 in the echo-path check's copy */
    uint8_t used32Ms;                           /* 9 */
    uint8_t dereverbLevelZero;                  /* 10 */
    uint8_t musicMode;                          /* 11 */
    uint8_t computeSwitch;                      /* 12 */
    uint8_t chnMute[APA_PARAM_CHN_NUM];         /* 13..26: 1 = muted */
    uint8_t rsv27;
    int32_t aecMode[APA_PARAM_CHN_NUM];         /* 28..83 */
    float chnGain[APA_PARAM_CHN_NUM];           /* 84..139 */
    uint8_t rsv140[272];
    uint8_t adaptSwitch;                        /* 412 */
    uint8_t delayEstSwitch;                     /* 413 */
    uint8_t rsv414[2];
    uint32_t aecLevel;                          /* 416: 1 for leak levels 2 and 3 */
    uint32_t linkIndex[APA_PARAM_CHN_NUM];      /* 420..475 */
    uint32_t coefBlockNum;                      /* 476: channels x references */
    uint32_t coefBlockSize;                     /* 480: APA_COEF_BLOCK_LEN */
    /* Addresses from here on. */
    uint8_t **coefListA;                        /* was 484: set-A block addresses */
    uint8_t **coefListB;                        /* was 488: set-B block addresses */
    uint8_t rsv492[32];
    uint32_t coefDelay;                         /* was 524: echo delay returned by command 21 */
    uint8_t rsv528[176];
    uint32_t chnDelay[APA_PARAM_CHN_NUM];       /* was 704..759: delays handed in with command 22 */
    uint8_t rsv760[2352];
    ApaRecordCallback nullCallback;             /* was 3112: always null */
    ApaRecordCallback vadPostProcess;           /* was 3116 */
    ApaRecordCallback aecPostProcess;           /* was 3120 */
    ApaRecordCallback slaveEnhancer;            /* was 3124 */
    uint8_t nsSwitch;                           /* was 3128: noise suppression */
    uint8_t ansmSwitch;                         /* was 3129 */
    uint8_t nsDynGain;                          /* was 3130 */
    uint8_t nsEnhance[APA_PARAM_CHN_NUM];       /* was 3131..3144: per channel group */
    uint8_t rsv3145[11];
    float inputLevel;                           /* was 3156: inputLevel x 2^-15 */
    uint32_t nsMode;                            /* was 3160 */
    uint8_t rsv3164[224];
    uint32_t motorWord2;                        /* was 3388 */
    uint32_t motorWord3;                        /* was 3392 */
    uint32_t motorCode;                         /* was 3396 */
    uint32_t motorOther0;                       /* was 3400 */
    uint32_t motorOther1;                       /* was 3404 */
    uint8_t rsv3408[128];
    uint32_t groupChnNum[APA_PARAM_CHN_NUM];    /* was 3536..3591 */
    uint32_t groupNum;                          /* was 3592 */
    uint8_t resSwitch;                          /* was 3596: residual-echo suppressor */
    uint8_t leakUpdated;                        /* was 3597 */
    uint8_t rsv3598[2];
    uint8_t aiResSwitch;                        /* was 3600 */
    uint8_t rsv3601[119];
    uint8_t aiDenoise;                          /* was 3720 */
    uint8_t rsv3721[3];
    float aiDenoiseFactor;                      /* was 3724 */
    uint8_t rsv3728[4];
    uint8_t aiDereverb;                         /* was 3732 */
    uint8_t rsv3733[7];
    float dereverbFactor;                       /* was 3740 */
    uint8_t rsv3744[8];
    uint32_t workModeWord;                      /* was 3752: 1 in work mode 0, 2 in work mode 1 */
    uint8_t rsv3756[8];
    uint32_t checkChn[2];                       /* was 3764, 3768: the check copy's channel */
    uint8_t hpSwitch;                           /* was 3772 */
    uint8_t rsv3773[3];
    uint8_t eqSwitch;                           /* was 3776 */
    uint8_t deEsserSwitch;                      /* was 3777 */
    uint8_t rsv3778[14];
    ApaRecordEqMap eqMap[APA_PARAM_CHN_NUM];    /* was 3792 + 16 k */
    uint8_t rsv4016[36];
    uint32_t inEqBandNum;                       /* was 4052 */
    int32_t *inEqFreqs;                         /* was 4056 */
    float *inEqGains;                           /* was 4060 */
    uint8_t extProcFlag;                        /* was 4064 */
    ApaRecordFrameFunc extProc;                 /* was 4068 */
    uint8_t nlpSwitch;                          /* was 4072 */
    uint8_t cngSwitch;                          /* was 4073 */
    uint8_t rsv4074[2];
    uint8_t aeqSwitch;                          /* was 4076 */
    uint8_t rsv4077[123];
    uint8_t kalmanSwitch;                       /* was 4200 */
    uint8_t howlSwitch;                         /* was 4201 */
    uint8_t rsv4202[6];
};

/* The library's status answers (commands 12, 25, 29) use the same record. */
typedef AudApaParamRecord AudApaStatusRecord;

/* The positions every field before the first address keeps. */
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, refChnNum) == 4, "refChnNum");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, checkMode) == 8, "checkMode");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, used32Ms) == 9, "used32Ms");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, dereverbLevelZero) == 10, "dereverbLevelZero");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, musicMode) == 11, "musicMode");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, computeSwitch) == 12, "computeSwitch");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, chnMute) == 13, "chnMute");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, aecMode) == 28, "aecMode");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, chnGain) == 84, "chnGain");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, adaptSwitch) == 412, "adaptSwitch");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, delayEstSwitch) == 413, "delayEstSwitch");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, aecLevel) == 416, "aecLevel");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, linkIndex) == 420, "linkIndex");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, coefBlockNum) == 476, "coefBlockNum");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, coefBlockSize) == 480, "coefBlockSize");
APA_RECORD_STATIC_ASSERT(offsetof(AudApaParamRecord, coefListA) == 488, "the first address, 8-aligned");
APA_RECORD_STATIC_ASSERT(sizeof(ApaRecordEqMap) == 24, "equaliser map with two addresses");
APA_RECORD_STATIC_ASSERT(sizeof(AudApaParamRecord) >= 4208, "at least the historical size");

/* Where a historical byte position of the library's own status and tuning words lies in the
 * record as built here: the positions inside the reserved areas move with the areas. Null for
 * a position outside them. Engine and library both name such words by this one map. */
static inline uint8_t *ApaRecordHistoricalAt(AudApaParamRecord *rec, uint32_t pos)
{
    struct ApaRecordArea {
        uint32_t from;
        uint32_t len;
        size_t offset;
    };
    static const struct ApaRecordArea kAreas[] = {
        {140, sizeof(((AudApaParamRecord *)0)->rsv140), offsetof(AudApaParamRecord, rsv140)},
        {492, sizeof(((AudApaParamRecord *)0)->rsv492), offsetof(AudApaParamRecord, rsv492)},
        {528, sizeof(((AudApaParamRecord *)0)->rsv528), offsetof(AudApaParamRecord, rsv528)},
        {760, sizeof(((AudApaParamRecord *)0)->rsv760), offsetof(AudApaParamRecord, rsv760)},
        {3164, sizeof(((AudApaParamRecord *)0)->rsv3164), offsetof(AudApaParamRecord, rsv3164)},
        {4202, sizeof(((AudApaParamRecord *)0)->rsv4202), offsetof(AudApaParamRecord, rsv4202)},
    };
    for (size_t i = 0; i < sizeof(kAreas) / sizeof(kAreas[0]); ++i) {
        if (pos >= kAreas[i].from && pos < kAreas[i].from + kAreas[i].len) {
            return (uint8_t *)rec + kAreas[i].offset + (pos - kAreas[i].from);
        }
    }
    return (uint8_t *)0;
}

#ifdef __cplusplus
}
#endif

#endif /* APA_PARAM_RECORD_H */
