// The switch channel table on the real pools and data channels: its limits before and after
// the module starts, the records' initial words and the configuration, the look-ups and the
// chooser, binding a channel to its data channel's empty queue with the queue length from the
// band, and taking a binding down again with every buffer back in its pool.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "conf_send_path.h"
#include "master_test_support.h"
#include "swhv_internal.h"

namespace swhv_chan_table_test {
namespace {

using video_master_test::Lines;

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

uint32_t PoolFree(SwhvHandle pool)
{
    return static_cast<uint32_t>(reinterpret_cast<SwhBufPool *>(pool)->QueHandle->count);
}

BiDirQueue *Ring(const SwhQueInfo &info)
{
    return reinterpret_cast<BiDirQueue *>(info.QueHandle);
}

void NoSleep(uint32_t) {}

std::atomic<int> g_refuseWaits{0};
int RefusingWait(OsSem *sem)
{
    return g_refuseWaits.load() > 0 ? -1 : OsSemWait(sem);
}

// Refuses only the wait numbered `g_refuseNth` (1 the next one) from now on.
std::atomic<int> g_waitNo{0};
std::atomic<int> g_refuseNth{0};
int RefusingNthWait(OsSem *sem)
{
    return g_waitNo.fetch_add(1) + 1 == g_refuseNth.load() ? -1 : OsSemWait(sem);
}

class SwhvChanTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video_master_test::CaptureLines();
        SwhvSeamResetDataChans();
        SwhvSeamResetChanTable();
        SwhvSeamResetPools();
        SwhvSeamFailAllocAfter(-1);
        SwhvSeamSetSemWait(nullptr);
        ASSERT_EQ(SwhInitSwhToVidBufPool(), 0);
        ASSERT_EQ(SwhInitVidToSwhBufPool(), 0);
        s2vPool = SwhGetSwhToVidBufPoolHandle();
        v2sPool = SwhGetVidToSwhBufPoolHandle();
    }
    void TearDown() override
    {
        SwhvSeamSetSemWait(nullptr);
        SwhvSeamFailAllocAfter(-1);
        SwhvSeamResetDataChans();
        SwhvSeamResetChanTable();
        SwhvSeamResetPools();
        JbxvCommAdpSeamClearLists();
        JbxvCommAdpSeamSetSleep(nullptr);
        video_master_test::StopCapture();
    }
    // The module started as the switch task starts it: the table, then both kinds of data
    // channel registered with main control.
    void StartModule()
    {
        ASSERT_EQ(SWHV_ModuleInit(), 0u);
        JbxvCommAdpSeamClearLists();
        JbxvCommAdpSeamSetSleep(NoSleep);
        JbxvCommAdpSeamSetSynFlag(1u);
        ASSERT_EQ(SWHV_CreateAllVidToSwhvDataChan(), 0u);
        ASSERT_EQ(SWHV_CreateAllSwhvToVidDataChan(), 0u);
    }
    // Opens a direction of a channel the way the route messages do.
    SWHV_CHAN_INFO_S *OpenRemoteReceive(uint32_t ch, uint32_t stream, uint32_t band)
    {
        SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(ch);
        c->stmNO = stream;
        c->isLocOrRem = 1;
        c->udwRcvChanStatus = 1;
        c->stRcvAttrib.udwBand = band;
        return c;
    }
    SWHV_CHAN_INFO_S *OpenLocalSend(uint32_t ch, uint32_t band)
    {
        SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(ch);
        c->stmNO = SWHV_FIRST_LOC_STREAM + ch - SWHV_REM_CHAN_NUM;
        c->isLocOrRem = 0;
        SwhvStore(c->udwSndChanStatus, 1u);
        c->stSndAttrib.udwBand = band;
        return c;
    }
    SwhvHandle s2vPool = 0;
    SwhvHandle v2sPool = 0;
};

