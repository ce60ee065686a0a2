// The switch's H.263+/H.263 conversion channels. The switch only offers the registration point
// of the conversion object's function table: nothing in the service fills it, so a conversion
// channel is created only once an implementation has been registered, and until then the
// route works without conversion (the relay skips the packets the two sides cannot share).
// Memory comes from the two buffers of the conversion pool; every packet buffer is one of the
// FEC packet pool, taken and given back within one call.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "swhv_internal.h"
#include "swhv_secprocess.h"

// The conversion object lives in one conversion pool buffer: the size check leaves the margin
// the block layout's alignment slack needs.
static_assert(kSwhvConvMemLimit == 270000u && kSwhvConvMemLimit + kSwhvMemMargin == SWHV_H263_CONV_BUF_SIZE,
              "conversion object budget");
static_assert(SWHV_H263_CONV_BUF_SIZE % SWHV_BUF_SIZE_ALIGN == 0u, "conversion pool buffer size");
// Implementations fill this table through a pointer, so an added or removed entry has to stop the
// build instead of shifting the others.
static_assert(sizeof(H263PLUSVSH263_FXNS) == 8u * sizeof(void *), "eight entries");
// Pins the first field and pfnTrace, so a field inserted between them that moves pfnTrace off byte
// 40 fails to compile.
static_assert(offsetof(H263PLUSVSH263_PARAMS, udwChanlNO) == 0u && offsetof(H263PLUSVSH263_PARAMS, pfnTrace) == 40u,
              "conversion parameter record");

namespace {

// All zero until an implementation registers itself.
H263PLUSVSH263_FXNS g_h263plusVsH263IntfcFxns{};
// Filled afresh by every creation and deletion; only the SWHV task uses it.
TagVidEcMemRec g_h263PlusVsH263MemTabTmp[kSwhvMemTabNum];

// Size of the array that the object's control entry fills; an implementation must not write more
// than these 64 words.
constexpr uint32_t kConfigWords = 64u;
constexpr uint32_t kPlusFlagWord = 9u;  // the tenth word of the configuration
constexpr const char *kFixedTraceText = "### SWHV: printf error(H263PlusVsH263): unknown internal error. ###";

// The first word of a conversion object is the pointer to its function table, written by
// SWHV_CreateOneH263PlusVsH263Channl. The handle must not be null; callers check that first.
const H263PLUSVSH263_FXNS *FxnsOf(void *handle)
{
    return *static_cast<const H263PLUSVSH263_FXNS *const *>(handle);
}

void GiveBack(int chanNo, void *rtp)
{
    if (SWHV_ReturnBufForH263PlusVsH263(static_cast<uint32_t>(chanNo), rtp) != 0) {
        SWHV_TRACE_ERR("Return buf fail.");
    }
}

}  // namespace

// Registration means filling the table behind this pointer. Channels keep the table's address and
// not a copy, so changing an entry later also changes what existing channels call.
H263PLUSVSH263_FXNS *SWHV_GetH263plusVsH263IntfcFxns(void)
{
    return &g_h263plusVsH263IntfcFxns;
}

// An existing handle is returned unchanged, so a repeated call neither leaks nor replaces a
// channel. Null means that no channel was created.
void *SWHV_InitH263PlusVsH263Handle(H263PLUSVSH263_PARAMS *params, void *existing)
{
    if (existing != nullptr) {
        SWHV_TRACE_ERR("create handle error pH263PlusVsH263Handle is already init!");
        return existing;
    }
    if (params == nullptr) {
        SWHV_TRACE_ERR("%s", "create handle error pstH263PlusVsH263Params is NULL.");
        return nullptr;
    }
    void *handle = SWHV_CreateOneH263PlusVsH263Channl(&g_h263plusVsH263IntfcFxns, params);
    if (handle == nullptr) {
        SWHV_TRACE_ERR("create handle error CreateOneH263PlusVsH263Channl is NULL.");
        return nullptr;
    }
    const H263PLUSVSH263_FXNS *fxns = FxnsOf(handle);
    // Gives the object its two output callbacks: one to fetch an empty packet buffer, one to
    // deliver it filled. The second also puts the buffer back in the pool, so the object must not
    // return it itself. A failure here is traced and the handle is still returned.
    const int32_t rc = fxns->fH263PlusVsH263SetRtpBufFunc != nullptr
                           ? fxns->fH263PlusVsH263SetRtpBufFunc(handle, SWHV_GetEmptyBufForH263PlusVsH263,
                                                                SWHV_H263PlusVsH263SndFullRtpBuf)
                           : 1;
    if (rc != 0) {
        SWHV_TRACE_ERR("set rtp buf fail.");
    }
    return handle;
}

