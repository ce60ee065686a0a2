/*
 * Shares the module's log id and log file description between sources.
 */
#ifndef MEDIA_INIT_MODULE_INTERNAL_H
#define MEDIA_INIT_MODULE_INTERNAL_H

#include <atomic>
#include <cstdint>

#include "vyra_om_log_client.h"

uint16_t MediaLogModuleId();
CreateLogConfig MediaLogFileDescription();

#endif