// Before the module starts every limit is 0 and every look-up fails.
TEST_F(SwhvChanTableTest, NothingIsFoundBeforeTheModuleStarts)
{
    EXPECT_EQ(JBXV_GetMaxSwhvChanNum(), 0u);
    EXPECT_EQ(JBXV_GetMaxRemChanNum(), 0u);
    EXPECT_EQ(JBXV_GetMaxLocChanNum(), 0u);
    EXPECT_EQ(SWHV_GetSwhvChanInfoByChanNo(0), nullptr);
    EXPECT_TRUE(Lines().Contains("udwChanNO[0] is bigger than m_udwMaxSwhvChanNum[0]."));
    EXPECT_EQ(SwhvGetSwhvBufferInfoByChanNo(0), nullptr);
    EXPECT_TRUE(Lines().Contains("chanNO[0] is bigger than m_udwMaxSwhvChanNum[0]."));
    EXPECT_EQ(SWHV_GetDataChanNoBySwhvNo(0), -1);
    EXPECT_EQ(SWHV_GetRemChanNoByStreamNo(0), -1);
    EXPECT_EQ(SWHV_GetLocChanNoByStreamNo(96), -1);
    EXPECT_EQ(SWHV_GetOneUnusedSwhvChanByIsLocOrRem(1, 0), -1);
    EXPECT_EQ(SWHV_GetOneUnusedSwhvChanByIsLocOrRem(0, 96), SWHV_LOC_CHAN_NONE);
    EXPECT_EQ(SWHV_BindSwhToVidDataChan(0), SWHV_ERR_CHAN_NOT_EXIST);
    EXPECT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(0), SWHV_ERR_RECORD_MISSING);
    EXPECT_EQ(SWHV_InitOneSwhvChanlInfo(0), SWHV_ERR_RECORD_MISSING);
}

TEST_F(SwhvChanTableTest, ModuleStartSetsLimitsRecordsAndConfiguration)
{
    ASSERT_EQ(SWHV_ModuleInit(), 0u);
    EXPECT_EQ(JBXV_GetMaxSwhvChanNum(), 57u);
    EXPECT_EQ(JBXV_GetMaxRemChanNum(), 45u);
    EXPECT_EQ(JBXV_GetMaxLocChanNum(), 12u);
    for (const char *line : {"m_udwMaxRemChanNum = 45", "m_udwMaxLocChanNum = 12", "m_udwMaxSwhvChanNum = 57",
                             "SWHV_InitChanMgnt Successful", "SWHV_ModuleInit Successful"}) {
        EXPECT_TRUE(Lines().Contains(line)) << line;
    }
    EXPECT_EQ(SWHV_GetSwhvChanInfoByChanNo(57), nullptr);
    EXPECT_TRUE(Lines().Contains("udwChanNO[57] is bigger than m_udwMaxSwhvChanNum[57]."));
    EXPECT_EQ(SWHV_GetDataChanNoBySwhvNo(57), -1);
    EXPECT_TRUE(Lines().Contains("udwSwhvNo[57] is bigger than m_udwMaxSwhvChanNum[57]."));

    struct Row {
        uint32_t ch;
        int32_t dataNo;
    };
    for (const Row &r : {Row{0, 0}, Row{44, 44}, Row{45, 0}, Row{56, 11}}) {
        EXPECT_EQ(SWHV_GetDataChanNoBySwhvNo(r.ch), r.dataNo);
        const SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(r.ch);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->udwChanNo, r.ch);
        EXPECT_EQ(c->udwS2VDataChanNo, static_cast<uint32_t>(r.dataNo));
        EXPECT_EQ(c->udwV2SDataChanNo, static_cast<uint32_t>(r.dataNo));
        for (uint32_t w : {c->stmNO, c->udwStmType, c->udwAdaptNO, c->udwSndIsH263Plus, c->udwLastSrcStmNo,
                           c->udwLastSrcChanNo, c->udwLastSndSeq}) {
            EXPECT_EQ(w, kAllOnes) << r.ch;
        }
        for (const SWHV_VIDEO_ATTRIB_S &a : {c->stRcvAttrib, c->stSndAttrib}) {
            for (uint32_t w : {a.udwProtocol, a.udwVidFormat, a.udwBand, a.udwType, a.bIsH263Plus, a.bIsSvc}) {
                EXPECT_EQ(w, kAllOnes);
            }
        }
        EXPECT_EQ(c->udwBand + c->udwRcvChanStatus + c->udwSndChanStatus + c->udwIsSelSrc + c->udwRtpPktNum, 0u);
        const SWHV_BUFFER_INFO_S *b = SwhvGetSwhvBufferInfoByChanNo(r.ch);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->udwChanNo, r.ch);
        EXPECT_EQ(b->udwCount, 0u);
        ASSERT_NE(b->pSem, nullptr);
        EXPECT_EQ(OsSemWait(b->pSem), 0);  // created free
        EXPECT_EQ(OsSemPost(b->pSem), 0);
    }

    const uint32_t want[15] = {45, 2, 8, 2, 8000, 57, 0, 96, 36, 0, 0, 1, 4, 200, 201};
    EXPECT_EQ(std::memcmp(SWHV_GetSwhvParam(), want, sizeof want), 0);
    SWHV_CFG_PARAM mine;
    std::memset(&mine, 0x5A, sizeof mine);
    ASSERT_EQ(SWHV_GetConfigParam(&mine), 0u);
    const uint32_t *w = reinterpret_cast<const uint32_t *>(&mine);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(w[i], i == 9 || i == 10 ? 0x5A5A5A5Au : want[i]) << "word " << i + 1;
    }
    EXPECT_EQ(SWHV_GetConfigParam(nullptr), 1u);
    EXPECT_TRUE(Lines().Contains("param error!"));

    SWHV_SRC_CHAN_S src = {1, 2, 3, 4, 5};
    ASSERT_EQ(SWHV_InitSrcChanInfo(&src), 0u);
    EXPECT_EQ(src.udwStmType, 1u);
    EXPECT_EQ(src.udwStmNO, kAllOnes);
    EXPECT_EQ(src.udwAdaptNO, 3u);
    EXPECT_EQ(src.udwChanNo, kAllOnes);
    EXPECT_EQ(src.udwIsLocOrRem, kAllOnes);
    EXPECT_EQ(SWHV_InitSrcChanInfo(nullptr), SWHV_ERR_NULL_PARAM);
    EXPECT_EQ(SWHV_InitVideoAttrib(nullptr), SWHV_ERR_NULL_PARAM);
    EXPECT_TRUE(Lines().Contains("Input pointer is NULL!"));

    // A second start keeps the same tables and sets their records up again.
    SWHV_CHAN_INFO_S *first = SWHV_GetSwhvChanInfoByChanNo(3);
    first->stmNO = 9;
    ASSERT_EQ(SWHV_ModuleInit(), 0u);
    EXPECT_EQ(SWHV_GetSwhvChanInfoByChanNo(3), first);
    EXPECT_EQ(first->stmNO, kAllOnes);
}

