// Inside the codec control: the shared tables of the codec tasks.
#ifndef JBXV_CODEC_CTRL_H
#define JBXV_CODEC_CTRL_H

#include <cstdint>

#include "vyra_video_codec_plugin.h"

#define JBXV_FORMAT_TAB_ROWS 148u
#define JBXV_FORMAT_END 149u     // one past the last format
#define JBXV_FORMAT_UNKNOWN 145u // a size the table does not know

// A north codec type of the service's interface as a codec slot; 8 for an unknown type.
uint32_t JBXV_CodecTypeTransform(int northType);
// The width (height) of a resolution format; 0 for a format without a row or past the end.
uint32_t JBXV_CodecGetWidthByFormatTable(uint32_t format);
uint32_t JBXV_CodecGetHeightByFormatTable(uint32_t format);
// The format of the first row with that exact size; 145 when none has it.
uint32_t JBXV_CodecGetFormatByWH(uint32_t width, uint32_t height);
// Coded sizes some decoders report turned into their display size: 0, or 1 for a null pointer.
int JBXV_CodecAdjustSpecialDecFormat(uint32_t *realWidth, uint32_t *realHeight);

#endif
