#include "imaging_screen/SetupColumn.h"

#include "imaging_screen/ActionFooter.h"
#include "imaging_screen/OptionsSection.h"
#include "imaging_screen/RescueViewModel.h"
#include "imaging_screen/SourceSection.h"
#include "imaging_screen/TargetSection.h"
#include "ui/FullDiskAccessHint.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace halvora::imaging_screen {

SetupColumn::SetupColumn(RescueViewModel* model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_source(new SourceSection(model, this)),
      m_target(new TargetSection(model, this)),
      m_options(new OptionsSection(model, this)),
      m_footer(new ActionFooter(model, this)),
      m_error(ui::calloutLabel(this)),
      m_hint(new ui::FullDiskAccessHint(this)),
      m_info(ui::calloutLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    column->addWidget(m_source);
    column->addWidget(m_target);
    column->addWidget(m_options);
    column->addWidget(m_footer);
    auto* error = new QVBoxLayout;
    error->setSpacing(8);
    error->addWidget(m_error);
    error->addWidget(m_hint);
    column->addLayout(error);
    column->addWidget(m_info);
    column->addStretch(1);
    ui::setTextColor(m_error, ui::redColor());
    ui::setTextColor(m_info, ui::secondaryColor());
    connect(m_model, &RescueViewModel::changed, this, &SetupColumn::refresh);
    refresh();
}

void SetupColumn::refresh()
{
    const auto& error = m_model->errorText();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    m_hint->setMessage(error.value_or(QString()));
    const auto& info = m_model->infoText();
    m_info->setVisible(info.has_value());
    m_info->setText(info.value_or(QString()));
}

}  // namespace halvora::imaging_screen
