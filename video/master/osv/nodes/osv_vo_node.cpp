// Output nodes: encoder inputs and the output ports' work types.
#include "osv_vo_node.h"

#include <cstring>

#include "osv_log.h"
#include "osv_node_table.h"
#include "osv_port_config.h"
#include "osv_run_ctrl.h"
#include "osv_vlink_binding.h"
#include "vyra_video_os_callbacks.h"
#include "vyra_video_os_config.h"

namespace {

// The one layer type whose format is negotiated with the source in VlinkGetNodeEncNodeFormat; the
// others take the format of the output table.
constexpr uint32_t kLayerUvcEncoder = 13u;
constexpr uint32_t kFormatYuv420 = 3u;
constexpr uint32_t kFormatOther = 4u;
// A byte offset into the output record, so the record must reach at least to byte 4320.
constexpr size_t kTailCodecType = 4316u;

// One inclusive range of output ports that share a work type.
struct WorkTypeRow {
    uint32_t first;
    uint32_t last;
    uint32_t workType;
};
// The ranges cover ports 0 to 57 without overlap and leave out port 7 alone, so the order of the
// rows does not matter. Port 36, for example, falls in the row 36 to 37 and gets work type 3.
constexpr WorkTypeRow kWorkTypes[] = {{0, 6, 2},    {8, 23, 0},   {24, 33, 1},  {34, 35, 5}, {36, 37, 3},
                                      {38, 42, 4},  {43, 45, 6},  {46, 56, 7},  {57, 57, 8}};

// The codec type the input/output logic keeps in the output record's tail.
uint32_t CodecType(const tagOS_S_VO_PARAM &vo)
{
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const uint8_t *>(&vo) + kTailCodecType, sizeof value);
    return value;
}

} // namespace

// Word 3 of the output table row is the default format and the fallback for a UVC encoder whose
// request cannot be used. That row must exist even when the request wins in the end. On a return
// of 1 the format is not written.
int VlinkGetNodeEncNodeFormat(unsigned node, uint32_t layerType, unsigned voPort, uint32_t *format)
{
    const uint32_t *voTab = OsGetVoTableByPort(voPort);
    if (format == nullptr || voTab == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null format or voTab! node=%d, voPort=%d", static_cast<int>(node),
                  static_cast<int>(voPort));
        return 1;
    }
    if (layerType != kLayerUvcEncoder) {
        *format = voTab[3];
        return 0;
    }
    const tagOS_S_VO_PARAM *vo = PortConfig::Instance().GetVoNewParamByPort(voPort);
    if (vo == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null voNewParam! node=%d, voPort=%d", static_cast<int>(node),
                  static_cast<int>(voPort));
        return 1;
    }
    const int n = static_cast<int>(node);
    const int port = static_cast<int>(voPort);
    const int asked = static_cast<int>(vo->ulFormat);
    // A request other than 3 or 4 is logged and replaced by the table's format, and the call still
    // succeeds.
    if (vo->ulFormat != kFormatYuv420 && vo->ulFormat != kFormatOther) {
        OSV_TRACE(OSV_TRACE_ERROR, "UVC node[%d]: voPort[%d], invalid vo.ulFormat[%d]! use vo tab format", n, port, asked);
        *format = voTab[3];
    } else {
        OSV_TRACE(OSV_TRACE_INFO, "UVC node[%d]: voPort[%d], vo.ulFormat[%d]", n, port, asked);
        OSV_DLOG("UVC node[%d]: voPort[%d], vo.ulFormat[%d]", n, port, asked);
        // The source of sub-picture 0 limits the choice. With 4 requested, a source row holding 3
        // gives 3, a source row holding 4 gives 4, and a source without a row gives the output
        // table's format.
        const unsigned srcVi = vo->astSubImg[0].ulViPort;
        const uint32_t *viTab = OsGetViTableByPort(srcVi);
        if (viTab == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null viTab! ViPort[%d], ulVo[%d] use vo tab format", static_cast<int>(srcVi), port);
            *format = voTab[3];
        } else if (viTab[3] == kFormatYuv420) {
            OSV_TRACE(OSV_TRACE_INFO, "ViPort[%d] only sypport 420 UVC node[%d]: voPort[%d], vo.ulFormat[%d]",
                      static_cast<int>(srcVi), n, port, asked);
            OSV_DLOG("ViPort[%d] only sypport 420 UVC node[%d]: voPort[%d], vo.ulFormat[%d]", static_cast<int>(srcVi), n,
                     port, asked);
            *format = kFormatYuv420;
        } else {
            *format = vo->ulFormat;
        }
    }
    OSV_TRACE(OSV_TRACE_INFO, "UVC finanl: node=%d, voPort=%d, type=%d, vo.ulFormat=%d, format=%d", n, port,
              static_cast<int>(layerType), asked, static_cast<int>(*format));
    OSV_DLOG("UVC finanl: node=%d, voPort=%d, type=%d, vo.ulFormat=%d, format=%d", n, port, static_cast<int>(layerType),
             asked, static_cast<int>(*format));
    return 0;
}

