/* The device checks of the diagnosis: system version gates, adapters, graphics, Wi-Fi, Miracast,
 * the virtual devices and their service, rights and the client version. */
#include "CheckDeviceInfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVector>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <new>
#include <string>

#include "InspectAnswer.h"
#include "WfdSupport.h"
#include "vyra_vdev.h"

namespace {

// Compared for exact equality in IsRealtekAdapter(), so a description with a suffix such as " #2"
// does not match. A match rules the PC out of peer-to-peer projection.
const char *const kRealtekAdapters[] = {"Realtek 8821CE Wireless LAN 802.11ac PCI-E NIC",
                                        "Realtek 8822CE Wireless LAN 802.11ac PCI-E NIC",
                                        "Realtek RTL8852BE WiFi 6 802.11ax PCIe Adapter"};
// Searched as substrings, unlike the Realtek and AX201 names, so "Microsoft Wi-Fi Direct Virtual
// Adapter #2" still counts as present.
const char *const kWiFiDirectAdapters[] = {
    "Microsoft Wi-Fi Direct Virtual Adapter",
    "Qualcomm FastConnect 6900 Wi-Fi 6E Dual Band Simultaneous (DBS) WiFiCx Network Adapter"};
const char kAX201Adapter[] = "Intel(R) Wi-Fi 6 AX201 160MHz";

const char kWindows10[] = "Windows 10";
const char kWindows10OrLater[] = "Windows 10 or later";
// The system name that selects the Windows version rules; under any other name the gates compare
// feature levels instead.
const char kWindowsName[] = "Windows";

/* Logs why this PC cannot project over Wi-Fi Direct; false. */
bool NoP2P(const char *why)
{
    // Streamed as a C string because QDebug would put quotes around a QString; the temporary
    // string lives until the statement ends.
    qInfo() << (std::string("This pc does not support p2p, ") + why).c_str();
    return false;
}

} // namespace

namespace diagnosis {

// Takes the first and third dot-separated fields and skips the second: "10.0.19045" gives major 10
// and build 19045. A field that is missing or not a plain number becomes 0, which the version
// gates treat as too old.
void ParseVersionText(const QString &text, int *major, int *build)
{
    const QStringList parts = text.split('.');
    *major = parts.size() > 0 ? parts.at(0).toInt() : 0;
    *build = parts.size() > 2 ? parts.at(2).toInt() : 0;
}

bool WindowsP2PVersionGate(int major, int build)
{
    return major >= 10 && build >= 19041;
}

// The exact complement of WindowsP2PVersionGate(): 10 with build 19041 is new enough for both, 10
// with 19040 for neither. Change the two limits together if they are to stay aligned.
bool WindowsByomTooOld(int major, int build)
{
    return major < 10 || build <= 19040;
}

// Expects the full text GetOsVersion() builds. "Windows 10 Pro 2004 64 bit" has five blanks, so
// word 2 is 10, word 4 is 2004 and word 5 is 64, and the gate passes. The words are found by
// position, so a product name with one word more or fewer shifts them and fails the gate.
bool WindowsByomTextGate(const QString &osText)
{
    // Word n lies between blank n-1 and blank n; a word without its blanks counts as 0.
    QVector<int> blanks;
    for (int i = 0; i < osText.size(); ++i) {
        if (osText.at(i) == ' ') {
            blanks << i;
        }
    }
    auto word = [&](int n) {
        // Word n needs a blank on both sides: n below 2 has none in front, and blanks.at(n - 1)
        // must exist for the end. This also keeps both at() calls within range.
        if (n < 2 || n - 1 >= blanks.size()) {
            return 0;
        }
        const int from = blanks.at(n - 2) + 1;
        return osText.mid(from, blanks.at(n - 1) - from).toInt();
    };
    return word(2) >= 10 && word(4) >= 2004 && word(5) == 64;
}

} // namespace diagnosis

// Creates the object on first use, under a lock because several threads may ask at once. The
// allocation does not throw, so the result can be null; a later call then tries again.
CheckDeviceInfo *CheckDeviceInfo::getInstance()
{
    static std::mutex lock;
    static CheckDeviceInfo *instance = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (instance == nullptr) {
        instance = new (std::nothrow) CheckDeviceInfo();
    }
    return instance;
}

