// Forwarders to the outside voice-processing library, one per entry point, each bearing the
// entry point's name. The library is opened on the first call of any forwarder and never
// closed; each entry point is resolved on its own forwarder's first call. Neither is retried:
// an absent library or entry point stays absent for the life of the process, and the forwarder
// then gives its fixed fallback result. Nothing is logged here; callers log what they see.
//
// The forwarders are hidden: the engine exports only its own interface, so a library loaded
// into a process that holds the engine RTLD_GLOBAL cannot bind its internal calls to them.
// Entry points are looked up on the library's own handle, never in the global scope.
#include "apa_d_api.h"

#include <mutex>

#include "vyra_os_file.h"

#define APA_D_HIDDEN __attribute__((visibility("hidden")))

namespace {

std::once_flag g_libOnce;
void *g_lib = nullptr;

// One caller opens; concurrent first callers wait for it and then see its result.
void *ApaLibrary()
{
    std::call_once(g_libOnce, [] { g_lib = OsDLibraryOpen(APA_D_LIBRARY_FILE); });
    return g_lib;
}

template <typename Fn>
struct ApaEntry {
    std::once_flag once;
    Fn fn = nullptr;
};

template <typename Fn>
Fn Bind(ApaEntry<Fn> &entry, const char *name)
{
    std::call_once(entry.once, [&entry, name] {
        void *lib = ApaLibrary();
        entry.fn = lib == nullptr ? nullptr : reinterpret_cast<Fn>(OsDLibrarySym(lib, name));
    });
    return entry.fn;
}

}  // namespace

