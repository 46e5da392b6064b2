#pragma once

#include <QWidget>

namespace halvora::imaging_screen {

// The root view of the imaging screen ("Create image").
class ImagingView : public QWidget {
    Q_OBJECT
public:
    explicit ImagingView(QWidget* parent = nullptr);
};

}  // namespace halvora::imaging_screen
