/*
 * Parses the bytes with Qt's JSON classes and walks down by key; a missing key or a value of
 * another type becomes an empty object there, so malformed input falls through to the default
 * status without an error path.
 */
#include "ToolBarStatus.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <climits>
#include <cmath>

namespace mainwindow {

namespace {

int WholeNumber(const QJsonValue &v)
{
    if (!v.isDouble()) {
        return 0;
    }
    const double d = v.toDouble();
    // The range test has to precede the cast, since converting an out-of-range double to int is
    // undefined. 1.5 and 3000000000 both give 0.
    if (!std::isfinite(d) || d < INT_MIN || d > INT_MAX || std::trunc(d) != d) {
        return 0;
    }
    return static_cast<int>(d);
}

}  // namespace

ToolBarStatus ParseToolBarStatus(const QByteArray &json)
{
    ToolBarStatus status;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    if (root.isEmpty()) {
        return status;
    }
    const QJsonObject bar = root.value(QStringLiteral("toolBarStatus")).toObject();
    const QJsonObject home = bar.value(QStringLiteral("homeButton")).toObject();
    if (!home.isEmpty()) {
        status.button = ToolBarButton::Home;
        status.isValid = WholeNumber(home.value(QStringLiteral("isValid")));
        return status;
    }
    const QJsonObject back = bar.value(QStringLiteral("backButton")).toObject();
    if (!back.isEmpty()) {
        status.button = ToolBarButton::Back;
        status.isValid = WholeNumber(back.value(QStringLiteral("isValid")));
    }
    return status;
}

}  // namespace mainwindow
