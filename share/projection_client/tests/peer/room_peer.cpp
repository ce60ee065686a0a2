// The room-device peer: addressing, certificates, the device's HTTPS answers, the control
// channel's decoding, auto-answers and faults, and the look-up and CA-bundle servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "room_peer.h"
#include "room_peer_internal.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tls.h"

namespace roompeer {

namespace {

// The device's ports are fixed, so peers running side by side need different loopback addresses.
// This is why BindAll searches for a free address and not for a free port.
constexpr uint16_t kHttpsPort = 1444;
constexpr uint16_t kCtrlPort = 4999;
constexpr uint16_t kCaBundlePort = 443;
// A client frame larger than this is taken for a broken length field.
constexpr uint32_t kMaxClientFrame = 1024 * 1024;

using vyra::test::PkeyPtr;
using vyra::test::X509Ptr;

// RSA keys take a while to make; every peer of a process shares the same two.
struct SharedKeys {
    PkeyPtr caKey;
    PkeyPtr deviceKey;
};

// The keys are made on the first call and kept until the process ends, so the plain pointers that
// leaves hold to deviceKey stay valid whatever order peers are destroyed in. A key that could not
// be made stays null, which MakeCerts checks.
const SharedKeys &Keys()
{
    static SharedKeys *keys = [] {
        auto *k = new SharedKeys;
        k->caKey = vyra::test::MakeRsaKey(2048);
        k->deviceKey = vyra::test::MakeRsaKey(2048);
        return k;
    }();
    return *keys;
}

// Certificates of one issuer need distinct serial numbers. A process starts at a random multiple
// of 1000 plus 1 and counts up: a draw of 5 gives 5001, 5002 and so on.
long NextSerial()
{
    static std::atomic<long> serial{[] {
        std::random_device rd;
        return long(rd() & 0xffffff) * 1000 + 1;
    }()};
    return serial.fetch_add(1);
}

// Waits for done and returns its last value, so a timeout gives false unless the condition came
// true at the very end. The condition runs with the lock held, which lets callers read shared
// state in it or even take a message out of a queue.
bool Until(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, int timeoutMs,
           const std::function<bool()> &done)
{
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

}  // namespace

// The peer's state, shared between the test's thread and the listeners' connection threads. The
// mutex guards the scripts, logs, counters and control connection, and one condition variable
// serves all waits, so changes are announced with notify_all. Address, certificates and listeners
// are set up by Start before connection threads exist and are read without the lock.
struct RoomPeer::Impl {
    struct Leaf {
        PkeyPtr ownKey;  // null when the shared device key is used
        X509Ptr cert;
        // A borrowed pointer: to the shared device key, to ownKey, or, in a leaf that copies the
        // HTTPS one, to that leaf's ownKey. The leaves therefore have to live together in one
        // Impl.
        EVP_PKEY *key = nullptr;
    };

    RoomPeerOptions options;
    uint32_t n = 0;
    std::string address;
    std::unique_ptr<vyra::test::TempDir> caDir;
    X509Ptr ca;
    PkeyPtr otherCaKey;
    X509Ptr otherCa;
    Leaf httpsLeaf;
    Leaf ctrlLeaf;
    Leaf goodLeaf;
    std::unique_ptr<TlsListener> https;
    std::unique_ptr<TlsListener> ctrl;
    std::unique_ptr<TlsListener> lookup;
    std::unique_ptr<TlsListener> caBundle;

    mutable std::mutex mu;
    mutable std::condition_variable cv;

    // HTTPS session
    SessionScript script;
    // An answer in setAnswers is used again and again, while one in queuedAnswers serves a single
    // request and goes first.
    std::map<std::string, HttpAnswer> setAnswers;
    std::map<std::string, std::deque<HttpAnswer>> queuedAnswers;
    std::vector<HttpRequest> httpLog;
    uint64_t httpsConnections = 0;
    uint64_t httpsHandshakeFailures = 0;
    uint64_t httpsProbes = 0;
    uint64_t ctrlProbes = 0;
    // Counts the default replies to the authentication query; the first script.authPending of them
    // say that the user has not been let in yet.
    uint32_t authQueriesAnswered = 0;
    std::set<std::string> heldActions;
    std::map<std::string, uint64_t> releasedUpTo;  // requests numbered per action
    std::map<std::string, uint64_t> arrivedPerAction;
    std::map<std::string, size_t> waitingPerAction;
    bool stopping = false;
    std::pair<std::string, std::string> httpsTls;
    std::pair<std::string, std::string> ctrlTls;

    // What the client's frames must carry
    std::string transmitId;
    // The number from which the tags of both directions are made. It starts as the script's and is
    // replaced by the serial in a successful authentication answer.
    uint32_t serial = 0;
    bool standEncrypt = false;
    // Set when an authentication answer succeeds and cleared when a control connection opens, so
    // that ServeCtrl can tell a new session from a re-opened channel.
    bool authSinceCtrl = false;

    // Control channel
    std::shared_ptr<TlsConn> ctrlConn;
    bool ctrlOpen = false;
    uint64_t ctrlConnections = 0;
    uint64_t ctrlHandshakeFailures = 0;
    // clientLog keeps the decoded messages for counting, while NextClientMsg takes them out of
    // pending. Reading a message therefore does not change what WaitClientMsgs sees.
    std::vector<ClientMsg> clientLog;
    std::deque<ClientMsg> pending;
    std::vector<ClientMsg> badFrames;
    std::map<uint16_t, AutoAnswerFn> autoAnswers;
    bool heartbeatAnswer = true;
    bool reconnectAck = true;
    std::set<uint16_t> held;
    std::map<uint16_t, std::vector<DeviceMsg>> heldMsgs;
    // When set, it replaces the tag made from the serial in frames the device sends; the client's
    // own tags are still checked against the serial.
    std::optional<std::string> deviceTag;

    // Look-up and CA bundle servers
    std::string lookupKey = "101";
    std::optional<HttpAnswer> lookupAnswer;
    std::vector<HttpRequest> lookupLog;
    std::optional<Bytes> caBundleBytes;
    std::optional<HttpAnswer> caBundleAnswer;
    std::vector<HttpRequest> caBundleLog;

    bool started = false;

    bool MakeCerts();
    bool MakeLeaf(CertKind kind, Leaf &leaf);
    bool BindAll();
    void ResetListeners();

    HttpAnswer AnswerDevice(const HttpRequest &req);
    HttpAnswer AnswerLookup(const HttpRequest &req);
    HttpAnswer AnswerCaBundle(const HttpRequest &req);
    void NoteAnswerLocked(const std::string &action, const HttpAnswer &answer);

