// The converter object: memory negotiation and creation as algorithm objects do it, then one
// block per process call. The state holds every history, so it may be given by the caller and
// moved between calls: its history pointers are rederived from its address on activation.
#include "src_object.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

#include "src_two_stage_table.inc"

constexpr uint32_t kObjectSize = sizeof(SrcObject);
// SRC_AlgAllocMemory passes a record's size through uint16_t, so a struct of 65536 bytes would ask
// for 0.
static_assert(sizeof(SrcObject) <= 0xFFFFu && sizeof(SrcState) <= 0xFFFFu, "block sizes are 16-bit");

std::atomic<bool> g_firstRowOnly{false};

bool Aligned(const void *p)
{
    return (reinterpret_cast<uintptr_t>(p) % SRC_MEM_ALIGN) == 0;
}

// The base is left alone: it stays null from the zeroed list until SRC_AlgAllocMemory or, in
// memory mode 1, SRC_IalgAlloc sets it.
void FillRecord(SrcMemRec *r, uint32_t size)
{
    r->size = size;
    r->alignment = SRC_MEM_ALIGN;
    r->space = SRC_MEM_SPACE_EXTERNAL;
    r->attrs = SRC_MEM_ATTR_PERSISTENT;
}

bool ValidObject(const SrcObject *o)
{
    return o->mark == SRC_OBJECT_MARK;
}

bool FromCd(uint32_t inHz, uint32_t outHz)
{
    return (inHz == 22050 || inHz == 44100) && outHz == 48000;
}

bool ToCd(uint32_t inHz, uint32_t outHz)
{
    return inHz == 48000 && (outHz == 22050 || outHz == 44100);
}

// The count sizes the record list, so it must cover every record the table's alloc and free
// functions fill.
int32_t RecordCount(const SrcFxns *fxns)
{
    return fxns->numAlloc != nullptr ? fxns->numAlloc() : 4;
}

}  // namespace

void SrcSetFirstRowOnlyForTest(bool on)
{
    g_firstRowOnly = on;
}

int32_t SRC_resampler_private_IIR_FIR(SrcState *state, int16_t *out, const int16_t *in, int32_t n)
{
    if (n < 0 || static_cast<uint32_t>(n) > SRC_TWO_STAGE_MAX_IN) {
        return -1;
    }
    int16_t *work = state->work;
    // The samples kept from the last block go in front and the 2n up-sampled ones follow, so the
    // six-tap windows run across the block border without a gap.
    memcpy(work, state->kept, sizeof(state->kept));
    int32_t upLen = 0;
    if (FIR_Int_1_2_DivdeSubBand(state, in, n, work + SRC_TWO_STAGE_KEPT, &upLen) != SRC_OK) {
        return -1;
    }
    // The limit caps the output of one call: at 48000 to 44100, 480 input samples or more give
    // 441.
    const uint32_t used = n < static_cast<int32_t>(state->blockLimit) ? static_cast<uint32_t>(n) : state->blockLimit;
    const uint64_t end = static_cast<uint64_t>(used) * 2u * 65536u;
    const bool firstRow = g_firstRowOnly.load(std::memory_order_relaxed);
    int32_t produced = 0;
    // p is a position in the up-sampled signal with 16 fractional bits. It starts at 0 in each
    // call and no fraction is carried over, which fits full blocks. At 44100 to 48000 the second
    // point is p = 120423: sample 1, fraction 54887.
    for (uint64_t p = 0; p < end; p += state->step) {
        uint32_t i = static_cast<uint32_t>(p >> 16);
        // The row nearest to the point's position between sample i + 2 and the next one.
        uint32_t row = firstRow ? 0u : static_cast<uint32_t>(((p & 0xFFFFu) * SRC_TWO_STAGE_ROWS + 0x8000u) >> 16);
        // A fraction just short of 1 rounds up to one row past the table, which is the same point
        // as row 0 of the next sample.
        if (row == SRC_TWO_STAGE_ROWS) {
            row = 0;
            ++i;
        }
        const int16_t *taps = SRC_resampler_FIR_441kto48k + 6u * row;
        int32_t acc = 0;
        for (uint32_t k = 0; k < 6; ++k) {
            // The table's entries are stored 200 too high, so the offset comes off before each
            // product.
            acc += static_cast<int32_t>(work[i + k]) * (taps[k] - 200);
        }
        // Adding half of 32768 rounds to the nearest value: 49152, or 1.5, becomes 2. The limits
        // then keep the cast from wrapping.
        int32_t y = (acc + 16384) >> 15;
        out[produced++] = static_cast<int16_t>(y > 32767 ? 32767 : (y < -32768 ? -32768 : y));
    }
    // The last samples of the filled part open the next block. A failed call returns before this
    // and leaves kept as it was.
    memcpy(state->kept, work + 2u * static_cast<uint32_t>(n), sizeof(state->kept));
    return produced;
}

