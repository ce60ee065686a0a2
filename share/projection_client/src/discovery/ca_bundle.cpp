/*
 * The room device's CA bundle: downloading "newCA.tgz" from the device found by projection code
 * and unpacking its certificates into the CA folder. The bundle becomes a trust anchor, so it is
 * fetched only over TLS that the current CA folder verifies; with nothing in the folder to verify
 * with, only over a connection to the certificate the user accepted, else not at all. Every outcome reaches the application once as event 317.
 */
#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "ca_bundle.h"
#include "code_lookup.h"
#include "session_links.h"
#include "vyra_httptrans.h"

namespace {

constexpr uint32_t kDownloadMaxRequests = 50u;
constexpr uint32_t kConnectSeconds = 10u;
constexpr uint32_t kStallSeconds = 20u;
constexpr uint32_t kBundlePort = 443u;
/* A bundle is a few CA certificates, compressed: anything near this is no bundle, and the disk
 * of the CA folder is not the device's to fill. */
constexpr uint32_t kBundleMaxKib = CA_BUNDLE_DOWNLOAD_MAX_KIB;
constexpr uint32_t kBundleTotalSeconds = CA_BUNDLE_DOWNLOAD_SECONDS;

std::atomic<ProjectionClockFunc> g_clock{nullptr};
std::atomic<uint32_t> g_maxKib{kBundleMaxKib};
std::atomic<uint32_t> g_totalSeconds{kBundleTotalSeconds};

time_t Now()
{
    ProjectionClockFunc fn = g_clock.load();
    return fn != nullptr ? fn() : std::time(nullptr);
}

/* One download's paths: each download carries its own, so a second start cannot redirect the
 * completion of a download still running. */
struct Download {
    char caDir[CA_BUNDLE_PATH_LEN] = {0};
    char archive[CA_BUNDLE_PATH_LEN] = {0};
};

uint32_t NotifyDownloadResult(uint32_t status)
{
    uint32_t ret = ProjectionClientPostEvent(CORVALINK_ON_CERTIFICATE_DOWNLOAD_NOTIFY, status, 0u, 0u, nullptr, 0u, 1u);
    PC_LOGI("CORVALINK_ON_CERTIFICATE_DOWNLOAD_NOTIFY, ret(%u)", ret);
    return ret;
}

/* Fails the start: logged once, event 317 with 1, result 1. */
uint32_t StartFailed(int ret)
{
    PC_LOGE("DownloadAndExtract failed: ret=%d", ret);
    (void)NotifyDownloadResult(1u);
    return 1u;
}

/* Whether the folder holds a certificate the transfer could verify the device with. */
bool FolderHasCertificate(const char *dir)
{
    std::unique_ptr<DIR, int (*)(DIR *)> d(opendir(dir), closedir);
    if (!d) {
        return false;
    }
    while (const dirent *e = readdir(d.get())) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::string path = std::string(dir) + "/" + e->d_name;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > CA_BUNDLE_ENTRY_MAX) {
            continue;
        }
        FILE *f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            continue;
        }
        std::string data(static_cast<size_t>(st.st_size), '\0');
        data.resize(std::fread(&data[0], 1, data.size(), f));
        std::fclose(f);
        if (data.find("-----BEGIN CERTIFICATE-----") != std::string::npos) {
            return true;
        }
    }
    return false;
}

/* The device to fetch from: the second candidate when the lookup found more than one. */
bool SelectTarget(std::string &urlHost)
{
    DiscoverResult rec{};
    if (ProjectionClientCopyCodeMatchResult(&rec) != 0u) {
        PC_LOGE("codeMatchGlbMngr is null.");
        return false;
    }
    const char *addr = rec.addrNum > 1u ? rec.addr[1] : rec.addr[0];
    size_t len = strnlen(addr, DISCOVER_ADDR_LEN);
    unsigned char bin[sizeof(struct in6_addr)];
    if (len == 0u || len == DISCOVER_ADDR_LEN) {
        PC_LOGE("selected target IP is invalid");
        return false;
    }
    if (inet_pton(AF_INET, addr, bin) == 1) {
        urlHost = addr;
    } else if (inet_pton(AF_INET6, addr, bin) == 1) {
        urlHost = std::string("[") + addr + "]";
    } else {
        PC_LOGE("selected target IP is invalid");
        return false;
    }
    return true;
}

void OnProgress(HttpHandle, uint64_t total, uint64_t now, void *)
{
    double pct = total != 0u ? static_cast<double>(now) * 100.0 / static_cast<double>(total) : 0.0;
    PC_LOGD("[Progress] Downloaded: %llu / %llu bytes (%.2f%%)", static_cast<unsigned long long>(now),
            static_cast<unsigned long long>(total), pct);
}