// Creation is a dialogue with the object: it names its number of memory blocks, describes them in
// the shared table, the switch allocates them, and the object initialises itself in them. The
// table's contents matter until Init has returned, because the failure paths free the blocks from
// it.
void *SWHV_CreateOneH263PlusVsH263Channl(const H263PLUSVSH263_FXNS *fxns, H263PLUSVSH263_PARAMS *params)
{
    if (fxns == nullptr) {
        SWHV_TRACE_ERR("pH263PlusVsH263Fxns is NULL!");
        return nullptr;
    }
    if (params == nullptr) {
        SWHV_TRACE_ERR("pH263PlusVsH263Params is NULL!");
        return nullptr;
    }
    // With nothing registered the table is all zero, and creation ends here.
    if (fxns->fH263PlusVsH263GetAllocNum == nullptr) {
        SWHV_TRACE_ERR("pH263PlusVsH263Fxns->fH263PlusVsH263GetAllocNum is NULL!");
        return nullptr;
    }
    const int32_t n = fxns->fH263PlusVsH263GetAllocNum();
    SWHV_TRACE_INFO("MemBlocks(%u) sdwMemLth(%u).", static_cast<uint32_t>(n), 16u * static_cast<uint32_t>(n));
    // The shared table holds five records: an object asking for more is refused.
    if (n <= 0 || n > kSwhvMemTabNum) {
        SWHV_TRACE_ERR("MemTab count(%d) is invalid.", static_cast<int>(n));
        return nullptr;
    }
    std::memset(g_h263PlusVsH263MemTabTmp, 0, sizeof(TagVidEcMemRec) * static_cast<size_t>(n));
    // A missing entry counts as a failed call: the 1 takes the same error path as a nonzero answer
    // from the object.
    const int32_t allocRc =
        fxns->fH263PlusVsH263Alloc != nullptr ? fxns->fH263PlusVsH263Alloc(params, g_h263PlusVsH263MemTabTmp) : 1;
    if (allocRc != 0) {
        SWHV_TRACE_ERR("pH263PlusVsH263Fxns->fH263PlusVsH263Alloc's sdwRtnVal=%d err!", static_cast<int>(allocRc));
        return nullptr;
    }
    if (SWHV_MallocMemoryH263PlusVsH263(g_h263PlusVsH263MemTabTmp, n) != 0u) {
        return nullptr;
    }
    // Block 0 holds the object itself, so its aligned address becomes the handle. The table
    // pointer goes into its first word before Init runs, which is where FxnsOf looks for it later.
    void *handle = g_h263PlusVsH263MemTabTmp[0].pAlignAddr;
    if (handle == nullptr) {
        SWHV_TRACE_ERR("pH263PlusVsH263Handle is NULL");
        if (SWHV_FreeMemH263PlusVsH263(g_h263PlusVsH263MemTabTmp, n) != 0u) {
            SWHV_TRACE_ERR("Free mem fail.");
        }
        return nullptr;
    }
    *static_cast<const H263PLUSVSH263_FXNS **>(handle) = fxns;
    SWHV_TRACE_INFO("CreateOneEcEncChannl go 1!");
    const int32_t rc = fxns->fH263PlusVsH263Init != nullptr
                           ? fxns->fH263PlusVsH263Init(handle, params, g_h263PlusVsH263MemTabTmp)
                           : 1;
    if (rc != 0) {
        SWHV_TRACE_ERR("Init Chan[%d] fail!,sdwRtnVal = 0x%x.", static_cast<int>(params->udwChanlNO),
                       static_cast<uint32_t>(rc));
        // The table still describes the blocks allocated above, so the ones of a failed object go
        // back to the pool here.
        if (SWHV_FreeMemH263PlusVsH263(g_h263PlusVsH263MemTabTmp, n) != 0u) {
            SWHV_TRACE_ERR("Free mem fail.");
        }
        return nullptr;
    }
    SWHV_TRACE_INFO("SWHV_CreateOneEcEncChannl go 2.");
    return handle;
}

