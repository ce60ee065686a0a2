// The encoder's memory contract, its initialisation checks and its control bit mask.
#include <gtest/gtest.h>

#include <cstring>

#include "fec/videc_test_support.h"

using namespace videctest;

namespace {

// Asking for the table twice must give the same address, so a caller may keep the pointer. The
// trace level is set and read without a handle, which makes it state shared with the other tests
// in this process.
TEST(VidEcEncIntf, TableHoldsTheEightEntriesInOrder)
{
    const VidEcIntfcFxns *fx = VidEcEncGetIntfcFxnc();
    EXPECT_EQ(fx, VidEcEncGetIntfcFxnc());
    EXPECT_EQ(fx->EcEncGetAllocNum, &VidEcEncGetAllocNum);
    EXPECT_EQ(fx->Alloc, &VidEcEncAlloc);
    EXPECT_EQ(fx->Init, &VidEcEncInit);
    EXPECT_EQ(fx->Free, &VidEcEncFree);
    EXPECT_EQ(fx->Control, &VidEcEncControl);
    EXPECT_EQ(fx->Process, &VidEcEncProcess);
    EXPECT_EQ(fx->SetRtpBufFunc, &VidEcEncSetRtpBufFunc);
    EXPECT_EQ(fx->SetCacheFunc, &VidEcEncSetCacheFunc);
    EXPECT_EQ(EcSetSecTracLevel(4), 4u);
    EXPECT_EQ(EcGetSecTracLevel(), 4u);
    // Moves the level off 4 again, so later tests in the same process do not run with the value
    // tried here.
    EcSetSecTracLevel(JBXV_TRACE_ERROR);
}

TEST(VidEcEncIntf, AllocAsksForHandleAndManager)
{
    EcEncParams p = BaseParams(VIDEC_MODE_TND);
    TagVidEcMemRec tab[VIDEC_MEM_TAB_MAX];
    // The 0x5A fill makes a write visible, padding included. It also gives the later null check on
    // pBaseAddr its worth: that pointer can only be null if Alloc stored null there.
    std::memset(tab, 0x5A, sizeof(tab));
    // Too few records gives the plain value 1, and Init answers a count of 1 the same way below.
    EXPECT_EQ(VidEcEncAlloc(&p, tab, 1), 1);
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(tab);
    for (size_t i = 0; i < sizeof(tab); ++i) {
        ASSERT_EQ(raw[i], 0x5A) << "room for one record: nothing written";
    }
    EXPECT_EQ(VidEcEncAlloc(nullptr, tab, 2), VIDEC_ENC_ERR_PARAMS_NULL);
    EXPECT_EQ(VidEcEncAlloc(&p, nullptr, 2), VIDEC_ENC_ERR_MEM_TAB_NULL);
    ASSERT_EQ(VidEcEncAlloc(&p, tab, 2), 0);
    EXPECT_EQ(tab[0].udwSize, sizeof(videc::EcEncHandle));
    EXPECT_EQ(tab[1].udwSize, sizeof(videc::EcEncMgnt));
    EXPECT_EQ(tab[0].udwAlign, 16u);
    EXPECT_EQ(tab[1].udwAlign, 16u);
    EXPECT_EQ(tab[0].pBaseAddr, nullptr);
    // The 2 * 16 allows for the bytes a caller may lose when it moves both blocks up to a 16-byte
    // boundary.
    EXPECT_LE(tab[0].udwSize + tab[1].udwSize + 2 * 16, VIDEC_ENC_MEM_BUDGET);
}

TEST(VidEcEncIntf, InitChecksInOrder)
{
    EcEncParams p = BaseParams(VIDEC_MODE_TND);
    // Large enough for both blocks at any offset tried here, and static so that 32 KB do not land
    // on the stack.
    alignas(16) static uint8_t area[32768];
    TagVidEcMemRec req[VIDEC_MEM_TAB_MAX] = {};
    ASSERT_EQ(VidEcEncAlloc(&p, req, VIDEC_MEM_TAB_MAX), 0);
    const size_t s0 = req[0].udwSize;
    const size_t s1 = req[1].udwSize;
    // Adds 15 and clears the low four bits: 16 stays 16, while 17 becomes 32.
    auto round16 = [](size_t v) { return (v + 15) & ~size_t{15}; };
    // Bases as the caller obtained them; aligned addresses inside.
    auto run = [&](size_t base0, size_t base1) {
        // Starts from a fresh copy of the records Alloc filled in, so the sizes are right and no
        // address survives from an earlier run.
        TagVidEcMemRec tab[VIDEC_MEM_TAB_MAX] = {req[0], req[1]};
        tab[0].pBaseAddr = area + base0;
        tab[0].pAlignAddr = area + round16(base0);
        tab[1].pBaseAddr = area + base1;
        tab[1].pAlignAddr = area + round16(base1);
        return VidEcEncInit(tab[0].pAlignAddr, &p, tab, 2);
    };
    EXPECT_EQ(run(0, s0), 0) << "block 2 begins where block 1 ends";
    // The overlap is judged on the base addresses. If s0 were 4096, base 4095 would round up to
    // 4096: the aligned blocks would only touch, yet the caller's raw blocks share byte 4095 and
    // Init must refuse them.
    EXPECT_EQ(run(0, s0 - 1), VIDEC_ENC_ERR_MEM_OVERLAP) << "one byte of overlap";
    EXPECT_EQ(run(s1, 0), 0) << "block 1 begins where block 2 ends";
    EXPECT_EQ(run(s1 - 1, 0), VIDEC_ENC_ERR_MEM_OVERLAP) << "overlapped too";

    TagVidEcMemRec tab[VIDEC_MEM_TAB_MAX] = {req[0], req[1]};
    // From here on one argument or record is spoiled at a time, starting from a layout that is
    // valid: block 2 sits 16384 bytes into the area.
    tab[0].pBaseAddr = tab[0].pAlignAddr = area;
    tab[1].pBaseAddr = tab[1].pAlignAddr = area + 16384;
    EXPECT_EQ(VidEcEncInit(area, nullptr, tab, 2), VIDEC_ENC_ERR_PARAMS_NULL);
    EXPECT_EQ(VidEcEncInit(nullptr, &p, tab, 2), VIDEC_ENC_ERR_HANDLE_NULL);
    EXPECT_EQ(VidEcEncInit(area, &p, nullptr, 2), VIDEC_ENC_ERR_MEM_TAB_NULL);
    EXPECT_EQ(VidEcEncInit(area, &p, tab, 1), 1);
    tab[1].pAlignAddr = nullptr;
    EXPECT_EQ(VidEcEncInit(area, &p, tab, 2), VIDEC_ENC_ERR_MEM_EMPTY);
    // Replaces the null from the step before. The address is a multiple of 8 but not of 16, which
    // the alignment asked for by Alloc rules out.
    tab[1].pAlignAddr = area + 16384 + 8;
    EXPECT_EQ(VidEcEncInit(area, &p, tab, 2), VIDEC_ENC_ERR_MEM_ALIGN);
}

TEST(VidEcEncIntf, FailedInitLeavesEveryCallRefused)
{
    EcEncParams p = BaseParams(VIDEC_MODE_TND);
    // A single bad field is enough to make Init fail. The encoder object still exists afterwards,
    // and the calls below show that its handle is refused by Control, both setters, Process and
    // Free alike.
    p.eVidPtl = 5;
    Encoder e(p);
    ASSERT_EQ(e.initResult, VIDEC_ENC_ERR_PROTOCOL);
    EcEncStatus s{};
    EXPECT_EQ(e.Control(ECENC_GET_STATUS, &s), VIDEC_ENC_ERR_CHECK_DATA);
    EXPECT_EQ(e.fx->SetRtpBufFunc(e.handle, Recorder::Get, Recorder::Snd), VIDEC_ENC_ERR_CHECK_DATA);
    EXPECT_EQ(e.fx->SetCacheFunc(e.handle, [](void *, uint32_t) { return 0; }, [](void *, uint32_t) { return 0; }),
              VIDEC_ENC_ERR_CHECK_DATA);
    // The first byte is a plain RTP version 2 header.
    uint8_t pkt[64] = {0x80};
    EXPECT_EQ(e.fx->Process(e.handle, pkt, sizeof(pkt), 5), VIDEC_ENC_ERR_CHECK_DATA);
    EXPECT_EQ(e.Free(), VIDEC_ENC_ERR_CHECK_DATA);

    // Each row spoils one field of otherwise good parameters and names the code expected. Five
    // rows also set eEcMode to 4, with the comma operator keeping both assignments in one
    // statement.
    struct Bad {
        void (*set)(EcEncParams &);
        int32_t code;
    } bad[] = {
        {[](EcEncParams &q) { q.eEcMode = 6; }, VIDEC_ENC_ERR_EC_MODE},
        {[](EcEncParams &q) { q.eTndMatIdx = 10; }, VIDEC_ENC_ERR_TND_MAT_IDX},
        {[](EcEncParams &q) { q.eEcMode = 4, q.udwVidBand = 7999; }, VIDEC_ENC_ERR_VID_BAND},
        {[](EcEncParams &q) { q.eEcMode = 4, q.uwSliceCutFlag = 3; }, VIDEC_ENC_ERR_SLICE_CUT},
        {[](EcEncParams &q) { q.eEcMode = 4, q.uwSliceLen = 1; }, VIDEC_ENC_ERR_SLICE_LEN},
        {[](EcEncParams &q) { q.eEcMode = 4, q.ucStndMatIdx = 14; }, VIDEC_ENC_ERR_STND_MAT},
        {[](EcEncParams &q) { q.eEcMode = 4, q.ucStndMatSat = 101; }, VIDEC_ENC_ERR_MAT_SAT},
    };
    // A new encoder is built per row, so no failure can hide behind an earlier one, and the
    // follow-up Control call proves that the failed Init left the handle unusable.
    for (const Bad &c : bad) {
        EcEncParams q = BaseParams(VIDEC_MODE_TND);
        c.set(q);
        Encoder f(q, 4);
        EXPECT_EQ(f.initResult, c.code);
        EXPECT_EQ(f.Control(ECENC_GET_STATUS, &s), VIDEC_ENC_ERR_CHECK_DATA);
    }
}

TEST(VidEcEncIntf, ControlBitsRunInTableOrderAndOrTheirFailures)
{
    Encoder e(BaseParams(VIDEC_MODE_TND));
    ASSERT_EQ(e.initResult, 0);
    EcEncStatus s{};
    // Two command bits in one call share the same output structure, and the result is 0 only if
    // neither fails.
    ASSERT_EQ(e.Control(ECENC_GET_STATUS | ECENC_GET_VERSION, &s), 0);
    // Only the low 18 bits of the channel number are compared.
    EXPECT_EQ(s.udwChanNo & 0x3FFFFu, 0x2231u);
    EXPECT_EQ(s.ucEcType, VIDEC_MODE_TND);
    EXPECT_EQ(s.eTndMatIdx, 1);
    // An empty mask is refused just like a mask holding an unknown bit.
    EXPECT_EQ(e.Control(0, &s), VIDEC_ENC_ERR_CMD);
    EXPECT_EQ(e.Control(0x10000000u, &s), VIDEC_ENC_ERR_CMD);
    EXPECT_EQ(e.Control(ECENC_GET_STATUS, nullptr), VIDEC_ENC_ERR_CTRL_NULL);

    // Each row pairs one command bit with one change to good parameters. Code 0 marks values that
    // must be accepted. The last row uses the same cut length of 1 that is refused further up in
    // row 0: there the row also holds 10 and 4, here it is empty.
    struct Case {
        uint32_t bit;
        void (*set)(EcEncParams &);
        int32_t code;
    } cases[] = {
        {ECENC_SET_EC_MODE, [](EcEncParams &q) { q.eEcMode = 2; }, VIDEC_ENC_ERR_EC_MODE},
        {ECENC_SET_VID_BAND, [](EcEncParams &q) { q.udwVidBand = 128000001; }, VIDEC_ENC_ERR_VID_BAND},
        {ECENC_SET_SLICE_CUT, [](EcEncParams &q) { q.uwSliceCutFlag = 3; }, VIDEC_ENC_ERR_SLICE_CUT},
        {ECENC_SET_SLICE_LEN, [](EcEncParams &q) { q.uwSliceLen = 1457; }, VIDEC_ENC_ERR_SLICE_LEN},
        {ECENC_SET_STND_MAT, [](EcEncParams &q) { q.ucStndMatIdx = 14; }, VIDEC_ENC_ERR_STND_MAT},
        {ECENC_SET_TND_MAT, [](EcEncParams &q) { q.eTndMatIdx = 10; }, VIDEC_ENC_ERR_TND_MAT_IDX},
        {ECENC_SET_MAT_SAT, [](EcEncParams &q) { q.ucStndMatSat = 101; }, VIDEC_ENC_ERR_MAT_SAT},
        {ECENC_SET_RS_DATA_NUM, [](EcEncParams &q) { q.uwRSDataNum = 41; }, VIDEC_ENC_ERR_RS_DATA_NUM},
        {ECENC_SET_RS_CHK_NUM, [](EcEncParams &q) { q.uwRSChkNum = 13; }, VIDEC_ENC_ERR_RS_CHK_NUM},
        {ECENC_SET_RS_FRM_REF, [](EcEncParams &q) { q.astRsRef[1].udwChkNum = 13; }, VIDEC_ENC_ERR_RS_FRM_REF},
        {ECENC_SET_RS_FRM_REF, [](EcEncParams &q) { q.astRsRef[0].udwDataNum = 41; }, VIDEC_ENC_ERR_RS_FRM_REF},
        {ECENC_SET_RS_FRM_REF,
         [](EcEncParams &q) {
             q.astRsRef[3] = EcEncRsRefRow{10, 4, 400};
             q.astRsRef[0] = EcEncRsRefRow{10, 4, 1};
         },
         VIDEC_ENC_ERR_RS_FRM_REF},
        {ECENC_SET_TND_SKIP_GRP, [](EcEncParams &q) { q.udwTndSkipGroup = 7; }, 0},
        {ECENC_SET_MULTI_FRM, [](EcEncParams &q) { q.uwMultiFrm = 9; }, 0},
        {ECENC_SET_RS_FRM_REF, [](EcEncParams &q) { q.astRsRef[0].udwCutLen = 1; }, 0}, // Npf row empty
    };
    // All rows run on the one encoder, while the parameters are rebuilt for each, so a bad value
    // cannot leak into the next row. No row sets ECENC_APPLY.
    for (const Case &c : cases) {
        EcEncParams q = BaseParams(VIDEC_MODE_TND);
        c.set(q);
        EXPECT_EQ(e.Control(c.bit, &q), c.code) << std::hex << c.bit;
    }

    // A valid mode beside a refused matrix: the mode waits, the result is the matrix's code.
    EcEncParams q = BaseParams(VIDEC_MODE_STND);
    q.eTndMatIdx = 10;
    q.udwEncOutType = 2;
    EXPECT_EQ(e.Control(ECENC_SET_EC_MODE | ECENC_SET_TND_MAT, &q), VIDEC_ENC_ERR_TND_MAT_IDX);
    EXPECT_EQ(e.Status().ucEcType, VIDEC_MODE_TND) << "pending until applied";
    // The parameters still hold the bad matrix index 10, but without its bit in the mask it is not
    // looked at, so applying succeeds and brings in the waiting mode.
    EXPECT_EQ(e.Control(ECENC_APPLY, &q), 0);
    EXPECT_EQ(e.Status().ucEcType, VIDEC_MODE_STND);
    EXPECT_EQ(e.Status().ucStndMatIdx, 0);
}

TEST(VidEcEncIntf, ApplyActsOnlyForOutputType2)
{
    EcEncParams p = BaseParams(VIDEC_MODE_TND);
    p.udwEncOutType = 1;
    Encoder e(p);
    EcEncParams q = BaseParams(VIDEC_MODE_RS);
    // The result is 0 although nothing is applied, so a caller has to read the status to learn
    // whether the mode changed.
    EXPECT_EQ(e.Control(ECENC_SET_EC_MODE | ECENC_APPLY, &q), 0);
    EXPECT_EQ(e.Status().ucEcType, VIDEC_MODE_TND);
    // Switching FEC off and on again applies what waits.
    q.udwOpenFlag = 0;
    EXPECT_EQ(e.Control(ECENC_SET_EC_SWITCH, &q), 0);
    q.udwOpenFlag = 1;
    EXPECT_EQ(e.Control(ECENC_SET_EC_SWITCH, &q), 0);
    const EcEncStatus s = e.Status();
    EXPECT_EQ(s.ucEcType, VIDEC_MODE_RS);
    // No packet has been processed yet, so this value comes from applying the mode and not from
    // traffic.
    EXPECT_EQ(s.udwPreRefType, 5u);
}

} // namespace
