/* A see-through window over one whole screen with a green frame along its edges: shown on the
 * extended screen being shared, so the user sees which screen the room device receives. It is
 * left out of the client's screen capture. */
#ifndef VYRA_SHARE_MATRIX_DIALOG_H
#define VYRA_SHARE_MATRIX_DIALOG_H

#include <QDialog>

#include "libvyra_share_component_export.h"

class QScreen;

class VYRA_SHARE_COMPONENT_API MatrixDialog : public QDialog {
    Q_OBJECT
public:
    explicit MatrixDialog(QWidget *parent = nullptr);
    /* Its window leaves the capture exclusion with it. */
    ~MatrixDialog() override;

    /* Covers screen (not null) and follows its geometry changes from now on. */
    void setDisplayScreen(QScreen *screen);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QScreen *m_screen;
    quint64 m_excludedWindow; // the window id left out of capture, 0 for none
};

#endif
