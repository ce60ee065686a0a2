/* The library's log lines go to the process's debug log. */
#ifndef CERT_CA_LOG_H
#define CERT_CA_LOG_H

#include "vyra_om_log_client.h"

#define CERT_CA_LOG_ERR(...) VYRA_OM_LIB_LOG(nullptr, VYRA_OM_LOG_TYPE_DEBUG, VYRA_OM_LOG_LEVEL_ERROR, __VA_ARGS__)
#define CERT_CA_LOG_INFO(...) VYRA_OM_LIB_LOG(nullptr, VYRA_OM_LOG_TYPE_DEBUG, VYRA_OM_LOG_LEVEL_INFO, __VA_ARGS__)

#endif
