// The HTTP client pauses after each disconnect (and after a proxied IPv6 head) before it goes on;
// the sessions of this program do not check those pauses, so it runs without them. The program
// links the client's objects: they are the copy every caller in the process binds to.
#include "http_internal.h"

namespace {
const bool g_noHttpPauses = (HttpSetPausesForTest(0, 0), true);
}