// Swaps the fact sources and drops both adapter caches under one lock, since the cached names came
// from the previous sources.
void CheckDeviceInfo::setFacts(const diagnosis::DiagnosisFacts &facts)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_facts = facts;
    m_adapterList.clear();
    m_realtekAdapterList.clear();
}

// Returns a copy, so callers run the queries without holding m_lock. The mutex is not recursive:
// calling this while holding m_lock would deadlock.
diagnosis::DiagnosisFacts CheckDeviceInfo::facts() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_facts;
}

// Always returns true. The query's result is ignored and the structure starts zeroed, so a query
// that writes nothing yields an empty name and version 0. Note that info.minor receives the build
// number, not the second version field.
bool CheckDeviceInfo::UtilGetOsInfo(UtilOSInfo &info)
{
    DevmSystemInfo osInfo = {};
    (void)facts().systemInfo(&osInfo);
    // strnlen keeps the read inside the fixed-size field even when no terminator is there.
    const QString name = QString::fromUtf8(osInfo.systemOsName, static_cast<int>(strnlen(osInfo.systemOsName, sizeof(osInfo.systemOsName))));
    const QString version =
        QString::fromUtf8(osInfo.systemOsVersion, static_cast<int>(strnlen(osInfo.systemOsVersion, sizeof(osInfo.systemOsVersion))));
    qInfo() << "UtilGetOsInfo osInfo.systemOsName =" << name << ",info.systemOsVersion =" << version
            << ",info.bitType =" << static_cast<int>(osInfo.bitType);
    const QStringList parts = version.split('.');
    qInfo() << "UtilGetOsInfo major =" << (parts.size() > 0 ? parts.at(0) : QString());
    qInfo() << "UtilGetOsInfo minor =" << (parts.size() > 2 ? parts.at(2) : QString());
    diagnosis::ParseVersionText(version, &info.major, &info.minor);
    info.systemOsName = name.toStdString();
    info.arch = osInfo.bitType;
    return true;
}

// Stores two texts: m_osVersion keeps the full one for WindowsByomTextGate(), while the display
// text, which is returned, is shortened to "Windows 10 or later" for names starting with "Windows
// 10".
QString CheckDeviceInfo::GetOsVersion()
{
    UtilOSInfo osInfo;
    const int result = UtilGetOsInfo(osInfo) ? 1 : 0;
    qInfo() << "GetOsVersion result:" << result << ",osInfo.arch =" << osInfo.arch;
    // Built before the lock is taken, because facts() takes m_lock itself.
    const QString text = facts().prettyProductName() + " " + QString::number(osInfo.arch) + " bit";
    std::lock_guard<std::mutex> hold(m_lock);
    m_osDisplayVersion = text;
    m_osVersion = text;
    if (m_osDisplayVersion.startsWith(kWindows10)) {
        m_osDisplayVersion = kWindows10OrLater;
    }
    qInfo() << "GetOsVersion m_osVersion :" << m_osVersion;
    return m_osDisplayVersion;
}

bool CheckDeviceInfo::GetOsVersionIsSupportBYOM()
{
    (void)GetOsVersion();
    QString osVersion;
    {
        // Reads the member rather than GetOsVersion()'s return value: the shortened "Windows 10 or
        // later" has no fourth or fifth word between blanks and would fail the text gate.
        std::lock_guard<std::mutex> hold(m_lock);
        osVersion = m_osVersion;
    }
    if (osVersion.isEmpty()) {
        qInfo() << "Failed to obtain the operating system version.";
        return false;
    }
    UtilOSInfo info;
    (void)UtilGetOsInfo(info);
    if (info.systemOsName == kWindowsName) {
        return diagnosis::WindowsByomTextGate(osVersion);
    }
    return facts().byomFeatureLevel() >= diagnosis::kNewestFeatureLevel;
}

bool CheckDeviceInfo::GetOsVersionIsSupportP2P()
{
    // The right side runs, and logs, only when the version check fails.
    return p2pVersionOk() || NoP2P("system version is not supported.");
}

