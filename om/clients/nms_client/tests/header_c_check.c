/* The public header is plain C: this file only has to compile as C11. */
#include "vyra_om_nms_client.h"

int NmsHeaderCheckSize(void);
int NmsHeaderCheckSize(void)
{
    return (int)(sizeof(NmsWebsocketSendDataInfo) + sizeof(VerifyCodeRequest) + sizeof(IdMgrUploadLogParam));
}
