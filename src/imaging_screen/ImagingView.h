#pragma once

#include <QWidget>

#include <memory>

namespace halvora::imaging_screen {

class RescueViewModel;
class SetupColumn;
class StatusColumn;

// The root view of the imaging screen ("Create image"): the setup column on
// the left (410 pixels wide) and the status column on the right, each in its
// own vertical scroll area. It owns the screen's view model for as long as
// the main window lives, and loads the drive list when first shown.
class ImagingView : public QWidget {
    Q_OBJECT
public:
    explicit ImagingView(QWidget* parent = nullptr);
    // With a view model made elsewhere (tests give it their own services).
    explicit ImagingView(std::unique_ptr<RescueViewModel> model, QWidget* parent = nullptr);
    ~ImagingView() override;

    RescueViewModel* model() const { return m_model.get(); }
    SetupColumn* setupColumn() const { return m_setup; }
    StatusColumn* statusColumn() const { return m_status; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<RescueViewModel> m_model;
    SetupColumn* m_setup;
    StatusColumn* m_status;
    bool m_listed = false;
};

}  // namespace halvora::imaging_screen
