// The concealment library's interface: sizes, checks in their fixed orders, creation through
// the algorithm-object convention (block 0 the instance, block 1 the working memory, block 2
// the transform memory), and dispatch by type.
#include <cstdio>
#include <cstring>

#include "aplc_internal.h"

namespace aplc {
namespace {

// The upper bound reported by MaxBlocks. A common-type instance uses only the first two records,
// as it has no transform memory.
constexpr uint32_t kBlocks = 3;
// Matches the 9N 32-bit words that AacldInit lays out, at the larger frame: 9 x 512 x 4 = 18432. A
// frame of 480 needs 17280, so one block serves both lengths and the length can change without a
// new allocation.
constexpr uint32_t kAacldImdctBytes = 18432;
constexpr const char *kRelease = "V100R001C10";

// MemRequest and MemList cast this size to uint16_t; a larger instance would be truncated there
// without notice.
static_assert(sizeof(Instance) <= 0xFFFF, "the instance block's size is 16-bit");

// Type 2's working size: at 48 kHz 9160 + 2 x (720 + 2048) = 14696.
uint32_t AacldWorkSize(const RateRow *row)
{
    // The doubled term is the period buffer and the 2048-sample history, both int16_t, that
    // AacldInit places in this block. AacldInit compares its whole layout with the size, so a
    // buffer added there may need a larger figure here.
    return 9160u + 2u * (static_cast<uint32_t>(row->maxLag) + 2048u);
}

// The checks of the size query, in their order; on success the two sizes.
int32_t SizeChecks(uint32_t type, uint16_t frameLen, uint16_t subFrames, uint32_t rate, uint32_t *work, uint32_t *imdct)
{
    // With several bad arguments the first failing check decides the code: frame length 0 with an
    // unknown type gives APLC_ERR_FRAME, not APLC_ERR_TYPE. The outputs are written only on
    // success.
    if (frameLen == 0) {
        return APLC_ERR_FRAME;
    }
    if (subFrames != 1) {
        return APLC_ERR_SUBFRAMES;
    }
    if (type > APLC_TYPE_T512) {
        return APLC_ERR_TYPE;
    }
    switch (type) {
    case APLC_TYPE_SPLITBAND:
        if (rate != 16000) {
            return APLC_ERR_RATE;
        }
        break;
    case APLC_TYPE_AACLD:
        // Frame before rate for this type, while the 20 ms type tests rate before frame. With both
        // wrong, this one reports APLC_ERR_FRAME and the other APLC_ERR_RATE.
        if (frameLen != 480 && frameLen != 512) {
            return APLC_ERR_FRAME;
        }
        if (rate != 32000 && rate != 48000) {
            return APLC_ERR_RATE;
        }
        break;
    case APLC_TYPE_T960:
        if (rate != 48000) {
            return APLC_ERR_RATE;
        }
        break;
    case APLC_TYPE_T20MS:
        if (rate != 16000 && rate != 32000) {
            return APLC_ERR_RATE;
        }
        if (frameLen != 320 && frameLen != 640) {
            return APLC_ERR_FRAME;
        }
        break;
    case APLC_TYPE_T512:
        if (rate != 16000 && rate != 32000 && rate != 48000) {
            return APLC_ERR_RATE;
        }
        if (frameLen != 512 && frameLen != 1024) {
            return APLC_ERR_FRAME;
        }
        break;
    default: {
        const RateRow *row = FindRate(rate);
        if (row == nullptr) {
            return APLC_ERR_RATE;
        }
        // s1 is the number of samples in a millisecond, so the limit is 30 ms: 1440 samples at 48
        // kHz.
        if (frameLen > 30 * row->s1) {
            return APLC_ERR_FRAME;
        }
        break;
    }
    }
    // Only the common and the AAC-LD types are built; no codec here needs the others.
    if (type != APLC_TYPE_COMMON && type != APLC_TYPE_AACLD) {
        // Placed after the per-type rules, so an unbuilt type with a bad rate still reports the
        // rate. APLC_TYPE_T960 gives APLC_ERR_RATE at 16000 and APLC_ERR_TYPE at 48000.
        return APLC_ERR_TYPE;
    }
    const RateRow *row = FindRate(rate);
    *work = type == APLC_TYPE_COMMON ? CommonWorkSize(row) : AacldWorkSize(row);
    *imdct = type == APLC_TYPE_COMMON ? 0 : kAacldImdctBytes;
    return APLC_OK;
}

// The type table's rate and frame rules as creation applies them.
int32_t CreateRules(const APLC_PARAMS *p)
{
    // Narrower than the size query, which also accepts 32000 for this type, and tested in the
    // other order, rate before frame. APLC_Create admits just two types, so what passes this
    // branch is the common one.
    if (p->emCodecPT == APLC_TYPE_AACLD) {
        if (p->udwWorkingRate != 48000) {
            return APLC_ERR_RATE;
        }
        if (p->uwFrameLen != 480 && p->uwFrameLen != 512) {
            return APLC_ERR_FRAME;
        }
        return APLC_OK;
    }
    const RateRow *row = FindRate(p->udwWorkingRate);
    if (row == nullptr) {
        return APLC_ERR_RATE;
    }
    if (p->uwFrameLen == 0 || p->uwFrameLen > 30 * row->s1) {
        return APLC_ERR_FRAME;
    }
    return APLC_OK;
}

int32_t MemRequest(const void *params, AudAlgoMemRec *recs, uint32_t *count)
{
    const auto *p = static_cast<const APLC_PARAMS *>(params);
    uint32_t work = 0;
    uint32_t imdct = 0;
    // Runs the size query's own checks, so the sizes requested here are the same ones
    // APLC_GetWorkingMemSize reports.
    int32_t ret = SizeChecks(p->emCodecPT, p->uwFrameLen, p->uwSubFrames, p->udwWorkingRate, &work, &imdct);
    if (ret != APLC_OK) {
        return ret;
    }
    recs[0].size = static_cast<uint16_t>(sizeof(Instance));
    recs[0].align = 16;
    if (p->emAllocMemMode == APLC_MEM_MANUAL) {
        // The transform memory is demanded only when the type uses it; a common-type caller may
        // leave that pointer null.
        if (p->pMemBase == nullptr || (imdct != 0 && p->pIMDCTMemBase == nullptr)) {
            return APLC_ERR_NULL;
        }
        // The sizes must match exactly; a larger block is refused too. For AAC-LD at 48 kHz that
        // means 14696 and 18432 bytes.
        if (p->uwAllocalMemSizeByManual != work ||
            (imdct != 0 && p->sdwIMDCTMemBaseLen != static_cast<int32_t>(imdct))) {
            return APLC_ERR_MEMSIZE;
        }
        // A base filled in here marks the block as supplied by the caller; automatic mode leaves
        // the base alone and gives only size and alignment.
        recs[1].base = p->pMemBase;
        recs[2].base = imdct != 0 ? p->pIMDCTMemBase : nullptr;
    } else if (p->emAllocMemMode != APLC_MEM_AUTO) {
        return APLC_ERR_ALLOCMODE;
    }
    // The record's size is 16-bit; the AAC-LD figures, 14696 and 18432, both fit.
    recs[1].size = static_cast<uint16_t>(work);
    recs[1].align = 8;
    recs[2].size = static_cast<uint16_t>(imdct);
    recs[2].align = 8;
    *count = imdct != 0 ? 3 : 2;
    return APLC_OK;
}

int32_t MemList(const AudAlgoObject *obj, AudAlgoMemRec *recs, uint32_t *count)
{
    // This cast, like those in Init and Control, needs the AudAlgoObject head to be the first
    // member of Instance.
    const auto *s = reinterpret_cast<const Instance *>(obj);
    recs[0].base = const_cast<AudAlgoObject *>(obj);
    recs[0].size = static_cast<uint16_t>(sizeof(Instance));
    recs[0].libOwned = 1;
    recs[1].base = s->work;
    recs[1].size = s->workSize;
    // Passes back the ownership that Init recorded, so that memory supplied by the caller can be
    // told apart from the library's own when the blocks are released.
    recs[1].libOwned = s->workOwned ? 1 : 0;
    recs[2].base = s->imdct;
    recs[2].size = static_cast<uint16_t>(s->imdctSize);
    recs[2].libOwned = s->imdctOwned ? 1 : 0;
    *count = s->imdct != nullptr ? 3 : 2;
    return 0;
}

int32_t Init(AudAlgoObject *obj, const AudAlgoMemRec *recs, const void *params)
{
    const auto *p = static_cast<const APLC_PARAMS *>(params);
    auto *s = reinterpret_cast<Instance *>(obj);
    s->type = p->emCodecPT;
    s->allocMode = p->emAllocMemMode;
    s->rate = p->udwWorkingRate;
    s->row = FindRate(s->rate);
    s->n = p->uwFrameLen;
    s->channels = 1;
    s->work = recs[1].base;
    s->workSize = recs[1].size;
    s->workOwned = recs[1].libOwned != 0;
    s->imdct = recs[2].base;
    s->imdctSize = recs[2].size;
    s->imdctOwned = recs[2].libOwned != 0;
    if (s->type == APLC_TYPE_AACLD) {
        // A good AAC-LD frame arrives as 2N unwindowed transform values and yields N samples, so a
        // frame of 512 takes 1024 values per call. The output runs two frames late, hence the same
        // figure for the delay.
        s->callLen = 2 * s->n;
        s->delay = 2 * s->n;
        int32_t ret = AacldInit(s);
        if (ret != APLC_OK) {
            return ret;
        }
    } else {
        s->callLen = s->n;
        s->delay = s->n;
        CommonInit(s);
    }
    // Written last, so an instance whose setup failed does not carry the magic that CheckHandle
    // looks for.
    s->magic = AUD_ALGO_OBJECT_MAGIC;
    return APLC_OK;
}

// Declared ahead because the class table below names it before its definition.
int32_t Control(AudAlgoObject *obj, int32_t cmd, void *arg);

uint32_t MaxBlocks()
{
    return kBlocks;
}

// The initialisers are positional and must follow the field order of AudAlgoClass. The table's
// address is also the identity that CheckHandle compares, so instances must all point to this one
// object.
const AudAlgoClass kClass = {
    nullptr, nullptr, MemRequest, Control, nullptr, MemList, Init, nullptr, MaxBlocks, nullptr,
};

int32_t Control(AudAlgoObject *obj, int32_t cmd, void *arg)
{
    auto *s = reinterpret_cast<Instance *>(obj);
    // The command decides what arg points to: an APLC_INFO that is filled in here, or a uint16_t
    // frame length that is read below.
    if (cmd == APLC_CTRL_GET_INFO) {
        auto *info = static_cast<APLC_INFO *>(arg);
        info->type = s->type;
        info->rate = s->rate;
        info->frameLen = static_cast<uint16_t>(s->n);
        info->channels = static_cast<uint16_t>(s->channels);
        return APLC_OK;
    }
    if (cmd == APLC_CTRL_SET_FRAMELEN) {
        if (s->type != APLC_TYPE_AACLD) {
            return APLC_ERR_TYPE;
        }
        const uint16_t n = *static_cast<const uint16_t *>(arg);
        if (n != 480 && n != 512) {
            return APLC_ERR_FRAME;
        }
        // Both lengths fit the existing blocks, so the instance keeps its memory and only the
        // layout inside it changes.
        s->n = n;
        s->callLen = 2 * n;
        s->delay = 2 * n;
        // The old history and stored blocks were laid out for the previous length and would be
        // misread under the new one. After the clearing, AacldInit rebuilds the pointers and the
        // window and sets the frame pattern to all good, so the stream starts afresh.
        std::memset(s->work, 0, s->workSize);
        std::memset(s->imdct, 0, s->imdctSize);
        return AacldInit(s);
    }
    return APLC_ERR_CMD;
}

// A handle is an instance when it has a class and the magic; anything else is refused before
// any other field is read.
int32_t CheckHandle(const void *handle)
{
    if (handle == nullptr) {
        return APLC_ERR_NULL;
    }
    const auto *s = static_cast<const Instance *>(handle);
    if (s->head.cls == nullptr) {
        return APLC_ERR_NULL;
    }
    // The class address is tested as well as the magic, so an object built on another class table
    // is refused even if it carries the same magic.
    if (s->magic != AUD_ALGO_OBJECT_MAGIC || s->head.cls != &kClass) {
        return APLC_ERR_MAGIC;
    }
    return APLC_OK;
}

}  // namespace
}  // namespace aplc

