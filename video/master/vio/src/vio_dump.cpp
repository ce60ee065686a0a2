// The logic's state as text for the debug shell: each dump reads one view of the logic's tables
// and sends it chunk by chunk, the heading first, then one chunk per row. Each dump formats into
// a buffer of its own, so dumps asked from two shells at once never mix. The tables are read
// without their locks: a row may show a record in the middle of a change.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vio_debug.h"
#include "vio_input_setting.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_mouse.h"
#include "video_master_internal.h"
#include "vyra_video_log.h"

namespace {

// Longest chunk one Dump::Add can build, counting the terminating zero, so at most 2047 characters
// are sent in one go. The buffer is a member of Dump, which VioLogicDebugListing creates on its
// stack, so raising this value costs the calling task that much more stack.
constexpr size_t kChunkLen = 2048u;
constexpr const char *kRule = "---------------------------------------------\r\n";
constexpr uint32_t kDualCamera = 41u;
constexpr uint32_t kMouseTypeNone = 0u;

// Linear search of a number-to-text table, where the first match wins. A number the table lacks
// gives "BUIT", so callers can pass the result straight to %s without a null check.
const char *NameOf(uint32_t value, const VioNameEntry *map, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (map[i].number == value) {
            return map[i].text;
        }
    }
    return "BUIT";
}

// The table and its length come from one call, so the search bound follows the table when entries
// are added. LinkOfOutput also passes VIO_E_IN_ENG_INDEX_NUM here when an output has no usable
// source.
const char *InEngineName(uint32_t v)
{
    size_t n = 0u;
    const VioNameEntry *m = VioInEngineNames(&n);
    return NameOf(v, m, n);
}

const char *OutEngineName(uint32_t v)
{
    size_t n = 0u;
    const VioNameEntry *m = VioOutEngineNames(&n);
    return NameOf(v, m, n);
}

const char *MouseTypeName(uint32_t id)
{
    switch (id) {
        case kMouseTypeNone:
            return "NULL";
        case 252u:
            return "IOS_ARROW";
        case 253u:
            return "WIN_ARROW";
        case 255u:
            return "RED_LASER";
        default:
            return "UNKNOWN";
    }
}

// One dump's output: a chunk that does not fit ends the dump.
class Dump {
public:
    Dump(uint32_t h1, uint32_t h2) : h1_(h1), h2_(h2) {}
    // Formats into buf_ and sends the text at once. The first failure clears ok_, after which
    // later calls return false without formatting, so the dump methods need not check each call.
    // Chunks sent before the failure stay sent. The format attribute counts the hidden this
    // pointer as argument 1, which is why the format string is number 2 and the values start at 3.
    __attribute__((format(printf, 2, 3))) bool Add(const char *fmt, ...)
    {
        if (!ok_) {
            return false;
        }
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf_, sizeof buf_, fmt, ap);
        va_end(ap);
        // vsnprintf returns the length the full text would need, without the terminator. A return
        // of 2047 still fits, while 2048 means the last character was cut, so the chunk is dropped
        // whole instead of being sent truncated. A negative return is a formatting error.
        if (n < 0 || static_cast<size_t>(n) >= sizeof buf_) {
            VM_TRACE_ERR("%s is %d.", "strLen", -1);
            ok_ = false;
            return false;
        }
        VyraVideoLogSshSend(h1_, h2_, buf_, n);
        return true;
    }
    // Turns the sticky flag into the return code: 0 when each chunk was formatted, -1 once one was
    // not. The result of sending plays no part in it.
    int32_t Result() const { return ok_ ? 0 : -1; }

private:
    uint32_t h1_;
    uint32_t h2_;
    bool ok_ = true;
    char buf_[kChunkLen];
};

int32_t GetState(Dump &d)
{
    const tagVIO_S_STATE &s = g_stVioState;
    // The whole state goes out as one chunk, so the reader gets all of it or nothing. The values
    // follow the order of the format string; a field added to one has to be added at the same
    // place in the other.
    d.Add("InitState = %u\r\nLogicTMR = %u, LogicDo = %u, LogicEnable = %u\r\nDoubleScreen = %u\r\n"
          "colorDepthInfo: inited = %u, maxColorDepth = %u\r\n"
          "opsInfo: isSupportOps = %u, isMasterDecShow = %u, isMasterDecoderMain = %u\r\n",
          static_cast<uint32_t>(s.InitState), s.LogicTMR, s.LogicDo, s.LogicEnable, s.DoubleScreen,
          s.colorDepthInfo.inited, s.colorDepthInfo.maxColorDepth, s.opsInfo.isSupportOps, s.opsInfo.isMasterDecShow,
          s.opsInfo.isMasterDecoderMain);
    return d.Result();
}

