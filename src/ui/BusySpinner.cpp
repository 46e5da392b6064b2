/*
 * Draws eight spokes that fade around the circle; a 100 ms timer, running between the show and
 * hide events, moves the brightest one on, a full turn in 0.8 s.
 */
#include "ui/BusySpinner.h"

#include "ui/ScreenColors.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace halvora::ui {

namespace {
constexpr int kSpokes = 8;
}

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSpokes; ++i) {
        // Adding kSpokes keeps the dividend from going negative: at step 2, spoke 2 has age 0
        // (opacity 1.0) and spoke 3 has age 7 (0.23).
        const int age = (m_step - i + kSpokes) % kSpokes;
        painter.setPen(QPen(withOpacity(labelColor(), 1.0 - age * 0.11), side / 9, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        painter.rotate(360.0 / kSpokes);
    }
}

void BusySpinner::showEvent(QShowEvent*)
{
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

}  // namespace halvora::ui
