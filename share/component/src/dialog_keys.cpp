// The dialogs' keyboard: no child of a dialog takes the keyboard focus (the look the forms were
// drawn for has no focus frame), so the dialog itself answers the keys a user presses on a
// question: Return (and the keypad's Enter) is the button that agrees, Escape the one that
// declines. A dialog names its two buttons in the properties "returnButton" and "escapeButton"
// (an empty name: the key does nothing there); without them the form's usual names are taken,
// and a dialog with no declining button is closed by Escape as any dialog is. Tab and Shift+Tab
// move an outline from button to button in reading order, and Space or Return click the button
// outlined; with none outlined Space is Return.
#include <QAbstractButton>
#include <QDebug>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <vector>

#include "QVDialog.h"
#include "qvdialog_internal.h"

namespace vyra::component {

namespace {

// The buttons that agree and decline on the client's forms, in the order they are looked for.
const char *const kReturnNames[] = {"pushButtonReOK", "pushButtonOK"};
const char *const kEscapeNames[] = {"pushButtonReCancel", "pushButtonCancel", "pushButtonExit"};

// The dialog's own button of that name that the user could click now, or null.
QPushButton *ClickableButton(QVDialog &dialog, const QString &name)
{
    for (QPushButton *b : dialog.findChildren<QPushButton *>(name)) {
        if (dialog.findFinalParent(b) == &dialog && b->isVisibleTo(&dialog) && b->isEnabled()) {
            return b;
        }
    }
    return nullptr;
}

template <size_t N>
QPushButton *KeyButton(QVDialog &dialog, const char *property, const char *const (&names)[N])
{
    const QVariant named = dialog.property(property);
    if (named.isValid()) {
        const QString name = named.toString();
        return name.isEmpty() ? nullptr : ClickableButton(dialog, name);
    }
    for (const char *name : names) {
        if (QPushButton *b = ClickableButton(dialog, QLatin1String(name))) {
            return b;
        }
    }
    return nullptr;
}

// The dialog's property that names the button the keyboard stands on, and the outline's name.
constexpr char kKeyboardButton[] = "keyboardButton";
constexpr char kOutlineName[] = "keyboardOutline";

// The dialog's own shown and enabled buttons, in reading order: by rows (a button whose middle
// lies within the row's first button's height is on that row), left to right within a row.
std::vector<QAbstractButton *> ReadingOrder(QVDialog &dialog)
{
    std::vector<QAbstractButton *> buttons;
    for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>()) {
        if (!b->objectName().isEmpty() && dialog.findFinalParent(b) == &dialog && b->isVisibleTo(&dialog) &&
            b->isEnabled()) {
            buttons.push_back(b);
        }
    }
    const auto rect = [&dialog](const QAbstractButton *b) { return QRect(b->mapTo(&dialog, QPoint(0, 0)), b->size()); };
    std::stable_sort(buttons.begin(), buttons.end(), [&](const QAbstractButton *a, const QAbstractButton *b) {
        const QRect ra = rect(a);
        const QRect rb = rect(b);
        const bool sameRow = std::abs(ra.center().y() - rb.center().y()) * 2 < std::max(ra.height(), rb.height());
        return sameRow ? ra.x() < rb.x() : ra.y() < rb.y();
    });
    return buttons;
}

// The outline around the button the keyboard stands on: a frame over the dialog that the mouse
// goes through, made on first use.
QFrame *Outline(QVDialog &dialog, bool make)
{
    auto *outline = dialog.findChild<QFrame *>(QLatin1String(kOutlineName), Qt::FindDirectChildrenOnly);
    if (outline == nullptr && make) {
        outline = new (std::nothrow) QFrame(&dialog);
        if (outline != nullptr) {
            outline->setObjectName(QLatin1String(kOutlineName));
            outline->setAttribute(Qt::WA_TransparentForMouseEvents);
            outline->setStyleSheet(QStringLiteral("#%1 { border: 2px solid #0D94FF; border-radius: 4px; "
                                                  "background: transparent; }")
                                       .arg(QLatin1String(kOutlineName)));
        }
    }
    return outline;
}

}  // namespace

QAbstractButton *KeyboardButton(QVDialog &dialog)
{
    const QString name = dialog.property(kKeyboardButton).toString();
    if (name.isEmpty()) {
        return nullptr;
    }
    for (QAbstractButton *b : ReadingOrder(dialog)) {
        if (b->objectName() == name) {
            return b;
        }
    }
    return nullptr;
}

QString MoveKeyboardButton(QVDialog &dialog, bool forward)
{
    const std::vector<QAbstractButton *> buttons = ReadingOrder(dialog);
    if (buttons.empty()) {
        return QString();
    }
    // From the button outlined, or else from the one Return clicks (the first Tab goes on from it).
    QAbstractButton *from = KeyboardButton(dialog);
    if (from == nullptr) {
        from = DialogKeyButton(dialog, Qt::Key_Return);
    }
    const auto at = std::find(buttons.begin(), buttons.end(), from);
    const int n = static_cast<int>(buttons.size());
    int index = at == buttons.end() ? (forward ? -1 : 0) : static_cast<int>(at - buttons.begin());
    index = ((index + (forward ? 1 : -1)) % n + n) % n;
    QAbstractButton *to = buttons[static_cast<size_t>(index)];
    dialog.setProperty(kKeyboardButton, to->objectName());
    if (QFrame *outline = Outline(dialog, true)) {
        const int grow = std::max(2, static_cast<int>(std::lround(2 * dialog.devicePixelRatioF())));
        outline->setGeometry(QRect(to->mapTo(&dialog, QPoint(0, 0)), to->size()).adjusted(-grow, -grow, grow, grow));
        outline->show();
        outline->raise();
    }
    return to->objectName();
}

void ResetKeyboardButton(QVDialog &dialog)
{
    dialog.setProperty(kKeyboardButton, QVariant());
    if (QFrame *outline = Outline(dialog, false)) {
        outline->hide();
    }
}

QPushButton *DialogKeyButton(QVDialog &dialog, int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyButton(dialog, "returnButton", kReturnNames);
    case Qt::Key_Escape:
        return KeyButton(dialog, "escapeButton", kEscapeNames);
    default:
        return nullptr;
    }
}

}  // namespace vyra::component

void QVDialog::keyPressEvent(QKeyEvent *e)
{
    int key = e->key();
    if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QDialog::keyPressEvent(e);
        return;
    }
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (QAbstractButton *outlined = vyra::component::KeyboardButton(*this)) {
            qInfo() << "key" << key << "clicks" << outlined->objectName() << "of" << objectName();
            e->accept();
            outlined->click();
            return;
        }
        // Nothing outlined: Space presses the button Return presses.
        key = Qt::Key_Return;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) {
        QDialog::keyPressEvent(e);
        return;
    }
    QPushButton *button = vyra::component::DialogKeyButton(*this, key);
    if (button == nullptr) {
        const QVariant named = property(key == Qt::Key_Escape ? "escapeButton" : "returnButton");
        if (named.isValid() && named.toString().isEmpty()) {
            // The dialog says the key has no button: Escape does not close it either (closing
            // the consent would end the program).
            qInfo() << "key" << key << "has no button on" << objectName();
            e->ignore();
            return;
        }
        // A notice with one button: Escape closes it as a dialog closes.
        QDialog::keyPressEvent(e);
        return;
    }
    qInfo() << "key" << key << "clicks" << button->objectName() << "of" << objectName();
    e->accept();
    button->click();
}
