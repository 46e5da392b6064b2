#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace halvora::ui {

// True when `text` shows that access to a raw device was refused: it
// contains "Festplattenzugriff", "Full Disk Access" or "Operation not
// permitted" (exact, case-sensitive), whatever the interface language.
bool needsFullDiskAccessHint(const QString& text);

// The guidance a screen puts right below an error or status text: hidden
// (and taking no space) unless that text needs it, else an orange box with a
// heading, three steps and two buttons.
class FullDiskAccessHint : public QWidget {
    Q_OBJECT
public:
    explicit FullDiskAccessHint(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    const QString& message() const { return m_message; }

    QString heading() const;
    QString steps() const;
    QPushButton* settingsButton() const { return m_settings; }
    QPushButton* revealButton() const { return m_reveal; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relabel();

    QString m_message;
    QLabel* m_heading;
    QLabel* m_steps;
    QPushButton* m_settings;
    QPushButton* m_reveal;
};

}  // namespace halvora::ui
