// The output engine setting of every recompute: each output's image (or, for outputs that must
// not change yet, its backup) turned into its OS output configuration with the compositions'
// sizes refreshed, and the pointer entries of the physical outputs rebuilt.
#include <cstring>
#include <mutex>

#include "vio_debug.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_output_setting.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"

namespace {

// With no encoder link update, outputs from this number up are set from their backup images and
// the ones below it from their current images.
constexpr uint32_t kEncOutFirst = 53u;
constexpr uint32_t kPhysicalOutputs = 8u; // 0..7
// Counts composition entries rather than pictures, since a picture with a background takes two: 20
// such pictures fill all 40 entries, and a 21st makes Compose fail.
constexpr uint32_t kCompositionMax = 40u;
// An exclusive limit on SubPicNum: 29 pictures pass and 30 are refused before any configuration is
// built.
constexpr uint32_t kSubPicLimit = 30u;
constexpr uint32_t kBackgroundEngine = 23u;
// Formats from this number up need a nonzero width and height in the image itself;
// SetOutportEnable refuses them otherwise.
constexpr uint32_t kFormatCustomFirst = 137u;
constexpr uint32_t kMainOrAuxOwnPointer = 4u;
constexpr uint32_t kPointerDelay = 60u;

// Both ends are inclusive.
struct Range {
    uint32_t first, last;
};
// Image types whose sizes RefreshSizes brings up to date; 187 to 190 lie in no range. The refresh
// reads Width and Height and writes other fields, so the order of the ranges does not change the
// result.
constexpr Range kRefreshed[] = {{0u, 100u}, {158u, 186u}, {215u, 227u}, {191u, 214u},
                                {101u, 154u}, {155u, 157u}, {228u, 230u}};

tagVIO_S_IMAGE_INFO g_blackTemplate;
tagVIO_S_IMAGE_INFO g_blackImages[VIO_SUB_PIC_MAX];
std::once_flag g_blackOnce;
std::atomic<bool> g_pointerOverflowLogged{false};

// Zeroing happens on the first call alone, but the fields below are assigned and copied into each
// black image on every call, so a change made to one of them elsewhere lasts until the next engine
// setting.
void FillBlackTemplate()
{
    tagVIO_S_IMAGE_INFO &t = g_blackTemplate;
    std::call_once(g_blackOnce, [&t] {
        std::memset(&t, 0, sizeof t);
        for (tagVIO_S_SUB_IMG_INFO &s : t.subImg) {
            // Zero is a valid image type, so after the memset each sub-picture must be given the
            // end value explicitly to mean that it has no source.
            s.imgType = VIO_E_IMAGE_TYPE_BUTT;
        }
    });
    t.ImgType = VIO_E_IMAGE_TYPE_BUTT;
    t.Format = 137u;
    t.FrameRate = 30u;
    t.VideoPixel = 137u;
    t.AdaptMode = 0u;
    t.ColorDepth = 6u;
    t.ColorSpace = 4u;
    t.colorGamut = 3u;
    t.dynamicRange = 2u;
    t.portType = 9u;
    t.outCpuId = -1;
    t.savedEncFormat = 137u;
    t.resizeMode = 19u;
    t.enhance = 2u;
    t.outImgType = 31u;
    for (tagVIO_S_IMAGE_INFO &b : g_blackImages) {
        b = t;
    }
}

// Copies sizes from the images into the places that describe them: an image's own composition
// size, and the source and original sizes held by each of its sub-pictures. Entry later takes the
// source rectangle from those copies, so this has to run before the outputs are set, or a source
// that changed its resolution would be composed with its old size.
void RefreshSizes()
{
    for (const Range &r : kRefreshed) {
        // The second bound keeps the index inside the image table even if a range reaches past the
        // last image type.
        for (uint32_t i = r.first; i <= r.last && i < VIO_E_IMAGE_TYPE_BUTT; ++i) {
            tagVIO_S_IMAGE_INFO &img = g_stVioState.image[i];
            img.compWidth = img.Width;
            img.compHeight = img.Height;
            // SubPicNum is cut to the array size, so a count that is too large cannot run past
            // subImg.
            const uint32_t n = img.SubPicNum < VIO_SUB_PIC_MAX ? img.SubPicNum : VIO_SUB_PIC_MAX;
            for (uint32_t k = 0; k < n; ++k) {
                tagVIO_S_SUB_IMG_INFO &sub = img.subImg[k];
                // A sub-picture without a valid source keeps the sizes it already has; source and
                // original are tested separately because either can be missing.
                if (sub.imgType < VIO_E_IMAGE_TYPE_BUTT) {
                    sub.srcWidth = g_stVioState.image[sub.imgType].Width;
                    sub.srcHeight = g_stVioState.image[sub.imgType].Height;
                }
                if (sub.oriImgType < VIO_E_IMAGE_TYPE_BUTT) {
                    sub.oriWidth = g_stVioState.image[sub.oriImgType].Width;
                    sub.oriHeight = g_stVioState.image[sub.oriImgType].Height;
                }
            }
        }
    }
}

// Clears the lowest bit and so rounds down: 101 becomes 100, 100 stays, and 1 becomes 0, which
// Compose treats as no background.
uint32_t Even(uint32_t v)
{
    return v & ~1u;
}

// True for exactly one sub-picture that starts at the origin and has the output's size. On a
// 1920x1080 output a single 1920x1080 picture at 0,0 qualifies; the same picture at X 2, or a
// second picture on top of it, does not.
bool IsFullScreen(const tagVIO_S_IMAGE_INFO &img)
{
    if (img.SubPicNum != 1u) {
        return false;
    }
    const tagVIO_S_SUB_IMG_INFO &s = img.subImg[0];
    return s.X == 0u && s.Y == 0u && s.W == img.Width && s.H == img.Height;
}

// Fills one entry from a sub-picture and its source image. The whole source is shown, from 0,0 to
// its refreshed size, and the destination is stored as edges: X 100 with W 200 gives left 100 and
// right 300.
void Entry(const tagVIO_S_SUB_IMG_INFO &s, tagVIO_S_COMB_ENTRY *e)
{
    std::memset(e, 0, sizeof *e);
    const tagVIO_S_IMAGE_INFO *src = s.imgType < VIO_E_IMAGE_TYPE_BUTT ? &g_stVioState.image[s.imgType] : nullptr;
    e->imgType = s.imgType;
    e->inEngNo = src != nullptr ? src->EngNum : VIO_E_INPUT_INDEX_BUTT;
    e->ImgNo = src != nullptr ? src->ImgNo : 0u;
    e->srcLeft = 0u;
    e->srcTop = 0u;
    e->srcRight = s.srcWidth;
    e->srcBottom = s.srcHeight;
    e->dstLeft = static_cast<int32_t>(s.X);
    e->dstTop = static_cast<int32_t>(s.Y);
    e->dstRight = static_cast<int32_t>(s.X + s.W);
    e->dstBottom = static_cast<int32_t>(s.Y + s.H);
    e->layer = s.layer;
    e->colorSpace = src != nullptr ? src->ColorSpace : 0u;
    e->cpuId = s.cpuId;
    e->usingGpu = s.usingGpu;
    e->usingMemc = s.usingMemc;
    e->letterBoxing = s.letterBoxing;
    e->isSurface = s.isSurface;
    e->surfaceId = s.surfaceId;
    // A missing source does not fail the entry. It stays in the composition with the end value as
    // its engine and zero as image number and colour space, and the caller still counts it.
    if (src == nullptr) {
        VM_TRACE_ERR("img[%d] is invalid, pstImageInfo is NULL! ", static_cast<int>(s.imgType));
    }
}

// The composition entries of an output: each sub-picture, with its background right after it.
bool Compose(uint32_t j, tagVIO_S_IMAGE_INFO &img, tagVIO_S_VO_CFG *cfg)
{
    const uint32_t n = img.SubPicNum < VIO_SUB_PIC_MAX ? img.SubPicNum : VIO_SUB_PIC_MAX;
    uint32_t index = 0u;
    for (uint32_t k = 0; k < n; ++k) {
        tagVIO_S_SUB_IMG_INFO &s = img.subImg[k];
        // Checked before each write into the entry array; failing here makes the caller drop the
        // whole configuration rather than send a shortened one.
        if (index >= kCompositionMax) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "index", index, "40");
            VM_LOG_ERR("Set Comb Pic failed ! OutEngNo :%u ", j);
            return false;
        }
        Entry(s, &cfg->entry[index++]);
        // A background is added on physical outputs alone, and when its even size is nonzero and
        // differs from the picture's even size. BW 1920 against W 1921 counts as equal, so if the
        // heights match too there is none. A colour gamut of 2 or a cleared bgSwitch also rules it
        // out.
        const bool background = j < kPhysicalOutputs && Even(s.BW) != 0u && Even(s.BH) != 0u &&
                                (Even(s.BW) != Even(s.W) || Even(s.BH) != Even(s.H)) && img.colorGamut != 2u &&
                                s.bgSwitch != 0u;
        if (!background) {
            continue;
        }
        // The picture has just used an entry, so the limit must be tested again before its
        // background takes the next one.
        if (index >= kCompositionMax) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "index", index, "40");
            VM_LOG_ERR("Set Comb Pic failed ! OutEngNo :%u ", j);
            return false;
        }
        // Marks the image that was passed in, which is why Compose takes it by non-const
        // reference.
        s.bgUsed = 1u;
        VM_TRACE_DEBUG("BX[%u] BY[%u] BZ[%u] BW[%u] BH[%u] IMG[%u]", s.BX, s.BY, s.BLayer, s.BW, s.BH,
                       VIO_LogicCtrlViGetImgType(kBackgroundEngine));
        tagVIO_S_COMB_ENTRY &b = cfg->entry[index++];
        std::memset(&b, 0, sizeof b);
        const uint32_t backImg = VIO_LogicCtrlViGetImgType(kBackgroundEngine);
        const tagVIO_S_IMAGE_INFO *back = VIO_LogicCtrlGetImage(backImg);
        // A missing background image is logged and the entry is still made, with image number 0.
        if (back == nullptr) {
            VM_LOG_ERR("pstBackImageInfo IS NULL udwBlackImageType:%u", backImg);
        }
        if (s.layer < 2u) {
            VM_LOG_ERR("SubImage's destLayer[%u] is invalid!", s.layer);
        }
        b.imgType = backImg;
        b.inEngNo = kBackgroundEngine;
        b.ImgNo = back != nullptr ? back->ImgNo : 0u;
        // The background lies directly beneath its own picture: a picture on layer 5 gets its
        // background on layer 4.
        b.layer = s.layer - 1u;
        // Position and size are rounded separately before they are added, which keeps all four
        // edges even: BX 101 and BW 641 give left 100 and right 740.
        b.dstLeft = static_cast<int32_t>(Even(s.BX));
        b.dstTop = static_cast<int32_t>(Even(s.BY));
        b.dstRight = static_cast<int32_t>(Even(s.BX) + Even(s.BW));
        b.dstBottom = static_cast<int32_t>(Even(s.BY) + Even(s.BH));
        b.cpuId = s.cpuId;
        b.isBackground = 1u;
    }
    // Includes the backgrounds, so three pictures of which one has a background give 4;
    // img.SubPicNum remains 3.
    cfg->subPicNum = index;
    VM_TRACE_DEBUG("Sub pic num include back ground! ulSubPicNum:%u", index);
    return true;
}