    void ServeCtrl(const std::shared_ptr<TlsConn> &conn, uint64_t number);
    void HandleClientFrame(const std::shared_ptr<TlsConn> &conn, const Bytes &frame, uint64_t number, bool reconnect);
    std::string TagLocked() const { return deviceTag ? *deviceTag : TagForSerial(serial); }
    std::shared_ptr<TlsConn> Current() const
    {
        std::lock_guard<std::mutex> lock(mu);
        return ctrlOpen ? ctrlConn : nullptr;
    }
    bool WriteFrameOn(const std::shared_ptr<TlsConn> &conn, const Bytes &inner);

    // A counter read under the lock, and a wait until it reaches count.
    uint64_t Counter(uint64_t Impl::*field) const
    {
        std::lock_guard<std::mutex> lock(mu);
        return this->*field;
    }
    bool WaitCounter(uint64_t Impl::*field, uint64_t count, int timeoutMs) const
    {
        std::unique_lock<std::mutex> lock(mu);
        return Until(cv, lock, timeoutMs, [&] { return this->*field >= count; });
    }
    // A failed handshake in which the client sent bytes counts as a failure, and one without bytes
    // as a probe, so a bare connect that tests the port does not look like a rejected certificate.
    void CountFailure(bool sawBytes, uint64_t Impl::*failures, uint64_t Impl::*probes)
    {
        {
            std::lock_guard<std::mutex> lock(mu);
            ++(this->*(sawBytes ? failures : probes));
        }
        cv.notify_all();
    }
    // Messages of one id in the log (lock held).
    size_t CountLocked(uint16_t id) const
    {
        size_t seen = 0;
        for (const ClientMsg &m : clientLog) {
            seen += m.id == id ? 1 : 0;
        }
        return seen;
    }

    std::string SessionAnswerLocked() const;
    std::string AuthAnswerLocked() const;
};

// ---------------------------------------------------------------------------------------------
// Start and stop
// ---------------------------------------------------------------------------------------------

bool RoomPeer::Impl::MakeLeaf(CertKind kind, Leaf &leaf)
{
    vyra::test::CertSpec leafSpec;
    // The leaf names the peer's IP address, so BindAll has to choose the address before
    // certificates are made.
    leafSpec.commonName = "device";
    leafSpec.subjectAltName = "IP:" + address;
    leafSpec.serial = NextSerial();
    EVP_PKEY *issuerKey = Keys().caKey.get();
    X509 *issuer = ca.get();
    leaf.key = Keys().deviceKey.get();
    switch (kind) {
    // kOtherLeaf is made just as a good leaf is; its fresh serial number alone makes it a
    // different certificate with a different hash.
    case CertKind::kGood:
    case CertKind::kOtherLeaf:
        break;
    case CertKind::kOtherCa:
        issuer = otherCa.get();
        issuerKey = otherCaKey.get();
        break;
    case CertKind::kExpired:
        // The validity starts ten days back and has a negative length, so it ended before now
        // while the issuer and name stay right.
        leafSpec.notBefore = -10L * 86400;
        leafSpec.days = -1;
        break;
    case CertKind::kEcdsaOnly:
        // An EC key makes the cipher suites that authenticate with RSA unusable on this port. The
        // leaf owns this key, since the shared one is RSA.
        leaf.ownKey = vyra::test::MakeEcKey();
        leaf.key = leaf.ownKey.get();
        break;
    }
    leaf.cert = vyra::test::MakeCert(leafSpec, leaf.key, issuer, issuerKey);
    return leaf.cert != nullptr && leaf.key != nullptr;
}

bool RoomPeer::Impl::MakeCerts()
{
    if (!Keys().caKey || !Keys().deviceKey) {
        return false;
    }
    vyra::test::CertSpec caSpec;
    caSpec.commonName = "Room Test CA";
    caSpec.isCa = true;
    caSpec.days = 365;
    caSpec.serial = NextSerial();
    ca = vyra::test::MakeCert(caSpec, Keys().caKey.get());
    otherCaKey = vyra::test::MakeEcKey();
    // The same spec is used again with a new name and serial for a second CA, which signs the
    // leaves of kOtherCa.
    caSpec.commonName = "Other Test CA";
    caSpec.serial = NextSerial();
    otherCa = vyra::test::MakeCert(caSpec, otherCaKey.get());
    if (!ca || !otherCa) {
        return false;
    }
    caDir = std::make_unique<vyra::test::TempDir>("roompeer_ca");
    // The directory gets the first CA alone, so a client that trusts it must reject leaves signed
    // by the other one.
    if (caDir->path().empty() || !vyra::test::WriteCertPem(ca.get(), *caDir / "ca.pem")) {
        return false;
    }
    if (!MakeLeaf(options.httpsCert, httpsLeaf)) {
        return false;
    }
    // One device shows one certificate on every port, unless a test asks for another.
    auto share = [this](Leaf &leaf) {
        // Both leaves free the certificate when they go, so the second owner needs a reference of
        // its own; without it the certificate would be freed twice.
        X509_up_ref(httpsLeaf.cert.get());
        leaf.cert.reset(httpsLeaf.cert.get());
        leaf.key = httpsLeaf.key;
        return true;
    };
    // Equal kinds share one certificate, but kOtherLeaf on the control port is made anew even when
    // the HTTPS port has the same kind, so that the two ports differ.
    bool same = options.ctrlCert == options.httpsCert && options.ctrlCert != CertKind::kOtherLeaf;
    bool ok = same ? share(ctrlLeaf) : MakeLeaf(options.ctrlCert, ctrlLeaf);
    // The look-up and CA-bundle servers use goodLeaf, so a test that spoils the device's
    // certificates still reaches these two over a valid one.
    return ok && (options.httpsCert == CertKind::kGood ? share(goodLeaf) : MakeLeaf(CertKind::kGood, goodLeaf));
}

// To be called without mu held, because connection threads take that lock on their way out.
void RoomPeer::Impl::ResetListeners()
{
    https.reset();
    ctrl.reset();
    lookup.reset();
    caBundle.reset();
}

// The order in which addresses 127.0.0.2 .. 127.0.0.254 are tried, from first or a start that
// differs between processes.
static std::vector<uint32_t> AddressOrder(uint32_t first)
{
    if (first < 2 || first > 254) {
        // The process id spreads test processes over the range, so that they seldom try the same
        // address first. For process id 1000 this gives 2 + 241 = 243.
        first = 2 + uint32_t(getpid()) % 253;
    }
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < 253; ++i) {
        // The sum wraps within the 253 usable numbers: from 243 the order runs up to 254, goes on
        // at 2 and ends at 242, so each address is tried once.
        order.push_back(2 + (first - 2 + i) % 253);
    }
    return order;
}

bool RoomPeer::Impl::BindAll()
{
    std::vector<uint32_t> order = AddressOrder(options.firstAddress);
    if (!options.address.empty()) {
        // A given address replaces the search with a single try. The candidate 0 is just a
        // placeholder, which AddressIndex then returns.
        order.assign(1, 0u);
    }
    for (uint32_t candidate : order) {
        std::string addr = options.address.empty() ? "127.0.0." + std::to_string(candidate) : options.address;
        https = std::make_unique<TlsListener>();
        ctrl = std::make_unique<TlsListener>();
        // The wanted ports must all be free on the same address, because a client knows the device
        // by one address. The first bind that fails rules the candidate out.
        bool ok = https->Bind(addr, kHttpsPort) && ctrl->Bind(addr, kCtrlPort);
        if (ok && options.caBundleServer) {
            caBundle = std::make_unique<TlsListener>();
            ok = caBundle->Bind(addr, kCaBundlePort);
        }
        if (ok && options.lookupServer) {
            lookup = std::make_unique<TlsListener>();
            // Port 0 lets the system pick a free port, which LookupPort reports.
            ok = lookup->Bind(addr, 0);
        }
        if (ok) {
            n = candidate;
            address = addr;
            return true;
        }
        // Gives back the ports already bound on this candidate, so that a half-taken address does
        // not stay blocked for other peers.
        ResetListeners();
    }
    return false;
}

RefusingAddress::~RefusingAddress()
{
    for (int fd : fds_) {
        ::close(fd);
    }
}

// Finds an address whose two device ports are free and binds them without listening. Connections
// to them are then refused, yet no peer can take the address while this object lives.
bool RefusingAddress::Reserve(uint32_t first)
{
    for (uint32_t candidate : AddressOrder(first)) {
        std::string addr = "127.0.0." + std::to_string(candidate);
        bool ok = true;
        for (uint16_t port : {kHttpsPort, kCtrlPort}) {
            // No address reuse here: a peer's bind (which asks for reuse) must fail on it.
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
                if (fd >= 0) {
                    ::close(fd);
                }
                ok = false;
                break;
            }
            fds_.push_back(fd);
        }
        if (ok) {
            address_ = addr;
            return true;
        }
        // The first port may have been bound before the second failed; it is released before the
        // next address is tried.
        for (int fd : fds_) {
            ::close(fd);
        }
        fds_.clear();
    }
    return false;
}

