// A simulated room device for end-to-end tests of the projection library: it plays the device's
// side of the HTTPS session calls (port 1444) and of the TLS control channel (port 4999) on a
// loopback address of its own, with certificates made at test time.
//
// The peer never uses the library's code: its HTTP reader and its control-frame encoder and
// decoder are written from the wire format, so a test that passes against it checks the bytes the
// library really sends.
//
// Typical use:
//
//   roompeer::RoomPeer peer;
//   ASSERT_TRUE(peer.Start());                       // binds 127.0.0.N:1444 and :4999
//   peer.UseTableAnswers();                          // answer the share dialogue as well
//   CorvalinkTlsSettings tls{};                      // trust the test CA (CaDir()/ca.pem)
//   strcpy(tls.caDir, peer.CaDir().c_str());
//   tls.verifyMode = 1;
//   CorvalinkSetTls(&tls);
//   ... CorvalinkConnect with the one address peer.Address() and peer.Password() ...
//   auto hello = peer.NextClientMsg(20000, 5000);    // the client's connect message, decoded
//   ASSERT_TRUE(hello);
//   EXPECT_TRUE(hello->transmitIdOk);                // carries the issued transmitID
//   EXPECT_EQ(1u, peer.HttpRequests("WEB_RequestSessionID").size());
//   peer.SendCompact(21007);                         // the device stops the share
//   peer.Stop();
//
// Link a test with projection_room_peer (declared in tests/peer.cmake when tests are built);
// do not guard that with if(TARGET projection_room_peer), since the folder's test lists are
// read in name order and the peer's may come later.
//
// Threads: every listener and every accepted connection runs on a thread of the peer; all public
// calls are safe from any thread. Stop() (or the destructor) joins them all.
#ifndef PROJECTION_ROOM_PEER_H
#define PROJECTION_ROOM_PEER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <openssl/x509.h>

namespace roompeer {

using Bytes = std::string;  // raw bytes (may hold NULs)

// ---------------------------------------------------------------------------------------------
// Control-channel wire format (both directions)
// ---------------------------------------------------------------------------------------------

// Largest frame the client can take in one piece (its reassembly buffer).
constexpr size_t kMaxDeviceFrame = 4096;
// Session identifier width in client messages: 31 bytes, or 64 in the standard-encryption mode.
constexpr size_t kTransmitIdShort = 31;
constexpr size_t kTransmitIdStand = 64;

// One message the device sends. Compact form: "cccc" id sub p1 p2 (16 bytes, no body).
// Data form: "dddd" id sub N body (the body as it stands; JSON texts need their NUL, see Json()).
struct DeviceMsg {
    bool compact = true;
    uint16_t id = 0;
    uint16_t sub = 0;
    uint32_t p1 = 0;
    uint32_t p2 = 0;
    Bytes body;

    static DeviceMsg Compact(uint16_t id, uint32_t p1 = 0, uint32_t p2 = 0, uint16_t sub = 0);
    static DeviceMsg Data(uint16_t id, Bytes body, uint16_t sub = 0);
    // A data-form message carrying text followed by its terminating NUL.
    static DeviceMsg Json(uint16_t id, const std::string &text, uint16_t sub = 0);
};

// Inner block bytes of one message in its own form.
Bytes EncodeDeviceMsg(const DeviceMsg &msg);
// Inner block of several messages back to back (each in its own form; a block of mixed forms is
// a fault the client must survive, so it is not refused here).
Bytes EncodeBlock(const std::vector<DeviceMsg> &msgs);
// Outer frame: 4 tag bytes, little-endian length, the inner block. tag is padded/cut to 4 bytes.
Bytes EncodeFrame(const Bytes &inner, const std::string &tag = "[00]");
// The 4 tag bytes a client writes for a serial ("[%02u]" cut to 4 characters).
std::string TagForSerial(uint32_t serial);

// One message the client sent, as decoded from its frame.
struct ClientMsg {
    uint64_t connection = 0;  // control connection number (1 for the first accepted)
    std::string tag;          // the 4 tag bytes
    uint32_t outerLength = 0; // length field of the outer frame
    uint16_t id = 0;
    uint16_t sub = 0;
    uint32_t n = 0;           // length field of the data form (identifier + body)
    Bytes transmitId;         // the identifier bytes as sent (31 or 64 bytes, see kTransmitId*)
    Bytes body;               // what follows the identifier
    bool transmitIdOk = false;  // identifier equals the issued transmitID, NUL-padded
    bool tagOk = false;         // tag equals TagForSerial(issued serial)
    std::string error;          // empty when the frame was well formed; else what was wrong
    Bytes raw;                  // the whole frame
    // The body as text up to its first NUL (for JSON bodies).
    std::string Text() const;
};

// Decodes one whole client frame (outer frame with one data-form message). idWidth is the
// identifier width (31 or 64). Fills error for anything malformed (never throws).
ClientMsg DecodeClientFrame(const Bytes &frame, size_t idWidth);

// ---------------------------------------------------------------------------------------------
// HTTP
// ---------------------------------------------------------------------------------------------

// One request as the client sent it.
struct HttpRequest {
    uint64_t connection = 0;      // HTTPS connection number on that listener (1 for the first)
    std::string requestLine;      // "POST /action.cgi?ActionID=WEB_RequestSessionID HTTP/1.1"
    std::string method;
    std::string target;           // "/action.cgi?ActionID=..."
    std::string version;
    // Headers in the order sent; the value is every byte after the first ':' (no trimming, so
    // "Name:value" and "Name: value" can be told apart).
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
    bool hadContentLength = false;

