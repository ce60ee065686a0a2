// A stand-in capture graph library for the OS video layer's tests, built under the real
// library's file name into a test folder. It exports a few of the real library's names (and
// leaves the rest, VyraVideoInitJni among them, out), records every call with its arguments and
// answers what the test scripted.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jbxv_data_container.h"
#include "vyra_video_vlink.h"

namespace {

struct CallLog {
    std::mutex lock;
    std::vector<std::string> order; // every call's name, in call order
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
    log.order.emplace_back(name);
    log.calls[name].push_back(std::move(args));
    auto it = log.results.find(name);
    return it == log.results.end() ? 0 : it->second;
}

// Node functions of the tables: each records its graph type with its node numbers.
// The last record each graph type received, whole, while the test asks for it (callers that
// only check the dispatch hand in a few bytes).
std::mutex g_paramLock;
bool g_keepParams = false;
std::map<unsigned, tagVyraVideoComponentParam> g_lastParam;
void Keep(unsigned type, const void *param)
{
    std::lock_guard<std::mutex> guard(g_paramLock);
    if (param == nullptr || !g_keepParams) {
        return;
    }
    std::memcpy(static_cast<void *>(&g_lastParam[type]), param, sizeof(tagVyraVideoComponentParam));
}

template <unsigned Type>
int CreateFn(unsigned node, void *param)
{
    Keep(Type, param);
    return Record(("create" + std::to_string(Type)).c_str(), {node});
}
template <unsigned Type>
int UpdateFn(unsigned node, void *param)
{
    Keep(Type, param);
    return Record(("update" + std::to_string(Type)).c_str(), {node});
}
template <unsigned Type>
int DestroyFn(unsigned node)
{
    return Record(("destroy" + std::to_string(Type)).c_str(), {node});
}
template <unsigned Child, unsigned Parent>
int BindFn(unsigned child, unsigned parent)
{
    return Record(("bind" + std::to_string(Child) + "_" + std::to_string(Parent)).c_str(), {child, parent});
}
template <unsigned Child, unsigned Parent>
int UnBindFn(unsigned child, unsigned parent)
{
    return Record(("unbind" + std::to_string(Child) + "_" + std::to_string(Parent)).c_str(), {child, parent});
}
template <unsigned Type>
int DumpFn()
{
    return Record(("dump" + std::to_string(Type)).c_str(), {});
}

// The shapes of the real library's tables: nine graph types with creation and destruction,
// three with update, twelve bind pairs (child, parent), two dumps.
#define FAKE_TYPES(X) X(10) X(29) X(0) X(3) X(2) X(7) X(13) X(4) X(5)
#define FAKE_PAIRS(X) X(10, 0) X(13, 0) X(29, 3) X(29, 2) X(10, 2) X(13, 2) X(10, 7) X(10, 5) X(13, 3) X(10, 4) X(13, 4) X(10, 3)
#define CREATE_ROW(t) {t, CreateFn<t>},
#define DESTROY_ROW(t) {t, DestroyFn<t>},
#define BIND_ROW(c, p) {c, p, BindFn<c, p>},
#define UNBIND_ROW(c, p) {c, p, UnBindFn<c, p>},
tagVyraVideoCreateNodeFun g_create[] = {FAKE_TYPES(CREATE_ROW)};
tagVyraVideoDestroyNodeFun g_destroy[] = {FAKE_TYPES(DESTROY_ROW)};
tagVyraVideoUpdateNodeFun g_update[] = {{10, UpdateFn<10>}, {3, UpdateFn<3>}, {13, UpdateFn<13>}};
tagVyraVideoBindNodeFun g_bind[] = {FAKE_PAIRS(BIND_ROW)};
tagVyraVideoUnBindNodeFun g_unbind[] = {FAKE_PAIRS(UNBIND_ROW)};
tagVyraVideoDumpNodeFun g_dump[] = {{10, DumpFn<10>}, {3, DumpFn<3>}};

template <typename Entry, size_t N>
int HandOut(const char *name, Entry (&table)[N], Entry **out, int *count)
{
    int result = Record(name, {});
    *out = table;
    *count = static_cast<int>(N);
    return result;
}

std::mutex g_winReportLock;
std::function<int(VyraVideoDisplayWinInfo &)> g_winReport;
std::mutex g_initLock;
std::function<void()> g_onBackgroundReady;
std::map<unsigned, void *> g_sinks;
TagVyraVideoSnapshotStorage g_lastSnapshot;
std::mutex g_containerLock;
std::map<std::string, std::unique_ptr<DataContainer>> g_containers;
// The crop rectangle the library reports, set by the test; all zero after a reset.
tagVyraVideoRect g_cropRect;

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

/* The names of all calls since the last reset, in call order, separated by spaces: the length
 * written (cut to size - 1 and terminated). */
__attribute__((visibility("default"))) unsigned FakeVlinkCallOrder(char *out, unsigned size)
{
    std::lock_guard<std::mutex> guard(Log().lock);
    std::string all;
    for (const std::string &name : Log().order) {
        all += (all.empty() ? "" : " ") + name;
    }
    if (size == 0u) {
        return 0;
    }
    const size_t n = all.size() < size - 1u ? all.size() : size - 1u;
    memcpy(out, all.data(), n);
    out[n] = '\0';
    return static_cast<unsigned>(n);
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
    {
        std::lock_guard<std::mutex> guard(Log().lock);
        Log().calls.clear();
        Log().order.clear();
        Log().results.clear();
        g_cropRect = tagVyraVideoRect{};
    }
    {
        std::lock_guard<std::mutex> guard(g_winReportLock);
        g_winReport = nullptr;
    }
    std::lock_guard<std::mutex> guard(g_paramLock);
    g_lastParam.clear();
    g_keepParams = false;
}

/* From now on (until the next reset) the creation and update functions keep a copy of the whole
 * component record they receive. */
__attribute__((visibility("default"))) void FakeVlinkKeepParams(void)
{
    std::lock_guard<std::mutex> guard(g_paramLock);
    g_keepParams = true;
}

/* Runs the background-ready callback the engine handed to VyraVideoVlinkInit: 0, or 1 without one. */
__attribute__((visibility("default"))) int FakeVlinkFireBackgroundReady(void)
{
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> guard(g_initLock);
        fn = g_onBackgroundReady;
    }
    if (!fn) {
        return 1;
    }
    fn();
    return 0;
}

