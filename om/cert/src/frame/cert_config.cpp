/*
 * Keeps the expiry settings in step with the configuration service and turns them into timers and
 * overdue checks. CertConfigInit loads the values, watches the keys and registers
 * CertConfigWatchNotify, through which later changes arrive. That notice handler applies period,
 * CRL operation and version items one by one and collects threshold items for a single pass at the
 * end. The timer callback and a threshold change check nothing themselves: they post a message to
 * the main task, whose handlers at the end of the file query the stores and broadcast the states.
 * The period lives here in g_period, the thresholds behind GetExpiredThreshold and
 * SetExpiredThreshold.
 */
#include "cert_config.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cert_frame.h"
#include "cert_manager.h"
#include "cert_manager_ca.h"
#include "cert_manager_crl.h"
#include "cert_manager_srv.h"
#include "cert_paths.h"
#include "cert_requests.h"
#include "cert_util.h"
#include "vyra_om_cert_client.h"
#include "vyra_os_timer.h"

namespace cert {
namespace {

// Counted in days and 1 until a load or an accepted change replaces it; the conversion to seconds
// happens only when the periodic timer is created.
std::atomic<uint32_t> g_period{1u};

/* The thresholds in the order of their index: business and manager certificates, business
 * and manager CRLs. */
const char *const kThresholdKeys[4] = {CERT_CFG_CERT_THRESHOLD, CERT_CFG_MANAGER_CERT_THRESHOLD,
                                       CERT_CFG_CRL_THRESHOLD, CERT_CFG_MANAGER_CRL_THRESHOLD};

uint32_t ClientRead(const char *key, std::string *value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    if (VyraOmConfigcopyStr2Key(&item, key) != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "copy str config fail: %s", key);
        return 1u;
    }
    if (VyraOmConfigStringGet(&item) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get str config fail: %s", key);
        return 1u;
    }
    // The length is bounded by the array, so a value that fills it without a terminating NUL is
    // not read past its end.
    value->assign(item.value.data, strnlen(item.value.data, sizeof(item.value.data)));
    return 0u;
}

// Returns 1 when the key or the number cannot be put into the item, otherwise whatever the
// configuration client returns for the write.
uint32_t ClientWrite(const char *key, uint32_t number)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    if (VyraOmConfigcopyStr2Key(&item, key) != 0 || VyraOmConfigsetUintValue(&item.value, number) != 0) {
        return 1u;
    }
    return VyraOmConfigStringSet(item);
}

// Reads and writes in this file go through these two pointers, so a test can replace the
// configuration service without touching the callers.
std::atomic<CertConfigReadFunc> g_read{ClientRead};
std::atomic<CertConfigWriteFunc> g_write{ClientWrite};

}  // namespace

uint32_t CertConfigReadText(const char *key, std::string *value)
{
    return g_read.load()(key, value);
}

