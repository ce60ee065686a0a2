// The main road as a user walks it, end to end: the real Corvalink program on an X display of
// its own (Xvfb), the room device played by the test peer on a loopback address, and the user's
// keyboard and mouse played by synthetic X input (XTest). On its first start the user agrees to
// the terms; the user types the device's projection code, the program discovers the device and
// connects, and the share page shows; the user disconnects (and confirms); the user connects
// once more and this time the device ends the session, which brings the code page back with its
// notice; a third time the user leaves from the share page, and the program ends the session and
// the SDK once. The road runs at 96 DPI (scale 1.0) and at 144 DPI (scale 1.5), and once more
// against a device whose authority the program does not know: the certificate prompt shows, the
// user trusts the certificate and the program connects. Every control is clicked where the
// program reports it (its widget map, CORVALINK_WIDGET_MAP), never at a fixed point. Every step is
// observed through what the peer received and the lines the program logged, with generous waits,
// and photographed into <build>/gui_shots/e2e_<scale>_<step>.png.
//
// The media-control service of the program loads, from the program folder's library list, the
// test-only module that lists the X display as this computer's screen: the share page then
// enables its share button. The user shares and stops: the device hears the capability, the
// share start and the negotiated parameters, and the module records the streams made,
// parameterised, protected, started, stopped and freed (no picture moves through it).
//
// The shipped boot list starts the video service; the test runs it with its main control alone
// (its start list): the video capability the media-control service puts into the screen list is
// main control's own answer, which the road reads in the services' log files.
//
// The program runs from a program folder of its own (a copy of the built program beside a copy
// of its configuration folder, with the peer's test CA as its trusted CA), with a home, state
// and runtime folder of its own. The test takes a network namespace of its own when it can (as
// root), so the program's per-user and machine-wide single-instance names and the peer's
// addresses meet nothing else running on the machine.
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <sstream>

#include "e2e_fixture.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

constexpr uint32_t kProjectPort = kRoadProjectPort;  // the device's RTP port, in its media capability

roompeer::EncoderSetting Setting()
{
    return RoadEncoderSetting();
}

// What the program's media-control module recorded, one request a line: the requests without
// their documents, the documents and protection lines by stream.
struct ShareRecord {
    std::string text;
    std::vector<std::string> script;

    void Read(const QString &file)
    {
        QFile in(file);
        text = in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
        script.clear();
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("param ", 0) == 0) {
                script.push_back(line.substr(0, line.find(' ', line.find(' ', 6) + 1)));
            } else if (line.rfind("crypto ", 0) == 0) {
                script.push_back(line.substr(0, line.find(' ', 7)));
            } else if (line.rfind("encoder capability", 0) != 0 && line.rfind("device info", 0) != 0) {
                script.push_back(line);
            }
        }
    }
    int Count(const std::string &prefix) const
    {
        return static_cast<int>(std::count_if(script.begin(), script.end(),
                                              [&](const std::string &l) { return l.rfind(prefix, 0) == 0; }));
    }
    // The n-th word (from 0) of a line.
    static std::string Word(const std::string &line, int n)
    {
        std::istringstream words(line);
        std::string w;
        for (int i = 0; i <= n && (words >> w); ++i) {
        }
        return w;
    }
    // The first line that begins with prefix, "" for none.
    std::string First(const std::string &prefix) const
    {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind(prefix, 0) == 0) {
                return line;
            }
        }
        return std::string();
    }
    std::string Doc(const std::string &stream, const std::string &type) const
    {
        const std::string prefix = "param " + stream + " " + type + " ";
        const std::string line = First(prefix);
        return line.empty() ? line : line.substr(prefix.size());
    }
    std::string Crypto(const std::string &stream) const { return First("crypto " + stream + " "); }
};

struct RoadCase {
    const char *name;
    int dpi;
    bool certificatePrompt; // the device's authority is not installed: prompt, Trust, connected
};

class RoadE2E : public ProgramE2E, public ::testing::WithParamInterface<RoadCase> {
protected:
    std::string ShotName() const override { return GetParam().name; }

