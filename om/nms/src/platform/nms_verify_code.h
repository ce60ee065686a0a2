// The device-management platform's verify-code request and the run's report serial.
#ifndef NMS_VERIFY_CODE_H
#define NMS_VERIFY_CODE_H

#include <stdint.h>

#include <string>

#include "vyra_httptrans.h"
#include "vyra_os_msg.h"

struct ExpiredCertInfo {
    char user[256];
    char issuer[256];
    char notBefore[32];
    char notAfter[32];
    uint8_t isOverdue;
};
static_assert(sizeof(ExpiredCertInfo) == 577, "platform certificate record");

struct VerifyCodeEvent {
    uint32_t code;
    ExpiredCertInfo info;
    uint8_t pad[3];
};
static_assert(sizeof(VerifyCodeEvent) == 584, "event 37");

uint32_t OmNmsProcArdenhallVerifyCode(TagMsgBlock *msg);
// 0 when the request was sent (event 37 follows), 1 when it could not be prepared.
uint32_t NmsGetArdenhallVerifyCode(const char *phone, bool needTrustCert);
// n-1 characters of alphabet and a NUL; 1 when a random draw failed (text ends there).
uint32_t NmsGetRandomNumber(uint32_t n, char *out, const char *alphabet);
// "/a/b/c" → "a, b, c"; empty when the result would pass 255 characters.
void NmsJoinNameComponents(const char *text, char *out, size_t size);
uint32_t ConvertTimeFormat(const char *text, uint32_t size, char *out);
// The run's 32-character report serial, made on first use; empty when none could be made.
std::string NmsReportSerial(bool make);
extern "C" int32_t NmsVerifyCodeCertCallback(uint32_t errCode, const LoginCertInfo *cert);

#endif
