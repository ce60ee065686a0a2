// The switch's VidEc FEC handles: their working memory from one pool buffer each, the creation
// and deletion of a decoder or encoder object, the restore and decoder handles of the channels
// with their buffer and send callbacks, the two commands, and the print function the objects
// trace through.
#include "swhv_secprocess.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "swhv_internal.h"

namespace {

// Sends one message to three logs. The arguments are evaluated three times, so they must have no
// side effects; the do/while form lets the macro stand as a single statement after an if.
#define SWHV_SEC_REPORT(...)                              \
    do {                                                  \
        SWHV_TRACE_ERR(__VA_ARGS__);                      \
        VM_LOG_ERR(__VA_ARGS__);                          \
        SWHV_DebugLog(__func__, __LINE__, __VA_ARGS__);   \
    } while (0)

// Filled afresh by every creation and deletion; only the SWHV task uses it.
TagVidEcMemRec g_secMemTabTmp[kSwhvMemTabNum];

// The decoder function table the handles are made with (a test may hand in its own).
const VidEcDecIntfcFxns *g_decFxns = nullptr;

// Evaluated on each call, so a table set through SwhvSeamSetSecDecFxns applies to the handles made
// afterwards.
const VidEcDecIntfcFxns *DecFxns()
{
    return g_decFxns != nullptr ? g_decFxns : VidEcDecGetIntfcFxnc();
}

// Printed in place of a message that is empty, too long or could not be formatted.
constexpr const char *kFixedTraceText = "### vos printf error: unknown internal error. ###";
constexpr uint32_t kSecTraceLevel = 2u;

// Lays `count` records out in one buffer of `pool` (`bufSize` bytes); `limit` bounds the sizes.
uint32_t Supply(SwhvHandle pool, TagVidEcMemRec *memTab, int count, uint32_t bufSize, uint32_t limit,
                const char *emptyText)
{
    if (memTab == nullptr) {
        SWHV_TRACE_ERR("MemTab is null.");
        return 1;
    }
    // Nothing to place: no buffer is taken that no record would hold.
    if (count <= 0 || count > kSwhvMemTabNum) {
        SWHV_TRACE_ERR("MemTab count(%d) is invalid.", count);
        return 1;
    }
    // The sums are 64 bits wide so that a few large 32-bit sizes cannot wrap round and pass the
    // checks below.
    uint64_t total = 0;
    uint64_t slack = 0;
    for (int i = 0; i < count; ++i) {
        // Cleared before the checks, so after a refusal no record in the range still shows an old
        // base address.
        memTab[i].pBaseAddr = nullptr;
        total += memTab[i].udwSize;
        slack += memTab[i].udwAlign;
    }
    // With the decoder pool the limit is 204800 - 80 = 204720: sizes adding up to 204720 are
    // refused, while 204719 goes on to the next check, where up to 81 bytes of slack still fit.
    if (total >= limit) {
        SWHV_TRACE_ERR("udwTotalLen(%u) is too Large.", static_cast<uint32_t>(total));
        return 1;
    }
    // The margin left for the alignment slack may not be enough: no block may end past the buffer.
    if (total + slack > bufSize) {
        SWHV_TRACE_ERR("udwTotalLen(%u) is too Large.", static_cast<uint32_t>(total + slack));
        return 1;
    }
    // Taken only after all checks have passed, so none of the refusals above has a buffer to give
    // back.
    auto *buf = static_cast<uint8_t *>(SwhGetEmptyBufFromBufPool(pool));
    if (buf == nullptr) {
        SWHV_TRACE_ERR("%s", emptyText);
        return 1;
    }
    // Each record takes its size plus its full alignment. A first record of 100 bytes aligned to 8
    // makes the second one start at offset 108.
    uint64_t offset = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t *base = buf + offset;
        const uint32_t align = memTab[i].udwAlign;
        memTab[i].pBaseAddr = base;
        if (align == 0u) {
            memTab[i].pAlignAddr = base;
        } else {
            // Rounds to a multiple of the alignment that lies above the base and at most one
            // alignment further. Base 1003 with alignment 16 gives 1019 - 11 = 1008; base 1008 is
            // already aligned and still moves on to 1024. The block therefore ends within the
            // space reserved for it. The remainder also works for alignments that are no power of
            // two.
            const uintptr_t up = reinterpret_cast<uintptr_t>(base) + align;
            memTab[i].pAlignAddr = reinterpret_cast<void *>(up - up % align);
        }
        offset += static_cast<uint64_t>(align) + memTab[i].udwSize;
    }
    return 0;
}

