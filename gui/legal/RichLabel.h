/* A read-only rich-text view that looks like a label: no frame, transparent, no scroll bars, no
 * text cursor. It reports a mouse release on link text through signalRichTextClicked. */
#ifndef CORVALINK_LEGAL_RICH_LABEL_H
#define CORVALINK_LEGAL_RICH_LABEL_H

#include <QTextBrowser>

class RichLabel : public QTextBrowser {
    Q_OBJECT
public:
    explicit RichLabel(QWidget *parent = nullptr);

signals:
    void signalRichTextClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
};

#endif
