// Creation and update of the input nodes: one zeroed component record per call, filled by the
// input kind from the port's new record, then created or updated through the run control and
// recorded in the node's property record.
//
// The records are the graph library's: fields it reads are filled by name. Words the library
// carries without reading keep their place inside the record's reserved words; a camera's port
// type, pixel, format and colour words lie after the library's camera fields and are written at
// their word positions, which hold no pointer before them.
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "osv_log.h"
#include "osv_node_table.h"
#include "osv_port_config.h"
#include "osv_run_ctrl.h"
#include "osv_vi_node.h"
#include "vyra_video_device_info.h"
#include "vyra_video_os_callbacks.h"

namespace {

constexpr uint32_t kLayerDataAux = 4u;
constexpr uint32_t kLayerAppWindow = 5u;
constexpr uint32_t kLayerExtern = 1u;
constexpr uint32_t kTestPictureKind = 14u;
constexpr uint32_t kDecodedPictureKind = 3u;
constexpr uint32_t kVirtualInKind = 7u;
constexpr size_t kDeviceNameMax = 191u;
constexpr size_t kPicFileNameMax = 199u;
constexpr size_t kAppNameMax = 256u;
constexpr size_t kUserParamMax = 256u;
constexpr int kCopyFailed = 34; // the copy's "does not fit"

// A word of the component record at its 32-bit position; used only where no pointer lies before.
void PutWord(tagVyraVideoComponentParam &param, size_t word, uint32_t value)
{
    static_assert(sizeof(tagVyraVideoComponentParam) >= 617u * 4u, "617 words");
    std::memcpy(reinterpret_cast<uint8_t *>(&param) + word * 4u, &value, sizeof value);
}

// Copies a text of at most max characters, terminated: 0, else kCopyFailed with dst left empty.
// A text the record has no room for is cut to the room (the terminator included).
int BoundedCopy(char *dst, size_t dstSize, const char *src, size_t srcSize, size_t max)
{
    const size_t len = strnlen(src, srcSize);
    if (len > max) {
        dst[0] = '\0';
        return kCopyFailed;
    }
    const size_t n = len < dstSize ? len : dstSize - 1u;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return 0;
}

bool Signed(uint32_t value, int32_t upTo)
{
    return static_cast<int32_t>(value) <= upTo;
}

// The outside source's frame function returns a 32-bit result, the library's pull a long: each
// port gets a forwarder of the library's type that calls the port's current function.
std::array<std::atomic<OsViGetFrameFunc>, OS_VI_PORT_NUM> g_pullFuncs{};

template <size_t Port>
long PullForPort(VyraVideoImgHeader *header)
{
    OsViGetFrameFunc fn = g_pullFuncs[Port].load(std::memory_order_acquire);
    return fn != nullptr ? static_cast<long>(fn(header)) : -1L;
}

template <size_t... P>
constexpr std::array<VlinkThirdPartyPullFunc, sizeof...(P)> PullTable(std::index_sequence<P...>)
{
    return {PullForPort<P>...};
}
constexpr auto kPullTable = PullTable(std::make_index_sequence<OS_VI_PORT_NUM>{});

VlinkThirdPartyPullFunc PullFunc(unsigned viPort, OsViGetFrameFunc fn)
{
    if (fn == nullptr || viPort >= OS_VI_PORT_NUM) {
        return nullptr;
    }
    g_pullFuncs[viPort].store(fn, std::memory_order_release);
    return kPullTable[viPort];
}

struct Inputs {
    unsigned viPort = 0;
    tagOS_S_VI_PARAM *vi = nullptr;
    const uint32_t *viTab = nullptr;
};

int Lookup(unsigned node, Inputs &in)
{
    int ret = VyraVideoGetViNodeParam(node, &in.viPort, &in.vi, &in.viTab);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetViNodeParam failed! viNode is [%d].", static_cast<int>(node));
    }
    return ret;
}

int CheckInputNode(unsigned node)
{
    unsigned port = 0;
    if (VyraVideoGetInputPortByNode(node, &port) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetInputPortByNode is Failed! viNode is [%d].", static_cast<int>(node));
        return 1;
    }
    return 0;
}

