// The echo-canceller coefficient store (see auds_apa_coef.h).
#include "aud_msg_ids.h"
#include "auds_apa_coef.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "apa_d_api.h"
#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "audm_log.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_apa_seam.h"
#include "vyra_os_file.h"

namespace {

// Moves echo-canceller coefficients between the voice library, the configured items and a file. At
// load, the file is copied into the items, and a separate call passes the active channels' blocks
// to the library. For saving, a periodic or forced check fetches the library's coefficients into
// the items and sends AUDCTRL a message, and the save routine then writes a snapshot of every
// item. One lock covers the items' areas and the shared block lists during each exchange and copy,
// while file access runs outside it.
constexpr size_t kAreaLen = AUDM_APA_COEF_AREA_LEN;
// Bounds the list index: at most APA_PARAM_CHN_NUM channels times kMaxRefs references, which
// cannot exceed APA_COEF_LIST_MAX.
constexpr uint32_t kMaxRefs = APA_COEF_LIST_MAX / APA_PARAM_CHN_NUM;
// Loading and saving copy whole areas with memcpy and take offsets as multiples of kAreaLen, so
// padding or a new field would change the file layout.
static_assert(sizeof(AudmApaCoefArea) == kAreaLen, "the file holds the area byte for byte");
static_assert(AUDM_APA_COEF_LEN == kMaxRefs * APA_COEF_BLOCK_LEN, "a set is one block per reference");

// Guards the items' coefficient areas and the block lists against the saver. Recursive: the
// frequency-shift worker fetches while it holds it.
std::recursive_mutex g_coefLock;
uint8_t *g_listA[APA_COEF_LIST_MAX];
uint8_t *g_listB[APA_COEF_LIST_MAX];

// Time of the last check that got past the period and busy tests, not of the last file written.
std::atomic<uint64_t> g_lastCheckMs{0};
std::atomic<bool> g_forceSave{false};
std::atomic<AudApaShiftBusyFunc> g_shiftBusy{nullptr};
// Optional hook, called once the temporary file is closed and before it replaces the real one.
AudApaBeforeRenameFunc g_beforeRename = nullptr;
AudApaAfterSizeCheckFunc g_afterSizeCheck = nullptr;

// The saver's image buffer (AUDCTRL only), allocated on first use.
std::unique_ptr<uint8_t[]> g_image;
size_t g_imageLen = 0;

bool MaecPath(char (&path)[AUDS_APA_MAEC_PATH_LEN])
{
    return AudFormatMaecInfoPath(path, AudmGetCustCfgPath()) == 0;
}

// The block lists of the first channels active echo channels: entry i x r + j is channel i's
// block for reference j. The count of channels actually listed.
uint32_t PrepareLists(AudApaParamRecord &p, const AudApaChnInfo &chn, uint32_t channels, uint32_t refs)
{
    // Entries beyond the current n x r, and those of a null item, must be null and not pointers
    // left from an earlier exchange.
    std::memset(g_listA, 0, sizeof(g_listA));
    std::memset(g_listB, 0, sizeof(g_listB));
    uint32_t n = channels < APA_PARAM_CHN_NUM ? channels : APA_PARAM_CHN_NUM;
    if (chn.echoList == nullptr) {
        n = 0;
    } else if (n > chn.echoCnt) {
        // echoList is read only up to echoCnt, however many channels the caller asks for.
        n = chn.echoCnt;
    }
    const uint32_t r = refs < kMaxRefs ? refs : kMaxRefs;
    p.coefBlockNum = n * r;
    p.coefBlockSize = APA_COEF_BLOCK_LEN;
    // The record keeps pointing at these shared lists after the call, so their content is
    // dependable only under g_coefLock.
    p.coefListA = g_listA;
    p.coefListB = g_listB;
    for (uint32_t i = 0; i < n; ++i) {
        AudmApaItem *item = chn.echoList[i];
        for (uint32_t j = 0; item != nullptr && j < r; ++j) {
            // Example: with r = 2, channel 1 and reference 1 land in entry 3, which points one
            // block into that item's set. Lists A and B take the same position in sets 0 and 1.
            g_listA[i * r + j] = item->coef.coef[0] + j * APA_COEF_BLOCK_LEN;
            g_listB[i * r + j] = item->coef.coef[1] + j * APA_COEF_BLOCK_LEN;
        }
    }
    return n;
}

bool DirReady(const char *dir)
{
    OsStat st;
    if (OsGetStat(dir, &st) == 0 && S_ISDIR(st.mode)) {
        return true;
    }
    // EEXIST counts as ready because the directory may appear between the stat and the mkdir.
    return OsMkDir(dir, 0700) == 0 || errno == EEXIST;
}

// Runs exchange (the library call) on the block lists of the first channels active channels,
// under the coefficient lock: its result, or -1 without an instance.
template <typename Exchange>
int32_t WithCoefLists(uint32_t channels, uint32_t references, Exchange exchange)
{
    AudApaChnInfo &chn = *AudApaGetChnCtx();
    if (chn.apaHandle == 0u) {
        return -1;
    }
    AudApaParamRecord &p = *AudApaGetParam();
    // Taken before the lists are built and held through the library call, so neither the pointers
    // nor the blocks behind them change in the middle of the exchange.
    std::lock_guard<std::recursive_mutex> lock(g_coefLock);
    const uint32_t n = PrepareLists(p, chn, channels, references);
    return exchange(chn, p, n);
}

}  // namespace

