#include "ContentFit.h"

#include <QDebug>
#include <QLayout>
#include <QWidget>

#include <algorithm>

int ContentHeightForWidth(const QWidget &content)
{
    int height = content.hasHeightForWidth() ? content.heightForWidth(content.width()) : -1;
    if (height < 0) {
        height = content.sizeHint().height();
    }
    return std::max(height, content.minimumHeight());
}

void FixHeightToContent(QWidget &window, const QWidget &content, const QLayout &outer)
{
    qInfo() << "showDialog" << window.size() << content.size();
    const QMargins m = outer.contentsMargins();
    window.setFixedSize(window.width(), ContentHeightForWidth(content) + m.top() + m.bottom());
    qInfo() << "setFixedSize" << window.size() << content.size();
}