RoomPeer::RoomPeer() : impl_(std::make_unique<Impl>())
{
    // These two answers work without any set-up by the test, and UseTableAnswers leaves them in
    // place. SetAutoAnswer or ClearAutoAnswer can change them.
    SetAutoAnswer(20000, {DeviceMsg::Compact(21000, 1)});
    SetAutoAnswer(20003, {DeviceMsg::Compact(21003)});
}

RoomPeer::~RoomPeer()
{
    Stop();
}

bool RoomPeer::Start(const RoomPeerOptions &options)
{
    Impl &p = *impl_;
    // A running peer refuses a second start, which would replace listeners that are in use. After
    // Stop it can be started again, with its logs and counters carried on.
    if (p.started) {
        return false;
    }
    p.options = options;
    {
        std::lock_guard<std::mutex> lock(p.mu);
        p.stopping = false;
        // Frames may flow before any authentication answer, so the tag's serial starts from the
        // script.
        p.serial = p.script.serial;
    }
    if (!p.BindAll()) {
        std::fprintf(stderr, "room peer: no free 127.0.0.N with ports %u and %u\n", kHttpsPort, kCtrlPort);
        return false;
    }
    if (!p.MakeCerts()) {
        std::fprintf(stderr, "room peer: making the test certificates failed\n");
        // Frees the ports again, so that a later Start or another peer can bind them.
        p.ResetListeners();
        return false;
    }
    // The handlers run on connection threads and hold a plain pointer to Impl. It stays valid
    // because Stop, which the destructor calls, ends the listeners before Impl goes.
    Impl *self = &p;
    bool ok = p.https->Start({p.httpsLeaf.key, p.httpsLeaf.cert.get()},
                             [self](const std::shared_ptr<TlsConn> &conn, uint64_t number) {
                                 auto tls = conn->Negotiated();
                                 {
                                     // The lock covers the counter and the TLS facts and is
                                     // dropped before ServeHttp, whose handler AnswerDevice takes
                                     // the same mutex.
                                     std::lock_guard<std::mutex> lock(self->mu);
                                     ++self->httpsConnections;
                                     self->httpsTls = tls;
                                 }
                                 self->cv.notify_all();
                                 ServeHttp(conn, number, [self](const HttpRequest &r) { return self->AnswerDevice(r); });
                             },
                             [self](bool sawBytes) { self->CountFailure(sawBytes, &Impl::httpsHandshakeFailures, &Impl::httpsProbes); });
    ok = ok && p.ctrl->Start({p.ctrlLeaf.key, p.ctrlLeaf.cert.get()},
                             [self](const std::shared_ptr<TlsConn> &conn, uint64_t number) { self->ServeCtrl(conn, number); },
                             [self](bool sawBytes) { self->CountFailure(sawBytes, &Impl::ctrlHandshakeFailures, &Impl::ctrlProbes); });
    if (ok && p.lookup) {
        // The two side servers pass no handshake callback, so failures there are not counted.
        ok = p.lookup->Start({p.goodLeaf.key, p.goodLeaf.cert.get()},
                             [self](const std::shared_ptr<TlsConn> &conn, uint64_t number) {
                                 ServeHttp(conn, number, [self](const HttpRequest &r) { return self->AnswerLookup(r); });
                             });
    }
    if (ok && p.caBundle) {
        ok = p.caBundle->Start({p.goodLeaf.key, p.goodLeaf.cert.get()},
                               [self](const std::shared_ptr<TlsConn> &conn, uint64_t number) {
                                   ServeHttp(conn, number, [self](const HttpRequest &r) { return self->AnswerCaBundle(r); });
                               });
    }
    if (!ok) {
        // Listeners that did start are torn down too, so a failed Start leaves nothing serving.
        p.ResetListeners();
        return false;
    }
    p.started = true;
    return true;
}

void RoomPeer::Stop()
{
    Impl &p = *impl_;
    // Makes a second call harmless, as when a test stops the peer itself and the destructor does
    // so again. Logs and counters stay readable after the stop.
    if (!p.started) {
        return;
    }
    p.started = false;
    {
        // Held HTTP answers stop waiting.
        std::lock_guard<std::mutex> lock(p.mu);
        p.stopping = true;
    }
    p.cv.notify_all();
    // Listeners first: their connection threads end before the state they use goes.
    p.ResetListeners();
    std::lock_guard<std::mutex> lock(p.mu);
    // The connection is let go after the listeners have ended, since a late ServeCtrl could
    // otherwise set these fields again.
    p.ctrlConn.reset();
    p.ctrlOpen = false;
    p.cv.notify_all();
}

std::string RoomPeer::Address() const
{
    return impl_->address;
}

uint32_t RoomPeer::AddressIndex() const
{
    return impl_->n;
}

