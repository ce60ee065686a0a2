// The format decision of an encoder stream: applied now, as an update of the running encoder, or
// kept until that encoder is deleted or its update done; when applied, the output image that
// feeds the encoder and the encoder's region and start.
#ifndef VIDEO_VIO_ENC_FORMAT_H
#define VIDEO_VIO_ENC_FORMAT_H

#include <cstdint>

#include "vio_logic_state.h"
#include "vyra_video_conf.h"

// The media engine's encoder calls as the decision makes them; a test puts its recorder in a
// slot (empty: the real one).
struct VideoVioEncSeam {
    uint32_t (*setCpuId)(uint32_t encStmNo, uint32_t cpuId);
    uint32_t (*setAnnoPageSrcFlag)(uint32_t encStmNo, uint32_t flag);
    uint32_t (*setRegion)(uint32_t encStmNo, const JBX_V_IMG_ENCORRENDER_INUT_PARAM *region, uint32_t encLinkNum);
    uint32_t (*start)(uint32_t encStmNo, uint32_t startMode);
    uint32_t (*isStarted)(uint32_t encStmNo);
};
VideoVioEncSeam &VideoVioSeamEnc();

void VIO_LogicCtrlCopyEncFormat(VIO_S_ENC_FORMAT_INFO *dst, const VIO_S_ENC_FORMAT_INFO *src);
// The output and sub-picture CPUs of an output image: 0 / 1.
int32_t VIO_LogicCtrlSetOutPutCpuId(uint32_t reserved, tagVIO_S_IMAGE_INFO *image);
// The encode link counter (applied formats modulo 10000); tests set it.
uint32_t VioEncLinkCounter();
void VioSeamSetEncLinkCounter(uint32_t value);

#endif
