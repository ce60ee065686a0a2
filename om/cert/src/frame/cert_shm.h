/*
 * The two parsers of shared-memory requests, on their own for the fuzz target.
 */
#ifndef CERT_SHM_H
#define CERT_SHM_H

#include <stdint.h>

#include "vyra_om_cert_client.h"
#include "vyra_os_msg.h"

namespace cert {

/* Message 24: the requested name (NUL added) and the block size (word 0 + 1); 0 or 1 (logged). */
uint32_t ParseCreateShmRequest(const TagMsgBlock *msg, char name[CERT_SHM_REQ_NAME_LEN], uint32_t *size);
/* A type-1 request: the block name with its NUL inside the data; 0 or 1 ("share mem name error"). */
uint32_t ParseShmNameRequest(const TagMsgBlock *msg, char name[CERT_SHM_NAME_LEN]);

}  // namespace cert

#endif