// Without memory for a table the module has none and every look-up keeps failing.
TEST_F(SwhvChanTableTest, ModuleStartWithoutMemory)
{
    for (int ok : {0, 1}) {
        SwhvSeamResetChanTable();
        Lines().Clear();
        SwhvSeamFailAllocAfter(ok);
        EXPECT_EQ(SWHV_ModuleInit(), 1u);
        SwhvSeamFailAllocAfter(-1);
        EXPECT_TRUE(Lines().Contains(ok == 0 ? "SwhvBuffer mem is NULL." : "ChanMgnt mem is NULL."));
        EXPECT_FALSE(Lines().Contains("SWHV_ModuleInit Successful"));
        EXPECT_EQ(SWHV_GetSwhvChanInfoByChanNo(0), nullptr);
        EXPECT_EQ(SWHV_GetRemChanNoByStreamNo(3), -1);
        EXPECT_EQ(SWHV_GetOneUnusedSwhvChanByIsLocOrRem(1, 3), -1);
    }
}

TEST_F(SwhvChanTableTest, ChooserAndLookUpTable)
{
    ASSERT_EQ(SWHV_ModuleInit(), 0u);
    struct Local {
        uint32_t stream;
        int32_t chan;
    };
    // A local channel comes from the send stream alone, whatever its statuses say.
    SwhvStore(SWHV_GetSwhvChanInfoByChanNo(45)->udwSndChanStatus, 1u);
    for (const Local &l : {Local{95, 255}, Local{96, 45}, Local{101, 50}, Local{107, 56}, Local{108, 255},
                           Local{0, 255}, Local{254, 255}, Local{255, -1}, Local{1000, -1}}) {
        EXPECT_EQ(SWHV_GetOneUnusedSwhvChanByIsLocOrRem(0, l.stream), l.chan) << l.stream;
    }
    EXPECT_TRUE(Lines().Contains("a1[0], a2[44], b1[45], b2[46], c1[47], c2[54], d1[55], d2[56], ChanNo[45], SndStrm[96]"));
    EXPECT_TRUE(Lines().Contains("isLocOrRem=0"));

    // Remote: the first of 0..44 with neither direction open.
    EXPECT_EQ(SWHV_GetOneUnusedSwhvChanByIsLocOrRem(1, 7), 0);
    SWHV_GetSwhvChanInfoByChanNo(0)->udwRcvChanStatus = 1;
    SwhvStore(SWHV_GetSwhvChanInfoByChanNo(1)->udwSndChanStatus, 1u);
    EXPECT_EQ(SWHV_GetOneUnusedSwhvChanByIsLocOrRem(1, 7), 2);
    for (uint32_t ch = 2; ch < 45; ++ch) {
        SWHV_GetSwhvChanInfoByChanNo(ch)->udwRcvChanStatus = 1;
    }
    // The free local channels are never handed out as remote ones.
    Lines().Clear();
    EXPECT_EQ(SWHV_GetOneUnusedSwhvChanByIsLocOrRem(1, 7), -1);
    EXPECT_TRUE(Lines().Contains("No chan can be used!"));
    uint32_t chosen = 0;
    EXPECT_EQ(SWHV_GetOneSwhvChanNo(1, 7, &chosen), 0u);
    EXPECT_EQ(chosen, kAllOnes);
    EXPECT_EQ(SWHV_GetOneSwhvChanNo(1, 7, nullptr), SWHV_ERR_NULL_PARAM);

    // Remote look-ups scan all 57 channels but match only those marked remote; local ones
    // scan 45..56 and match only those marked local.
    SWHV_CHAN_INFO_S *c50 = SWHV_GetSwhvChanInfoByChanNo(50);
    c50->stmNO = 7;
    c50->isLocOrRem = 1;
    SWHV_CHAN_INFO_S *c3 = SWHV_GetSwhvChanInfoByChanNo(3);
    c3->stmNO = 100;
    c3->isLocOrRem = 0;
    SWHV_CHAN_INFO_S *c52 = SWHV_GetSwhvChanInfoByChanNo(52);
    c52->stmNO = 100;
    c52->isLocOrRem = 0;
    SWHV_CHAN_INFO_S *c10 = SWHV_GetSwhvChanInfoByChanNo(10);
    c10->stmNO = 100;
    c10->isLocOrRem = 1;
    EXPECT_EQ(SWHV_GetRemChanNoByStreamNo(7), 50);
    EXPECT_EQ(SWHV_GetSwhvChanNoByStrmNo(1, 7), 50);
    EXPECT_EQ(SWHV_GetLocChanNoByStreamNo(7), -1);
    EXPECT_EQ(SWHV_GetLocChanNoByStreamNo(100), 52);
    EXPECT_EQ(SWHV_GetSwhvChanNoByStrmNo(0, 100), 52);
    EXPECT_EQ(SWHV_GetRemChanNoByStreamNo(100), 10);
    EXPECT_EQ(SWHV_GetRemChanNoByStreamNo(255), -1);
    EXPECT_EQ(SWHV_GetRemChanNoByStreamNo(kAllOnes), -1);  // the unassigned mark is no stream

    Lines().Clear();
    ASSERT_EQ(SWHV_GetOneSwhvChanNo(1, 7, &chosen), 0u);
    EXPECT_EQ(chosen, 50u);
    EXPECT_TRUE(Lines().Contains("Add chno already have!!chanNoTemp[50]"));
    ASSERT_EQ(SWHV_GetOneSwhvChanNo(0, 103, &chosen), 0u);
    EXPECT_EQ(chosen, 52u);  // chosen from the stream: 45 + 7
}