void AudApaSetBeforeRenameSeam(AudApaBeforeRenameFunc fn) { g_beforeRename = fn; }
void AudApaSetAfterSizeCheckSeam(AudApaAfterSizeCheckFunc fn) { g_afterSizeCheck = fn; }

// Puts the schedule back to its start values: no forced save pending and a last check at time 0.
void AudApaResetSaveSchedule(void)
{
    g_lastCheckMs.store(0);
    g_forceSave.store(false);
}

extern "C" {

int32_t AudFormatMaecInfoPath(char *buffer, const char *dir)
{
    if (buffer == nullptr || dir == nullptr) {
        return -1;
    }
    int n = std::snprintf(buffer, AUDS_APA_MAEC_PATH_LEN, "%s/%s", dir, AUDS_APA_MAEC_FILE);
    // snprintf returns the length it wanted, so a result equal to the buffer size already means
    // the path was cut; that is reported as -1.
    return n >= 0 && static_cast<size_t>(n) < AUDS_APA_MAEC_PATH_LEN ? 0 : -1;
}

void AudApaSetShiftBusySource(AudApaShiftBusyFunc fn) { g_shiftBusy.store(fn); }

// Returns 1 only when the directory is not available. A missing, wrongly sized or partly read file
// still gives 0, so the result does not tell whether coefficients were loaded.
uint32_t AudReadApaParams(void)
{
    const char *dir = AudmGetCustCfgPath();
    if (dir == nullptr || !DirReady(dir)) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]mkdir error!!!!", "AudCreateDir");
        return 1;
    }
    char path[AUDS_APA_MAEC_PATH_LEN];
    if (!MaecPath(path)) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Secure Function Check Failed  !. \r\n", __FUNCTION__);
    } else {
        const AudmApaCfg *apa = AudmGetApaCfg();
        OsStat st;
        // The file has no header, so its exact size is the only test that it fits the
        // configuration. A file saved with 3 items is ignored once the configuration has 4. The
        // product is taken in 64 bits so that it cannot wrap.
        const bool sized = OsGetStat(path, &st) == 0 && st.size != 0 && apa->itemCount != 0u &&
                           static_cast<uint64_t>(st.size) == static_cast<uint64_t>(apa->itemCount) * kAreaLen;
        if (sized && g_afterSizeCheck != nullptr) {
            g_afterSizeCheck();
        }
        FILE *f = sized ? OsFopen(path, "rb") : nullptr;
        // Each image is read whole into a scratch area first: a short read leaves the item it
        // stopped in as it was, not half overwritten.
        std::unique_ptr<AudmApaCoefArea> scratch(f != nullptr ? new (std::nothrow) AudmApaCoefArea : nullptr);
        if (f != nullptr && scratch == nullptr) {
            std::fclose(f);
            f = nullptr;
        }
        if (f != nullptr) {
            for (uint32_t i = 0; i < apa->itemCount; ++i) {
                if (std::fread(&scratch->delay, 1, sizeof(scratch->delay), f) != sizeof(scratch->delay)) {
                    (void)AudsSlaveLog(3, __FILE__, __LINE__, "Load maec dly failed");
                    // Items before this one keep what was just loaded; this one and the later ones
                    // keep their former coefficients.
                    break;
                }
                size_t got = std::fread(scratch->coef[0], 1, AUDM_APA_COEF_LEN, f);
                // The second set is read only after a complete first one, so got is the byte count
                // of whichever set fell short.
                if (got == AUDM_APA_COEF_LEN) {
                    got = std::fread(scratch->coef[1], 1, AUDM_APA_COEF_LEN, f);
                }
                if (got != AUDM_APA_COEF_LEN) {
                    (void)AudsSlaveLog(3, __FILE__, __LINE__, "Load maec params failed(fread Error, lRet[%u])",
                                       static_cast<unsigned>(got));
                    break;
                }
                // Locked for each copy and not for the whole loop, so a slow read does not hold up
                // a coefficient exchange.
                std::lock_guard<std::recursive_mutex> lock(g_coefLock);
                std::memcpy(&apa->items[i].coef, scratch.get(), sizeof(*scratch));
            }
            std::fclose(f);
            return 0;
        }
    }
    (void)AudsSlaveLog(3, __FILE__, __LINE__, "Read Apa Params Failed");
    return 0;
}

