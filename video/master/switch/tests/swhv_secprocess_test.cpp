// The switch's FEC handles on the real pools and the real VidEc decoder: the memory supply
// table, the pool bounding the live handles, the parameters each kind of handle is made with,
// deletion that fails and creation whose later steps fail leaving no buffer taken, the two
// commands and the trace callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "master_test_support.h"
#include "swhv_internal.h"
#include "swhv_secprocess.h"
#include "switch_seam.h"

namespace swhv_secprocess_test {
namespace {

using video_master_test::Lines;

// The handle is the pool object itself, so the free count is read straight from its queue. The
// tests compare this count before and after a call to show whether a buffer was taken or returned.
uint32_t FreeCount(SwhvHandle pool)
{
    return static_cast<uint32_t>(reinterpret_cast<SwhBufPool *>(pool)->QueHandle->count);
}

// Each test starts on freshly built pools, so a buffer left out by one test cannot shift the free
// counts of the next.
class SwhvSecHandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        // The pools must be reset before they are initialised again, and a failed initialisation
        // stops the test here because every later check counts buffers in them.
        SwhvSeamResetPools();
        SwhvSeamFailAllocAfter(-1);
        ASSERT_EQ(SwhInitAllBufPools(), 0);
        SwhvSeamSetSecDecFxns(nullptr);
        VideoSwitchSeamTable() = VideoSwitchSeam{};
    }
    void TearDown() override
    {
        // Cleared here as well as in SetUp: an ASSERT that fails inside a test leaves its body at
        // once, and the seam would otherwise still point at g_patched.
        SwhvSeamSetSecDecFxns(nullptr);
        SwhvSeamResetPools();
        video_master_test::StopCapture();
    }
    // The status starts zeroed, so when the control call fails the caller compares zeros and the
    // EXPECT here names the real cause.
    static EcDecStatus Status(void *handle)
    {
        EcDecStatus s{};
        EXPECT_EQ(VidEcDecControl(handle, ECDEC_GET_STATUS, &s), 0);
        return s;
    }
};

// One supply case. The function pointers let the same loop drive the decoder, encoder and
// conversion pools, each with its own release function and buffer size.
struct SupplyRow {
    const char *name;
    uint32_t (*supply)(TagVidEcMemRec *, int);
    uint32_t (*release)(TagVidEcMemRec *, int);
    SwhvHandle (*pool)();
    uint32_t bufSize;
    std::vector<uint32_t> sizes;
    uint32_t align;
    // Because -1 means "use the number of sizes", the negative count that must be refused is
    // tested with -2.
    int count;  // -1: the number of sizes
    // Also selects the branch in the loop: with a text, the call must fail and leave everything as
    // it was; with null, the layout is checked.
    const char *refusal;  // null: supplied
};

SwhvHandle DecPool()
{
    return SwhGetSecDecBufPoolHandle();
}
SwhvHandle EncPool()
{
    return SwhvGetSecEncBufPoolHandle();
}
SwhvHandle ConvPool()
{
    return SwhGetH263PlusVsH263BufPoolHandle();
}

