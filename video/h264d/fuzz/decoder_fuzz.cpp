// A whole stream through the decoder's interface: the input is split at its start codes and
// each NAL unit is handed over in a buffer of exactly its size, once with concealment and once
// with the decoder stopping at the first error. Nothing may be read beyond a unit, and every
// returned picture is read whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "iqv264d.h"

namespace {

void *FuzzMalloc(void *, int32_t size)
{
    return std::malloc(static_cast<size_t>(size));
}

void FuzzFree(void *, void *p)
{
    std::free(p);
}

void FuzzLog(void *, int32_t, const char *, ...) {}

void Run(const uint8_t *data, size_t size, int32_t freeze)
{
    IQV264D_INIT_PARAM init{};
    init.iRsolutionInterval = 30;
    init.ifFreeze = freeze;
    init.mallocFxn = FuzzMalloc;
    init.freeFxn = FuzzFree;
    init.logFxn = FuzzLog;
    void *dec = nullptr;
    if (IQV264D_Create(&dec, &init) != 0) {
        return;
    }
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= size; i++) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    uint32_t sum = 0;
    for (size_t k = 0; k < starts.size(); k++) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : size;
        const size_t begin = starts[k];
        if (end <= begin) {
            continue;
        }
        std::vector<uint8_t> unit(4 + (end - begin));
        unit[3] = 1;
        std::memcpy(unit.data() + 4, data + begin, end - begin);
        IQV264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
        IQV264D_OUTARGS out{};
        IQV264D_Decode(dec, &in, &out);
        if (out.iHasPicture && out.pY != nullptr) {
            for (int32_t y = 0; y < out.iHeight; y++) {
                for (int32_t x = 0; x < out.iWidth; x++) {
                    sum += out.pY[static_cast<ptrdiff_t>(y) * out.iStride + x];
                }
            }
        }
    }
    IQV264D_Delete(dec);
    volatile uint32_t sink = sum;
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 18) {
        return 0;
    }
    Run(data, size, 0);
    Run(data, size, 1);
    return 0;
}