namespace {

/* A whole decimal number of at most 10 digits that fits 32 bits. */
bool ParseU32(const std::string &text, uint32_t *out)
{
    // Signs, blanks and an empty text are refused, and leading zeros count towards the ten
    // characters. On each failure *out keeps its old value, which CertConfigLoad relies on for the
    // period.
    if (text.empty() || text.size() > 10u) {
        return false;
    }
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10u + static_cast<uint64_t>(c - '0');
    }
    // Ten digits reach at most 9999999999, which cannot overflow the 64-bit sum, so one test at
    // the end is enough: "4294967295" passes and "4294967296" is refused.
    if (v > UINT32_MAX) {
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

/* The first value of a changed item, as a text. */
bool ItemText(const ConfigCollectionItem &item, std::string *out)
{
    // An item without values leaves *out as it was.
    if (item.vals == nullptr || item.valueCount == 0u) {
        return false;
    }
    const ConfigIndexedValue &v = item.vals[0];
    out->assign(v.data, strnlen(v.data, sizeof(v.data)));
    return true;
}

std::string ItemKey(const ConfigCollectionItem &item)
{
    return std::string(item.key, strnlen(item.key, sizeof(item.key)));
}

// The indexes 0 to 3 follow kThresholdKeys. The smallest threshold is the one that limits the
// check period.
uint32_t SmallestThreshold()
{
    uint32_t m = UINT32_MAX;
    for (uint32_t i = 0; i < 4u; ++i) {
        m = std::min(m, GetExpiredThreshold(i));
    }
    return m;
}

// A period longer than a threshold could skip the whole warning time: with threshold 30 and period
// 40, a certificate seen with 31 days left would be 9 days past expiry at the next check. Equality
// is allowed, so with a smallest threshold of 30 a period of 30 passes and 31 is refused.
bool PeriodAboveThreshold(uint32_t period)
{
    if (period <= SmallestThreshold()) {
        return false;
    }
    CERT_SRV_LOG(CERT_SRV_ERR, "period %u not validity, larger than threshold %u|%u|%u|%u", period,
                 GetExpiredThreshold(0u), GetExpiredThreshold(1u), GetExpiredThreshold(2u), GetExpiredThreshold(3u));
    return true;
}

// Queues a message from the service to its own main task without waiting for the work to be done.
// The names are copied without their NUL, so the zeroed block has to supply what follows them, and
// a message without a word carries 0 in params[0].
uint32_t PostToMain(uint32_t msgId, bool withWord, uint32_t word)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = msgId;
    std::memcpy(msg.recvProcName, CERT_SERVER_PROC_NAME, std::strlen(CERT_SERVER_PROC_NAME));
    std::memcpy(msg.recvTaskName, CERT_SERVER_MAIN_TASK, std::strlen(CERT_SERVER_MAIN_TASK));
    if (withWord) {
        msg.params[0] = word;
    }
    return OsMsgAsynSend(&msg);
}

// Only posts, so the check itself runs on the main task and not in the timer's context. It returns
// 0 even when the post fails; that tick is then logged and brings no check.
int32_t CertCheckTimerCallback(OsTmrInfo * /*info*/)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "cert check timer start");
    if (PostToMain(CERT_MSG_CHECK_TIMER, false, 0u) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert check timer cpy fail");
    }
    return 0;
}

uint32_t CreateCheckTimer(uint32_t slot, uint32_t type, uint32_t seconds, bool useDefault)
{
    OsTmrInfo info;
    std::memset(&info, 0, sizeof(info));
    info.tmrType = type;
    info.callback = CertCheckTimerCallback;
    info.interval10Ms = seconds;
    return CertTimerCreate(slot, &info, useDefault);
}

// Each key here needs a branch in CertConfigWatchNotify, or its notices end there as an unknown
// key. The CRL issuer and URI are not watched because they are read only when an operation asks
// for them.
const char *const kWatchOrder[] = {CERT_CFG_CERT_THRESHOLD,        CERT_CFG_CRL_THRESHOLD,
                                   CERT_CFG_MANAGER_CERT_THRESHOLD, CERT_CFG_MANAGER_CRL_THRESHOLD,
                                   CERT_CFG_CHECK_PERIOD,           CERT_CFG_CRL_OPERATION,
                                   CERT_CFG_CERT_VERSION};

}  // namespace

uint32_t CertGetCheckPeriod() { return g_period.load(); }
void CertSetCheckPeriodForTest(uint32_t days) { g_period.store(days); }

void CertConfigSetIoForTest(CertConfigReadFunc read, CertConfigWriteFunc write)
{
    g_read.store(read != nullptr ? read : ClientRead);
    g_write.store(write != nullptr ? write : ClientWrite);
}