int32_t GetViInfo(Dump &d)
{
    d.Add("Vi info\r\n%s", kRule);
    for (uint32_t i = 0; i < VIO_E_INPUT_INDEX_BUTT; ++i) {
        const tagVIO_S_VI_INFO &v = g_stVioState.vi[i];
        // Disabled inputs are skipped, but the printed index stays the real input number. With
        // inputs 0 and 3 enabled the rows read [ 0] and [ 3].
        if (v.bEnable == 0u) {
            continue;
        }
        // The record is read field by field while it may be changing, so one row can mix old and
        // new values. The casts make the arguments match %u, because a variadic call does no
        // conversion to the type the format expects.
        d.Add("[%2u]: %s\r\n"
              "  Enable=%6u  VideoPixel=%6u  FrameRate=%6u  Format=%6u\r\n"
              "  ImgWidth=%6u  ImgHeight=%6u  InPortMode=%6u  ImgType=%6u\r\n"
              "  RotationType=%6u  AdaptMode=%6u  bInterleave=%6u  McFrameRate=%6u\r\n"
              "  ActualFR=%6u  PortStatus=%6u  ColorDepth=%6u  ColorSpace=%6u\r\n"
              "  mipiLaneNum=%6u  bMirror=%6u  colorGamut=%6u  dynamicRange=%6u\r\n",
              i, InEngineName(i), v.bEnable, static_cast<uint32_t>(v.VideoPixel), static_cast<uint32_t>(v.FrameRate),
              static_cast<uint32_t>(v.Format), static_cast<uint32_t>(v.ImgWidth), static_cast<uint32_t>(v.ImgHeight),
              static_cast<uint32_t>(v.InPortMode), v.ImgType, static_cast<uint32_t>(v.RotationType),
              static_cast<uint32_t>(v.AdaptMode), v.bInterleave, static_cast<uint32_t>(v.McFrameRate),
              static_cast<uint32_t>(v.ActualFR), v.PortStatus, v.ColorDepth, v.ColorSpace, v.mipiLaneNum, v.bMirror,
              v.colorGamut, v.dynamicRange);
    }
    return d.Result();
}

int32_t GetEncInfo(Dump &d)
{
    d.Add("Enc info\r\nNo Enable ImgType EncHandle\r\n%s", kRule);
    // Unlike the input dump, free slots are printed too, so the row count is fixed and Enable
    // tells the used slots apart.
    for (uint32_t i = 0; i < VIO_ENC_SLOT_NUM; ++i) {
        const tagVIO_S_ENC_SLOT &e = g_stVioState.enc[i];
        d.Add("%2u %6u %7u %u\r\n", i, e.Enable, e.ImgType, e.EncHandle);
    }
    return d.Result();
}

int32_t GetDecInfo(Dump &d)
{
    d.Add("Dec info\r\nNo Enable ImgType DecHandle\r\n%s", kRule);
    for (uint32_t i = 0; i < VIO_DEC_SLOT_NUM; ++i) {
        const tagVIO_S_DEC_SLOT &s = g_stVioState.dec[i];
        d.Add("%2u %6u %7u\r\n", i, s.bUsed, s.ImgType);
    }
    return d.Result();
}

// Context carried through the void pointer of VioForEachCapConInfo. The row lambda must capture
// nothing to be usable as a plain function pointer, so the dump and the running row number travel
// here.
struct CapRows {
    Dump *d;
    uint32_t no;
};

int32_t DownCaptureConnectInfo(Dump &d)
{
    d.Add("Capture connect info\r\nNo Enable  CapHandle ImgType  EncHandle StreamType\r\n%s", kRule);
    CapRows rows{&d, 0u};
    VioForEachCapConInfo(
        [](const tagVIO_S_CAPTURE_CONNECT_INFO &c, void *p) {
            auto *r = static_cast<CapRows *>(p);
            // The number counts the records handed to this callback, starting from 0. It is a row
            // number of this listing and need not be the position at which the record is stored.
            r->d->Add("%2u %6u %10u %7u %10u %10u\r\n", r->no++, static_cast<uint32_t>(c.bEnable), c.capHandle,
                      c.imgType, c.encHandle, static_cast<uint32_t>(c.stmType));
        },
        &rows);
    return d.Result();
}

