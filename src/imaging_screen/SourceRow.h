#pragma once

#include <QAbstractButton>

namespace halvora::imaging_screen {

// One row of the drive list: the title line (bold for a whole drive) over
// the detail line, on a rounded highlight when the row is the chosen source.
// The whole rectangle takes clicks.
class SourceRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SourceRow(QWidget* parent = nullptr);

    void setLines(const QString& title, const QString& detail, bool wholeDrive);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString detail() const { return m_detail; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    QString m_detail;
    bool m_whole = false;
    bool m_selected = false;
};

}  // namespace halvora::imaging_screen