// A key that cannot be read or parsed does not stop the load: the others are still applied and the
// result becomes 1. Repaired values do not count as failures, and they are not written back to the
// configuration service.
uint32_t CertConfigLoad()
{
    uint32_t ret = 0;
    // The thresholds come before the period because the period is judged against the smallest of
    // them. A threshold that cannot be read or parsed keeps the value it had.
    for (uint32_t i = 0; i < 4u; ++i) {
        std::string text;
        uint32_t v = 0;
        if (g_read.load()(kThresholdKeys[i], &text) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "get u32  config fail: %s", kThresholdKeys[i]);
            ret = 1u;
            continue;
        }
        if (!ParseU32(text, &v)) {
            CERT_SRV_LOG(CERT_SRV_ERR, "parse u32 config val fail: %s", kThresholdKeys[i]);
            ret = 1u;
            continue;
        }
        // A stored value outside the rule of a change would drive the period to 0 and stop the
        // periodic check: it takes the default, as a refused change keeps the old value.
        if (v < kThresholdMin || v > kThresholdMax) {
            CERT_SRV_LOG(CERT_SRV_ERR, "cert threshold set err:%u,out[%d,%d]", v, static_cast<int>(kThresholdMin),
                         static_cast<int>(kThresholdMax));
            v = kThresholdDefault;
        }
        SetExpiredThreshold(i, v);
    }
    std::string text;
    // Starts from the period in force, so a failed read or parse keeps that one, and it still has
    // to pass the checks below.
    uint32_t period = g_period.load();
    if (g_read.load()(CERT_CFG_CHECK_PERIOD, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get u32  config fail: %s", CERT_CFG_CHECK_PERIOD);
        ret = 1u;
    } else if (!ParseU32(text, &period)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "parse u32 config val fail: %s", CERT_CFG_CHECK_PERIOD);
        ret = 1u;
    }
    bool valid = true;
    if (period < 1u || period > kPeriodMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "period %u not validity, out of [1, %d]", period, static_cast<int>(kPeriodMax));
        valid = false;
    } else if (PeriodAboveThreshold(period)) {
        valid = false;
    }
    if (!valid) {
        // With thresholds 90, 60, 90 and 90 an invalid period becomes 59. The test for 1 or less
        // keeps the subtraction from wrapping 0 to the largest 32-bit number, which would stretch
        // the timer interval beyond any use.
        const uint32_t smallest = SmallestThreshold();
        period = smallest <= 1u ? smallest : smallest - 1u;
        CERT_SRV_LOG(CERT_SRV_INFO, "set period %u", period);
    }
    g_period.store(period);
    return ret;
}

// The steps build on each other: connect, load, watch, and last the callback, so the settings are
// loaded before the callback is registered. A single key that fails to load already ends the start
// with 1, before any watch is registered.
uint32_t CertConfigInit()
{
    const uint32_t r = VyraOmConfigInit(0u, CERT_SERVER_PROC_NAME, CERT_CFG_MODULE);
    if (r != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "VyraOmConfigInit fail %u", r);
        return 1u;
    }
    if (CertConfigLoad() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "CertConfig init fail");
        return 1u;
    }
    for (const char *key : kWatchOrder) {
        // The length travels in 8 bits, so a watched key has to stay below 256 characters.
        const uint32_t w = VyraOmConfigWatch(key, static_cast<uint8_t>(std::strlen(key)), CERT_CFG_MODULE);
        if (w != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "regist config watch fail: %s %u", key, w);
            CERT_SRV_LOG(CERT_SRV_ERR, "InitWatchCallBackMap fail");
            return 1u;
        }
    }
    VyraOmConfigNotifyCallback(CertConfigWatchNotify, CERT_CFG_MODULE);
    return 0u;
}

