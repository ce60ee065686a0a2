// Runs the engine's voice-activity network for the NumPy reference: writes the compiled weights,
// or runs frames (spectra or PCM) through a detector with given or compiled weights.
//   vad_forward_dump model <out>
//   vad_forward_dump spectrum|pcm <weights file|compiled> <frames in> <outputs out>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vad_internal.h"

namespace {

// Moves the detector's weights between the compiled model, a raw float file and a running
// detector. A FlatModel owns every weight array, and both FromCompiled and FromFile fill one and
// link its layer structs to that storage. The model command writes the arrays straight out. The
// other modes put a network built from them into a freshly initialised detector, run the input
// through it frame by frame and save its outputs as raw floats.
constexpr size_t kGruWeights = 3u * kVadGruSize;

// The layer structs hold raw pointers into this object's own vectors and members, so a copy made
// after Link would still point at the original.
struct FlatModel {
    std::vector<float> inB, inW, g1ib, g1rb, g1iw, g1rw, g2ib, g2rb, g2iw, g2rw, outB, outW;
    VadConvLayer conv{};
    VadDenseLayer inDense{}, outDense{};
    VadGruLayer gru1{}, gru2{};
    VadModel model{};

    // This order is the weight file's layout, with the convolution floats after it. FromFile and
    // Write both follow it, so reordering it makes existing files load into the wrong arrays
    // without an error.
    std::vector<std::vector<float> *> Arrays()
    {
        return {&inB, &inW, &g1ib, &g1rb, &g1iw, &g1rw, &g2ib, &g2rb, &g2iw, &g2rw, &outB, &outW};
    }
    void Size()
    {
        inB.resize(kVadDenseSize);
        inW.resize(static_cast<size_t>(kVadBins) * kVadDenseSize);
        for (auto *v : {&g1ib, &g1rb, &g2ib, &g2rb}) v->resize(kGruWeights);
        // One size serves both GRUs' input matrices, which holds only while kVadDenseSize, the
        // input count Link gives gru1, equals kVadGruSize.
        for (auto *v : {&g1iw, &g1rw, &g2iw, &g2rw}) v->resize(kGruWeights * kVadGruSize);
        outB.resize(kVadOutputs);
        outW.resize(static_cast<size_t>(kVadConvChannels) * kVadConvPositions * kVadOutputs);
    }
    // Must follow Size, since a later resize could move the storage and leave these pointers
    // dangling.
    void Link()
    {
        inDense = {inB.data(), inW.data(), kVadBins, kVadDenseSize, kVadActTanh};
        gru1 = {g1ib.data(), g1rb.data(), g1iw.data(), g1rw.data(), kVadDenseSize, kVadGruSize, kVadActTanh};
        gru2 = {g2ib.data(), g2rb.data(), g2iw.data(), g2rw.data(), kVadGruSize, kVadGruSize, kVadActTanh};
        outDense = {outB.data(), outW.data(), kVadConvChannels * kVadConvPositions, kVadOutputs, kVadActSigmoid};
        model = {kVadDenseSize, &inDense, kVadGruSize, &gru1, kVadGruSize, &gru2, kVadOutputs, &outDense, &conv};
    }
    float *ConvFloats() { return &conv.a[0][0]; }
};
static_assert(sizeof(VadConvLayer) == 18 * sizeof(float), "the convolution constants are 18 floats");

// The destination's size sets how much is read, so Size has to run first and src must hold at
// least that many floats.
void CopyIn(std::vector<float> &dst, const float *src)
{
    std::memcpy(dst.data(), src, dst.size() * sizeof(float));
}

void FromCompiled(FlatModel &f)
{
    const VadModel &m = g_vadModel;
    f.Size();
    CopyIn(f.inB, m.inputDense->bias);
    CopyIn(f.inW, m.inputDense->weights);
    CopyIn(f.g1ib, m.vadGru1->inputBias);
    CopyIn(f.g1rb, m.vadGru1->recurrentBias);
    CopyIn(f.g1iw, m.vadGru1->inputWeights);
    CopyIn(f.g1rw, m.vadGru1->recurrentWeights);
    CopyIn(f.g2ib, m.vadGru2->inputBias);
    CopyIn(f.g2rb, m.vadGru2->recurrentBias);
    CopyIn(f.g2iw, m.vadGru2->inputWeights);
    CopyIn(f.g2rw, m.vadGru2->recurrentWeights);
    CopyIn(f.outB, m.vadOutput->bias);
    CopyIn(f.outW, m.vadOutput->weights);
    f.conv = *m.conv;
    f.Link();
}

bool FromFile(FlatModel &f, const char *path)
{
    f.Size();
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr) return false;
    bool ok = true;
    // After the first short read, ok stays false and the remaining reads are skipped.
    for (auto *v : f.Arrays()) ok = ok && std::fread(v->data(), sizeof(float), v->size(), in) == v->size();
    ok = ok && std::fread(f.ConvFloats(), sizeof(float), 18, in) == 18;
    std::fclose(in);
    f.Link();
    return ok;
}