std::string RoomPeer::CaDir() const
{
    return impl_->caDir ? impl_->caDir->path() : std::string();
}

std::string RoomPeer::CaPem() const
{
    return impl_->ca ? vyra::test::CertPem(impl_->ca.get()) : std::string();
}

Bytes RoomPeer::HttpsLeafSha256() const
{
    return vyra::test::CertSha256(impl_->httpsLeaf.cert.get());
}

Bytes RoomPeer::CtrlLeafSha256() const
{
    return vyra::test::CertSha256(impl_->ctrlLeaf.cert.get());
}

X509 *RoomPeer::HttpsLeafCert() const
{
    // The certificate still belongs to the peer, and a new Start replaces it, so the pointer must
    // not be kept beyond that.
    return impl_->httpsLeaf.cert.get();
}

X509 *RoomPeer::CtrlLeafCert() const
{
    return impl_->ctrlLeaf.cert.get();
}

X509 *RoomPeer::CaCert() const
{
    return impl_->ca.get();
}

// ---------------------------------------------------------------------------------------------
// HTTPS session
// ---------------------------------------------------------------------------------------------

void RoomPeer::SetSession(const SessionScript &script)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    // A new script also starts the count of pending authentication replies again, so its
    // authPending applies in full even when the client has asked before.
    impl_->script = script;
    impl_->serial = script.serial;
    impl_->authQueriesAnswered = 0;
}

SessionScript RoomPeer::Session() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->script;
}

const std::string &RoomPeer::Password() const
{
    // The reference points into the current script, so a later SetSession changes the text behind
    // it.
    return impl_->script.password;
}

std::string RoomPeer::Impl::SessionAnswerLocked() const
{
    const SessionScript &s = script;
    // The body has to begin with success 1 exactly like this, because NoteAnswerLocked recognises
    // a good answer by that prefix. The site name travels as Base64 and needs no escaping, but the
    // other texts are put in as they are and must suit a JSON string.
    return "{\"success\":1,\"version\":\"1\",\"sitenameBase64\":\"" + Base64(s.siteName) +
           "\",\"useStandEncrypt\":" + (options.standEncrypt ? "1" : "0") +
           ",\"supportRemote\":" + std::to_string(s.supportRemote) +
           ",\"Server-Feature\":" + std::to_string(s.serverFeature) +
           ",\"terminalType\":" + std::to_string(s.terminalType) + ",\"terminalVer\":\"" + s.terminalVer +
           "\",\"AES-MODE\":\"" + s.aesMode + "\",\"sessionID\":\"" + s.sessionId + "\"}";
}

std::string RoomPeer::Impl::AuthAnswerLocked() const
{
    const SessionScript &s = script;
    // With standEncrypt the binary key, IV and AAD are sent as Base64, otherwise the script's raw
    // texts go out unchanged. The choice follows the start options, just as useStandEncrypt in the
    // session answer does, so the two answers agree.
    std::string tid = options.standEncrypt ? s.transmitIdStand : s.transmitIdRaw;
    std::string key = options.standEncrypt ? Base64(s.keyBytes) : s.keyRaw;
    std::string iv = options.standEncrypt ? Base64(s.ivBytes) : s.ivRaw;
    std::string aad = options.standEncrypt ? Base64(s.aadBytes) : s.aadRaw;
    return "{\"success\":1,\"data\":0,\"auth\":1,\"reason\":0,\"retrycount\":" + std::to_string(s.retryCount) +
           ",\"transmitID\":\"" + tid + "\",\"controlID\":\"" + s.controlId + "\",\"key\":\"" + key + "\",\"IV\":\"" +
           iv + "\",\"aad\":\"" + aad + "\",\"serial\":" + std::to_string(s.serial) + ",\"newSessionID\":\"" +
           s.newSessionId + "\"}";
}

std::string RoomPeer::DefaultSessionAnswer() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->SessionAnswerLocked();
}

std::string RoomPeer::DefaultCertificateAnswer() const
{
    return "{\"success\":1,\"data\":0}";
}

std::string RoomPeer::WrongPasswordAnswer() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return "{\"success\":0,\"error\":{\"id\":3,\"code\":1},\"params\":[\"" + std::to_string(impl_->script.retryCount) +
           "\"]}";
}

std::string RoomPeer::DefaultAuthAnswer() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->AuthAnswerLocked();
}

std::string RoomPeer::NotYetAuthAnswer()
{
    // Without an auth member NoteAnswerLocked takes nothing from this answer, so the expected
    // session stays as it was.
    return "{\"success\":1,\"data\":0}";
}

std::string RoomPeer::SessionRefusal(uint32_t exceptionId)
{
    return "{\"success\":0,\"exception\":{\"id\":" + std::to_string(exceptionId) + ",\"code\":1}}";
}

std::string RoomPeer::OldDeviceSessionAnswer() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    const SessionScript &s = impl_->script;
    // deviceInfo is a JSON text inside a JSON string, which is why its quotes are escaped twice in
    // the source. The site name stands there in plain form, without the Base64 member of the
    // current answer.
    return "{\"success\":1,\"deviceInfo\":\"{\\\"sitename\\\":\\\"" + s.siteName +
           "\\\",\\\"model\\\":\\\"old\\\"}\",\"useStandEncrypt\":0,\"supportRemote\":" +
           std::to_string(s.supportRemote) + ",\"terminalType\":" + std::to_string(s.terminalType) +
           ",\"sessionID\":\"" + s.sessionId + "\"}";
}

std::string RoomPeer::AuthRefusal() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    // The request itself succeeds while auth is 0, so the client has to look beyond success to see
    // the refusal.
    return "{\"success\":1,\"data\":0,\"auth\":0,\"reason\":1,\"retrycount\":" + std::to_string(impl_->script.retryCount) +
           "}";
}

void RoomPeer::SetHttpAnswer(const std::string &action, const HttpAnswer &answer)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->setAnswers[action] = answer;
}

void RoomPeer::QueueHttpAnswer(const std::string &action, const HttpAnswer &answer)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->queuedAnswers[action].push_back(answer);
}

void RoomPeer::ResetHttpAnswer(const std::string &action)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    // With both the lasting and the queued answers gone, the action falls back to the default
    // answer.
    impl_->setAnswers.erase(action);
    impl_->queuedAnswers.erase(action);
}

