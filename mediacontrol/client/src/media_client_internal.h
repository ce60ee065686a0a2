/* Inside the media-control client. */
#ifndef MEDIA_CLIENT_INTERNAL_H
#define MEDIA_CLIENT_INTERNAL_H

#include "vyra_om_log_client.h"

/* Sees every line of the client (level and text) before it is recorded. */
void MediaClientSeamSetLogTap(VyraOmLogTap tap);

#endif