// Returns 1 before any block has gone back to the pool, and 0 after the blocks were handed back.
// The handle comes by value, so the caller has to clear its own copy after success.
uint32_t SwhvDeleteH263PlusVsH263Channl(void *handle)
{
    if (handle == nullptr) {
        SWHV_TRACE_ERR("pH263PlusVsH263Handle is null!");
        return 1;
    }
    const H263PLUSVSH263_FXNS *fxns = FxnsOf(handle);
    if (fxns == nullptr) {
        SWHV_TRACE_ERR("pFxns is null!");
        return 1;
    }
    if (fxns->fH263PlusVsH263GetAllocNum == nullptr) {
        SWHV_TRACE_ERR("CBB func Fec2RtpGetAllocNum is invalid!");
        return 1;
    }
    // The block count is asked for again because creation does not store it; the object must give
    // the same number as at creation.
    const int32_t n = fxns->fH263PlusVsH263GetAllocNum();
    if (n <= 0 || n > kSwhvMemTabNum) {
        SWHV_TRACE_ERR("CBB func Fec2RtpGetAllocNum is invalid!");
        return 1;
    }
    std::memset(g_h263PlusVsH263MemTabTmp, 0, sizeof(TagVidEcMemRec) * static_cast<size_t>(n));
    if (fxns->fH263PlusVsH263Free == nullptr) {
        SWHV_TRACE_ERR("fH263PlusVsH263Free is NULL");
        VM_LOG_ERR("fH263PlusVsH263Free is NULL");
        SWHV_DebugLog(__func__, __LINE__, "fH263PlusVsH263Free is NULL");
        return 1;
    }
    // This entry has the object describe its blocks in the table; the memory itself is given back
    // by the SWHV_FreeMemH263PlusVsH263 call that follows.
    if (fxns->fH263PlusVsH263Free(handle, g_h263PlusVsH263MemTabTmp) != 0) {
        SWHV_TRACE_ERR("Get Chan memory params error!");
        return 1;
    }
    (void)SWHV_FreeMemH263PlusVsH263(g_h263PlusVsH263MemTabTmp, n);
    SWHV_TRACE_ERR("Del Chan successfully!");
    return 0;
}

// Runs one packet through the channel's object. A missing table or entry, or a nonzero answer from
// the object, becomes 1.
uint32_t SWHV_SendToH263PlusVsH263Proc(SWHV_CHAN_INFO_S *chan, uint8_t *data, int length)
{
    void *handle = chan != nullptr ? chan->pstH263PlusVsH263SndHandle : nullptr;
    if (handle == nullptr) {
        SWHV_TRACE_ERR("pstH263PlusVsH263SndHandle NULL err !");
        return 1;
    }
    if (data == nullptr) {
        SWHV_TRACE_ERR("pData is null, sdwLength =%d!", length);
        return 1;
    }
    if (length < 1) {
        SWHV_TRACE_ERR("sdwLength =%d!", length);
        return 1;
    }
    const H263PLUSVSH263_FXNS *fxns = FxnsOf(handle);
    const int32_t rc = fxns != nullptr && fxns->fH263PlusVsH263ProcessRtpData != nullptr
                           ? fxns->fH263PlusVsH263ProcessRtpData(handle, data, length)
                           : 1;
    if (rc != 0) {
        SWHV_TRACE_ERR("fH263PlusVsH263ProcessRtpData err , sdwRtnValForH263: %u!", static_cast<uint32_t>(rc));
        return 1;
    }
    return 0;
}

