// The decoder's memory manager: every block of a decoder context comes from the caller's
// allocation callback, 16-byte aligned, and is recorded in one of 512 slots so that deleting
// the context frees everything.
#ifndef H264D_MM_H
#define H264D_MM_H

#include <cstdint>

#include "iqv264d.h"

namespace h264d {

constexpr int kMmSlots = 512;
constexpr int32_t kMmAlign = 16;
constexpr int32_t kMmPage = 4096;

struct MmRecord {
    void *userData;
    int32_t usable;   // 0 for good after one failed mallocFxn
    int32_t count;    // successful allocations, never decremented
    void *slots[kMmSlots];
    IQV264D_MALLOC_FXN mallocFxn;
    IQV264D_FREE_FXN freeFxn;
};

// Aligned block not recorded in any slot (the decoder context itself).
void *QV264dAlignMalloc(IQV264D_MALLOC_FXN mallocFxn, void *userData, int32_t size, int32_t align);
void QV264dAlignFree(IQV264D_FREE_FXN freeFxn, void *userData, void *p);

void InitMm(MmRecord *mm, void *userData, IQV264D_MALLOC_FXN mallocFxn, IQV264D_FREE_FXN freeFxn);
void *MmMalloc(MmRecord *mm, int32_t size, int32_t align);
void *MmMallocNotReset(MmRecord *mm, int32_t size, int32_t align);  // picture buffers
void MmFree(MmRecord *mm, void *p);
// A block of size bytes that starts pageOffset bytes (a multiple of 16 under kMmPage) into a
// page, wherever the caller's allocator puts its blocks; *raw gets the allocation behind it, the
// one to give MmFreeRaw (null when there is none).
uint8_t *MmMallocAtPageOffset(MmRecord *mm, int32_t size, int32_t pageOffset, void **raw);
void MmFreeRaw(MmRecord *mm, void *raw);
void MmDestroy(MmRecord *mm);

}  // namespace h264d

#endif