using aplc::Instance;

extern "C" int32_t APLC_GetWorkingMemSize(uint32_t type, uint16_t frameLen, uint16_t subFrames, uint32_t rate,
                                          uint16_t *memSize, uint32_t *imdctSize)
{
    // The two results are what a caller in manual mode must put in the creation parameters,
    // unchanged. The transform size is 0 for the common type.
    if (memSize == nullptr || imdctSize == nullptr) {
        return APLC_ERR_NULL;
    }
    uint32_t work = 0;
    uint32_t imdct = 0;
    int32_t ret = aplc::SizeChecks(type, frameLen, subFrames, rate, &work, &imdct);
    if (ret != APLC_OK) {
        return ret;
    }
    *memSize = static_cast<uint16_t>(work);
    *imdctSize = imdct;
    return APLC_OK;
}

extern "C" void *APLC_Create(const APLC_PARAMS *params, int32_t *err)
{
    // Without err there is nowhere to report a reason, so the call gives up before looking at the
    // parameters.
    if (err == nullptr) {
        return nullptr;
    }
    if (params == nullptr) {
        *err = APLC_ERR_NULL;
        return nullptr;
    }
    if (params->uwSubFrames != 1) {
        *err = APLC_ERR_SUBFRAMES;
        return nullptr;
    }
    if (params->emCodecPT != APLC_TYPE_COMMON && params->emCodecPT != APLC_TYPE_AACLD) {
        // Unknown types, and the types no codec here needs.
        *err = APLC_ERR_TYPE;
        return nullptr;
    }
    // Must come after the type check, since CreateRules treats whatever is not AAC-LD as the
    // common type.
    int32_t ret = aplc::CreateRules(params);
    if (ret != APLC_OK) {
        *err = ret;
        return nullptr;
    }
    return AudAlgoCreate(&aplc::kClass, params, APLC_ERR_HEAP, err);
}

