// The configuration pass run by the enable calls, under the configuration lock.
//
// It freezes the new port records, finds the ports that changed since the last applied
// configuration (and, per output, which sub-pictures changed and how), then removes the links
// the changed sub-pictures no longer need, opens or updates the input nodes, creates or updates
// the outputs and links every sub-picture, destroys nodes left without links and commits. The
// steps are best effort: a port that fails is logged and skipped, and the next pass that sees
// it changed tries again. A pass that finds nothing keeps the lock set and the old records.
#include "osv_cfg_pass.h"

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "jbxv_print_struct.h"
#include "osv_log.h"
#include "osv_node_table.h"
#include "osv_port_config.h"
#include "osv_run_ctrl.h"
#include "osv_startup.h"
#include "osv_vi_node.h"
#include "osv_vlink_binding.h"
#include "osv_vo_node.h"
#include "vyra_video_os_config.h"

namespace {

// OsvDelOldLink waits until this much time has passed since the last capture.
constexpr unsigned kSnapshotQuietMs = 1000u;
// Both limits are exclusive and both must hold: 1279 by 719 counts as a small window, 1280 by 700
// does not.
constexpr uint32_t kSmallWinWidth = 1280u;
constexpr uint32_t kSmallWinHeight = 720u;
// A decoder picture with a side shorter than this is not taken as a reason to relink.
constexpr uint32_t kMinSide = 90u;
constexpr unsigned kLinklessVoPort = 7u;
constexpr unsigned kRefusedViPort = 16u;
// Inputs 67 to 71 decide the eptz flag: one of them open at the end of OsvCfgAllNode sets it.
constexpr unsigned kEptzFirst = 67u;
constexpr unsigned kEptzLast = 71u;
constexpr unsigned kEptzLogPort = 109u;

// Both values stand alone and guard no other data, so relaxed ordering is enough for readers that
// do not hold the configuration lock.
std::atomic<uint32_t> g_linkAllNodeCount{0};
std::atomic<bool> g_eptzOpened{false};

using SubKey = std::pair<uint32_t, uint32_t>; // (ulSrcImg, surfaceId)
using SubMap = std::map<SubKey, tagOS_S_SUB_IMG *>;
using SurfaceMap = std::map<uint32_t, std::set<uint32_t>>;

// Both ends belong to the range.
bool InRange(unsigned v, unsigned first, unsigned last)
{
    return v >= first && v <= last;
}
// Ports 79 and 94 are the difference from IsDecoderPortWide: a new picture on them does not put
// them in the changed set, yet the small-window rule covers them.
bool IsDecoderPortForRemount(unsigned vi)
{
    return InRange(vi, 26, 57) || InRange(vi, 80, 93);
}
bool IsDecoderPortWide(unsigned vi)
{
    return InRange(vi, 26, 57) || InRange(vi, 79, 94);
}
// These outputs are compared by their encoder fields in FreshVoPortNewProp and skip the
// sub-picture comparison.
bool IsEncoderPort(unsigned vo)
{
    return InRange(vo, 8, 25);
}
// Only these outputs go through the keep-window and surface steps.
bool IsDisplayPort(unsigned vo)
{
    return vo == 0u || vo == 1u || vo == 5u;
}

// Bounds each walk over astSubImg, since the configured number may exceed the array.
unsigned SubCount(const tagOS_S_VO_PARAM &vo)
{
    return vo.ulSubPicNum < OS_MAX_SUB_IMG_NUM ? vo.ulSubPicNum : OS_MAX_SUB_IMG_NUM;
}

std::string Srf(uint32_t surfaceId)
{
    return std::to_string(surfaceId);
}

uint32_t DstWidth(const tagOS_S_SUB_IMG &sub)
{
    // The signed difference is cast to unsigned, so an inverted rectangle becomes huge: left 100
    // and right 50 give 4294967246, which does not pass as a small window.
    return static_cast<uint32_t>(sub.stDstRect.lRight - sub.stDstRect.lLeft);
}
uint32_t DstHeight(const tagOS_S_SUB_IMG &sub)
{
    return static_cast<uint32_t>(sub.stDstRect.lBottom - sub.stDstRect.lTop);
}

bool SameRect(const OS_S_SRECT &a, const OS_S_SRECT &b)
{
    return a.lLeft == b.lLeft && a.lTop == b.lTop && a.lRight == b.lRight && a.lBottom == b.lBottom;
}

// bNeedConfig makes DelLinkByVo remove the sub-picture's link so that it is built again;
// bNeedUpdate alone keeps the link and passes the new values on.
void SetBoth(tagOS_S_SUB_IMG &sub, uint8_t value)
{
    sub.bNeedConfig = value;
    sub.bNeedUpdate = value;
}

/* ---- Input change detection -------------------------------------------------------------- */

// A decoder whose picture stays wide (or too small to matter) keeps its links.
bool DecoderNeedsRelink(const tagOS_S_VI_PARAM &oldVi, const tagOS_S_VI_PARAM &newVi, unsigned port)
{
    const uint32_t wo = oldVi.stFormat.stPixel.ulWidth;
    const uint32_t ho = oldVi.stFormat.stPixel.ulHeight;
    const uint32_t wn = newVi.stFormat.stPixel.ulWidth;
    const uint32_t hn = newVi.stFormat.stPixel.ulHeight;
    // A new picture that is this small, also one reported as 0 by 0, leaves the links as they are.
    if (wn < kMinSide || hn < kMinSide) {
        return false;
    }
    // The old picture was too low to count and the new one is landscape, so the existing links
    // serve it. A portrait picture after the same start goes on and asks for a relink.
    if (ho < kMinSide && wn > hn) {
        return false;
    }
    // Cross-multiplied test for 16:9 or wider on both sides, without division. From 1280x720 to
    // 1920x1080 it compares 11520 with 11520 and 17280 with 17280, so the links stay. A new
    // 640x480 gives 5760 against 7680 and needs a relink.
    if (wo > ho && wn > hn && wo * 9u >= ho * 16u && wn * 9u >= hn * 16u) {
        return false;
    }
    OSV_DLOG("isRemountDecNeedChangeVi viPort %u, oldWidght %u, oldHeight %u, newWidght %u, newHeight %u", port, wo, ho,
             wn, hn);
    return true;
}

// Produces two results. The per-port flag in the store says that something differs and makes the
// pass run; changedVi is narrower and names enabled inputs whose sub-pictures need new links. The
// output scan reads changedVi, so this has to run first.
void FreshViPortNewProp(PortConfig &store, std::set<unsigned> &changedVi)
{
    for (unsigned i = 0; i < OS_VI_PORT_NUM; ++i) {
        tagOS_S_VI_PARAM *oldVi = store.GetViOldParamByPort(i);
        tagOS_S_VI_PARAM *newVi = store.GetViNewParamByPort(i);
        if (oldVi == nullptr || newVi == nullptr) {
            OSV_DebugLog("FreshViPortNewProp", __LINE__, "oldParam or newParam are null viPort[%u]", i);
            OSV_TRACE(OSV_TRACE_ERROR, "oldParam or newParam are null viPort[%u]", i);
            continue;
        }
        // Has to come before the comparison, because the rewritten type is the one to be compared
        // and used by the rest of the pass.
        if (InRange(i, 68, 71) && newVi->bEnable != 0u) {
            OSV_TRACE(OSV_TRACE_INFO, "viPort[%u], bEnable[%u], enViPortType[%d].", i, newVi->bEnable,
                      static_cast<int>(newVi->enViPortType));
            newVi->enViPortType = 0u;
        }
        // Compares raw bytes, so a difference in any field, padding included, marks the port as
        // changed.
        if (std::memcmp(oldVi, newVi, sizeof *newVi) == 0) {
            store.SetViParamNew(false, i);
            if (oldVi->bEnable != 0u) {
                OSV_TRACE(OSV_TRACE_INFO, "viPort[%u], bOldEnable[%u], bNewParam[%u], bNewEnable[%u].", i,
                          oldVi->bEnable, 0u, newVi->bEnable);
            }
        } else {
            store.SetViParamNew(true, i);
            bool join = false;
            if (i == 0u) {
                tagOS_S_VI_PARAM probe;
                // memcpy carries the padding over as well, which a plain assignment need not do;
                // the memcmp below depends on that. With the old mirror flag put in, equality
                // means that nothing but the mirror changed, and UpdateVi can apply that without
                // new links.
                std::memcpy(&probe, newVi, sizeof probe);
                probe.bMirror = oldVi->bMirror;
                if (std::memcmp(&probe, oldVi, sizeof probe) == 0) {
                    OSV_TRACE(OSV_TRACE_INFO,
                              "mirror changed not need to rebuild link! viPort[%u] oldMirror[%d] newMirror[%d]", i,
                              static_cast<int>(oldVi->bMirror), static_cast<int>(newVi->bMirror));
                } else {
                    join = true;
                }
            } else if (i <= 15u) {
                // For inputs 1 to 15 any difference counts, a mirror flip too.
                join = true;
            } else if (IsDecoderPortForRemount(i)) {
                join = DecoderNeedsRelink(*oldVi, *newVi, i);
            }
            // A disabled input is flagged in the store but causes no relink.
            if (join && newVi->bEnable != 0u) {
                changedVi.insert(i);
            }
        }
        if (i <= 15u || InRange(i, kEptzFirst, kEptzLast)) {
            OSV_DLOG("Local viPort[%u] Old:E-R-{S-M-F-D-{stPixel}-L}[%u-%d-{%s}], New:E-R-{S-M-F-D-{stPixel}-L}[%u-%d-{%s}].",
                     i, oldVi->bEnable, static_cast<int>(oldVi->bMirror), Jbxv::PrintStruct(oldVi->stFormat).c_str(),
                     newVi->bEnable, static_cast<int>(newVi->bMirror), Jbxv::PrintStruct(newVi->stFormat).c_str());
        }
    }
}

/* ---- Output change detection ------------------------------------------------------------- */

SubMap MapOf(tagOS_S_VO_PARAM &vo)
{
    // Indexes the sub-pictures by source image and surface, so a picture that merely moved to
    // another array position is still recognised. When two share a key, emplace keeps the first.
    // The pointers lead into the port record, so flags set through them land there.
    SubMap map;
    for (unsigned k = 0; k < SubCount(vo); ++k) {
        tagOS_S_SUB_IMG &sub = vo.astSubImg[k];
        map.emplace(SubKey{sub.ulSrcImg, sub.surfaceId}, &sub);
    }
    return map;
}

// Marks in both records what has to happen to each sub-picture and returns whether the output
// changed. The tests run from strong to weak and the first match decides: a picture with a new
// colour space and a new rectangle is reconfigured, not just updated.
bool DetectSubPictures(tagOS_S_VO_PARAM &oldVo, tagOS_S_VO_PARAM &newVo, const std::set<unsigned> &changedVi)
{
    // Flags of an earlier pass would otherwise be taken for new decisions. The outputs are
    // compared field by field, so writing flags into the old record does not make it look
    // different.
    for (tagOS_S_VO_PARAM *vo : {&oldVo, &newVo}) {
        for (unsigned k = 0; k < SubCount(*vo); ++k) {
            SetBoth(vo->astSubImg[k], 0u);
        }
    }
    SubMap newMap = MapOf(newVo);
    SubMap oldMap = MapOf(oldVo);
    SubMap all = newMap;
    // Adds only the keys the new configuration lacks, because emplace does not replace. An entry
    // absent from newMap therefore points into the old record, and the removal branch below relies
    // on that.
    for (const auto &entry : oldMap) {
        all.emplace(entry);
    }
    bool changed = false;
    for (const auto &entry : all) {
        auto inNew = newMap.find(entry.first);
        auto inOld = oldMap.find(entry.first);
        if (inNew == newMap.end()) {
            tagOS_S_SUB_IMG &o = *entry.second;
            SetBoth(o, 1u);
            OSV_DLOG("Old SubImg[%u]-srfId[%s] ViPort[%u] Need Del", o.ulSrcImg, Srf(o.surfaceId).c_str(), o.ulViPort);
            changed = true;
            continue;
        }
        tagOS_S_SUB_IMG &n = *inNew->second;
        if (inOld == oldMap.end()) {
            SetBoth(n, 1u);
            OSV_DLOG("New SubImg[%u]-srfId[%s] Viport[%u] Cannot Find From Old", n.ulSrcImg, Srf(n.surfaceId).c_str(),
                     n.ulViPort);
            changed = true;
            continue;
        }
        const tagOS_S_SUB_IMG &o = *inOld->second;
        // changedVi brings an input's change to the outputs showing it: the sub-picture itself may
        // be identical and still need a new link.
        if (n.enColorSpace != o.enColorSpace || changedVi.count(n.ulViPort) != 0u) {
            SetBoth(n, 1u);
            OSV_DLOG("Diff SubImg[%u] New-Surface[%s] Old-Sufrace[%s] New-ColorSpace[%d] Old-ColorSpace[%d]", n.ulSrcImg,
                     Srf(n.surfaceId).c_str(), Srf(o.surfaceId).c_str(), static_cast<int>(n.enColorSpace),
                     static_cast<int>(o.enColorSpace));
            changed = true;
        } else if (n.bMemc != o.bMemc) {
            SetBoth(n, 1u);
            OSV_DLOG("Diff SubImg[%u] use memc diff, new memc[%d]-surfaceId[%s] old memc[%d]-surfaceId[%s]", n.ulSrcImg,
                     n.bMemc, Srf(n.surfaceId).c_str(), o.bMemc, Srf(o.surfaceId).c_str());
            changed = true;
        } else if (n.isSmallPortraitLetterBoxing != o.isSmallPortraitLetterBoxing) {
            SetBoth(n, 1u);
            OSV_DLOG("Diff SubImg[%u] use LetterBoxing diff, new[%d]-surfaceId[%s] old[%d]-surfaceId[%s]", n.ulSrcImg,
                     n.isSmallPortraitLetterBoxing, Srf(n.surfaceId).c_str(), o.isSmallPortraitLetterBoxing,
                     Srf(o.surfaceId).c_str());
            changed = true;
        } else if (!SameRect(n.stDstRect, o.stDstRect)) {
            // A moved or resized picture keeps its link; bNeedConfig stays 0 from the reset above.
            n.bNeedUpdate = 1u;
            OSV_DLOG("SubImg[%u] diff rect. Viport[%u] surfaceId[%s]", n.ulSrcImg, n.ulViPort, Srf(n.surfaceId).c_str());
            changed = true;
        } else {
            if (IsDecoderPortWide(n.ulViPort)) {
                OSV_TRACE(OSV_TRACE_DEBUG, "judge isSmallWin subWidth %u, subHeight %u", DstWidth(n), DstHeight(n));
            }
            SetBoth(n, 0u);
            OSV_DLOG("SubImg[%u] & surfaceId All Same. Viport[%u] surfaceId[%s]", n.ulSrcImg, n.ulViPort,
                     Srf(n.surfaceId).c_str());
        }
    }
    return changed;
}

// Lists the surfaces on which each source image is shown. Surface 0 is left out, so an image
// without a surface has no entry and takes no part in the bind and unbind decision.
SurfaceMap SurfacesOf(const tagOS_S_VO_PARAM &vo)
{
    SurfaceMap map;
    for (unsigned k = 0; k < SubCount(vo); ++k) {
        const tagOS_S_SUB_IMG &sub = vo.astSubImg[k];
        if (sub.surfaceId != 0u) {
            map[sub.ulSrcImg].insert(sub.surfaceId);
            OSV_TRACE(OSV_TRACE_INFO, "insert srcImg[%u], surfaceId[%s]", sub.ulSrcImg, Srf(sub.surfaceId).c_str());
        }
    }
    return map;
}

void PutListWord(tagVyraVideoComponentParam &list, size_t word, uint32_t value)
{
    std::memcpy(reinterpret_cast<uint8_t *>(&list) + word * 4u, &value, sizeof value);
}

// Packs the new sub-pictures for the keep-window call. Words 4, 9 and 10 of an entry are not
// written, so the caller must clear the list first. The fourth packed byte is 0 here, while the
// channel record puts a byte of the sub-picture there.
void CopyParam(tagVyraVideoComponentParam &list, const tagOS_S_VO_PARAM &vo)
{
    const unsigned count = SubCount(vo);
    for (unsigned k = 0; k < count; ++k) {
        const tagOS_S_SUB_IMG &sub = vo.astSubImg[k];
        const size_t base = k * OSV_KEEP_WINDOW_ENTRY_WORDS;
        const uint8_t bytes[4] = {sub.ucReserved84, sub.bGpu, sub.bMemc, 0u};
        uint32_t packed;
        std::memcpy(&packed, bytes, sizeof packed);
        PutListWord(list, base + 0, sub.ulViPort);
        PutListWord(list, base + 1, sub.ulSrcImg);
        PutListWord(list, base + 2, sub.bFreeze);
        PutListWord(list, base + 3, packed);
        PutListWord(list, base + 5, static_cast<uint32_t>(sub.stDstRect.lLeft));
        PutListWord(list, base + 6, static_cast<uint32_t>(sub.stDstRect.lTop));
        PutListWord(list, base + 7, static_cast<uint32_t>(sub.stDstRect.lRight));
        PutListWord(list, base + 8, static_cast<uint32_t>(sub.stDstRect.lBottom));
        PutListWord(list, base + 11, sub.enProcessType);
        PutListWord(list, base + 12, sub.surfaceId);
        PutListWord(list, base + 13, sub.ulOldViPort);
        PutListWord(list, base + 14, sub.ulOldSrcImg);
        OSV_DebugLog("CopyParam", __LINE__,
                     "viPort[%u] srcImg[%u] rectL[%d] rectT[%d] rectR[%d] rectB[%d] gpu[%d] memc[%d]procesType[%d] "
                     "surfaceId[%s]",
                     sub.ulViPort, sub.ulSrcImg, sub.stDstRect.lLeft, sub.stDstRect.lTop, sub.stDstRect.lRight,
                     sub.stDstRect.lBottom, sub.bGpu, sub.bMemc, static_cast<int>(sub.enProcessType),
                     Srf(sub.surfaceId).c_str());
    }
    PutListWord(list, OSV_KEEP_WINDOW_COUNT_WORD, vo.ulSubPicNum);
}

// True when the picture's input is in the changed set and its window is below both limits. A
// changed decoder shown at 640 by 360 qualifies; the same decoder at 1920 by 1080 does not.
bool SmallWindowCollects(const tagOS_S_SUB_IMG &n, const std::set<unsigned> &changedVi)
{
    const uint32_t w = DstWidth(n);
    const uint32_t h = DstHeight(n);
    OSV_TRACE(OSV_TRACE_DEBUG, "judge isSmallWin subWidth %u, subHeight %u", w, h);
    return changedVi.count(n.ulViPort) != 0u && w < kSmallWinWidth && h < kSmallWinHeight;
}

// Finds surfaces that stay in use and turns their sub-pictures into updates, with the old source
// noted, so that the window can live on while its content changes. It overrides flags from
// DetectSubPictures; the pictures that must be relinked anyway are collected and get their flags
// back at the end.
void ProcessUpdateVi(unsigned j, tagOS_S_VO_PARAM &oldVo, tagOS_S_VO_PARAM &newVo, const std::set<unsigned> &changedVi)
{
    // A record that does not carry its own port number has no windows to keep, and the flags set
    // so far stand.
    if (newVo.ulVoPort != j) {
        OSV_DLOG("not need keep window, voPort[%u]", j);
        return;
    }
    std::set<unsigned> collected;
    for (unsigned a = 0; a < SubCount(newVo); ++a) {
        tagOS_S_SUB_IMG &n = newVo.astSubImg[a];
        for (unsigned b = 0; b < SubCount(oldVo); ++b) {
            const tagOS_S_SUB_IMG &o = oldVo.astSubImg[b];
            if (n.surfaceId != o.surfaceId) {
                continue;
            }
            // A new colour space, or a changed input whose old port was no decoder of 26 to 57,
            // forces a relink. A changed camera 3 shown before and after is collected; a changed
            // decoder 30 is not forced and is collected only if its window is small.
            const bool forced = n.enColorSpace != o.enColorSpace ||
                                (changedVi.count(n.ulViPort) != 0u && !InRange(o.ulViPort, 26, 57));
            // Inputs 79 to 94 are not taken by the forced rule and are left to the small-window
            // test.
            if (forced && !InRange(n.ulViPort, 79, 94)) {
                collected.insert(a);
                OSV_DLOG("UPDATE_VI SubImg[%u] surfaceId[%s] New-ColorSpace[%d] Old-ColorSpace[%d] now judge not need "
                         "change config flag",
                         n.ulSrcImg, Srf(n.surfaceId).c_str(), static_cast<int>(n.enColorSpace),
                         static_cast<int>(o.enColorSpace));
            } else if (IsDecoderPortWide(n.ulViPort) && SmallWindowCollects(n, changedVi)) {
                collected.insert(a);
            }
            if (n.bMemc != o.bMemc) {
                collected.insert(a);
                OSV_DLOG("Memc diff, SubImg[%u] surfaceId[%s], newMemc[%d] oldMemc[%d]", n.ulSrcImg,
                         Srf(n.surfaceId).c_str(), n.bMemc, o.bMemc);
            }
            // Applied to every match, also to collected pictures: process type 4 and the old port
            // and image tell the library which source the surface showed before.
            n.enProcessType = 4u;
            n.bNeedConfig = 0u;
            n.bNeedUpdate = 1u;
            n.ulOldViPort = o.ulViPort;
            n.ulOldSrcImg = o.ulSrcImg;
            OSV_DLOG("UPDATE_VI oldSrcImg[%u]--->newSrcImg[%u] surfaceId[%u]", o.ulSrcImg, n.ulSrcImg, n.surfaceId);
        }
    }
    tagVyraVideoComponentParam list;
    std::memset(static_cast<void *>(&list), 0, sizeof list);
    CopyParam(list, newVo);
    // The result is only logged; the pass goes on with the flags as they are.
    if (OsvVlink::VyraVideoKeepWindow(j, &list) == 0) {
        OSV_TRACE(OSV_TRACE_INFO, "VyraVideoKeepWindow success");
    } else {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoKeepWindow failed");
    }
    // Done after the loops because each match above clears bNeedConfig, and a further match for
    // the same picture would wipe out a flag set inside them.
    for (unsigned a : collected) {
        SetBoth(newVo.astSubImg[a], 1u);
        OSV_DLOG("UPDATE_VI SubImg[%u] for need config", newVo.astSubImg[a].ulSrcImg);
    }
}

// True if inner is a subset of outer, which includes an empty inner.
bool Contains(const std::set<uint32_t> &outer, const std::set<uint32_t> &inner)
{
    for (uint32_t v : inner) {
        if (outer.count(v) == 0u) {
            return false;
        }
    }
    return true;
}

// Recognises an image that gained or lost surfaces while keeping the others. With old {10} and new
// {10, 11} it is bound; with old {10, 11} and new {10} it is unbound; a swap from {10} to {11} is
// neither. It runs after ProcessUpdateVi, so for these images its process type and flags are the
// ones that last.
void ProcessAllParam(tagOS_S_VO_PARAM &oldVo, tagOS_S_VO_PARAM &newVo, const SurfaceMap &newSurf,
                     const SurfaceMap &oldSurf)
{
    std::set<uint32_t> bind;
    std::set<uint32_t> unbind;
    for (const auto &entry : newSurf) {
        auto old = oldSurf.find(entry.first);
        if (old == oldSurf.end()) {
            continue;
        }
        // The size test makes the subset a strict one, so equal sets are left alone and an image
        // cannot be in both groups.
        if (entry.second.size() > old->second.size() && Contains(entry.second, old->second)) {
            bind.insert(entry.first);
        } else if (entry.second.size() < old->second.size() && Contains(old->second, entry.second)) {
            unbind.insert(entry.first);
        }
    }
    for (unsigned k = 0; k < SubCount(newVo); ++k) {
        tagOS_S_SUB_IMG &n = newVo.astSubImg[k];
        const bool isBind = bind.count(n.ulSrcImg) != 0u;
        const bool isUnbind = unbind.count(n.ulSrcImg) != 0u;
        if (!isBind && !isUnbind) {
            continue;
        }
        // Replaces a type 4 set before, and clearing bNeedConfig also undoes a relink that was
        // collected: the source stays linked, just the surfaces change.
        n.enProcessType = isBind ? 1u : 2u;
        n.bNeedUpdate = 1u;
        n.bNeedConfig = 0u;
        const char *what = isBind ? "BIND_CREATE srcImg[%u] surfaceId[%s]" : "UNBIND_DESTROY srcImg[%u] surfaceId[%s]";
        OSV_TRACE(OSV_TRACE_INFO, what, n.ulSrcImg, Srf(n.surfaceId).c_str());
        OSV_DLOG(what, n.ulSrcImg, Srf(n.surfaceId).c_str());
    }
    // The old pictures of an unbound image are marked as updates too, so the one whose surface
    // disappears no longer asks for the full reconfiguration that DetectSubPictures gave it.
    for (unsigned k = 0; k < SubCount(oldVo); ++k) {
        tagOS_S_SUB_IMG &o = oldVo.astSubImg[k];
        if (unbind.count(o.ulSrcImg) == 0u) {
            continue;
        }
        o.bNeedUpdate = 1u;
        o.bNeedConfig = 0u;
        OSV_DLOG("Set voOldParam to setPreviewParam srcImg[%u] surfaceId[%s]", o.ulSrcImg, Srf(o.surfaceId).c_str());
    }
}

// Sets the changed flag of the outputs. The flag is taken from DetectSubPictures before the
// display steps, which alter the way a picture is handled but not whether the output counts as
// changed.
void FreshVoPortNewProp(PortConfig &store, const std::set<unsigned> &changedVi)
{
    for (unsigned j = 0; j < OS_VO_PORT_NUM; ++j) {
        tagOS_S_VO_PARAM *oldVo = store.GetVoOldParamByPort(j);
        tagOS_S_VO_PARAM *newVo = store.GetVoNewParamByPort(j);
        if (oldVo == nullptr || newVo == nullptr) {
            OSV_TRACE(OSV_TRACE_INFO, "voOldParam or voNewParam are nullptr");
            continue;
        }
        if (IsEncoderPort(j)) {
            if (newVo->bUpdateEnc != 0u) {
                OSV_TRACE(OSV_TRACE_INFO,
                          "Enc:voPort[%u]: old MagicNum[%u], old bUpdateEnc[%u], new MagicNum[%u], new bUpdateEnc[%u].",
                          j, oldVo->ulMagicNum, oldVo->bUpdateEnc, newVo->ulMagicNum, newVo->bUpdateEnc);
            }
            // Encoder outputs are judged by these seven fields. bUpdateEnc is traced above but
            // does not take part.
            const bool changed = oldVo->ulMagicNum != newVo->ulMagicNum || oldVo->bEnable != newVo->bEnable ||
                                 oldVo->ulImgNo != newVo->ulImgNo || oldVo->enPixel != newVo->enPixel ||
                                 oldVo->ulHeight != newVo->ulHeight || oldVo->ulWidth != newVo->ulWidth ||
                                 oldVo->ulFrameRate != newVo->ulFrameRate;
            store.SetVoParamNew(changed, j);
            continue;
        }
        const bool changed = DetectSubPictures(*oldVo, *newVo, changedVi);
        store.SetVoParamNew(changed, j);
        if (newVo->bEnable != 0u) {
            OSV_TRACE(OSV_TRACE_INFO, "voPort[%d], bOldEnable[%d], bNewParam[%d], bNewEnable[%d].", static_cast<int>(j),
                      static_cast<int>(oldVo->bEnable), changed ? 1 : 0, static_cast<int>(newVo->bEnable));
        }
        // ProcessAllParam has to follow ProcessUpdateVi, because both write the same flags and the
        // bind decision must win.
        if (IsDisplayPort(j)) {
            const SurfaceMap newSurf = SurfacesOf(*newVo);
            const SurfaceMap oldSurf = SurfacesOf(*oldVo);
            ProcessUpdateVi(j, *oldVo, *newVo, changedVi);
            ProcessAllParam(*oldVo, *newVo, newSurf, oldSurf);
        }
    }
}

/* ---- Removing old links ------------------------------------------------------------------ */

std::set<unsigned> ViNodesOf(const tagOS_S_VO_PARAM &vo, unsigned voPort, bool needConfig)
{
    std::set<unsigned> nodes;
    for (unsigned k = 0; k < SubCount(vo); ++k) {
        const tagOS_S_SUB_IMG &sub = vo.astSubImg[k];
        unsigned viNode = OSV_NODE_NUM;
        // A picture whose input has no node is in neither set, so it cannot hold on to a link.
        if (OsvGetNodeIdxByVi(sub.ulViPort, &viNode) != 0) {
            continue;
        }
        OSV_DebugLog("BuildConnectedViNodeSet", __LINE__, "viNode[%u] isNeedConifg[%u] surfaceId[%s] voPort[%u] ulSubPicNum[%u]",
                     viNode, sub.bNeedConfig, Srf(sub.surfaceId).c_str(), voPort, vo.ulSubPicNum);
        if ((sub.bNeedConfig != 0u) == needConfig) {
            nodes.insert(viNode);
        }
    }
    return nodes;
}

// Removes the links of one open output that are to be rebuilt or are no longer used. With parents
// 3, 4 and 5, a relink set {4} and a keep set {3, 4}, only 3 stays. Node 4 is in both sets,
// because two pictures share it, and the relink wins.
void DelLinkByVo(PortConfig &store, unsigned node, OsvNodeProp &prop)
{
    OSV_TRACE(OSV_TRACE_INFO, "VideoVlinkDelLinkByVo IN node[%u], deleteByVi[%u] forceDelete[%u].", node, 0u, 0u);
    if (prop.bOpen == 0u) {
        OSV_TRACE(OSV_TRACE_INFO, "[%s] bOpen[%u] bLink[%u]", prop.szName, prop.bOpen, prop.bLink);
        return;
    }
    // The links are copied out first, so the loop below walks a list that the deletions do not
    // shift.
    unsigned parents[OSV_LINK_MAX];
    unsigned subIdx[OSV_LINK_MAX];
    unsigned count = 0;
    if (OsvQueryLinkNode(node, 0u, parents, subIdx, &count) != 0) {
        return;
    }
    OSV_TRACE(OSV_TRACE_INFO, "QueryLinkNode [%s] Parent ok, parentNum[%u] nodeType[%d].", prop.szName, count,
              static_cast<int>(prop.enNodeType));
    unsigned voPort = 0;
    if (OsvGetVoByNodeIdx(node, &voPort) != 0) {
        return;
    }
    // The sets hold what the new configuration's sub-pictures use: a parent no sub-picture uses
    // any more (a removed picture, an output switched off or fed from another input) is in
    // neither and loses its link. The applied record's pictures would keep every old parent.
    const tagOS_S_VO_PARAM *newVo = store.GetVoNewParamByPort(voPort);
    std::set<unsigned> needConfig;
    std::set<unsigned> keep;
    if (newVo != nullptr) {
        needConfig = ViNodesOf(*newVo, voPort, true);
        keep = ViNodesOf(*newVo, voPort, false);
    }
    for (unsigned i = 0; i < count; ++i) {
        const unsigned parent = parents[i];
        const bool inNeed = needConfig.count(parent) != 0u;
        const bool inKeep = keep.count(parent) != 0u;
        if (!inNeed && inKeep) {
            continue;
        }
        OSV_TRACE(OSV_TRACE_INFO, "OsvDelCombLink [%u] --> [%u] SubIdx[%u]", parent, node, subIdx[i]);
        // The first failed deletion ends the work on this output. The links behind it remain, and
        // the other outputs are still processed by the caller.
        if (OsvDelCombLink(parent, node, subIdx[i]) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "OsvDelCombLink [%u] --> [%u] SubIdx[%u] fail ", parent, node, subIdx[i]);
            OSV_TRACE(OSV_TRACE_ERROR, "Del One LinkByVo [%u] fail", node);
            return;
        }
    }
    OSV_TRACE(OSV_TRACE_INFO, "Del One LinkByVo [%u] ok", node);
}

