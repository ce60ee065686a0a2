/* The headers the voice library shares with the engine compile as C, with their layout checks. */
#define APA_D_LIBRARY 1
#include "apa_d_api.h"
#include "apa_param_record.h"

int ApaHeadersCompileAsC(void);
int ApaHeadersCompileAsC(void)
{
    AudApaParamRecord record = {0};
    return (int)sizeof(record.chnMute);
}
