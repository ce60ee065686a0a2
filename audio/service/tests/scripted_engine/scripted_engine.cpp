// The scripted engine (see scripted_engine.h).
#include "scripted_engine.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Answers the engine's C calls from state a test has set and records what was asked. Three
// singletons hold that state, each under its own mutex: S for the script, commands and callbacks,
// D for debug commands, P for stream pipes. A test sets a script or fills a pipe, the code under
// test calls the IAE functions, and the test reads back copies through the ScriptedEngine
// functions. Callbacks run after the mutex is released, so they may call back in here. Setting a
// script or resetting clears the matching record, so it has to come before the calls to be
// counted.
#define SE_API extern "C" __attribute__((visibility("default")))

namespace {

// Guarded by mu throughout. A new script replaces script and clears calls and readyChecks; the
// callbacks, inits and resource carry over.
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

// Allocated on first use and never freed, so a thread still calling in while the process exits
// finds a live mutex.
State &S()
{
    static State *s = new State;
    return *s;
}

}  // namespace

// Copies the script, so the caller's struct may go away afterwards; it must not be null. Clearing
// readyChecks makes the readyAfter count start again from this call.
SE_API void ScriptedEngineSetScript(const ScriptedEngineScript *script)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().script = *script;
    S().calls.clear();
    S().readyChecks = 0;
}

// Returns the number recorded, not the number copied: with 10 calls and max 4, out gets the first
// 4 and the result is 10. A max of 0 just counts.
SE_API uint32_t ScriptedEngineCalls(ScriptedEngineCall *out, uint32_t max)
{
    std::lock_guard<std::mutex> lock(S().mu);
    uint32_t n = 0;
    for (; n < max && n < S().calls.size(); ++n) {
        out[n] = S().calls[n];
    }
    return static_cast<uint32_t>(S().calls.size());
}

// Runs the subscribed callback on the caller's thread, and does nothing if no subscription has
// succeeded.
SE_API void ScriptedEngineRaise(const IAEEvent *event)
{
    IAEEventCallback cb;
    void *ctx;
    {
        // The callback and its context are copied together under the lock and used after it. The
        // mutex is not recursive, so calling with it held would deadlock a callback that issues an
        // engine command.
        std::lock_guard<std::mutex> lock(S().mu);
        cb = S().eventCb;
        ctx = S().eventCtx;
    }
    if (cb != nullptr) {
        cb(event, ctx);
    }
}

// Passes the logger's own result back to the test; 0 also stands for no logger being set.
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
    // A scripted failure keeps whatever callback was registered before, so a later raise still
    // reaches the earlier subscriber.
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

// Records the command first, then picks the answer by cmd: 1003 follows the readiness count, 1564
// replies with the soft type and returns 0, and the rest give controlResult. A null info returns
// -1 and is not recorded.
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
            // At most 64 bytes are kept, while extLen keeps the full length; for 100 bytes the
            // record holds the first 64 and says 100.
            memcpy(call.ext, info->extargs, info->extLen < sizeof(call.ext) ? info->extLen : sizeof(call.ext));
        }
        S().calls.push_back(call);
        // A local copy lets the reply below point at script bytes without the lock, unaffected by
        // another thread setting a new script.
        script = S().script;
        if (info->cmd == 1003u) {
            const int32_t n = S().readyChecks++;
            // With readyAfter 2 the checks numbered 0 and 1 get 0x0E000000 and number 2 gets 0. A
            // negative readyAfter never gets 0.
            result = (script.readyAfter < 0 || n < script.readyAfter) ? 0x0E000000 : 0;
        } else if (info->cmd != 1564u) {
            result = script.controlResult;
        }
    }
    if (info->cmd == 1564u) {
        if (info->resultCallback != nullptr) {
            // The reply pointers refer to the local script copy, so they are valid only during the
            // callback. A zero length is sent with a null pointer.
            info->resultCallback(info->context, 0u, 0u, script.softTypeLen != 0u ? script.softType : nullptr,
                                 script.softTypeLen);
        }
        return 0;
    }
    // A failing controlResult suppresses the reply, and a readiness check never sends one.
    if (info->cmd != 1003u && info->resultCallback != nullptr && result == 0) {
        info->resultCallback(info->context, script.replyValue1, 0u, script.replyLen != 0u ? script.reply : nullptr,
                             script.replyLen);
    }
    return result;
}