/* ---- Configuring input nodes ------------------------------------------------------------- */

int CreateViNode(unsigned viNode, uint32_t type)
{
    switch (type) {
    case 0:
        return VyraVideoCreateCameraNode(viNode);
    case 2:
        return VyraVideoCreateTestNode(viNode);
    case 3:
        return VyraVideoCreateDecNode(viNode);
    case 4:
        return VyraVideoCreateDataAuxInNode(viNode);
    case 5:
        return VyraVideoCreateScreenInNode(viNode);
    case 7:
        return VyraVideoCreateVirtualInNode(viNode);
    case 9:
        return VyraVideoCreateCastIn(viNode);
    default:
        return VyraVideoCreateExternInNode(viNode);
    }
}

// An open input node: decoders follow a new picture, cameras a mirror flip.
void UpdateVi(PortConfig &store, unsigned port, unsigned viNode, const OsvNodeProp &prop)
{
    const tagOS_S_VI_PARAM *oldVi = store.GetViOldParamByPort(port);
    const tagOS_S_VI_PARAM *newVi = store.GetViNewParamByPort(port);
    if (oldVi == nullptr || newVi == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "viPort[%u], null param!", port);
        return;
    }
    if (prop.enNodeType == 3u) {
        const BVM_VideoPixel &o = oldVi->stFormat.stPixel;
        const BVM_VideoPixel &n = newVi->stFormat.stPixel;
        // A different port type matters only when type 2 is on one side: 1 to 2 updates the
        // decoder, 1 to 3 does not.
        const bool typeChange =
            oldVi->enViPortType != newVi->enViPortType && (oldVi->enViPortType == 2u || newVi->enViPortType == 2u);
        if (o.ulFrameRate != n.ulFrameRate || o.ulWidth != n.ulWidth || o.ulHeight != n.ulHeight || typeChange ||
            oldVi->bDecFlag != newVi->bDecFlag) {
            if (VyraVideoUpdateDecNode(viNode) != 0) {
                OSV_TRACE(OSV_TRACE_ERROR, "UpdateDec[%u] error! viNode[%u].", port, viNode);
            }
        }
        return;
    }
    if (!store.IsViParamNew(port)) {
        OSV_TRACE(OSV_TRACE_INFO, "viPort[%u], param nothing changed.", port);
        return;
    }
    if (newVi->bEnable == 0u) {
        OSV_TRACE(OSV_TRACE_INFO, "viPort[%u], not enable.", port);
        return;
    }
    // A mirror flip is the one camera change carried out here.
    if (prop.enNodeType == 0u && oldVi->bMirror != newVi->bMirror) {
        if (VyraVideoUpdateCameraNode(viNode) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "UpdateCam[%u] error! viNode[%u], bMirror changed[%u-->%u].", port, viNode,
                      oldVi->bMirror, newVi->bMirror);
            return;
        }
    }
    OSV_DLOG("UpdateCam[%u] ok. viNode[%u], bMirror changed[%u-->%u].", port, viNode, oldVi->bMirror, newVi->bMirror);
}

