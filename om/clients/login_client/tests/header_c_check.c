/* The public header is plain C: this file only has to compile as C11. */
#include "vyra_login_client.h"

int LoginHeaderCheckSize(void);
int LoginHeaderCheckSize(void)
{
    return (int)(sizeof(LoginMsgParam) + sizeof(LoginAuthInfo) + sizeof(LoginUserLoginInfo));
}