// Shared by the input and output engine maps. The count has to match the array passed in, since
// nothing here can check it. EngNum is printed as signed, so a stored 0xFFFFFFFF reads as -1.
int32_t GetEngMap(Dump &d, const char *heading, const tagVIO_S_ENG_MAP *map, uint32_t count)
{
    d.Add("%s\r\n%s", heading, kRule);
    for (uint32_t i = 0; i < count; ++i) {
        d.Add("[%u]:ImgType = %u, EngNum = %d\r\n", i, map[i].ImgType, static_cast<int32_t>(map[i].EngNum));
    }
    return d.Result();
}

// Prints one output in three parts: the image's own settings, one row per sub-picture, and a
// closing line with the chain back to the input. The image has to be the one mapped to outEng,
// which GetLinkInfo takes from outEngMap.
void LinkOfOutput(Dump &d, uint32_t outEng, const tagVIO_S_IMAGE_INFO &img)
{
    size_t modeCount = 0u;
    const VioNameEntry *modes = VioMPicModeNames(&modeCount);
    size_t subCount = 0u;
    const VioNameEntry *subModes = VioSubPicModeNames(&subCount);
    d.Add("%sOutEngine[%u](%s)\r\nEnable:%u\r\nImgType:%u\r\n"
          "PortFormat:  [Format:    %3u   W:%4u   H:%4u  Fr:%3u]\r\n"
          "PortParams:  [VideoPixel:%3u   Adapt:%1u   Rotation:%u]\r\n"
          "ColorParams: [ColorDepth:%2u   ColorSpace:%2u   colorGamut:%2u  dynamicRange:%2u  adaptDynamicRange:%2u]\r\n"
          "OutCpuId:%d\r\nbackGround:%u\r\n"
          "VoSrcInfo: MPicMode:%u(%s) SubPicMode:%u(%s) SubPicNum:%u BackWidth:%u BackHeight:%u EdgeFlg:%u "
          "AddEdgeSubImgNo:%u bFullScreen:%u\r\n"
          "SubImgIdx/Total SrcEng SrcImg/OriImg [Xpos Ypos Width Hight] [Xpos Ypos Width Hight Layer] "
          "[Xpos Ypos Width Hight Layer Used] Freeze ViCpuId\r\n",
          kRule, outEng, OutEngineName(outEng), img.bEnable, img.ImgType, img.Format, img.Width, img.Height,
          img.FrameRate, img.VideoPixel, img.AdaptMode, static_cast<uint32_t>(img.RotationType), img.ColorDepth,
          img.ColorSpace, img.colorGamut, img.dynamicRange, img.outDynamicRange, img.outCpuId, img.linkField,
          img.MPicMode, NameOf(img.MPicMode, modes, modeCount), img.SubPicMode,
          NameOf(img.SubPicMode, subModes, subCount), img.SubPicNum, img.compWidth, img.compHeight, img.EdgeFlg,
          img.AddEdgeSubImgNo, img.bFullScreen);
    // SubPicNum comes from a live record, so it is capped at the array size before it bounds the
    // loop; otherwise a bad count would read past subImg. The heading above prints the raw count
    // and the rows print the capped one, so a difference between them shows that the record held
    // too many.
    const uint32_t num = img.SubPicNum < VIO_SUB_PIC_MAX ? img.SubPicNum : VIO_SUB_PIC_MAX;
    uint32_t firstSrc = VIO_E_IMAGE_TYPE_BUTT;
    for (uint32_t k = 0; k < num; ++k) {
        const tagVIO_S_SUB_IMG_INFO &s = img.subImg[k];
        if (s.imgType >= VIO_E_IMAGE_TYPE_BUTT) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "udwImgType", s.imgType, "VIO_E_IMAGE_TYPE_BUTT");
            continue;
        }
        // Remembers the first sub-picture with a valid image type for the closing line. If
        // sub-picture 0 is invalid and 1 is valid, the chain names the image of 1. If none is
        // valid, firstSrc keeps the value VIO_E_IMAGE_TYPE_BUTT.
        if (firstSrc >= VIO_E_IMAGE_TYPE_BUTT) {
            firstSrc = s.imgType;
        }
        const uint32_t srcEng = VIO_LogicCtrlGetInEngNoByImgType(s.imgType);
        // The three bracketed groups are the source area, the place in the output, and the B
        // fields with their layer and used flag. The source position is printed as the constant 0
        // 0; only its size comes from the record.
        d.Add("%6u/%-3u %3u(%-14s) %3u/%3u [%4u %4u %5u %5u] [%4u %4u %5u %5u %5u] [%4u %4u %5u %5u %5u %3u] %4u "
              "%4u\r\n",
              k, num, srcEng, InEngineName(srcEng), s.imgType, s.oriImgType, 0u, 0u, s.srcWidth, s.srcHeight, s.X, s.Y,
              s.W, s.H, s.layer, s.BX, s.BY, s.BW, s.BH, s.BLayer, s.bgUsed, static_cast<uint32_t>(s.byte37),
              static_cast<uint32_t>(s.cpuId));
    }
    // Nothing is printed from this record. It serves as a check: without it the closing line is
    // left out, while the dump itself stays valid and GetLinkInfo goes on with the next output.
    const tagVIO_S_IMAGE_INFO *real = VIO_LogicCtrlGetRealOutImage(outEng);
    if (real == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstRealOutImageInfo");
        return;
    }
    const uint32_t inEng = firstSrc < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetInEngNoByImgType(firstSrc)
                                                             : VIO_E_IN_ENG_INDEX_NUM;
    // Read from right to left: input engine, source image, output image, output engine. The input
    // engine was looked up from firstSrc, so the line follows a single source even when the output
    // is composed of several.
    d.Add("Out[%u](%s)<--ImgType[%u]<--ImgType[%u]<--InEngineNo[%u](%s)\r\n", outEng, OutEngineName(outEng),
          img.ImgType, firstSrc, inEng, InEngineName(inEng));
}