    // The shipped services with the video service's main control alone (the capability queries
    // of the media-control service are its own; no stream, codec or device task serves them).
    // The media-control service loads the test-only module beside its own: its rows stand for the
    // screen device (one screen of the X display's size), the video and pointer codecs and
    // streams, the share microphone and audio stream and the RTP channel, and record what the road
    // asks of them. The product's own plug-ins of those kinds run on the shipped road
    // (corvalink_share_media_e2e_test, Shipped); issue 197 removes the audio rows, the others stay
    // as this road's recorder. The peer's CA is trusted unless the road goes through the
    // certificate prompt.
    ProgramSetup RoadSetup() const
    {
        ProgramSetup setup;
        setup.libraries = "<?xml version=\"1.0\"?>\n<r><lib>libvyra_mediacontrol_init_module</lib>"
                          "<lib>projtest_share_media</lib></r>\n";
        setup.trustPeerCa = !GetParam().certificatePrompt;
        return setup;
    }
};

TEST_P(RoadE2E, UserConnectsByCodeDisconnectsThenTheDeviceEndsOneSessionAndTheUserLeavesAnother)
{
    const RoadCase &road = GetParam();
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the end-to-end road needs an X server of its own";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(road.dpi, &screen, &code));

    ASSERT_TRUE(MakeProgramFolder(RoadSetup()));
    ASSERT_TRUE(StartProgram(x_.Display(), screen.substr(0, screen.rfind('x'))));

    // Start: the SDK created (services booted from the signed list), the code page shown.
    ASSERT_TRUE(WaitLogged(QStringLiteral("Init sdk ret= 0"), kStartMs));
    // The log service keeps its files in the SDK's log folder the program named (beside it).
    EXPECT_TRUE(QFileInfo(QString::fromStdString(tmp_ / "prog/log/vyralog")).isDir());
    // The video service booted with the others: its main control runs its loop.
    EXPECT_TRUE(Until([&] { return ServiceLogged("Video Main control Task Init OK"); }, kStepMs))
        << "no video service";
    // The first start asks for consent; the user agrees, and the code page shows.
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"LicenseAgreementDialog\" QEvent::Show"), kStartMs));
    ASSERT_NO_FATAL_FAILURE(Answer("LicenseAgreementDialog", "pushButtonReOK", "0_consent"));
    User::Rect win;
    ASSERT_TRUE(Until([&] { win = user_.MainWindow(); return win.id != 0 && win.h > win.w; }, kStepMs))
        << "no main window after the consent";
    Settle();
    EXPECT_TRUE(Shoot("1_code_page"));

    // The user types the code in lower case: discovery, then the connection to the device.
    win = user_.MainWindow();
    const std::string typed = QString::fromStdString(code).toLower().toStdString();
    ASSERT_TRUE(Type(win, typed.substr(0, 7))) << code;
    ASSERT_TRUE(Until([&] { return Count(QStringLiteral(" keyPressEvent ")) == 7; }, kStepMs)) << code;
    Settle();
    EXPECT_TRUE(Shoot("2_code_typed"));
    ASSERT_TRUE(Type(win, typed.substr(7))) << code;
    ASSERT_TRUE(WaitLogged(QStringLiteral("start discover"))) << code;
    ASSERT_TRUE(WaitLogged(QStringLiteral("receive onDiscorver")));
    if (road.certificatePrompt) {
        // The device's certificate is refused for its authority, which the program does not
        // know: the prompt says so (not "expired"), and the user trusts this certificate.
        ASSERT_TRUE(WaitLogged(QStringLiteral("HandCheckTLSFailed")));
        ASSERT_NO_FATAL_FAILURE(Answer("CertUpdateDialog", "pushButtonTrust", "3a_certificate_prompt"));
        EXPECT_TRUE(Logged(QStringLiteral("certificate refused, reason 1")));
        EXPECT_TRUE(WaitLogged(QStringLiteral("slotReconnect isSetSTL")));
    }
    ASSERT_TRUE(peer_.WaitHttpRequests(roompeer::kActionSession, 1, kStepMs)) << "no session request";
    EXPECT_TRUE(Shoot("3_discovered"));
    ASSERT_TRUE(peer_.WaitClientMsgs(20000, 1, kStepMs)) << "no connect message";
    EXPECT_TRUE(peer_.ClientMsgs().front().transmitIdOk);

    // Connected: the share page.
    ASSERT_TRUE(WaitLogged(QStringLiteral("recv msg from EvtHandler")));
    ASSERT_GT(WaitForButton("MainWindow", "pushButtonDisConnect").w, 0);
    Settle();
    EXPECT_TRUE(Shoot("4_share_page"));

    if (road.certificatePrompt) {
        // The user leaves from the share page: the session ends and the program with it.
        const size_t disconnects = peer_.CountClientMsgs(20001);
        ClickButton("MainWindow", "pushButtonExit");
        ASSERT_NO_FATAL_FAILURE(Answer("ExitConffirmDialogClass", "pushButtonOK", "8_exit_asked"));
        ASSERT_TRUE(peer_.WaitClientMsgs(20001, disconnects + 1, kStepMs)) << "no disconnect message at exit";
        ASSERT_TRUE(program_->waitForFinished(kStepMs));
        EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program_->exitCode(), 0);
        return;
    }

    // Share: the media-control service lists the X display as this computer's screen, so the
    // settings' screen check enables the share button.
    ASSERT_TRUE(WaitLogged(QStringLiteral(" isEnable  true")));
    // The screen list carries the video capability the media-control service asked the video
    // service for: the video service's main control answered its queries, and none failed. The
    // answer names whether the background resources were ready by then, which depends on timing.
    EXPECT_TRUE(Until([&] { return ServiceLogged("VyraVideoGetCapability g_isBgResourceReady:"); }, kStepMs))
        << "main control answered no capability query";
    EXPECT_FALSE(ServiceLogged("VyraVideoGetCapability error cap type"));
    // The media-control service of the shipped boot list answered the library's first try: the
    // start path waited out no retry.
    EXPECT_TRUE(Until([&] { return ServiceLogged("VyraMediaInitialize succeed ret:0x2."); }, kStepMs))
        << "the library did not reach the media-control service";
    EXPECT_FALSE(ServiceLogged("VyraMediaInitialize failed:"));
    EXPECT_FALSE(Logged(QStringLiteral(" not any screen ! ")));
    MapEntry share;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonShare"), &share))
        << ReadText(MapFile()).toStdString();
    EXPECT_TRUE(share.enabled);
    Settle();
    EXPECT_TRUE(Shoot("4b_share_enabled"));

    // Share: the device hears the share start and the negotiated media parameters, which the
    // test derives from its encoder setting, the X display's size and the encoder the
    // media-control module lists (2560 x 1440 at 30 frames a second).
    const uint32_t screenW = road.dpi == 144 ? 1200u : 800u;
    const uint32_t screenH = road.dpi == 144 ? 1050u : 700u;
    ClickButton("MainWindow", "pushButtonShare");
    ASSERT_TRUE(peer_.WaitClientMsgs(20014, 1, kStepMs)) << "no share request";
    std::optional<roompeer::ClientMsg> submit = peer_.NextClientMsg(20004, kStepMs);
    ASSERT_TRUE(submit) << "no capability";
    std::optional<roompeer::CapabilityBody> caps = roompeer::DecodeCapabilityBody(submit->body);
    ASSERT_TRUE(caps) << submit->body.size();
    EXPECT_EQ(caps->bandwidth, 30000u);
    EXPECT_EQ(caps->frameRate, 15u);
    EXPECT_EQ(caps->customPicFormatCount, 1u);
    EXPECT_EQ(caps->customPicFormat[0].maxWidth, 2560u);
    EXPECT_EQ(caps->customPicFormat[0].maxHeight, 1440u);
    EXPECT_EQ(caps->customPicFormat[0].frameRate, 30u);
    EXPECT_EQ(caps->dataWidth, screenW);
    EXPECT_EQ(caps->dataHeight, screenH);
    // Field by field: the body's defaults with this computer's capability folded in (two H.264
    // entries, High and Baseline at level 4.0 and 60 frames a second, reverse control, the data
    // channel at the screen's size, H.265, no hardware encoder).
    EXPECT_EQ(caps->picFormatBits, 0x20u) << "4CIF";
    EXPECT_EQ(caps->nonstdMultiPic, 0u);
    EXPECT_EQ(caps->customPicFormat[0].minWidth | caps->customPicFormat[0].minHeight, 0u);
    for (int i = 1; i < 32; ++i) {
        EXPECT_EQ(caps->customPicFormat[i].frameRate | caps->customPicFormat[i].maxWidth |
                      caps->customPicFormat[i].maxHeight,
                  0u)
            << "custom format " << i;
    }
    EXPECT_EQ(caps->h264Svc, 0u);
    EXPECT_EQ(caps->h264Num, 2u);
    struct Entry {
        uint8_t isExist, profile, customByte;
        uint16_t level;
        uint32_t frameRate;
    } const entries[4] = {{1u, 8u, 106u, 85u, 60u}, {1u, 64u, 106u, 85u, 60u}, {0u, 0u, 0u, 0u, 0u},
                          {0u, 64u, 0u, 85u, 0u}};  // the last keeps the default's profile and level
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(caps->h264[i].isExist, entries[i].isExist);
        EXPECT_EQ(caps->h264[i].profile, entries[i].profile);
        EXPECT_EQ(caps->h264[i].customByte, entries[i].customByte);
        EXPECT_EQ(caps->h264[i].level, entries[i].level);
        EXPECT_EQ(caps->h264[i].frameRate, entries[i].frameRate);
        EXPECT_EQ(caps->h264[i].customMaxMbps | caps->h264[i].customMaxFs, 0u);
        EXPECT_EQ(caps->h264Hw[i].isExist | caps->h264Hw[i].profile | caps->h264Hw[i].level, 0u);
        EXPECT_EQ(caps->h264Hw[i].frameRate, 0u);
    }
    EXPECT_EQ(caps->reverseCtrl, 1u);
    EXPECT_EQ(caps->dataVersion, "");
    EXPECT_EQ(caps->dataFrameRate, 30u);
    EXPECT_EQ(caps->h265IsExist, 1u);
    EXPECT_EQ(caps->h265Payload, 125u);
    EXPECT_EQ(caps->h265ProfileSpace, 0u);
    EXPECT_EQ(caps->h265ProfileId, 1u);
    EXPECT_EQ(caps->h265TierFlag | caps->h265MaxTileRows | caps->h265MaxTileCols, 0u);
    EXPECT_EQ(caps->h265LevelId, 126u);
    EXPECT_EQ(caps->h265MaxFps, 30u);
    EXPECT_EQ(caps->h265MaxBr | caps->h265MaxLumaPs | caps->h265MaxLumaSr, 0u);
    // The module lists the screen without cursor capture, so the pointer is not offered as a
    // stream of its own: presence and rate cleared, the payload type left.
    EXPECT_EQ(caps->mouseIsExist, 0u);
    EXPECT_EQ(caps->mousePayload, 127u);
    EXPECT_EQ(caps->mouseFrameRate, 0u);
    EXPECT_EQ(caps->h264HwSvc, 0u);
    EXPECT_EQ(caps->h264HwNum, 0u) << "no hardware encoder listed";
    EXPECT_TRUE(caps->zeroGaps);
    ASSERT_TRUE(peer_.WaitClientMsgs(20005, 1, kStepMs)) << "no share start";
    std::optional<roompeer::ClientMsg> aux = peer_.NextClientMsg(20007, kStepMs);
    ASSERT_TRUE(aux) << "no encode parameters";
    std::optional<roompeer::EncodeReport> report = roompeer::DecodeEncodeReport(aux->body);
    ASSERT_TRUE(report);
    roompeer::EncodeReport expected;
    expected.format = 0;
    expected.frameRate = 30u;
    expected.width = 2560u;
    expected.height = 1440u;
    expected.type = 1;
    expected.dataFrameRate = Setting().fr;
    expected.dataWidth = Setting().w;
    expected.dataHeight = Setting().h;
    expected.screenWidth = screenW;
    expected.screenHeight = screenH;
    EXPECT_TRUE(*report == expected)
        << report->format << " " << report->frameRate << " " << report->width << "x" << report->height << " "
        << report->type << " " << report->dataFrameRate << " " << report->dataWidth << "x" << report->dataHeight
        << " " << report->screenWidth << "x" << report->screenHeight;
    std::optional<roompeer::ClientMsg> screenType = peer_.NextClientMsg(20018, kStepMs);
    ASSERT_TRUE(screenType) << "no screen type";
    std::optional<roompeer::ScreenTypeEvent> event = roompeer::DecodeScreenTypeEvent(screenType->body);
    ASSERT_TRUE(event) << screenType->Text();
    EXPECT_EQ(event->name, "screen_type");
    EXPECT_EQ(event->type, 0u);

    // The window says so.
    ASSERT_TRUE(WaitLogged(QStringLiteral(" m_DeviceCapablility.isSupportMirrorControl ")));
    MapEntry stop;
    ASSERT_TRUE(Until([&] {
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonStop"), &stop) &&
               stop.enabled;
    }, kStepMs)) << ReadText(MapFile()).toStdString();
    Settle();
    EXPECT_TRUE(Shoot("4c_sharing"));

    // The media-control module saw the video stream from the screen-input source, then the
    // mouse, each given its documents and the air record with the device's keys, then started.
    ShareRecord media;
    ASSERT_TRUE(Until([&] { media.Read(MediaRecordFile()); return media.Count("start ") >= 2; }, kStepMs))
        << media.text;
    // The display stream of the listed screen the start-up made, then the session's local port
    // (the range's first one, granted), then the streams.
    ASSERT_GE(media.script.size(), 3u);
    EXPECT_EQ(media.script[0].rfind("create 0x41a0000 device 0x1170001 ", 0), 0u) << media.text;
    EXPECT_EQ(media.script[1], "local address 127.0.0.1 2222");
    const std::string v = media.Word(media.script[2], 4);
    ASSERT_EQ(media.script[2], "create 0x4010000 source 0x1170000 " + v) << media.text;
    const auto created = std::find_if(media.script.begin(), media.script.end(), [](const std::string &l) {
        return l.rfind("create 0x40b0000 ", 0) == 0;
    });
    ASSERT_NE(created, media.script.end()) << media.text;
    const std::string mo = media.Word(*created, 2);
    const std::vector<std::string> order = {"param " + v + " 0x2020000", "param " + v + " 0x3000000",
                                            "crypto " + v,               "start " + v,
                                            "create 0x40b0000 " + mo,    "param " + mo + " 0x2050000",
                                            "param " + mo + " 0x3000000", "crypto " + mo,
                                            "start " + mo};
    size_t at = 0;
    for (const std::string &want : order) {
        while (at < media.script.size() && media.script[at] != want) {
            ++at;
        }
        ASSERT_LT(at, media.script.size()) << "missing or out of order: " << want << "\n" << media.text;
    }
    const roompeer::SessionScript keys = peer_.Session();
    for (const std::string &stream : {v, mo}) {
        SCOPED_TRACE(stream);
        const std::string rtp = media.Doc(stream, "0x3000000");
        const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(rtp)).object();
        EXPECT_EQ(doc["remoteRtp"].toObject()["addressStr"].toString().toStdString(), peer_.Address()) << rtp;
        EXPECT_EQ(doc["remoteRtp"].toObject()["port"].toInt(), int(kProjectPort)) << rtp;
        EXPECT_EQ(doc["localRtp"].toObject()["port"].toInt(), 2222) << rtp;
        const std::string crypto = media.Crypto(stream);
        EXPECT_EQ(crypto.rfind("crypto " + stream + " type 3 key 11 ", 0), 0u) << crypto;
        EXPECT_NE(crypto.find(" 32 " + HexOf(keys.keyBytes) + " key 11 "), std::string::npos) << crypto;
        EXPECT_NE(crypto.find(" iv " + HexOf(keys.ivBytes) + " aad " + HexOf(keys.aadBytes)), std::string::npos)
            << crypto;
    }

    // Stop: the device hears it, every stream is stopped and freed, the share page comes back.
    ClickButton("MainWindow", "pushButtonStop");
    ASSERT_TRUE(peer_.WaitClientMsgs(20006, 1, kStepMs)) << "no share stop";
    ASSERT_TRUE(Until([&] {
        media.Read(MediaRecordFile());
        return media.Count("free " + v) == 1 && media.Count("free " + mo) == 1;
    }, kStepMs)) << media.text;
    EXPECT_EQ(media.Count("stop " + v), 1);
    EXPECT_EQ(media.Count("stop " + mo), 1);
    ASSERT_TRUE(Until([&] {
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonShare"), &share) &&
               share.enabled;
    }, kStepMs));
    Settle();
    EXPECT_TRUE(Shoot("4d_share_stopped"));

    // Disconnect, from the window: it asks first.
    ClickButton("MainWindow", "pushButtonDisConnect");
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"ReConfirmationClass\" QEvent::Show")));
    EXPECT_EQ(peer_.CountClientMsgs(20005), 1u) << "one share";
    ASSERT_NO_FATAL_FAILURE(Answer("ReConfirmationClass", "pushButtonReOK", "5_disconnect_asked"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("start disconnect")));
    ASSERT_TRUE(peer_.WaitClientMsgs(20001, 1, kStepMs)) << "no disconnect message";
    ASSERT_TRUE(WaitLogged(QStringLiteral("disconnect ret.")));
    Settle();
    EXPECT_TRUE(Shoot("6_code_page_again"));

    // Once more, and this time the device ends the session: the code page with its notice.
    win = user_.MainWindow();
    ASSERT_TRUE(Type(win, typed)) << code;
    ASSERT_TRUE(peer_.WaitClientMsgs(20000, 2, kStepMs)) << "no second connect message";
    ASSERT_TRUE(Until([&] { return Count(QStringLiteral("recv msg from EvtHandler")) == 2; }, kStepMs));
    const int codePages = Count(QStringLiteral(" isP2PEnable win init "));
    ASSERT_TRUE(peer_.SendCompact(21005));
    ASSERT_TRUE(WaitLogged(QStringLiteral("disconnect form server")));
    ASSERT_TRUE(Until([&] { return Count(QStringLiteral(" isP2PEnable win init ")) > codePages; }, kStepMs));
    Settle();
    EXPECT_TRUE(Shoot("7_device_ended"));

    // Once more, and the user leaves from the share page through the window's close button (it
    // asks first): sharing stopped, the device disconnected, the program waits for the device's
    // answer (which ends the wait at once), ends the SDK once, releases the controller and exits
    // with 0. Keys wait until the notice has gone.
    ASSERT_TRUE(Until([&] { return user_.MainWindowAlone(); }, kStepMs)) << "the notice stays";
    win = user_.MainWindow();
    ASSERT_TRUE(Type(win, typed)) << code;
    ASSERT_TRUE(peer_.WaitClientMsgs(20000, 3, kStepMs)) << "no third connect message";
    ASSERT_TRUE(Until([&] { return Count(QStringLiteral("recv msg from EvtHandler")) == 3; }, kStepMs));
    const size_t disconnects = peer_.CountClientMsgs(20001);
    ClickButton("MainWindow", "pushButtonExit");
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"ExitConffirmDialogClass\" QEvent::Show")));
    ASSERT_NO_FATAL_FAILURE(Answer("ExitConffirmDialogClass", "pushButtonOK", "8_exit_asked"));
    ASSERT_TRUE(peer_.WaitClientMsgs(20001, disconnects + 1, kStepMs)) << "no disconnect message at exit";
    ASSERT_TRUE(program_->waitForFinished(kStepMs));
    EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_->exitCode(), 0);
    EXPECT_TRUE(Logged(QStringLiteral("exitProtect: disconnected")));
    EXPECT_FALSE(Logged(QStringLiteral("exitProtect: no disconnect result")));
    EXPECT_TRUE(Logged(QStringLiteral("EndApp!")));
    // The window's own end found the controller already released.
    EXPECT_EQ(Count(QStringLiteral(" mShareServiceController protect ")), 1);
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadE2E,
                         ::testing::Values(RoadCase{"scale_1_0", 96, false}, RoadCase{"scale_1_5", 144, false},
                                           RoadCase{"certificate", 96, true}),
                         [](const ::testing::TestParamInfo<RoadCase> &info) { return std::string(info.param.name); });

}  // namespace
