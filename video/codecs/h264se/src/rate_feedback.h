// The software encoder's rate feedback: statistics of the last pictures of a content stream
// against their budget, and the precise rate control that derives tight QP limits from them for
// very low rates. Both only write words of the control record; the encoder hands the record to
// the library.
#ifndef RATE_FEEDBACK_H
#define RATE_FEEDBACK_H

#include <atomic>
#include <cstdint>

#include "iqv264e.h"

/* Pictures that went through the statistics, counted over all encoders of the plug-in. */
std::atomic<uint32_t> &SwRateFrameCounter();

/* One picture's statistics after its encode: out is that call's output record. */
void SwRateStatistics(IQV264E_CTRL_PARAM &ctrl, const IQV264E_OUTARGS &out);

/* Applies the precise rate control to ctrl when systemOs is 2, the statistics signal trouble and
 * paramBitRate (kbit/s) is very low; true when it did. */
bool SwPreciseRateControl(IQV264E_CTRL_PARAM &ctrl, uint32_t paramBitRate, bool idrPending, int systemOs,
                          uint32_t channel);

/* Word and float access by byte offset into the record. */
uint32_t CtrlWord(const IQV264E_CTRL_PARAM &ctrl, uint32_t offset);
void SetCtrlWord(IQV264E_CTRL_PARAM &ctrl, uint32_t offset, uint32_t value);
float CtrlFloat(const IQV264E_CTRL_PARAM &ctrl, uint32_t offset);
void SetCtrlFloat(IQV264E_CTRL_PARAM &ctrl, uint32_t offset, float value);

#endif
