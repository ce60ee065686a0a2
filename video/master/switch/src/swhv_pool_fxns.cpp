// The get/return functions the switch hands to the FEC objects and the H.263+/H.263
// conversion object, so that they take their packet buffers and working memory from the
// switch's pools. The channel argument is not used; a refused return is traced and still
// answered with success, the buffer staying with the caller.
#include "swhv_internal.h"

namespace {

// The size is written even when the pool gave nothing, so callers must test the returned pointer
// and not the size. A null size is accepted.
void *TakeFrom(SwhvHandle pool, int *size, int bufSize)
{
    void *buf = SwhGetEmptyBufFromBufPool(pool);
    if (size != nullptr) {
        *size = bufSize;
    }
    return buf;
}

// Answers 1 just for a null buffer. A null nullText makes that case silent.
int GiveBack(SwhvHandle pool, void *buffer, const char *nullText)
{
    if (buffer == nullptr) {
        if (nullText != nullptr) {
            SWHV_TRACE_ERR("%s", nullText);
        }
        return 1;
    }
    if (SwhReturnBufToBufPool(pool, buffer) != 0u) {
        SWHV_TRACE_ERR("Return buf fail.");
    }
    return 0;
}

// Unlike TakeFrom it needs both outputs and writes them on success alone, so a caller's variables
// keep their old values when the pool is empty.
int GetForObject(void **buffer, int *size)
{
    if (size == nullptr || buffer == nullptr) {
        return 1;
    }
    void *buf = SwhGetEmptyBufFromBufPool(SwhGetSecBufPoolHandle());
    if (buf == nullptr) {
        return 1;
    }
    *buffer = buf;
    *size = static_cast<int>(SWHV_PACKET_BUF_SIZE);
    return 0;
}

SwhvHandle SecEncPool()
{
    return SwhvGetSecEncBufPoolHandle();
}

}  // namespace

int SWHV_SECGetEmptyBufForSECD(uint32_t, void **buffer, int *size)
{
    return GetForObject(buffer, size);
}

// The conversion object fetches its output buffers through this; SWHV_H263PlusVsH263SndFullRtpBuf
// returns them to the same pool.
int SWHV_GetEmptyBufForH263PlusVsH263(uint32_t, void **buffer, int *size)
{
    return GetForObject(buffer, size);
}

void *SWHV_SWHGetEmptyBufForSECD(uint32_t, int *size)
{
    return TakeFrom(SwhGetSecBufPoolHandle(), size, static_cast<int>(SWHV_PACKET_BUF_SIZE));
}

// The input side's getter; it draws on the same pool as the object's output, so one conversion can
// hold buffers for both at once.
void *SWHV_SWHGetEmptyBufForH263PlusVsH263(uint32_t, int *size)
{
    return TakeFrom(SwhGetSecBufPoolHandle(), size, static_cast<int>(SWHV_PACKET_BUF_SIZE));
}

int SWHV_ReturnBufForSECD(uint32_t, void *buffer, int)
{
    return GiveBack(SwhGetSecBufPoolHandle(), buffer, "RtpData is nullptr!");
}

// The size pointer is ignored, and a null buffer is refused without a trace.
int SWHV_ReturnEmptyBufForSECR(uint32_t, void *buffer, int *)
{
    return GiveBack(SwhGetSecBufPoolHandle(), buffer, nullptr);
}

int SWHV_SWHReturnBufForH263PlusVsH263(uint32_t, void *buffer)
{
    return GiveBack(SwhGetSecBufPoolHandle(), buffer, "pRtpData is nullptr!");
}

int SWHV_ReturnBufForH263PlusVsH263(uint32_t, void *buffer)
{
    return GiveBack(SwhGetSecBufPoolHandle(), buffer, "pRtpData is nullptr!");
}

void *SWHV_GetBufForSECEChan(int *size)
{
    return TakeFrom(SecEncPool(), size, static_cast<int>(SWHV_SEC_ENC_BUF_SIZE));
}

int SWHV_ReturnBufForSECEChan(void *buffer)
{
    return GiveBack(SecEncPool(), buffer, nullptr);
}

// Here the size is required: without it the call ends before a buffer leaves the pool.
void *SWHV_GetBufForSECDChan(int *size)
{
    if (size == nullptr) {
        return nullptr;
    }
    return TakeFrom(SwhGetSecDecBufPoolHandle(), size, static_cast<int>(SWHV_SEC_DEC_BUF_SIZE));
}

int SWHV_ReturnBufForSECDChan(void *buffer)
{
    return GiveBack(SwhGetSecDecBufPoolHandle(), buffer, nullptr);
}

// Working memory for a conversion object, from a different pool than its packets; it must go back
// through SWHV_ReturnBufForH263PlusVsH263Chan and not through the packet return functions.
void *SWHV_GetBufForH263PlusVsH263Chan(int *size)
{
    return TakeFrom(SwhGetH263PlusVsH263BufPoolHandle(), size, static_cast<int>(SWHV_H263_CONV_BUF_SIZE));
}

int SWHV_ReturnBufForH263PlusVsH263Chan(void *buffer)
{
    return GiveBack(SwhGetH263PlusVsH263BufPoolHandle(), buffer, nullptr);
}