// Accepted tables are laid out in record order inside the one buffer, aligned and apart;
// refused ones take no buffer.
TEST_F(SwhvSecHandleTest, MemorySupplyTable)
{
    // The plain sum of the sizes has a limit 80 bytes below the buffer size: 204720 of 204800,
    // 11184 of 11264, 270000 of 270080. A sum equal to the limit is already refused, even where it
    // would fit: 204720 + 16 = 204736 is under 204800. The slack row passes that first limit with
    // 204000 and is refused on 204000 + 4096 = 208096, the total its message reports.
    const SupplyRow rows[] = {
        {"dec 204164", SWHV_MallocMemory4SECDec, SWHV_FreeMem4SECDec, DecPool, 204800, {164, 200000, 4000}, 16, -1,
         nullptr},
        {"dec 204764", SWHV_MallocMemory4SECDec, SWHV_FreeMem4SECDec, DecPool, 204800, {164, 200000, 4600}, 16, -1,
         "udwTotalLen(204764) is too Large."},
        {"dec 204719", SWHV_MallocMemory4SECDec, SWHV_FreeMem4SECDec, DecPool, 204800, {204719}, 64, -1, nullptr},
        {"dec 204720", SWHV_MallocMemory4SECDec, SWHV_FreeMem4SECDec, DecPool, 204800, {204720}, 16, -1,
         "udwTotalLen(204720) is too Large."},
        // The sizes fit, the alignment slack would lay the block past the buffer's end.
        {"dec slack", SWHV_MallocMemory4SECDec, SWHV_FreeMem4SECDec, DecPool, 204800, {204000}, 4096, -1,
         "udwTotalLen(208096) is too Large."},
        {"dec count 0", SWHV_MallocMemory4SECDec, SWHV_FreeMem4SECDec, DecPool, 204800, {100}, 16, 0,
         "MemTab count(0) is invalid."},
        {"dec count -2", SWHV_MallocMemory4SECDec, SWHV_FreeMem4SECDec, DecPool, 204800, {100}, 16, -2,
         "MemTab count(-2) is invalid."},
        {"enc 11183", SWHV_MallocMemory4SECEnc, SWHV_FreeMem4SECEnc, EncPool, 11264, {183, 11000}, 16, -1, nullptr},
        {"enc 11184", SWHV_MallocMemory4SECEnc, SWHV_FreeMem4SECEnc, EncPool, 11264, {184, 11000}, 16, -1,
         "udwTotalLen(11184) is too Large."},
        {"conv 269999", SWHV_MallocMemoryH263PlusVsH263, SWHV_FreeMemH263PlusVsH263, ConvPool, 270080,
         {99999, 170000}, 16, -1, nullptr},
        {"conv 270000", SWHV_MallocMemoryH263PlusVsH263, SWHV_FreeMemH263PlusVsH263, ConvPool, 270080,
         {100000, 170000}, 16, -1, "udwTotalLen(270000) is too Large."},
    };
    for (const SupplyRow &r : rows) {
        SCOPED_TRACE(r.name);
        Lines().Clear();
        // Zeroed for each row, so a null pBaseAddr after a refusal shows that the call wrote no
        // address into the table.
        TagVidEcMemRec tab[kSwhvMemTabNum] = {};
        for (size_t i = 0; i < r.sizes.size(); ++i) {
            tab[i].udwSize = r.sizes[i];
            tab[i].udwAlign = r.align;
        }
        const int count = r.count == -1 ? static_cast<int>(r.sizes.size()) : r.count;
        const uint32_t before = FreeCount(r.pool());
        const uint32_t rc = r.supply(tab, count);
        if (r.refusal != nullptr) {
            EXPECT_EQ(rc, 1u);
            EXPECT_TRUE(Lines().Contains(r.refusal));
            EXPECT_EQ(FreeCount(r.pool()), before);
            EXPECT_EQ(tab[0].pBaseAddr, nullptr);
            continue;
        }
        // Fatal on failure, since the loop below writes through the addresses that only a
        // successful supply fills in.
        ASSERT_EQ(rc, 0u);
        EXPECT_EQ(FreeCount(r.pool()), before - 1u);
        const auto start = reinterpret_cast<uintptr_t>(tab[0].pBaseAddr);
        uintptr_t prevEnd = start;
        for (int i = 0; i < count; ++i) {
            const auto base = reinterpret_cast<uintptr_t>(tab[i].pBaseAddr);
            const auto aligned = reinterpret_cast<uintptr_t>(tab[i].pAlignAddr);
            // Each record begins where the one before it ends, with the full alignment reserved
            // per record. For sizes 164, 200000 and 4000 at alignment 16 the bases lie at offsets
            // 0, 180 and 200196, and the last record ends at 204212, inside the 204800 bytes.
            EXPECT_EQ(base, prevEnd) << i;
            EXPECT_EQ(aligned % r.align, 0u) << i;
            EXPECT_GE(aligned, base);
            EXPECT_LE(aligned + tab[i].udwSize, start + r.bufSize) << i;
            prevEnd = base + r.align + tab[i].udwSize;
            // The whole block is writable (ASan watches the pool buffer's bounds).
            std::memset(tab[i].pAlignAddr, 0xA5, tab[i].udwSize);
        }
        // Release must see the table as supply left it, because the addresses it needs are in the
        // records.
        EXPECT_EQ(r.release(tab, count), 0u);
        EXPECT_EQ(FreeCount(r.pool()), before);
        // Release clears both addresses in every record, not just in the first, which holds the
        // start of the pool buffer.
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(tab[i].pBaseAddr, nullptr);
            EXPECT_EQ(tab[i].pAlignAddr, nullptr);
        }
    }
    // The count of 3 is acceptable by itself, so the refusal comes from the null table alone.
    EXPECT_EQ(SWHV_MallocMemory4SECDec(nullptr, 3), 1u);
    EXPECT_EQ(SWHV_FreeMem4SECDec(nullptr, 3), 1u);
    EXPECT_TRUE(Lines().Contains("MemTab is null."));
}

