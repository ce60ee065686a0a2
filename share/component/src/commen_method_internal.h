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

} // namespace client
} // namespace vyra

#endif