/* Runs the window-report callback the engine registered, as the graph does on a thread of its
 * own: its result, or -2 without one. */
__attribute__((visibility("default"))) int FakeVlinkFireWinReport(VyraVideoDisplayWinInfo *winInfo)
{
    std::function<int(VyraVideoDisplayWinInfo &)> fn;
    {
        std::lock_guard<std::mutex> guard(g_winReportLock);
        fn = g_winReport;
    }
    return fn ? fn(*winInfo) : -2;
}

__attribute__((visibility("default"))) void *FakeVlinkSink(unsigned type)
{
    std::lock_guard<std::mutex> guard(g_initLock);
    auto it = g_sinks.find(type);
    return it == g_sinks.end() ? nullptr : it->second;
}

/* The container of that name as the library handed it out; null when nobody asked for it. */
__attribute__((visibility("default"))) DataContainer *FakeVlinkDataContainer(const char *name)
{
    std::lock_guard<std::mutex> guard(g_containerLock);
    auto it = g_containers.find(name);
    return it == g_containers.end() ? nullptr : it->second.get();
}

/* The last record a creation or update function of that graph type received: 0, or 1 when none. */
__attribute__((visibility("default"))) int FakeVlinkLastParam(unsigned type, tagVyraVideoComponentParam *out)
{
    std::lock_guard<std::mutex> guard(g_paramLock);
    auto it = g_lastParam.find(type);
    if (it == g_lastParam.end()) {
        return 1;
    }
    std::memcpy(static_cast<void *>(out), &it->second, sizeof *out);
    return 0;
}

/* Forgets every container (the pointers handed out become invalid). */
__attribute__((visibility("default"))) void FakeVlinkDropContainers(void)
{
    std::lock_guard<std::mutex> guard(g_containerLock);
    g_containers.clear();
}

__attribute__((visibility("default"))) void FakeVlinkLastSnapshot(uint32_t *words)
{
    std::lock_guard<std::mutex> guard(g_initLock);
    memcpy(words, &g_lastSnapshot, sizeof(g_lastSnapshot));
}

/* ---- The subset of the library's interface ---- */
int VyraVideoVlinkInit(unsigned reserved1, unsigned reserved2, std::function<void()> onBackgroundReady)
{
    {
        std::lock_guard<std::mutex> guard(g_initLock);
        g_onBackgroundReady = std::move(onBackgroundReady);
    }
    return Record(__func__, {reserved1, reserved2});
}

int VyraVideoRegisterTraceCallBack(TagVyraVideoLogType type, void *sink)
{
    {
        std::lock_guard<std::mutex> guard(g_initLock);
        g_sinks[type] = sink;
    }
    return Record(__func__, {type, reinterpret_cast<uintptr_t>(sink)});
}