    // The value of the first header of that name (case-insensitive), or nullopt.
    std::optional<std::string> Header(const std::string &name) const;
    // "WEB_RequestSessionID" for "/action.cgi?ActionID=WEB_RequestSessionID"; else empty.
    std::string ActionId() const;
    // The value of a query parameter of the target, or nullopt.
    std::optional<std::string> Query(const std::string &name) const;
};

// An answer (or the lack of one) to a request.
struct HttpAnswer {
    int status = 200;
    Bytes body;
    std::string contentType = "application/json";
    bool silent = false;         // send nothing; the connection stays open
    bool closeAfter = false;     // close the connection after the answer (or instead, if silent)
    Bytes raw;                   // when set, these bytes are sent verbatim instead of a built answer
    std::vector<size_t> cuts;    // write the answer as several TLS records, cut at these offsets

    static HttpAnswer Ok(Bytes body) { HttpAnswer a; a.body = std::move(body); return a; }
    static HttpAnswer Status(int status, Bytes body = Bytes()) { HttpAnswer a; a.status = status; a.body = std::move(body); return a; }
    static HttpAnswer Silence() { HttpAnswer a; a.silent = true; return a; }
    static HttpAnswer Close() { HttpAnswer a; a.silent = true; a.closeAfter = true; return a; }
};

// The answer bytes of a built answer: status line, Content-Type, Content-Length, keep-alive.
Bytes BuildHttpAnswer(const HttpAnswer &answer);

// Actions of the device's action.cgi.
constexpr const char *kActionSession = "WEB_RequestSessionID";
constexpr const char *kActionCertificate = "WEB_RequestCertificate";
constexpr const char *kActionAuthResult = "WEB_QueryAuthResult";

// ---------------------------------------------------------------------------------------------
// Certificates and addressing
// ---------------------------------------------------------------------------------------------

// Which certificate a listener presents. Listeners given the same kind show the very same
// certificate (a device has one), so a client may pin the control channel to the HTTPS leaf;
// the look-up and CA-bundle servers show the kGood one.
enum class CertKind {
    kGood,      // RSA 2048, CN "device", IP SAN 127.0.0.N, signed by the CA in CaDir()
    kOtherCa,   // as kGood but signed by a CA that is not in CaDir()
    kExpired,   // as kGood but its validity ended yesterday
    kEcdsaOnly, // P-256 key (no RSA: the control channel's only cipher needs RSA)
    kOtherLeaf, // valid like kGood, but a certificate of its own (not the other listener's)
};

struct RoomPeerOptions {
    CertKind httpsCert = CertKind::kGood;
    CertKind ctrlCert = CertKind::kGood;
    bool caBundleServer = false;  // also listen on N:443 for GET /newCA.tgz
    bool lookupServer = false;    // also listen on N:<any port> as the projection-code look-up server
    // Standard-encryption session: the session answer says "useStandEncrypt":1 and the
    // authentication answer carries Base64 keys and a 64-character transmitID.
    bool standEncrypt = false;
    uint32_t firstAddress = 0;    // 2..254 to start the address search there (0: derived from the pid)
    // An address of an interface the test made (a veth end in a namespace of its own): the peer
    // listens there only, and its certificates name it.
    std::string address;
};

// Values the default happy path hands out (see DefaultSessionAnswer() and friends).
struct SessionScript {
    std::string password = "123456";     // the password the device accepts
    std::string sessionId = "S1peer";    // "sessionID" of the session answer
    std::string newSessionId = "S2peer"; // "newSessionID" of the authentication answer
    std::string siteName = "Room 7";     // sent as "sitenameBase64"
    uint32_t serverFeature = 2;          // "Server-Feature" (bit 1: mouse shape as its own stream)
    uint32_t supportRemote = 1;
    uint32_t terminalType = 0;
    std::string terminalVer = "T1";
    std::string aesMode = "1";           // "AES-MODE" of the session answer: 1 GCM, 0 CBC media keys
    std::string controlId = "C1";
    uint32_t serial = 7;
    uint32_t retryCount = 3;
    // Raw form: transmitID (30 characters, fits the 31-byte field), key 32 chars, IV 16, aad 16.
    // Standard-encryption form: transmitID 64 characters; key/IV/aad are the Base64 texts of
    // keyBytes/ivBytes/aadBytes.
    std::string transmitIdRaw = "T0123456789abcdefghijklmnopqrs";
    std::string transmitIdStand = "T0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde";
    std::string keyRaw = "K0123456789abcdef0123456789abcd";  // 32 characters
    std::string ivRaw = "I0123456789abcde";                   // 16 characters
    std::string aadRaw = "A0123456789abcde";                  // 16 characters
    Bytes keyBytes = Bytes(32, '\x5a');
    Bytes ivBytes = Bytes(16, '\x21');
    Bytes aadBytes = Bytes(16, '\x42');
    uint32_t authPending = 0;  // answer this many authentication queries "not yet" first
};

// ---------------------------------------------------------------------------------------------
// The device's standard texts and records (what UseTableAnswers sends; JSON without the NUL)
// ---------------------------------------------------------------------------------------------

// 31005: castAuthValue 3, projectionControlType 0, mirrorControlType 1, one H.264 encoder
// (1920x1080, 30 fps, 8192 kbit/s, fecs 2), audio 48 kHz.
std::string MediaCapsJson();
// 40004 (never sent on its own; SendJson(40004, DeviceCapsJson()) when a test wants it).
std::string DeviceCapsJson();
// 31010: one client "pc", count 1, status 1.
std::string CastListJson();
// 61000: verifyResult 0, verifyToken "tok".
std::string TrustResultJson();
// 21004: 96-byte little-endian encoder record (proto 1, level 301, profile 66, format 0, fps 30,
// bw 8192, w 1920 @52, h 1080 @56, fr 30 @60, mouseCap.isExist 1 @88, maxFps 60 @90) and at @92
// the length of the extension {"startCast":1,"isMultiCast":0} (with its NUL) that follows.
Bytes EncoderRecord();
// 31000: 324 bytes, version text "V8.00.1.10" at offset 4.
Bytes VersionRecord();
// 40003: 20 bytes: microphone on, camera on, volume 50, speaker on, not chairman, not base.
Bytes ConferenceStatus();

// ---------------------------------------------------------------------------------------------
// Share media messages (the client's capability, encode report and screen-type event; the
// device's encoder settings and rate requests)
// ---------------------------------------------------------------------------------------------

// 31005 with the given "EncryptCTR" (1: GCM keys for the media, 0: CBC) and "projectPort" (the
// device's RTP port), the rest as MediaCapsJson().
std::string MediaCapsJson(uint32_t encryptCtr, uint32_t projectPort);

// The encoder setting of 21004 and 21008 (little-endian record of 92 bytes; with an extension
// the record grows to 96 + its length). Defaults: what EncoderRecord() sends.
struct EncoderSetting {
    uint32_t proto = 1;
    uint32_t level = 301;     // an H.241 level code
    uint32_t profile = 66;    // an H.241 profile code
    uint32_t format = 0;      // picture format id
    uint32_t fps = 30;
    uint32_t bw = 8192;       // kbit/s
    uint32_t insertSkipFrame = 0;
    uint32_t enableEmptyFrame = 0;
    uint32_t reverseCtrl = 0;
    uint32_t w = 1920;        // the data channel's size and frame rate
    uint32_t h = 1080;
    uint32_t fr = 30;
    uint32_t flagA = 0;
    uint32_t flagB = 0;
    uint8_t mouseIsExist = 1;
    uint16_t mouseMaxFps = 60;
    std::string extension = "{\"startCast\":1,\"isMultiCast\":0}";  // empty: the bare 92 bytes
};
Bytes EncoderRecord(const EncoderSetting &setting);
// A flow-control setting: only the bandwidth (fps and profile 0), 92 bytes.
Bytes FlowControlRecord(uint32_t bandwidthKbps);
// The device's share requests: a new encoder setting (21008), a key frame (21009), a frame rate
// and code rate (21012, compact p1 frame rate, p2 kbit/s), the mouse hidden (0) or shown (21015).
DeviceMsg RecreateEncoderMsg(const Bytes &record);
DeviceMsg KeyFrameRequestMsg();
DeviceMsg FrameCodeRateMsg(uint32_t frameRate, uint32_t codeRateKbps);
DeviceMsg MouseHiddenStateMsg(uint32_t state);

// One H.264 entry of the capability body (20 bytes).
struct H264CapEntry {
    uint8_t isExist = 0;
    uint8_t profile = 0;      // H.241 profile code
    uint8_t customByte = 0;   // the byte after the profile
    uint16_t level = 0;       // H.241 level code
    uint32_t frameRate = 0;
    uint8_t customMaxMbpsByte = 0;
    uint8_t customMaxFsByte = 0;
    uint16_t customMaxMbps = 0;
    uint16_t customMaxFs = 0;
};
// One custom picture format entry (12 bytes: u32 frame rate, four u16 sizes).
struct CustomPicFormat {
    uint32_t frameRate = 0;
    uint16_t maxWidth = 0;
    uint16_t maxHeight = 0;
    uint16_t minWidth = 0;
    uint16_t minHeight = 0;
};
// The 640-byte capability body of 20004, field by field.
struct CapabilityBody {
    uint32_t bandwidth = 0;           // @0
    uint32_t frameRate = 0;           // @4
    uint8_t picFormatBits = 0;        // @8 (bit 5: H.263 4CIF)
    uint8_t nonstdMultiPic = 0;       // @9
    uint8_t isCustomPicFormat = 0;    // @10
    uint8_t customPicFormatCount = 0; // @11
    CustomPicFormat customPicFormat[32];  // @12
    uint8_t h264Svc = 0;              // @396
    uint8_t h264Num = 0;              // @397
    H264CapEntry h264[4];             // @400, 20 bytes each
    uint32_t reverseCtrl = 0;         // @480
    std::string dataVersion;          // @484, 16 bytes
    uint32_t dataWidth = 0;           // @500
    uint32_t dataHeight = 0;          // @504
    uint32_t dataFrameRate = 0;       // @508
    uint8_t h265IsExist = 0;          // @528
    uint8_t h265Payload = 0;
    uint8_t h265ProfileSpace = 0;
    uint8_t h265ProfileId = 0;
    uint8_t h265TierFlag = 0;
    uint8_t h265MaxTileRows = 0;
    uint8_t h265MaxTileCols = 0;
    uint16_t h265LevelId = 0;         // @536
    uint16_t h265MaxFps = 0;          // @538
    uint32_t h265MaxBr = 0;           // @540
    uint32_t h265MaxLumaPs = 0;       // @544
    uint32_t h265MaxLumaSr = 0;       // @548
    uint8_t mouseIsExist = 0;         // @552
    uint8_t mousePayload = 0;         // @553
    uint16_t mouseFrameRate = 0;      // @554
    uint8_t h264HwSvc = 0;            // @556
    uint8_t h264HwNum = 0;            // @557
    H264CapEntry h264Hw[4];           // @560
    bool zeroGaps = true;             // every byte no field names is zero
};
// nullopt unless the body is exactly 640 bytes.
std::optional<CapabilityBody> DecodeCapabilityBody(const Bytes &body);

// The ten big-endian words of 20007.
struct EncodeReport {
    uint32_t format = 0;
    uint32_t frameRate = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t type = 0;        // 0 real-time, 1 policy
    uint32_t dataFrameRate = 0;
    uint32_t dataWidth = 0;
    uint32_t dataHeight = 0;
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    bool operator==(const EncodeReport &o) const;
};
// nullopt unless the body is exactly 40 bytes.
std::optional<EncodeReport> DecodeEncodeReport(const Bytes &body);

// The "screen_type" document of 20018 (its text with the NUL).
struct ScreenTypeEvent {
    uint32_t eventId = 0;
    std::string faultType;
    std::string faultLevel;
    std::string privacyLevel;
    std::string platform;
    uint32_t paramId = 0;
    std::string name;
    uint32_t type = 0;
};
// nullopt when the body is not one NUL-ended JSON object with every member of its type.
std::optional<ScreenTypeEvent> DecodeScreenTypeEvent(const Bytes &body);

// ---------------------------------------------------------------------------------------------
// Mirror messages (the device's screen shown on the computer)
// ---------------------------------------------------------------------------------------------

// The client's 50003 (mirror start 1 or stop 0): its NUL-ended compact JSON, decoded.
struct MirrorRequest {
    uint32_t cmdId = 0;
    uint32_t codecType = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bandWidth = 0;
    uint32_t frameRate = 0;
    uint32_t profile = 0;
    uint32_t level = 0;
    uint32_t multicastSupport = 0;
};
// nullopt unless the body is one NUL-ended JSON object with every member of its type.
std::optional<MirrorRequest> DecodeMirrorRequest(const Bytes &body);

// The device's 51003: the result of a mirror start (cmdID 1) or the device's stop (cmdID 0). A
// successful start carries the stream keys (raw bytes, sent as Base64), the multiplex ids and the
// cast address.
struct MirrorAnswer {
    uint32_t cmdId = 1;
    uint32_t result = 0;
    Bytes key = Bytes(32, '\x51');
    Bytes iv = Bytes(16, '\x52');
    Bytes aad = Bytes(16, '\x53');
    uint32_t rtpMultiplexId = 0x0a18;
    uint32_t rtcpMultiplexId = 0x0a19;
    std::string castIp = "0.0.0.0";
    uint32_t castPort = 0;
    uint32_t transNetwork = 1;
};
std::string MirrorResultJson(const MirrorAnswer &answer);
// 43000: new stream keys ("rootType" "mirrorKeyUpdate").
std::string MirrorKeyUpdateJson(const Bytes &key, const Bytes &iv, const Bytes &aad);
// 52001: the device releases the mirror with a reason.
std::string MirrorReleaseJson(uint32_t reason);

// The client's 44000 (the answer to a key update): compact JSON without a NUL.
struct MirrorKeyUpdateAnswer {
    std::string rootType;
    uint32_t result = 0;
    std::string token;
    std::string key;
};
std::optional<MirrorKeyUpdateAnswer> DecodeMirrorKeyUpdateAnswer(const Bytes &body);

// The client's 50001 (a BYOM device open, requestCmd 1, or close, 0): compact JSON, a line feed
// and its NUL. cmdID names the device (0 all, 1 camera, 2 microphone, 4 speaker).
struct ByomRequest {
    uint32_t cmdId = 0;
    uint32_t requestCmd = 0;
    uint32_t port = 0;
    bool hasVideo = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
    uint32_t bandWidth = 0;
};
std::optional<ByomRequest> DecodeByomRequest(const Bytes &body);
// The device's 51001: the result of an open (action 1) or close (0) of device cmdId.
std::string ByomResultJson(uint32_t cmdId, uint32_t result, uint32_t action);

// ---------------------------------------------------------------------------------------------
// The peer
// ---------------------------------------------------------------------------------------------

class RoomPeer {
public:
    RoomPeer();
    ~RoomPeer();
    RoomPeer(const RoomPeer &) = delete;
    RoomPeer &operator=(const RoomPeer &) = delete;