// Copies each channel's stored delay beside the block lists, then hands both to the library. The
// library's answer is dropped: 0 means the command was issued, -1 that there is no instance.
int32_t AudApaLoadCoef(uint32_t channels, uint32_t references)
{
    return WithCoefLists(channels, references, [](AudApaChnInfo &chn, AudApaParamRecord &p, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            p.chnDelay[i] = chn.echoList[i] != nullptr ? chn.echoList[i]->coef.delay : 0u;
        }
        (void)ApaPreControl(chn.apaHandle, APA_CMD_SET_COEF, &p);
        return 0;
    });
}

// The library writes through the block pointers straight into the items' areas, so no copy
// follows. Returns 0 when fetched, 1 when the library refuses and -1 without an instance.
int32_t AudApaFetchCoef(uint32_t channels, uint32_t references)
{
    return WithCoefLists(channels, references, [](AudApaChnInfo &chn, AudApaParamRecord &p, uint32_t n) {
        // A library that cannot export its coefficients leaves the blocks and the delay word as
        // they were: the channels keep their delays then, and nothing is to be saved.
        if (ApaPreControl(chn.apaHandle, APA_CMD_GET_COEF, &p) != 0) {
            return 1;
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (chn.echoList[i] != nullptr) {
                // The library reports one delay for the whole instance, so every listed channel
                // gets the same value.
                chn.echoList[i]->coef.delay = p.coefDelay;
            }
        }
        return 0;
    });
}

void AudApaForceCoefSave(void) { g_forceSave.store(true); }