uint32_t Release(SwhvHandle pool, TagVidEcMemRec *memTab, int count)
{
    if (memTab == nullptr) {
        SWHV_TRACE_ERR("MemTab is null.");
        return 1;
    }
    // One buffer holds all the records and the first starts at its offset 0, so the first base
    // address is the one the pool handed out. A failed return is traced only; the addresses are
    // cleared and the result is still 0.
    if (SwhReturnBufToBufPool(pool, memTab[0].pBaseAddr) != 0u) {
        SWHV_TRACE_ERR("Return buf fail.");
    }
    for (int i = 0; i < count && i < kSwhvMemTabNum; ++i) {
        memTab[i].pBaseAddr = nullptr;
        memTab[i].pAlignAddr = nullptr;
    }
    return 0;
}

// Shared by both print functions. The argument list stays owned by the caller, which starts and
// ends it.
int TraceV(const char *format, va_list ap)
{
    if (format == nullptr) {
        SWHV_TRACE_ERR("%s", "format is null.");
        return -1;
    }
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, format, ap);
    // vsnprintf returns the length the full text would have had, so 1023 characters still fit with
    // the terminator, while 1024 or more were cut. A negative value is a format error.
    if (n >= 1 && n < static_cast<int>(sizeof text)) {
        // The finished text is passed as an argument, never as the format, so percent signs in it
        // are not interpreted a second time.
        SWHV_TRACE_ERR("%s", text);
        return 0;
    }
    std::snprintf(text, sizeof text, "%s", kFixedTraceText);
    SWHV_TRACE_ERR("%s", text);
    return 0;
}

// The objects' print function has no result.
void SecPrint(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    (void)TraceV(format, ap);
    va_end(ap);
}

// The objects' buffer and send callbacks, on the switch's pool functions and send paths.
int32_t GetForObject(uint32_t chanNo, uint8_t **buffer, uint32_t *size)
{
    if (buffer == nullptr) {
        return 1;
    }
    void *b = nullptr;
    int granted = 0;
    const int rc = SWHV_SECGetEmptyBufForSECD(chanNo, &b, &granted);
    // The object's own pointer is written only on success; on failure it stays as it was and the
    // error code is passed on.
    if (rc != 0) {
        return rc;
    }
    *buffer = static_cast<uint8_t *>(b);
    // The size is optional: an object may pass null when it does not need it.
    if (size != nullptr) {
        *size = static_cast<uint32_t>(granted);
    }
    return 0;
}

int32_t RestoreGiveBack(uint32_t chanNo, uint8_t *buffer, uint32_t length)
{
    // The restore path's return function takes the length by address, so it gets a local copy; a
    // change made to it is not seen by the object.
    int len = static_cast<int>(length);
    return SWHV_ReturnEmptyBufForSECR(chanNo, buffer, &len);
}

// Differs from the restore version in its target function, which takes the length by value.
int32_t DecoderGiveBack(uint32_t chanNo, uint8_t *buffer, uint32_t length)
{
    return SWHV_ReturnBufForSECD(chanNo, buffer, static_cast<int>(length));
}

