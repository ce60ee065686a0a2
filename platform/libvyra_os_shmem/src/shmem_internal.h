// Internal to libvyra_os_shmem: where its report lines go, and its sweep of blocks that dead
// processes left, so that tests can reach them.
#ifndef VYRA_OS_SHMEM_INTERNAL_H
#define VYRA_OS_SHMEM_INTERNAL_H

namespace vyra_shmem {

// Receives each line the library reports instead of the system log; null restores the log.
using ReportSink = void (*)(const char *line);
void SetReportSinkForTest(ReportSink sink);

// Removes the names of this user's blocks whose holding processes have all gone, as the
// first create of a process does; the number removed.
unsigned SweepStaleForTest();

} // namespace vyra_shmem

#endif