// A closed input node: 0 when it is open afterwards.
int OpenVi(unsigned port, unsigned viNode)
{
    if (port == kRefusedViPort) {
        OSV_TRACE(OSV_TRACE_ERROR, "input enVi[%u] err!", port);
        OSV_TRACE(OSV_TRACE_ERROR, "OpenVi [%u] end fail", port);
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "viPort = %u --> viNode = %u.", port, viNode);
    OSV_TRACE(OSV_TRACE_INFO, "viNode = %u.", viNode);
    OsvNodeProp *prop = OsGetNodePropByIdx(viNode);
    // Several input ports may lead to one node, so an open node counts as success.
    if (prop != nullptr && prop->bOpen != 0u) {
        OSV_TRACE(OSV_TRACE_INFO, "viNode[%u] already opened.", viNode);
        return 0;
    }
    const uint32_t type = prop != nullptr ? prop->enNodeType : OSV_NODE_TYPE_NONE;
    OSV_TRACE(OSV_TRACE_INFO, "viNode=%u nodeType=%d", viNode, static_cast<int>(type));
    if (CreateViNode(viNode, type) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "createvinode failed! nodeType[%d].", static_cast<int>(type));
        OSV_TRACE(OSV_TRACE_ERROR, "OSV CreateVINode err, open ViNode[%u] fail!", viNode);
        OSV_TRACE(OSV_TRACE_ERROR, "OpenVi [%u] end fail", port);
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "OpenVi [%u] end ok.", port);
    return 0;
}

