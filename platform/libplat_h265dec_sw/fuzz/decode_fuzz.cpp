// The H.265 decoder over arbitrary bytes, one unit per call as the decoder plug-in feeds it, with
// a small maximum picture size so that big pictures are refused rather than decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "iqv265d.h"
#include "nal_scan.h"

namespace {

void *Malloc(void *, int size)
{
    return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
}

void Free(void *, void *block)
{
    std::free(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IQV265D_INIT_PARAM init{};
    init.uiMaxWidth = 256;
    init.uiMaxHeight = 256;
    init.uiThreadCount = 1;
    init.uiOutputOnComplete = 1;
    init.uiChromaFormat = 1;
    init.uiStartCodeUnits = 1;
    init.uiBitDepth = 8;
    init.uiCheckSeiHash = 1;
    init.pfnMalloc = Malloc;
    init.pfnFree = Free;
    void *h = nullptr;
    if (IQV265D_Create(&h, &init) != IQV265D_OK) {
        return 0;
    }
    size_t start = 0;
    for (size_t i = 1; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            IH265DEC_INARGS in{data + start, static_cast<uint32_t>(i - start), 0, 0, 1, 0};
            IH265DEC_OUTARGS out{};
            (void)IQV265D_DecodeAU(h, &in, &out);
            start = i;
        }
    }
    IH265DEC_INARGS in{data + start, static_cast<uint32_t>(size - start), 0, 0, 1, 1};
    IH265DEC_OUTARGS out{};
    for (int k = 0; k < 20; ++k) {
        (void)IQV265D_DecodeAU(h, &in, &out);
        if (out.uiHasPicture == 0) {
            break;
        }
        in = IH265DEC_INARGS{nullptr, 0, 0, 0, 1, 1};
    }
    (void)IQV265D_Delete(h);
    return 0;
}