// Checks the image, records it as the output's real image, derives the full-screen, gamut and
// dynamic range values, then builds and sends the configuration. Failures are logged or silent but
// not reported to the caller. Those after the copy to the real image leave that image updated
// although no configuration was sent.
void SetOutportEnable(uint32_t j, tagVIO_S_IMAGE_INFO &img)
{
    if (img.Format >= kFormatCustomFirst && (img.Width == 0u || img.Height == 0u)) {
        VM_LOG_ERR("Format(%u) Height(%u) Width(%u)[%s]", img.Format, img.Height, img.Width, VIO_ErrPrint(7u, 0u));
        VM_LOG_ERR("VIO_LogicCtrlCheckImageInfo error!");
        return;
    }
    tagVIO_S_IMAGE_INFO *real = VIO_LogicCtrlGetRealOutImage(j);
    if (real == nullptr) {
        return;
    }
    *real = img;
    // The mode is range-checked only when bMpSrcSetByMC is 1; otherwise any value goes on.
    if (img.bMpSrcSetByMC == 1u && img.MPicMode >= VIO_E_CB_BUTT) {
        VM_LOG_ERR("MPicMode[%d] is invalid!.", static_cast<int>(img.MPicMode));
        return;
    }
    // The real image was copied before this value was known, so it has to be written to both; the
    // same holds for the gamut and dynamic range results below.
    img.bFullScreen = IsFullScreen(img) ? 1u : 0u;
    real->bFullScreen = img.bFullScreen;
    // Starts as the image's own range and may be lowered below; dynamicRange itself is left alone,
    // so the next setting decides afresh.
    img.outDynamicRange = img.dynamicRange;
    // Other outputs keep whatever gamutConvert the image already carries.
    if (j < kPhysicalOutputs) {
        img.gamutConvert = img.colorGamut != 2u ? 1u : 0u;
        // A single picture whose source has range 0 is sent out as range 0 although the output
        // asks for 1. With two or more pictures the output's own range stands.
        if (img.SubPicNum == 1u && img.dynamicRange == 1u) {
            const uint32_t subType = img.subImg[0].imgType;
            const tagVIO_S_IMAGE_INFO *sub = subType < VIO_E_IMAGE_TYPE_BUTT ? &g_stVioState.image[subType] : nullptr;
            if (sub == nullptr) {
                VM_TRACE_ERR("%s is NULL.", "subImageInfo");
            } else if (sub->dynamicRange == 0u) {
                img.outDynamicRange = 0u;
                VM_TRACE_INFO("outEngNo(%u)'s SubPicNum is %u, SubImgType[%u] is SDR, force to change "
                              "dynamicRange[%u --> %u]\n",
                              j, img.SubPicNum, subType, img.dynamicRange, 0u);
            }
        }
    }
    real->gamutConvert = img.gamutConvert;
    real->outDynamicRange = img.outDynamicRange;
    if (img.SubPicNum >= kSubPicLimit) {
        VM_LOG_ERR("OutEngNo(%u) subPicNum(%u) exceeds the limit.", j, img.SubPicNum);
        return;
    }
    tagVIO_S_VO_CFG cfg;
    // Cleared as a whole, so fields not assigned below and entries beyond subPicNum are zero.
    std::memset(&cfg, 0, sizeof cfg);
    cfg.enable = 1u;
    cfg.ImgNo = img.ImgNo;
    cfg.portType = img.outPortType;
    cfg.bFull = img.bFullScreen;
    cfg.status = 2u;
    cfg.resolFormat = VioLogicCtrlTransResolFormat(img.Format);
    cfg.bInterleave = img.bInterleave;
    cfg.frameRate = img.FrameRate;
    cfg.width = img.Width;
    cfg.height = img.Height;
    cfg.update = img.bUpdateEnc;
    // The encode link number rides with the output to the graph's encoder node, whose creation
    // report names it: the encoder it starts is the one created for this link.
    cfg.magic = img.encLinkNum;
    cfg.onTop = 1u;
    cfg.cpuId = img.outCpuId;
    cfg.colorDepth = img.ColorDepth;
    cfg.colorSpace = img.ColorSpace;
    cfg.colorGamut = img.colorGamut;
    cfg.dynamicRange = img.outDynamicRange;
    cfg.gamutConvert = img.gamutConvert;
    cfg.composite = (img.MPicMode == 21u || img.MPicMode == 67u || img.MPicMode == 68u) ? 1u : 0u;
    cfg.callback = img.outputCallback;
    if (!Compose(j, img, &cfg)) {
        return;
    }
    VM_TRACE_DEBUG("OutEngNo(%u) subPicNum(%u) bFullScreen(%u) bUpdateEnc(%u) udwOutCpuId(%u).", j, cfg.subPicNum,
                   cfg.bFull, cfg.update, static_cast<uint32_t>(cfg.cpuId));
    VM_TRACE_DEBUG("set_vo_src subPicNum=%u, imgInfo->picNum=%u", cfg.subPicNum, img.SubPicNum);
    if (VIO_SetVoConfig(j, &cfg) != 0) {
        VM_LOG_ERR("[OutEngNo:%u] VIO_SetVoConfig error! ", j);
    }
}

