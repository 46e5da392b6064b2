/*
 * Assembles the setup sections and the footer as two separate widgets, then hands both to one
 * PinnedFooterColumn that fills this widget. The sections and the action footer get the same model
 * pointer as the column. The column itself only mirrors the model's error and information texts,
 * through refresh(), which runs once at construction and again on each changed signal.
 */
#include "imaging_screen/SetupColumn.h"

#include "imaging_screen/ActionFooter.h"
#include "imaging_screen/OptionsSection.h"
#include "imaging_screen/RescueViewModel.h"
#include "imaging_screen/SourceSection.h"
#include "imaging_screen/TargetSection.h"
#include "ui/FullDiskAccessHint.h"
#include "ui/PinnedFooterColumn.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace halvora::imaging_screen {

SetupColumn::SetupColumn(RescueViewModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* sections = new QWidget;
    m_source = new SourceSection(model, sections);
    m_target = new TargetSection(model, sections);
    m_options = new OptionsSection(model, sections);
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(14);
    column->addWidget(m_source);
    column->addWidget(m_target);
    column->addWidget(m_options);
    // Takes up the spare height, so the sections stay together at the top when there is more room
    // than they need.
    column->addStretch(1);

    auto* footer = new QWidget;
    m_footer = new ActionFooter(model, footer);
    m_error = ui::calloutLabel(footer);
    m_hint = new ui::FullDiskAccessHint(footer);
    m_info = ui::calloutLabel(footer);
    auto* below = new QVBoxLayout(footer);
    below->setContentsMargins(16, 12, 16, 14);
    below->setSpacing(14);
    below->addWidget(m_footer);
    // A nested layout lets the error line and its hint sit 8 pixels apart while the other footer
    // parts keep 14.
    auto* error = new QVBoxLayout;
    error->setSpacing(8);
    error->addWidget(m_error);
    error->addWidget(m_hint);
    below->addLayout(error);
    below->addWidget(m_info);
    ui::setTextColor(m_error, ui::redColor());
    ui::setTextColor(m_info, ui::secondaryColor());

    m_pinned = new ui::PinnedFooterColumn(sections, footer, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_pinned);
    connect(m_model, &RescueViewModel::changed, this, &SetupColumn::refresh);
    // The signal reports later changes only, so this first call shows the texts the model already
    // holds and hides the lines without one.
    refresh();
}

void SetupColumn::refresh()
{
    const auto& error = m_model->errorText();
    m_error->setVisible(error.has_value());
    // Without an error the label is emptied as well as hidden, so no old message stays behind in
    // it; the hint receives the same text.
    m_error->setText(error.value_or(QString()));
    m_hint->setMessage(error.value_or(QString()));
    const auto& info = m_model->infoText();
    m_info->setVisible(info.has_value());
    m_info->setText(info.value_or(QString()));
}

}  // namespace halvora::imaging_screen