namespace {

// The debug commands the engine was asked for, and the length of the text it answers with.
struct DebugState {
    std::mutex mu;
    std::vector<ScriptedEngineDebugCall> calls;
    uint32_t replyLen = 0;
};

// Kept apart from S and never freed either, so setting a new script leaves the debug record alone.
DebugState &D()
{
    static DebugState *d = new DebugState;
    return *d;
}

}  // namespace

SE_API int32_t IAEDebug(IAEDebugInfo *info)
{
    if (info == nullptr) {
        return -1;
    }
    ScriptedEngineDebugCall call;
    // Zeroing first and copying at most size minus one below keeps name and args terminated even
    // when the text is cut.
    memset(&call, 0, sizeof(call));
    call.moduleType = info->moduleType;
    call.index = info->index;
    if (info->cmdName != nullptr) {
        strncpy(call.name, info->cmdName, sizeof(call.name) - 1u);
    }
    call.argc = info->argc;
    std::string args;
    for (uint32_t i = 0; info->argv != nullptr && i < info->argc; ++i) {
        // A null argument adds nothing but still gets its separator: "set", null, "3" becomes "set
        // 3" with two spaces.
        args += (i != 0u ? " " : "") + std::string(info->argv[i] != nullptr ? info->argv[i] : "");
    }
    strncpy(call.args, args.c_str(), sizeof(call.args) - 1u);
    uint32_t len = 0;
    {
        std::lock_guard<std::mutex> lock(D().mu);
        D().calls.push_back(call);
        len = D().replyLen;
    }
    if (len != 0u && info->outputCallback != nullptr) {
        std::string text(len, ' ');
        for (uint32_t i = 0; i < len; ++i) {
            // The letters repeat every 26, so a length of 28 ends in "zab" and a cut or shifted
            // text can be noticed.
            text[i] = static_cast<char>('a' + i % 26u);
        }
        // The text is a local string, so the pointer is valid only until the callback returns.
        info->outputCallback(text.c_str(), 1u, info->outputContext);
    }
    return 0;
}

SE_API uint32_t ScriptedEngineDebugCalls(ScriptedEngineDebugCall *out, uint32_t max)
{
    std::lock_guard<std::mutex> lock(D().mu);
    uint32_t n = 0;
    for (; out != nullptr && n < max && n < D().calls.size(); ++n) {
        out[n] = D().calls[n];
    }
    return static_cast<uint32_t>(D().calls.size());
}

SE_API void ScriptedEngineDebugReset(uint32_t replyLen)
{
    std::lock_guard<std::mutex> lock(D().mu);
    D().calls.clear();
    D().replyLen = replyLen;
}

namespace {

// One scripted byte pipe per (type, direction, channel): what the service wrote, what it will
// read, and how often it was opened and closed. Pipes live as long as the library.
struct Pipe {
    // One element is one pushed block, and one read takes one element.
    std::deque<std::vector<uint8_t>> reads;
    std::vector<std::vector<uint8_t>> writes;
    uint32_t opens = 0;
    uint32_t closes = 0;
    uint32_t shortWrites = 0;
};

struct Pipes {
    std::mutex mu;
    std::map<uint32_t, Pipe *> byKey;
    uint32_t failOpens = 0;
    uint32_t failType = 0;
};

Pipes &P()
{
    static Pipes *p = new Pipes;
    return *p;
}

// Packs the triple into one map key: type 2, direction 1, channel 3 gives 0x20103. Direction and
// channel must each stay below 256, or they run into the field above.
uint32_t Key(uint32_t type, uint32_t direct, uint32_t channel)
{
    return (type << 16) | (direct << 8) | channel;
}

// Creates the pipe on first mention, so a test can push data or set short writes before the
// service opens it. Call it with P().mu held, since it may insert into the map.
Pipe *PipeOf(uint32_t key)
{
    Pipe *&p = P().byKey[key];
    if (p == nullptr) {
        p = new Pipe;
    }
    return p;
}

}  // namespace

SE_API void ScriptedEngineStreamReset(uint32_t failOpens)
{
    std::lock_guard<std::mutex> lock(P().mu);
    // Pipes are emptied in place, not deleted, because a stream handle is the Pipe pointer itself
    // and the service may still hold one.
    for (auto &kv : P().byKey) {
        Pipe *p = kv.second;
        p->reads.clear();
        p->writes.clear();
        p->opens = p->closes = p->shortWrites = 0;
    }
    P().failOpens = failOpens;
    P().failType = 0;
}