/* ---- Output nodes ------------------------------------------------------------------------ */

int UpdateVoNode(unsigned voNode, OsvNodeProp &prop, const tagOS_S_VO_PARAM &vo, unsigned voPort)
{
    OSV_TRACE(OSV_TRACE_INFO, "UpdateVONode: voNode = %u.", voNode);
    int ret = 0;
    if (prop.enNodeType == 12u || prop.enNodeType == 13u) {
        ret = VyraVideoUpdateEncNode(voNode);
    } else if (prop.enNodeType == 16u) {
        const uint32_t attr[1] = {voPort};
        ret = VyraVideoUpdateVoChnNode(voNode, attr);
    }
    // A refused update leaves the node's image number as it was.
    if (ret == 0) {
        prop.ulImgNo = vo.ulImgNo;
    }
    OSV_TRACE(OSV_TRACE_INFO, "UpdateNode end: ret[%d], voNode[%u].", ret, voNode);
    return ret;
}

int CreateVoNode(unsigned voNode, OsvNodeProp &prop, const tagOS_S_VO_PARAM &vo)
{
    OSV_TRACE(OSV_TRACE_INFO, "OSV CreateVONode: voNode[%u].", voNode);
    unsigned voPort = 0;
    if (OsvGetVoByNodeIdx(voNode, &voPort) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OsvGetVoByNodeIdx failed! voNode[%u].", voNode);
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "bEnable = %d.", static_cast<int>(vo.bEnable));
    OSV_TRACE(OSV_TRACE_INFO, "enNodeType = %d.", static_cast<int>(prop.enNodeType));
    int ret;
    switch (prop.enNodeType) {
    case 12:
    case 13:
        ret = VyraVideoCreateEncNode(voNode);
        break;
    case 14:
        // The new type is kept in the property record, so that from the next pass on UpdateVoNode
        // treats the node as a channel, and VyraVideoGetOutputPortByNode finds it.
        prop.enNodeType = 16u;
        [[fallthrough]];
    case 15:
    // Both channel functions read the port from the first word of this array.
    case 16: {
        const uint32_t attr[1] = {voPort};
        ret = VyraVideoCreateVoChnNode(voNode, attr);
        break;
    }
    case 21:
        ret = VyraVideoCreateOutputNode(voNode);
        break;
    case 24:
        ret = VyraVideoCreateVirCamNode(voNode);
        break;
    default:
        ret = 1;
        break;
    }
    prop.ulImgNo = vo.ulImgNo;
    OSV_TRACE(OSV_TRACE_INFO, "CreateVONode end, ret[%d], voNode[%u].", ret, voNode);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "createvonode failed! nodeType[%d].", static_cast<int>(prop.enNodeType));
    }
    return ret;
}

