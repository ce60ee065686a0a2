/* Reading the inspection service's answers. */
#include "InspectAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace diagnosis {

namespace {

// strnlen stops at the first NUL or at the field's end, so a field filled to its last byte with no
// terminator is read whole and no further.
QString Field(const char *text, size_t size)
{
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, size)));
}

} // namespace

bool ReadInspectAnswer(uint32_t msgId, const InspectItemResult &record, InspectAnswer *out)
{
    if (msgId != 0u) {
        return false;
    }
    const QString result = Field(record.result, sizeof(record.result));
    if (result == QLatin1String("running")) {
        return false;
    }
    out->name = Field(record.itemName, sizeof(record.itemName));
    out->result = result;
    out->data = Field(record.detail, sizeof(record.detail));
    return true;
}

QJsonObject ReadAnswerObject(const QString &text)
{
    // Broken JSON gives a null document and an array has no object; object() is empty for both.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

int NetDiagState(const QJsonObject &object)
{
    const QJsonValue v = object.value(QStringLiteral("netDiagState"));
    // The type is tested first because toInt() on a text gives 0, which would read as a usable
    // network.
    return v.isDouble() ? v.toInt() : kNetDiagNotChecked;
}

QStringList ParseMulticastAnswer(const QString &text, const char **why)
{
    *why = nullptr;
    if (text.isEmpty()) {
        *why = "GetMulticastCapability result.isEmpty()!";
        return {};
    }
    const QJsonObject obj = ReadAnswerObject(text);
    if (obj.isEmpty()) {
        *why = "GetMulticastCapability jsonObject.isEmpty()!";
        return {};
    }
    // An object with any key gives three entries in this fixed order: {"detectAbi":"a"} becomes
    // "a", "", "".
    return {obj.value("detectAbi").toString(), obj.value("multicastAbi").toString(), obj.value("networkAbi").toString()};
}

bool ReadProbeAnswer(const QString &path, QByteArray *text)
{
    constexpr qint64 kProbeAnswerMax = 64;
    int fd = open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    char buf[kProbeAnswerMax];
    // An empty file or a failed read gives an empty text and still returns true; only a failed
    // open returns false.
    ssize_t n = read(fd, buf, sizeof(buf));
    close(fd);
    *text = QByteArray(buf, n > 0 ? static_cast<int>(n) : 0);
    return true;
}

} // namespace diagnosis
