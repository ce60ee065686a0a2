// The decoder side a test sets up in place of the conference and main control: the conference's
// record of a decoder stream, and the record main control posts to create its decoder.
#ifndef VIDEO_MASTER_DEC_STREAM_SUPPORT_H
#define VIDEO_MASTER_DEC_STREAM_SUPPORT_H

#include <cstdint>
#include <cstring>

#include "conf_internal.h"
#include "jbxv_codec_ctrl.h"
#include "stmproc_records.h"
#include "vyra_video_device_info.h"

namespace video_master_test {

// The conference's record of decoder stream `decNo` (fresh, its icon on), on the port of the same
// number, decoded on this CPU alone; the stream's feedback goes to `feedback`. Gives the port.
inline JbxvDecPortInfo *OpenDecoderStream(uint32_t decNo, JBXV_FXN_FEEDBACK_VIO feedback)
{
    JBXV_StmDec_Initial(decNo);
    JBXV_Dec_Initial(decNo);
    JBXV_Stm_SetEnableIcon(decNo, 1u);
    JBXV_StmDec_GetStmCfgInfoPtr(decNo)->DecPortNo = static_cast<int32_t>(decNo);
    JBXV_StmDec_GetStmInfoPtr(decNo)->fxnFeedbackVIO = feedback;
    JbxvDecPortInfo *port = JBXV_Dec_GetPortInfoPtr(decNo);
    port->ulStreamNo = decNo;
    port->pstDecCpuIdArr.actualIndex = 1u;
    port->pstDecCpuIdArr.cpuId[0] = JBXV_GetLocalCpuId();
    return port;
}

// The record creating decoder `decNo` for a `width` x `height` stream at 30 frames a second, of
// the north codec type `codecType` and the stream protocol `proto`, decoded on this CPU (output
// mode 2 to port 7, value 9).
inline JbxvDecProcCfg DecCreateRecord(uint32_t decNo, uint32_t codecType, uint32_t proto, uint32_t width,
                                      uint32_t height)
{
    JbxvDecProcCfg dec;
    std::memset(&dec, 0, sizeof dec);
    dec.udwDecNo = decNo;
    dec.streamType = 2u;
    dec.codecType = codecType;
    dec.udwDecProto = proto;
    dec.frameRate = 30u;
    dec.udwDecImgWidth = width;
    dec.udwDecImgHeight = height;
    dec.OutputMode = 2u;
    dec.osDecPort = 7u;
    dec.outputValue = 9u;
    dec.rsv8 = JBXV_GetLocalCpuId(); // the decoder's CPU
    return dec;
}

}  // namespace video_master_test

#endif
