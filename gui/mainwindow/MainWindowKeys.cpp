// The main window's keyboard: its buttons take no focus (the window's look has no focus frame),
// so the actions a user reaches for have keys of their own, named in the buttons' tips: Share and
// Stop Share, Disconnect, and the keypad (its digits, Delete and Clear are the keys a user types
// the code with). GUI thread.
#include <QAbstractButton>
#include <QDebug>
#include <QKeySequence>
#include <QShortcut>

#include <new>

#include "MainWindow.h"

namespace {

// The tip of a button with its key, in the form the desktop writes keys.
QString WithKey(const QString &tip, const QKeySequence &key)
{
    return QStringLiteral("%1 (%2)").arg(tip, key.toString(QKeySequence::NativeText));
}

// A click as the hand makes it: only on a button the user sees and may press now.
void ClickIfShown(QAbstractButton *button, QWidget *window)
{
    if (button != nullptr && button->isVisibleTo(window) && button->isEnabled()) {
        qInfo() << "shortcut clicks" << button->objectName();
        button->click();
    }
}

}  // namespace

void MainWindow::initKeyboardShortcuts()
{
    const QKeySequence share(Qt::CTRL | Qt::Key_S);
    const QKeySequence disconnect(Qt::CTRL | Qt::Key_D);
    const struct {
        QKeySequence key;
        QAbstractButton *button;
        QString tip;
    } actions[] = {
        {share, pushButtonStop, tr("Share or stop sharing")},
        {disconnect, pushButtonDisConnect, tr("Disconnect")},
    };
    for (const auto &a : actions) {
        auto *shortcut = new (std::nothrow) QShortcut(a.key, this);
        if (shortcut == nullptr) {
            continue;
        }
        QAbstractButton *button = a.button;
        connect(shortcut, &QShortcut::activated, this, [this, button] { ClickIfShown(button, this); });
        button->setToolTip(WithKey(a.tip, a.key));
    }
    // The keypad's keys are typed on the code page as they are (keyPressEvent).
    QAbstractButton *digits[] = {pushButtonNum0, pushButtonNum1, pushButtonNum2, pushButtonNum3, pushButtonNum4,
                                 pushButtonNum5, pushButtonNum6, pushButtonNum7, pushButtonNum8, pushButtonNum9};
    for (int d = 0; d < 10; ++d) {
        digits[d]->setToolTip(WithKey(tr("Digit %1").arg(d), QKeySequence(Qt::Key_0 + d)));
    }
    pushButtonDelete->setToolTip(WithKey(tr("Delete"), QKeySequence(Qt::Key_Backspace)));
    pushButtonClear->setToolTip(WithKey(tr("Clear"), QKeySequence(Qt::Key_Escape)));
}