// What the client must put into its control frames follows from the answers it was given.
void RoomPeer::Impl::NoteAnswerLocked(const std::string &action, const HttpAnswer &answer)
{
    // rfind with position 0 tests whether the body starts with the prefix. Errors, silent answers
    // and refusals give the client no values to use, so they must not change what is expected of
    // it.
    if (answer.silent || answer.status != 200 || answer.body.rfind("{\"success\":1", 0) != 0) {
        return;
    }
    if (action == kActionSession && JsonTextMember(answer.body, "sessionID")) {
        // A missing useStandEncrypt counts as 0, as for a device that does not know the member.
        // This choice sets the width of the transmit id in later client frames.
        standEncrypt = JsonNumberMember(answer.body, "useStandEncrypt").value_or(0) != 0;
    } else if (action == kActionAuthResult && JsonNumberMember(answer.body, "auth").value_or(0) != 0) {
        // A member absent from the answer leaves the earlier value in place, so a test's own
        // answer can change just one of them.
        if (auto tid = JsonTextMember(answer.body, "transmitID")) {
            transmitId = *tid;
        }
        if (auto s = JsonNumberMember(answer.body, "serial")) {
            serial = *s;
        }
        authSinceCtrl = true;
    }
}

HttpAnswer RoomPeer::Impl::AnswerDevice(const HttpRequest &req)
{
    std::unique_lock<std::mutex> lock(mu);
    // Logged and announced before any hold, so WaitHttpRequests can see a request whose answer is
    // still kept back.
    httpLog.push_back(req);
    std::string action = req.ActionId();
    uint64_t number = ++arrivedPerAction[action];
    cv.notify_all();
    if (heldActions.count(action) != 0) {
        ++waitingPerAction[action];
        // Suppose two requests came before the hold, so releasedUpTo is 2. The third has number 3
        // and waits; ReleaseHttpAnswers raises the mark to 3 and lets it go, while a fourth waits
        // again. The wait frees the mutex, so other connections go on.
        cv.wait(lock, [&] { return stopping || heldActions.count(action) == 0 || releasedUpTo[action] >= number; });
        --waitingPerAction[action];
        if (stopping) {
            return HttpAnswer::Close();
        }
    }
    HttpAnswer answer;
    // The answer is chosen after the wait, so a test can hold a request, change its answer and
    // then release it. A queued answer comes before a lasting one, and both come before the
    // default, whatever the request's method.
    auto queued = queuedAnswers.find(action);
    auto set = setAnswers.find(action);
    if (queued != queuedAnswers.end() && !queued->second.empty()) {
        answer = queued->second.front();
        queued->second.pop_front();
    } else if (set != setAnswers.end()) {
        answer = set->second;
    } else if (req.method != "POST") {
        answer = HttpAnswer::Status(405);
    } else if (action == kActionSession) {
        answer = HttpAnswer::Ok(SessionAnswerLocked());
    } else if (action == kActionCertificate) {
        // JsonTextMember gives an empty optional when the member is missing, and that equals no
        // string, so a request without a password counts as wrong.
        bool right = JsonTextMember(req.body, "password") == script.password;
        answer = HttpAnswer::Ok(right ? std::string("{\"success\":1,\"data\":0}")
                                      : "{\"success\":0,\"error\":{\"id\":3,\"code\":1},\"params\":[\"" +
                                            std::to_string(script.retryCount) + "\"]}");
    } else if (action == kActionAuthResult) {
        // With authPending = 2 the first two queries get the not-yet answer and the third the
        // session's keys. Queued or set answers do not advance the count.
        answer = HttpAnswer::Ok(authQueriesAnswered < script.authPending ? NotYetAuthAnswer() : AuthAnswerLocked());
        ++authQueriesAnswered;
    } else {
        answer = HttpAnswer::Status(404);
    }
    // Done before the answer leaves, so the client cannot send a control frame with the new values
    // while the peer still expects the old ones.
    NoteAnswerLocked(action, answer);
    return answer;
}

std::vector<HttpRequest> RoomPeer::HttpRequests() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->httpLog;
}

std::vector<HttpRequest> RoomPeer::HttpRequests(const std::string &action) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    std::vector<HttpRequest> out;
    for (const HttpRequest &r : impl_->httpLog) {
        if (r.ActionId() == action) {
            out.push_back(r);
        }
    }
    return out;
}

bool RoomPeer::WaitHttpRequests(const std::string &action, size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(impl_->mu);
    return Until(impl_->cv, lock, timeoutMs, [&] {
        size_t seen = 0;
        for (const HttpRequest &r : impl_->httpLog) {
            // An empty action counts the requests of all actions.
            seen += action.empty() || r.ActionId() == action ? 1 : 0;
        }
        return seen >= count;
    });
}

uint64_t RoomPeer::HttpsConnections() const
{
    return impl_->Counter(&Impl::httpsConnections);
}

uint64_t RoomPeer::HttpsHandshakeFailures() const
{
    return impl_->Counter(&Impl::httpsHandshakeFailures);
}

bool RoomPeer::WaitHttpsHandshakeFailures(uint64_t count, int timeoutMs) const
{
    return impl_->WaitCounter(&Impl::httpsHandshakeFailures, count, timeoutMs);
}

void RoomPeer::HoldHttpAnswers(const std::string &action, bool hold)
{
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        if (hold) {
            impl_->heldActions.insert(action);
            // Requests that arrived before the hold are not caught by it. Calling hold again while
            // some are waiting lets those go and catches the ones after them.
            impl_->releasedUpTo[action] = impl_->arrivedPerAction[action];
        } else {
            impl_->heldActions.erase(action);
        }
    }
    impl_->cv.notify_all();
}

void RoomPeer::ReleaseHttpAnswers(const std::string &action)
{
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->releasedUpTo[action] = impl_->arrivedPerAction[action];
    }
    impl_->cv.notify_all();
}

size_t RoomPeer::HeldHttpRequests(const std::string &action) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    auto it = impl_->waitingPerAction.find(action);
    return it == impl_->waitingPerAction.end() ? 0 : it->second;
}

std::pair<std::string, std::string> RoomPeer::LastHttpsTls() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->httpsTls;
}

std::pair<std::string, std::string> RoomPeer::LastCtrlTls() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->ctrlTls;
}

// ---------------------------------------------------------------------------------------------
// Control channel
// ---------------------------------------------------------------------------------------------

void RoomPeer::SetExpectedSession(const std::string &transmitId, uint32_t serial, bool standEncrypt)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Meant for control frames sent without the HTTPS answers that would set these values; a later
    // successful answer overwrites them.
    impl_->transmitId = transmitId;
    impl_->serial = serial;
    impl_->standEncrypt = standEncrypt;
}

std::string RoomPeer::ExpectedTransmitId() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->transmitId;
}

size_t RoomPeer::TransmitIdWidth() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->standEncrypt ? kTransmitIdStand : kTransmitIdShort;
}

