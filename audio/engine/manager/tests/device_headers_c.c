/* The device headers are C headers: they compile in a C unit with their size and position
 * checks. */
#include "audio_device.h"
#include "audm_cpures.h"
#include "audm_dev_caps.h"
#include "audm_notify.h"

size_t AudDeviceHeadersCheckedInC(void);
size_t AudDeviceHeadersCheckedInC(void)
{
    return sizeof(AudmDevCapacity) + sizeof(AudmSubDevList) + sizeof(AudmCpuResEntry) + sizeof(AudmUpStreamPort);
}
