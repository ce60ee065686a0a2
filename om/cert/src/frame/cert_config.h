/*
 * The expiry settings of the service: four thresholds (days before expiry from which a list's
 * certificates or CRLs count as expiring) and the period of the expiry check, read from the
 * configuration service at start-up and followed through its change notices; the timers of the
 * first and the periodic check; and the messages the check and a threshold change post to
 * "task_main". The values are single atomic words: the notice thread writes them while the
 * tasks and the stores read them.
 */
#ifndef CERT_CONFIG_H
#define CERT_CONFIG_H

#include <stdint.h>

#include <map>
#include <string>

#include "vyra_om_config_client.h"
#include "vyra_os_msg.h"

namespace cert {

#define CERT_CFG_CERT_THRESHOLD "CERTIFICATE.EXPIRED.CERTTHRESHOLD"
#define CERT_CFG_MANAGER_CERT_THRESHOLD "CERTIFICATE.EXPIRED.MANAGERCERTTHRESHOLD"
#define CERT_CFG_CRL_THRESHOLD "CERTIFICATE.EXPIRED.CRLTHRESHOLD"
#define CERT_CFG_MANAGER_CRL_THRESHOLD "CERTIFICATE.EXPIRED.MANAGERCRLTHRESHOLD"
#define CERT_CFG_CHECK_PERIOD "CERTIFICATE.EXPIRED.CHECKPERIOD"
#define CERT_CFG_CRL_OPERATION "CERTIFICATE.CRL.OPERATIONTYPE"
#define CERT_CFG_CRL_ISSUER "CERTIFICATE.CRL.ISSUER"
#define CERT_CFG_CRL_URI "CERTIFICATE.CRL.URI"
#define CERT_CFG_CERT_VERSION "CERTIFICATE.CERTVERTYPE"
#define CERT_CFG_MODULE "Cert"

/* Messages the timers and the threshold change post to "task_main". */
#define CERT_MSG_CHECK_TIMER 23u
#define CERT_MSG_THRESHOLD_CHANGED 32u
/* Timer slots of the first check after start and of the periodic check. */
#define CERT_TIMER_FIRST_CHECK 1u
#define CERT_TIMER_CHECK 2u

constexpr uint32_t kThresholdMin = 7u;
constexpr uint32_t kThresholdMax = 180u;
constexpr uint32_t kThresholdDefault = 90u;
constexpr uint32_t kPeriodMax = 180u;
constexpr uint32_t kSecondsPerDay = 86400u;
/* Check types of message 32. */
constexpr uint32_t kCheckCerts = 0u;
constexpr uint32_t kCheckCrls = 1u;
constexpr uint32_t kCheckBoth = 2u;
/* What the service writes back to the CRL operation key after each notice. */
constexpr uint32_t kCrlOperationDone = 2u;

uint32_t CertGetCheckPeriod();
void CertSetCheckPeriodForTest(uint32_t days);

/* What reads a key's text from the configuration service (0 read) and what writes a number to
 * one; tests put their own in place (null restores the configuration client). */
using CertConfigReadFunc = uint32_t (*)(const char *key, std::string *value);
using CertConfigWriteFunc = uint32_t (*)(const char *key, uint32_t value);
void CertConfigSetIoForTest(CertConfigReadFunc read, CertConfigWriteFunc write);
/* A key's text through the reader in place (0 read). */
uint32_t CertConfigReadText(const char *key, std::string *value);

/* Reads the five values; thresholds outside 7..180 fall back to 90 (logged), a period outside
 * its rule is repaired to the smallest threshold minus one. 1 when a key could not be read. */
uint32_t CertConfigLoad();
/* Connects to the configuration service, loads, registers the watches and the notice callback. */
uint32_t CertConfigInit();

/* The change notice: handlers of the watched keys, the threshold changes applied once after. */
void CertConfigWatchNotify(uint32_t msgId, uint32_t param1, uint32_t param2, ConfigCollections *changed);
/* The pending threshold changes (key → text) applied: accepted values stored, message 32 sent. */
void CertSetExpiredThreshold(std::map<std::string, std::string> *pending);
uint32_t CertSetCheckPeriod(const ConfigCollectionItem &item);
uint32_t CertSetCrlOperationType(const ConfigCollectionItem &item);
uint32_t CertSetCertVersionType(const ConfigCollectionItem &item);
/* Whether the cloud platform is active: any of bits 0, 3, 4 of its configuration value. */
uint32_t CertIsCloudPlatformActive();
#define CERT_CFG_ACTIVE_SERVERS "LOGIN.CLOUDPLAT.ACTIVE.ACTIVEDSERVERS"

/* Slot 2 (periodic, the check period in days) and slot 1 (once, after its 30 s). */
uint32_t CertStartCheckTimers();
uint32_t CertStartPeriodicCheckTimer();

/* Message 32: the lists of the check type checked again, the rest reported as not checked. */
void MsgThresholdChanged(TagMsgBlock *msg);
/* Message 23: every list checked and broadcast. */
void MsgCheckTimer(TagMsgBlock *msg);

}  // namespace cert

#endif