TEST_F(SwhvChanTableTest, DataChannelGettersRefuseNumbersOutOfRange)
{
    StartModule();
    EXPECT_EQ(SWHV_GetS2VDataChanInfoByChanNO(44), SwhvGetS2VDataChan(44));
    EXPECT_EQ(SWHV_GetV2SDataChanInfoByChanNO(11), SwhvGetV2SDataChan(11));
    EXPECT_EQ(SWHV_GetSwhvToVidEmptyQueueByNo(44), &SwhvGetS2VDataChan(44)->stEmptyQueInfo);
    EXPECT_EQ(SWHV_GetVidToSwhvEmptyQueueByNo(11), &SwhvGetV2SDataChan(11)->stEmptyQueInfo);
    EXPECT_EQ(SWHV_GetS2VDataChanInfoByChanNO(45), nullptr);
    EXPECT_EQ(SWHV_GetV2SDataChanInfoByChanNO(12), nullptr);
    EXPECT_TRUE(Lines().Contains("Invlid param."));
    EXPECT_EQ(SWHV_GetSwhvToVidEmptyQueueByNo(45), nullptr);
    EXPECT_EQ(SWHV_GetVidToSwhvEmptyQueueByNo(12), nullptr);
    EXPECT_TRUE(Lines().Contains("param error!"));
}

