#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QTimer>

class QWidget;

// Keeps a window's outer bounds, the frame a window manager draws included, where its
// layout puts them. The frame is known only once the window is mapped; the client area is
// then made smaller by the frame, and the frame placed at the layout's position, again
// whenever the frame arrives later or changes. Without a window manager there is no frame
// and the client area keeps the whole bounds.
class OuterBounds : public QObject
{
    Q_OBJECT

public:
    // Takes the window's position and size as its layout set them, before it is shown.
    // The window owns the keeper.
    static void keep(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OuterBounds(QWidget *window, QRect outer);
    void fit();

    QWidget *m_window;
    QRect m_outer;
    QMargins m_fittedFrame; // the frame the client area was last sized for
    QTimer m_recheck;
};