// Steps 5 and 6 of every creator.
int CreateAndRecord(unsigned node, tagVyraVideoComponentParam &param, const Inputs &in)
{
    int ret = VlinkCreateNode(node, &param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VlinkCreateNode is Failed! viNode is [%d].", static_cast<int>(node));
        return ret;
    }
    if (VyraVideoReFreshViNodeParam(node, in.vi, in.viTab) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "ReFreshViNodeParam is Failed! viNode is [%d].", static_cast<int>(node));
        return 1;
    }
    return 0;
}

void Zero(tagVyraVideoComponentParam &param)
{
    std::memset(static_cast<void *>(&param), 0, sizeof param);
}

void FillDecoder(tagVyraVideoComponentParam &param, const Inputs &in, bool creation)
{
    tagVyraVideoVDecParam &dec = param.vdec;
    const BVM_VideoPixel &pixel = in.vi->stFormat.stPixel;
    dec.imgNo = in.vi->ulImgNo;
    dec.reserved4[0] = in.viPort;
    dec.reserved4[1] = pixel.ulWidth;
    dec.reserved4[2] = pixel.ulHeight;
    dec.reserved4[3] = pixel.ulFrameRate;
    dec.reserved4[4] = pixel.ulFrameRate;
    dec.reserved4[5] = in.vi->enViPortType == 2u ? 1u : 0u;
    dec.reserved4[6] = kDecodedPictureKind;
    dec.reserved4[7] = in.viTab[3];
    // The decoder node gives every picture its consumers released back to the engine.
    dec.returnFunc = OsGetDecReleaseBuffer();
    if (creation) {
        dec.reserved40[0] = pixel.enColorDepth == 2u || pixel.enColorDepth == 3u ? pixel.enColorDepth : 0u;
        dec.reserved40[1] = pixel.enColorSpace <= 3u ? pixel.enColorSpace : 3u;
        dec.reserved40[2] = pixel.enColorGamut <= 2u ? pixel.enColorGamut : 0u;
        dec.reserved40[3] = pixel.enDynamicRange <= 1u ? pixel.enDynamicRange : 0u;
    }
    dec.waterMarkEnable = in.vi->bDecFlag;
    int ret = BoundedCopy(dec.waterMarkContent, sizeof dec.waterMarkContent, in.vi->szUserParam,
                          sizeof in.vi->szUserParam, kUserParamMax);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "strcpy_s fail, ret:%d", ret);
    }
}

// The data-aux, application-window and outside records share their head and tail.
int FillOutsideKind(tagVyraVideoComponentParam &param, unsigned node, const Inputs &in, uint32_t layerType)
{
    const BVM_VideoPixel &pixel = in.vi->stFormat.stPixel;
    char *appName = nullptr;
    size_t appNameSize = 0;
    if (layerType == kLayerAppWindow) {
        VlinkAppWindowComponent &app = param.appWindow;
        app.viPort = in.viPort;
        app.reserved4 = OS_GetDataAuxInKey();
        app.frameRate = pixel.ulFrameRate;
        app.reserved12[0] = pixel.ulWidth;
        app.reserved12[1] = pixel.ulHeight;
        app.reserved12[2] = in.vi->ulTaskId;
        app.reserved12[3] = in.vi->ulExtra2;
        std::memcpy(&app.reserved12[4], in.vi->stPicBaseInfo.aulWord, sizeof in.vi->stPicBaseInfo.aulWord);
        appName = reinterpret_cast<char *>(&app.reserved12[8]);
        appNameSize = (74u - 8u) * 4u;
        app.windowHandle = in.vi->ulExtra4;
    } else {
        VlinkThirdPartyComponent &aux = param.thirdParty;
        aux.reserved0[0] = in.viPort;
        aux.reserved0[1] = OS_GetDataAuxInKey();
        aux.frameRate = pixel.ulFrameRate;
        aux.width = pixel.ulWidth;
        aux.height = pixel.ulHeight;
        aux.reserved20[0] = in.vi->ulTaskId;
        appName = reinterpret_cast<char *>(&aux.reserved20[6]);
        appNameSize = (70u - 6u) * 4u;
        if (layerType == kLayerDataAux) {
            aux.pullFunc = PullFunc(in.viPort, in.vi->pfnGetFrame);
        }
        aux.reserved304[1] = in.vi->ulExtra4;
    }
    // 256 characters and a terminator fill words 11 to 75; the library keeps the name's first
    // 255 characters where a pointer follows.
    int ret = BoundedCopy(appName, appNameSize, in.vi->szAppName, sizeof in.vi->szAppName, kAppNameMax);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "strcpy viNewParam to appName Failed!, viNode is [%d].", static_cast<int>(node));
        return ret;
    }
    return 0;
}