// The 102 decoder pool buffers bound the live handles; each kind of handle is made with its
// own parameters; deleting them all gives every buffer back.
TEST_F(SwhvSecHandleTest, HandlesTakeOnePoolBufferEachAndCarryTheirParameters)
{
    std::vector<void *> handles;
    // Even indexes make restore handles and odd ones decoder handles, so both kinds draw on the
    // same pool. Among the restore handles the last argument alternates: index 0 passes 1 and ends
    // with FEC on, index 2 passes 0 and ends with it off.
    for (uint32_t i = 0; i < kSwhvMaxSecDecHandles; ++i) {
        void *h = i % 2 == 0 ? SWHV_InitSecRestorHandle(static_cast<int>(kSwhvFecChanBase + i), 5, 1, 1,
                                                         static_cast<int>(i % 4 == 0))
                             : SWHV_InitSecDecHandle(static_cast<int>(kSwhvFecChanBase + 57 + i), 2, 0, 1);
        ASSERT_NE(h, nullptr) << i;
        handles.push_back(h);
    }
    EXPECT_EQ(FreeCount(DecPool()), 0u);
    // This is the handle made at index 1: channel 0x10000 + 57 + 1 = 0x10000 + 58, printed in hex
    // as 0x1003a.
    EXPECT_TRUE(Lines().Contains("init handle ok No(0x1003a)"));

    // The status fields that differ between the kinds of handle; those equal for all of them are
    // compared with constants in the loop.
    struct Expect {
        size_t index;
        uint32_t chan, open, ptl, h263Plus, outMode, svc;
    };
    const Expect expects[] = {
        {0, 0x10000, 1, 4, 1, 1, 1},  // restore, remote receive: protocol 5 taken as 4
        {2, 0x10002, 0, 4, 1, 1, 1},  // restore, local channel: FEC off
        {1, 0x10000 + 58, 1, 2, 0, 0, 0},  // decoder: data packets only, never H.263+
    };
    for (const Expect &e : expects) {
        const EcDecStatus s = Status(handles[e.index]);
        EXPECT_EQ(s.udwChanNo, e.chan) << e.index;
        EXPECT_EQ(s.udwOpenFlag, e.open) << e.index;
        EXPECT_EQ(s.udwVidPtl, e.ptl) << e.index;
        EXPECT_EQ(s.udwH263Plus, e.h263Plus) << e.index;
        EXPECT_EQ(s.udwEcOutMode, e.outMode) << e.index;
        EXPECT_EQ(s.udwIsFUAProc, 0u) << e.index;
        EXPECT_EQ(s.udwIsSvc, e.svc) << e.index;
        EXPECT_EQ(s.TraceLevel, 2u) << e.index;
    }

    Lines().Clear();
    // The pool is empty at this point, so one more creation must fail. The three lines checked
    // next show the failure being reported at each level it passes through, from the buffer
    // request up to the handle.
    EXPECT_EQ(SWHV_InitSecDecHandle(0x10000 + 57 + 3, 2, 0, 0), nullptr);
    EXPECT_TRUE(Lines().Contains("get sec enc buffer fail."));
    EXPECT_TRUE(Lines().Contains("SWHV_MallocMemory4SECDec err"));
    EXPECT_TRUE(Lines().Contains("create handle error."));

    for (void *h : handles) {
        EXPECT_EQ(SWHV_DeleteOneEcDecChannl(h), 0u);
    }
    EXPECT_EQ(FreeCount(DecPool()), SWHV_SEC_DEC_BUF_NUM);
}

// A writable copy of the function table, so that single entries can be replaced without touching
// the real one. It has static storage because a live handle or the seam may point at it, and each
// use overwrites the last.
VidEcDecIntfcFxns g_patched;
// Refuses without filling in any memory record, so the caller has nothing to give back to the
// pool.
int32_t FailFree(void *, TagVidEcMemRec *)
{
    return VIDEC_DEC_ERR_CHECK_DATA;
}
// The code returned here appears in the expected log line as 0x82000015.
int32_t FailInit(void *, const void *, TagVidEcMemRec *, int32_t)
{
    return VIDEC_DEC_ERR_MEM_ALIGN;
}
// An arbitrary nonzero result, recognisable in the log as ret(7).
int32_t FailSetRtpBuf(void *, VidEcGetFreeRtpBufFxn, VidEcRtnFreeRtpBufFxn, VidEcDecSndFullRtpBufFxn)
{
    return 7;
}
int32_t FailControl(void *, uint32_t, void *)
{
    return VIDEC_DEC_ERR_CMD;
}
// A block count that the memory supply rejects before it takes a buffer, unlike FailInit, which
// fails once the memory is held.
int32_t SixBlocks()
{
    return 6;
}