extern "C" {

// This table has no process function and carries 0 where SRC_Create demands SRC_FXNS_MARK. Handles
// are made from g_SrcFxns, which has both.
const SrcFxns SRC_IalgFxns = {
    &SRC_IalgFxns, SRC_IalgActive, SRC_IalgAlloc, SRC_IalgControl, SRC_IalgDeactivate, SRC_IalgFree,
    SRC_IalgInitObj, nullptr, SRC_IalgNumAlloc, nullptr, 0,
};

const SrcFxns g_SrcFxns = {
    &SRC_IalgFxns, SRC_IalgActive, SRC_IalgAlloc, SRC_IalgControl, SRC_IalgDeactivate, SRC_IalgFree,
    SRC_IalgInitObj, nullptr, SRC_IalgNumAlloc, SRC_IalgProcess, SRC_FXNS_MARK,
};

int32_t SRC_IalgNumAlloc(void)
{
    return SRC_NUM_RECORDS;
}

int32_t SRC_IalgAlloc(const SrcParams *params, const SrcFxns **parent, SrcMemRec *records)
{
    (void)parent;
    if (params == nullptr || records == nullptr) {
        return SRC_ERR_NULL;
    }
    FillRecord(&records[0], kObjectSize);
    if (params->memMode == 0) {
        FillRecord(&records[1], SRC_STATE_SIZE);
        // The caller learns the state size through its parameters (never a constant object:
        // SRC_Create takes them writable).
        const_cast<SrcParams *>(params)->stateSize = SRC_STATE_SIZE;
        // The result is the number of blocks to allocate, not of records filled. Errors are
        // negative as int32_t, so SRC_AlgCreate can tell them from a count.
        return 2;
    }
    if (params->memMode == 1) {
        if (params->stateBuffer == nullptr) {
            return SRC_ERR_NULL;
        }
        if (params->stateSize != SRC_STATE_SIZE) {
            return SRC_ERR_STATE_SIZE;
        }
        if (!Aligned(params->stateBuffer)) {
            return SRC_ERR_ALIGN;
        }
        FillRecord(&records[1], SRC_STATE_SIZE);
        records[1].base = params->stateBuffer;
        // Record 1 already points to the caller's buffer, and a count of 1 keeps
        // SRC_AlgAllocMemory from replacing that pointer.
        return 1;
    }
    return SRC_ERR_MEM_MODE;
}

int32_t SRC_IalgInitObj(SrcObject *object, const SrcMemRec *records, SrcObject *parent, const SrcParams *params)
{
    (void)parent;
    if (object == nullptr || records == nullptr || params == nullptr || records[1].base == nullptr) {
        return SRC_ERR_NULL;
    }
    // The memory mode and, below, the original state are stored before FIRReSampleInit can fail,
    // because SRC_AlgCreate then calls free, which reads them to tell what the object owns.
    object->memMode = params->memMode;
    object->inRateIdx = params->inRateIdx;
    object->outRateIdx = params->outRateIdx;
    object->stateSize = SRC_STATE_SIZE;
    object->mark = SRC_OBJECT_MARK;
    SrcState *state = static_cast<SrcState *>(records[1].base);
    object->active = state;
    object->original = state;
    object->replacement = nullptr;
    state->sampleMode = params->sampleMode;
    return FIRReSampleInit(params->inRateIdx, params->outRateIdx, state);
}

void SRC_IalgActive(SrcObject *object)
{
    if (object->replacement != nullptr) {
        object->active = object->replacement;
    }
    SrcState *s = object->active;
    if (s == nullptr) {
        return;
    }
    s->history = s->historyBuf;
    s->floatHistory = s->floatHistoryBuf;
}

// SRC_Process calls this after each block, so a replacement state serves a single call. The next
// one runs on the original state again, whose history did not move meanwhile.
void SRC_IalgDeactivate(SrcObject *object)
{
    object->active = object->original;
    object->replacement = nullptr;
}

int32_t SRC_IalgControl(SrcObject *object, int32_t command, void *status)
{
    if (command < 0 || command > 3) {
        return SRC_ERR_COMMAND;
    }
    switch (command) {
        case 0: {
            SrcControlRates r{object->memMode, object->inRateIdx, object->outRateIdx};
            memcpy(status, &r, sizeof(r));
            return SRC_OK;
        }
        case 1: {
            // Between process calls this is the original state, even when command 2 has already
            // named a replacement.
            SrcControlState r{object->stateSize, object->active};
            memcpy(status, &r, sizeof(r));
            return SRC_OK;
        }
        case 2: {
            SrcControlState r;
            // The bytes are copied because nothing here promises that the caller's buffer is
            // aligned for the struct.
            memcpy(&r, status, sizeof(r));
            if (r.state == nullptr) {
                return SRC_ERR_NULL;
            }
            if (r.stateSize != SRC_STATE_SIZE) {
                return SRC_ERR_STATE_SIZE;
            }
            if (!Aligned(r.state)) {
                return SRC_ERR_ALIGN;
            }
            // The replacement takes effect at the next SRC_IalgActive. Its histories are cleared
            // by the initialisation, so filtering starts from silence rather than from the
            // contents of the buffer.
            object->replacement = static_cast<SrcState *>(r.state);
            object->replacement->history = object->replacement->historyBuf;
            object->replacement->floatHistory = object->replacement->floatHistoryBuf;
            (void)FIRReSampleInit(object->inRateIdx, object->outRateIdx, object->replacement);
            return SRC_OK;
        }
        default:
            // Command 3 restarts the active state for the current rates and does not use status,
            // though SRC_Control still requires a pointer.
            if (object->active != nullptr) {
                (void)FIRReSampleInit(object->inRateIdx, object->outRateIdx, object->active);
            }
            return SRC_OK;
    }
}

// The original state is handed back, not the active one, so a replacement from the caller is never
// freed. Record 0 is not filled in; the callers set it themselves.
int32_t SRC_IalgFree(SrcObject *object, SrcMemRec *records)
{
    if (object->memMode == 1) {
        return 1;
    }
    if (object->memMode == 0) {
        records[1].base = object->original;
        return 2;
    }
    return SRC_ERR_MEM_MODE;
}

int32_t SRC_IalgProcess(SrcObject *object, const void *in, int32_t inLen, uint32_t inRateIdx, void *out,
                        int32_t *outLen, uint32_t outRateIdx)
{
    if (object == nullptr || in == nullptr || out == nullptr || outLen == nullptr || object->active == nullptr) {
        return SRC_ERR_NULL;
    }
    if (inRateIdx == outRateIdx) {
        return SRC_ERR_SAME_RATE;
    }
    SrcState *state = object->active;
    // A new rate pair restarts the state in place, which clears the histories, so the first
    // outputs after a change build up from silence.
    if (inRateIdx != object->inRateIdx || outRateIdx != object->outRateIdx) {
        object->inRateIdx = inRateIdx;
        object->outRateIdx = outRateIdx;
        object->replacement = nullptr;
        if (FIRReSampleInit(inRateIdx, outRateIdx, state) != SRC_OK) {
            return SRC_ERR_RATIO;
        }
    }
    const uint32_t inHz = SrcRateHz(inRateIdx);
    const uint32_t outHz = SrcRateHz(outRateIdx);
    if (FromCd(inHz, outHz) || ToCd(inHz, outHz)) {
        // From 44100 or 22050 a block must be exactly 441 samples, the length that comes out as
        // 480 or 960. Toward those rates the two-stage converter checks only its own maximum.
        if (FromCd(inHz, outHz) && inLen != 441) {
            return SRC_ERR_LENGTH;
        }
        int32_t n = SRC_resampler_private_IIR_FIR(state, static_cast<int16_t *>(out), static_cast<const int16_t *>(in),
                                                  inLen);
        if (n < 0) {
            return SRC_ERR_LENGTH;
        }
        *outLen = n;
        return SRC_OK;
    }
    return FIRResample(state, inRateIdx, outRateIdx, in, inLen, out, outLen);
}

// Returns 1 or 0, not an SRC code. If record 1 fails, record 0 is freed again, so the caller has
// only its list to release.
int32_t SRC_AlgAllocMemory(SrcMemRec *records, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        records[i].base = calloc(1, static_cast<uint16_t>(records[i].size));
        if (records[i].base == nullptr) {
            SRC_AlgFreeMemory(records, i);
            return 0;
        }
    }
    return 1;
}