void CertConfigWatchNotify(uint32_t msgId, uint32_t param1, uint32_t param2, ConfigCollections *changed)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "watch call back msg:%u,param1:%u,param2:%u", msgId, param1, param2);
    // Other message ids and notices without items are logged above and then dropped.
    if (msgId != 0x10000u || changed == nullptr || changed->item == nullptr) {
        return;
    }
    // Threshold changes are gathered first so that a notice changing all four leads to one new
    // check and one broadcast instead of four.
    std::map<std::string, std::string> pending;
    // At most 500 items of a notice are looked at; later ones are ignored.
    const uint32_t count = changed->count < 500u ? changed->count : 500u;
    for (uint32_t i = 0; i < count; ++i) {
        const ConfigCollectionItem &item = changed->item[i];
        const std::string key = ItemKey(item);
        // Period, CRL operation and version items act inside the loop, before the collected
        // thresholds are stored, so a period is judged against the thresholds in force before the
        // notice.
        if (key == CERT_CFG_CHECK_PERIOD) {
            (void)CertSetCheckPeriod(item);
            continue;
        }
        if (key == CERT_CFG_CRL_OPERATION) {
            (void)CertSetCrlOperationType(item);
            continue;
        }
        if (key == CERT_CFG_CERT_VERSION) {
            (void)CertSetCertVersionType(item);
            continue;
        }
        // An item without a value leaves this text empty, and CertSetExpiredThreshold stores
        // nothing for an empty text.
        std::string value;
        (void)ItemText(item, &value);
        CERT_SRV_LOG(CERT_SRV_INFO, "not watch config:%s in watchCallBackMap", key.c_str());
        CERT_SRV_LOG(CERT_SRV_INFO, "valuechange [%s][%s]", key.c_str(), value.c_str());
        bool threshold = false;
        for (const char *k : kThresholdKeys) {
            threshold = threshold || key == k;
        }
        if (!threshold) {
            CERT_SRV_LOG(CERT_SRV_ERR, "This config key no exit");
            continue;
        }
        (void)pending.emplace(key, value);  // the first value of a key within one notice wins
    }
    CertSetExpiredThreshold(&pending);
}

// Takes the changes by key, stores those in range and asks the main task for one new check. The
// map is emptied at the end, so a second call with it does nothing.
void CertSetExpiredThreshold(std::map<std::string, std::string> *pending)
{
    if (pending->empty()) {
        return;
    }
    std::string texts[4];
    bool certs = false;
    bool crls = false;
    for (const auto &p : *pending) {
        // The slots follow the threshold index. "CERTTHRESHOLD" is also found inside
        // "MANAGERCERTTHRESHOLD", so this flag decides between the two:
        // CERTIFICATE.EXPIRED.MANAGERCRLTHRESHOLD goes to slot 3, CERTIFICATE.EXPIRED.CRLTHRESHOLD
        // to slot 2.
        const bool manager = p.first.find("MANAGER") != std::string::npos;
        if (p.first.find("CERTTHRESHOLD") != std::string::npos) {
            texts[manager ? 1 : 0] = p.second;
            certs = true;
        } else if (p.first.find("CRLTHRESHOLD") != std::string::npos) {
            texts[manager ? 3 : 2] = p.second;
            crls = true;
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "CertSetExpiredThreshold - value change[%d][%d]", certs ? 1 : 0, crls ? 1 : 0);
    // The type comes from the keys seen, not from the values accepted: one certificate key and one
    // CRL key give 2, CRL keys alone 1, certificate keys alone 0.
    const uint32_t type = certs && crls ? kCheckBoth : (crls ? kCheckCrls : kCheckCerts);
    for (uint32_t i = 0; i < 4u; ++i) {
        if (texts[i].empty()) {
            continue;
        }
        uint32_t v = 0;
        // A refused value leaves the old threshold in place and does not hold back the others. 7
        // and 180 are still accepted; a text that is no number is logged as 0 or as the default v.
        if (!ParseU32(texts[i], &v) || v < kThresholdMin || v > kThresholdMax) {
            CERT_SRV_LOG(CERT_SRV_ERR, "cert threshold set err:%u,out[%d,%d]", v, static_cast<int>(kThresholdMin),
                         static_cast<int>(kThresholdMax));
            continue;
        }
        SetExpiredThreshold(i, v);
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "set cert checktype %u threshold success:%u %u %u %u", type, GetExpiredThreshold(0u),
                 GetExpiredThreshold(1u), GetExpiredThreshold(2u), GetExpiredThreshold(3u));
    if (PostToMain(CERT_MSG_THRESHOLD_CHANGED, true, type) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert check timer cpy fail");
    }
    pending->clear();
}

// A value that is missing, no number or out of its rule leaves both the stored period and the
// running timer alone. An accepted one replaces the timer as well, because that was created with
// the old interval.
uint32_t CertSetCheckPeriod(const ConfigCollectionItem &item)
{
    std::string text;
    if (!ItemText(item, &text)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "data err:data.vals null");
        return 1u;
    }
    uint32_t period = 0;
    if (!ParseU32(text, &period)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert check period set err: str2u32");
        return 1u;
    }
    if (period < 1u || period > kPeriodMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "period %u not validity, out of [1, %d]", period, static_cast<int>(kPeriodMax));
        CERT_SRV_LOG(CERT_SRV_ERR, "period %u not validity", period);
        return 1u;
    }
    if (PeriodAboveThreshold(period)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "period %u not validity", period);
        return 1u;
    }
    // Has to come before the timer is created again, since CertStartPeriodicCheckTimer takes the
    // interval from g_period.
    g_period.store(period);
    CERT_SRV_LOG(CERT_SRV_INFO, "set expired check period success %u", period);
    if (CertTimerDelete(CERT_TIMER_CHECK) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "delete timer %d failed", static_cast<int>(CERT_TIMER_CHECK));
        return 1u;
    }
    if (CertStartPeriodicCheckTimer() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert check timer start up fail");
        return 1u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "cert check timer start up succ after config change");
    return 0u;
}

