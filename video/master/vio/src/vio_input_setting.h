// The input engine setting: every input engine's image turned into its OS input configuration
// per CPU, the input engine control and the encoders that read an input kept in step; and the
// logic's record of which input feeds which encoder stream.
#ifndef VIDEO_VIO_INPUT_SETTING_H
#define VIDEO_VIO_INPUT_SETTING_H

#include <cstdint>

#include "vio_logic_state.h"
#include "vio_os_adapt.h"

#define VIO_CAP_CONNECT_MAX 24u

struct tagVIO_S_CAPTURE_CONNECT_INFO {
    uint8_t bEnable;
    uint8_t stmType;
    uint32_t imgType;
    uint32_t capHandle; // the input engine
    uint32_t encHandle; // the encoder stream
};

int32_t SetCapConInfo(uint32_t inEngNo, uint32_t encStmNo, uint32_t stmType, uint32_t imgType);
int32_t ClearCapConInfo(uint32_t encStmNo);
// Visits a copy of every connection, in encoder stream order.
void VioForEachCapConInfo(void (*visit)(const tagVIO_S_CAPTURE_CONNECT_INFO &info, void *ctx), void *ctx);

int32_t VyraLogicCtrlSetInEngine(tagVIO_S_CFG_VI_PARAM *cfg, uint32_t inEngNo, uint32_t reserved, uint32_t *imgType);
int32_t VyraLogicCtrlIudegParams(tagVIO_S_CFG_VI_PARAM *cfg, uint32_t inEngNo, tagVIO_S_IMAGE_INFO *image);
int32_t VyraLogicCtrlCopyParams(tagVIO_S_CFG_VI_PARAM *cfg, uint32_t inEngNo, const tagVIO_S_IMAGE_INFO *image);
void VyraLogicCtrlCopyAppInfo(tagVIO_S_CFG_VI_PARAM *cfg, const tagVIO_S_IMAGE_INFO *image);

// Tests: the encoder re-creation the setting asks for (empty: the media control's).
struct VideoVioInSetSeam {
    uint32_t (*encoderReCreate)(uint32_t encStmNo);
};
VideoVioInSetSeam &VideoVioSeamInSet();

#endif
