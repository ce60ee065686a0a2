// The recurrent voice-activity network: layer records of the compiled model, the network state,
// the front-end state and the activation approximations shared by the engine and its tests.
#ifndef VAD_INTERNAL_H
#define VAD_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "vad_api.h"

constexpr int kVadActTanh = 0;
constexpr int kVadActSigmoid = 1;
constexpr int kVadActRelu = 2;

constexpr int kVadBins = 257;
constexpr int kVadDenseSize = 128;
constexpr int kVadGruSize = 128;
constexpr int kVadConvPositions = 63;
constexpr int kVadConvChannels = 2;
constexpr int kVadConvTaps = 3;
constexpr int kVadOutputs = 4;
constexpr int kVadFft = 512;
constexpr int kVadWindowLen = 400;
constexpr int kVadTanhTable = 201;

// A dense layer: out_i = act(bias_i + sum_j weights[j * neurons + i] * x_j).
struct VadDenseLayer {
    const float *bias;
    const float *weights; // inputs x neurons
    int32_t inputs;
    int32_t neurons;
    int32_t activation;
};

// A GRU layer. Gate blocks are stored reset, update, candidate: bias[g * neurons + i],
// inputWeights[j * 3 * neurons + g * neurons + i], recurrentWeights likewise over the state.
struct VadGruLayer {
    const float *inputBias;
    const float *recurrentBias;
    const float *inputWeights;
    const float *recurrentWeights;
    int32_t inputs;
    int32_t neurons;
    int32_t activation;
};

// The frame convolution over the second GRU's previous (a) and current (b) outputs, with its
// bias and the folded normalisation scale and offset per channel.
struct VadConvLayer {
    float a[kVadConvChannels][kVadConvTaps];
    float b[kVadConvChannels][kVadConvTaps];
    float bias[kVadConvChannels];
    float scale[kVadConvChannels];
    float offset[kVadConvChannels];
};

struct VadModel {
    int32_t inputDenseSize;
    const VadDenseLayer *inputDense;
    int32_t gru1Size;
    const VadGruLayer *vadGru1;
    int32_t gru2Size;
    const VadGruLayer *vadGru2;
    int32_t outputSize;
    const VadDenseLayer *vadOutput;
    const VadConvLayer *conv;
};

// The compiled-in model (generated tables).
extern const VadModel g_vadModel;

// A private copy of a dense layer, weights stored one row per output neuron: as halves when
// every weight is one and the half kernel runs here (rows null), else as floats (halfRows null).
struct VadDenseCopy {
    float *bias;
    float *rows; // neurons x inputs
    int32_t inputs;
    int32_t neurons;
    int32_t activation;
    uint16_t *halfRows; // neurons x inputs
};

// A private copy of a GRU layer: one row per gate and neuron (gate-major, then neuron); each
// matrix as halves or as floats, as a dense layer's.
struct VadGruCopy {
    float *inputBias;
    float *recurrentBias;
    float *inputRows;     // 3 * neurons rows of inputs
    float *recurrentRows; // 3 * neurons rows of neurons
    int32_t inputs;
    int32_t neurons;
    int32_t activation;
    uint16_t *halfInputRows;
    uint16_t *halfRecurrentRows;
};

struct VadModelCopy {
    int32_t inputDenseSize;
    VadDenseCopy *inputDense;
    int32_t gru1Size;
    VadGruCopy *vadGru1;
    int32_t gru2Size;
    VadGruCopy *vadGru2;
    int32_t outputSize;
    VadDenseCopy *vadOutput;
    VadConvLayer conv;
};

struct VadRnnState {
    VadModelCopy *model;
    float *vadGruState1;
    float *vadGruState2;
    float *prevFeat;
};

struct VadFrontState {
    int32_t sampleRate;
    int32_t frameSize;
    float history[1024];
    float magnitudes[kVadBins];
    int32_t windowLen;
    float windowed[kVadFft];
    float spectrum[kVadFft + 2];
};

struct VadHandle {
    VadFrontState *front;
    VadRnnState *rnn;
};

// The activation approximations.
float VadTanh(float x);
// VadTanh and VadSigmoid over n values in place, with the same results.
void VadTanhN(float *v, int n);
void VadSigmoidN(float *v, int n);
// The products of `count` contiguous weight rows of n floats with the input x, into out.
void VadMatVec(const float *rows, const float *x, int n, int count, float *out);
// The same over rows of half-precision weights: the same bits as VadMatVec on the rows widened
// to floats.
void VadMatVecHalf(const uint16_t *rows, const float *x, int n, int count, float *out);
// Whether the half kernel runs on this processor; whether copies may take halves (tests switch
// them off to compare against float rows).
bool VadHalfRowsFast();
bool VadHalfRowsAllowed();
void VadAllowHalfRows(bool allow);
float VadHalfToFloat(uint16_t half);
// The half holding exactly v, or false when there is none.
bool VadFloatToHalfExact(float v, uint16_t *half);
float VadSigmoid(float x);
float VadTanhTableEntry(int index);

// A network state built from any model of the compiled model's shapes (tests use it with other
// weights); RnnoiseInit builds it from the compiled model. Null on failure.
VadRnnState *VadRnnCreate(const VadModel *model);
void VadRnnDestroy(VadRnnState *state);
// One network step on 257 magnitudes.
void VadRnnRun(VadRnnState *state, const float *magnitudes, float *outputs);

// Frees a detector made by VadInit (the engine keeps its detectors for the process's life).
void VadRelease(void *handle);
void VsdDestroy(void *detector);

// The detector's allocator, replaceable by tests to exhaust memory at a chosen call.
typedef void *(*VadAllocFunc)(size_t alignment, size_t size, const char *file, uint32_t line);
void VadSetAllocator(VadAllocFunc alloc);
void *VadAlloc(size_t size, const char *file, uint32_t line);

#endif // VAD_INTERNAL_H