// Operation 0 removes the platform CRL of the configured issuer, 1 only tests that the URI can be
// read, and 2 marks an operation as finished. Any other number is logged and fails. After each
// number except 2 the service writes 2 back, even when the operation failed; a value that is
// missing or no number returns before that.
uint32_t CertSetCrlOperationType(const ConfigCollectionItem &item)
{
    std::string text;
    if (!ItemText(item, &text)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "crl op type err:data.vals null");
        return 1u;
    }
    uint32_t op = 0;
    if (!ParseU32(text, &op)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "crl op type err: str2u32");
        return 1u;
    }
    // The value written back after each notice comes back as a notice of its own when the
    // service announces unchanged writes: it is the end of an operation, not a new one.
    if (op == kCrlOperationDone) {
        return 0u;
    }
    // Failure is the starting value, so an unreadable key or an unknown operation returns 1
    // without further code.
    uint32_t ret = 1u;
    std::string value;
    // Tries a second time after one second and leaves the text in value. The wait blocks the
    // calling thread, here the one that delivers the notice.
    auto readTwice = [&](const char *key) {
        if (g_read.load()(key, &value) == 0u) {
            return true;
        }
        (void)SleepUs(1000000u);
        if (g_read.load()(key, &value) == 0u) {
            return true;
        }
        CERT_SRV_LOG(CERT_SRV_ERR, "get crl uri config twice fail");
        return false;
    };
    if (op == 0u) {
        if (readTwice(CERT_CFG_CRL_ISSUER)) {
            CertManagerCrl *crl = CertManagerCrl::GetInstance();
            ret = crl != nullptr ? crl->RemovePlatformCrl(0u, value) : 1u;
        }
    } else if (op == 1u) {
        ret = readTwice(CERT_CFG_CRL_URI) ? 0u : 1u;
    } else {
        CERT_SRV_LOG(CERT_SRV_ERR, "crl op type err:%u", op);
    }
    (void)g_write.load()(CERT_CFG_CRL_OPERATION, kCrlOperationDone);
    return ret;
}

uint32_t CertSetCertVersionType(const ConfigCollectionItem &item)
{
    std::string text;
    if (!ItemText(item, &text)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert ver type set err:data.vals null");
        return 1u;
    }
    uint32_t type = 0;
    if (!ParseU32(text, &type)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert ver type set err: str2u32");
        return 1u;
    }
    // No range is checked here; ExchangeSrvType decides which types it takes, and its code is
    // returned unchanged.
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    const uint32_t r = srv != nullptr ? srv->ExchangeSrvType(type) : 1u;
    if (r != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "set cert version type failed, setValue:%u", type);
        return r;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "set cert version type successful, setValue:%u(0-VC,1-PKI,2-MiniCA)", type);
    return 0u;
}

