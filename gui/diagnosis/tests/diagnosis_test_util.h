// Shared pieces of the diagnosis tests: log capture with a wait, and the stand-in inspection
// service on the real bus (answers recorded requests with the 576-byte result record).
#ifndef CORVALINK_DIAGNOSIS_TEST_UTIL_H
#define CORVALINK_DIAGNOSIS_TEST_UTIL_H

#include <QString>
#include <QStringList>

#include "DiagnosisFacts.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace diagtest {

// Every Qt message since the last clear (any thread).
void ClearLog();
std::vector<std::string> LogLines();
bool Logged(const std::string &part);
size_t CountLogged(const std::string &part);

// The stand-in "ominspect": the requests it received (message 19), in order.
struct InspectRequest {
    std::vector<uint8_t> data;
};
std::vector<InspectRequest> InspectRequests();
void ClearInspectRequests();
// Automatic answers: for a request whose text contains item, answer (result, detail) at once.
// An empty map entry (no auto answer) leaves the request waiting.
void SetAutoAnswer(const std::string &item, const std::string &result, const std::string &detail);
void ClearAutoAnswers();
// Sends one answer record to the client task with the given message id.
void Answer(uint32_t msgId, const std::string &item, const std::string &result, const std::string &detail);

// Facts of a PC with drivers, a Wi-Fi display and a Windows-looking name; p2p: a wireless
// adapter exists.
diagnosis::DiagnosisFacts PcFacts(bool p2p);

bool WaitFor(const std::function<bool()> &cond, int ms = 10000);

} // namespace diagtest

#endif
