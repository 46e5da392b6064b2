/*
 * Paints the splash and drives its fade-in. The first show event starts a half-second animation;
 * each of its steps stores the progress and asks for a repaint, and painting derives both the
 * opacity and the logo's scale from that number. A language change only asks for a repaint,
 * because the subtitle is looked up while painting.
 */
#include "app/SplashView.h"

#include "ui/LangStore.h"
#include "ui/Logo.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

namespace halvora::app {

namespace {

constexpr int kLogoSize = 200;
constexpr int kSpacing = 18;

QFont splashFont(const QFont& base, int pixels, bool bold)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

SplashView::SplashView(const QColor& top, const QColor& bottom, QWidget* parent)
    : QWidget(parent),
      m_top(top),
      m_bottom(bottom),
      m_fadeIn(new QVariantAnimation(this))
{
    m_fadeIn->setStartValue(0.0);
    m_fadeIn->setEndValue(1.0);
    m_fadeIn->setDuration(500);
    m_fadeIn->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fadeIn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
    // QWidget::update has several overloads; qOverload picks the one without arguments, and the
    // signal's own arguments are dropped.
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, qOverload<>(&QWidget::update));
}

QString SplashView::subtitle() const
{
    return ui::isGerman() ? QStringLiteral("Block-für-Block-Abbilder von Laufwerken")
                          : QStringLiteral("Block-by-block images of drives");
}

// Show events come again after the widget was hidden, so m_appear lets the fade-in and firstShown
// happen only once.
void SplashView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appear)
        return;
    m_appear = true;
    m_fadeIn->start();
    emit firstShown();
}

void SplashView::mousePressEvent(QMouseEvent* event)
{
    // An accepted press is not passed on to the parent widget.
    event->accept();
    emit clicked();
}

void SplashView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, m_top);
    gradient.setColorAt(1, m_bottom);
    painter.fillRect(rect(), gradient);
    // Set after the background fill: the gradient is opaque from the first frame, and only the
    // content fades.
    painter.setOpacity(m_progress);
    paintContent(painter);
}

void SplashView::paintContent(QPainter& painter)
{
    const QFont nameFont = splashFont(font(), 34, true);
    const QFont subtitleFont = splashFont(font(), 14, false);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    const int total = kLogoSize + kSpacing + nameHeight + kSpacing + subtitleHeight;
    // Centres the whole column. With text heights of 40 and 17 the total is 293, so in a height of
    // 600 it starts at 153.
    int y = (height() - total) / 2;

    const QPointF logoCentre(width() / 2.0, y + kLogoSize / 2.0);
    // The radius is 124: full shadow up to about 87, then fading to nothing. The logo reaches 100
    // to each side, so the soft rim shows around it.
    QRadialGradient shadow(logoCentre + QPointF(0, 10), kLogoSize * 0.62);
    shadow.setColorAt(0.7, QColor(0, 0, 0, 115));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(logoCentre + QPointF(0, 10), kLogoSize * 0.62, kLogoSize * 0.62);

    if (m_logo.isNull())
        m_logo = ui::logoPixmap(kLogoSize, devicePixelRatioF());
    // Halfway through, the scale is 0.96 and the logo 192 wide. It grows around its centre, and
    // since y moves on by the full size, the texts below stay still.
    const qreal scale = 0.92 + 0.08 * m_progress;
    painter.save();
    painter.translate(logoCentre);
    painter.scale(scale, scale);
    painter.drawPixmap(QPointF(-kLogoSize / 2.0, -kLogoSize / 2.0), m_logo);
    painter.restore();
    y += kLogoSize + kSpacing;

    painter.setPen(Qt::white);
    painter.setFont(nameFont);
    painter.drawText(QRect(0, y, width(), nameHeight), Qt::AlignCenter, QStringLiteral("Halvora"));
    y += nameHeight + kSpacing;

    painter.setPen(QColor(255, 255, 255, 166));
    painter.setFont(subtitleFont);
    painter.drawText(QRect(0, y, width(), subtitleHeight), Qt::AlignCenter, subtitle());
}

}  // namespace halvora::app