// Gathers what creation and update of an encoder both need. The steps that can fail come before
// the first write to the record, so on an error the record is as the caller left it. The caller
// has to clear it beforehand, because the source fields are not set in every case.
int VyraVideoSetEncParam(uint32_t layerType, unsigned node, tagVyraVideoVEncParam *record)
{
    if (record == nullptr) {
        return 1;
    }
    unsigned voPort = 0;
    int ret = OsvGetVoByNodeIdx(node, &voPort);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetVoByNodeIdx failed! voNode = %d.", static_cast<int>(node));
        return ret;
    }
    PortConfig &store = PortConfig::Instance();
    const tagOS_S_VO_PARAM *vo = store.GetVoNewParamByPort(voPort);
    if (vo == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null voNewParam!");
        return 1;
    }
    uint32_t format = 0;
    ret = VlinkGetNodeEncNodeFormat(node, layerType, voPort, &format);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetNodeEncNodeFormat failed! voNode = %d, voPort = %d", static_cast<int>(node),
                  static_cast<int>(voPort));
        return ret;
    }
    // From here on the call returns 0; a missing source further down only leaves frame-rate
    // control off.
    record->voPort = voPort;
    record->voWord = vo->ulImgNo;
    record->EncMagicNum = vo->ulMagicNum;
    record->width = vo->ulWidth;
    record->height = vo->ulHeight;
    record->ulFrameRate = vo->ulFrameRate;
    // Sub-picture 0 supplies the rectangle, also when the output combines several pictures.
    const OS_S_SRECT &dst = vo->astSubImg[0].stDstRect;
    record->rect[0] = static_cast<uint32_t>(dst.lLeft);
    record->rect[1] = static_cast<uint32_t>(dst.lTop);
    record->rect[2] = static_cast<uint32_t>(dst.lRight);
    record->rect[3] = static_cast<uint32_t>(dst.lBottom);
    record->enNodeType = layerType;
    record->format = format;
    record->encOutFunc = OsGetEncProcessBuffer();
    record->encCreateFunc = OsGetEncCreateFunc();
    record->codecType = CodecType(*vo);
    OSV_TRACE(OSV_TRACE_INFO, "voNode = %u, voPort = %u, enNodeType = %d, vo.ulFormat = %u, finanl format = %d.", node,
              voPort, static_cast<int>(layerType), vo->ulFormat, static_cast<int>(format));
    // Frame-rate control follows the one source of a single-picture encoder.
    record->enableFrmCtrl = 0u;
    // With several sub-pictures there is no single source rate to follow, so control stays off. It
    // also stays off for a source rate of 0. In both cases ulSrcFrameRate and srcViPort keep the
    // caller's zeros. A single source at 60 with an output at 30 gives enableFrmCtrl 1, source
    // rate 60 and ulFrameRate 30.
    if (vo->ulSubPicNum == 1u) {
        const unsigned srcVi = vo->astSubImg[0].ulViPort;
        const tagOS_S_VI_PARAM *vi = store.GetViNewParamByPort(srcVi);
        if (vi == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null viNewParam! ViPort[%d]", static_cast<int>(srcVi));
        } else if (vi->stFormat.stPixel.ulFrameRate != 0u) {
            record->enableFrmCtrl = 1u;
            record->ulSrcFrameRate = vi->stFormat.stPixel.ulFrameRate;
            record->srcViPort = srcVi;
        }
    }
    OSV_TRACE(OSV_TRACE_INFO,
              "voNode = %u, enableFrmCtrl = %u, ulSrcFrameRate = %u, ulFrameRate = %u, srcViPort = %u, EncMagicNum = %u.",
              node, record->enableFrmCtrl, record->ulSrcFrameRate, record->ulFrameRate, record->srcViPort,
              record->EncMagicNum);
    return 0;
}