bool Write(FlatModel &f, const char *path)
{
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    for (auto *v : f.Arrays()) std::fwrite(v->data(), sizeof(float), v->size(), out);
    std::fwrite(f.ConvFloats(), sizeof(float), 18, out);
    return std::fclose(out) == 0;
}

// A file that can't be opened gives an empty vector, just as an empty file does, and a partial
// element at the end is dropped.
template <typename T> std::vector<T> ReadAll(const char *path)
{
    std::vector<T> data;
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr) return data;
    T v;
    while (std::fread(&v, sizeof(T), 1, in) == 1) data.push_back(v);
    std::fclose(in);
    return data;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "model") {
        FlatModel f;
        FromCompiled(f);
        return Write(f, argv[2]) ? 0 : 1;
    }
    // Wrong usage exits with 2, failures later on with 1.
    if (argc != 5) return 2;
    const std::string mode = argv[1];
    FlatModel f;
    if (std::string(argv[2]) == "compiled") {
        FromCompiled(f);
    } else if (!FromFile(f, argv[2])) {
        return 1;
    }
    void *handle = nullptr;
    if (VadInit(&handle) != VAD_OK) return 1;
    auto *vad = static_cast<VadHandle *>(handle);
    // Only the network is replaced; the front end that VadInit set up stays in use.
    VadRnnDestroy(vad->rnn);
    vad->rnn = VadRnnCreate(&f.model);
    if (vad->rnn == nullptr) return 1;
    std::vector<float> outputs;
    float o[VAD_OUTPUT_NUM];
    if (mode == "spectrum") {
        const auto spectra = ReadAll<float>(argv[3]);
        for (size_t at = 0; at + 2 * kVadBins <= spectra.size(); at += 2 * kVadBins) {
            VadUpdateSpectrum(handle, spectra.data() + at, VAD_SPECTRUM_BINS, o);
            outputs.insert(outputs.end(), o, o + VAD_OUTPUT_NUM);
        }
    } else {
        const auto pcm = ReadAll<int16_t>(argv[3]);
        // Frames go in order through one handle because the recurrent state carries over. An
        // incomplete last frame is left out: with 256-sample frames, 600 samples give two frames
        // and 88 go unused.
        for (size_t at = 0; at + VAD_FRAME_SIZE <= pcm.size(); at += VAD_FRAME_SIZE) {
            VadProcess(pcm.data() + at, VAD_FRAME_SIZE, handle, o);
            outputs.insert(outputs.end(), o, o + VAD_OUTPUT_NUM);
        }
    }
    VadRelease(handle);
    FILE *out = std::fopen(argv[4], "wb");
    if (out == nullptr) return 1;
    std::fwrite(outputs.data(), sizeof(float), outputs.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
