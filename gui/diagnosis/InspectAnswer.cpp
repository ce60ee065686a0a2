/* Reading the inspection service's answers. */
#include "InspectAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace diagnosis {

namespace {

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
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

int NetDiagState(const QJsonObject &object)
{
    const QJsonValue v = object.value(QStringLiteral("netDiagState"));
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
    return {obj.value("detectAbi").toString(), obj.value("multicastAbi").toString(), obj.value("networkAbi").toString()};
}

} // namespace diagnosis
