/* The engine's shared headers are C headers: each compiles alone in a C unit, with its size
 * and position checks. */
#include "acm_codec_ops.h"
#include "agc_api.h"
#include "ans_api.h"
#include "aud_clock.h"
#include "aud_equip_ids.h"
#include "audio_entry.h"
#include "audm_codec_blocks.h"
#include "audm_data_blocks.h"
#include "audm_log.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "eq_api.h"
#include "fagc_api.h"
#include "iae_api.h"
#include "vad_api.h"
#include "ve_api.h"

/* Compiling is the real test here; the single function only names types from the headers so that a
   C compiler must know them in full. */
size_t AudEngineHeadersCheckedInC(void);
/* The prototype above keeps strict C builds from warning about an external function defined
   without one. */
size_t AudEngineHeadersCheckedInC(void)
{
    /* sizeof needs a complete type, so a struct that is only declared stops the build. */
    return sizeof(AcmCodecOps) + sizeof(AudmAddEncoderMsg) + sizeof(AudmAddDecoderMsg) + sizeof(AudmDecCapSlot) +
           sizeof(AudmCodecCapRecord) + sizeof(AudSlaveLogRecord) + sizeof(AudmXmlCfg) + sizeof(AudmApaItem) +
           sizeof(IAEStreamAttr) + sizeof(AudTaskStartInfo) + sizeof(AudClockOps) + sizeof(AudmDevListEvent) +
           sizeof(AudmMicCmdFrame) + sizeof(AudmPhyDeviceRsp) + sizeof(AudInputEquip) + sizeof(AudOutputEquip) +
           sizeof(FagcCtrlRecord) + sizeof(AgcCreateParam) + sizeof(AgcStatus) + sizeof(AgcMemRecord) +
           sizeof(AnsCreateParam) + sizeof(AnsCtrlRecord) + sizeof(VeCreateParam) + sizeof(VeCtrlRecord);
}
