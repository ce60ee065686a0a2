// The engine's FEC glue: memory from the registered callbacks, the library's parameter records
// built from the tasks' parameters, its failures logged once and reported as one code.
#include "acm_fec.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "aud_fec.h"

namespace {

// Process-wide state shared by every handle. The three callbacks are registered once through
// AcmFec_RegMemFunc, and no call here clears them. g_malloc doubles as the "registered" flag,
// because its change from null decides which registration wins.
std::atomic<AcmFecMallocFunc> g_malloc{nullptr};
std::atomic<AcmFecFreeFunc> g_free{nullptr};
std::atomic<AcmFecPrintFunc> g_print{nullptr};
// One switch per trace level, indexed by the ACM_FEC_TRACE_ values. Each starts at 1, so a level
// stays on until AcmFec_SetTrace stores a 0 for it.
std::atomic<uint32_t> g_trace[3] = {{1u}, {1u}, {1u}};
std::atomic<uint32_t> g_fecOldVersion{0u};

// Indexed by the same level numbers as g_trace; "ERR " is padded to four characters so that the
// prefixes line up.
const char *const kLevelWords[3] = {"ERR ", "WARN", "INFO"};

// Macros, so that __FILE__ and __LINE__ expand where the failure is logged; inside a function they
// would name that function's own position.
#define FEC_LOGE(...) AcmFecTracePrintf(ACM_FEC_TRACE_ERR, __FILE__, __LINE__, __VA_ARGS__)
#define FEC_LOGI(...) AcmFecTracePrintf(ACM_FEC_TRACE_INFO, __FILE__, __LINE__, __VA_ARGS__)

void *Malloc(uint32_t size)
{
    AcmFecMallocFunc fn = g_malloc.load();
    if (fn == nullptr) {
        FEC_LOGE("ACM FEC Malloc Func Is Null, Malloc Failed!");
        return nullptr;
    }
    void *p = fn(size);
    if (p == nullptr) {
        FEC_LOGE("ACM FEC Malloc Failed! ulMemLen[%d]", static_cast<int>(size));
        return nullptr;
    }
    // Glue objects and library memory both start as zeros, so a field that creation does not set
    // reads as zero whatever the callback's memory held before.
    std::memset(p, 0, size);
    return p;
}

void Free(void *mem)
{
    // A null pointer is logged and dropped here, so the registered free callback is not called
    // with one.
    if (mem == nullptr) {
        FEC_LOGE("pvMem Is Null, can't Free!!!");
        return;
    }
    AcmFecFreeFunc fn = g_free.load();
    if (fn == nullptr) {
        FEC_LOGE("ACM FEC Free Func Is Null, Free Failed!");
        return;
    }
    fn(mem);
}

// The glue's objects: what they were made with, the library's memory and its handle.
struct DecObject {
    // A copy by value: the caller's parameter struct need not outlive the create call.
    AcmFecDecParams params;
    FecDecParams lib;
    // Owned by the object and lent to the library, which works in it under FEC_MEM_MODE_CALLER. It
    // must therefore live as long as the handle below.
    void *mem;
    uint32_t memSize;
    void *handle;
};
struct EncObject {
    AcmFecEncParams params;
    FecEncParams lib;
    void *mem;
    uint32_t memSize;
    void *handle;
};

// The glue object and the library memory behind it, from the registered allocator; both or
// neither.
template <typename Obj>
Obj *NewObject(uint32_t memSize)
{
    // The object is allocated first because it has to record where the library memory is. Its
    // handle stays null, from Malloc's zeroing, until the library's create call fills it.
    auto *obj = static_cast<Obj *>(Malloc(sizeof(Obj)));
    if (obj == nullptr) {
        return nullptr;
    }
    obj->memSize = memSize;
    obj->mem = Malloc(memSize);
    if (obj->mem == nullptr) {
        Free(obj);
        return nullptr;
    }
    return obj;
}

template <typename Obj>
void FreeObject(Obj *obj)
{
    // The order matters: the pointer to the library memory is read out of the object, so the
    // object goes last.
    Free(obj->mem);
    Free(obj);
}

// A glue object's delete: the library's handle, then its memory and the object.
template <typename Obj>
uint32_t DeleteObject(void *handle, int32_t (*libDelete)(void *))
{
    // The cast relies on Obj being the type that made the handle. AcmFec_DecDelete and
    // AcmFec_EncDelete ensure the match by pairing each object type with its own library delete.
    auto *obj = static_cast<Obj *>(handle);
    if (obj == nullptr) {
        return ACM_FEC_ERR_NULL;
    }
    (void)libDelete(obj->handle);
    // This must follow the library's delete, which still works with a handle created on obj->mem.
    // The library's result is discarded, so the memory goes back even when it reports a failure.
    FreeObject(obj);
    return 0u;
}

// Both payload types in 7 bits, different, and a packet size the library's 16-bit field holds.
bool ParamsFit(uint32_t maxPktSize, uint32_t fecPT, uint32_t mediaPT)
{
    // A size of 65535 and a payload type of 127 pass. A size of 65536 would narrow to 0, and 128
    // would not fit RTP's 7-bit payload type field.
    return maxPktSize <= 0xFFFFu && fecPT <= 0x7Fu && mediaPT <= 0x7Fu;
}

}  // namespace