// Feeds a received packet to the conversion. It is copied into a pool buffer first, so the object
// works on that copy and the caller's data stays unchanged. A length of 0 gets as far as
// SWHV_SendToH263PlusVsH263Proc, which refuses it; the buffer is still returned and the result is
// 1.
uint32_t SWHV_SendFullRTPBufToH263PlusVsH263(int chanNo, const void *rtp, int length)
{
    if (rtp == nullptr) {
        SWHV_TRACE_ERR("%s", "RtpData is NULL!");
        return 1;
    }
    if (length < 0) {
        return 1;
    }
    // The cast lets one comparison reject both ends of the range: channel -1 becomes 4294967295
    // and fails the limit check.
    const auto ch = static_cast<uint32_t>(chanNo);
    SWHV_CHAN_INFO_S *chan = ch < JBXV_GetMaxSwhvChanNum() ? SWHV_GetSwhvChanInfoByChanNo(ch) : nullptr;
    if (chan == nullptr) {
        SWHV_TRACE_ERR("1-pstSrcSwhvChan[%u] is NULL.", ch);
        return 1;
    }
    // A cut packet would reach the object as corrupt RTP: it is refused instead.
    if (static_cast<uint32_t>(length) > SWHV_PACKET_BUF_SIZE) {
        SWHV_TRACE_ERR("SwhChanNo[%u] packet length(%d) is too long!", ch, length);
        return 1;
    }
    // The size is not looked at afterwards: the length was checked above against
    // SWHV_PACKET_BUF_SIZE, the same value the getter reports.
    int size = 0;
    auto *buf = static_cast<uint8_t *>(SWHV_SWHGetEmptyBufForH263PlusVsH263(ch, &size));
    if (buf == nullptr) {
        SWHV_TRACE_ERR("SwhChanNo[%u] get H263plusvsH263 buff err, buf is NULL. ", ch);
        return 1;
    }
    std::memcpy(buf, rtp, static_cast<size_t>(length));
    const uint32_t rc = SWHV_SendToH263PlusVsH263Proc(chan, buf, length);
    if (rc != 0u) {
        SWHV_TRACE_ERR("SWHV_SendToH263PlusVsH263Proc fail.");
    }
    // Runs whether or not the conversion succeeded, so a failing object does not drain the pool.
    // The object must not keep the pointer after its process call returns.
    if (SWHV_SWHReturnBufForH263PlusVsH263(ch, buf) != 0) {
        SWHV_TRACE_ERR("Return buf fail.");
    }
    return rc;
}

// The object's delivery callback: takes over a filled packet buffer and sends it on. A non-null
// buffer goes back to the pool once on each path, the refusals included, so the object must not
// touch it after the call. A failed send is traced and still answered with 0.
int SWHV_H263PlusVsH263SndFullRtpBuf(int chanNo, void *rtp, int length)
{
    if (rtp == nullptr) {
        return 1;
    }
    const auto ch = static_cast<uint32_t>(chanNo);
    SWHV_CHAN_INFO_S *chan = ch < JBXV_GetMaxSwhvChanNum() ? SWHV_GetSwhvChanInfoByChanNo(ch) : nullptr;
    if (length <= 0 || chan == nullptr) {
        GiveBack(chanNo, rtp);
        return 1;
    }
    // Stays 0 when there is no handle, no control entry or the query fails; the packet is sent in
    // those cases too.
    int flag = 0;
    void *handle = chan->pstH263PlusVsH263SndHandle;
    if (handle == nullptr) {
        SWHV_TRACE_ERR("pstH263PlusVsH263SndHandle is NULL!");
    } else {
        // Zeroed so that an object filling fewer than ten words leaves the flag at 0 instead of at
        // a stray stack value.
        uint32_t config[kConfigWords] = {};
        const H263PLUSVSH263_FXNS *fxns = FxnsOf(handle);
        if (fxns != nullptr && fxns->fH263PlusVsH263Control != nullptr &&
            fxns->fH263PlusVsH263Control(handle, SWHV_CONV_GET_CONFIG, config) == 0) {
            flag = static_cast<int>(config[kPlusFlagWord]);
        }
    }
    if (SWHV_SendRTPPacketToRMSite(chanNo, rtp, length, 0, flag) != 0u) {
        SWHV_TRACE_ERR("SWHV_SendRTPPacketToRtp for H263+: err!");
    }
    // Comes after the send because the pool may hand the buffer to another user at once.
    GiveBack(chanNo, rtp);
    return 0;
}

// Printf-style trace function; text beyond 1023 characters is cut.
int SWHV_TRACEH263PlusVsH263CBB(const char *format, ...)
{
    if (format == nullptr) {
        SWHV_TRACE_ERR("%s", "format is invalid.");
        return 1;
    }
    char text[1024];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // An empty text also gives 0, so it is replaced by the fixed line just like a formatting
    // error.
    if (n <= 0) {
        std::snprintf(text, sizeof text, "%s", kFixedTraceText);
    }
    // Passed through "%s" because the finished text may contain percent signs, which must not be
    // read as a format again.
    SWHV_TRACE_ERR("%s", text);
    return 0;
}