// Returns -1 only when a check is due and there is no instance; not yet due, busy, a failed fetch
// and a failed send all give 0.
int32_t AudApaCoefSaveCheck(void)
{
    const uint64_t now = AudClockNowMs();
    const uint64_t last = g_lastCheckMs.load();
    // A clock that has gone backwards counts as due; otherwise now - last would wrap around in
    // unsigned arithmetic. A forced save skips the period but not the busy test below.
    if (!g_forceSave.load() && now >= last && now - last < AUDS_APA_SAVE_PERIOD_MS) {
        return 0;
    }
    AudApaShiftBusyFunc busy = g_shiftBusy.load();
    if (busy != nullptr && busy() != 0u) {
        // Leaves before the flag and the time are touched, so a due or forced save is tried again
        // on the next call.
        return 0;
    }
    // The request is used up here, before the outcome is known: a failed fetch or send waits for
    // the next period or another forced save.
    g_forceSave.store(false);
    g_lastCheckMs.store(now);
    const AudApaChnInfo &chn = *AudApaGetChnCtx();
    if (chn.apaHandle == 0u) {
        return -1;
    }
    if (AudApaFetchCoef(chn.enEchoTrack, chn.refNum) != 0) {
        return 0;
    }
    AudSerMsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.uwMsgID = AUD_SAVE_FIR_PARAM;
    uint32_t ret = AudsTransferMsg(TASKIDX_AUDMAEC, TASKIDX_AUDCTRL, &msg, 0u);
    if (ret != 0u) {
        (void)AudsSlaveLog(3, __FILE__, __LINE__, "send save fir msg fail[0x%x]", ret);
    }
    return 0;
}

// Writes every configured item, active or not, since the reader accepts only a file of itemCount
// whole areas.
void AudSaveApaParams(void)
{
    const AudmApaCfg *apa = AudmGetApaCfg();
    if (apa->itemCount == 0u) {
        return;
    }
    const size_t len = static_cast<size_t>(apa->itemCount) * kAreaLen;
    // The buffer is kept between saves and replaced only when too small. After a failed allocation
    // its length is 0, so the next save tries again.
    if (g_image == nullptr || g_imageLen < len) {
        g_image.reset(new (std::nothrow) uint8_t[len]);
        g_imageLen = g_image != nullptr ? len : 0;
        if (g_image == nullptr) {
            (void)AudsSlaveLog(3, __FILE__, __LINE__, "Malloc Mem Failed! size[%zu]", len);
            return;
        }
    }
    {
        // Only the copy into the image needs the lock; the slow disk work below runs on the
        // snapshot.
        std::lock_guard<std::recursive_mutex> lock(g_coefLock);
        for (uint32_t i = 0; i < apa->itemCount; ++i) {
            std::memcpy(g_image.get() + i * kAreaLen, &apa->items[i].coef, kAreaLen);
        }
    }
    char path[AUDS_APA_MAEC_PATH_LEN];
    // Four extra bytes hold ".tmp"; the terminator's place is already counted in the path length.
    char tmp[AUDS_APA_MAEC_PATH_LEN + 4];
    if (!MaecPath(path) || std::snprintf(tmp, sizeof(tmp), "%s.tmp", path) >= static_cast<int>(sizeof(tmp))) {
        (void)AudsSlaveLog(3, __FILE__, __LINE__, "snprintf_s fail");
        return;
    }
    // Written beside the file and renamed over it: a crash mid-write leaves the old file whole.
    FILE *f = OsFopen(tmp, "wb");
    if (f == nullptr) {
        (void)AudsSlaveLog(3, __FILE__, __LINE__, "Open file failed When write AEC Coef");
        return;
    }
    bool ok = std::fwrite(g_image.get(), 1, len, f) == len;
    ok = std::fflush(f) == 0 && ok;
    // The data must reach the disk before the rename, or a power loss could leave the new name on
    // an incomplete file.
    ok = OsFsync(fileno(f)) == 0 && ok;
    // fclose stands left of && so that it runs even after an earlier step failed; the other way
    // round the stream would stay open.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        (void)AudsSlaveLog(3, __FILE__, __LINE__, "Save maec coef failed");
        (void)std::remove(tmp);
        return;
    }
    if (g_beforeRename != nullptr) {
        g_beforeRename();
    }
    if (OsRename(tmp, path) != 0) {
        (void)AudsSlaveLog(3, __FILE__, __LINE__, "Save maec coef failed");
        (void)std::remove(tmp);
    }
}

}  // extern "C"