// Expects a closed node and hands the library's code back unchanged.
int VyraVideoCreateEncNode(unsigned node)
{
    OsvNodeProp *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp!");
        return 1;
    }
    // An open encoder counts as success, although its parameters are not applied again; new ones
    // go through VyraVideoUpdateEncNode. OsvLinkAllNode depends on the 0, since it comes here for
    // an open encoder that has no link yet and links it afterwards.
    if (prop->bOpen != 0u) {
        OSV_TRACE(OSV_TRACE_ERROR, "%s already created.", prop->szName);
        return 0;
    }
    tagVyraVideoComponentParam param;
    // VyraVideoSetEncParam leaves the source fields alone when control is off, so they must start
    // at zero.
    std::memset(static_cast<void *>(&param), 0, sizeof param);
    int ret = VyraVideoSetEncParam(prop->enNodeType, node, &param.venc);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoSetEncParam failed! voNode = %d", static_cast<int>(node));
        return ret;
    }
    ret = VlinkCreateNode(node, &param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV CreateNode enNode[%s] voNode[%d] fail", prop->szName, static_cast<int>(node));
    }
    return ret;
}

// Builds the whole record again from the port's new parameters, so the library receives the full
// state and not a difference.
int VyraVideoUpdateEncNode(unsigned node)
{
    OsvNodeProp *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null Enc nodeProp!");
        return 1;
    }
    // The opposite of creation: here a closed node is an error, and it is not created on the way.
    if (prop->bOpen == 0u) {
        OSV_TRACE(OSV_TRACE_ERROR, "voNode[%d]: %s not created!", static_cast<int>(node), prop->szName);
        return 1;
    }
    tagVyraVideoComponentParam param;
    std::memset(static_cast<void *>(&param), 0, sizeof param);
    int ret = VyraVideoSetEncParam(prop->enNodeType, node, &param.venc);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoSetEncParam failed! voNode = %d", static_cast<int>(node));
        return ret;
    }
    ret = VlinkUpdateNode(node, &param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV UpdateNode Enc Node fail voNode [%d].", static_cast<int>(node));
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "VyraVideoUpdateEncNode success! voNode = %d", static_cast<int>(node));
    return 0;
}