// Links each picture to the output under its array position k, the same index under which PutEntry
// described it to the library. No change flag is tested, so kept pictures are passed as well. A
// picture that cannot be linked is skipped and the rest go on.
void LinkSubPictures(PortConfig &store, unsigned voPort, unsigned voNode, const tagOS_S_VO_PARAM &vo)
{
    for (unsigned k = 0; k < vo.ulSubPicNum; ++k) {
        const unsigned viPort = k < OS_MAX_SUB_IMG_NUM ? vo.astSubImg[k].ulViPort : 0u;
        if (k < OS_MAX_SUB_IMG_NUM) {
            OSV_TRACE(OSV_TRACE_INFO, "voPort[%u].aSubImg[%u]: SrcImg[%u], viPort[%u].", voPort, k,
                      vo.astSubImg[k].ulSrcImg, viPort);
        }
        // Positions beyond the array are logged one by one and not read.
        if (k >= OS_MAX_SUB_IMG_NUM) {
            OSV_TRACE(OSV_TRACE_ERROR, "invalid subIdx[%u]!", k);
            continue;
        }
        if (store.GetViNewParamByPort(viPort) == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null viNewParam! viPort[%u]", viPort);
            continue;
        }
        unsigned viNode = OSV_NODE_NUM;
        if (OsvGetNodeIdxByVi(viPort, &viNode) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "GetNodeIdxByVo failed! viPort[%u].", viPort);
            continue;
        }
        const OsvNodeProp *viProp = OsGetNodePropByIdx(viNode);
        if (viProp == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp! viPort[%u], viNode[%u].", viPort, viNode);
            continue;
        }
        // Inputs are opened in OsvCfgAllNode, which must have run before. A closed one here is
        // disabled or failed to open.
        if (viProp->bOpen == 0u) {
            OSV_TRACE(OSV_TRACE_ERROR, "viPort[%u] enable but origin OS_E_VI_0 node not opened, can not be connected!",
                      viPort);
            continue;
        }
        OSV_TRACE(OSV_TRACE_INFO, "termType[%u], VI[%u], voPort[%u]: subIdx[%u].", OsvGetTermType(), viPort, voPort, k);
        OSV_TRACE(OSV_TRACE_INFO, "viNode[%u], viPort[%u].", viNode, viPort);
        OSV_TRACE(OSV_TRACE_INFO, "comb vi[%u], vo[%u].", viNode, voNode);
        const int ret = OsvLinkCombNode(viNode, voNode, k);
        OSV_TRACE(OSV_TRACE_INFO, "LinkVINode2VONode return ret = %d.", ret);
        if (ret != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "Link failed! VI[%u], voPort[%u], subIdx[%u].", viPort, voPort, k);
            OSV_TRACE(OSV_TRACE_ERROR, "OSV LinkSingleLineVIVONode failed!");
        }
    }
}

