// The network: private copies of the model's layers (one contiguous row per output neuron), the
// GRU states, and one step from 257 magnitudes to four outputs. A step allocates nothing.
#include <cstring>

#include "audm_log.h"
#include "auds_queue.h"
#include "vyra_audio_common.h"
#include "vad_internal.h"

namespace {

// Builds and runs the network on its own copy of a model. VadRnnCreate checks the shapes, copies
// each layer through CopyDense or CopyGru and zeroes the recurrent state; a failure after the
// first allocation goes through VadRnnDestroy, which accepts a half-built state. VadRnnRun takes a
// frame through a dense layer, two GRU layers, a convolution over the current and previous GRU
// output, and a last dense layer. The GRU states and the previous output live in VadRnnState
// between calls, so the frames of one stream must arrive in order and not share a state with
// another stream.
constexpr int kCopyOk = 0;
constexpr int kCopyNull = 2;
constexpr int kCopyNoMemory = 3;
constexpr int kCopyFailed = 4;

// Used by every allocation made through VadAlloc, while FreeBlock releases with AudioMemFree, so a
// replacement must return memory that AudioMemFree accepts.
VadAllocFunc g_alloc = AudioMemAlign;

// Callers must test for null and fill the block themselves; line is the call site's, so that the
// allocator sees who asked.
float *AllocFloats(size_t count, uint32_t line)
{
    return static_cast<float *>(VadAlloc(count * sizeof(float), "rnn_init", line));
}

uint16_t *AllocHalves(size_t count, uint32_t line)
{
    return static_cast<uint16_t *>(VadAlloc(count * sizeof(uint16_t), "rnn_init", line));
}

// Skips null, so the free functions can run over members that were not allocated.
void FreeBlock(void *block, uint32_t line)
{
    if (block != nullptr) {
        AudioMemFree(block, "rnn_init", line);
    }
}

// Also releases a half-built layer: CopyDense zeroes the struct first, so members it has not
// reached are null. The struct itself goes last because its pointers are read here.
void FreeDense(VadDenseCopy *layer)
{
    if (layer == nullptr) {
        return;
    }
    FreeBlock(layer->bias, __LINE__);
    FreeBlock(layer->rows, __LINE__);
    FreeBlock(layer->halfRows, __LINE__);
    FreeBlock(layer, __LINE__);
}

void FreeGru(VadGruCopy *layer)
{
    if (layer == nullptr) {
        return;
    }
    FreeBlock(layer->inputBias, __LINE__);
    FreeBlock(layer->recurrentBias, __LINE__);
    FreeBlock(layer->inputRows, __LINE__);
    FreeBlock(layer->recurrentRows, __LINE__);
    FreeBlock(layer->halfInputRows, __LINE__);
    FreeBlock(layer->halfRecurrentRows, __LINE__);
    FreeBlock(layer, __LINE__);
}

// Transposes a (inputs x columns) matrix into columns rows of inputs.
void Transpose(const float *source, int inputs, int columns, float *rows)
{
    // With inputs 2 and columns 3, source {1, 2, 3, 4, 5, 6} becomes {1, 4, 2, 5, 3, 6}: row c
    // gathers the weights that feed output c.
    for (int c = 0; c < columns; ++c) {
        for (int j = 0; j < inputs; ++j) {
            rows[static_cast<size_t>(c) * inputs + j] = source[static_cast<size_t>(j) * columns + c];
        }
    }
}

// Whether the copy may hold this (inputs x columns) matrix as halves: every weight is one.
bool AsHalves(const float *source, int inputs, int columns)
{
    if (!VadHalfRowsAllowed()) {
        return false;
    }
    const size_t count = static_cast<size_t>(inputs) * columns;
    uint16_t half = 0;
    for (size_t i = 0; i < count; ++i) {
        // One weight that does not convert exactly keeps the whole matrix in floats, so choosing
        // halves loses no precision in the weights. The converted value is dropped here;
        // TransposeHalves converts again.
        if (!VadFloatToHalfExact(source[i], &half)) {
            return false;
        }
    }
    return true;
}

// Transposes as Transpose does, into halves (every weight is one: AsHalves).
void TransposeHalves(const float *source, int inputs, int columns, uint16_t *rows)
{
    for (int c = 0; c < columns; ++c) {
        for (int j = 0; j < inputs; ++j) {
            uint16_t *to = &rows[static_cast<size_t>(c) * inputs + j];
            (void)VadFloatToHalfExact(source[static_cast<size_t>(j) * columns + c], to);
        }
    }
}

// One matrix of a copy: allocated and transposed as halves or as floats. False when memory is short.
bool CopyRows(const float *source, int inputs, int columns, float **rows, uint16_t **halfRows, uint32_t line)
{
    const size_t count = static_cast<size_t>(inputs) * columns;
    // Sets just one of the two pointers; the other keeps the null from the caller's memset, and
    // MatVec chooses the format by that.
    if (AsHalves(source, inputs, columns)) {
        *halfRows = AllocHalves(count, line);
        if (*halfRows == nullptr) {
            return false;
        }
        TransposeHalves(source, inputs, columns, *halfRows);
        return true;
    }
    *rows = AllocFloats(count, line);
    if (*rows == nullptr) {
        return false;
    }
    Transpose(source, inputs, columns, *rows);
    return true;
}

// Multiplies count rows of n weights by x, giving count values in out. A non-null halfRows decides
// the format, since rows is null in that case.
void MatVec(const float *rows, const uint16_t *halfRows, const float *x, int n, int count, float *out)
{
    if (halfRows != nullptr) {
        VadMatVecHalf(halfRows, x, n, count, out);
    } else {
        VadMatVec(rows, x, n, count, out);
    }
}

// The output pointer stays null unless the whole layer was copied, so the model can be destroyed
// after any result.
int CopyDense(const VadDenseLayer *source, VadDenseCopy **out)
{
    *out = nullptr;
    if (source == nullptr || source->bias == nullptr || source->weights == nullptr) {
        return kCopyNull;
    }
    if (source->inputs <= 0 || source->neurons <= 0) {
        return kCopyFailed;
    }
    auto *layer = static_cast<VadDenseCopy *>(VadAlloc(sizeof(VadDenseCopy), "rnn_init", __LINE__));
    if (layer == nullptr) {
        return kCopyNoMemory;
    }
    // Must come before the first member allocation: FreeDense reads every pointer if a later one
    // fails.
    std::memset(layer, 0, sizeof(*layer));
    layer->bias = AllocFloats(static_cast<size_t>(source->neurons), __LINE__);
    if (layer->bias == nullptr ||
        !CopyRows(source->weights, source->inputs, source->neurons, &layer->rows, &layer->halfRows, __LINE__)) {
        FreeDense(layer);
        return kCopyNoMemory;
    }
    std::memcpy(layer->bias, source->bias, sizeof(float) * source->neurons);
    layer->inputs = source->inputs;
    layer->neurons = source->neurons;
    layer->activation = source->activation;
    *out = layer;
    return kCopyOk;
}

int CopyGru(const VadGruLayer *source, VadGruCopy **out)
{
    *out = nullptr;
    if (source == nullptr || source->inputBias == nullptr || source->recurrentBias == nullptr ||
        source->inputWeights == nullptr || source->recurrentWeights == nullptr) {
        return kCopyNull;
    }
    if (source->inputs <= 0 || source->neurons <= 0) {
        return kCopyFailed;
    }
    auto *layer = static_cast<VadGruCopy *>(VadAlloc(sizeof(VadGruCopy), "rnn_init", __LINE__));
    if (layer == nullptr) {
        return kCopyNoMemory;
    }
    std::memset(layer, 0, sizeof(*layer));
    // Biases and matrix rows hold three blocks of n values each: reset from 0, update from n,
    // candidate from 2n, the offsets GruStep uses. With 4 neurons that is 12 rows, the candidate's
    // being 8 to 11.
    const size_t gates = 3u * static_cast<size_t>(source->neurons);
    layer->inputBias = AllocFloats(gates, __LINE__);
    layer->recurrentBias = AllocFloats(gates, __LINE__);
    // The chain stops at the first failure, and FreeGru then releases whatever was allocated
    // before it.
    if (layer->inputBias == nullptr || layer->recurrentBias == nullptr ||
        !CopyRows(source->inputWeights, source->inputs, static_cast<int>(gates), &layer->inputRows,
                  &layer->halfInputRows, __LINE__) ||
        !CopyRows(source->recurrentWeights, source->neurons, static_cast<int>(gates), &layer->recurrentRows,
                  &layer->halfRecurrentRows, __LINE__)) {
        FreeGru(layer);
        return kCopyNoMemory;
    }
    std::memcpy(layer->inputBias, source->inputBias, sizeof(float) * gates);
    std::memcpy(layer->recurrentBias, source->recurrentBias, sizeof(float) * gates);
    layer->inputs = source->inputs;
    layer->neurons = source->neurons;
    layer->activation = source->activation;
    *out = layer;
    return kCopyOk;
}

// Works in place. A value that is neither sigmoid nor relu falls to tanh, so an unknown activation
// raises no error.
void ActivateN(int activation, float *v, int n)
{
    switch (activation) {
    case kVadActSigmoid:
        VadSigmoidN(v, n);
        break;
    case kVadActRelu:
        for (int i = 0; i < n; ++i) {
            v[i] = v[i] > 0.0f ? v[i] : 0.0f;
        }
        break;
    default:
        VadTanhN(v, n);
        break;
    }
}

// The product is written to out first, then the bias is added and the activation applied over the
// sum.
void DenseStep(const VadDenseCopy *layer, const float *x, float *out)
{
    MatVec(layer->rows, layer->halfRows, x, layer->inputs, layer->neurons, out);
    for (int i = 0; i < layer->neurons; ++i) {
        out[i] = layer->bias[i] + out[i];
    }
    ActivateN(layer->activation, out, layer->neurons);
}

// Every gate reads the old state; the new state replaces it once the layer is done.
void GruStep(const VadGruCopy *layer, const float *x, float *state)
{
    const int n = layer->neurons;
    const int in = layer->inputs;
    // Sized by the constant, not by the layer: a larger n would overrun the stack. ShapesFit
    // guarantees n equals kVadGruSize.
    float fromInput[3 * kVadGruSize];
    float fromState[3 * kVadGruSize];
    MatVec(layer->inputRows, layer->halfInputRows, x, in, 3 * n, fromInput);
    // Taken once from the old state and shared by all three gates. This works because reset scales
    // the finished product below rather than the state going into it.
    MatVec(layer->recurrentRows, layer->halfRecurrentRows, state, n, 3 * n, fromState);
    float reset[kVadGruSize];
    float update[kVadGruSize];
    float candidate[kVadGruSize];
    for (int i = 0; i < n; ++i) {
        reset[i] = layer->inputBias[i] + layer->recurrentBias[i] + fromInput[i] + fromState[i];
        update[i] = layer->inputBias[n + i] + layer->recurrentBias[n + i] + fromInput[n + i] + fromState[n + i];
    }
    VadSigmoidN(reset, n);
    VadSigmoidN(update, n);
    for (int i = 0; i < n; ++i) {
        const int h = 2 * n + i;
        const float recurrent = fromState[h] + layer->recurrentBias[h];
        // Reset covers the recurrent product and the recurrent bias, but not the input part.
        // Moving the recurrent bias outside the bracket would change the result for the same
        // weights.
        candidate[i] = layer->inputBias[h] + fromInput[h] + reset[i] * recurrent;
    }
    ActivateN(layer->activation, candidate, n);
    for (int i = 0; i < n; ++i) {
        // An update of 1 keeps the old value and 0 takes the candidate: 0.25 with state 0.8 and
        // candidate 0.4 gives 0.2 + 0.3 = 0.5. Writing in place is fine because fromState was
        // computed earlier.
        state[i] = update[i] * state[i] + (1.0f - update[i]) * candidate[i];
    }
}

// The run functions use fixed stack buffers, so each size must match its constant exactly. The
// pointer tests come first because the size tests read through them; bias and weight pointers are
// checked later by the copy functions.
bool ShapesFit(const VadModel *model)
{
    return model->inputDense != nullptr && model->vadGru1 != nullptr && model->vadGru2 != nullptr &&
           model->vadOutput != nullptr && model->conv != nullptr && model->inputDense->inputs == kVadBins &&
           model->inputDense->neurons == kVadDenseSize && model->vadGru1->inputs == kVadDenseSize &&
           model->vadGru1->neurons == kVadGruSize && model->vadGru2->inputs == kVadGruSize &&
           model->vadGru2->neurons == kVadGruSize &&
           model->vadOutput->inputs == kVadConvChannels * kVadConvPositions &&
           model->vadOutput->neurons == kVadOutputs;
}

void ReportMissing(const char *item)
{
    AudmLog(0, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", "RnnoiseInit", item);
}

} // namespace

// Null restores the default. Only later allocations are affected.
void VadSetAllocator(VadAllocFunc alloc)
{
    g_alloc = alloc != nullptr ? alloc : AudioMemAlign;
}

void *VadAlloc(size_t size, const char *file, uint32_t line)
{
    return g_alloc(8u, size, file, line);
}

// Accepts null and any state VadRnnCreate left unfinished. The layers go before the model and the
// model before the state, since each is reached through the next.
void VadRnnDestroy(VadRnnState *state)
{
    if (state == nullptr) {
        return;
    }
    if (state->model != nullptr) {
        FreeDense(state->model->inputDense);
        FreeGru(state->model->vadGru1);
        FreeGru(state->model->vadGru2);
        FreeDense(state->model->vadOutput);
        FreeBlock(state->model, __LINE__);
    }
    FreeBlock(state->vadGruState1, __LINE__);
    FreeBlock(state->vadGruState2, __LINE__);
    FreeBlock(state->prevFeat, __LINE__);
    FreeBlock(state, __LINE__);
}

VadRnnState *VadRnnCreate(const VadModel *source)
{
    if (source == nullptr || !ShapesFit(source)) {
        return nullptr;
    }
    auto *st = static_cast<VadRnnState *>(VadAlloc(sizeof(VadRnnState), "rnn_init", __LINE__));
    if (st == nullptr) {
        return nullptr;
    }
    // From here on any failure can call VadRnnDestroy, which relies on unset members being null;
    // the model is zeroed below for the same reason.
    std::memset(st, 0, sizeof(*st));
    st->model = static_cast<VadModelCopy *>(VadAlloc(sizeof(VadModelCopy), "rnn_init", __LINE__));
    if (st->model == nullptr) {
        ReportMissing("st->rnn.model");
        VadRnnDestroy(st);
        return nullptr;
    }
    std::memset(st->model, 0, sizeof(*st->model));
    VadModelCopy *m = st->model;
    m->inputDenseSize = source->inputDenseSize;
    m->gru1Size = source->gru1Size;
    m->gru2Size = source->gru2Size;
    m->outputSize = source->outputSize;
    // Held by value inside the model block, so VadRnnDestroy has no separate block to free for it.
    m->conv = *source->conv;
    struct Step {
        const char *item;
        int result;
    };
    // All four copies run before the first result is looked at. A failed one leaves its member
    // null and the others stay complete, so one VadRnnDestroy cleans up every mix of results.
    const Step steps[] = {
        {"st->rnn.model->inputDense", CopyDense(source->inputDense, &m->inputDense)},
        {"st->rnn.model->vadOutput", CopyDense(source->vadOutput, &m->vadOutput)},
        {"st->rnn.model->vadGru1", CopyGru(source->vadGru1, &m->vadGru1)},
        {"st->rnn.model->vadGru2", CopyGru(source->vadGru2, &m->vadGru2)},
    };
    for (const Step &step : steps) {
        if (step.result != kCopyOk) {
            ReportMissing(step.item);
            VadRnnDestroy(st);
            return nullptr;
        }
    }
    st->vadGruState1 = AllocFloats(kVadGruSize, __LINE__);
    if (st->vadGruState1 == nullptr) {
        ReportMissing("st->rnn.vadGruState1");
        VadRnnDestroy(st);
        return nullptr;
    }
    st->vadGruState2 = AllocFloats(kVadGruSize, __LINE__);
    if (st->vadGruState2 == nullptr) {
        ReportMissing("st->rnn.vadGruState2");
        VadRnnDestroy(st);
        return nullptr;
    }
    st->prevFeat = AllocFloats(kVadGruSize, __LINE__);
    if (st->prevFeat == nullptr) {
        ReportMissing("st->rnn.prevFeat");
        VadRnnDestroy(st);
        return nullptr;
    }
    // Zero states make the first frame see an empty past, both in the GRU layers and in the
    // convolution's previous frame.
    std::memset(st->vadGruState1, 0, sizeof(float) * kVadGruSize);
    std::memset(st->vadGruState2, 0, sizeof(float) * kVadGruSize);
    std::memset(st->prevFeat, 0, sizeof(float) * kVadGruSize);
    return st;
}

// Takes kVadBins magnitudes and writes kVadOutputs values. The state must be a non-null result of
// VadRnnCreate; nothing is checked here.
void VadRnnRun(VadRnnState *st, const float *magnitudes, float *outputs)
{
    const VadModelCopy *m = st->model;
    float dense[kVadDenseSize];
    DenseStep(m->inputDense, magnitudes, dense);
    GruStep(m->vadGru1, dense, st->vadGruState1);
    // Reads the first layer's state after its update for this frame, so the two calls cannot be
    // swapped.
    GruStep(m->vadGru2, st->vadGruState1, st->vadGruState2);

    const float *prev = st->prevFeat;
    const float *cur = st->vadGruState2;
    const VadConvLayer &cv = m->conv;
    float flat[kVadConvChannels * kVadConvPositions];
    for (int k = 0; k < kVadConvPositions; ++k) {
        for (int c = 0; c < kVadConvChannels; ++c) {
            float sum = 0.0f;
            for (int j = 0; j < kVadConvTaps; ++j) {
                // Windows start every second feature: position 1 covers features 2 to 2 +
                // kVadConvTaps - 1, with weights a on the previous frame and b on the current one.
                // The last window must end inside kVadGruSize.
                sum += cv.a[c][j] * prev[2 * k + j] + cv.b[c][j] * cur[2 * k + j];
            }
            const float y = cv.scale[c] * (sum + cv.bias[c]) + cv.offset[c];
            // Channels lie side by side within a position, the order the output layer's weights
            // expect. Negative values are cut to zero.
            flat[kVadConvChannels * k + c] = y > 0.0f ? y : 0.0f;
        }
    }
    // Must follow the loop, which still reads the previous frame through prev.
    std::memcpy(st->prevFeat, cur, sizeof(float) * kVadGruSize);
    DenseStep(m->vadOutput, flat, outputs);
}

// Each call builds a separate state from the built-in model, or returns null on failure.
// VadRnnDestroy releases it.
extern "C" void *RnnoiseInit(void)
{
    return VadRnnCreate(&g_vadModel);
}