// Sends the disabled state with just the fields that identify the output, and no pictures. Unlike
// the enabled path it does not write the output's real image.
void SetOutportNoEnable(uint32_t j, const tagVIO_S_IMAGE_INFO &img)
{
    tagVIO_S_VO_CFG cfg{};
    cfg.enable = 0u;
    cfg.callback = img.outputCallback;
    cfg.ImgNo = img.ImgNo;
    cfg.cpuId = img.outCpuId;
    cfg.portType = img.outPortType;
    const int32_t ret = VIO_SetVoConfig(j, &cfg);
    if (ret != 0) {
        VM_TRACE_ERR("VIO_SetVoConfig return ret[%d]!", ret);
    }
}

// The input engine whose picture a sub-picture shows: a stream of 52..67 names its engine.
uint32_t PointerInput(uint32_t decStmNo)
{
    // These stream numbers are already engine numbers, so 60 gives engine 60 without a lookup;
    // other streams go through their image type.
    if (decStmNo >= 52u && decStmNo <= 67u) {
        return decStmNo;
    }
    const uint32_t img = JBXV_StmDec_GetImageType(decStmNo);
    // An unknown stream yields the end value. The pointer entry is still made with it, but no
    // input handle is set.
    if (img >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_LOG_ERR("decStmNo[%u] is not exist, failed!", decStmNo);
        return VIO_E_INPUT_INDEX_BUTT;
    }
    return VIO_LogicCtrlGetInEngNoByImgType(img);
}

}  // namespace