QString CheckDeviceInfo::GetOsVersionForP2P()
{
    const QString os = GetOsVersion();
    UtilOSInfo info;
    (void)UtilGetOsInfo(info);
    // A system named Windows gets the plain text whatever its version; elsewhere a failed
    // feature-level check adds the explanation.
    if (info.systemOsName == kWindowsName || p2pVersionOk()) {
        return os;
    }
    return QCoreApplication::translate("CheckDeviceInfo",
                                       "%1: this computer has no Wi-Fi radio, which Wi-Fi Direct needs")
        .arg(os);
}

// Returns the first obstacle found: 3 for a system that is too old, 1 for no virtual device, 2 for
// a service that does not answer, 0 for ready. For example, a new enough system with a virtual
// camera, an ordinary user and a failing service probe gives 2.
int CheckDeviceInfo::GetBYOMStatus()
{
    UtilOSInfo info;
    (void)UtilGetOsInfo(info);
    const bool tooOld = info.systemOsName == kWindowsName
                            ? diagnosis::WindowsByomTooOld(info.major, info.minor)
                            : facts().byomFeatureLevel() < diagnosis::kNewestFeatureLevel;
    if (tooOld) {
        return 3;
    }
    if (!IsInstallBYOMDriven()) {
        return 1;
    }
    // An administrator gets 0 without the service being probed.
    if (IsAdministrators()) {
        return 0;
    }
    return IsStartBYOMService() ? 0 : 2;
}

std::vector<std::string> CheckDeviceInfo::GetAdapters()
{
    std::vector<std::string> out;
    VyraOmDevmNetworkAdapterInfo dummy = {};
    // Goes in with count 0 and a one-element placeholder. The loop reads through list.entries, so
    // the query must leave it pointing at as many entries as it counts.
    DevmAdapterList list = {&dummy, 0u};
    if (facts().adapters(&list) != 0 || list.entries == nullptr) {
        return out;
    }
    qInfo() << "GetAdapters num =" << list.count;
    // Caps the reported count at the table length so that a larger figure cannot carry the loop
    // past the table.
    const uint32_t count = list.count < DEVM_ADAPTER_TABLE_LEN ? list.count : DEVM_ADAPTER_TABLE_LEN;
    for (uint32_t i = 0; i < count; ++i) {
        const char *d = list.entries[i].description;
        std::string text(d, strnlen(d, sizeof(list.entries[i].description)));
        if (!text.empty()) {
            out.push_back(text);
        }
    }
    return out;
}

QStringList CheckDeviceInfo::GetLocalIp()
{
    QStringList out;
    VyraOmDevmNetworkAdapterInfo dummy = {};
    DevmAdapterList list = {&dummy, 0u};
    if (facts().adapters(&list) != 0 || list.entries == nullptr) {
        return out;
    }
    qInfo() << "GetLocalIp num =" << list.count;
    const uint32_t count = list.count < DEVM_ADAPTER_TABLE_LEN ? list.count : DEVM_ADAPTER_TABLE_LEN;
    for (uint32_t i = 0; i < count; ++i) {
        const VyraOmDevmNetworkAdapterInfo &e = list.entries[i];
        QString ip = QString::fromUtf8(e.ipv4, static_cast<int>(strnlen(e.ipv4, sizeof(e.ipv4))));
        // An adapter that is down is skipped even when it still carries an address.
        if (e.up != 0u && !ip.isEmpty()) {
            out << ip;
        }
    }
    return out;
}

