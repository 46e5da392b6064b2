#pragma once

#include "imaging_screen/StatusBanner.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QTimer;

namespace halvora::ui {
class BusySpinner;
}  // namespace halvora::ui

namespace halvora::imaging_screen {

class RescueViewModel;

// The banner on top of the status column. Besides every change of the model
// it redraws once a second while shown, so its ages count on between two
// status files.
class StatusBannerView : public QWidget {
    Q_OBJECT
public:
    StatusBannerView(RescueViewModel* model, QWidget* parent = nullptr);

    void refresh();
    // What the banner shows at `now` (seconds since 1970).
    StatusBanner bannerAt(double now) const;
    static QColor toneColor(StatusBanner::Tone tone);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* detailLabel() const { return m_detail; }
    QLabel* statusLineLabel() const { return m_statusLine; }
    ui::BusySpinner* spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    RescueViewModel* m_model;
    QTimer* m_tick;
    ui::BusySpinner* m_spinner;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_detail;
    QLabel* m_statusLine;
    QColor m_color;
};

}  // namespace halvora::imaging_screen