extern "C" int32_t APLC_Apply(void *handle, int32_t mode, const int16_t *in, uint16_t inLen, int16_t *out,
                              uint16_t *outLen)
{
    int32_t ret = aplc::CheckHandle(handle);
    if (ret != APLC_OK) {
        return ret;
    }
    if (out == nullptr || outLen == nullptr) {
        return APLC_ERR_NULL;
    }
    auto *s = static_cast<Instance *>(handle);
    *outLen = 0;
    // The input is checked for good frames only; for a lost one it may be null and its length is
    // ignored. The output length is already 0 here, so a refusal from this point on reports no
    // samples.
    if (mode == APLC_FRAME_GOOD) {
        if (in == nullptr) {
            return APLC_ERR_NULL;
        }
        if (inLen != s->callLen) {
            return APLC_ERR_FRAME;
        }
    } else if (mode != APLC_FRAME_LOST) {
        return APLC_ERR_MODE;
    }
    // On success n samples are in out, which the caller must have sized for that: a 512 frame
    // takes 1024 values in and gives 512 out.
    ret = s->type == APLC_TYPE_AACLD ? aplc::AacldApply(s, mode, in, inLen, out)
                                     : aplc::CommonApply(s, mode, in, inLen, out);
    if (ret == APLC_OK) {
        *outLen = static_cast<uint16_t>(s->n);
    }
    return ret;
}

