/* Reading the inspection service's answers: the 576-byte result record handed to the answer
 * callback, and the multicast item's JSON text. Pure functions of their input. */
#ifndef CORVALINK_INSPECT_ANSWER_H
#define CORVALINK_INSPECT_ANSWER_H

#include <QByteArray>
#include <QString>
#include <QJsonObject>
#include <QStringList>

#include <cstdint>

#include "vyra_om_inspect_engine_client.h"

namespace diagnosis {

struct InspectAnswer {
    QString name;
    QString result;
    QString data;
};

/* The probe's answer file, read without following a link (at most 64 bytes: the answer is one
 * character, anything longer is not an answer); false when it cannot be opened. */
bool ReadProbeAnswer(const QString &path, QByteArray *text);

/* A finished answer of message id 0 into *out (texts read within their fields, NUL or not);
 * false for another message or an item that is still running. */
bool ReadInspectAnswer(uint32_t msgId, const InspectItemResult &record, InspectAnswer *out);

/* The JSON object of an answer's text; empty for a text that is not a JSON object. */
QJsonObject ReadAnswerObject(const QString &text);

/* The LAN state of a network-path answer: "netDiagState" (0 usable, 1 not usable), or
 * kNetDiagNotChecked when the answer holds none (missing, not a number): the device did not
 * check, which says nothing about the network. */
constexpr int kNetDiagNotChecked = -1;
int NetDiagState(const QJsonObject &object);

/* The values of "detectAbi", "multicastAbi" and "networkAbi" (a missing or non-text value gives
 * an empty text); an empty list for an empty text or a text that is not a non-empty JSON object,
 * with *why naming the failure. */
QStringList ParseMulticastAnswer(const QString &text, const char **why);

} // namespace diagnosis

#endif