int32_t GetLinkInfo(Dump &d)
{
    d.Add("Link info\r\n");
    for (uint32_t e = 0; e < VIO_E_OUT_ENG_INDEX_BUTT; ++e) {
        // The type is copied once, so the range check and the index below use the same value even
        // if the map entry changes in between. Outputs without a valid image are passed over.
        const uint32_t imgType = g_stVioState.outEngMap[e].ImgType;
        if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
            continue;
        }
        LinkOfOutput(d, e, g_stVioState.image[imgType]);
    }
    return d.Result();
}

int32_t GetStmEngMap(Dump &d)
{
    d.Add("Stream Input Map info\r\n%s", kRule);
    for (uint32_t i = 0; i < VIO_STM_IN_MAP_NUM; ++i) {
        d.Add("[%u]:eStmType = %u\r\n", i, g_stVioState.stmInMap[i].eStmType);
    }
    return d.Result();
}

int32_t GetOverlayInfo(Dump &d)
{
    const tagVIO_S_OVERLAY_INFO *o = VioGetOverlayInfo();
    d.Add("Overlay Info ~  Vi = %u\r\n%s", o->vi, kRule);
    for (uint32_t i = 0; i < VIO_OVERLAY_NUM; ++i) {
        const tagVIO_S_OVERLAY_ENTRY &e = o->entry[i];
        d.Add("[%2u] bEnable = %u bRefreshData = %u bRefreshParam = %u ulWidth = %u ulHeight = %u "
              "Dst[L = %u T = %u R = %u B = %u] szSrcAddr = %p\r\n",
              i, e.bEnable, e.bRefreshData, e.bRefreshParam, e.ulWidth, e.ulHeight, e.ulDstRectL, e.ulDstRectT,
              e.ulDstRectR, e.ulDstRectB, e.szSrcAddr);
    }
    return d.Result();
}