// The steps every creator shares up to the library: a zeroed record filled by the kind (0, or
// the fill's failure code) and the check that the node is an input node.
template <typename Fill>
int Prepare(unsigned node, tagVyraVideoComponentParam &param, Inputs &in, Fill fill)
{
    Zero(param);
    int ret = Lookup(node, in);
    if (ret != 0) {
        return ret;
    }
    ret = fill(param, in);
    if (ret != 0) {
        return ret;
    }
    if (CheckInputNode(node) != 0) {
        return 1;
    }
    return 0;
}

template <typename Fill>
int CreateChecked(unsigned node, Fill fill)
{
    tagVyraVideoComponentParam param;
    Inputs in;
    int ret = Prepare(node, param, in, fill);
    return ret != 0 ? ret : CreateAndRecord(node, param, in);
}

int CreateOutsideKind(unsigned node, uint32_t layerType)
{
    tagVyraVideoComponentParam param;
    Inputs in;
    int ret = Prepare(node, param, in, [node, layerType](tagVyraVideoComponentParam &p, const Inputs &i) {
        int copied = FillOutsideKind(p, node, i, layerType);
        if (copied != 0) {
            return copied;
        }
        const BVM_VideoPixel &pixel = i.vi->stFormat.stPixel;
        if (layerType == kLayerAppWindow) {
            OSV_TRACE(OSV_TRACE_INFO, "compParam: width[%u] height[%u] frameRate[%u] taskId[%u]", pixel.ulWidth,
                      pixel.ulHeight, pixel.ulFrameRate, i.vi->ulTaskId);
        } else {
            OSV_TRACE(OSV_TRACE_INFO, "compParam: width[%d] height[%d] frameRate[%u]", static_cast<int>(pixel.ulWidth),
                      static_cast<int>(pixel.ulHeight), pixel.ulFrameRate);
        }
        OsvNodeProp *prop = OsGetNodePropByIdx(node);
        if (prop == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp!");
            return 1;
        }
        prop->enNodeType = layerType;
        return 0;
    });
    if (ret != 0) {
        return ret;
    }
    if (layerType == kLayerDataAux) {
        OSV_MODULE_LOG("vyra_video_vi_process", 3, "VyraVideoGetInputPortByNode viNode=%u viPort=%u", node, in.viPort);
    }
    return CreateAndRecord(node, param, in);
}

} // namespace

int VyraVideoCreateCameraNode(unsigned node)
{
    return CreateChecked(node, [](tagVyraVideoComponentParam &param, const Inputs &in) {
        const BVM_VideoPixel &pixel = in.vi->stFormat.stPixel;
        VlinkCameraComponent &cam = param.camera;
        cam.reserved0 = in.vi->ulImgNo;
        cam.width = pixel.ulWidth;
        cam.height = pixel.ulHeight;
        cam.frameRate = pixel.ulFrameRate;
        cam.reserved16[0] = pixel.bInterlace;
        cam.reserved16[1] = in.vi->bMirror;
        cam.reserved16[3] = 1u;
        cam.reserved16[4] = in.vi->stFormat.ulMpLN;
        cam.reserved16[5] = in.viPort;
        int ret = BoundedCopy(cam.deviceName, sizeof cam.deviceName, in.vi->szDeviceName, sizeof in.vi->szDeviceName,
                              kDeviceNameMax);
        if (ret != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "strcpy_s fail");
            return ret;
        }
        static_assert(sizeof(VlinkCameraComponent) == 58u * 4u, "the camera's carried words start at word 58");
        PutWord(param, 58, JBXV_GetViPortType(in.viPort));
        PutWord(param, 59, pixel.enPixel);
        PutWord(param, 60, in.viTab[3]);
        PutWord(param, 61, pixel.enColorDepth == 2u || pixel.enColorDepth == 3u ? pixel.enColorDepth : 2u);
        PutWord(param, 62, pixel.enColorSpace == 2u || pixel.enColorSpace == 3u ? pixel.enColorSpace : 3u);
        PutWord(param, 63, Signed(pixel.enColorGamut, 2) ? pixel.enColorGamut : 1u);
        PutWord(param, 64, Signed(pixel.enDynamicRange, 1) ? pixel.enDynamicRange : 0u);
        return 0;
    });
}

