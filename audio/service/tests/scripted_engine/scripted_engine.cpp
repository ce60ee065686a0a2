// The scripted engine (see scripted_engine.h).
#include "scripted_engine.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#define SE_API extern "C" __attribute__((visibility("default")))

namespace {

struct State {
    std::mutex mu;
    ScriptedEngineScript script{};
    std::vector<ScriptedEngineCall> calls;
    int32_t readyChecks = 0;
    IAEEventCallback eventCb = nullptr;
    void *eventCtx = nullptr;
    IAELogCallback logCb = nullptr;
    void *logCtx = nullptr;
    uint32_t inits = 0;
    std::string resource;
};

State &S()
{
    static State *s = new State;
    return *s;
}

}  // namespace

SE_API void ScriptedEngineSetScript(const ScriptedEngineScript *script)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().script = *script;
    S().calls.clear();
    S().readyChecks = 0;
}

SE_API uint32_t ScriptedEngineCalls(ScriptedEngineCall *out, uint32_t max)
{
    std::lock_guard<std::mutex> lock(S().mu);
    uint32_t n = 0;
    for (; n < max && n < S().calls.size(); ++n) {
        out[n] = S().calls[n];
    }
    return static_cast<uint32_t>(S().calls.size());
}

SE_API void ScriptedEngineRaise(const IAEEvent *event)
{
    IAEEventCallback cb;
    void *ctx;
    {
        std::lock_guard<std::mutex> lock(S().mu);
        cb = S().eventCb;
        ctx = S().eventCtx;
    }
    if (cb != nullptr) {
        cb(event, ctx);
    }
}

SE_API int32_t ScriptedEngineLog(const char *category, uint32_t level, const char *text)
{
    IAELogCallback cb;
    void *ctx;
    {
        std::lock_guard<std::mutex> lock(S().mu);
        cb = S().logCb;
        ctx = S().logCtx;
    }
    return cb != nullptr ? cb(category, level, text, ctx) : 0;
}

SE_API uint32_t ScriptedEngineInits(void)
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().inits;
}

SE_API void VyraSetAudioResource(const char *dir)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().resource = dir != nullptr ? dir : "";
}

SE_API int VyraAudioInit(void)
{
    std::lock_guard<std::mutex> lock(S().mu);
    ++S().inits;
    return 0;
}

SE_API int32_t IAESubscribe(IAEEventCallback callback, void *context)
{
    std::lock_guard<std::mutex> lock(S().mu);
    if (S().script.subscribeResult == 0) {
        S().eventCb = callback;
        S().eventCtx = context;
    }
    return S().script.subscribeResult;
}

SE_API int32_t IAESetLogger(IAELogCallback callback, void *context)
{
    std::lock_guard<std::mutex> lock(S().mu);
    if (S().script.loggerResult == 0) {
        S().logCb = callback;
        S().logCtx = context;
    }
    return S().script.loggerResult;
}

SE_API int32_t IAEControl(IAEControlInfo *info)
{
    if (info == nullptr) {
        return -1;
    }
    ScriptedEngineScript script;
    int32_t result = 0;
    {
        std::lock_guard<std::mutex> lock(S().mu);
        ScriptedEngineCall call{};
        call.cmd = info->cmd;
        call.subCmd = info->subCmd;
        call.arg1 = info->arg1;
        call.arg2 = info->arg2;
        call.extLen = info->extLen;
        if (info->extargs != nullptr) {
            memcpy(call.ext, info->extargs, info->extLen < sizeof(call.ext) ? info->extLen : sizeof(call.ext));
        }
        S().calls.push_back(call);
        script = S().script;
        if (info->cmd == 1003u) {
            const int32_t n = S().readyChecks++;
            result = (script.readyAfter < 0 || n < script.readyAfter) ? 0x0E000000 : 0;
        } else if (info->cmd != 1564u) {
            result = script.controlResult;
        }
    }
    if (info->cmd == 1564u) {
        if (info->resultCallback != nullptr) {
            info->resultCallback(info->context, 0u, 0u, script.softTypeLen != 0u ? script.softType : nullptr,
                                 script.softTypeLen);
        }
        return 0;
    }
    if (info->cmd != 1003u && info->resultCallback != nullptr && result == 0) {
        info->resultCallback(info->context, script.replyValue1, 0u, script.replyLen != 0u ? script.reply : nullptr,
                             script.replyLen);
    }
    return result;
}

SE_API int32_t IAEDebug(IAEDebugInfo *info)
{
    (void)info;
    return 0;
}

SE_API IAEStream *IAEStreamOpen(const IAEStreamAttr *attr)
{
    (void)attr;
    return nullptr;
}

SE_API void IAEStreamClose(IAEStream *stream)
{
    (void)stream;
}

SE_API int32_t IAEStreamWrite(IAEStream *stream, const void *data, uint32_t length)
{
    (void)stream;
    (void)data;
    (void)length;
    return -1;
}

SE_API int32_t IAEStreamRead(IAEStream *stream, void *buffer, uint32_t bufferSize)
{
    (void)stream;
    (void)buffer;
    (void)bufferSize;
    return -1;
}
