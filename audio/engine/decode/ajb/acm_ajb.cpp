/*
 * The input task's glue onto the adaptive jitter buffer.
 */
#include "acm_ajb.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "aud_clock.h"
#include "jbx_jb_internal.h"

namespace {

// Connects the audio input task to the JBX jitter buffer library through one process-wide set of
// callbacks. AcmAjb_RegCallback has to succeed first, because AcmAjb_Create and AcmAjb_AddPacket
// take their memory from the registered allocator. Packets are copied on the way in and handed to
// the library, which calls back into GlueDecode to turn a packet or a loss into PCM through the
// object's output function, and into GlueFreePacket to give a copy back. AcmAjb_GetData checks the
// buffer's state and then fetches the PCM.
struct GlueCallbacks {
    // Serialises registrations only; readers load the atomics below without taking it.
    std::mutex lock;
    std::atomic<AcmCodecAllocFunc> alloc{nullptr};
    std::atomic<AcmCodecFreeFunc> release{nullptr};
    std::atomic<AcmAjbPrintFunc> print{nullptr};
    // Indexed by trace level: errors start switched on, warnings and info stay silent until
    // AcmAjb_SetTrace enables them.
    std::atomic<uint32_t> trace[3] = {{1u}, {0u}, {0u}};
};

GlueCallbacks &Glue()
{
    // A function-local static is built on first use, so the callbacks are ready even if another
    // static initialiser calls in early.
    static GlueCallbacks glue;
    return glue;
}

const char *const kLevelWords[3] = {"ERR ", "WARN", "INFO"};

// The attribute numbers parameters from 1: the format is the fourth and its arguments start at the
// fifth, which lets the compiler check every AJB_LOG call.
void TracePrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Builds the whole line in a stack buffer and prints it with one callback call, for example
// "[WARN][name.cpp:12]<ACM_AJB>text". Text beyond 1023 characters is cut off.
void TracePrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    GlueCallbacks &g = Glue();
    AcmAjbPrintFunc print = g.print.load();
    // The range test must stay first: it keeps a bad level from indexing the three-entry trace and
    // kLevelWords arrays.
    if (level > ACM_AJB_TRACE_INFO || g.trace[level].load() == 0u || print == nullptr) {
        return;
    }
    const char *base = std::strrchr(file, '/');
    base = base != nullptr ? base + 1 : file;
    char text[1024];
    const int head = std::snprintf(text, sizeof(text), "[%s][%s:%u]<ACM_AJB>", kLevelWords[level], base,
                                   static_cast<unsigned>(line));
    // snprintf returns the length it wanted to write, so a head as long as the buffer or longer
    // means truncation; adding it to text would then point past the end.
    if (head > 0 && static_cast<size_t>(head) < sizeof(text)) {
        va_list args;
        va_start(args, format);
        (void)std::vsnprintf(text + head, sizeof(text) - static_cast<size_t>(head), format, args);
        va_end(args);
    }
    // The finished text goes through "%s" so that a percent sign inside it is not taken as a
    // conversion.
    print("%s", text);
}

// A macro rather than a function, so that __FILE__ and __LINE__ name the place that logs.
#define AJB_LOG(level, ...) TracePrintf((level), __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

// The 32-bit value wraps after about 49.7 days; a difference taken in uint32_t stays right across
// the wrap.
uint32_t GlueTimeMs()
{
    /* Monotonic: the buffer only ever takes differences of it. */
    return static_cast<uint32_t>(AudClockNowMs());
}

// Library text goes straight to the registered print function; the trace switches do not filter
// it.
void GluePrint(int32_t, const char *text)
{
    AcmAjbPrintFunc print = Glue().print.load();
    if (print != nullptr && text != nullptr) {
        print("%s", text);
    }
}

// Counterpart of the allocation in AcmAjb_AddPacket. Header and payload are one block, so a single
// release covers both.
void GlueFreePacket(void *packet)
{
    AcmCodecFreeFunc release = Glue().release.load();
    if (release != nullptr && packet != nullptr) {
        release(packet, __FILE__, __LINE__);
    }
}

void GlueNothing() {}