// The unnamed fourth argument is required by the callback type and is ignored, here and in the
// decoder's version.
int32_t RestoreSend(uint32_t chanNo, uint8_t *buffer, uint32_t length, uint32_t)
{
    return static_cast<int32_t>(SWHV_SendFullRtpBuf4SECR(static_cast<int>(chanNo), buffer, static_cast<int>(length)));
}

int32_t DecoderSend(uint32_t chanNo, uint8_t *buffer, uint32_t length, uint32_t)
{
    return static_cast<int32_t>(SWHV_SendFullRtpBuf4SECD(static_cast<int>(chanNo), buffer, static_cast<int>(length)));
}

// Fields set by neither this function nor its caller stay zero. The open flag, the H.263+ flag and
// the output mode are left for the two handle creators to fill in.
EcDecParams BaseParams(int chanNo, int vidPtl, int isSvc)
{
    EcDecParams p{};
    p.udwChanNo = static_cast<uint32_t>(chanNo);
    p.udwVidPtl = static_cast<uint32_t>(vidPtl);
    p.udwIsFUAProc = 0;
    p.udwIsSvc = static_cast<uint32_t>(isSvc);
    p.pfnPrint = SecPrint;
    p.TraceLevel = kSecTraceLevel;
    return p;
}

// Installs the three callbacks; a handle that cannot take them is deleted at once (it would
// hold its pool buffer for nothing).
void *InstallCallbacks(void *handle, VidEcRtnFreeRtpBufFxn giveBack, VidEcDecSndFullRtpBufFxn send)
{
    // The table the handle was made with (the object may write its own into the first word).
    const VidEcDecIntfcFxns *fxns = DecFxns();
    // A table without this entry counts as a failure, as if the object had refused the callbacks.
    const int32_t rc = fxns->SetRtpBufFunc != nullptr ? fxns->SetRtpBufFunc(handle, GetForObject, giveBack, send) : 1;
    if (rc != 0) {
        SWHV_SEC_REPORT("init handle error, ret(%d)", static_cast<int>(rc));
        if (SwhvSecDeleteDecChannl(handle) != 0u) {
            SWHV_TRACE_ERR("Del Chan failed!");
        }
        // The handle has already gone through deletion here, so a caller that gets null must not
        // delete it again.
        return nullptr;
    }
    return handle;
}

}  // namespace

// The pointer is kept, not the table's contents, and creation also writes it into each handle. The
// table must therefore outlive the handles made with it.
void SwhvSeamSetSecDecFxns(const VidEcDecIntfcFxns *fxns)
{
    g_decFxns = fxns;
}

// Records placed here come from the decoder pool and must go back through SWHV_FreeMem4SECDec,
// since a release names its pool itself. The encoder and conversion pairs follow the same rule.
uint32_t SWHV_MallocMemory4SECDec(TagVidEcMemRec *memTab, int count)
{
    return Supply(SwhGetSecDecBufPoolHandle(), memTab, count, SWHV_SEC_DEC_BUF_SIZE, kSwhvSecDecMemLimit,
                  "get sec enc buffer fail.");
}

uint32_t SWHV_MallocMemory4SECEnc(TagVidEcMemRec *memTab, int count)
{
    return Supply(SwhvGetSecEncBufPoolHandle(), memTab, count, SWHV_SEC_ENC_BUF_SIZE, kSwhvSecEncMemLimit,
                  "get sec enc buffer fail.");
}

uint32_t SWHV_MallocMemoryH263PlusVsH263(TagVidEcMemRec *memTab, int count)
{
    return Supply(SwhGetH263PlusVsH263BufPoolHandle(), memTab, count, SWHV_H263_CONV_BUF_SIZE, kSwhvConvMemLimit,
                  "get 263PlusVsH263 buffer fail.");
}

uint32_t SWHV_FreeMem4SECDec(TagVidEcMemRec *memTab, int count)
{
    return Release(SwhGetSecDecBufPoolHandle(), memTab, count);
}

uint32_t SWHV_FreeMem4SECEnc(TagVidEcMemRec *memTab, int count)
{
    return Release(SwhvGetSecEncBufPoolHandle(), memTab, count);
}