    // Makes the certificates, finds a free 127.0.0.N (both 1444 and 4999, and 443 when asked
    // for) and starts every listener. False (with a line on stderr) when that failed.
    bool Start(const RoomPeerOptions &options = RoomPeerOptions());
    // Closes every connection and listener and joins every thread. Idempotent.
    void Stop();

    // "127.0.0.N" and N.
    std::string Address() const;
    uint32_t AddressIndex() const;
    // The temporary CA folder holding ca.pem (what the client is told to trust).
    std::string CaDir() const;
    // PEM text of the CA certificate; SHA-256 fingerprint of the leaf certificate each listener shows.
    std::string CaPem() const;
    Bytes HttpsLeafSha256() const;
    Bytes CtrlLeafSha256() const;
    // The certificates themselves (owned by the peer, valid until it is destroyed), e.g. to
    // compare the client's certificate record with their names and dates. The CA's CN is
    // "Room Test CA"; a kOtherCa leaf is issued by "Other Test CA".
    X509 *HttpsLeafCert() const;
    X509 *CtrlLeafCert() const;
    X509 *CaCert() const;

    // --- HTTPS session (port 1444) -------------------------------------------------------------
    // The script of the default answers; change it before the client connects. Everything set
    // before Start() (script, answers, auto-answers) stays set.
    void SetSession(const SessionScript &script);
    SessionScript Session() const;
    const std::string &Password() const;  // what the default certificate answer accepts

