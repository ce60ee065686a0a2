// What a decoder reports about its picture: its format, frame rate and whether it moves; the
// lookups of the 28 decoder slots by handle and by stream number.
#ifndef VIDEO_VIO_DEC_REPORT_H
#define VIDEO_VIO_DEC_REPORT_H

#include <cstdint>

// The image type of the decoder with this handle (the address of its stream number) or stream
// number; 234 when there is none.
uint32_t VIO_LogicCtrlCheckDecHandleExist(uintptr_t handle);
uint32_t VioGetDecIdByStmNo(uint32_t decStmNo);
void VIO_LogicCtrlSetDecReportStatusByStmNo(uint32_t decStmNo);
uint32_t VIO_LogicCtrlGetDecReportStatusByStmNo(uint32_t decStmNo);
uint32_t VIO_LogicMapMoveStateToAntiJitterSwitch(uint32_t videoMoveState);

#endif