// A null image is ignored. On the enabled path the image is also written to, with the derived
// full-screen, gamut, dynamic range and background marks, so a caller that wants those in a copy
// must copy afterwards.
void VIO_LogicCtrlSetOutport(uint32_t outEngNo, tagVIO_S_IMAGE_INFO *image)
{
    if (image == nullptr) {
        return;
    }
    if (image->bEnable != 0u) {
        SetOutportEnable(outEngNo, *image);
    } else {
        SetOutportNoEnable(outEngNo, *image);
    }
}

void VIO_LogicCtrlSetMouseConfig()
{
    // The lock is taken and released by hand, so nothing up to the unlock may return early; the
    // loops below leave a picture with continue.
    VioMouseLock();
    tagVIO_S_MOUSE_STATE *m = VioGetMouseInfo();
    m->ImgNum = 0u;
    // The source type is worked out anew on each rebuild, so a value set earlier through
    // VIO_LogicCtrlSetSetVoSrcType does not outlast this line.
    g_setVoSrcType = 0u;
    for (uint32_t k = 0; k < VIO_MOUSE_DISPLAY_NUM; ++k) {
        m->display[k] = tagVIO_S_MOUSE_DISPLAY{};
        m->display[k].ImgID = k;
    }
    // Both the index of the next free entry and, at the end, the number of entries in use.
    uint32_t used = 0u;
    bool byRemote = false;
    for (uint32_t j = 0; j < kPhysicalOutputs; ++j) {
        tagVIO_S_IMAGE_INFO *real = VIO_LogicCtrlGetRealOutImage(j);
        const uint32_t n = real->SubPicNum < VIO_SUB_PIC_MAX ? real->SubPicNum : VIO_SUB_PIC_MAX;
        for (uint32_t k = 0; k < n; ++k) {
            tagVIO_S_SUB_IMG_INFO &s = real->subImg[k];
            // This mode implies an own pointer, so the flag is set in the real image even if the
            // image came without it.
            if (s.udwMainOrAux == kMainOrAuxOwnPointer) {
                s.mouseIndepFlag = 1u;
            }
            VM_TRACE_DEBUG("mouseIndepFlag[%d] udwMainOrAux[%d]", static_cast<int>(s.mouseIndepFlag),
                           static_cast<int>(s.udwMainOrAux));
            if (s.mouseIndepFlag != 1u) {
                continue;
            }
            // Four pointer entries serve all outputs; a fifth flagged picture gets none.
            if (used >= VIO_MOUSE_DISPLAY_NUM) {
                // The exchange lets the warning through once in the life of the process, since a
                // rebuild with too many pictures would otherwise repeat it each time. The picture
                // left out also gets no delay and no input handle.
                if (!g_pointerOverflowLogged.exchange(true)) {
                    VM_LOG_WARN("more than %u pictures follow a pointer: OutEngNo[%u] sub[%u] left out",
                                VIO_MOUSE_DISPLAY_NUM, j, k);
                }
                continue;
            }
            const uint32_t input = PointerInput(s.decStmNo);
            tagVIO_S_MOUSE_DISPLAY &d = m->display[used];
            d.Enable = 1u;
            d.ImgID = used;
            d.OutportNo = j;
            d.DecID = input;
            d.BackImgIdx = k;
            // The order is right, bottom, left, top: X 100, Y 50, W 640, H 360 give 740, 410, 100,
            // 50.
            d.ImgRect[0] = static_cast<int32_t>(s.X + s.W);
            d.ImgRect[1] = static_cast<int32_t>(s.Y + s.H);
            d.ImgRect[2] = static_cast<int32_t>(s.X);
            d.ImgRect[3] = static_cast<int32_t>(s.Y);
            d.ImgLayer = s.layer;
            ++used;
            if (real->bUIPort == 1u && s.udwMainOrAux != kMainOrAuxOwnPointer) {
                g_setVoSrcType = 1u;
                byRemote = true;
                VM_LOG_INFO("setByRemCtrl is true, setMouse isShowMouse true");
            } else {
                s.mouseDelayTime = kPointerDelay;
            }
            // Runs after the branch above and overrides its delay. Once a picture has set the
            // source type to 1, pictures handled later in the same rebuild get delay 0 too, while
            // earlier ones keep 60 unless g_setViParamType is 1.
            if (g_setVoSrcType == 1u || g_setViParamType == 1u) {
                s.mouseDelayTime = 0u;
            }
            // The range test comes first, so the handle is set only for engines from 67 to below
            // the end value. The delay is passed times ten, 60 as 600, and a failure is only
            // logged.
            if (input >= 67u && input < VIO_E_INPUT_INDEX_BUTT &&
                VIO_InEngCtrlSetInputHandle(input, s.decStmNo, s.mouseIndepFlag, s.mouseDelayTime * 10u) != 0u) {
                VM_TRACE_WARN("Set input handle failed.inEngNo[%u] mouseIndepFlag[%d] mouseDelayTime[%d]", input,
                              static_cast<int>(s.mouseIndepFlag), static_cast<int>(s.mouseDelayTime));
            }
        }
    }
    m->ImgNum = used;
    // The coordinate is left alone when a UI port picture set the source type. The call uses the
    // mouse state, so it stays inside the lock.
    if (!byRemote) {
        (void)VIO_LogicCtrlSetMouseCoordinate(0u, m);
    }
    VioMouseUnlock();
    VIO_TestDotAdd(48u);
}