// The queue length a binding asks for follows the band: remote bands above 703 and local
// bands above 1343 ask band / 64 buffers, lower ones 10 and 20.
TEST_F(SwhvChanTableTest, BindLengthsFollowTheBand)
{
    StartModule();
    struct Row {
        uint32_t ch;
        uint32_t band;
        uint32_t length;
    };
    const Row rows[] = {{0, 0, 10},        {1, 703, 10},   {2, 704, 11},     {3, 16000, 250},
                        {45, 1343, 20},    {46, 1344, 21}, {47, 704, 20},    {48, 16000, 250}};
    uint32_t s2vOut = 0;
    uint32_t v2sOut = 0;
    for (const Row &r : rows) {
        const bool remote = r.ch < SWHV_REM_CHAN_NUM;
        const SwhQueInfo *info = remote ? &SwhvGetS2VDataChan(r.ch)->stEmptyQueInfo
                                        : &SwhvGetV2SDataChan(r.ch - SWHV_REM_CHAN_NUM)->stEmptyQueInfo;
        SWHV_CHAN_INFO_S *c = remote ? OpenRemoteReceive(r.ch, r.ch, r.band) : OpenLocalSend(r.ch, r.band);
        if (!remote) {
            SwhvGetV2SDataChan(r.ch - SWHV_REM_CHAN_NUM)->stEmptyQueInfo.udwQueueBalance = 7;
        }
        ASSERT_EQ(remote ? SWHV_BindSwhToVidDataChan(r.ch) : SWHV_BindVidToSwhvDataChan(r.ch), 0u) << r.ch;
        EXPECT_EQ(c->udwBand, r.length * 64u) << r.ch;
        EXPECT_EQ(info->udwQueLen, r.length);
        ASSERT_NE(Ring(*info), nullptr);
        EXPECT_EQ(static_cast<uint32_t>(Ring(*info)->count), r.length);
        EXPECT_EQ(Ring(*info)->capacity, r.length);
        if (remote) {
            EXPECT_EQ(SwhvGetS2VDataChan(r.ch)->ucQueLen, static_cast<uint8_t>(r.length));
            s2vOut += r.length;
        } else {
            EXPECT_EQ(SwhvGetV2SDataChan(r.ch - SWHV_REM_CHAN_NUM)->ucQueLen, static_cast<uint8_t>(r.length));
            EXPECT_EQ(info->udwQueueBalance, 0u);  // a local binding starts its queue balance afresh
            v2sOut += r.length;
        }
    }
    EXPECT_EQ(PoolFree(s2vPool), 2000u - s2vOut);
    EXPECT_EQ(PoolFree(v2sPool), 2000u - v2sOut);
    EXPECT_TRUE(Lines().Contains(
        "Bind One SWHV->VID data Chan [DataChnNo: 2, QueLen: 11] to swhvChan[2], Real Quelen: 11.\r\n"));
    EXPECT_TRUE(Lines().Contains("Bind One VID->SWHV data chan[ChnNo: 46, Lenth: 21]: 21.\r\n"));

    // Buffers taken from a bound local queue come from its channel's own ring.
    void *buf = SwhGetV2SAllocEmptyVideoBufFunc(1)(1200);
    ASSERT_NE(buf, nullptr);
    EXPECT_NE(buf, SWHV_GetVidToSwhDirtyBuf());
    EXPECT_EQ(SwhGetV2SReturnFullVideoBufFunc(1)(buf, 1), 0);
}