// The virtual camera's record is built here from the output port, without VyraVideoSetEncParam, so
// a change to the encoder fields does not reach it.
int VyraVideoCreateVirCamNode(unsigned node)
{
    unsigned voPort = 0;
    int ret = OsvGetVoByNodeIdx(node, &voPort);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "GetVoByNodeIdx failed! voNode = %d, voPort = %d", static_cast<int>(node),
                  static_cast<int>(voPort));
        return ret;
    }
    OsvNodeProp *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp!");
        return 1;
    }
    PortConfig &store = PortConfig::Instance();
    const tagOS_S_VO_PARAM *vo = store.GetVoNewParamByPort(voPort);
    if (vo == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null voNewParam!");
        return 1;
    }
    // Tested after the lookups, so an open node whose port has no parameters still returns 1.
    if (prop->bOpen != 0u) {
        OSV_TRACE(OSV_TRACE_ERROR, "%s already created.", prop->szName);
        return 0;
    }
    tagVyraVideoComponentParam param;
    std::memset(static_cast<void *>(&param), 0, sizeof param);
    VlinkVirCamComponent &cam = param.virCam;
    // The source rate is known only for a single picture with a valid input port; otherwise it
    // stays 0 from the cleared block and the node is created all the same.
    if (vo->ulSubPicNum == 1u) {
        const tagOS_S_VI_PARAM *vi = store.GetViNewParamByPort(vo->astSubImg[0].ulViPort);
        if (vi != nullptr) {
            cam.srcFrameRate = vi->stFormat.stPixel.ulFrameRate;
        }
    }
    cam.voWord = vo->ulReserved0;
    cam.width = vo->ulWidth;
    cam.height = vo->ulHeight;
    cam.frameRate = vo->ulFrameRate;
    cam.reserved20 = 3u;
    cam.frameSink = OsGetVdmProcessBuffer();
    OSV_TRACE(OSV_TRACE_INFO, "voNode = %u, width = %u, height = %u, frame = %u", node, cam.width, cam.height,
              cam.frameRate);
    ret = VlinkCreateNode(node, &param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV CreateNode enNode[%s] voNode[%d] fail", prop->szName, static_cast<int>(node));
    }
    return ret;
}

// A linear search over the inclusive ranges. OsvDelOldLink uses the return code alone, to pass
// over ports that have no work type.
int OsvGetVoWorkTypeByVoPort(unsigned voPort, uint32_t *workType)
{
    // Port 7 is the gap in the table. Refusing it here keeps it out of the error trace below,
    // which is left for a port that no row covers.
    if (voPort >= OS_VO_PORT_NUM || voPort == 7u || workType == nullptr) {
        OSV_DLOG("invalid param! voPort = %u.", voPort);
        return 1;
    }
    for (const WorkTypeRow &row : kWorkTypes) {
        if (voPort >= row.first && voPort <= row.last) {
            *workType = row.workType;
            return 0;
        }
    }
    OSV_TRACE(OSV_TRACE_ERROR, "GetVoWorkTypeByVoPort found none! voPort = %u.", voPort);
    return 1;
}

// Recovers the port by subtracting the first node number of the node's layer type. With type 16
// and node 130 the result is 130 - 117 = 13. A type missing from the table returns 1 and leaves
// the port unwritten.
int VyraVideoGetOutputPortByNode(unsigned node, unsigned *port)
{
    if (port == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null videoPort!");
        return 1;
    }
    const OsvNodeProp *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null nodeProp!");
        return 1;
    }
    struct Base {
        uint32_t type;
        unsigned base;
    };
    // The subtraction is unsigned, so a node must not be numbered below the base of its type. Type
    // 14 has no row, and such a node is found once CreateVoNode has turned it into type 16.
    constexpr Base kBases[] = {{12, 126}, {13, 127}, {16, 117}, {20, 157}, {21, 158}, {23, 170}, {24, 182}};
    for (const Base &b : kBases) {
        if (prop->enNodeType == b.type) {
            *port = node - b.base;
            return 0;
        }
    }
    return 1;
}

// Any non-zero code of the library becomes 1, so callers can tell only success from failure.
int VyraVideoVoSetDefaultImageInAdapt(unsigned videoPort, unsigned reserved, const char *imagePath)
{
    if (OsvVlink::VyraVideoVlinkVoSetDefaultImage(videoPort, reserved, imagePath) != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "VyraVideoVlinkVoSetDefaultImage failed!");
        return 1;
    }
    return 0;
}