int32_t GetDualViRectInfo(Dump &d)
{
    d.Add("%s", kRule);
    const tagVIO_S_IMAGE_INFO *img =
        VIO_LogicCtrlGetImage(VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(kDualCamera)));
    // Without an image for this input the listing consists of the rule line alone and still
    // returns 0, so an empty answer is not an error.
    if (img == nullptr) {
        return d.Result();
    }
    d.Add("RectMode   = %d   PIPMode    = %u\r\n", static_cast<int32_t>(img->MPicMode), img->SubPicMode);
    // Both sub-picture entries are printed whatever SubPicNum says, so the rows show what the
    // record holds and not whether the second picture is in use.
    for (uint32_t k = 0; k < 2u; ++k) {
        const tagVIO_S_SUB_IMG_INFO &s = img->subImg[k];
        d.Add("bBasePicIn = %u Src:X[%u] Y[%u] W[%u] H[%u] -> Dst:X[%u] Y[%u] W[%u] H[%u]\r\n", s.bgUsed, 0u, 0u,
              s.srcWidth, s.srcHeight, s.X, s.Y, s.W, s.H);
    }
    return d.Result();
}

int32_t ShowMouseInfo(Dump &d)
{
    d.Add("mouse config info:\r\n");
    VioMouseLock();
    // This record is copied whole under the mouse lock, and formatting and sending happen after
    // the unlock, so a slow shell does not hold up the mouse code. Rows built from m are therefore
    // consistent with each other; g_stVioMouseRectSaved below is still read live.
    const tagVIO_S_MOUSE_STATE m = *VioGetMouseInfo();
    VioMouseUnlock();
    d.Add("Enable  ImgNum  TypeID[Type]  Screen[W x H]  Width  Stride  Height  BitCount  PosInVideo[X  Y]  "
          "PosInCursor[X  Y]\r\n%6u  %6u  %3u[%s]  [%u x %u]  %5u  %6u  %6u  %8u  [%d  %d]  [%u  %u]\r\n",
          m.Enable, m.ImgNum, m.TypeID, MouseTypeName(m.TypeID), m.ScreenWidth, m.ScreenHeight,
          static_cast<uint32_t>(m.Width), static_cast<uint32_t>(m.Stride), static_cast<uint32_t>(m.Height),
          static_cast<uint32_t>(m.BitCount), static_cast<int32_t>(m.PosInVideoX), static_cast<int32_t>(m.PosInVideoY),
          static_cast<uint32_t>(m.PosInCursorX), static_cast<uint32_t>(m.PosInCursorY));
    d.Add("all mouse info\r\nIndex  Enable  ImgID  OutportNo  DecID  BackImgIdx  ImgRect[L  T  R  B  Z]  "
          "MouseRect[L  T  R  B  Z]  Size  Statu\r\n");
    for (uint32_t i = 0; i < VIO_MOUSE_DISPLAY_NUM; ++i) {
        const tagVIO_S_MOUSE_DISPLAY &e = m.display[i];
        const tagVIO_S_MOUSE_RECT_SAVED &saved = g_stVioMouseRectSaved[i];
        // The rectangles are stored as right, bottom, left, top, while the heading asks for left,
        // top, right, bottom; hence the index order 2, 3, 0, 1. The size is derived from the image
        // width, right minus left: with ImgRect[2] = 100 and ImgRect[0] = 1380, GetMouseSize
        // receives 1280.
        d.Add("%5u  %6u  %5u  %9u  %5u  %10u  [%d  %d  %d  %d  %u]  [%d  %d  %d  %d  %u]  %4u  %s\r\n", i, e.Enable,
              e.ImgID, e.OutportNo, e.DecID, e.BackImgIdx, e.ImgRect[2], e.ImgRect[3], e.ImgRect[0], e.ImgRect[1],
              e.ImgLayer, e.MouseRect[2], e.MouseRect[3], e.MouseRect[0], e.MouseRect[1], e.MouseLayer,
              GetMouseSize(static_cast<uint32_t>(e.ImgRect[0] - e.ImgRect[2])), saved.shown != 0u ? "Show" : "Hide");
    }
    uint32_t value[VIO_MOUSE_DETAIL_NUM] = {};
    uint32_t timeMs[VIO_MOUSE_DETAIL_NUM] = {};
    float rate = 0.0f;
    // Positions, times and rate are fetched together by one call into local arrays, so the three
    // listings below work on the same samples.
    VioMouseDetailCopy(value, timeMs, &rate);
    d.Add("mouse position info\r\n");
    // Ten samples per row. The inner loop reads i to i + 9 without a further bound, so
    // VIO_MOUSE_DETAIL_NUM has to be a multiple of ten. The same holds for the two time loops
    // below.
    for (uint32_t i = 0; i < VIO_MOUSE_DETAIL_NUM; i += 10u) {
        char row[256];
        size_t used = 0u;
        for (uint32_t k = i; k < i + 10u; ++k) {
            // Each sample packs x in the low and y in the high 16 bits, both signed. For example
            // 0xFFF60064 gives x = 0x0064 = 100 and y = 0xFFF6 = -10.
            const auto x = static_cast<int16_t>(value[k] & 0xFFFFu);
            const auto y = static_cast<int16_t>(value[k] >> 16);
            // The longest cell, "[-32768 -32768]", has 15 characters, so ten take at most 150 of
            // the 256 bytes. That keeps used below the row size, and the subtraction cannot wrap.
            // A wider cell format needs this sum done again.
            used += static_cast<size_t>(std::snprintf(row + used, sizeof row - used, "[%4d %4d]", x, y));
        }
        d.Add("%s\r\n", row);
    }
    d.Add("mouse time info\r\n");
    for (uint32_t i = 0; i < VIO_MOUSE_DETAIL_NUM; i += 10u) {
        d.Add("%u %u %u %u %u %u %u %u %u %u\r\n", timeMs[i], timeMs[i + 1u], timeMs[i + 2u], timeMs[i + 3u],
              timeMs[i + 4u], timeMs[i + 5u], timeMs[i + 6u], timeMs[i + 7u], timeMs[i + 8u], timeMs[i + 9u]);
    }
    d.Add("time diff info\r\n");
    for (uint32_t i = 0; i < VIO_MOUSE_DETAIL_NUM; i += 10u) {
        uint32_t diff[10];
        for (uint32_t k = 0; k < 10u; ++k) {
            const uint32_t at = i + k;
            // The first sample has no predecessor and shows 0. The subtraction is unsigned, so a
            // millisecond counter that wraps still gives the right gap: 5 after 4294967290 yields
            // 11.
            diff[k] = at == 0u ? 0u : timeMs[at] - timeMs[at - 1u];
        }
        d.Add("%u %u %u %u %u %u %u %u %u %u\r\n", diff[0], diff[1], diff[2], diff[3], diff[4], diff[5], diff[6],
              diff[7], diff[8], diff[9]);
    }
    d.Add("g_mouseFrameRate = %0.3f\r\n", static_cast<double>(rate));
    return d.Result();
}

}  // namespace