TEST_F(SwhvChanTableTest, BindRefusals)
{
    StartModule();
    struct Row {
        uint32_t (*bind)(uint32_t);
        uint32_t ch;
        uint32_t rc;
        const char *line;
    };
    const Row rows[] = {
        {SWHV_BindSwhToVidDataChan, 45, SWHV_ERR_CHAN_NO, "SWHV_BindSwhToVidDataChan[45], Remote Site Channel error!"},
        {SWHV_BindSwhToVidDataChan, 4, SWHV_ERR_CHAN_OFF, "SWHV_BindSwhToVidDataChan[4], Channel is not used!"},
        {SWHV_BindVidToSwhvDataChan, 44, SWHV_ERR_CHAN_NO, "[44], invalid chanNO!"},
        {SWHV_BindVidToSwhvDataChan, 57, SWHV_ERR_CHAN_NO, "[57], invalid chanNO!"},
        {SWHV_BindVidToSwhvDataChan, 50, SWHV_ERR_CHAN_OFF, "pSwhvChan[50] is off!"},
    };
    for (const Row &r : rows) {
        Lines().Clear();
        EXPECT_EQ(r.bind(r.ch), r.rc) << r.line;
        EXPECT_TRUE(Lines().Contains(r.line)) << r.line;
    }
    EXPECT_EQ(PoolFree(s2vPool), 2000u);
    EXPECT_EQ(PoolFree(v2sPool), 2000u);

    // A bound queue is not built twice.
    OpenRemoteReceive(4, 4, 0);
    ASSERT_EQ(SWHV_BindSwhToVidDataChan(4), 0u);
    EXPECT_EQ(SWHV_BindSwhToVidDataChan(4), SWHV_ERR_QUEUE_EXISTS);
    EXPECT_TRUE(Lines().Contains("Queue has Created!"));
    EXPECT_EQ(PoolFree(s2vPool), 1990u);

    // A data channel number that names none.
    SWHV_CHAN_INFO_S *c5 = OpenRemoteReceive(5, 5, 0);
    c5->udwS2VDataChanNo = 60;
    EXPECT_EQ(SWHV_BindSwhToVidDataChan(5), SWHV_ERR_RECORD_MISSING);
    EXPECT_TRUE(Lines().Contains("pS2VDataChan[60] is NULL."));

    // An empty pool: the queue, its length and the channel's band are cleared.
    std::vector<void *> held;
    while (void *b = SwhGetEmptyBufFromBufPool(s2vPool)) {
        held.push_back(b);
    }
    SWHV_CHAN_INFO_S *c6 = OpenRemoteReceive(6, 6, 0);
    c6->udwBand = 640;
    EXPECT_EQ(SWHV_BindSwhToVidDataChan(6), SWHV_ERR_QUEUE_INIT);
    EXPECT_TRUE(Lines().Contains("Init empty queue failed!"));
    EXPECT_EQ(c6->udwBand, 0u);
    EXPECT_EQ(SwhvGetS2VDataChan(6)->stEmptyQueInfo.QueHandle, 0u);
    EXPECT_EQ(SwhvGetS2VDataChan(6)->stEmptyQueInfo.udwQueLen, 0u);
    for (void *b : held) {
        ASSERT_EQ(SwhReturnBufToBufPool(s2vPool, b), 0u);
    }
    // A band asking more than a queue holds fails the same way rather than being cut.
    c6->stRcvAttrib.udwBand = 2001u * 64u;
    EXPECT_EQ(SWHV_BindSwhToVidDataChan(6), SWHV_ERR_QUEUE_INIT);
    EXPECT_EQ(PoolFree(s2vPool), 1990u);

    // A failed lock wait builds nothing.
    OpenRemoteReceive(7, 7, 0);
    SwhvSeamSetSemWait(RefusingWait);
    g_refuseWaits.store(1);
    EXPECT_EQ(SWHV_BindSwhToVidDataChan(7), SWHV_RESULT_FAIL);
    g_refuseWaits.store(0);
    SwhvSeamSetSemWait(nullptr);
    EXPECT_EQ(SwhvGetS2VDataChan(7)->stEmptyQueInfo.QueHandle, 0u);
    EXPECT_EQ(PoolFree(s2vPool), 1990u);
}

