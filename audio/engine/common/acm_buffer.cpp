/*
 * Byte buffer (see acm_buffer.h). Indexes run modulo capacity + 8; a linear buffer moves what it
 * holds back to the start of the memory after every read, so its read index is 0 between calls.
 */
#include "acm_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "acm_trace.h"

namespace {

// One switch per level, shared by all buffers. They start off, so failures are reported by return
// value alone until AcmBuf_SetTrace turns level 0 on.
std::atomic<bool> g_trace[3] = {{false}, {false}, {false}};
std::atomic<AcmBufPrintFunc> g_print{nullptr};

// The declaration carries the attribute so that the compiler checks the arguments from the fifth
// on against the format in the fourth.
void Trace(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

void Trace(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    // The range is tested before the array is indexed. A relaxed load is enough because the flag
    // guards no other data; a change may just be noticed a little late.
    if (level > 2u || !g_trace[level].load(std::memory_order_relaxed)) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    AcmTraceVPrint(g_print.load(), level, file, line, "<AcmBuff>", format, ap);
    va_end(ap);
}

#define BUF_ERR(...) Trace(0u, __FILE__, __LINE__, __VA_ARGS__)
// Returns from the function that uses it, so it fits just those that return a status code.
#define BUF_CHECK_PTR(p, name)                                      \
    do {                                                            \
        if ((p) == nullptr) {                                       \
            BUF_ERR("Check pointer Failed ! %s is NULL ~!", name); \
            return ACM_BUF_ERR;                                     \
        }                                                           \
    } while (0)
// A failed condition: the line names it as written.
#define BUF_ASSERT(cond, result)                          \
    do {                                                  \
        if (!(cond)) {                                    \
            BUF_ERR("Assert (%s) Failed !  !", "(" #cond ")"); \
            return result;                                \
        }                                                 \
    } while (0)

// Added in 64 bits, since a capacity close to the 32-bit limit would wrap to a tiny total. The
// extra bytes keep a full buffer apart from an empty one: equal indexes mean empty, and a full one
// stops 8 short of that.
uint64_t TotalLen(const AcmBuf *buf)
{
    return uint64_t{buf->dstSize} + ACM_BUF_GAP;
}

bool Initialised(const AcmBuf *buf)
{
    if (buf == nullptr) {
        BUF_ERR("Check pointer Failed ! %s is NULL ~!", "buf");
        return false;
    }
    // AcmBuf_DeInit zeroes the code, so a buffer is refused after it until it is initialised
    // again.
    if (buf->checkCode != ACM_BUF_CHECK_CODE) {
        BUF_ERR("Assert (%s) Failed !  !", "(buf->checkCode == (0xA6B4B8A9))");
        return false;
    }
    return true;
}

// Both indexes inside the memory: the modular sizes below mean nothing otherwise.
bool IndexesValid(const AcmBuf *buf)
{
    const uint64_t totalBufLen = TotalLen(buf);
    if (buf->headIndex >= totalBufLen) {
        BUF_ERR("Assert (%s) Failed !  !", "(buf->headIndex < totalBufLen)");
        return false;
    }
    if (buf->tailIndex >= totalBufLen) {
        BUF_ERR("Assert (%s) Failed !  !", "(buf->tailIndex < totalBufLen)");
        return false;
    }
    return true;
}

uint32_t Held(const AcmBuf *buf)
{
    const uint64_t total = TotalLen(buf);
    // The total is added first so that the difference can't go below zero. With capacity 16 the
    // total is 24; head 20 and tail 2 give (24 + 2 - 20) % 24 = 6.
    return static_cast<uint32_t>((total + buf->tailIndex - buf->headIndex) % total);
}

uint32_t Free(const AcmBuf *buf)
{
    const uint64_t total = TotalLen(buf);
    // Counts against the capacity, not the memory: for the same head 20 and tail 2 it is (20 + 16
    // - 2) % 24 = 10, which with the 6 held makes 16. It relies on no more than the capacity being
    // held.
    return static_cast<uint32_t>((uint64_t{buf->headIndex} + buf->dstSize - buf->tailIndex) % total);
}

// Moves what the buffer holds to the start of its memory.
void Compact(AcmBuf *buf)
{
    // Must be worked out before the indexes change.
    const uint32_t held = Held(buf);
    if (buf->headIndex != 0u) {
        if (buf->headIndex <= buf->tailIndex) {
            // The old and new places can overlap, which memcpy doesn't allow.
            memmove(buf->buffer, buf->buffer + buf->headIndex, held);
        } else {
            // The data wraps, so the whole memory is turned until head is at 0. With total 24,
            // head 20 and tail 2, bytes 20 to 23 land at 0 to 3 and bytes 0 and 1 follow at 4 and
            // 5.
            std::rotate(buf->buffer, buf->buffer + buf->headIndex, buf->buffer + TotalLen(buf));
        }
    }
    buf->headIndex = 0u;
    buf->tailIndex = held;
}

// Guards the functions that work on a bare address: in a circular buffer the data may wrap, so one
// address can't describe it.
bool Linear(const AcmBuf *buf)
{
    if (buf->enType != ACM_BUF_LINEAR) {
        BUF_ERR("enType(%d) is invalid .", static_cast<int>(buf->enType));
        return false;
    }
    return true;
}

}  // namespace

extern "C" uint32_t AcmBuf_Init(AcmBuf *buf, uint32_t capacity, uint32_t enType, uint8_t *addr, uint32_t bufSize)
{
    BUF_CHECK_PTR(buf, "buf");
    BUF_CHECK_PTR(addr, "bufAddr");
    const uint32_t dstSize = capacity;
    BUF_ASSERT(dstSize >= 1u && dstSize <= ACM_BUF_MAX_CAPACITY, ACM_BUF_ERR);
    // The caller's memory must be 8 bytes larger than the capacity asked for.
    BUF_ASSERT(bufSize >= (dstSize + (8)), ACM_BUF_ERR);
    BUF_ASSERT(enType == ACM_BUF_LINEAR || enType == ACM_BUF_CIRCLE, ACM_BUF_ERR);
    // Nothing is written until all checks have passed, so a failed call leaves the structure as it
    // was. The memory stays the caller's: just its address is kept.
    buf->buffer = addr;
    buf->dstSize = capacity;
    buf->enType = enType;
    buf->headIndex = 0u;
    buf->tailIndex = 0u;
    buf->checkCode = ACM_BUF_CHECK_CODE;
    return ACM_BUF_OK;
}

extern "C" uint32_t AcmBuf_DeInit(AcmBuf *buf)
{
    if (!Initialised(buf)) {
        return ACM_BUF_ERR;
    }
    // Forgets the memory without freeing it.
    buf->buffer = nullptr;
    buf->dstSize = 0u;
    buf->headIndex = 0u;
    buf->tailIndex = 0u;
    buf->enType = ACM_BUF_DEINIT;
    buf->checkCode = 0u;
    return ACM_BUF_OK;
}

extern "C" uint32_t AcmBuf_Clear(AcmBuf *buf)
{
    if (!Initialised(buf)) {
        return ACM_BUF_ERR;
    }
    // The bytes stay in place; equal indexes are what makes the buffer empty.
    buf->headIndex = 0u;
    buf->tailIndex = 0u;
    return ACM_BUF_OK;
}

extern "C" uint32_t AcmBuf_GetFreeSize(const AcmBuf *buf)
{
    // A buffer that fails the checks reads as 0, the same as a full one.
    return Initialised(buf) && IndexesValid(buf) ? Free(buf) : 0u;
}

extern "C" uint32_t AcmBuf_GetDataSize(const AcmBuf *buf)
{
    return Initialised(buf) && IndexesValid(buf) ? Held(buf) : 0u;
}

extern "C" uint32_t AcmBuf_Write(AcmBuf *buf, const uint8_t *src, uint32_t count)
{
    if (!Initialised(buf)) {
        return ACM_BUF_ERR;
    }
    BUF_CHECK_PTR(src, "srcBuf");
    BUF_ASSERT(buf->dstSize != 0xFFFFFFF8u, ACM_BUF_ERR_INDEX);
    if (!IndexesValid(buf)) {
        return ACM_BUF_ERR_INDEX;
    }
    const uint64_t total = TotalLen(buf);
    // All or nothing: a block that doesn't fit is refused whole and the buffer is unchanged.
    if (Free(buf) < count) {
        return ACM_BUF_ERR;
    }
    if (buf->enType == ACM_BUF_LINEAR && uint64_t{buf->tailIndex} + count > total) {
        if (buf->tailIndex < buf->headIndex) {
            return ACM_BUF_ERR;
        }
        Compact(buf);
    }
    // With wrapped data the free space is one stretch, so one copy is enough. The check above
    // keeps tail at least 8 below head, so the two never meet.
    if (buf->tailIndex < buf->headIndex) {
        memcpy(buf->buffer + buf->tailIndex, src, count);
        buf->tailIndex += count;
        return ACM_BUF_OK;
    }
    // The copy may cross the end of the memory. With total 24, head 12 and tail 20, writing 6 puts
    // 4 bytes at 20 and 2 at 0, and tail becomes 26 % 24 = 2.
    const uint64_t toEnd = std::min<uint64_t>(count, total - buf->tailIndex);
    memcpy(buf->buffer + buf->tailIndex, src, static_cast<size_t>(toEnd));
    memcpy(buf->buffer, src + toEnd, static_cast<size_t>(count - toEnd));
    buf->tailIndex = static_cast<uint32_t>((uint64_t{buf->tailIndex} + count) % total);
    return ACM_BUF_OK;
}

extern "C" uint32_t AcmBuf_Read(AcmBuf *buf, uint8_t *dst, uint32_t count, uint32_t dstSize)
{
    if (!Initialised(buf)) {
        return ACM_BUF_ERR;
    }
    BUF_CHECK_PTR(dst, "dstBuf");
    const uint32_t ulDstBufSize = dstSize;
    const uint32_t ulDstBytes = count;
    BUF_ASSERT(ulDstBufSize >= ulDstBytes, ACM_BUF_ERR);
    // Asking for more than is held gives nothing rather than a part, and the data stays for a
    // later read.
    if (!IndexesValid(buf) || Held(buf) < count) {
        return ACM_BUF_ERR;
    }
    const uint64_t total = TotalLen(buf);
    const uint64_t toEnd = std::min<uint64_t>(count, total - buf->headIndex);
    memcpy(dst, buf->buffer + buf->headIndex, static_cast<size_t>(toEnd));
    memcpy(dst + toEnd, buf->buffer, static_cast<size_t>(count - toEnd));
    buf->headIndex = static_cast<uint32_t>((uint64_t{buf->headIndex} + count) % total);
    if (buf->enType == ACM_BUF_LINEAR) {
        Compact(buf);
    }
    return ACM_BUF_OK;
}

// First half of writing in place: the caller fills the returned address and then calls
// AcmBuf_UpdateWrIdx with the bytes written. Until then they don't count as data.
extern "C" uint8_t *AcmBuf_GetWrAddr(AcmBuf *buf, uint32_t count)
{
    if (!Initialised(buf) || !Linear(buf) || !IndexesValid(buf)) {
        return nullptr;
    }
    if (buf->tailIndex < buf->headIndex) {
        BUF_ERR("invalid index, tail: %u, head: %u", buf->tailIndex, buf->headIndex);
        return nullptr;
    }
    // Gathers the free space behind the data, so the returned address has it in one piece.
    Compact(buf);
    // The caller writes count bytes at the address: refuse what would run past the capacity.
    if (buf->dstSize - buf->tailIndex < count) {
        BUF_ERR("Err. Remain buffer(%u) is nooooot enough for Write(%u) !!", buf->dstSize - buf->tailIndex, count);
        return nullptr;
    }
    return buf->buffer + buf->tailIndex;
}

// Moves the index without touching the bytes, which must already be at the address from
// AcmBuf_GetWrAddr.
extern "C" uint32_t AcmBuf_UpdateWrIdx(AcmBuf *buf, uint32_t count)
{
    if (!Initialised(buf) || !Linear(buf) || !IndexesValid(buf)) {
        return ACM_BUF_ERR;
    }
    const uint32_t remain = Free(buf);
    if (remain < count) {
        BUF_ERR("Err. Remain buffer(%u) is nooooot enough for Write(%u) !!", remain, count);
        return ACM_BUF_ERR;
    }
    buf->tailIndex = static_cast<uint32_t>((uint64_t{buf->tailIndex} + count) % TotalLen(buf));
    return ACM_BUF_OK;
}

// An empty buffer gives an address as well, so the caller has to ask AcmBuf_GetDataSize how much
// may be read there.
extern "C" uint8_t *AcmBuf_GetRdAddr(AcmBuf *buf)
{
    if (!Initialised(buf) || !Linear(buf) || !IndexesValid(buf)) {
        return nullptr;
    }
    return buf->buffer + buf->headIndex;
}

extern "C" uint32_t AcmBuf_UpdateRdIdx(AcmBuf *buf, uint32_t count)
{
    if (!Initialised(buf) || !Linear(buf) || !IndexesValid(buf)) {
        return ACM_BUF_ERR;
    }
    if (count == 0u) {
        return ACM_BUF_OK;
    }
    const uint32_t held = Held(buf);
    if (held < count) {
        BUF_ERR("Err. DataBytes(%u) is not enough for read DstBytes(%u).", held, count);
        return ACM_BUF_ERR;
    }
    buf->headIndex = static_cast<uint32_t>((uint64_t{buf->headIndex} + count) % TotalLen(buf));
    // Moves the remaining bytes to the start, so whatever was read through AcmBuf_GetRdAddr must
    // be finished with before this call.
    Compact(buf);
    return ACM_BUF_OK;
}

// One function serves all buffers; it is atomic so that it can be swapped while other threads
// trace.
extern "C" void AcmBuf_SetPrintFunc(AcmBufPrintFunc fn)
{
    g_print.store(fn);
}

extern "C" uint32_t AcmBuf_SetTrace(uint32_t level, uint32_t on)
{
    if (level > 2u) {
        return ACM_BUF_ERR;
    }
    g_trace[level].store(on != 0u);
    return ACM_BUF_OK;
}
