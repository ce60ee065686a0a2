#include "syntax/h264d_mm.h"

#include <cstring>

namespace h264d {

namespace {

// The back distance is kept in the one byte before the aligned pointer, so an alignment must
// fit in a byte; the decoder only ever asks for 16 (and 32 is allowed for wider vectors).
bool AlignSupported(int32_t align)
{
    return align == 16 || align == 32;
}

// First multiple of align strictly after raw; the byte before it holds the distance back.
uint8_t *AlignRaw(void *raw, int32_t align)
{
    auto *bytes = static_cast<uint8_t *>(raw);
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const int32_t distance = align - static_cast<int32_t>(start % static_cast<uintptr_t>(align));
    uint8_t *aligned = bytes + distance;
    aligned[-1] = static_cast<uint8_t>(distance);
    return aligned;
}

void *RawOf(void *p)
{
    auto *bytes = static_cast<uint8_t *>(p);
    return bytes - bytes[-1];
}

bool SizeFits(int32_t size, int32_t align)
{
    return size >= 0 && size <= INT32_MAX - align;
}

void *MmAllocate(MmRecord *mm, int32_t size, int32_t align, bool zero)
{
    if (!mm->usable || !AlignSupported(align) || !SizeFits(size, align)) {
        return nullptr;
    }
    void *raw = mm->mallocFxn(mm->userData, size + align);
    if (raw == nullptr) {
        mm->usable = 0;
        return nullptr;
    }
    if (zero) {
        std::memset(raw, 0, static_cast<size_t>(size) + static_cast<size_t>(align));
    }
    for (void *&slot : mm->slots) {
        if (slot == nullptr) {
            slot = raw;
            mm->count++;
            return AlignRaw(raw, align);
        }
    }
    // A full table refuses this block but leaves the manager usable.
    mm->freeFxn(mm->userData, raw);
    return nullptr;
}

}  // namespace

void *QV264dAlignMalloc(IQV264D_MALLOC_FXN mallocFxn, void *userData, int32_t size, int32_t align)
{
    if (mallocFxn == nullptr || !AlignSupported(align) || !SizeFits(size, align)) {
        return nullptr;
    }
    void *raw = mallocFxn(userData, size + align);
    if (raw == nullptr) {
        return nullptr;
    }
    std::memset(raw, 0, static_cast<size_t>(size) + static_cast<size_t>(align));
    return AlignRaw(raw, align);
}

void QV264dAlignFree(IQV264D_FREE_FXN freeFxn, void *userData, void *p)
{
    if (p != nullptr && freeFxn != nullptr) {
        freeFxn(userData, RawOf(p));
    }
}

void InitMm(MmRecord *mm, void *userData, IQV264D_MALLOC_FXN mallocFxn, IQV264D_FREE_FXN freeFxn)
{
    mm->userData = userData;
    mm->usable = 1;
    mm->count = 0;
    for (void *&slot : mm->slots) {
        slot = nullptr;
    }
    mm->mallocFxn = mallocFxn;
    mm->freeFxn = freeFxn;
}

void *MmMalloc(MmRecord *mm, int32_t size, int32_t align)
{
    return MmAllocate(mm, size, align, true);
}

void *MmMallocNotReset(MmRecord *mm, int32_t size, int32_t align)
{
    return MmAllocate(mm, size, align, false);
}

uint8_t *MmMallocAtPageOffset(MmRecord *mm, int32_t size, int32_t pageOffset, void **raw)
{
    *raw = nullptr;
    if (pageOffset < 0 || pageOffset >= kMmPage || pageOffset % kMmAlign != 0 || !SizeFits(size, 2 * kMmPage)) {
        return nullptr;
    }
    auto *block = static_cast<uint8_t *>(MmAllocate(mm, size + 2 * kMmPage, kMmAlign, false));
    if (block == nullptr) {
        return nullptr;
    }
    *raw = RawOf(block);
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t pageStart = (at + kMmPage - 1) & ~static_cast<uintptr_t>(kMmPage - 1);
    return block + (pageStart - at) + pageOffset;
}

void MmFreeRaw(MmRecord *mm, void *raw)
{
    if (raw == nullptr) {
        return;
    }
    mm->freeFxn(mm->userData, raw);
    for (void *&slot : mm->slots) {
        if (slot == raw) {
            slot = nullptr;
            break;
        }
    }
}

// Trusts the back-distance byte: only the decoder's own blocks come here.
void MmFree(MmRecord *mm, void *p)
{
    if (p != nullptr) {
        MmFreeRaw(mm, RawOf(p));
    }
}

void MmDestroy(MmRecord *mm)
{
    for (void *&slot : mm->slots) {
        if (slot != nullptr) {
            mm->freeFxn(mm->userData, slot);
            slot = nullptr;
        }
    }
}

}  // namespace h264d