// Null bases are allowed, since free ignores them, and clearing each base keeps a second pass over
// the same list harmless.
void SRC_AlgFreeMemory(SrcMemRec *records, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        free(records[i].base);
        records[i].base = nullptr;
    }
}

SrcObject *SRC_AlgCreate(const SrcFxns *fxns, SrcObject *parent, SrcParams *params, int32_t *error)
{
    const int32_t count = RecordCount(fxns);
    SrcMemRec *records = static_cast<SrcMemRec *>(calloc(static_cast<size_t>(count > 0 ? count : 4), sizeof(SrcMemRec)));
    if (records == nullptr) {
        *error = SRC_ERR_NO_MEMORY;
        return nullptr;
    }
    const int32_t n = fxns->alloc(params, nullptr, records);
    if (n <= 0) {
        *error = n;
        free(records);
        return nullptr;
    }
    // In memory mode 1 the state is the caller's: only the object is taken here.
    if (SRC_AlgAllocMemory(records, n) == 0) {
        *error = SRC_ERR_NO_MEMORY;
        free(records);
        return nullptr;
    }
    SrcObject *object = static_cast<SrcObject *>(records[0].base);
    // The table is stored first because later calls on the handle go through it. The rest of the
    // object is zero from calloc until initObj runs.
    object->fxns = fxns;
    int32_t r = fxns->initObj(object, records, parent, params);
    if (r != SRC_OK) {
        *error = r;
        SrcMemRec freeRecords[SRC_NUM_RECORDS] = {};
        freeRecords[0].base = object;
        // The free function must run while the object still exists, as it reads the memory mode
        // from it. Record 0 is set again afterwards in case the function changed it, and a count
        // of at least 1 releases the object even if the function reports an error.
        int32_t m = fxns->free(object, freeRecords);
        freeRecords[0].base = object;
        SRC_AlgFreeMemory(freeRecords, m > 0 ? m : 1);
        free(records);
        return nullptr;
    }
    *error = SRC_OK;
    free(records);
    return object;
}

