// What the help window's tests share: the configured language set for one test and put back,
// the page names of the body in index order, and a mouse event at a screen point.
#ifndef CORVALINK_HELP_TEST_UTIL_H
#define CORVALINK_HELP_TEST_UTIL_H

#include <QMouseEvent>
#include <QStringList>
#include <QWidget>

#include "Config.h"

namespace help_test {

class LanguageGuard {
public:
    explicit LanguageGuard(CORVALINK_LANGUAGE language) : old_(Config::getInstance()->getConfigData().language)
    {
        Config::getInstance()->setLanguage(language);
    }
    ~LanguageGuard() { Config::getInstance()->setLanguage(old_); }
    LanguageGuard(const LanguageGuard &) = delete;
    LanguageGuard &operator=(const LanguageGuard &) = delete;

private:
    CORVALINK_LANGUAGE old_;
};

inline const QStringList &BodyPages()
{
    static const QStringList pages = {
        "pageHow",          "pageBYOM",           "pageList",           "pageQS1",
        "pageQS2",          "pageQS3",            "pageQS4",            "pageQS5",
        "pageQS6",          "pageQS7",            "pageQS8",            "pageQS9",
        "pageQSA",          "pageQSB",            "pageQSBYOMError",    "pageQSBSelectScrean",
        "pageHelpUltrasound", "pageHelpMirrorMulticast", "pageHelpSharePlayNotSounds", "pageAddList",
        "pageNewFuc1",      "pageNewFuc2",        "pageNewFuc3",        "pageNewFuc4"};
    return pages;
}

// A mouse event of the given type at screen y (x fixed), with the left button held for presses
// and moves; sent straight to w so no window system is involved.
inline void SendMouse(QWidget *w, QEvent::Type type, double screenY, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF local(5, 5);
    const QPointF screen(100, screenY);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, local, screen, type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

}  // namespace help_test

#endif