// Runs when the library wants a packet or a loss turned into PCM. The user pointer is the AcmAjb
// that AcmAjb_Create registered with JBX_JB_SetDecodeCallback.
int32_t GlueDecode(void *user, JbxDecodeRecord *rec)
{
    AcmAjb *object = static_cast<AcmAjb *>(user);
    if (object == nullptr || rec == nullptr || object->pfOutput == nullptr) {
        return -1;
    }
    // For a loss the output function gets a null packet and length 0 whatever the record holds, so
    // it has to conceal from its own state.
    const int32_t rc = object->pfOutput(object, rec->ulLost != 0u ? nullptr : rec->pucPacket,
                                        rec->ulLost != 0u ? 0u : rec->ulPacketLen, rec->psOutput, &rec->ulOutputLen,
                                        rec->ulLost);
    // Set whatever the output function returned; the result travels back separately in rc. The
    // count likewise includes losses and failed decodes.
    rec->ucDecoded = 1;
    ++object->ulDecodeCnt;
    return rc;
}

// Also takes down a half-built object, since AcmAjb_Create zeroes it before anything can fail. The
// release function must be registered; both callers test that first.
void FreeObject(AcmAjb *object)
{
    AcmCodecFreeFunc release = Glue().release.load();
    // The handle goes before pMemory because the library was given that block to work in.
    if (object->pHandle != nullptr) {
        (void)JBX_JB_Destroy(object->pHandle);
        object->pHandle = nullptr;
    }
    if (object->pMemory != nullptr) {
        release(object->pMemory, __FILE__, __LINE__);
        object->pMemory = nullptr;
    }
    release(object, __FILE__, __LINE__);
}

/* Far above any audio packet; bounds what one call can make the glue allocate. */
const uint32_t kMaxPacket = 17280u;

// Indexed by the rate code, so code 5 gives 48000 Hz; AcmAjb_Create rejects codes of 8 and above
// before the lookup.
const uint32_t kRateHz[ACM_AJB_RATE_CODES] = {8000u, 16000u, 22050u, 32000u, 44100u, 48000u, 96000u, 192000u};

}  // namespace

// Installs all three functions or none. Replacing an earlier set is allowed, but objects and
// packets still alive will then be freed by the new release function, which must accept the old
// allocator's blocks.
extern "C" uint32_t AcmAjb_RegCallback(AcmCodecAllocFunc alloc, AcmCodecFreeFunc release, AcmAjbPrintFunc print)
{
    GlueCallbacks &g = Glue();
    // Names the first null argument in parameter order; if none is null the value goes unused.
    const char *missing = alloc == nullptr ? "pfMalloc" : (release == nullptr ? "pfFree" : "pfPrint");
    if (alloc == nullptr || release == nullptr || print == nullptr) {
        // Goes to the print function registered earlier, if there is one, not to the one passed
        // in.
        AJB_LOG(ACM_AJB_TRACE_ERR, "Check pointer Failed ! %s is NULL ~!", missing);
        return ACM_AJB_ERR_NULL_PTR;
    }
    std::lock_guard<std::mutex> lock(g.lock);
    if (g.alloc.load() != nullptr) {
        AJB_LOG(ACM_AJB_TRACE_WARN, "Ajb Callback Has been registed before, now Over Write!");
    }
    g.alloc.store(alloc);
    g.release.store(release);
    g.print.store(print);
    AJB_LOG(ACM_AJB_TRACE_INFO, "Reg Callback Success!");
    return ACM_AJB_SUCCESS;
}

