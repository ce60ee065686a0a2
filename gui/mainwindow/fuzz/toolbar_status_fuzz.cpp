// The device's mirror-control tool-bar message: any bytes give no button, or one button with a
// value; the answer depends only on the bytes; a home button wins over a back button whatever
// else its object holds.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "ToolBarStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const mainwindow::ToolBarStatus first = mainwindow::ParseToolBarStatus(json);
    const mainwindow::ToolBarStatus again = mainwindow::ParseToolBarStatus(json);
    if (first.button != again.button || first.isValid != again.isValid) {
        abort();
    }
    if (first.button == mainwindow::ToolBarButton::None && first.isValid != 0) {
        abort();
    }
    // The same bytes as a text beside the buttons.
    const QJsonObject home{{QStringLiteral("note"), QString::fromUtf8(json)}};
    const QJsonObject back{{QStringLiteral("isValid"), 1}};
    const QJsonObject bar{{QStringLiteral("homeButton"), home}, {QStringLiteral("backButton"), back}};
    const QJsonObject root{{QStringLiteral("toolBarStatus"), bar}};
    const mainwindow::ToolBarStatus mixed = mainwindow::ParseToolBarStatus(QJsonDocument(root).toJson());
    if (mixed.button != mainwindow::ToolBarButton::Home || mixed.isValid != 0) {
        abort();
    }
    return 0;
}