int32_t SRC_AlgDelete(SrcObject *object)
{
    const SrcFxns *fxns = object->fxns;
    const int32_t count = RecordCount(fxns);
    SrcMemRec *records = static_cast<SrcMemRec *>(calloc(static_cast<size_t>(count > 0 ? count : 4), sizeof(SrcMemRec)));
    // Without memory for the list nothing has been released yet, so the object stays usable and
    // the call can be repeated.
    if (records == nullptr) {
        return SRC_ERR_NO_MEMORY;
    }
    records[0].base = object;
    int32_t n = fxns->free(object, records);
    records[0].base = object;
    SRC_AlgFreeMemory(records, n > 0 ? n : 1);
    free(records);
    return SRC_OK;
}

SrcObject *SRC_Create(const SrcFxns *fxns, SrcParams *params, int32_t *error)
{
    // Without an error pointer no cause could be reported, so nothing is created. Memory mode and
    // rate ratio are checked later, by the alloc and initObj functions.
    if (error == nullptr) {
        return nullptr;
    }
    if (fxns == nullptr || params == nullptr) {
        *error = SRC_ERR_NULL;
        return nullptr;
    }
    if (fxns->mark != SRC_FXNS_MARK) {
        *error = SRC_ERR_NOT_OBJECT;
        return nullptr;
    }
    if (params->inRateIdx > SRC_RATE_IDX_MAX || params->outRateIdx > SRC_RATE_IDX_MAX) {
        *error = SRC_ERR_RATE;
        return nullptr;
    }
    if (params->inRateIdx == params->outRateIdx) {
        *error = SRC_ERR_SAME_RATE;
        return nullptr;
    }
    return SRC_AlgCreate(fxns, nullptr, params, error);
}

