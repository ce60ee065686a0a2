/* Whether the full local diagnosis that a log collection asks for first ever answers. The
 * projection library of this build has no diagnosis yet: its diagnosis requests answer "not
 * available" and report nothing, so a collection that waited for the check would wait out its
 * whole bound for nothing. The diagnosis manager of the projection library (issue 188) replaces this
 * file. */
#ifndef CORVALINK_LOGS_FULL_CHECK_AVAILABILITY_H
#define CORVALINK_LOGS_FULL_CHECK_AVAILABILITY_H

namespace full_check {

/* True when a full check's result comes back to the main window. */
bool Answers();

} // namespace full_check

#endif