extern "C" uint32_t AcmFec_RegMemFunc(AcmFecMallocFunc mallocFunc, AcmFecFreeFunc freeFunc, AcmFecPrintFunc printFunc)
{
    // Tested before anything is stored, so a refused call changes nothing and a later complete one
    // can still register.
    if (mallocFunc == nullptr || freeFunc == nullptr || printFunc == nullptr) {
        return ACM_FEC_ERR_PARAM;
    }
    AcmFecMallocFunc none = nullptr;
    // The exchange succeeds only while g_malloc is null, so one caller wins even if several
    // register at once. Later callers get ACM_FEC_ERR_NULL and the first set of callbacks stays in
    // force.
    if (!g_malloc.compare_exchange_strong(none, mallocFunc)) {
        FEC_LOGE("Fec Mem Pro Func Has Reg!!!!!!");
        return ACM_FEC_ERR_NULL;
    }
    g_free.store(freeFunc);
    g_print.store(printFunc);
    FEC_LOGI("ACM FEC RegMem Success! ");
    return 0u;
}

extern "C" uint32_t AcmFec_SetTrace(uint32_t level, uint32_t value)
{
    // Guards the index into the three-entry g_trace: 2 is the last level accepted, 3 is refused.
    if (level > ACM_FEC_TRACE_INFO) {
        FEC_LOGE("Invalid Trace CMD, enType[0x%x]", level);
        return ACM_FEC_ERR_NULL;
    }
    // Zero silences the level; any other value turns it on.
    g_trace[level].store(value);
    return 0u;
}

extern "C" void AcmFecTracePrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    AcmFecPrintFunc print = g_print.load();
    // The level test has to stand first: the || stops there, so g_trace is not read out of range.
    // Before registration the print callback is null and messages are dropped silently.
    if (level > ACM_FEC_TRACE_INFO || g_trace[level].load() == 0u || print == nullptr) {
        return;
    }
    // Keeps what follows the last slash, so "audio/engine/dsp/acm_fec.cpp" is logged as
    // "acm_fec.cpp". A name without a slash is kept whole and a null one becomes empty.
    const char *base = file != nullptr ? std::strrchr(file, '/') : nullptr;
    base = base != nullptr ? base + 1 : (file != nullptr ? file : "");
    char text[1024];
    int n = std::snprintf(text, sizeof(text), "[%s][%s:%u]<ACM_FEC>", kLevelWords[level], base, line);
    if (n < 0) {
        return;
    }
    // snprintf returns the length it wanted, not the length it wrote, so a very long file name can
    // make n reach 1024 or more. The message is then left out, because text + n would lie outside
    // the buffer. Otherwise the message is appended and cut to the space left.
    if (static_cast<size_t>(n) < sizeof(text)) {
        va_list ap;
        va_start(ap, format);
        (void)std::vsnprintf(text + n, sizeof(text) - static_cast<size_t>(n), format, ap);
        va_end(ap);
    }
    // The finished text goes as an argument, not as the format, so a percent sign inside it is
    // printed and not interpreted.
    print("%s", text);
}

