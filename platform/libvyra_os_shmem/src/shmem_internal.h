// Internal to libvyra_os_shmem: where its report lines go, so that tests can read them.
#ifndef VYRA_OS_SHMEM_INTERNAL_H
#define VYRA_OS_SHMEM_INTERNAL_H

namespace vyra_shmem {

// Receives each line the library reports instead of the system log; null restores the log.
using ReportSink = void (*)(const char *line);
void SetReportSinkForTest(ReportSink sink);

} // namespace vyra_shmem

#endif
