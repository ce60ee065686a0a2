/* The public header is plain C: it compiles as C and gives C the same record layout. */
#include <stddef.h>

#include "vyra_httptrans.h"

_Static_assert(sizeof(HttpHeaderEntry) == 576, "header entry");
_Static_assert(offsetof(HttpTlsParam, tls_mode) == 2304, "TLS mode");
_Static_assert(offsetof(HttpTlsParam, verify_callback) == 2568, "verify callback");
_Static_assert(sizeof(LoginCertInfo) == 774, "certificate identity");
_Static_assert(offsetof(HttpCipherList, suites) == 4, "cipher list");

int HttptransHeaderCheckForTest(void)
{
    HttpTransferParam p = {0};
    return p.url == NULL ? 0 : 1;
}
