// The decoder object and the codec rows of the decoder manager.
#ifndef ACM_DEC_INTERNAL_H
#define ACM_DEC_INTERNAL_H

#include <stdint.h>

#include "acm_decoder.h"

namespace acmdec {

// The 512-byte head of every decoder object; the codec's work memory follows it.
struct AcmDecObj {
    void *pvDecoder;  // the codec library writes its handle here
    uint32_t bConsumed;
    void *pSelf;
    uint32_t ulHeadSize;
    int16_t *pWork;
    uint32_t ulWorkSize;  // bytes
    void *pRegion2;
    uint32_t ulRegion2Size;
    void *apvPlc[3];
    uint32_t ulFrameLen;
    uint32_t enAllocMemMode;
    AcmMallocFunc pfMalloc;
    AcmFreeFunc pfFree;
    AcmDecMemInfo stMemInfo;
    AcmDecInfo stDecInfo;
    AcmCodecInfo stCodecInfo;
    const AcmCodecOps *pOps;
    uint32_t ulRow;
};
static_assert(sizeof(AcmDecObj) <= ACM_DEC_HEAD_SIZE, "the object head fits its 512 bytes");

struct Row {
    const char *name;        // the codec library's key
    uint32_t objSize;        // bytes, head included
    uint32_t workSize;       // bytes after the head
    uint32_t region2Size;    // AAC-LD's second region
    int32_t (*create)(AcmDecObj *obj, const AcmDecPara *para);
    int32_t (*del)(AcmDecObj *obj);
    // One round: decodes from in into out (room samples), adds to *samples, may mark consumed.
    int32_t (*process)(AcmDecObj *obj, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room,
                       uint32_t *samples, const AcmDecLostInfo *lost);
    int32_t (*setParams)(AcmDecObj *obj, AcmCodecInfo *info);
    int32_t (*plcCreate)(AcmDecObj *obj, const AcmDecPara *para);
    int32_t (*plcDelete)(AcmDecObj *obj);
};

const Row *RowOf(uint32_t row);
// Blocks of total / (channels x subFrames) samples from sub-frame order (s x C + c) in work to
// channel order (c x S + s) in out; total must divide evenly.
void Reorder(const int16_t *work, uint32_t total, uint32_t channels, uint32_t subFrames, int16_t *out);
void Log(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

#define ACM_DEC_LOG(level, ...) ::acmdec::Log(level, __FILE__, __LINE__, __VA_ARGS__)
#define ACM_DEC_ERR(...) ACM_DEC_LOG(0, __VA_ARGS__)
#define ACM_DEC_WARN(...) ACM_DEC_LOG(1, __VA_ARGS__)
#define ACM_DEC_INFO(...) ACM_DEC_LOG(2, __VA_ARGS__)

}  // namespace acmdec

#endif  // ACM_DEC_INTERNAL_H