void OnComplete(HttpHandle handle, uint32_t result, const HttpRsp *rsp, void *user)
{
    std::unique_ptr<Download> dl(static_cast<Download *>(user));
    uint32_t status = rsp != nullptr ? rsp->status : 0u;
    /* An answer other than 2xx brings no archive: a failure like a broken transfer. */
    if (result == HTTPTRANS_OK && (status < 200u || status >= 300u)) {
        result = status != 0u ? status : HTTPTRANS_E_FAILED;
    }
    if (result == HTTPTRANS_E_TOO_LARGE) {
        PC_LOGE("CA bundle larger than %u KiB, download stopped", g_maxKib.load());
    } else if (result == HTTPTRANS_E_TIMEOUT) {
        PC_LOGE("CA bundle download took longer than %u s or stalled, stopped", g_totalSeconds.load());
    }
    if (result != HTTPTRANS_OK) {
        (void)NotifyDownloadResult(1u);
        PC_LOGE("[Error] Download failed! Error code: %u", result);
        (void)vyra_http_release_handle(handle);
        return;
    }
    PC_LOGI("[Success] Download completed! Status: %u", status);
    int unpacked = CaBundleUnpack(dl->archive, dl->caDir, CaBundleTimeText(Now()));
    PC_LOGI("un tgz Status: %d", unpacked);
    /* The archive goes before the application hears of the outcome: the folder it then looks at
     * is the final one. */
    if (unlink(dl->archive) != 0) {
        PC_LOGE("remove %s failed: %d", dl->archive, errno);
    }
    (void)NotifyDownloadResult(unpacked == 0 ? 0u : 1u);
    (void)vyra_http_release_handle(handle);
}

}  // namespace

uint32_t ProjectionClientDownloadCaBundle(void)
{
    PC_LOGI("downloadCertificate IN....");
    if (ProjectionClientGetCodeMatchGlbMngr() == nullptr) {
        PC_LOGE("codeMatchGlbMngr is null.");
        return StartFailed(-1);
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("get pstHttpGlbMngr err");
        return StartFailed(-1);
    }
    auto dl = std::unique_ptr<Download>(new (std::nothrow) Download());
    if (!dl) {
        return StartFailed(-1);
    }
    size_t dirLen = strnlen(cfg->caDir, sizeof(cfg->caDir));
    if (dirLen == 0u || dirLen >= CA_BUNDLE_PATH_LEN) {
        PC_LOGE("CA directory is not set");
        return StartFailed(-1);
    }
    std::string urlHost;
    if (!SelectTarget(urlHost)) {
        return StartFailed(-1);
    }
    std::memcpy(dl->caDir, cfg->caDir, dirLen);
    struct stat st {};
    if (stat(dl->caDir, &st) != 0) {
        int ret = mkdir(dl->caDir, CA_BUNDLE_DIR_MODE);
        PC_LOGI("create dir ret: %d", ret);
    }
    /* With nothing in the folder to verify the device with, only the certificate the user chose
     * to go on with (verification off, the device's certificate shown) may serve the bundle. */
    uint8_t pin[HTTPTRANS_PIN_LEN] = {0};
    const bool pinned = !FolderHasCertificate(dl->caDir);
    if (pinned && (cfg->verifyMode == 1u || !ProjectionClientGetShownCert(pin))) {
        PC_LOGE("no CA certificate in the CA directory to verify the device with");
        return StartFailed(-1);
    }
    if (pinned) {
        PC_LOGW("CA directory empty: the device must present the certificate the user accepted");
    }
    char url[CA_BUNDLE_PATH_LEN];
    int n1 = std::snprintf(dl->archive, sizeof(dl->archive), "%s/%s", dl->caDir, CA_BUNDLE_ARCHIVE_NAME);
    int n2 = std::snprintf(url, sizeof(url), "https://%s:%u/%s", urlHost.c_str(), kBundlePort, CA_BUNDLE_ARCHIVE_NAME);
    if (n1 <= 0 || static_cast<size_t>(n1) >= sizeof(dl->archive) || n2 <= 0 || static_cast<size_t>(n2) >= sizeof(url)) {
        return StartFailed(-1);
    }

    HttpInitParam init{};
    init.max_requests = kDownloadMaxRequests;
    PC_LOGI("HTTPAPI_Init ret = %d", HTTPAPI_Init(&init));
    auto tls = std::unique_ptr<HttpTlsParam>(new (std::nothrow) HttpTlsParam());
    if (!tls) {
        return StartFailed(-1);
    }
    std::memcpy(tls->ca_cert_path, dl->caDir, dirLen);
    tls->tls_mode = pinned ? HTTPTRANS_TLS_PINNED : HTTPTRANS_TLS_VERIFY;
    std::memcpy(tls->pinned_sha256, pin, sizeof(pin));
    OPENSSL_cleanse(pin, sizeof(pin));
    HttpTransferParam req{};
    req.url = url;
    req.tls = tls.get();
    req.timeout1 = kConnectSeconds;
    req.timeout2 = kStallSeconds;
    req.max_body_kib = g_maxKib.load();
    req.total_timeout = g_totalSeconds.load();
    req.local_file = dl->archive;
    req.callback = OnComplete;
    req.progress = OnProgress;
    req.user_data = dl.get();
    HttpHandle handle = 0;
    uint32_t ret = vyra_http_download_file(&req, &handle);
    if (ret != HTTPTRANS_OK) {
        PC_LOGE("[Error] Start download failed! Error: %d", static_cast<int>(ret));
        PC_LOGE("download ret = %d", static_cast<int>(ret));
        return StartFailed(static_cast<int>(ret));
    }
    (void)dl.release(); /* the completion owns it now */
    PC_LOGI("[Info] Download started, handle: %u", handle);
    PC_LOGI("download ret = %d", 0);
    return 0u;
}

void ProjectionClientCaBundleSeamSetClock(ProjectionClockFunc fn)
{
    g_clock.store(fn);
}

void ProjectionClientCaBundleSeamSetLimits(uint32_t maxKib, uint32_t totalSeconds)
{
    g_maxKib.store(maxKib != 0u ? maxKib : kBundleMaxKib);
    g_totalSeconds.store(totalSeconds != 0u ? totalSeconds : kBundleTotalSeconds);
}