// Picks the listing by number and sends it to the shell named by h1 and h2. Numbers without a
// case, such as 6, 7 and 12, return -1 and send nothing. A new listing needs a case here and a
// method that ends with d.Result().
int32_t VioLogicDebugListing(uint32_t which, uint32_t h1, uint32_t h2)
{
    Dump d(h1, h2);
    switch (which) {
        case 1u:
            return GetState(d);
        case 2u:
            return GetViInfo(d);
        case 3u:
            return GetEncInfo(d);
        case 4u:
            return GetDecInfo(d);
        case 5u:
            return DownCaptureConnectInfo(d);
        case 8u:
            return GetEngMap(d, "In eng map info", g_stVioState.inEngMap, VIO_E_IN_ENG_INDEX_NUM);
        case 9u:
            return GetEngMap(d, "Out eng map info", g_stVioState.outEngMap, VIO_E_OUT_ENG_INDEX_BUTT);
        case 10u:
            return GetLinkInfo(d);
        case 11u:
            return GetStmEngMap(d);
        case 13u:
            return GetOverlayInfo(d);
        case 14u:
            return GetDualViRectInfo(d);
        case 15u:
            return ShowMouseInfo(d);
        case 16u: {
            // This listing takes its text from another module. Its return code is passed on
            // unchanged, and the answer is sent only on 0, because otherwise the buffer may not
            // hold a finished string.
            char answer[128];
            const int32_t ret = VioLogicCtrlDebugSaveMouseDetailInfo(answer, sizeof answer);
            if (ret == 0) {
                d.Add("%s", answer);
            }
            return ret;
        }
        default:
            return -1;
    }
}

int32_t VioDumpChunkForTest(uint32_t h1, uint32_t h2, const char *text)
{
    Dump d(h1, h2);
    // The text goes in as an argument and not as the format, so percent signs in it are printed as
    // they are. A text of 2047 characters returns 0 and one of 2048 returns -1.
    d.Add("%s", text);
    return d.Result();
}
