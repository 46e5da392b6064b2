#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace halvora::app {

// The start-up splash: a dark gradient with the logo, the name and a
// subtitle that fade in while the logo grows from 92 % to full size. It
// swallows every click; the owner decides when it goes.
class SplashView : public QWidget {
    Q_OBJECT
public:
    SplashView(const QColor& top, const QColor& bottom, QWidget* parent = nullptr);

    // True once the logo and texts have started to fade in.
    bool appear() const { return m_appear; }
    QString subtitle() const;

signals:
    void clicked();
    // The splash was shown for the first time: the owner's timer starts here.
    void firstShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void paintContent(QPainter& painter);

    QColor m_top;
    QColor m_bottom;
    bool m_appear = false;
    qreal m_progress = 0;  // 0 before the fade-in, 1 when it is done
    QVariantAnimation* m_fadeIn;
    QPixmap m_logo;
};

}  // namespace halvora::app