uint32_t SWHV_FreeMemH263PlusVsH263(TagVidEcMemRec *memTab, int count)
{
    return Release(SwhGetH263PlusVsH263BufPoolHandle(), memTab, count);
}

// Runs in a fixed order: ask the object how many records it needs, let Alloc fill in their sizes,
// place them in one pool buffer, store the function table, then call Init. A failure at any step
// yields null.
void *SWHV_CreateOneEcDecChannl(const VidEcDecIntfcFxns *fxns, EcDecParams *params)
{
    if (fxns == nullptr) {
        SWHV_TRACE_ERR("pEcDecFxns is null!");
        return nullptr;
    }
    if (params == nullptr) {
        SWHV_TRACE_ERR("pEcDecParams is null!");
        return nullptr;
    }
    if (fxns->EcDecGetAllocNum == nullptr) {
        SWHV_TRACE_ERR("pEcDecFxns->EcDecGetAllocNum is null!");
        return nullptr;
    }
    if (fxns->Alloc == nullptr || fxns->Init == nullptr) {
        SWHV_TRACE_ERR("sdwRet err");
        return nullptr;
    }
    // Checked before the shared table is touched, because it has room for only five records.
    const int32_t n = fxns->EcDecGetAllocNum();
    if (n <= 0 || n > kSwhvMemTabNum) {
        SWHV_TRACE_ERR("MemTab count(%d) is invalid.", static_cast<int>(n));
        return nullptr;
    }
    // Clears what an earlier creation or deletion left behind, so no old size or address is taken
    // for this object's.
    std::memset(g_secMemTabTmp, 0, sizeof(TagVidEcMemRec) * static_cast<size_t>(n));
    if (fxns->Alloc(params, g_secMemTabTmp, kSwhvMemTabNum) != 0) {
        SWHV_TRACE_ERR("sdwRet err");
        return nullptr;
    }
    if (SWHV_MallocMemory4SECDec(g_secMemTabTmp, n) != 0u) {
        SWHV_TRACE_ERR("SWHV_MallocMemory4SECDec err");
        return nullptr;
    }
    // The aligned start of the first record is the handle itself. Its first word gets the function
    // table before Init runs, and deletion and commands later find the table there.
    void *handle = g_secMemTabTmp[0].pAlignAddr;
    *static_cast<const VidEcDecIntfcFxns **>(handle) = fxns;
    const int32_t rc = fxns->Init(handle, params, g_secMemTabTmp, kSwhvMemTabNum);
    if (rc != 0) {
        // Reported before the release. The shared table still holds the addresses just supplied,
        // so the buffer can go back to the pool.
        SWHV_SEC_REPORT("Init Chan[%d] fail!, Rtn = 0x%x.", static_cast<int>(params->udwChanNo),
                        static_cast<uint32_t>(rc));
        (void)SWHV_FreeMem4SECDec(g_secMemTabTmp, n);
        return nullptr;
    }
    return handle;
}

// Needs no table from the caller, as it reads the one in the handle's first word. That word lies
// inside the pool buffer, so the handle must not be used once this has returned 0.
uint32_t SwhvSecDeleteDecChannl(void *handle)
{
    if (handle == nullptr) {
        SWHV_TRACE_ERR("pEcDecHandle is null!");
        return 1;
    }
    const VidEcDecIntfcFxns *fxns = *static_cast<const VidEcDecIntfcFxns *const *>(handle);
    if (fxns == nullptr) {
        SWHV_TRACE_ERR("pEcDecHandle->pFxns is null!");
        return 1;
    }
    if (fxns->EcDecGetAllocNum == nullptr) {
        SWHV_TRACE_ERR("pEcDecFxns->EcDecGetAllocNum is null!");
        return 1;
    }
    const int32_t n = fxns->EcDecGetAllocNum();
    if (n <= 0 || n > kSwhvMemTabNum || fxns->Free == nullptr) {
        SWHV_TRACE_ERR("Del Chan failed!");
        return 1;
    }
    // Free is given this table and the release reads it next. Zeroing first means that a record
    // Free does not fill holds no address from another object.
    std::memset(g_secMemTabTmp, 0, sizeof(TagVidEcMemRec) * static_cast<size_t>(n));
    if (fxns->Free(handle, g_secMemTabTmp) != 0) {
        // The memory stays with the object.
        SWHV_TRACE_ERR("Del Chan failed!");
        return 1;
    }
    return SWHV_FreeMem4SECDec(g_secMemTabTmp, n);
}

