// A stand-in capture graph library for the OS video layer's tests, built under the real
// library's file name into a test folder. It exports a few of the real library's names (and
// leaves the rest, VyraVideoInitJni among them, out), records every call with its arguments and
// answers what the test scripted.
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "jbxv_data_container.h"
#include "vyra_video_vlink.h"

namespace {

struct CallLog {
    std::mutex lock;
    std::map<std::string, std::vector<std::vector<uint64_t>>> calls;
    std::map<std::string, int> results;
};

CallLog &Log()
{
    static CallLog log;
    return log;
}

int Record(const char *name, std::vector<uint64_t> args)
{
    CallLog &log = Log();
    std::lock_guard<std::mutex> guard(log.lock);
    log.calls[name].push_back(std::move(args));
    auto it = log.results.find(name);
    return it == log.results.end() ? 0 : it->second;
}

} // namespace

extern "C" {

/* ---- Control of the stand-in, reached by the test through the same handle ---- */
__attribute__((visibility("default"))) void FakeVlinkScript(const char *name, int result)
{
    std::lock_guard<std::mutex> guard(Log().lock);
    Log().results[name] = result;
}

__attribute__((visibility("default"))) unsigned FakeVlinkCallCount(const char *name)
{
    std::lock_guard<std::mutex> guard(Log().lock);
    auto it = Log().calls.find(name);
    return it == Log().calls.end() ? 0u : static_cast<unsigned>(it->second.size());
}

/* Argument idx of the last call of name; 0 when there is none. */
__attribute__((visibility("default"))) uint64_t FakeVlinkLastArg(const char *name, unsigned idx)
{
    std::lock_guard<std::mutex> guard(Log().lock);
    auto it = Log().calls.find(name);
    if (it == Log().calls.end() || it->second.empty() || idx >= it->second.back().size()) {
        return 0;
    }
    return it->second.back()[idx];
}

__attribute__((visibility("default"))) void FakeVlinkReset(void)
{
    std::lock_guard<std::mutex> guard(Log().lock);
    Log().calls.clear();
    Log().results.clear();
}

/* ---- The subset of the library's interface ---- */
int VyraVideoInitTermType(unsigned termType)
{
    return Record(__func__, {termType});
}

int VyraVideoSetTraceLevel(unsigned char level)
{
    return Record(__func__, {level});
}

int VyraVideoReportEncError(unsigned nodeId, int error)
{
    return Record(__func__, {nodeId, static_cast<uint64_t>(static_cast<int64_t>(error))});
}

int VyraVideoMouseStart(unsigned mouseId)
{
    return Record(__func__, {mouseId});
}

int VyraVideoVlinkGetQueHandle(unsigned imgNo, unsigned &queHandle)
{
    queHandle = imgNo + 100u;
    return Record(__func__, {imgNo});
}

uintptr_t VyraVideoGetDataContainer(const char *name)
{
    static DataContainer container;
    Record(__func__, {name != nullptr ? strlen(name) : 0u});
    return reinterpret_cast<uintptr_t>(&container);
}

/* Frees the frame on every result, as the real library does. */
int VyraVideoReleaseVEncFrame(void *frame)
{
    int result = Record(__func__, {reinterpret_cast<uintptr_t>(frame)});
    delete static_cast<VlinkEncFrameInfo *>(frame);
    return result;
}

} // extern "C"