int VyraVideoCreateTestNode(unsigned node)
{
    return CreateChecked(node, [node](tagVyraVideoComponentParam &param, const Inputs &in) {
        const BVM_VideoPixel &pixel = in.vi->stFormat.stPixel;
        VlinkTestComponent &test = param.test;
        test.width = pixel.ulWidth;
        test.height = pixel.ulHeight;
        test.frameRate = pixel.ulFrameRate;
        test.pictureKind = kTestPictureKind;
        const bool small = node == 22u || node == 23u;
        test.reserved16[0] = small ? 1u : 0u;
        test.reserved16[1] = small ? 320u : 0u;
        test.reserved16[2] = small ? 180u : 0u;
        test.reserved16[3] = in.viTab[3];
        int ret = BoundedCopy(test.fileName, sizeof test.fileName, in.vi->stTestPic.picFileName,
                              sizeof in.vi->stTestPic.picFileName, kPicFileNameMax);
        if (ret != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "copy fileAddr is Failed! viNode is [%d].", static_cast<int>(node));
        }
        return ret;
    });
}

int VyraVideoCreateDecNode(unsigned node)
{
    return CreateChecked(node, [](tagVyraVideoComponentParam &param, const Inputs &in) {
        FillDecoder(param, in, true);
        return 0;
    });
}

int VyraVideoCreateDataAuxInNode(unsigned node)
{
    return CreateOutsideKind(node, kLayerDataAux);
}

int VyraVideoCreateScreenInNode(unsigned node)
{
    return CreateOutsideKind(node, kLayerAppWindow);
}

int VyraVideoCreateExternInNode(unsigned node)
{
    return CreateOutsideKind(node, kLayerExtern);
}

int VyraVideoCreateVirtualInNode(unsigned node)
{
    return CreateChecked(node, [](tagVyraVideoComponentParam &param, const Inputs &in) {
        const BVM_VideoPixel &pixel = in.vi->stFormat.stPixel;
        PutWord(param, 0, in.viPort);
        PutWord(param, 1, pixel.ulWidth);
        PutWord(param, 2, pixel.ulHeight);
        PutWord(param, 3, pixel.ulFrameRate);
        PutWord(param, 4, pixel.ulFrameRate);
        PutWord(param, 5, kVirtualInKind);
        PutWord(param, 6, in.viTab[3]);
        if (pixel.enColorDepth == 2u || pixel.enColorDepth == 3u) {
            PutWord(param, 7, pixel.enColorDepth);
        }
        if (pixel.enColorGamut <= 2u) {
            PutWord(param, 9, pixel.enColorGamut);
        }
        if (pixel.enDynamicRange <= 1u) {
            PutWord(param, 10, pixel.enDynamicRange);
        }
        return 0;
    });
}

int VyraVideoUpdateCameraNode(unsigned node)
{
    unsigned viPort = 0;
    int ret = OsvGetViPortByNode(node, &viPort);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetViPortByNode is failed! viNode is [%u].", node);
        return ret;
    }
    const tagOS_S_VI_PARAM *vi = PortConfig::Instance().GetViNewParamByPort(viPort);
    if (vi == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetViNewParamByPort failed! viPort is [%u].", viPort);
        return 1;
    }
    tagVyraVideoComponentParam param;
    Zero(param);
    param.camera.reserved16[1] = vi->bMirror;
    unsigned port = 0;
    if (VyraVideoGetInputPortByNode(node, &port) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetInputPortByNode is Failed! viNode is [%u].", node);
        return 1;
    }
    ret = VlinkUpdateNode(node, &param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VlinkUpdateNode failed! viNode is [%u].", node);
    }
    return ret;
}

int VyraVideoUpdateDecNode(unsigned node)
{
    tagVyraVideoComponentParam param;
    Inputs in;
    int ret = Prepare(node, param, in, [](tagVyraVideoComponentParam &p, const Inputs &i) {
        FillDecoder(p, i, false);
        return 0;
    });
    if (ret != 0) {
        return ret;
    }
    ret = VlinkUpdateNode(node, &param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VlinkUpdateNode failed! viNode is [%u].", node);
    }
    return ret;
}
