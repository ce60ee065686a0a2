/*
 * Time-domain concealment buffer: one state per channel between a decoder's output and its
 * playout. It plays buffered samples, synthesises lost frames from the last pitch period with a
 * fade to silence, cross-fades good frames onto a synthetic tail, and stretches 20 ms frames
 * while the buffer is below its target depth. Fixed point; it allocates nothing.
 *
 * The state holds pointers into itself: it must not be copied or moved after TPLC_Init.
 */
#ifndef TPLC_API_H
#define TPLC_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TPLC_VERSION_TEXT "JBX TPLC version 1.0.0"
#define TPLC_MODE_GOOD 1
#define TPLC_MODE_LOST 3

#define TPLC_OK 0
#define TPLC_ERR_NULL (-1)
#define TPLC_ERR_LEN (-2)
#define TPLC_ERR_MODE (-3)
#define TPLC_ERR_SMOOTH (-4)
#define TPLC_ERR_DEPTH (-5)
#define TPLC_ERR_RATE (-6)

#define TPLC_MAX_RATE 48000
#define TPLC_MAX_MS (TPLC_MAX_RATE / 1000)
/* History 32.5 ms, then what can be buffered: the 35 ms depth, a 20 ms frame and its stretch
 * of at most 7.5 + 12.5 ms, with a spare ms. */
#define TPLC_HISTORY_MAX ((TPLC_MAX_MS * 65) / 2)
#define TPLC_BUFFERED_MAX (TPLC_MAX_MS * 76)
#define TPLC_BUF_MAX (TPLC_HISTORY_MAX + TPLC_BUFFERED_MAX)
#define TPLC_FADE_MAX (TPLC_MAX_MS * 5)

typedef struct TplcState {
    int16_t period;
    int16_t gain; /* Q15 */
    int32_t cycles;
    int16_t fadeScratch[TPLC_FADE_MAX];
    uint8_t eraseCnt;
    int16_t bufLen;
    int16_t bufDep;
    int16_t *writePos;
    int16_t *readPos;
    int32_t sampleRate;
    uint16_t voiceLevel;
    uint32_t rng;      /* this state's own pseudo-random generator */
    int16_t capacity;  /* samples the buffer can hold after the history */
    int16_t buffer[TPLC_BUF_MAX];
} TplcState;

int32_t TPLC_GetVersion(char *dst, int32_t dstSize);
int32_t TPLC_Init(TplcState *state, int32_t sampleRate);
int32_t TPLC_process(TplcState *state, const int16_t *in, int16_t *out, int16_t inLen, int16_t *outLen, int16_t mode,
                     int16_t smoothFlag);
int16_t TPLC_SetBufDepth(TplcState *state, int16_t depth);
int32_t TPLC_GetBufDepth(const TplcState *state, int16_t *out);
int32_t TPLC_GetBufLen(const TplcState *state, int16_t *out);

/* The stretch on its own: n = 40 ms of x, the last 20 ms being the new frame; f lengthens by
 * 2.5..7.5 ms or shortens by exactly 2.5 ms (negative); u samples written to dst (room for
 * 40 ms). 0, or -5 rate, -1 null, -2 length, -3 f, -4 no room. */
int32_t TplcStretch(const int16_t *x, int16_t *dst, int16_t n, int16_t *u, int16_t f, int32_t rate,
                    uint16_t *voiceLevel);

#ifdef __cplusplus
}
#endif

#endif /* TPLC_API_H */