    // Default answers built from the script (tests may edit the text and give it back).
    std::string DefaultSessionAnswer() const;
    std::string DefaultCertificateAnswer() const;       // {"success":1,"data":0}
    std::string WrongPasswordAnswer() const;            // error id 3, params ["<retryCount>"]
    std::string DefaultAuthAnswer() const;              // accepted, with keys and serial
    static std::string NotYetAuthAnswer();              // {"success":1,"data":0}
    static std::string SessionRefusal(uint32_t exceptionId);  // {"success":0,"exception":{"id":..,"code":1}}
    std::string AuthRefusal() const;                    // "auth":0
    // A session answer of an older device: no "version", the site name only as the escaped
    // member \"sitename\":\"...\" inside a text value.
    std::string OldDeviceSessionAnswer() const;

    // Answer every later request of that action with this answer (overrides the default).
    void SetHttpAnswer(const std::string &action, const HttpAnswer &answer);
    // Answer only the next request of that action with this (queued, one use each; before the
    // set/default answer).
    void QueueHttpAnswer(const std::string &action, const HttpAnswer &answer);
    // Back to the default for that action.
    void ResetHttpAnswer(const std::string &action);

    // Every request seen on the HTTPS port, in arrival order.
    std::vector<HttpRequest> HttpRequests() const;
    // Requests of one action.
    std::vector<HttpRequest> HttpRequests(const std::string &action) const;
    // Waits until at least count requests of that action ("" = any) have arrived; false on time-out.
    bool WaitHttpRequests(const std::string &action, size_t count, int timeoutMs) const;
    // HTTPS connections accepted (TLS handshake done), and handshakes that failed (the client
    // refused our certificate, no common cipher, ...), with a wait for the latter.
    uint64_t HttpsConnections() const;
    uint64_t HttpsHandshakeFailures() const;
    uint64_t HttpsProbes() const;  // bare TCP connects to the HTTPS port
    bool WaitHttpsHandshakeFailures(uint64_t count, int timeoutMs) const;
    // Hold the answers of that action: each request is recorded at once but its answer waits
    // until ReleaseHttpAnswers (or Stop). Releasing answers every request held so far.
    void HoldHttpAnswers(const std::string &action, bool hold);
    void ReleaseHttpAnswers(const std::string &action);
    // Requests of that action whose answer is held right now.
    size_t HeldHttpRequests(const std::string &action) const;
    // TLS version and cipher of the last HTTPS and control handshakes ("TLSv1.2",
    // "ECDHE-RSA-AES256-GCM-SHA384"); empty before the first.
    std::pair<std::string, std::string> LastHttpsTls() const;
    std::pair<std::string, std::string> LastCtrlTls() const;