int32_t SRC_Process(SrcObject *handle, const void *in, int32_t inLen, uint32_t inRateIdx, void *out, int32_t *outLen,
                    uint32_t outRateIdx)
{
    if (handle == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return SRC_ERR_NULL;
    }
    if (!ValidObject(handle)) {
        return SRC_ERR_NOT_OBJECT;
    }
    *outLen = 0;
    // Clearing outLen first makes errors from here on report no output, unless the kernel sets it.
    // Empty and negative lengths end here.
    if (inLen <= 0) {
        return SRC_ERR_LENGTH;
    }
    if (inRateIdx > SRC_RATE_IDX_MAX || outRateIdx > SRC_RATE_IDX_MAX) {
        return SRC_ERR_RATE;
    }
    // Activation must come first, since it picks the state and renews its pointers. Deactivation
    // runs whatever process returned.
    handle->fxns->active(handle);
    int32_t r = handle->fxns->process(handle, in, inLen, inRateIdx, out, outLen, outRateIdx);
    handle->fxns->deactivate(handle);
    return r;
}

int32_t SRC_Control(SrcObject *handle, int32_t command, void *status)
{
    if (handle == nullptr || status == nullptr) {
        return SRC_ERR_NULL;
    }
    if (!ValidObject(handle)) {
        return SRC_ERR_NOT_OBJECT;
    }
    return handle->fxns->control(handle, command, status);
}

int32_t SRC_Delete(SrcObject *handle)
{
    if (handle == nullptr) {
        return SRC_ERR_NULL;
    }
    if (!ValidObject(handle)) {
        return SRC_ERR_NOT_OBJECT;
    }
    return SRC_AlgDelete(handle);
}

const char *SRC_GetVersion(void)
{
    // The banner never changes: one constant text instead of a buffer rewritten at each call.
    return "iVoxel V1.0.0\r\n";
}

// Multiplies the four unsigned byte pairs separately. The largest product, 255 x 255 = 65025, fits
// its 16-bit lane, so the lanes cannot overlap: 0x0203 and 0x0405 give 0x0008000F.
uint64_t mpyu4_src(uint32_t a, uint32_t b)
{
    uint64_t r = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint64_t p = ((a >> (8 * i)) & 0xFFu) * ((b >> (8 * i)) & 0xFFu);
        r |= p << (16 * i);
    }
    return r;
}

// Only the low 16 bits of a count, taken as signed. The product is formed in 64 bits and rounded
// by half of 32768: 0x4000 times 3 is 1.5 and gives 2.
int32_t mpylir_src(int32_t a, int32_t b)
{
    const int64_t p = static_cast<int64_t>(b) * static_cast<int16_t>(a & 0xFFFF) + 0x4000;
    return static_cast<int32_t>(p >> 15);
}

}
