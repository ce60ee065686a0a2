// Two call sites of the O&M libraries' log line in two source files, written at the same
// line number: what tells them apart is the file each was written in.
#ifndef LOG_LINE_SITES_H
#define LOG_LINE_SITES_H

#include "vyra_om_log_client.h"

namespace logtest {

constexpr uint32_t kSharedSiteLine = 4242u;
void LogFromSiteA(VyraOmLogTap tap, const char *text);
void LogFromSiteB(VyraOmLogTap tap, const char *text);

}  // namespace logtest

#endif
