#pragma once

#include "imaging/RescueLogEntry.h"

#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace halvora::imaging_screen {

// The newest log lines of a status, newest on top, at most 14; error lines
// in red, all in a monospaced caption font and selectable.
class LogList : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t kShown = 14;

    explicit LogList(QWidget* parent = nullptr);
    void setEntries(const std::vector<imaging::RescueLogEntry>& log);
    // The lines as shown, top to bottom.
    QStringList lines() const;

private:
    QVBoxLayout* m_rows;
    std::vector<QLabel*> m_labels;
};

}  // namespace halvora::imaging_screen