extern "C" void *AcmFec_DecCreate(const AcmFecDecParams *params)
{
    if (params == nullptr || !ParamsFit(params->maxPktSize, params->fecPT, params->mediaPT)) {
        FEC_LOGE("invalid decoder params");
        return nullptr;
    }
    // Loses no bits, since ParamsFit has bounded the size. The same value must size the memory and
    // fill the record, or the library would get a block measured for another packet size.
    const auto max = static_cast<uint16_t>(params->maxPktSize);
    DecObject *obj = NewObject<DecObject>(FECDEC_GetMemSize(max));
    if (obj == nullptr) {
        FEC_LOGE("AcmFec_Malloc for Fec Dec Manual failed!!!");
        return nullptr;
    }
    obj->params = *params;
    FecDecParams &lib = obj->lib;
    lib.recordSize = sizeof(FecDecParams);
    lib.maxPktSize = max;
    lib.fecPT = static_cast<uint8_t>(params->fecPT);
    lib.mediaPT = static_cast<uint8_t>(params->mediaPT);
    lib.mediaKept = FEC_DEC_MEDIA_KEPT;
    lib.fecKept = FEC_DEC_FEC_KEPT;
    lib.callback = params->pfnOutRtpPktData;
    lib.context = params->context;
    lib.memMode = FEC_MEM_MODE_CALLER;
    lib.mem = obj->mem;
    lib.memSize = obj->memSize;
    int32_t err = 0;
    obj->handle = FECDEC_Create(&lib, &err);
    if (obj->handle == nullptr) {
        FEC_LOGE("FECDEC_Create() failed, ErrCode<%#x>", static_cast<uint32_t>(err));
        // No library handle exists at this point, so only the glue's own memory has to be
        // returned.
        FreeObject(obj);
        return nullptr;
    }
    return obj;
}

extern "C" uint32_t AcmFec_DecDelete(void *handle)
{
    return DeleteObject<DecObject>(handle, FECDEC_Delete);
}

extern "C" uint32_t AcmFec_DecControl(void *handle, uint32_t cmd, uint32_t *status)
{
    auto *obj = static_cast<DecObject *>(handle);
    if (obj == nullptr || status == nullptr) {
        return ACM_FEC_ERR_NULL;
    }
    if (cmd != ACM_FEC_CMD_GET && cmd != ACM_FEC_CMD_SET) {
        FEC_LOGE("Invalid Cmd<%#x>", cmd);
        return ACM_FEC_ERR_PARAM;
    }
    int32_t err = 0;
    // The command number is forwarded unchanged, so ACM_FEC_CMD_GET and ACM_FEC_CMD_SET must keep
    // the values the library expects. The caller's status word is handed over directly, for
    // reading or for writing.
    const int32_t ret = FECDEC_Control(obj->handle, static_cast<int32_t>(cmd), status, &err);
    if (ret != 0) {
        FEC_LOGE("FECDEC_Control() failed! lRet<%#x>", static_cast<uint32_t>(ret));
        return ACM_FEC_ERR_LIB;
    }
    return 0u;
}

extern "C" uint32_t AcmFec_DecDecode(void *handle, const uint8_t *packet, uint32_t length)
{
    auto *obj = static_cast<DecObject *>(handle);
    if (obj == nullptr || packet == nullptr) {
        return ACM_FEC_ERR_NULL;
    }
    int32_t err = 0;
    // Packets do not come back through this call's result; they go to the callback given at
    // creation. Both library codes are only logged, and the caller sees the single
    // ACM_FEC_ERR_LIB.
    const int32_t ret = FEC_Decode(obj->handle, packet, length, &err);
    if (ret != 0) {
        FEC_LOGE("FEC_Decode() failed! lRet<%#x> enErrorCode<%#x>", static_cast<uint32_t>(ret),
                 static_cast<uint32_t>(err));
        return ACM_FEC_ERR_LIB;
    }
    return 0u;
}

