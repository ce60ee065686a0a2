/* Parts of the common methods that tests reach on their own. */
#ifndef VYRA_SHARE_COMMEN_METHOD_INTERNAL_H
#define VYRA_SHARE_COMMEN_METHOD_INTERNAL_H

#include <QString>

namespace vyra {
namespace client {

/* The client's scale step for a screen of the given logical DPI. */
double ScaleFactorForDpi(double logicalDpi);

/* Whether log upload is offered for a time-zone country (QLocale numbering) and the first UI
 * language. */
bool UploadLogsOffered(int country, const QString &firstUiLanguage);

/* The first entry of the user interface languages of the default locale. */
QString FirstUiLanguage();

enum class FileCopyResult { Copied, Kept, Failed };

/* Copies the file src to dest, the one copy routine of the common and public methods. An
 * existing dest is kept unless overwrite is set; then a file or link there is removed (the
 * link itself, never what it points to, and no mode is changed anywhere) and the copy takes
 * its place. A folder at dest is never replaced: Failed. */
FileCopyResult CopyOneFile(const QString &src, const QString &dest, bool overwrite);

} // namespace client
} // namespace vyra

#endif