// Same steps as for a decoder, but with the encoder's table type and the encoder pool, so a handle
// of one kind must not be passed to the other's function.
uint32_t SwhvSecDeleteEncChannl(void *handle)
{
    if (handle == nullptr) {
        SWHV_TRACE_ERR("EcEncHandle is null!");
        return 1;
    }
    const VidEcIntfcFxns *fxns = *static_cast<const VidEcIntfcFxns *const *>(handle);
    if (fxns == nullptr) {
        SWHV_TRACE_ERR("EcEncHandle->pFxns is null!");
        return 1;
    }
    if (fxns->EcEncGetAllocNum == nullptr) {
        SWHV_TRACE_ERR("pEcEncFxns->EcEncGetAllocNum is null!");
        return 1;
    }
    const int32_t n = fxns->EcEncGetAllocNum();
    if (n <= 0 || n > kSwhvMemTabNum || fxns->Free == nullptr) {
        SWHV_TRACE_ERR("Del Chan failed!");
        return 1;
    }
    std::memset(g_secMemTabTmp, 0, sizeof(TagVidEcMemRec) * static_cast<size_t>(n));
    const int32_t rc = fxns->Free(handle, g_secMemTabTmp);
    if (rc != 0) {
        SWHV_TRACE_ERR("Del Chan failed!, Rtn = 0x%x.", static_cast<uint32_t>(rc));
        return 1;
    }
    return SWHV_FreeMem4SECEnc(g_secMemTabTmp, n);
}

void *SwhvSecInitRestorHandle(int chanNo, int vidPtl, int isSvc, int h263Plus, int openFlag)
{
    // Protocol 5 is passed to the object as 4; other values go through unchanged.
    EcDecParams p = BaseParams(chanNo, vidPtl == 5 ? 4 : vidPtl, isSvc);
    // The caller decides whether a restore handle starts switched on, whereas SwhvSecInitDecHandle
    // always sets this flag to 1.
    p.udwOpenFlag = static_cast<uint32_t>(openFlag);
    p.udwH263Plus = static_cast<uint32_t>(h263Plus);
    p.udwEcOutMode = 1;
    void *handle = SWHV_CreateOneEcDecChannl(DecFxns(), &p);
    if (handle == nullptr) {
        SWHV_SEC_REPORT("create handle error.");
        return nullptr;
    }
    return InstallCallbacks(handle, RestoreGiveBack, RestoreSend);
}

// Makes a handle with output mode 0 and no H.263+ flag, where the restore handle uses mode 1 and
// the caller's flag. The last argument is ignored.
void *SwhvSecInitDecHandle(int chanNo, int vidPtl, int isSvc, int)
{
    EcDecParams p = BaseParams(chanNo, vidPtl, isSvc);
    p.udwOpenFlag = 1;
    p.udwH263Plus = 0;
    p.udwEcOutMode = 0;
    void *handle = SWHV_CreateOneEcDecChannl(DecFxns(), &p);
    if (handle == nullptr) {
        SWHV_SEC_REPORT("create handle error.");
        return nullptr;
    }
    handle = InstallCallbacks(handle, DecoderGiveBack, DecoderSend);
    // InstallCallbacks may have turned the handle into null and reported it, so success is logged
    // only for a handle that remains.
    if (handle != nullptr) {
        SWHV_TRACE_INFO("init handle ok No(0x%x)", static_cast<uint32_t>(chanNo));
        VM_LOG_INFO("init handle ok No(0x%x)", static_cast<uint32_t>(chanNo));
        SWHV_DebugLog(__func__, __LINE__, "INFO: init handle ok No(0x%x)", static_cast<uint32_t>(chanNo));
    }
    return handle;
}