// Runs on the connection's own thread from the handshake until the connection ends, turning the
// byte stream into frames for HandleClientFrame.
void RoomPeer::Impl::ServeCtrl(const std::shared_ptr<TlsConn> &conn, uint64_t number)
{
    bool reconnect;
    auto tls = conn->Negotiated();
    {
        std::lock_guard<std::mutex> lock(mu);
        ctrlTls = tls;
        // The newest connection becomes the one that Send and its relatives write to, even if an
        // older one is still open.
        ctrlConn = conn;
        ctrlOpen = true;
        ++ctrlConnections;
        // A control connection after an earlier one, with no new authentication between them,
        // is the client re-opening its channel.
        reconnect = ctrlConnections > 1 && !authSinceCtrl;
        // Cleared here so that one authentication covers one connection: after it, a second
        // connection counts as a reconnect, and a third does too.
        authSinceCtrl = false;
    }
    cv.notify_all();
    std::string buf;
    char chunk[4096];
    for (;;) {
        int got = conn->Read(chunk, sizeof(chunk));
        if (got <= 0) {
            break;
        }
        buf.append(chunk, size_t(got));
        bool broken = false;
        // A read can bring part of a frame or several at once. Eight header bytes hold the length
        // at offset 4, low byte first: with length 20 a frame takes 28 bytes, so of 40 buffered
        // bytes 28 are handled and 12 wait for the next read.
        while (buf.size() >= 8) {
            uint32_t length = GetLe32(buf.data() + 4);
            // Checked before waiting for the body, since a broken length could otherwise make the
            // loop collect data for a frame that never ends.
            if (length > kMaxClientFrame) {
                ClientMsg bad;
                bad.connection = number;
                bad.raw = buf.substr(0, 8);
                bad.error = "declared frame length " + std::to_string(length) + " too large";
                std::lock_guard<std::mutex> lock(mu);
                badFrames.push_back(bad);
                broken = true;
                break;
            }
            if (buf.size() < size_t(length) + 8) {
                break;
            }
            Bytes frame = buf.substr(0, size_t(length) + 8);
            buf.erase(0, frame.size());
            HandleClientFrame(conn, frame, number, reconnect);
        }
        if (broken) {
            // After a broken length the start of the next frame is unknown, so the connection
            // cannot go on.
            conn->Close(true);
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mu);
        // A newer connection may have taken over in the meantime; the end of the old one must not
        // mark that one as closed.
        if (ctrlConn == conn) {
            ctrlOpen = false;
        }
    }
    cv.notify_all();
}

// Decodes and logs a frame under the lock, works out the answers without it, and takes it again to
// read the hold state and the tag. The answers go to the connection the frame came from, not to
// whichever is newest.
void RoomPeer::Impl::HandleClientFrame(const std::shared_ptr<TlsConn> &conn, const Bytes &frame, uint64_t number,
                                       bool reconnect)
{
    std::vector<DeviceMsg> answers;
    AutoAnswerFn answerFn;
    ClientMsg taken;
    {
        std::lock_guard<std::mutex> lock(mu);
        size_t width = standEncrypt ? kTransmitIdStand : kTransmitIdShort;
        ClientMsg msg = DecodeClientFrame(frame, width);
        msg.connection = number;
        // A frame that cannot be decoded goes to badFrames alone: it is neither counted as a
        // message nor answered.
        if (!msg.error.empty()) {
            badFrames.push_back(msg);
            cv.notify_all();
            return;
        }
        // The id fills a field of fixed width, so a longer one is cut and a shorter one padded
        // with zero bytes before the two are compared.
        Bytes expected = transmitId.substr(0, width);
        expected.resize(width, '\0');
        // A wrong id or tag is noted in the message and not treated as an error; the frame is
        // still logged and answered, and the test decides what to make of it.
        msg.transmitIdOk = msg.transmitId == expected;
        msg.tagOk = msg.tag == TagForSerial(serial);
        clientLog.push_back(msg);
        pending.push_back(msg);
        cv.notify_all();
        if (msg.id != 20003 || heartbeatAnswer) {
            auto it = autoAnswers.find(msg.id);
            if (it != autoAnswers.end()) {
                // A copy, since another thread may replace or clear the answer once the lock is
                // released.
                answerFn = it->second;
            }
        }
        // The acknowledgement belongs to message 20000 on a re-opened channel. It is decided here
        // while the lock covers reconnectAck, and before msg is moved from.
        reconnect = reconnect && msg.id == 20000 && reconnectAck;
        taken = std::move(msg);
    }
    // A test's answer function may call the peer, so it runs without the peer's lock.
    if (answerFn) {
        answers = answerFn(taken);
    }
    if (reconnect) {
        // Goes out after the regular answers, and also when no automatic answer is set for the
        // message.
        answers.push_back(DeviceMsg::Compact(22000));
    }
    if (answers.empty()) {
        return;
    }
    std::string tag;
    {
        std::lock_guard<std::mutex> lock(mu);
        if (held.count(taken.id) != 0) {
            // The answers are kept as they were worked out on arrival, a reconnect acknowledgement
            // included; the tag is added when they are sent.
            auto &h = heldMsgs[taken.id];
            h.insert(h.end(), answers.begin(), answers.end());
            return;
        }
        tag = TagLocked();
    }
    for (const DeviceMsg &a : answers) {
        conn->Write(EncodeFrame(EncodeDeviceMsg(a), tag));
    }
}

std::optional<ClientMsg> RoomPeer::NextClientMsg(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(impl_->mu);
    if (!Until(impl_->cv, lock, timeoutMs, [&] { return !impl_->pending.empty(); })) {
        return std::nullopt;
    }
    ClientMsg m = impl_->pending.front();
    impl_->pending.pop_front();
    return m;
}

std::optional<ClientMsg> RoomPeer::NextClientMsg(uint16_t id, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(impl_->mu);
    std::optional<ClientMsg> found;
    // The condition itself takes the message out, so finding and removing happen under one lock.
    // Messages with other ids stay pending in their order, and a timeout leaves found empty.
    Until(impl_->cv, lock, timeoutMs, [&] {
        for (auto it = impl_->pending.begin(); it != impl_->pending.end(); ++it) {
            if (it->id == id) {
                found = *it;
                impl_->pending.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<ClientMsg> RoomPeer::ClientMsgs() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->clientLog;
}

size_t RoomPeer::CountClientMsgs(uint16_t id) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->CountLocked(id);
}

bool RoomPeer::WaitClientMsgs(uint16_t id, size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(impl_->mu);
    // Counts over the whole log, so messages that came before this call, or were already read or
    // discarded, count as well.
    return Until(impl_->cv, lock, timeoutMs, [&] { return impl_->CountLocked(id) >= count; });
}

std::vector<ClientMsg> RoomPeer::BadClientFrames() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->badFrames;
}

void RoomPeer::DiscardPendingClientMsgs()
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Empties the reading queue alone; the log and its counts stay, so a test that waits for new
    // messages has to add to the earlier count.
    impl_->pending.clear();
}

uint64_t RoomPeer::CtrlConnections() const
{
    return impl_->Counter(&Impl::ctrlConnections);
}

bool RoomPeer::CtrlConnected() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->ctrlOpen;
}

bool RoomPeer::WaitCtrlConnections(uint64_t count, int timeoutMs) const
{
    return impl_->WaitCounter(&Impl::ctrlConnections, count, timeoutMs);
}

