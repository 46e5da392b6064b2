#pragma once

#include <QLabel>

namespace halvora::ui {

// A fixed text with its English and German wording that follows the
// language setting by itself: for titles and captions that no view model
// owns.
class BilingualLabel : public QLabel {
    Q_OBJECT
public:
    BilingualLabel(const QString& english, const QString& german, QWidget* parent = nullptr);

    // A screen's heading: the same, in a larger bold font.
    static BilingualLabel* heading(const QString& english, const QString& german, QWidget* parent);

private:
    void relabel();

    QString m_english;
    QString m_german;
};

}  // namespace halvora::ui
