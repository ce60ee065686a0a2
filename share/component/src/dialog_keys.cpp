// The dialogs' keyboard: no child of a dialog takes the keyboard focus (the look the forms were
// drawn for has no focus frame), so the dialog itself answers the two keys a user presses on a
// question: Return (and the keypad's Enter) is the button that agrees, Escape the one that
// declines. A dialog names its two buttons in the properties "returnButton" and "escapeButton"
// (an empty name: the key does nothing there); without them the form's usual names are taken,
// and a dialog with no declining button is closed by Escape as any dialog is.
#include <QDebug>
#include <QKeyEvent>
#include <QPushButton>
#include <QVariant>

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

}  // namespace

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
    const int key = e->key();
    if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QDialog::keyPressEvent(e);
        return;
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
