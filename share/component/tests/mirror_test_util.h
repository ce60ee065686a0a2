// What the mirror windows' tests share: answering the next modal confirmation from inside its
// own event loop, and reaching a window's children by object name.
#ifndef VYRA_SHARE_MIRROR_TEST_UTIL_H
#define VYRA_SHARE_MIRROR_TEST_UTIL_H

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "corvalink_sdk_types.h"

namespace vyra::test {

inline device::vyra::ShareAppCastClientInfo CastClient(uint32_t id, const char *name, int type, int auth, int status)
{
    device::vyra::ShareAppCastClientInfo c{};
    c.clientID = id;
    c.clientName = name;
    c.clientType = type;
    c.castAuthValue = auth;
    c.serviceStatus = status;
    return c;
}

template <class W>
W *Child(QWidget &window, const char *name)
{
    W *w = window.findChild<W *>(QLatin1String(name));
    EXPECT_NE(nullptr, w) << name;
    return w;
}

// Arms a poll that, once a modal dialog is up, hands it to look (may be empty) and then presses
// its button named button (or closes it when button is null). Lives until it answered once.
class ModalAnswer : public QObject {
public:
    ModalAnswer(const char *button, std::function<void(QWidget *)> look = {}) : button_(button), look_(std::move(look))
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    bool Answered() const { return answered_; }
    QString Seen() const { return seen_; }

private:
    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr || answered_) {
            return;
        }
        answered_ = true;
        timer_.stop();
        seen_ = QString::fromLatin1(modal->metaObject()->className());
        if (look_) {
            look_(modal);
        }
        if (button_ == nullptr) {
            modal->close();
            return;
        }
        if (auto *b = modal->findChild<QPushButton *>(QLatin1String(button_))) {
            b->click();
        } else {
            ADD_FAILURE() << "no button " << button_ << " in " << seen_.toStdString();
            modal->close();
        }
    }

    const char *button_;
    std::function<void(QWidget *)> look_;
    QTimer timer_;
    bool answered_ = false;
    QString seen_;
};

}  // namespace vyra::test

#endif