// Each failure after the first allocation goes through FreeObject, so the caller receives either a
// fully initialised object or null.
extern "C" AcmAjb *AcmAjb_Create(uint32_t rate, AcmAjbOutputFunc output)
{
    GlueCallbacks &g = Glue();
    AcmCodecAllocFunc alloc = g.alloc.load();
    if (alloc == nullptr || g.release.load() == nullptr || output == nullptr) {
        AJB_LOG(ACM_AJB_TRACE_ERR, "AJB Create failed!");
        return nullptr;
    }
    AcmAjb *object = static_cast<AcmAjb *>(alloc(sizeof(AcmAjb), __FILE__, __LINE__));
    if (object == nullptr) {
        AJB_LOG(ACM_AJB_TRACE_ERR, "AJB Create failed!");
        return nullptr;
    }
    // FreeObject relies on pHandle and pMemory being null until they are filled in.
    std::memset(object, 0, sizeof(*object));
    object->enRate = rate;
    object->pfOutput = output;
    const uint32_t size = JBX_JB_GetMemorySize();
    object->pMemory = alloc(size, __FILE__, __LINE__);
    if (object->pMemory == nullptr) {
        AJB_LOG(ACM_AJB_TRACE_ERR, "AJB Create failed!");
        FreeObject(object);
        return nullptr;
    }
    JbxCreateParam cp;
    std::memset(&cp, 0, sizeof(cp));
    cp.ulUserId = ACM_AJB_USER_ID;
    cp.ulLogLevel = 0;
    cp.pfGetTimeMs = GlueTimeMs;
    cp.pfPrint = GluePrint;
    cp.pfFreePacket = GlueFreePacket;
    cp.pfReserved1 = GlueNothing;
    cp.pfReserved2 = GlueNothing;
    cp.pMemory = object->pMemory;
    // The || runs the second call only if the first succeeded, so the callback is never set on a
    // handle whose creation failed.
    if (JBX_JB_Create(&object->pHandle, &cp) != JBX_JB_OK ||
        JBX_JB_SetDecodeCallback(object->pHandle, object, GlueDecode) != JBX_JB_OK) {
        AJB_LOG(ACM_AJB_TRACE_ERR, "AJB Create failed!");
        FreeObject(object);
        return nullptr;
    }
    // Has to precede the kRateHz[rate] lookup below.
    if (rate >= ACM_AJB_RATE_CODES) {
        AJB_LOG(ACM_AJB_TRACE_ERR, "Init failed! invalid Sample Rate:[%d]", static_cast<int>(rate));
        AJB_LOG(ACM_AJB_TRACE_ERR, "AJB Create failed!");
        FreeObject(object);
        return nullptr;
    }
    JbxInitParam ip;
    std::memset(&ip, 0, sizeof(ip));
    ip.ulMode = JBX_JB_MODE_ADAPTIVE;
    ip.ulStartupDelayMs = 100;
    ip.ulMaxDelayMs = 4000;
    ip.ulPlcType = JBX_JB_PLC_DECODER;
    const int32_t rc = JBX_JB_Init(object->pHandle, &ip, kRateHz[rate], 0, 2);
    if (rc != JBX_JB_OK) {
        AJB_LOG(ACM_AJB_TRACE_ERR, "AJB Init failed! ret:[%d]", rc);
        AJB_LOG(ACM_AJB_TRACE_ERR, "AJB Create failed!");
        FreeObject(object);
        return nullptr;
    }
    AJB_LOG(ACM_AJB_TRACE_INFO, "AJB Init success!");
    return object;
}

extern "C" uint32_t AcmAjb_Delete(AcmAjb *object)
{
    if (object == nullptr) {
        return ACM_AJB_ERR_NULL_OBJ;
    }
    if (Glue().release.load() == nullptr) {
        return ACM_AJB_ERR_NULL_PTR;
    }
    FreeObject(object);
    AJB_LOG(ACM_AJB_TRACE_INFO, "Ajb Delete success.");
    return ACM_AJB_SUCCESS;
}

// The caller keeps its own packet and may reuse it on return, because the library is given a copy.
// A failed result therefore never leaves the caller with memory to free.
extern "C" uint32_t AcmAjb_AddPacket(AcmAjb *object, const uint8_t *packet, uint32_t length)
{
    if (object == nullptr || object->pHandle == nullptr) {
        return ACM_AJB_ERR_NULL_OBJ;
    }
    if (packet == nullptr) {
        return ACM_AJB_ERR_NULL_PTR;
    }
    AcmCodecAllocFunc alloc = Glue().alloc.load();
    // 12 bytes is the fixed RTP header; anything shorter cannot hold a sequence number, timestamp
    // and source.
    if (alloc == nullptr || length < 12u || length > kMaxPacket) {
        return ACM_AJB_ERR_MEMORY;
    }
    // One block holds the JbxPacket followed directly by the RTP bytes, which is why the copy goes
    // to p + 1.
    JbxPacket *p = static_cast<JbxPacket *>(alloc(sizeof(JbxPacket) + length, __FILE__, __LINE__));
    if (p == nullptr) {
        return ACM_AJB_ERR_MEMORY;
    }
    std::memcpy(p + 1, packet, length);
    (void)JbxJbFillPacket(p, length, GlueTimeMs());
    /* From here the buffer owns the copy. */
    const int32_t rc = JBX_JB_AddPacket(object->pHandle, p);
    if (rc == JBX_JB_REINIT) {
        AJB_LOG(ACM_AJB_TRACE_WARN, "Acm Ajb need to reInit...");
        return ACM_AJB_REINIT;
    }
    if (rc != JBX_JB_OK) {
        AJB_LOG(ACM_AJB_TRACE_ERR, "Ajb Add packet failed! rtn:[%d]", rc);
        return ACM_AJB_ERR_FAILED;
    }
    return ACM_AJB_SUCCESS;
}