// Counts entries over the whole table, since valid ones need not be at the front.
unsigned ValidEntries(const OsvLinkEntry *list)
{
    unsigned n = 0;
    for (unsigned i = 0; i < OSV_LINK_MAX; ++i) {
        n += list[i].bValid == 1u ? 1u : 0u;
    }
    return n;
}

} // namespace

// More than a question: it sets the changed flags of the ports and the marks of the sub-pictures
// that the later steps act on. Both scans finish before the flags are read, so an early hit among
// the inputs does not leave outputs unmarked.
bool OsvIsInOutPortNewConfig()
{
    PortConfig &store = PortConfig::Instance();
    std::set<unsigned> changedVi;
    FreshViPortNewProp(store, changedVi);
    FreshVoPortNewProp(store, changedVi);
    for (unsigned i = 0; i < OS_VI_PORT_NUM; ++i) {
        if (store.IsViParamNew(i)) {
            return true;
        }
    }
    for (unsigned j = 0; j < OS_VO_PORT_NUM; ++j) {
        if (store.IsVoParamNew(j)) {
            return true;
        }
    }
    return false;
}

// Walks over all open outputs, not just the changed ones, and lets DelLinkByVo decide per link.
// Problems with one port skip that port, and the result is 0 in any case.
int OsvDelOldLink()
{
    OSV_TRACE(OSV_TRACE_INFO, "Del Vo Old Link begin.");
    // A snapshot in flight reads the links: let the last one have its second.
    const uint32_t sinceSnapshot = OsvGetTimestampMs() - OsvGetLastCaptureMs();
    // The unsigned difference stays right when the millisecond counter wraps: last capture at
    // 4294967000 and now at 100 give 396, so the wait is 604 ms. The sleep happens inside the pass
    // and delays whoever waits for the configuration lock by up to a second.
    if (sinceSnapshot < kSnapshotQuietMs) {
        OsvSleepMs(kSnapshotQuietMs - sinceSnapshot);
    }
    PortConfig &store = PortConfig::Instance();
    for (unsigned j = 0; j < OS_VO_PORT_NUM; ++j) {
        uint32_t workType = 0;
        // Just the return code counts: ports without a work type, such as 7, have no old links to
        // remove here.
        if (OsvGetVoWorkTypeByVoPort(j, &workType) != 0) {
            OSV_TRACE(2u, "GetVoWorkTypeByVoPort failed! voPort[%u].", j);
            continue;
        }
        const tagOS_S_VO_PARAM *newVo = store.GetVoNewParamByPort(j);
        if (newVo == nullptr) {
            OSV_TRACE(2u, "voNewParam get failed! voPort[%u].", j);
            continue;
        }
        unsigned node = OSV_NODE_NUM;
        if (OsvGetNodeIdxByVo(j, &node) != 0) {
            OSV_TRACE(2u, "GetNodeIdxByVo failed! voPort[%u].", j);
            continue;
        }
        OsvNodeProp *prop = OsGetNodePropByIdx(node);
        if (prop == nullptr) {
            OSV_TRACE(2u, "null param! voPort[%u].", j);
            continue;
        }
        if (prop->bOpen == 0u) {
            continue;
        }
        OSV_TRACE(OSV_TRACE_INFO, "voPort[%u]: bNewParam[%u], bUpdateEnc[%u].", j, store.IsNew() ? 1u : 0u,
                  newVo->bUpdateEnc);
        OSV_TRACE(OSV_TRACE_INFO, "begin del oldLink VoPort[%u].", j);
        DelLinkByVo(store, node, *prop);
    }
    OSV_TRACE(OSV_TRACE_INFO, "Del Vo Old Link end ok.");
    return 0;
}