// Refreshes the sizes, sets the outputs in ascending order, then rebuilds the pointers. An output
// without a valid image type ends the run with -1: the outputs before it are already set, and the
// pointer entries stay as they were.
int32_t VIO_LogicCtrlSetOutEngine(uint32_t encLinkUpdate, uint32_t encEngNo)
{
    VIO_TestDotAdd(30u);
    VM_TRACE_INFO("encEngNo(%u) encLinkUpdate(%u), begin to set OutEngine", encEngNo, encLinkUpdate);
    VIO_DBG("encEngNo(%u) encLinkUpdate(%u), begin to set OutEngine", encEngNo, encLinkUpdate);
    FillBlackTemplate();
    RefreshSizes();
    for (uint32_t j = 0; j < VIO_E_OUT_ENG_INDEX_BUTT; ++j) {
        const uint32_t imgType = VIO_LogicCtrlOutEngGetImgType(j);
        if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "imgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
            return -1;
        }
        // With a link update only the named encoder output takes its new image: for encEngNo 55,
        // output 55 changes and all others use their backups. Without one, outputs 0 to 52 take
        // new images and those from 53 up use their backups.
        const bool keep = encLinkUpdate != 0u ? j != encEngNo : j >= kEncOutFirst;
        if (keep) {
            VM_TRACE_WARN("OutEngNo(%u) encEngNo(%u) encLinkUpdate(%u) set Backup img info.", j, encEngNo,
                          encLinkUpdate);
            VIO_LogicCtrlSetOutport(j, VIO_LogicCtrlGetBackupImage(imgType));
        } else {
            // The backup is copied after the output has been set, so it also holds the values
            // derived there. It is taken whether or not the setting succeeded, because
            // VIO_LogicCtrlSetOutport returns nothing.
            tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(imgType);
            VIO_LogicCtrlSetOutport(j, img);
            *VIO_LogicCtrlGetBackupImage(imgType) = *img;
        }
    }
    // Must follow the loop, because the pointer entries are read from the real images that the
    // loop writes.
    VIO_LogicCtrlSetMouseConfig();
    return 0;
}