bool RoomPeer::WaitCtrlClosed(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(impl_->mu);
    // True at once when no control connection has been opened yet.
    return Until(impl_->cv, lock, timeoutMs, [&] { return !impl_->ctrlOpen; });
}

uint64_t RoomPeer::CtrlProbes() const
{
    return impl_->Counter(&Impl::ctrlProbes);
}

bool RoomPeer::WaitCtrlProbes(uint64_t count, int timeoutMs) const
{
    return impl_->WaitCounter(&Impl::ctrlProbes, count, timeoutMs);
}

uint64_t RoomPeer::HttpsProbes() const
{
    return impl_->Counter(&Impl::httpsProbes);
}

uint64_t RoomPeer::CtrlHandshakeFailures() const
{
    return impl_->Counter(&Impl::ctrlHandshakeFailures);
}

bool RoomPeer::WaitCtrlHandshakeFailures(uint64_t count, int timeoutMs) const
{
    return impl_->WaitCounter(&Impl::ctrlHandshakeFailures, count, timeoutMs);
}

void RoomPeer::SetAutoAnswer(uint16_t clientId, std::vector<DeviceMsg> answers)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    // The list is copied for each message, so the same answers go out every time. A new call for
    // the same id replaces the earlier answer.
    impl_->autoAnswers[clientId] = [answers = std::move(answers)](const ClientMsg &) { return answers; };
}

void RoomPeer::SetAutoAnswerFn(uint16_t clientId, AutoAnswerFn answer)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->autoAnswers[clientId] = std::move(answer);
}

void RoomPeer::ClearAutoAnswer(uint16_t clientId)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->autoAnswers.erase(clientId);
}

void RoomPeer::SetHeartbeatAnswer(bool on)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    // The answer to 20003 stays registered while this is off, so switching it on again brings the
    // same answer back.
    impl_->heartbeatAnswer = on;
}

// ---------------------------------------------------------------------------------------------
// The device's standard texts and records
// ---------------------------------------------------------------------------------------------

Bytes ConferenceStatus()
{
    // Numbers are stored low byte first, so setting one byte of a zeroed record is enough: volume
    // 50 becomes the bytes 32 00 00 00 in hex.
    Bytes rec(20, '\0');
    rec[0] = 1;   // microphone state (u16, 0 = muted)
    rec[4] = 50;  // volume (u32)
    rec[8] = 1;   // speaker state (u32, 0 = muted)
    return rec;
}

Bytes VersionRecord()
{
    Bytes rec(324, '\0');
    const std::string version = "V8.00.1.10";
    // The ten characters replace ten zero bytes at 4 to 13, so the record keeps its 324 bytes and
    // the text is followed by zeros.
    rec.replace(4, version.size(), version);
    return rec;
}

std::string MediaCapsJson()
{
    return
        "{\"rootType\":\"MediaCaps\",\"commonCaps\":{\"EncryptCTR\":1,\"projectPort\":2222,\"displayMode\":0,"
        "\"castAuthValue\":3,\"projectionControlType\":0,\"mirrorControlType\":1},\"videoCaps\":{\"videoEncodeCaps\":"
        "[{\"codecType\":1,\"profile\":66,\"level\":301,\"maxResolution\":{\"width\":1920,\"height\":1080},"
        "\"frameRate\":30,\"bandWidth\":8192,\"fecs\":2}]},\"audioCaps\":{\"audioEncodeCaps\":{\"PCMInfo\":"
        "{\"sampleRate\":48000,\"channel\":2},\"codecInfo\":[{\"codecType\":4,\"sampleRate\":48000,\"channel\":1,"
        "\"netATE\":1}]},\"audioDecodeCaps\":{\"PCMInfo\":{\"sampleRate\":48000,\"channel\":2},\"codecInfo\":"
        "[{\"codecType\":4,\"sampleRate\":48000,\"channel\":1,\"netATE\":1}]}}}";
}

std::string CastListJson()
{
    return
        "{\"count\":1,\"status\":1,\"clients\":[{\"clientID\":1,\"clientName\":\"pc\",\"clientType\":0,"
        "\"castAuthValue\":3,\"serviceStatus\":1}]}";
}

std::string TrustResultJson()
{
    return "{\"rootType\":\"Authorization\",\"cmdID\":1,\"verifyResult\":0,\"verifyToken\":\"tok\","
           "\"verifyBusyReason\":0}";
}

std::string DeviceCapsJson()
{
    return "{\"rootType\":\"DeviceCap\",\"deviceCap\":{\"hasCamera\":1,\"hasMic\":1,\"MaxVolume\":100,"
           "\"maxBrightness\":100,\"supportRTPPriority\":0},\"controlCap\":{\"BYOM\":{\"status\":1,"
           "\"isSupport\":0}},\"deviceSysInfo\":{\"SNR\":\"SN0001\"}}";
}

void RoomPeer::UseTableAnswers()
{
    SetAutoAnswer(30005, {DeviceMsg::Json(31005, MediaCapsJson())});
    SetAutoAnswer(30002, {DeviceMsg::Compact(31002, 0)});
    SetAutoAnswer(20004, {DeviceMsg::Data(21004, EncoderRecord())});
    // Two answers to one message are sent as two frames, in this order.
    SetAutoAnswer(20005, {DeviceMsg::Compact(21010, 0), DeviceMsg::Compact(21006)});
    SetAutoAnswer(30000, {DeviceMsg::Data(31000, VersionRecord())});
    SetAutoAnswer(30010, {DeviceMsg::Json(31010, CastListJson())});
    SetAutoAnswer(60000, {DeviceMsg::Json(61000, TrustResultJson())});
    // A conference setting is confirmed for its own type; a query gets a 20-byte status.
    SetAutoAnswerFn(40001, [](const ClientMsg &m) {
        Bytes result(20, '\0');
        // A body shorter than the type field leaves the type at 0, and the client still gets its
        // confirmation.
        if (m.body.size() >= 4) {
            result.replace(0, 4, m.body, 0, 4);  // type, as the client sent it
        }
        result[4] = 1;  // result: done
        return std::vector<DeviceMsg>{DeviceMsg::Data(40002, result)};
    });
    SetAutoAnswer(40002, {DeviceMsg::Data(40003, ConferenceStatus())});
}

void RoomPeer::HoldAutoAnswers(uint16_t clientId, bool hold)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (hold) {
        impl_->held.insert(clientId);
    } else {
        // Ends the holding for later messages; answers already kept stay until ReleaseHeldAnswers
        // sends them.
        impl_->held.erase(clientId);
    }
}