// A deletion the object refuses keeps the buffer with the object; creations that fail after
// the memory was taken give it back, a handle that cannot take its callbacks included.
TEST_F(SwhvSecHandleTest, FailedStepsLeaveNoBufferTaken)
{
    void *h = SWHV_InitSecDecHandle(0x10000 + 57 + 4, 2, 0, 0);
    ASSERT_NE(h, nullptr);
    const uint32_t held = FreeCount(DecPool());
    // The first word of a handle points to its function table. Swapping that pointer changes the
    // behaviour of this one object and leaves other handles alone.
    auto **word = static_cast<const VidEcDecIntfcFxns **>(h);
    const VidEcDecIntfcFxns *real = *word;
    g_patched = *real;
    g_patched.Free = FailFree;
    *word = &g_patched;
    EXPECT_EQ(SWHV_DeleteOneEcDecChannl(h), 1u);
    EXPECT_TRUE(Lines().Contains("Del Chan failed!"));
    // The count must not move: returning the buffer while the object still lives in it would let
    // the pool hand the same memory to another handle.
    EXPECT_EQ(FreeCount(DecPool()), held);
    *word = real;
    // With the real table back, the same handle can still be deleted, so the refused attempt left
    // it intact.
    EXPECT_EQ(SWHV_DeleteOneEcDecChannl(h), 0u);
    EXPECT_EQ(FreeCount(DecPool()), held + 1u);

    // The lambdas capture nothing, which is what allows them to be stored as plain function
    // pointers.
    struct Row {
        const char *name;
        void (*patch)(VidEcDecIntfcFxns *);
        const char *line;
    };
    const Row rows[] = {
        {"init fails", [](VidEcDecIntfcFxns *f) { f->Init = FailInit; }, "Init Chan[65541] fail!, Rtn = 0x82000015."},
        {"callbacks refused", [](VidEcDecIntfcFxns *f) { f->SetRtpBufFunc = FailSetRtpBuf; },
         "init handle error, ret(7)"},
        {"six blocks", [](VidEcDecIntfcFxns *f) { f->EcDecGetAllocNum = SixBlocks; }, "MemTab count(6) is invalid."},
        {"no count", [](VidEcDecIntfcFxns *f) { f->EcDecGetAllocNum = nullptr; },
         "pEcDecFxns->EcDecGetAllocNum is null!"},
    };
    const uint32_t full = FreeCount(DecPool());
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Lines().Clear();
        // Copied afresh for each row, so that only one entry is broken at a time and the patches
        // do not add up.
        g_patched = *VidEcDecGetIntfcFxnc();
        r.patch(&g_patched);
        // Creation fetches its table through the seam, as no handle exists yet whose first word
        // could be swapped.
        SwhvSeamSetSecDecFxns(&g_patched);
        // Channel 0x10005 is the 65541 in the expected text of the first row.
        EXPECT_EQ(SWHV_InitSecRestorHandle(0x10005, 2, 0, 0, 1), nullptr);
        EXPECT_TRUE(Lines().Contains(r.line));
        EXPECT_EQ(FreeCount(DecPool()), full);
    }
    SwhvSeamSetSecDecFxns(nullptr);

    // Deletion of what is not a handle.
    Lines().Clear();
    EXPECT_EQ(SWHV_DeleteOneEcDecChannl(nullptr), 1u);
    EXPECT_TRUE(Lines().Contains("pEcDecHandle is null!"));
    // Stands for an object whose first word, the table pointer, is null; the call must notice this
    // before using the table.
    void *noTable[4] = {};
    EXPECT_EQ(SWHV_DeleteOneEcDecChannl(noTable), 1u);
    EXPECT_TRUE(Lines().Contains("pEcDecHandle->pFxns is null!"));
    EXPECT_EQ(SWHV_DeleteOneEcEncChannl(nullptr), 1u);
    EXPECT_TRUE(Lines().Contains("EcEncHandle is null!"));
    // With both arguments null the table is the one reported, so it is checked ahead of the
    // parameters.
    EXPECT_EQ(SWHV_CreateOneEcDecChannl(nullptr, nullptr), nullptr);
    EXPECT_TRUE(Lines().Contains("pEcDecFxns is null!"));
    EXPECT_EQ(SWHV_CreateOneEcDecChannl(VidEcDecGetIntfcFxnc(), nullptr), nullptr);
    EXPECT_TRUE(Lines().Contains("pEcDecParams is null!"));
    EXPECT_EQ(FreeCount(DecPool()), full);
}

