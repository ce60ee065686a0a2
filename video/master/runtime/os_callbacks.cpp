// The service's callbacks into the OS video layer: the capture graph's nodes reach the engine
// through them (encoded-picture frames to the image task, the encoder's creation, the device
// manager's frames, decoder buffers given back, image headers and the mouse information). Main
// control registers them once while it sets its queues up; each callback only maps a value and
// hands the data on, on the layer's own threads.
#include <cstdint>

#include "jbxv_codec_api_adapt.h"
#include "jbxv_img.h"
#include "video_master_internal.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_os_callbacks.h"
#include "vyra_video_timer.h"
#include "vyra_video_vdm_interface.h"

namespace {

// OS output types above this name no encoder.
constexpr unsigned kLastEncoderOsType = 35u;

unsigned JBXV_ProcessOsOutputOneFrameAdp(unsigned imgNo, unsigned osNodeId, unsigned osType, void *frame)
{
    // The frame record stays the graph's: the image task hands it on and gives it back.
    return JBXV_IMG_ProcessOsOutputFrame(imgNo, osNodeId, JBXV_GetOutputTypeByOs(osType),
                                         static_cast<tagVyraVideoCodecImgInfo *>(frame));
}

unsigned JBXV_ProcessOsCreateEncoderAdp(unsigned imgNo, unsigned osNodeId, unsigned osType)
{
    if (osType > kLastEncoderOsType) {
        return 1u;
    }
    const int type = static_cast<int>(JBXV_GetOutputTypeByOs(osType));
    return static_cast<unsigned>(JBXV_CodecNotifyCreateEncCallBack(imgNo, osNodeId, type)) & 0xFFu;
}

int JBXV_ProcessOsOutputFrameToVdm(unsigned port, void *frame)
{
    if (frame == nullptr) {
        VM_TRACE_ERR("imgHeader or buffer pointer is nullptr!");
        return 1;
    }
    return VideoVdmReceiveFrame(port, frame, static_cast<uint32_t>(sizeof(VdmVirCamFrameInfo)));
}

int JBXV_RegisterOsRelaseDecBuffer(unsigned, void *buffer)
{
    if (buffer == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pBuf");
        VM_LOG_ERR("%s is NULL!", "pBuf");
        return 1;
    }
    return JBXV_CodeciMediaDecRelaseDecBuff(static_cast<tagOS_S_VIDEO_CODEC_IMG_INFO *>(buffer));
}

VyraVideoImgHeader *ImgHeaderMalloc(unsigned size)
{
    return static_cast<VyraVideoImgHeader *>(JBXV_IMG_OsImgHeaderMalloc(size));
}

int ImgHeaderFree(VyraVideoImgHeader *header, int size)
{
    return JBXV_IMG_OsImgHeaderFree(header, static_cast<uint32_t>(size));
}

// One registration: its line, and the refusal named after it when the layer refuses.
template <typename Fn>
int Register(int (*set)(Fn), Fn fn, const char *line, const char *name)
{
    VM_TRACE_INFO("%s", line);
    const int ret = set(fn);
    if (ret != 0) {
        VM_TRACE_ERR("%s failed! lRet[0x%08x]", name, static_cast<uint32_t>(ret));
    }
    return ret;
}

}  // namespace

int JBXV_RegisterOsProcessOutputBuffer(void)
{
    return Register<OsEncProcessBufferFunc>(OS_SetEncProcessBuffer, JBXV_ProcessOsOutputOneFrameAdp,
                                            "Register process OS output buffer callback!",
                                            "JBXV_RegisterOsProcessOutputBuffer");
}

int JBXV_RegisterOsCreateEncoder(void)
{
    return Register<OsEncCreateFunc>(OS_SetEncCreate, JBXV_ProcessOsCreateEncoderAdp,
                                     "Register process OS create encoder callback!", "JBXV_RegisterOsCreateEncoder");
}

int JBXV_RegisterOsProcessVdmOutputBuffer(void)
{
    return Register<OsVdmProcessBufferFunc>(OS_SetVdmProcessBuffer, JBXV_ProcessOsOutputFrameToVdm,
                                            "Register process VDM output buffer callback!",
                                            "JBXV_RegisterOsProcessVdmOutputBuffer");
}

int JBXV_RegisterOSDecReleaseBuffer(void)
{
    return Register<OsDecReleaseBufferFunc>(OS_SetDecReleaseBuffer, JBXV_RegisterOsRelaseDecBuffer,
                                            "Register Dec Release Buffer to OS!", "JBXV_RegisterOSDecReleaseBuffer");
}

int JBXV_RegisterOsImgHeaderMalloc(void)
{
    return Register<OsImageHeaderMallocFunc>(OS_SetImageHeaderMalloc, ImgHeaderMalloc,
                                             "Register process OS img header malloc callback!",
                                             "JBXV_RegisterOsImgHeaderMalloc");
}

int JBXV_RegisterOsImgHeaderFree(void)
{
    return Register<OsImageHeaderFreeFunc>(OS_SetImageHeaderFree, ImgHeaderFree,
                                           "Register process OS img header free callback!",
                                           "JBXV_RegisterOsImgHeaderFree");
}

int JBXV_RegisterOsProcessOutputMouseInfo(void)
{
    return Register<OsMouseInfoSendFunc>(OS_SetMouseInfoSendFunc, JBXV_ReportMouseInfo,
                                         "Register process OS output mouse buffer callback!",
                                         "JBXV_RegisterOsProcessOutputMouseInfo");
}

void JBXV_InitRegisterOsCallBackFun(void)
{
    // In this order; a refused one does not stop the next.
    (void)JBXV_RegisterOsProcessOutputBuffer();
    (void)JBXV_RegisterOsCreateEncoder();
    (void)JBXV_RegisterOsProcessVdmOutputBuffer();
    (void)JBXV_RegisterOSDecReleaseBuffer();
    (void)JBXV_RegisterOsImgHeaderMalloc();
    (void)JBXV_RegisterOsImgHeaderFree();
    (void)JBXV_RegisterOsProcessOutputMouseInfo();
}