// The status check comes first because it can ask for a rebuild; in that case, or on an error, no
// PCM is fetched and pcm and samples are not touched here.
extern "C" uint32_t AcmAjb_GetData(AcmAjb *object, int16_t **pcm, uint32_t *samples)
{
    if (object == nullptr || object->pHandle == nullptr) {
        return ACM_AJB_ERR_NULL_OBJ;
    }
    if (pcm == nullptr || samples == nullptr) {
        return ACM_AJB_ERR_NULL_PTR;
    }
    int32_t rc = JBX_JB_CheckBufStatus(object->pHandle);
    if (rc == JBX_JB_REINIT) {
        AJB_LOG(ACM_AJB_TRACE_WARN, "Acm Ajb need to reInit...");
        return ACM_AJB_REINIT;
    }
    if (rc != JBX_JB_OK) {
        AJB_LOG(ACM_AJB_TRACE_ERR, "JB Check Buf Status Failed, rtn[%#x]", static_cast<unsigned>(rc));
        return ACM_AJB_ERR_FAILED;
    }
    rc = JBX_JB_GetPcmData(object->pHandle, pcm, samples);
    if (rc != JBX_JB_OK) {
        AJB_LOG(ACM_AJB_TRACE_ERR, "AcmAjb_GetData Failed, ret[0x%x]", static_cast<unsigned>(rc));
        return ACM_AJB_ERR_FAILED;
    }
    return ACM_AJB_SUCCESS;
}

extern "C" uint32_t AcmAjb_GetPackNum(AcmAjb *object, uint32_t *count)
{
    if (object == nullptr || object->pHandle == nullptr) {
        return ACM_AJB_ERR_NULL_OBJ;
    }
    if (count == nullptr) {
        return ACM_AJB_ERR_NULL_PTR;
    }
    return JBX_JB_GetPktNumInJitter(object->pHandle, count) == JBX_JB_OK ? ACM_AJB_SUCCESS : ACM_AJB_ERR_FAILED;
}

extern "C" uint32_t AcmAjb_SetLocalSource(AcmAjb *object, uint32_t frameSamples)
{
    if (object == nullptr || object->pHandle == nullptr) {
        return ACM_AJB_ERR_NULL_OBJ;
    }
    const int32_t rc = JBX_JB_SetLocalSource(object->pHandle, frameSamples);
    if (rc != JBX_JB_OK) {
        AJB_LOG(ACM_AJB_TRACE_ERR, "Ajb Set Local Source failed! frame:[%u] rtn:[%d]", frameSamples, rc);
        return ACM_AJB_ERR_FAILED;
    }
    return ACM_AJB_SUCCESS;
}

extern "C" uint32_t AcmAjb_SetLocalPaced(AcmAjb *object, uint32_t paced)
{
    if (object == nullptr || object->pHandle == nullptr) {
        return ACM_AJB_ERR_NULL_OBJ;
    }
    return JBX_JB_SetLocalPaced(object->pHandle, paced) == JBX_JB_OK ? ACM_AJB_SUCCESS : ACM_AJB_ERR_FAILED;
}

extern "C" uint32_t AcmAjb_GetStatus(AcmAjb *object, JbxRunParams *status)
{
    if (object == nullptr || object->pHandle == nullptr) {
        return ACM_AJB_ERR_NULL_OBJ;
    }
    if (status == nullptr) {
        return ACM_AJB_ERR_NULL_PTR;
    }
    return JBX_JB_GetRunParams(object->pHandle, status) == JBX_JB_OK ? ACM_AJB_SUCCESS : ACM_AJB_ERR_FAILED;
}

// Needs only the object, not the handle. The count starts at zero on creation and includes every
// call GlueDecode made to the output function.
extern "C" uint32_t AcmAjb_GetDecodeCnt(AcmAjb *object, uint32_t *count)
{
    if (object == nullptr) {
        return ACM_AJB_ERR_NULL_OBJ;
    }
    if (count == nullptr) {
        return ACM_AJB_ERR_NULL_PTR;
    }
    *count = object->ulDecodeCnt;
    return ACM_AJB_SUCCESS;
}

// The switch is process-wide and affects all objects; any nonzero value turns the level on.
extern "C" uint32_t AcmAjb_SetTrace(uint32_t level, uint32_t on)
{
    if (level > ACM_AJB_TRACE_INFO) {
        AJB_LOG(ACM_AJB_TRACE_ERR, "Invalid Trace CMD, enType[0x%x]", static_cast<unsigned>(level));
        return ACM_AJB_ERR_NULL_PTR;
    }
    Glue().trace[level].store(on != 0u ? 1u : 0u);
    return ACM_AJB_SUCCESS;
}
