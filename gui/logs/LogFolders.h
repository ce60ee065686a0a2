/* The folders of log collection and upload, one answer for every window that uses them: the data
 * folder is the one that holds the GUI log folder; the temporary copy, the user archives and the
 * upload archive lie beside that log folder, never in the current folder (which may be read-only
 * or shared). */
#ifndef CORVALINK_LOGS_LOG_FOLDERS_H
#define CORVALINK_LOGS_LOG_FOLDERS_H

#include <QString>

namespace logs {

/* The client's per-user data folder (no trailing "/"). */
QString DataFolder();
/* The source of every collection: the GUI log folder, data folder + "/log". */
QString LogFolder();
/* The working copy of one run: data folder + "/tmplog". */
QString TempFolder();
/* The user archives: data folder + "/CorvalinkLog". */
QString ArchiveFolder();
/* The upload archive's folder: data folder + "/CorvalinkLog2Upload/". */
QString UploadFolder();
/* The services' own logs ("*.log"): the "vyralog/logout" folder of the log root the program
 * names for the log service (the SDK's log folder); with the test seam, data folder +
 * "/sdklog/vyralog/logout". They go into the user archive as "log/vyralog/logout/". */
QString ServiceLogFolder();
/* The result file the diagnostics service keeps of local diagnoses ("IntelligentDiagnosisResult.json"
 * in the log root it was given, the SDK's log folder); with the test seam, data folder + "/sdklog/".
 * It goes into the user archive as "log/IntelligentDiagnosisResult.json". */
QString DiagnosisResultFile();

/* Seam: tests point the data folder at a temporary tree (empty: back to the GUI log's). */
void SetDataFolderForTest(const QString &folder);

} // namespace logs

#endif
