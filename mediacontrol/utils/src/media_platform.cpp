#include "media_platform.h"

void MediaLoomerInit(uint16_t) {}

void MediaLoomerAudioDetection(std::string, bool) {}

void MediaAudioReportToLoomer(std::string, bool) {}

int MediaAudioSetPeripheralBatchItem(std::string, unsigned int, unsigned int, std::string, bool)
{
    return -1;
}

int MediaVideoSetPeripheralBatchItem(std::string, unsigned int, unsigned int, std::string, bool)
{
    return -1;
}

void MediaLoomerReportAllPeripherals() {}
