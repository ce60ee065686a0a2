/*
 * The room device's CA bundle: downloading it and unpacking its certificates into the CA folder.
 */
#include "projection_client_internal.h"

uint32_t ProjectionClientDownloadCaBundle(void)
{
    PC_LOGE("no CA bundle download in this build");
    return 1u;
}