// An unreadable or malformed value counts as inactive. The mask 0x19 is 16 + 8 + 1: a value of 8
// gives 1, while 6 has only bits 1 and 2 set and gives 0.
uint32_t CertIsCloudPlatformActive()
{
    std::string text;
    uint32_t value = 0;
    const uint32_t r = g_read.load()(CERT_CFG_ACTIVE_SERVERS, &text);
    if (r != 0u || !ParseU32(text, &value)) {
        value = 0u;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "cfg current value %u, ret %u", value, r);
    return (value & 0x19u) != 0u ? 1u : 0u;
}

uint32_t CertStartPeriodicCheckTimer()
{
    // The largest accepted period gives 180 * 86400 = 15552000, well inside 32 bits.
    return CreateCheckTimer(CERT_TIMER_CHECK, OS_TMR_TYPE_PERIOD, g_period.load() * kSecondsPerDay, false);
}

// The two timers are independent: when the periodic one fails, the first check is still set up,
// and either failure makes the result 1.
uint32_t CertStartCheckTimers()
{
    uint32_t r = 0;
    if (CertStartPeriodicCheckTimer() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert check timer start up fail");
        r = 1u;
    }
    // The interval 0 is only a filler, since the last argument asks for the slot's default delay.
    if (CreateCheckTimer(CERT_TIMER_FIRST_CHECK, OS_TMR_TYPE_ONCE, 0u, true) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert first check timer start up fail");
        r = 1u;
    }
    return r;
}

void MsgCheckTimer(TagMsgBlock * /*msg*/) { CertCheckOverdueAndBroadcast(); }

// Runs on the main task with the type that CertSetExpiredThreshold put into the first word. A type
// other than 0, 1 or 2 checks nothing, and the broadcast then reports both states as not checked.
void MsgThresholdChanged(TagMsgBlock *msg)
{
    const uint32_t type = msg->params[0];
    // A list that is not checked again is reported as such: its subscribers keep what they knew.
    uint32_t certState = CERT_OVERDUE_NOT_CHECKED;
    uint32_t crlState = CERT_OVERDUE_NOT_CHECKED;
    uint32_t srvState = CERT_OVERDUE_NOT_CHECKED;
    uint32_t caState = CERT_OVERDUE_NOT_CHECKED;
    if (type == kCheckCerts || type == kCheckBoth) {
        if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
            // Only the state returned for argument 0 goes into the broadcast; the result for
            // argument 1 is dropped. The CA and CRL stores below are handled the same way.
            srvState = srv->CheckOverdue(0u, true);
            (void)srv->CheckOverdue(1u, true);
        }
        if (CertManagerCa *ca = CertManagerCa::GetInstance()) {
            caState = ca->CheckOverdue(0u, true);
            (void)ca->CheckOverdue(1u, true);
        }
        // A store without an instance enters this merge as not checked.
        certState = CertGetMultiOverdueType(srvState, caState);
    }
    if (type == kCheckCrls || type == kCheckBoth) {
        if (CertManagerCrl *crl = CertManagerCrl::GetInstance()) {
            crlState = crl->CheckCrlOverdue(0u, true);
            (void)crl->CheckCrlOverdue(1u, true);
        }
    }
    // Subscribers receive two words, the certificate state first and the CRL state second, so the
    // order is part of the event.
    const uint32_t states[2] = {certState, crlState};
    const uint32_t ret = CertBroadcastEvent(CERT_EVENT_OVERDUE, states, sizeof(states));
    CERT_SRV_LOG(CERT_SRV_INFO, "broadcast overdue type[%d] overdue %d[srv:%d, ca:%d] %d broadcast [%u]",
                 static_cast<int>(type), static_cast<int>(certState), static_cast<int>(srvState),
                 static_cast<int>(caState), static_cast<int>(crlState), ret);
}

}  // namespace cert