// Opens or updates the enabled inputs, then notes each output's requested picture in its node.
// Disabled inputs are not closed here; OsvDelUnSuccessLink removes them once nothing is linked to
// them. Linking needs open inputs, so this runs before OsvLinkAllNode.
int OsvCfgAllNode()
{
    PortConfig &store = PortConfig::Instance();
    bool eptzOpen = false;
    for (unsigned i = 0; i < OS_VI_PORT_NUM; ++i) {
        const tagOS_S_VI_PARAM *newVi = store.GetViNewParamByPort(i);
        if (newVi == nullptr || newVi->bEnable == 0u) {
            continue;
        }
        OSV_TRACE(OSV_TRACE_INFO, "viPort[%u] bEnable[%u].", i, newVi->bEnable);
        unsigned viNode = OSV_NODE_NUM;
        if (OsvGetNodeIdxByVi(i, &viNode) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "GetNodeIdxByVi[%u] failed!", i);
            continue;
        }
        OsvNodeProp *prop = OsGetNodePropByIdx(viNode);
        if (prop == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp! viPort[%u], viNode[%u].", i, viNode);
            continue;
        }
        bool open = false;
        if (prop->bOpen != 0u) {
            OSV_TRACE(OSV_TRACE_INFO, "viPort[%u] already opened.", i);
            UpdateVi(store, i, viNode, *prop);
            open = true;
        } else {
            OSV_TRACE(OSV_TRACE_INFO, "viPort[%u] need to open.", i);
            open = OpenVi(i, viNode) == 0;
        }
        // An input that failed to open does not count, even though it is enabled.
        if (open && InRange(i, kEptzFirst, kEptzLast)) {
            eptzOpen = true;
        }
    }
    if (eptzOpen != OsvCheckEptzIsOpened()) {
        OSV_TRACE(OSV_TRACE_INFO, "Port[%u] eptz Open status is change! new status is [%u]", kEptzLogPort,
                  eptzOpen ? 1u : 0u);
        OSV_DLOG("Port[%u] eptz Open status is change! new status is [%u]", kEptzLogPort, eptzOpen ? 1u : 0u);
        OSV_SetEptzIsOpened(eptzOpen);
    }
    for (unsigned j = 0; j < OS_VO_PORT_NUM; ++j) {
        const tagOS_S_VO_PARAM *newVo = store.GetVoNewParamByPort(j);
        if (newVo == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null voNewParam! voPort[%u].", j);
            continue;
        }
        unsigned voNode = OSV_NODE_NUM;
        if (OsvGetNodeIdxByVo(j, &voNode) != 0) {
            OSV_TRACE(2u, "GetNodeIdxByVo failed! voPort[%u].", j);
            continue;
        }
        OsvNodeProp *prop = OsGetNodePropByIdx(voNode);
        if (prop == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp! voPort[%u].", j);
            continue;
        }
        // Written for disabled outputs too, and before the library has seen the picture. For
        // channel nodes RecordPicture writes the size, pixel and rate words again after the
        // library has accepted them.
        prop->ulImgNo = newVo->ulImgNo;
        prop->stCurProp.ulScanWord = newVo->bInterlace;
        prop->aulExtra[0] = newVo->enMode;
        prop->stCurProp.enPixel = newVo->enPixel;
        prop->stCurProp.ulWidth = newVo->ulWidth;
        prop->stCurProp.ulHeight = newVo->ulHeight;
        prop->stCurProp.ulFrameRate = newVo->ulFrameRate;
    }
    return 0;
}