// A forwarder with a result: FALLBACK when the entry point is absent.
#define APA_FORWARD(ret, name, FALLBACK, params, args)                          \
    extern "C" APA_D_HIDDEN ret name params                                     \
    {                                                                           \
        static ApaEntry<decltype(&name)> entry;                                 \
        decltype(&name) fn = Bind(entry, #name);                                \
        if (fn == nullptr) {                                                    \
            return FALLBACK;                                                    \
        }                                                                       \
        return fn args;                                                         \
    }
// A forwarder without a result: nothing happens when the entry point is absent.
#define APA_FORWARD_VOID(name, params, args)                                    \
    extern "C" APA_D_HIDDEN void name params                                    \
    {                                                                           \
        static ApaEntry<decltype(&name)> entry;                                 \
        decltype(&name) fn = Bind(entry, #name);                                \
        if (fn != nullptr) {                                                    \
            fn args;                                                            \
        }                                                                       \
    }

#define CREATE APA_D_FALLBACK_CREATE
#define FAIL APA_D_FALLBACK_FAIL

// 3A operations.
APA_FORWARD(int32_t, ApaComInit, FAIL,
            (ApaLogFunc log, ApaMallocFunc alloc, ApaFreeFunc release, ApaSetupFunc setup,
             const char *const *modelFiles),
            (log, alloc, release, setup, modelFiles))
APA_FORWARD_VOID(ApaStatusReset, (struct AudApaParamRecord * record), (record))
APA_FORWARD_VOID(ApaRegXpuCallBack, (ApaXpuFunc callback), (callback))
APA_FORWARD(uint32_t, ApaPreCreate, CREATE, (uint32_t echoChannels, uint32_t refNum, ApaOutDataFunc output),
            (echoChannels, refNum, output))
APA_FORWARD(int32_t, ApaPreControl, FAIL, (uint32_t handle, uint32_t cmd, struct AudApaParamRecord *record),
            (handle, cmd, record))
APA_FORWARD(int32_t, ApaPreProcessLen, FAIL,
            (uint32_t handle, float *frame, uint32_t samples, uint32_t slots, void *chnCtx),
            (handle, frame, samples, slots, chnCtx))
APA_FORWARD(int32_t, ApaThreadPreProcess, FAIL, (uint32_t handle, void *data, uint32_t blocks, void *chnCtx),
            (handle, data, blocks, chnCtx))
APA_FORWARD(int32_t, ApaPreProcess, FAIL, (uint32_t handle, void *buffer, uint32_t length, uint32_t flags),
            (handle, buffer, length, flags))
APA_FORWARD(int32_t, ApaPreDel, FAIL, (uint32_t handle), (handle))
APA_FORWARD(int32_t, ApaGetVersion, FAIL, (const char **versions), (versions))
APA_FORWARD_VOID(ApaComDebugLogOpen, (const char *rootDir), (rootDir))
APA_FORWARD_VOID(ApaComDebugLogClose, (void), ())
APA_FORWARD(uint32_t, ApaComDebugLogValid, 0u, (void), ())

// The dump-logging entry points: the library formats the file name from a va_list pointer.
namespace {
ApaEntry<ApaComDebugLogInt16ApFn> g_logInt16;
ApaEntry<ApaComDebugLogFloatApFn> g_logFloat;

template <typename Sample, typename Fn>
void ForwardDump(ApaEntry<Fn> &entry, const char *name, const Sample *samples, uint32_t count, const char *format,
                 va_list *args)
{
    Fn fn = Bind(entry, name);
    if (fn != nullptr) {
        fn(samples, count, format, args);
    }
}
}  // namespace

extern "C" APA_D_HIDDEN void ApaComDebugLogInt16Ap(const int16_t *samples, uint32_t count, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    ForwardDump(g_logInt16, "ApaComDebugLogInt16Ap", samples, count, format, &ap);
    va_end(ap);
}

extern "C" APA_D_HIDDEN void ApaComDebugLogFloatAp(const float *samples, uint32_t count, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    ForwardDump(g_logFloat, "ApaComDebugLogFloatAp", samples, count, format, &ap);
    va_end(ap);
}

// High-pass filter, frequency shift, auxiliary input, sample-rate detector.
APA_FORWARD(uint32_t, HpCreate, CREATE, (uint32_t mode), (mode))
APA_FORWARD(int32_t, HpProc, FAIL, (uint32_t handle, const float *input, float *output, uint32_t count),
            (handle, input, output, count))
APA_FORWARD_VOID(HpDel, (uint32_t handle), (handle))
APA_FORWARD(uint32_t, FsShifCreate, CREATE, (void), ())
APA_FORWARD_VOID(FsShifProcess, (uint32_t handle, float shift, float *samples), (handle, shift, samples))
APA_FORWARD_VOID(FsShifDel, (uint32_t handle), (handle))
APA_FORWARD(uint32_t, AuxCreate, CREATE, (uint32_t one, uint32_t mode), (one, mode))
APA_FORWARD(int32_t, AuxControl, FAIL, (uint32_t handle, uint32_t cmd, const uint32_t *setting),
            (handle, cmd, setting))
APA_FORWARD(int32_t, AuxProcess, FAIL,
            (uint32_t handle, const void *input, uint32_t one, void *output, float *level),
            (handle, input, one, output, level))
APA_FORWARD(int32_t, AuxDel, FAIL, (uint32_t handle), (handle))
APA_FORWARD(uint32_t, CreateDetectFs, CREATE, (void), ())
APA_FORWARD(float, DetectFsProcess, APA_D_FALLBACK_DETECT_FS, (uint32_t handle, const void *block, void *result),
            (handle, block, result))
APA_FORWARD_VOID(DelDetectFs, (uint32_t handle), (handle))

// Multi-channel enhancer, sound pick-up zones, beamformer.
APA_FORWARD(uint32_t, McseCreate, CREATE,
            (const char *mode, const char *drbMode, const char *resModel, uint32_t inLen, uint32_t outLen),
            (mode, drbMode, resModel, inLen, outLen))
APA_FORWARD(int32_t, McseControl, FAIL, (uint32_t handle, uint32_t cmd, void *setting), (handle, cmd, setting))
APA_FORWARD(int32_t, McseProcess, FAIL, (uint32_t handle, void *frame, void *out), (handle, frame, out))
APA_FORWARD(int32_t, McseSlaveProcess, FAIL, (uint32_t handle, void *frame, void *out), (handle, frame, out))
APA_FORWARD(uint32_t, CircleFenceCreate, CREATE,
            (const char *model1, const char *model2, const char *resModel, const char *bfName),
            (model1, model2, resModel, bfName))
APA_FORWARD(int32_t, CircleFenceControl, FAIL, (uint32_t handle, uint32_t cmd, void *result),
            (handle, cmd, result))
APA_FORWARD(int32_t, CircleFenceProcess, FAIL, (uint32_t handle, void *frame, void *out), (handle, frame, out))
APA_FORWARD(uint32_t, FenceTCreate, CREATE,
            (const char *model1, const char *model2, const char *resModel, const char *bfName),
            (model1, model2, resModel, bfName))
APA_FORWARD(int32_t, FenceTControl, FAIL, (uint32_t handle, uint32_t cmd, void *result), (handle, cmd, result))
APA_FORWARD(int32_t, FenceTProcess, FAIL, (uint32_t handle, void *frame, void *out), (handle, frame, out))
APA_FORWARD(uint32_t, BFCreate, CREATE, (uint32_t mics, uint32_t beams, uint32_t zero), (mics, beams, zero))
APA_FORWARD(int32_t, BFProcess, FAIL, (uint32_t handle, float *block, uint32_t mics), (handle, block, mics))

// Vector operations.
APA_FORWARD_VOID(ApaFloatMulA, (float *dst, float factor, const float *src, uint32_t count),
                 (dst, factor, src, count))
APA_FORWARD_VOID(ThreeBandAnalysis, (const float *input, float *bands, void *work, uint32_t length),
                 (input, bands, work, length))

// Entry points no engine code calls.
APA_FORWARD(int32_t, ApaComInitEx, FAIL,
            (ApaLogFunc log, ApaMallocFunc alloc, ApaFreeFunc release, ApaSetupFunc setup,
             const char *const *modelFiles, uint32_t flags),
            (log, alloc, release, setup, modelFiles, flags))
APA_FORWARD(int32_t, ApaComDeInit, FAIL, (void), ())
APA_FORWARD(int32_t, HpControl, FAIL, (uint32_t handle, uint32_t cmd, void *arg), (handle, cmd, arg))
APA_FORWARD(uint32_t, ApaFwCreate, CREATE, (void), ())
APA_FORWARD(int32_t, ApaFwDel, FAIL, (uint32_t handle), (handle))
APA_FORWARD(int32_t, ApaFwProcess, FAIL, (uint32_t handle, void *input, void *output), (handle, input, output))
APA_FORWARD(int32_t, ApaFwSetDeltaTs, FAIL, (uint32_t handle, uint32_t deltaTs), (handle, deltaTs))
APA_FORWARD(uint32_t, FsCreate, CREATE, (void), ())
APA_FORWARD_VOID(FsDel, (uint32_t handle), (handle))
APA_FORWARD(int32_t, FsProcess, FAIL, (uint32_t handle, float *samples, uint32_t count), (handle, samples, count))
APA_FORWARD(int32_t, DetectFsControl, FAIL, (uint32_t handle, uint32_t cmd, void *arg), (handle, cmd, arg))
APA_FORWARD(uint32_t, McseHandleCreate, CREATE, (void), ())
APA_FORWARD(int32_t, McseDel, FAIL, (uint32_t handle), (handle))
APA_FORWARD_VOID(FenceTDel, (uint32_t handle), (handle))
APA_FORWARD_VOID(CircleFenceDel, (uint32_t handle), (handle))
APA_FORWARD_VOID(BFDel, (uint32_t handle), (handle))