SE_API void ScriptedEngineStreamFailType(uint32_t type)
{
    std::lock_guard<std::mutex> lock(P().mu);
    P().failType = type;
}

// Queues one block. A block of length 0 reads as 0, just as an empty queue does.
SE_API void ScriptedEngineStreamPush(uint32_t type, uint32_t direct, uint32_t channel, const void *data, uint32_t len)
{
    std::lock_guard<std::mutex> lock(P().mu);
    const auto *b = static_cast<const uint8_t *>(data);
    PipeOf(Key(type, direct, channel))->reads.emplace_back(b, b + len);
}

SE_API void ScriptedEngineStreamShortWrites(uint32_t type, uint32_t direct, uint32_t channel, uint32_t n)
{
    std::lock_guard<std::mutex> lock(P().mu);
    PipeOf(Key(type, direct, channel))->shortWrites = n;
}

SE_API uint32_t ScriptedEngineStreamCounts(uint32_t type, uint32_t direct, uint32_t channel, uint32_t *opens,
                                           uint32_t *closes)
{
    std::lock_guard<std::mutex> lock(P().mu);
    Pipe *p = PipeOf(Key(type, direct, channel));
    *opens = p->opens;
    *closes = p->closes;
    return static_cast<uint32_t>(p->writes.size());
}

// Returns the full length even when less was copied: a 10-byte write with max 4 copies 4 and
// returns 10.
SE_API int32_t ScriptedEngineStreamWritten(uint32_t type, uint32_t direct, uint32_t channel, uint32_t index,
                                           void *out, uint32_t max)
{
    std::lock_guard<std::mutex> lock(P().mu);
    Pipe *p = PipeOf(Key(type, direct, channel));
    if (index >= p->writes.size()) {
        return -1;
    }
    const std::vector<uint8_t> &w = p->writes[index];
    memcpy(out, w.data(), w.size() < max ? w.size() : max);
    return static_cast<int32_t>(w.size());
}

// Opening the same triple twice returns the same handle and counts two opens; refused opens are
// not counted.
SE_API IAEStream *IAEStreamOpen(const IAEStreamAttr *attr)
{
    if (attr == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(P().mu);
    // Tested before the countdown, so an open refused for its type does not use up one of
    // failOpens.
    if (P().failType != 0u && attr->type == P().failType) {
        return nullptr;
    }
    if (P().failOpens > 0u) {
        --P().failOpens;
        return nullptr;
    }
    Pipe *p = PipeOf(Key(attr->type, attr->direct, attr->channel));
    ++p->opens;
    return reinterpret_cast<IAEStream *>(p);
}

SE_API void IAEStreamClose(IAEStream *stream)
{
    if (stream == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(P().mu);
    // Only counts the close. The pipe and its kept writes stay readable for the test.
    ++reinterpret_cast<Pipe *>(stream)->closes;
}

// As the engine answers: 0 for a block passed on, -2 for one it could not take yet.
SE_API int32_t IAEStreamWrite(IAEStream *stream, const void *data, uint32_t length)
{
    if (stream == nullptr || data == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(P().mu);
    Pipe *p = reinterpret_cast<Pipe *>(stream);
    // A refused block is not kept, so with shortWrites 2 the third attempt is the first to appear
    // in writes.
    if (p->shortWrites > 0u) {
        --p->shortWrites;
        return -2;
    }
    const auto *b = static_cast<const uint8_t *>(data);
    p->writes.emplace_back(b, b + length);
    return 0;
}

SE_API int32_t IAEStreamRead(IAEStream *stream, void *buffer, uint32_t bufferSize)
{
    if (stream == nullptr || buffer == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(P().mu);
    Pipe *p = reinterpret_cast<Pipe *>(stream);
    if (p->reads.empty()) {
        return 0;
    }
    // The whole block leaves the queue even if the buffer is smaller: 10 bytes read with room for
    // 4 return 4, and the next read starts at the next block.
    std::vector<uint8_t> r = std::move(p->reads.front());
    p->reads.pop_front();
    const uint32_t n = r.size() < bufferSize ? static_cast<uint32_t>(r.size()) : bufferSize;
    memcpy(buffer, r.data(), n);
    return static_cast<int32_t>(n);
}