// Unbinding a remote channel: refused while it receives, else every buffer of its queue goes
// back to the pool and the queue's record is cleared.
TEST_F(SwhvChanTableTest, UnbindRemoteDrainsTheQueue)
{
    StartModule();
    EXPECT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(57), SWHV_ERR_RECORD_MISSING);
    EXPECT_TRUE(Lines().Contains("pSwhvChan is NULL."));
    EXPECT_EQ(SWHV_DeleteRemBindingDataChanFromSwhvChan(nullptr), SWHV_ERR_RECORD_MISSING);

    SWHV_CHAN_INFO_S *c = OpenRemoteReceive(8, 8, 16000);
    ASSERT_EQ(SWHV_BindSwhToVidDataChan(8), 0u);
    SWHV_S2V_DATA_CHAN_S *data = SwhvGetS2VDataChan(8);
    const SwhQueInfo before = data->stEmptyQueInfo;
    EXPECT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(8), SWHV_ERR_CHAN_IN_USE);
    EXPECT_TRUE(Lines().Contains("[8], rev chn in used"));
    EXPECT_EQ(std::memcmp(&before, &data->stEmptyQueInfo, sizeof before), 0);
    EXPECT_EQ(PoolFree(s2vPool), 1750u);

    // Two buffers are out with the video side when the binding goes.
    uint32_t len = 2048;
    void *out1 = SwhGetEmptyBufFromSwhToVidEmptyQueue(8, &len);
    void *out2 = SwhGetEmptyBufFromSwhToVidEmptyQueue(8, &len);
    ASSERT_NE(out1, nullptr);
    ASSERT_NE(out2, nullptr);
    c->udwRcvChanStatus = 0;
    c->udwIsSelSrc = 1;
    ASSERT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(8), 0u);
    EXPECT_EQ(PoolFree(s2vPool), 1998u);
    const SwhQueInfo zero{};
    EXPECT_EQ(std::memcmp(&zero, &data->stEmptyQueInfo, sizeof zero), 0);
    EXPECT_EQ(data->ucQueLen, 0u);
    EXPECT_EQ(c->udwIsSelSrc, 0u);
    // Their return after the unbinding sends them to the pool.
    EXPECT_EQ(SwhGetS2VFreeClearVideoBufFunc(8)(out1, 1), 0);
    EXPECT_EQ(SwhGetS2VFreeClearVideoBufFunc(8)(out2, 1), 0);
    EXPECT_EQ(PoolFree(s2vPool), 2000u);
    EXPECT_EQ(data->stEmptyQueInfo.udwRtnAfterDel, 2u);

    EXPECT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(8), SWHV_ERR_NO_BUFFER);
    c->udwS2VDataChanNo = 70;
    EXPECT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(8), SWHV_ERR_RECORD_MISSING);
    EXPECT_TRUE(Lines().Contains("[8]pS2VChanInfo[70] is NULL."));

    // Bound again after the unbinding: a fresh queue.
    c->udwS2VDataChanNo = 8;
    c->udwRcvChanStatus = 1;
    ASSERT_EQ(SWHV_BindSwhToVidDataChan(8), 0u);
    EXPECT_EQ(PoolFree(s2vPool), 1750u);
}

// A lock wait refused during an unbinding loses no buffer: a drain stopped early leaves the
// rest to the clearing step, and a refused clearing step keeps the queue as it was.
TEST_F(SwhvChanTableTest, UnbindWithARefusedLockWaitLosesNoBuffer)
{
    StartModule();
    SWHV_CHAN_INFO_S *c = OpenRemoteReceive(9, 9, 0);
    ASSERT_EQ(SWHV_BindSwhToVidDataChan(9), 0u);
    c->udwRcvChanStatus = 0;
    SwhvSeamSetSemWait(RefusingNthWait);
    // Waits: the existence check, then the drain's first look at the queue (refused).
    g_waitNo.store(0);
    g_refuseNth.store(2);
    ASSERT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(9), 0u);
    EXPECT_EQ(PoolFree(s2vPool), 2000u);
    EXPECT_EQ(SwhvGetS2VDataChan(9)->stEmptyQueInfo.QueHandle, 0u);

    SwhvSeamSetSemWait(nullptr);
    c->udwRcvChanStatus = 1;
    ASSERT_EQ(SWHV_BindSwhToVidDataChan(9), 0u);
    c->udwRcvChanStatus = 0;
    // The existence check, ten rounds of look, take and pool return, the last look, then the
    // clearing step: refused.
    SwhvSeamSetSemWait(RefusingNthWait);
    g_waitNo.store(0);
    g_refuseNth.store(33);
    EXPECT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(9), SWHV_RESULT_FAIL);
    SwhvSeamSetSemWait(nullptr);
    EXPECT_NE(SwhvGetS2VDataChan(9)->stEmptyQueInfo.QueHandle, 0u);  // kept: unbinding can be retried
    EXPECT_EQ(PoolFree(s2vPool), 2000u);  // the drained buffers are back
    ASSERT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(9), 0u);
    EXPECT_EQ(PoolFree(s2vPool), 2000u);
}

