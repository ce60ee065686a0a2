// The library's start-up, versions and the instance table: ids 1..kMaxInstances handed out in
// turn, so a deleted id is not handed out again at once; an id whose instance is gone is
// refused; a slot whose old instance is still held by a call in flight is not reused.
#define APA_D_LIBRARY 1
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "apa_d_api.h"
#include "apa_instance.h"

#define APA_EXPORT extern "C" __attribute__((visibility("default")))

namespace apa {
namespace {

std::mutex g_tableMu;
std::array<std::shared_ptr<Instance>, kMaxInstances> g_table;
std::array<std::weak_ptr<Instance>, kMaxInstances> g_held;
uint32_t g_next = 0;

std::shared_ptr<Instance> Find(uint32_t id)
{
    if (id == 0 || id > kMaxInstances) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_tableMu);
    return g_table[id - 1];
}

}  // namespace

Library &Lib()
{
    static Library lib;
    return lib;
}

void Log(uint32_t level, const char *format, ...)
{
    ApaLogFunc log = Lib().log;
    if (log == nullptr) {
        return;
    }
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    log(level, "apa", 0, "%s", text);
}

Locked::Locked(uint32_t id) : inst_(Find(id))
{
    if (inst_ == nullptr) {
        return;
    }
    lock_ = std::unique_lock<std::mutex>(inst_->mu);
    if (!inst_->alive) {
        lock_.unlock();
        inst_.reset();
    }
}

}  // namespace apa

using apa::Lib;
using apa::Locked;

APA_EXPORT int32_t ApaComInit(ApaLogFunc log, ApaMallocFunc alloc, ApaFreeFunc release, ApaSetupFunc setup,
                              const char *const *modelFiles)
{
    (void)setup;       // it makes the enhancer and fence instances, which this library has not
    (void)modelFiles;  // no model is loaded: the names are accepted and ignored
    apa::Library &lib = Lib();
    lib.log = log;
    lib.alloc = alloc;
    lib.release = release;
    lib.kind = apa::BackendFromEnvironment();
    return 0;
}

APA_EXPORT void ApaStatusReset(AudApaParamRecord *record)
{
    (void)record;
    std::array<std::shared_ptr<apa::Instance>, apa::kMaxInstances> all;
    {
        std::lock_guard<std::mutex> lock(apa::g_tableMu);
        all = apa::g_table;
    }
    for (auto &inst : all) {
        if (inst != nullptr) {
            std::lock_guard<std::mutex> lock(inst->mu);
            inst->status = apa::Status{};
        }
    }
}

APA_EXPORT void ApaRegXpuCallBack(ApaXpuFunc callback)
{
    (void)callback;  // everything runs on the caller's thread: no work is handed out
}

APA_EXPORT int32_t ApaGetVersion(const char **versions)
{
    if (versions == nullptr) {
        return 1;
    }
    versions[0] = "AEC 1.0";
    versions[1] = "ANS 1.0";
    versions[7] = "HP 1.0";
    versions[8] = "EQ 1.0";
    versions[9] = "NLP 1.0";
    versions[10] = apa::BackendVersion(Lib().kind);
    return 0;
}

APA_EXPORT uint32_t ApaPreCreate(uint32_t echoChannels, uint32_t refNum, ApaOutDataFunc output)
{
    if (echoChannels == 0 || echoChannels > apa::kMaxTracks || refNum == 0 || refNum > 2) {
        apa::Log(1, "ApaPreCreate: %u tracks, %u references refused", echoChannels, refNum);
        return 0;
    }
    auto inst = std::make_shared<apa::Instance>();
    inst->chans = echoChannels;
    inst->refs = refNum;
    inst->out = output;
    inst->kind = Lib().kind;
    inst->gain.fill(1.0f);
    inst->backend = apa::MakeBackend(inst->kind, echoChannels, refNum, inst->settings);
    if (inst->backend == nullptr) {
        apa::Log(1, "ApaPreCreate: back end %s cannot be made", apa::BackendVersion(inst->kind));
        return 0;
    }
    apa::ResetFifos(*inst);
    std::lock_guard<std::mutex> lock(apa::g_tableMu);
    for (uint32_t n = 0; n < apa::kMaxInstances; ++n) {
        uint32_t slot = (apa::g_next + n) % apa::kMaxInstances;
        if (apa::g_table[slot] == nullptr && apa::g_held[slot].expired()) {
            inst->id = slot + 1;
            apa::g_table[slot] = inst;
            apa::g_held[slot] = inst;
            apa::g_next = slot + 1;
            return inst->id;
        }
    }
    apa::Log(1, "ApaPreCreate: all %u instances in use", apa::kMaxInstances);
    return 0;
}

APA_EXPORT int32_t ApaPreDel(uint32_t handle)
{
    std::shared_ptr<apa::Instance> inst;
    {
        std::lock_guard<std::mutex> lock(apa::g_tableMu);
        if (handle == 0 || handle > apa::kMaxInstances || apa::g_table[handle - 1] == nullptr) {
            return 1;
        }
        inst.swap(apa::g_table[handle - 1]);
    }
    // A call in flight holds the instance; it finishes before the back end goes.
    std::lock_guard<std::mutex> lock(inst->mu);
    inst->alive = false;
    inst->backend.reset();
    return 0;
}

APA_EXPORT int32_t ApaPreControl(uint32_t handle, uint32_t cmd, AudApaParamRecord *record)
{
    Locked inst(handle);
    if (!inst) {
        return 1;
    }
    return apa::Control(*inst, cmd, record);
}

APA_EXPORT int32_t ApaPreProcessLen(uint32_t handle, float *frame, uint32_t samples, uint32_t slots, void *chnCtx)
{
    (void)chnCtx;
    Locked inst(handle);
    if (!inst || frame == nullptr) {
        return 1;
    }
    return apa::ProcessFrame(*inst, frame, samples, slots);
}

// The frequency-shift worker's replay: one frame in the 3A frame layout, taken at once.
APA_EXPORT int32_t ApaPreProcess(uint32_t handle, void *buffer, uint32_t length, uint32_t flags)
{
    (void)flags;
    Locked inst(handle);
    if (!inst || buffer == nullptr) {
        return 1;
    }
    return apa::ProcessFrame(*inst, static_cast<const float *>(buffer), length,
                             std::max(inst->chans, inst->refs));
}

namespace apa {

BackendSettings QuerySettings(uint32_t id)
{
    Locked inst(id);
    if (!inst) {
        return {};
    }
    return inst->backend->Query();
}

}  // namespace apa