// Creates or updates each enabled output and links its pictures. An output whose node fails gets
// no links in this pass, and if it is open without parents the clean-up step deletes it.
int OsvLinkAllNode()
{
    // fetch_add returns the value before the addition, so the extra 1 gives the number of this
    // run, which the closing trace repeats.
    const uint32_t count = g_linkAllNodeCount.fetch_add(1u, std::memory_order_relaxed) + 1u;
    OSV_DLOG("LinkAllNode begin, count[%u].", count);
    PortConfig &store = PortConfig::Instance();
    for (unsigned j = 0; j < OS_VO_PORT_NUM; ++j) {
        if (j == kLinklessVoPort) {
            continue;
        }
        const tagOS_S_VO_PARAM *vo = store.GetVoNewParamByPort(j);
        if (vo == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null voNewParam! voPort[%u]", j);
            continue;
        }
        unsigned voNode = OSV_NODE_NUM;
        if (OsvGetNodeIdxByVo(j, &voNode) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "GetNodeIdxByVo failed! voPort[%u].", j);
            continue;
        }
        OsvNodeProp *prop = OsGetNodePropByIdx(voNode);
        if (prop == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp! voPort[%u], voNode[%u].", j, voNode);
            continue;
        }
        if (vo->bEnable == 0u) {
            continue;
        }
        OSV_TRACE(OSV_TRACE_INFO, "voPort[%u] is enable, voNode[%u], bOpen[%u], bLink[%u].", j, voNode, prop->bOpen,
                  prop->bLink);
        // An update needs a node that is open and linked. An open node that lost its links goes to
        // creation instead, where an encoder reports success at once and the linking below
        // restores its input.
        const int ret = prop->bOpen != 0u && prop->bLink != 0u && vo->bEnable == 1u ? UpdateVoNode(voNode, *prop, *vo, j)
                                                                                      : CreateVoNode(voNode, *prop, *vo);
        if (ret != 0) {
            continue;
        }
        LinkSubPictures(store, j, voNode, *vo);
    }
    OSV_DLOG("LinkAllNode end cnt[%u]", count);
    return 0;
}

// Deletes open nodes that nothing uses: outputs without a parent, then inputs without a child. It
// must come after linking, since a freshly opened input has no child until then. An enabled input
// that no output shows is therefore opened and deleted within one pass.
int OsvDelUnSuccessLink()
{
    for (unsigned j = 0; j < OS_VO_PORT_NUM; ++j) {
        unsigned node = OSV_NODE_NUM;
        if (OsvGetNodeIdxByVo(j, &node) != 0) {
            continue;
        }
        OsvNodeProp *prop = OsGetNodePropByIdx(node);
        if (prop == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp!], nodeIdx[%u].", node);
            continue;
        }
        if (prop->bOpen == 0u) {
            continue;
        }
        // An output lives by its parents, an input by its children, hence the two different
        // tables.
        const unsigned parents = ValidEntries(prop->astParent);
        OSV_TRACE(OSV_TRACE_INFO, "node[%s]: parentNum[%u].", prop->szName, parents);
        if (parents != 0u) {
            OSV_TRACE(OSV_TRACE_INFO, "normal, parentNum[%u].", parents);
            continue;
        }
        const int ret = VideoVlinkDirectDelNode(node);
        OSV_TRACE(OSV_TRACE_INFO, "DirectDelNode end: nodeIdx[%u], szName[%s], ret[%d].", node, prop->szName, ret);
        if (ret != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "DirectDelNode failed! nodeIdx[%u], szName[%s].", node, prop->szName);
        }
    }
    for (unsigned i = 0; i < OS_VI_PORT_NUM; ++i) {
        unsigned node = OSV_NODE_NUM;
        if (OsvGetNodeIdxByVi(i, &node) != 0) {
            continue;
        }
        OsvNodeProp *prop = OsGetNodePropByIdx(node);
        if (prop == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp! node[%d].", static_cast<int>(node));
            continue;
        }
        if (prop->bOpen == 0u) {
            continue;
        }
        const unsigned children = ValidEntries(prop->astChild);
        OSV_TRACE(OSV_TRACE_INFO, "node[%s]: childNum[%u].", prop->szName, children);
        if (children != 0u) {
            OSV_TRACE(OSV_TRACE_INFO, "normal, childNum[%u].", children);
            continue;
        }
        // A failed deletion is logged and the node stays open, so the next complete pass meets it
        // again.
        if (VideoVlinkDirectDelNode(node) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "DirectDelNode failed! node[%u], szName[%s].", node, prop->szName);
        }
    }
    return 0;
}

// Also advances for a pass that linked nothing, as the counter rises at the start of
// OsvLinkAllNode.
uint32_t OsvGetLinkAllNodeCount()
{
    return g_linkAllNodeCount.load(std::memory_order_relaxed);
}

bool OsvCheckEptzIsOpened()
{
    return g_eptzOpened.load(std::memory_order_relaxed);
}

void OSV_SetEptzIsOpened(bool opened)
{
    g_eptzOpened.store(opened, std::memory_order_relaxed);
}

// Runs the steps in the order they depend on: old links go first, then inputs open, then outputs
// are created and linked, and unused nodes are swept last. Moving the sweep forward would delete
// inputs that are waiting for their links.
int OsvEnableConfig(void)
{
    PortConfig &store = PortConfig::Instance();
    const uint32_t cfgCnt = store.GetCount();
    // Set before the scan, so the records that are compared are the ones applied and committed
    // further down.
    store.SetLockConfig(true);
    store.SetNew(OsvIsInOutPortNewConfig());
    if (!store.IsNew()) {
        OSV_TRACE(OSV_TRACE_INFO, "------ same cfg [%d] ------ ", static_cast<int>(cfgCnt));
        return 0;
    }
    OSV_TRACE(OSV_TRACE_INFO, "------ cfg begin [%d] ------", static_cast<int>(cfgCnt));
    // Checked before the first link is touched, so a rejected configuration leaves the running
    // graph as it is.
    if (OsvCheckVoParam() != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OsvCheckVoParam fail");
        OSV_TRACE(OSV_TRACE_ERROR, "------ cfg end [%d] fail------", static_cast<int>(cfgCnt));
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "OSV EnableConfigProc in.");
    const char *failure = nullptr;
    if (OsvDelOldLink() != 0) {
        failure = "OSV DelOldLink failed!";
    } else if (OsvCfgAllNode() != 0) {
        failure = "OSV CfgAllNode failed!";
    } else {
        OSV_TRACE(OSV_TRACE_INFO, "OSV LinkAllNode begin");
        if (OsvLinkAllNode() != 0) {
            failure = "OSV LinkAllNode end fail";
        }
    }
    // Returning before UpdateParam keeps the old records as the basis of comparison, so the
    // difference is still there for the next pass.
    if (failure != nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "%s", failure);
        OSV_TRACE(OSV_TRACE_ERROR, "OSV EnableConfigProc err");
        OSV_TRACE(OSV_TRACE_ERROR, "------ cfg end [%d] err------", static_cast<int>(cfgCnt));
        return 1;
    }
    (void)OsvDelUnSuccessLink();
    OSV_TRACE(OSV_TRACE_INFO, "OSV EnableConfigProc out.");
    // The new records become the applied ones while the lock is still set; releasing it first
    // would let a later change be committed without having been applied.
    store.UpdateParam();
    store.SetLockConfig(false);
    OSV_TRACE(OSV_TRACE_INFO, "------ cfg end [%d] ok------", static_cast<int>(cfgCnt));
    OSV_DLOG("------ cfg end [%d] ok------", static_cast<int>(cfgCnt));
    return 0;
}