    // --- Control channel (port 4999) -----------------------------------------------------------
    // The identifier and serial the client must put into its frames. Taken automatically from the
    // last authentication answer the peer sent ("transmitID", "serial", and the
    // "useStandEncrypt" of the last session answer); set them here when a test sends its own.
    void SetExpectedSession(const std::string &transmitId, uint32_t serial, bool standEncrypt);
    std::string ExpectedTransmitId() const;
    size_t TransmitIdWidth() const;  // 31 or 64

    // The next client message not yet taken (any id), waiting up to timeoutMs.
    std::optional<ClientMsg> NextClientMsg(int timeoutMs);
    // The next not yet taken client message with that id (earlier ones of other ids stay queued).
    std::optional<ClientMsg> NextClientMsg(uint16_t id, int timeoutMs);
    // Every client message decoded so far (taken or not), in order.
    std::vector<ClientMsg> ClientMsgs() const;
    // How many messages with that id have arrived.
    size_t CountClientMsgs(uint16_t id) const;
    // Waits until at least count messages with that id have arrived.
    bool WaitClientMsgs(uint16_t id, size_t count, int timeoutMs) const;
    // Frames that could not be decoded (error set), in order.
    std::vector<ClientMsg> BadClientFrames() const;
    // Forgets the messages not yet taken (the log of ClientMsgs() stays).
    void DiscardPendingClientMsgs();

