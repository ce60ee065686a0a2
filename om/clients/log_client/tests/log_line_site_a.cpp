/*
 * Logs at line number 4242 as long as the macro stays directly below #line.
 */
#include "log_line_sites.h"

namespace logtest {

void LogFromSiteA(VyraOmLogTap tap, const char *text)
{
#line 4242
    VYRA_OM_LIB_LOG(tap, VYRA_OM_LOG_TYPE_DEBUG, VYRA_OM_LOG_LEVEL_ERROR, "%s", text);
}

}  // namespace logtest