std::vector<QString> CheckDeviceInfo::GetGraphicsCard()
{
    std::vector<QString> out;
    // Here the caller owns the storage. The query is not told the capacity, so the buffer must
    // hold the full DEVM_GPU_MAX_NUM rows; row i starts at i * DEVM_GPU_NAME_LEN.
    std::vector<char> buffer(DEVM_GPU_MAX_NUM * DEVM_GPU_NAME_LEN, '\0');
    DevmGpuList list = {reinterpret_cast<char(*)[DEVM_GPU_NAME_LEN]>(buffer.data()), 0u};
    if (facts().gpus(&list) != 0) {
        return out;
    }
    qInfo() << "GetGraphicsCard num =" << list.count;
    const uint32_t count = list.count < DEVM_GPU_MAX_NUM ? list.count : DEVM_GPU_MAX_NUM;
    for (uint32_t i = 0; i < count; ++i) {
        const char *n = buffer.data() + i * DEVM_GPU_NAME_LEN;
        QString name = QString::fromUtf8(n, static_cast<int>(strnlen(n, DEVM_GPU_NAME_LEN)));
        if (!name.isEmpty()) {
            qInfo() << "GetGraphicsCard  gpuModelName =" << name;
            out.push_back(name);
        }
    }
    return out;
}

bool CheckDeviceInfo::IsSupportWirelessNetwork()
{
    // The answer rests on this flag alone, and res is only logged. Starting at 0 makes a query
    // that fails without writing count as no.
    uint8_t isSupport = 0;
    int res = facts().wlanSupported(&isSupport);
    qInfo() << "IsSupportWirelessNetwork isSupport =" << (isSupport != 0u ? "true" : "false") << ",res =" << res;
    return isSupport != 0u;
}

bool CheckDeviceInfo::GetIsWiFiNetworkOpen()
{
    uint8_t isOpen = 0;
    int res = facts().wlanOpened(&isOpen);
    qInfo() << "GetIsWiFiNetworkOpen isOpen =" << (isOpen != 0u ? "true" : "false") << ",res =" << res;
    return isOpen != 0u;
}

// Returns a copy of the cache, filling it on first use. The cache passed in must be a member
// guarded by m_lock. An empty list is not remembered, so a PC without adapters is queried again at
// each call.
std::vector<std::string> CheckDeviceInfo::cachedAdapters(std::vector<std::string> &cache)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!cache.empty()) {
            return cache;
        }
    }
    // Runs unlocked because GetAdapters() reaches facts(), which takes m_lock. Another thread may
    // fill the cache meanwhile, hence the second emptiness test; the first list stored is kept.
    std::vector<std::string> fresh = GetAdapters();
    std::lock_guard<std::mutex> hold(m_lock);
    if (cache.empty()) {
        cache = fresh;
    }
    return cache;
}

bool CheckDeviceInfo::IsRealtekAdapter()
{
    for (const std::string &d : cachedAdapters(m_realtekAdapterList)) {
        for (const char *model : kRealtekAdapters) {
            if (d == model) {
                return true;
            }
        }
    }
    return false;
}

bool CheckDeviceInfo::IsWiFiDirectAdapterPresent()
{
    const std::vector<std::string> adapters = cachedAdapters(m_adapterList);
    for (const char *model : kWiFiDirectAdapters) {
        for (const std::string &d : adapters) {
            if (d.find(model) != std::string::npos) {
                return true;
            }
        }
    }
    // Here a WLAN device that takes both peer-to-peer roles provides Wi-Fi Direct.
    return facts().p2pInterfaces() > 0u;
}

bool CheckDeviceInfo::IsNotAX201Adapter()
{
    for (const std::string &d : cachedAdapters(m_adapterList)) {
        if (d == kAX201Adapter) {
            return false;
        }
    }
    return true;
}

// A readable probe answer decides alone: "1" after trimming means yes, anything else, even an
// empty file, means no. The library is loaded only when no answer can be read.
bool CheckDeviceInfo::IsWlanAdapterSupportWiFiDirect()
{
    const diagnosis::DiagnosisFacts f = facts();
    QByteArray answer;
    if (diagnosis::ReadProbeAnswer(f.probeAnswerDir() + diagnosis::kProbeAnswerFile, &answer)) {
        const QByteArray text = answer.trimmed();
        qDebug() << "content:" << text.toInt();
        if (text == "1") {
            qDebug() << "This computer  support Miracast";
            return true;
        }
        qDebug() << "This computer does not support Miracast";
        return false;
    }
    qDebug() << "Failed to open the file.";
    // By absolute path: a bare name would be searched along the loader's path.
    const QByteArray lib = (f.programDir() + diagnosis::kWfdSupportLibrary).toLocal8Bit();
    // RTLD_NOW makes unresolved symbols fail here, where the null check catches them, rather than
    // during the call.
    void *dllHandle = dlopen(lib.constData(), RTLD_NOW | RTLD_LOCAL);
    if (dllHandle == nullptr) {
        qDebug() << "dllHandle is nullptr.";
        return false;
    }
    auto fn = reinterpret_cast<IsMiracastSupportedByWlanFunc>(dlsym(dllHandle, WFD_SUPPORT_FUNCTION));
    if (fn == nullptr) {
        qDebug() << "IsSupportWiFiDirect is nullptr.";
        dlclose(dllHandle);
        return false;
    }
    // Must be called before dlclose(), after which the function pointer may no longer be valid.
    const bool result = fn();
    dlclose(dllHandle);
    return result;
}