    // Control connections accepted (handshake done), whether one is open now, and waits.
    uint64_t CtrlConnections() const;
    bool CtrlConnected() const;
    bool WaitCtrlConnections(uint64_t count, int timeoutMs) const;
    // Waits until the current control connection was closed by the client (or dropped); true at
    // once when none is open.
    bool WaitCtrlClosed(int timeoutMs) const;
    // Control handshakes that failed (no common cipher, the client refused our certificate
    // during the handshake, ...). A client that refuses the certificate only after the handshake
    // (e.g. a pinned fingerprint that does not match) shows as a control connection that closes
    // without a message instead.
    uint64_t CtrlHandshakeFailures() const;
    // Waits until at least count control handshakes have failed.
    bool WaitCtrlHandshakeFailures(uint64_t count, int timeoutMs) const;
    // Connections to the control port that closed without sending a byte (a reachability test
    // by TCP connect; not counted as handshake failures), and a wait for them.
    uint64_t CtrlProbes() const;
    bool WaitCtrlProbes(uint64_t count, int timeoutMs) const;

    // Auto-answers: when a client message with clientId arrives, send these messages (each in
    // its own frame, in order) on the connection it came from. Defaults: 20000 -> 21000 p1=1;
    // 20003 -> 21003.
    void SetAutoAnswer(uint16_t clientId, std::vector<DeviceMsg> answers);
    // The same with the answers computed from the client's message (runs on the peer's reading
    // thread, without the peer's lock, so it may call the peer).
    using AutoAnswerFn = std::function<std::vector<DeviceMsg>(const ClientMsg &)>;
    void SetAutoAnswerFn(uint16_t clientId, AutoAnswerFn answer);
    void ClearAutoAnswer(uint16_t clientId);
    // Switch the heartbeat answer (20003 -> 21003) off or on again.
    void SetHeartbeatAnswer(bool on);
    // The connect sequence's answers as defaults too (30005 -> 31005 media caps, 30002 -> 31002
    // p1=0, 20004 -> 21004 encoder record, 20005 -> 21010 p1=0 then 21006, 30000 -> 31000,
    // 30010 -> 31010 cast list, 60000 -> 61000 trust result, 40001 -> 40002 confirming the
    // type, 40002 -> 40003 20-byte status).
    void UseTableAnswers();
    // Hold the auto-answers of clientId instead of sending them (a delayed answer);
    // ReleaseHeldAnswers sends what was held, in order, and returns how many messages went out.
    void HoldAutoAnswers(uint16_t clientId, bool hold);
    size_t ReleaseHeldAnswers(uint16_t clientId);
    // A reconnected channel (a control connection after the first one) gets 22000 after its
    // 21000 when on (default on).
    void SetReconnectAck(bool on);

