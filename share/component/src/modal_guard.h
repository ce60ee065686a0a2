/* Running a confirmation modally from a window that notifications may destroy meanwhile: the
 * nested event loop delivers them, so the asking window, the confirmation or the confirmation's
 * parent can go before exec() returns. */
#ifndef VYRA_SHARE_MODAL_GUARD_H
#define VYRA_SHARE_MODAL_GUARD_H

#include <QDialog>
#include <QPointer>

namespace vyra::component {

/* Runs dialog modally and deletes it; true only when it was accepted and it and asker still
 * exist. A dialog that its parent took along during the loop counts as rejected. */
inline bool AcceptedModally(QDialog *dialog, QObject *asker)
{
    if (dialog == nullptr) {
        return false;
    }
    QPointer<QDialog> guard(dialog);
    QPointer<QObject> alive(asker);
    const int answer = dialog->exec();
    const bool accepted = !guard.isNull() && answer == QDialog::Accepted;
    delete guard.data();
    return accepted && !alive.isNull();
}

}  // namespace vyra::component

#endif
