// The start-up WLAN check (its three questions, in the main window's order) and the WLAN prompt,
// over fixture trees in the layout of /sys, on the offscreen platform.
#include <gtest/gtest.h>

#include <QMutex>
#include <QPushButton>
#include <QStringList>

#include "OpenWifiDialog.h"
#include "SetWifiControl.h"
#include "aids_test_util.h"
#include "vyra_test_qt.h"
#include "wlan_fixture.h"
#include "wlan_internal.h"

using wlan_test::SysTree;

namespace {

// Collects the program's log lines while it lives.
class LogLines {
public:
    // One collector may live at a time: there is a single slot for the pointer, and a destructor
    // sets it to null whoever filled it. Messages go to the list and are not passed on to the
    // previous handler.
    LogLines() { previous_ = qInstallMessageHandler(&LogLines::Handle), Instance() = this; }
    ~LogLines()
    {
        qInstallMessageHandler(previous_);
        Instance() = nullptr;
    }
    bool Contains(const QString &part) const
    {
        // Log lines can come from other threads, so reading the list takes the same lock as adding
        // to it.
        QMutexLocker hold(&lock_);
        for (const QString &l : lines_) {
            if (l.contains(part)) {
                return true;
            }
        }
        return false;
    }

private:
    // The message handler is a plain function with no user argument, so it has to find the living
    // collector through this static slot.
    static LogLines *&Instance()
    {
        static LogLines *instance = nullptr;
        return instance;
    }
    static void Handle(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        // The slot is null just after the handler is installed and once the collector is gone; a
        // message arriving then is dropped.
        if (LogLines *l = Instance()) {
            QMutexLocker hold(&l->lock_);
            l->lines_ << msg;
        }
    }
    QtMessageHandler previous_;
    // Mutable so that the const Contains() can lock it.
    mutable QMutex lock_;
    QStringList lines_;
};

// Restores NetworkManager's switch after a test replaced it.
struct NetworkManagerSeam {
    explicit NetworkManagerSeam(std::function<bool(bool)> sw) { vyra::wlan::SetNetworkManagerSwitchForTest(std::move(sw)); }
    ~NetworkManagerSeam() { vyra::wlan::SetNetworkManagerSwitchForTest({}); }
};

// The main window's start-up decision: support, then an interface, then the radio; the prompt
// only when all hold and the radio is not on.
bool WouldPrompt()
{
    if (!SetWifiControl::IsSupportWIFIDirect()) {
        return false;
    }
    // Has to come before the radio question. A failed radio read answers false, which here means
    // off, so without this check a machine that has no adapter would get the prompt.
    if (SetWifiControl::GetWifiInterfaceNum() == 0) {
        return false;
    }
    return !SetWifiControl::IsWifiRadioOn();
}

struct DecisionCase {
    const char *name;
    bool wireless;
    std::vector<std::pair<const char *, const char *>> interfaces; // name, soft ("" none, "-" a wireless-less one)
    bool support;
    // Counts wireless interfaces, so the eth0 row expects 0 although it has an interface.
    unsigned count;
    // Compared just in rows with a count above 0.
    bool radioOn;
    bool prompt;
};

// A soft value of "1" means the radio is off and "0" that it is on; with no switch at all it
// counts as on. With two adapters the first one decides: "1" then "0" prompts, "0" then "1" does
// not.
const DecisionCase kDecisions[] = {
    {"not_supported", false, {{"wlan0", "1"}}, false, 0, false, false},
    {"no_interface", true, {{"eth0", "-"}}, true, 0, false, false},
    {"radio_on", true, {{"wlan0", "0"}}, true, 1, true, false},
    {"radio_off", true, {{"wlan0", "1"}}, true, 1, false, true},
    {"unknown_is_on", true, {{"wlan0", ""}}, true, 1, true, false},
    {"two_adapters_first_off", true, {{"wlan0", "1"}, {"wlan1", "0"}}, true, 2, false, true},
    {"two_adapters_first_on", true, {{"wlan0", "0"}, {"wlan1", "1"}}, true, 2, true, false},
};

class WlanDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(WlanDecision, AnswersAndPrompt)
{
    const DecisionCase &c = GetParam();
    SysTree sys;
    if (c.wireless) {
        sys.Wireless();
    }
    // Indexes go up in row order, so wlan0 gets 2 and wlan1 gets 3. That makes the first entry of
    // a row the first adapter.
    int index = 2;
    for (const auto &itf : c.interfaces) {
        // The "-" marker must not reach the fixture as a switch value, so such an interface is
        // added as not wireless with an empty one. An empty value alone still means a wireless
        // interface, just without a switch.
        const bool wireless = std::string(itf.second) != "-";
        sys.Interface(itf.first, index++, wireless, wireless ? itf.second : "");
    }
    EXPECT_EQ(c.support, SetWifiControl::IsSupportWIFIDirect());
    EXPECT_EQ(c.count, SetWifiControl::GetWifiInterfaceNum());
    if (c.count > 0) {
        EXPECT_EQ(c.radioOn, SetWifiControl::IsWifiRadioOn());
    }
    EXPECT_EQ(c.prompt, WouldPrompt());
}

INSTANTIATE_TEST_SUITE_P(Table, WlanDecision, ::testing::ValuesIn(kDecisions),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WlanControl, FailuresGiveTheNeutralAnswersAndAreLogged)
{
    SysTree sys;
    LogLines log;
    // The tree is still empty here, so counting fails; the answer is 0 and a log line, not an
    // error for the caller.
    EXPECT_EQ(0u, SetWifiControl::GetWifiInterfaceNum());
    EXPECT_TRUE(log.Contains(QStringLiteral("WlanOpenHandle failed with error: ")));
    // From here wireless support exists but no interface does, which takes the query to a
    // different failure than the one above.
    sys.Wireless();
    // An arbitrary start value that shows whether the failed query wrote to its output.
    unsigned state = 77;
    EXPECT_FALSE(SetWifiControl::QueryWifiInterfacePhysicStatus(state));
    EXPECT_EQ(77u, state) << "unchanged on failure";
    EXPECT_TRUE(log.Contains(QStringLiteral("Query fail")));
    // A failed read differs from an adapter without a switch, which counts as on in the decision
    // table.
    EXPECT_FALSE(SetWifiControl::IsWifiRadioOn()) << "a failed read counts as off";

    PlatformInfo info{0, 0, 5, 0, QString()};
    ASSERT_TRUE(SetWifiControl::GetPlatformInfo(info));
    EXPECT_GE(info.majorVersion, 2u);
    EXPECT_EQ(0, info.wow64);
    EXPECT_GT(info.pageSize, 0u);
    EXPECT_TRUE(info.name.startsWith(QStringLiteral("Linux ")));
}

TEST(WlanControl, TheFirstAdapterIsSwitchedAndARefusalIsOnlyLogged)
{
    SysTree sys;
    sys.Wireless();
    sys.Interface("wlan0", 2, true, "1");
    sys.Interface("wlan1", 3, true, "1");
    {
        // NetworkManager refuses, yet success is logged, because writing the adapter's own switch
        // is enough.
        NetworkManagerSeam nm([](bool) { return false; });
        LogLines log;
        SetWifiControl::SwitchWifiOn();
        EXPECT_TRUE(log.Contains(QStringLiteral("on/off wifi success")));
    }
    EXPECT_EQ("0", sys.Soft("wlan0", 2));
    // wlan1 keeps its "1": one call switches one adapter.
    EXPECT_EQ("1", sys.Soft("wlan1", 3));

    // A switch nobody may write (here a directory where the switch should be) and a refusing
    // NetworkManager: false and a log line.
    SysTree locked;
    locked.Wireless();
    // The empty value leaves out the switch file, so the test can put its own entry in that place.
    locked.Interface("wlan0", 2, true, "");
    ASSERT_EQ(0, mkdir((locked.Root() + "/class/net/wlan0/phy80211/rfkill9").c_str(), 0755));
    // A directory cannot be opened for writing even by root, whereas a read-only file would still
    // let root write and the test would depend on who runs it.
    ASSERT_EQ(0, mkdir((locked.Root() + "/class/net/wlan0/phy80211/rfkill9/soft").c_str(), 0755));
    bool asked = false;
    NetworkManagerSeam nm([&](bool on) {
        // Stores the requested state, so a true value shows both that NetworkManager was asked and
        // that it was asked to switch on.
        asked = on;
        return false;
    });
    LogLines log;
    EXPECT_FALSE(SetWifiControl::SetWifiInterface(dot11_radio_state_on));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(log.Contains(QStringLiteral("on/off wifi failed: ")));
}

// ---------------------------------------------------------------- prompt

TEST(WlanPrompt, EnableHidesThenSwitchesAndTheOthersOnlyHide)
{
    SysTree sys;
    sys.Wireless();
    sys.Interface("wlan0", 2, true, ""); // no rfkill switch: the switch goes to NetworkManager
    OpenWifiDialog prompt(nullptr);
    std::vector<bool> visibleAtSwitch;
    // Declared after the prompt it captures, so the switch is taken out before the prompt is
    // destroyed.
    NetworkManagerSeam nm([&](bool) {
        visibleAtSwitch.push_back(prompt.isVisible());
        return true;
    });
    for (QPushButton *b : {prompt.pushButtonExit, prompt.pushButtonCancelOpenWifi}) {
        prompt.show();
        b->click();
        EXPECT_FALSE(prompt.isVisible());
    }
    // Checked before Enable is clicked, so a switch caused by Exit or Cancel cannot be mistaken
    // for the wanted one.
    EXPECT_TRUE(visibleAtSwitch.empty());
    prompt.show();
    prompt.pushButtonOpenWifi->click();
    EXPECT_FALSE(prompt.isVisible());
    // One entry with the value false proves the order and the count together.
    EXPECT_EQ(std::vector<bool>{false}, visibleAtSwitch) << "hidden before the switch, switched once";
}

TEST(WlanPrompt, FormTextsAndMethods)
{
    aids_test::ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    OpenWifiDialog prompt(nullptr);
    // The form's texts must be set during construction, since the translator is gone before they
    // are read.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(QStringLiteral("[OpenWifiDialog]Enable WLAN for a better projection experience?"),
              prompt.labelOpenWifi->text());
    EXPECT_EQ(QStringLiteral("[OpenWifiDialog]Enable"), prompt.pushButtonOpenWifi->text());
    EXPECT_EQ(QStringLiteral("[OpenWifiDialog]Cancel"), prompt.pushButtonCancelOpenWifi->text());
    EXPECT_EQ(QStringLiteral("[OpenWifiDialog]Turn On Wi-Fi"), prompt.windowTitle());
    EXPECT_EQ(QSize(420, 242), prompt.maximumSize());
    // Equal minimum and maximum sizes make the prompt a fixed size.
    EXPECT_EQ(QSize(420, 242), prompt.minimumSize());
    EXPECT_EQ(Qt::Dialog | Qt::FramelessWindowHint, prompt.windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint));
    aids_test::ExpectMethods(&OpenWifiDialog::staticMetaObject,
                             {{"on_pushButtonExit_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonOpenWifi_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonCancelOpenWifi_clicked()", QMetaMethod::Slot}});
}

}  // namespace

VYRA_QT_TEST_MAIN_OFFSCREEN()