extern "C" int32_t APLC_Delete(void *handle)
{
    int32_t ret = aplc::CheckHandle(handle);
    if (ret != APLC_OK) {
        return ret;
    }
    auto *s = static_cast<Instance *>(handle);
    // A stale handle to memory that is reused later is then more likely refused.
    s->magic = 0;
    // The instance is itself one of the blocks being released, so s must not be touched after this
    // call.
    AudAlgoDelete(&s->head);
    return APLC_OK;
}

extern "C" int32_t APLC_Control(void *handle, int32_t cmd, void *arg)
{
    int32_t ret = aplc::CheckHandle(handle);
    if (ret != APLC_OK) {
        return ret;
    }
    // Both commands use arg, so it is tested before the command; an unknown command with a null
    // arg gives APLC_ERR_NULL, not APLC_ERR_CMD.
    if (arg == nullptr) {
        return APLC_ERR_NULL;
    }
    return static_cast<Instance *>(handle)->head.cls->pfnControl(static_cast<AudAlgoObject *>(handle), cmd, arg);
}

extern "C" const char *APLC_GetVersion(void)
{
    // Static, so the returned pointer stays valid after the call and the caller must not free it.
    // The text ends with a newline.
    static char banner[100];
    int n = std::snprintf(banner, sizeof(banner), "iVoxel %s\n", aplc::kRelease);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(banner)) {
        return nullptr;
    }
    return banner;
}