    // Sends on the current control connection (the last one accepted, while it is open). False
    // when there is none, the write failed or a frame would exceed kMaxDeviceFrame (nothing is
    // sent then). A client can finish its handshake a moment before the peer has taken the
    // connection up: wait for its first message or for WaitCtrlConnections() before sending.
    bool SendCompact(uint16_t id, uint32_t p1 = 0, uint32_t p2 = 0, uint16_t sub = 0);
    bool SendData(uint16_t id, const Bytes &body, uint16_t sub = 0);
    bool SendJson(uint16_t id, const std::string &text, uint16_t sub = 0);
    bool Send(const DeviceMsg &msg);
    // Several messages in one block of one frame. An id the client does not know first in the
    // block (e.g. 21011) makes it drop the rest; a mixed block tests that the form is decided once.
    bool SendBlock(const std::vector<DeviceMsg> &msgs);

    // --- Faults ----------------------------------------------------------------------------------
    // Bytes written as they stand in one TLS record (any frame, even malformed or oversize).
    bool SendRaw(const Bytes &bytes);
    // Bytes written as several TLS records, cut at the given offsets (ascending).
    bool SendSplit(const Bytes &bytes, const std::vector<size_t> &cuts);
    // Several whole frames in one TLS record.
    bool SendFramesInOneRecord(const std::vector<Bytes> &frames);
    // A frame whose outer length field says declaredLength but carries inner as it is.
    bool SendOversizeDeclared(const Bytes &inner, uint32_t declaredLength);
    // Closes the current control connection: with a TLS close_notify first, or abruptly (RST).
    bool DropCtrlConnection(bool abrupt = false);
    // The frame tag the peer writes (default "[07]"-like from the serial).
    void SetDeviceTag(const std::string &tag);