size_t RoomPeer::ReleaseHeldAnswers(uint16_t clientId)
{
    std::vector<DeviceMsg> msgs;
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        // The swap empties the store under the lock, so the same answers cannot be sent twice, and
        // Send can then take the lock itself.
        msgs.swap(impl_->heldMsgs[clientId]);
    }
    size_t sent = 0;
    for (const DeviceMsg &m : msgs) {
        // Goes to the current connection, which may be newer than the one that asked. The result
        // counts the successful writes, and an answer that could not be sent is not kept.
        sent += Send(m) ? 1 : 0;
    }
    return sent;
}

void RoomPeer::SetReconnectAck(bool on)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->reconnectAck = on;
}

bool RoomPeer::Impl::WriteFrameOn(const std::shared_ptr<TlsConn> &conn, const Bytes &inner)
{
    std::string tag;
    {
        std::lock_guard<std::mutex> lock(mu);
        tag = TagLocked();
    }
    Bytes frame = EncodeFrame(inner, tag);
    // No open connection and a frame above the size limit both give false with nothing written.
    // SendRaw has no such limit, so a test can use it for oversized data.
    if (conn == nullptr || frame.size() > kMaxDeviceFrame) {
        return false;
    }
    return conn->Write(frame);
}

bool RoomPeer::SendCompact(uint16_t id, uint32_t p1, uint32_t p2, uint16_t sub)
{
    return Send(DeviceMsg::Compact(id, p1, p2, sub));
}

bool RoomPeer::SendData(uint16_t id, const Bytes &body, uint16_t sub)
{
    return Send(DeviceMsg::Data(id, body, sub));
}

bool RoomPeer::SendJson(uint16_t id, const std::string &text, uint16_t sub)
{
    return Send(DeviceMsg::Json(id, text, sub));
}

bool RoomPeer::Send(const DeviceMsg &msg)
{
    // Current returns a shared pointer, so the connection object outlives the write even if the
    // channel is closed or replaced meanwhile.
    return impl_->WriteFrameOn(impl_->Current(), EncodeDeviceMsg(msg));
}

bool RoomPeer::SendBlock(const std::vector<DeviceMsg> &msgs)
{
    // The messages are packed into one frame with a single tag, whereas repeated calls of Send
    // make a frame for each.
    return impl_->WriteFrameOn(impl_->Current(), EncodeBlock(msgs));
}

bool RoomPeer::SendRaw(const Bytes &bytes)
{
    auto conn = impl_->Current();
    // The bytes go out as they are, without header or tag, so the caller must build whole frames
    // or break them on purpose.
    return conn != nullptr && conn->Write(bytes);
}

bool RoomPeer::SendSplit(const Bytes &bytes, const std::vector<size_t> &cuts)
{
    auto conn = impl_->Current();
    return conn != nullptr && WriteInPieces(*conn, bytes, cuts);
}

bool RoomPeer::SendFramesInOneRecord(const std::vector<Bytes> &frames)
{
    Bytes all;
    for (const Bytes &f : frames) {
        all += f;
    }
    // One write puts the frames back to back, so the client has to split them itself. A TLS record
    // carries at most 16384 bytes, so the frames together must stay within that to share one.
    return SendRaw(all);
}

bool RoomPeer::SendOversizeDeclared(const Bytes &inner, uint32_t declaredLength)
{
    std::string tag;
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        tag = impl_->TagLocked();
    }
    Bytes frame = EncodeFrame(inner, tag);
    for (int i = 0; i < 4; ++i) {
        // Overwrites the length field after encoding, low byte first: 0x01020304 becomes 04 03 02
        // 01. The body keeps its real size, so header and content disagree, and SendRaw passes the
        // frame on without a size check.
        frame[4 + size_t(i)] = char((declaredLength >> (8 * i)) & 0xff);
    }
    return SendRaw(frame);
}

bool RoomPeer::DropCtrlConnection(bool abrupt)
{
    auto conn = impl_->Current();
    if (conn == nullptr) {
        return false;
    }
    // The state changes a little later, when ServeCtrl's read ends on the connection's thread;
    // WaitCtrlClosed waits for that.
    conn->Close(abrupt);
    return true;
}

void RoomPeer::SetDeviceTag(const std::string &tag)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->deviceTag = tag;
}

// ---------------------------------------------------------------------------------------------
// Look-up and CA bundle servers
// ---------------------------------------------------------------------------------------------

HttpAnswer RoomPeer::Impl::AnswerLookup(const HttpRequest &req)
{
    std::lock_guard<std::mutex> lock(mu);
    lookupLog.push_back(req);
    cv.notify_all();
    // An answer set by the test goes out for any method and path, so even a wrong request gets it;
    // the log shows what was asked.
    if (lookupAnswer) {
        return *lookupAnswer;
    }
    // The target must have a query part, but what stands in it is not checked, so a test has to
    // read that from LookupRequests.
    if (req.method != "GET" || req.target.rfind("/eua/wireless-projection-code/getterminalinfo?", 0) != 0) {
        return HttpAnswer::Status(404);
    }
    HttpAnswer a = HttpAnswer::Ok("IPAddress=" + address + "&tmpKey=" + Base64(lookupKey) + "&resultCode=0");
    a.contentType = "text/plain";
    return a;
}

uint16_t RoomPeer::LookupPort() const
{
    // 0 tells that no look-up server is there: it was not asked for, or the peer is not running.
    return impl_->lookup ? impl_->lookup->port() : 0;
}

void RoomPeer::SetLookupKey(const std::string &key)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->lookupKey = key;
}

void RoomPeer::SetLookupAnswer(const HttpAnswer &answer)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->lookupAnswer = answer;
}

void RoomPeer::ResetLookupAnswer()
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->lookupAnswer.reset();
}

std::string RoomPeer::DefaultLookupAnswer() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return "IPAddress=" + impl_->address + "&tmpKey=" + Base64(impl_->lookupKey) + "&resultCode=0";
}

std::vector<HttpRequest> RoomPeer::LookupRequests() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->lookupLog;
}

HttpAnswer RoomPeer::Impl::AnswerCaBundle(const HttpRequest &req)
{
    std::lock_guard<std::mutex> lock(mu);
    caBundleLog.push_back(req);
    cv.notify_all();
    if (caBundleAnswer) {
        return *caBundleAnswer;
    }
    // Until SetCaBundle has been called the right path gives 404 too, as on a server that has no
    // bundle.
    if (req.method != "GET" || req.target != "/newCA.tgz" || !caBundleBytes) {
        return HttpAnswer::Status(404);
    }
    HttpAnswer a = HttpAnswer::Ok(*caBundleBytes);
    a.contentType = "application/octet-stream";
    return a;
}

void RoomPeer::SetCaBundle(const Bytes &tgz)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->caBundleBytes = tgz;
}

void RoomPeer::SetCaBundleAnswer(const HttpAnswer &answer)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->caBundleAnswer = answer;
}

std::vector<HttpRequest> RoomPeer::CaBundleRequests() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->caBundleLog;
}

}  // namespace roompeer
