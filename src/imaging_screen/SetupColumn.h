#pragma once

#include <QWidget>

class QLabel;

namespace halvora::ui {
class FullDiskAccessHint;
class PinnedFooterColumn;
}  // namespace halvora::ui

namespace halvora::imaging_screen {

class ActionFooter;
class OptionsSection;
class RescueViewModel;
class SourceSection;
class TargetSection;

// The left-hand column: source, image and options sections, which scroll,
// and pinned below them the start and control buttons with the error and
// information lines, always in view.
class SetupColumn : public QWidget {
    Q_OBJECT
public:
    SetupColumn(RescueViewModel* model, QWidget* parent = nullptr);

    void refresh();

    SourceSection* source() const { return m_source; }
    TargetSection* target() const { return m_target; }
    OptionsSection* options() const { return m_options; }
    ActionFooter* footer() const { return m_footer; }
    QLabel* errorLine() const { return m_error; }
    QLabel* infoLine() const { return m_info; }
    ui::FullDiskAccessHint* fullDiskAccessHint() const { return m_hint; }
    ui::PinnedFooterColumn* pinned() const { return m_pinned; }

private:
    RescueViewModel* m_model;
    SourceSection* m_source;
    TargetSection* m_target;
    OptionsSection* m_options;
    ActionFooter* m_footer;
    QLabel* m_error;
    ui::FullDiskAccessHint* m_hint;
    QLabel* m_info;
    ui::PinnedFooterColumn* m_pinned;
};

}  // namespace halvora::imaging_screen