int VyraVideoGetCreateNodeFuncMap(tagVyraVideoCreateNodeFun **table, int *count)
{
    return HandOut(__func__, g_create, table, count);
}
int VyraVideoGetBindNodeFuncMap(tagVyraVideoBindNodeFun **table, int *count)
{
    return HandOut(__func__, g_bind, table, count);
}
int VyraVideoGetUnBindNodeFuncMap(tagVyraVideoUnBindNodeFun **table, int *count)
{
    return HandOut(__func__, g_unbind, table, count);
}
int VyraVideoGetDestroyNodeFuncMap(tagVyraVideoDestroyNodeFun **table, int *count)
{
    return HandOut(__func__, g_destroy, table, count);
}
int VyraVideoGetUpdateNodeFuncMap(tagVyraVideoUpdateNodeFun **table, int *count)
{
    return HandOut(__func__, g_update, table, count);
}
int VyraVideoGetDumpNodeFuncMap(tagVyraVideoDumpNodeFun **table, int *count)
{
    return HandOut(__func__, g_dump, table, count);
}

int VyraVideoReplaceViPort(unsigned oldPort, unsigned newPort)
{
    return Record(__func__, {oldPort, newPort});
}

int VyraVideoReceiveVDecFrame(unsigned decId, unsigned imgNo, void *imgInfo)
{
    return Record(__func__, {decId, imgNo, reinterpret_cast<uintptr_t>(imgInfo)});
}

__attribute__((visibility("default"))) void FakeVlinkSetCropRect(const tagVyraVideoRect *rect)
{
    std::lock_guard<std::mutex> guard(Log().lock);
    g_cropRect = *rect;
}

int VyraVideoSetWinReportCb(std::function<int(VyraVideoDisplayWinInfo &)> callback)
{
    const int result = Record(__func__, {callback ? 1u : 0u});
    if (result == 0) {
        std::lock_guard<std::mutex> guard(g_winReportLock);
        g_winReport = std::move(callback);
    }
    return result;
}

int VyraVideoGetCropRect(unsigned viPort, tagVyraVideoRect *rect)
{
    const int result = Record(__func__, {viPort});
    if (result == 0) {
        std::lock_guard<std::mutex> guard(Log().lock);
        *rect = g_cropRect;
    }
    return result;
}

int VyraVideoSetCropRect(unsigned viPort, tagVyraVideoRect *rect)
{
    return Record(__func__, {viPort, rect->x, rect->y, rect->width, rect->height,
                             static_cast<uint32_t>(rect->reserved)});
}

int VyraVideoSetEptzMove(unsigned viPort, VyraVideoCamCtrlCmd cmd)
{
    return Record(__func__, {viPort, cmd});
}

int VyraVideoSetEptzMoveSpeed(unsigned viPort, int speed)
{
    return Record(__func__, {viPort, static_cast<uint64_t>(speed)});
}

int VyraVideoVlinkVoStopRender(unsigned nodeId, unsigned window)
{
    return Record(__func__, {nodeId, window});
}

int VyraVideoSetDecAntiJitterStatus(unsigned decId, unsigned status)
{
    return Record(__func__, {decId, status});
}

int VyraVideoVlinkSnapShot(unsigned imgNo, TagVyraVideoSnapshotStorage &storage, unsigned number)
{
    {
        std::lock_guard<std::mutex> guard(g_initLock);
        g_lastSnapshot = storage;
    }
    return Record(__func__, {imgNo, number});
}

int VyraVideoInitTermType(unsigned termType)
{
    return Record(__func__, {termType});
}

int VyraVideoRegistVlinkOverlayCallBack(void *callback)
{
    return Record(__func__, {reinterpret_cast<uintptr_t>(callback)});
}

