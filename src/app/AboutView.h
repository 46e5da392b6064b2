#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <string_view>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace halvora::ui {
class SegmentedPicker;
}  // namespace halvora::ui

namespace halvora::app {

// "1.1.0 (1)": the version and build number compiled into this build.
QString appVersionText();

// The About window's content: logo, name and tagline, the version, the
// language choice (bound to the shared language store like the Language
// menu), the privacy, liability and legal notes, and the button that opens
// the manual.
class AboutView : public QWidget {
    Q_OBJECT
public:
    using OpenWindow = std::function<void(const QString& id)>;

    AboutView(OpenWindow openWindow, const QColor& brand, QWidget* parent = nullptr);

    ui::SegmentedPicker* languagePicker() const { return m_languagePicker; }
    QPushButton* manualButton() const { return m_manualButton; }
    QLabel* versionLabel() const { return m_version; }

private:
    QWidget* header();
    QWidget* infoRow(const QString& label, const QString& value);
    QWidget* card(std::string_view symbol, const QString& english, const QString& german,
                  const std::vector<QWidget*>& content);
    QWidget* languageCard();
    QWidget* note(const QString& english, const QString& german, qreal scale);
    void relabel();

    OpenWindow m_openWindow;
    QColor m_brand;
    ui::SegmentedPicker* m_languagePicker = nullptr;
    QPushButton* m_manualButton = nullptr;
    QLabel* m_version = nullptr;
};

}  // namespace halvora::app