TEST_F(SwhvSecHandleTest, CommandsReachTheObject)
{
    // Made with a last argument of 1, so FEC starts on and switching it to 0 is a visible change.
    void *h = SWHV_InitSecRestorHandle(0x10009, 2, 0, 0, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SWHV_StmSecSetDecSwitch(h, 0x10009, 0), 0u);
    EXPECT_EQ(Status(h).udwOpenFlag, 0u);
    // Any effect of the raw 5 would show here: the object reads back 1, not the value passed in.
    EXPECT_EQ(SWHV_StmSecSetDecSwitch(h, 0x10009, 5), 0u);
    EXPECT_EQ(Status(h).udwOpenFlag, 1u);
    EXPECT_EQ(SWHV_SecSetDecVidPtl(h, 0x10009, 1), 0u);
    EXPECT_EQ(Status(h).udwVidPtl, 1u);

    Lines().Clear();
    EXPECT_EQ(SWHV_StmSecSetDecSwitch(nullptr, 1, 1), 1u);
    EXPECT_TRUE(Lines().Contains("pEcDecHandle is null!"));
    auto **word = static_cast<const VidEcDecIntfcFxns **>(h);
    const VidEcDecIntfcFxns *real = *word;
    g_patched = *real;
    // Both commands go through this one entry, so a single replacement makes the two calls below
    // fail. Channel 0x10009 is printed as 65545.
    g_patched.Control = FailControl;
    *word = &g_patched;
    EXPECT_EQ(SWHV_StmSecSetDecSwitch(h, 0x10009, 1), 1u);
    EXPECT_TRUE(Lines().Contains("fail to set dec chn: 65545, udwSwitch: 1!"));
    EXPECT_EQ(SWHV_SecSetDecVidPtl(h, 0x10009, 2), 1u);
    EXPECT_TRUE(Lines().Contains("fail to set dec chn: 65545, udwVidPtl: 2!"));
    *word = real;
    EXPECT_EQ(SWHV_DeleteOneEcDecChannl(h), 0u);
}

TEST_F(SwhvSecHandleTest, TraceCallbacks)
{
    // Longer than either limit under test: the conversion callback cuts it, while the other one
    // reports an error instead.
    const std::string longText(2000, 'x');
    // One call of either callback. Formatting trouble, including an empty result, is reported as a
    // line but still returns 0; only a null format gives a nonzero result, -1 from one callback
    // and 1 from the other.
    struct Row {
        bool conversion;
        const char *format;
        const char *arg;
        int rc;
        std::string line;
    };
    const Row rows[] = {
        {false, "chan %s ready", "7", 0, "chan 7 ready"},
        {false, "%s", longText.c_str(), 0, "### vos printf error: unknown internal error. ###"},
        {false, "%s", "", 0, "### vos printf error: unknown internal error. ###"},
        {false, nullptr, nullptr, -1, "format is null."},
        {true, "conv %s", "9", 0, "conv 9"},
        {true, "%s", "", 0, "### SWHV: printf error(H263PlusVsH263): unknown internal error. ###"},
        // Formatted cut to 1023 characters; the trace line itself takes at most 255.
        {true, "%s", longText.c_str(), 0, ""},
        {true, nullptr, nullptr, 1, "format is invalid."},
    };
    for (const Row &r : rows) {
        Lines().Clear();
        const int rc = r.conversion ? SWHV_TRACEH263PlusVsH263CBB(r.format, r.arg) : SWHV_TRACE4SecCBB(r.format, r.arg);
        EXPECT_EQ(rc, r.rc) << r.line.substr(0, 40);
        // An empty expected line skips this check, so the long conversion row rests on its return
        // value and on the length check that follows.
        EXPECT_TRUE(r.line.empty() || Lines().Contains(r.line)) << r.line.substr(0, 40);
        // The text is cut to 1023 characters, so a run of 1024 in any captured line would mean
        // that the limit had been passed.
        EXPECT_FALSE(Lines().Contains(std::string(1024, 'x')));
    }
}

}  // namespace
}  // namespace swhv_secprocess_test