int VyraVideoSetSrEnableInAdapt(bool enable)
{
    return Record(__func__, {enable ? 1u : 0u});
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

// The mouse number and the twelve words of the render request.
int VyraVideoShowMouse(unsigned mouseId, VyraVideoMouseRenderParam *param)
{
    std::vector<uint64_t> args{mouseId};
    uint32_t words[12] = {};
    if (param != nullptr) {
        std::memcpy(words, param, sizeof words);
    }
    args.insert(args.end(), words, words + 12);
    return Record(__func__, args);
}

int VyraVideoMouseStop(unsigned mouseId)
{
    return Record(__func__, {mouseId});
}

// The mouse and the parameter words: node, mouse number, hide and independent bytes, fps, shape.
int VyraVideoMouseSetParam(unsigned mouseId, const VlinkMouseParam *param)
{
    if (param == nullptr) {
        return Record(__func__, {mouseId});
    }
    return Record(__func__, {mouseId, param->viId, param->strmNo, param->isHide, param->isIndependent,
                             param->mouseBaseParam.framerate, param->mouseShape,
                             reinterpret_cast<uintptr_t>(param->mouseInfoSendFunc)});
}

int VyraVideoHideMouse(unsigned mouseId)
{
    return Record(__func__, {mouseId});
}

int VyraVideoSetMouseDisplay(unsigned display)
{
    return Record(__func__, {display});
}

int VyraVideoUploadLocalMouse(unsigned mouseId, unsigned upload)
{
    return Record(__func__, {mouseId, upload});
}

int VyraVideoSetDispParam(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return Record(__func__, {a, b, c, d});
}

int VyraVideoVlinkGetQueHandle(unsigned imgNo, unsigned &queHandle)
{
    queHandle = imgNo + 100u;
    return Record(__func__, {imgNo});
}

/* One container per name, made on first request; none while the test scripted a non-zero
 * result. The call records the name's length. */
uintptr_t VyraVideoGetDataContainer(const char *name)
{
    if (Record(__func__, {name != nullptr ? strlen(name) : 0u}) != 0) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_containerLock);
    std::unique_ptr<DataContainer> &slot = g_containers[name != nullptr ? name : ""];
    if (!slot) {
        slot = std::make_unique<DataContainer>();
    }
    return reinterpret_cast<uintptr_t>(slot.get());
}

int VyraVideoSetVoDisplayMode(VyraVideoDisplayMode mode, unsigned voDev)
{
    return Record(__func__, {mode, voDev});
}

int VyraVideoVlinkFreezeLastFrame(unsigned inEngNo, bool reserved, std::vector<VyraVideoDefreezeStrategy> &strategies)
{
    return Record(__func__, {inEngNo, reserved ? 1u : 0u, strategies.size()});
}

int VyraVideoVlinkAddFilterWindow(unsigned imgNo, unsigned count, unsigned *windows)
{
    return Record(__func__, {imgNo, count, count != 0u && windows != nullptr ? windows[0] : 0u});
}

int VyraVideoVlinkDeleteFilterWindow(unsigned imgNo, unsigned count, unsigned *windows)
{
    return Record(__func__, {imgNo, count, count != 0u && windows != nullptr ? windows[0] : 0u});
}

int VyraVideoVlinkSetAnnotationStatus(unsigned imgNo, int status, bool enable)
{
    return Record(__func__, {imgNo, static_cast<uint64_t>(static_cast<int64_t>(status)), enable ? 1u : 0u});
}

int VyraVideoVlinkSetAppPositionParam(unsigned imgNo, tagVyraVideoAppPositionParam param)
{
    return Record(__func__, {imgNo, param.word[0], param.word[1], param.word[2], param.word[3]});
}

/* The queue id the library hands out: the channel plus 1000. */
int VyraVideoVlinkOverlayParamCreate(unsigned imgNo, unsigned channelId, unsigned &queId, AdaptOverlayType type)
{
    queId = channelId + 1000u;
    return Record(__func__, {imgNo, channelId, type});
}

int VyraVideoVlinkVoSetDefaultImage(unsigned videoPort, unsigned reserved, const char *path)
{
    return Record(__func__, {videoPort, reserved, path != nullptr ? strlen(path) : 0u});
}

int VyraVideoVlinkOverlayParamDestroy(unsigned channelId)
{
    return Record(__func__, {channelId});
}

int VyraVideoVlinkOverlayParamEnable(unsigned channelId, bool enable)
{
    return Record(__func__, {channelId, enable ? 1u : 0u});
}

int VyraVideoVlinkOverlayParamSet(unsigned channelId, const VyraVideoOverlayHeader *header, unsigned length,
                                  unsigned char *data)
{
    return Record(__func__, {channelId, reinterpret_cast<uintptr_t>(header), length, reinterpret_cast<uintptr_t>(data)});
}

/* Records the output port, the number of entries (word 600) and the first entry's process type
 * and surface id (words 11 and 12). */
int VyraVideoKeepWindow(unsigned voPort, tagVyraVideoComponentParam *param)
{
    uint32_t words[601] = {};
    if (param != nullptr) {
        memcpy(words, param, sizeof words);
    }
    return Record(__func__, {voPort, words[600], words[11], words[12]});
}

/* Frees the frame on every result, as the real library does. */
int VyraVideoReleaseVEncFrame(void *frame)
{
    int result = Record(__func__, {reinterpret_cast<uintptr_t>(frame)});
    delete static_cast<VlinkEncFrameInfo *>(frame);
    return result;
}

} // extern "C"