// Unbinding a local channel also drains the full buffers still waiting in its "SRPn" queue, each
// back to the pool with the balance lowered, stopping at the dirty buffer or a short read.
TEST_F(SwhvChanTableTest, UnbindLocalDrainsEmptyAndFullQueues)
{
    StartModule();
    struct Row {
        uint32_t ch;
        uint32_t fullBuffers;   // real buffers queued as full ones
        bool dirtyAfter;        // then the dirty buffer
        uint32_t pendingExtra;  // pending count above what the queue holds
        const char *stopLine;
        uint32_t returned;  // of the full buffers, back in the pool
    };
    const Row rows[] = {
        {45, 3, false, 0, nullptr, 3},
        {46, 3, true, 0, "[46], FULL buffer return dirty buffer!", 3},
        {47, 2, false, 2, "[47], FULL buffer empty!", 2},
    };
    for (const Row &r : rows) {
        Lines().Clear();
        SWHV_CHAN_INFO_S *c = OpenLocalSend(r.ch, 0);
        ASSERT_EQ(SWHV_BindVidToSwhvDataChan(r.ch), 0u);
        SWHV_V2S_DATA_CHAN_S *data = SwhvGetV2SDataChan(r.ch - SWHV_REM_CHAN_NUM);
        EXPECT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(r.ch), SWHV_ERR_CHAN_IN_USE);
        EXPECT_TRUE(Lines().Contains("snd chn in used"));

        // The encoder side fills buffers and the switch queues them as full ones.
        const auto index = r.ch - SWHV_REM_CHAN_NUM;
        const uint32_t fullId = static_cast<uint32_t>(data->stFullQueInfo.QueHandle);
        for (uint32_t i = 0; i < r.fullBuffers; ++i) {
            void *buf = SwhGetV2SAllocEmptyVideoBufFunc(index)(1000);
            ASSERT_NE(buf, nullptr);
            JBXV_S_MESSAGE msg{};
            msg.usMsgID = 0x8000;
            msg.ulParam1 = reinterpret_cast<uintptr_t>(buf);
            msg.ulParam2 = 1000;
            ASSERT_EQ(JBXV_q_send(fullId, &msg, sizeof msg, 0u), 0);
            ++data->stFullQueInfo.udwQueLen;
        }
        if (r.dirtyAfter) {
            JBXV_S_MESSAGE msg{};
            msg.ulParam1 = reinterpret_cast<uintptr_t>(SWHV_GetVidToSwhDirtyBuf());
            ASSERT_EQ(JBXV_q_send(fullId, &msg, sizeof msg, 0u), 0);
            ++data->stFullQueInfo.udwQueLen;
        }
        data->stFullQueInfo.udwQueLen += r.pendingExtra;
        EXPECT_EQ(data->udwBalanceBetweenChanAndQue, r.fullBuffers);
        const uint32_t freeBefore = PoolFree(v2sPool);

        SwhvStore(c->udwSndChanStatus, 0u);
        ASSERT_EQ(SWHV_DeleteBindingDataChanFromSwhvChan(r.ch), 0u);
        EXPECT_EQ(PoolFree(v2sPool), freeBefore + (20u - r.fullBuffers) + r.returned) << r.ch;
        EXPECT_EQ(data->udwBalanceBetweenChanAndQue, r.fullBuffers - r.returned);
        EXPECT_EQ(data->stEmptyQueInfo.QueHandle, 0u);
        EXPECT_EQ(data->ucQueLen, 0u);
        EXPECT_EQ(data->stFullQueInfo.udwQueLen, 0u);
        EXPECT_EQ(data->stFullQueInfo.QueHandle, fullId);  // the message queue stays
        EXPECT_TRUE(Lines().Contains("call SwhGetEmptyBufFromVidToSwhEmptyQueue."));
        if (r.stopLine != nullptr) {
            EXPECT_TRUE(Lines().Contains(r.stopLine)) << r.stopLine;
        }
        JBXV_S_MESSAGE left{};
        EXPECT_NE(JBXV_q_receive(fullId, 0u, &left, sizeof left), sizeof left);  // nothing left behind
    }
    EXPECT_EQ(PoolFree(v2sPool), 2000u);
}

}  // namespace
}  // namespace swhv_chan_table_test