namespace {

// 0 done, 1 no handle or table (traced), 2 refused by the object.
uint32_t DecControl(void *handle, uint32_t cmd, EcDecParams *record)
{
    if (handle == nullptr) {
        SWHV_TRACE_ERR("pEcDecHandle is null!");
        return 1;
    }
    const VidEcDecIntfcFxns *fxns = *static_cast<const VidEcDecIntfcFxns *const *>(handle);
    if (fxns == nullptr) {
        SWHV_TRACE_ERR("pEcDecHandle->pFxns is null!");
        return 1;
    }
    // A table without a Control entry gives 2, the same as a refusal. The caller then reports it
    // with its own values, while the cases giving 1 have already been traced here.
    return fxns->Control != nullptr && fxns->Control(handle, cmd, record) == 0 ? 0u : 2u;
}

}  // namespace

// The record is zeroed and carries just the channel and the flag, with any non-zero onOff sent as
// 1.
uint32_t SwhvSecSetDecSwitch(void *handle, int chanNo, int onOff)
{
    EcDecParams rec{};
    rec.udwChanNo = static_cast<uint32_t>(chanNo);
    rec.udwOpenFlag = onOff != 0 ? 1u : 0u;
    const uint32_t rc = DecControl(handle, ECDEC_SET_EC_SWITCH, &rec);
    if (rc == 2u) {
        SWHV_SEC_REPORT("fail to set dec chn: %d, udwSwitch: %d!\n", chanNo, onOff);
    }
    // Folds the internal codes 1 and 2 into a single failure value, so callers can combine several
    // results with a bitwise or.
    return rc == 0u ? 0u : 1u;
}

uint32_t SwhvSecSetDecVidPtl(void *handle, int chanNo, int vidPtl)
{
    EcDecParams rec{};
    rec.udwChanNo = static_cast<uint32_t>(chanNo);
    rec.udwVidPtl = static_cast<uint32_t>(vidPtl);
    const uint32_t rc = DecControl(handle, ECDEC_SET_VID_PROT, &rec);
    if (rc == 2u) {
        SWHV_SEC_REPORT("fail to set dec chn: %d, udwVidPtl: %d!\n", chanNo, vidPtl);
    }
    return rc == 0u ? 0u : 1u;
}

// Does its own checks because DecControl works on decoder tables only. A missing table and a
// missing Control entry share one trace, and no channel number is sent.
uint32_t SwhvSecSetEncSwitch(void *handle, int onOff)
{
    if (handle == nullptr) {
        SWHV_TRACE_ERR("EcEncHandle is null!");
        return 1;
    }
    const VidEcIntfcFxns *fxns = *static_cast<const VidEcIntfcFxns *const *>(handle);
    if (fxns == nullptr || fxns->Control == nullptr) {
        SWHV_TRACE_ERR("EcEncHandle->pFxns is null!");
        return 1;
    }
    EcEncParams rec{};
    rec.udwOpenFlag = onOff != 0 ? 1u : 0u;
    if (fxns->Control(handle, ECENC_SET_EC_SWITCH, &rec) != 0) {
        SWHV_SEC_REPORT("fail to set enc udwSwitch: %d!\n", onOff);
        return 1;
    }
    return 0;
}

// Same path as SecPrint, but the result is passed on: -1 for a null format, otherwise 0, even when
// the fixed text was printed instead.
int SWHV_TRACE4SecCBB(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int rc = TraceV(format, ap);
    va_end(ap);
    return rc;
}