    // --- Look-up server (projection code) --------------------------------------------------------
    // Port of the look-up listener (0 when not started). Answers GET
    // /eua/wireless-projection-code/getterminalinfo; default body
    // "IPAddress=<Address()>&tmpKey=<Base64 of LookupKey>&resultCode=0".
    uint16_t LookupPort() const;
    void SetLookupKey(const std::string &key);
    void SetLookupAnswer(const HttpAnswer &answer);
    void ResetLookupAnswer();
    std::string DefaultLookupAnswer() const;
    std::vector<HttpRequest> LookupRequests() const;

    // --- CA bundle server (port 443) -------------------------------------------------------------
    // GET /newCA.tgz answers these bytes (404 until set); SetCaBundleAnswer overrides fully.
    void SetCaBundle(const Bytes &tgz);
    void SetCaBundleAnswer(const HttpAnswer &answer);
    std::vector<HttpRequest> CaBundleRequests() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A loopback address 127.0.0.N whose device ports (1444 and 4999) are bound but not listening:
// a connect there is refused at once, and no peer of any test process can take the address while
// this object lives. For address-choice tests that need dead addresses next to a live peer.
class RefusingAddress {
public:
    RefusingAddress() = default;
    ~RefusingAddress();
    RefusingAddress(const RefusingAddress &) = delete;
    RefusingAddress &operator=(const RefusingAddress &) = delete;

    // Finds a free N (from first, else a pid-derived start) and reserves it; false when none.
    bool Reserve(uint32_t first = 0);
    std::string Address() const { return address_; }

private:
    std::vector<int> fds_;
    std::string address_;
};

// Base64 (standard alphabet, with padding) for the tests' own answers.
std::string Base64(const Bytes &data);

// The flat JSON text without the member name (its value, quoted or not, and one adjacent comma):
// JsonWithout(peer.DefaultAuthAnswer(), "serial") is an answer missing "serial". Text
// unchanged when the member is absent.
std::string JsonWithout(const std::string &json, const std::string &name);
// The flat JSON text with the value of member name replaced by rawValue (written as it stands:
// pass "\"text\"" for a text, "5" for a number). Text unchanged when the member is absent.
std::string JsonWith(const std::string &json, const std::string &name, const std::string &rawValue);

// One entry of a tar archive: a regular file ('0'), a directory ('5') or any other type flag.
struct TarEntry {
    std::string name;
    Bytes data;
    char type = '0';
};
// A gzip-compressed tar archive of the entries (ustar headers, octal sizes, 512-byte padding, two
// zero blocks at the end; stored deflate blocks), e.g. for SetCaBundle.
Bytes MakeTgz(const std::vector<TarEntry> &entries);

}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_H
