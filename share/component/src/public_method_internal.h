/* Parts of the public methods that tests reach on their own. */
#ifndef VYRA_SHARE_PUBLIC_METHOD_INTERNAL_H
#define VYRA_SHARE_PUBLIC_METHOD_INTERNAL_H

#include <QDate>
#include <QString>
#include <QTime>

namespace vyra {
namespace client {

QString FormatDateQt(QString format, const QDate &date);
QString FormatTimeQt(QString format, const QTime &time, bool withMs);

/* How long a program run waits to start and to end (30 s each). */
void SetProcessWaitForTest(int ms);

} // namespace client
} // namespace vyra

#endif