bool CheckDeviceInfo::p2pVersionOk()
{
    UtilOSInfo info;
    (void)UtilGetOsInfo(info);
    return info.systemOsName == kWindowsName ? diagnosis::WindowsP2PVersionGate(info.major, info.minor)
                                             : facts().wifiDirectFeatureLevel() >= diagnosis::kNewestFeatureLevel;
}

// The checks shared by IsCompatibleNetworkadapter() and IsSupportP2P(). Both rule out Realtek
// adapters first, as this method does not.
bool CheckDeviceInfo::p2pAdapterChecks()
{
    if (!IsWiFiDirectAdapterPresent()) {
        return NoP2P("The Microsoft Wi-Fi Direct Virtual Adapter is not enabled on the current computer.");
    }
    if (!IsWlanAdapterSupportWiFiDirect()) {
        // In the log, "Wlan close" means the Miracast probe said no, while "wifi close" from
        // IsSupportP2P() means the radio is not open.
        return NoP2P("Wlan close");
    }
    if (!IsNotAX201Adapter()) {
        return NoP2P("Adapter is AX201160MHz");
    }
    return true;
}

// Judges only the adapter; whether Wi-Fi is open and the system version fits is left to
// IsSupportP2P().
bool CheckDeviceInfo::IsCompatibleNetworkadapter()
{
    if (IsRealtekAdapter()) {
        return NoP2P("is Realtak");
    }
    return p2pAdapterChecks();
}

// Stops at the first failed check, so the log names one reason even if several apply. The Miracast
// probe, which may load a library, is reached only after the radio and version checks pass.
bool CheckDeviceInfo::IsSupportP2P()
{
    if (!IsSupportWirelessNetwork()) {
        return NoP2P("wireless network adapters is 0");
    }
    if (IsRealtekAdapter()) {
        return NoP2P("is Realtak");
    }
    if (!GetIsWiFiNetworkOpen()) {
        return NoP2P("wifi close");
    }
    if (!p2pVersionOk()) {
        return NoP2P("system version is not supported.");
    }
    return p2pAdapterChecks();
}

bool CheckDeviceInfo::IsInstallBYOMDriven()
{
    uint32_t mask = 0;
    // One of the two devices is enough: a mask with only the camera bit passes. The mask counts
    // only when the query itself succeeded.
    if (facts().virtualDevices(&mask) == VYRA_VDEV_OK && (mask & (VYRA_VDEV_AUDIO | VYRA_VDEV_CAMERA)) != 0u) {
        qInfo() << "BYOM Driven already Install";
        return true;
    }
    qInfo() << "BYOM Driven not Install";
    return false;
}

bool CheckDeviceInfo::IsStartBYOMService()
{
    const int err = facts().vdevServiceProbe();
    if (err == 0) {
        qInfo() << "BYOM service has been started.";
        return true;
    }
    qInfo() << "CoCreateInstance failed. {}, {}" << err << "  " << err;
    return false;
}

bool CheckDeviceInfo::IsAdministrators()
{
    const bool admin = facts().isAdministrator();
    qInfo() << (admin ? "Run As administrator" : "Run As user");
    return admin;
}

QString CheckDeviceInfo::GetClientVersion()
{
    return QStringLiteral("V7.06.1.83");
}