extern "C" void *AcmFec_EncCreate(const AcmFecEncParams *params)
{
    // The two mode fields get a 16-bit limit as well, because the library's record takes them as
    // uint16_t.
    if (params == nullptr || !ParamsFit(params->maxPktSize, params->fecPT, params->mediaPT) ||
        params->modeWord > 0xFFFFu || params->makeMode > 0xFFFFu) {
        FEC_LOGE("invalid encoder params");
        return nullptr;
    }
    const auto max = static_cast<uint16_t>(params->maxPktSize);
    EncObject *obj = NewObject<EncObject>(FECENC_GetMemSize(max));
    if (obj == nullptr) {
        return nullptr;
    }
    obj->params = *params;
    FecEncParams &lib = obj->lib;
    lib.recordSize = sizeof(FecEncParams);
    lib.maxPktSize = max;
    lib.fecPT = static_cast<uint8_t>(params->fecPT);
    lib.mediaPT = static_cast<uint8_t>(params->mediaPT);
    lib.kept = FEC_ENC_KEPT;
    lib.modeWord = static_cast<uint16_t>(params->modeWord);
    lib.makeMode = static_cast<uint16_t>(params->makeMode);
    lib.callback = params->pfnOutRtpPktData;
    lib.context = params->context;
    lib.memMode = FEC_MEM_MODE_CALLER;
    lib.mem = obj->mem;
    lib.memSize = obj->memSize;
    int32_t err = 0;
    obj->handle = FECENC_Create(&lib, &err);
    if (obj->handle == nullptr) {
        FEC_LOGE("FECENC_Create() failed, ErrCode<%#x>", static_cast<uint32_t>(err));
        FreeObject(obj);
        return nullptr;
    }
    return obj;
}

extern "C" uint32_t AcmFec_EncDelete(void *handle)
{
    return DeleteObject<EncObject>(handle, FECENC_Delete);
}

extern "C" uint32_t AcmFec_EncControl(void *handle, uint32_t cmd, AcmFecEncMode *mode)
{
    auto *obj = static_cast<EncObject *>(handle);
    if (obj == nullptr || mode == nullptr) {
        return ACM_FEC_ERR_NULL;
    }
    // A separate record is needed because the library's fields are 16-bit and the caller's are
    // 32-bit. It also means that a failed get leaves the caller's struct untouched.
    FecEncMode m = {};
    int32_t err = 0;
    if (cmd == ACM_FEC_CMD_GET) {
        if (FECENC_Control(obj->handle, FEC_CTRL_GET, &m, &err) != 0) {
            FEC_LOGE("FECENC_Control() failed! lRet<%#x>", static_cast<uint32_t>(err));
            return ACM_FEC_ERR_LIB;
        }
        mode->modeWord = m.modeWord;
        mode->makeMode = m.makeMode;
        return 0u;
    }
    if (cmd != ACM_FEC_CMD_SET) {
        FEC_LOGE("invalid enFecCmd<%#x>", cmd);
        return ACM_FEC_ERR_PARAM;
    }
    // Applies to a set only; a get returns earlier without looking at the incoming values.
    if (mode->makeMode >= FEC_MAKE_MODE_NUM) {
        FEC_LOGE("invalid MakeMode<%#x>", mode->makeMode);
        return ACM_FEC_ERR_PARAM;
    }
    // Clamped, not cut: 0x10000 becomes 0xFFFF, whereas a plain cast would give 0, which means FEC
    // off. The make mode needs no clamp after the bound above.
    m.modeWord = static_cast<uint16_t>(mode->modeWord > 0xFFFFu ? 0xFFFFu : mode->modeWord);
    m.makeMode = static_cast<uint16_t>(mode->makeMode);
    const int32_t ret = FECENC_Control(obj->handle, FEC_CTRL_SET, &m, &err);
    if (ret != 0) {
        FEC_LOGE("FECENC_Control() failed! lRet<%#x>", static_cast<uint32_t>(ret));
        return ACM_FEC_ERR_LIB;
    }
    return 0u;
}

extern "C" uint32_t AcmFec_EncEncode(void *handle, const uint8_t *packet, uint32_t length)
{
    auto *obj = static_cast<EncObject *>(handle);
    if (obj == nullptr || packet == nullptr) {
        return ACM_FEC_ERR_NULL;
    }
    int32_t err = 0;
    const int32_t ret = FEC_Encode(obj->handle, packet, length, &err);
    if (ret != 0) {
        FEC_LOGE("FEC_Encode() failed! lRet<%#x>, ErrCode<%#x>", static_cast<uint32_t>(ret),
                 static_cast<uint32_t>(err));
        return ACM_FEC_ERR_LIB;
    }
    return 0u;
}

extern "C" void AudDecSetFecOldVersion(uint32_t flag)
{
    // Kept as given and independent of any handle; the encoder and decoder functions here do not
    // consult it.
    g_fecOldVersion.store(flag);
}

extern "C" uint32_t AudDecGetFecOldVersion(void)
{
    return g_fecOldVersion.load();
}
