#include "imaging_screen/ImagingView.h"

#include "imaging_screen/RescueViewModel.h"
#include "imaging_screen/SetupColumn.h"
#include "imaging_screen/StatusColumn.h"
#include "ui/PinnedFooterColumn.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>

namespace halvora::imaging_screen {

namespace {

constexpr int kSetupWidth = 410;

}  // namespace

ImagingView::ImagingView(QWidget* parent) : ImagingView(std::make_unique<RescueViewModel>(), parent)
{}

ImagingView::ImagingView(std::unique_ptr<RescueViewModel> model, QWidget* parent)
    : QWidget(parent),
      m_model(std::move(model))
{
    m_setup = new SetupColumn(m_model.get(), nullptr);
    m_status = new StatusColumn(m_model.get(), nullptr);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_setup->setParent(this);
    m_setup->setFixedWidth(kSetupWidth);
    row->addWidget(m_setup, 0);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.35);"));
    row->addWidget(divider);
    row->addWidget(ui::verticalScrollArea(m_status, this), 1);
    // Low enough for a 1366×768 laptop with a panel: both columns scroll.
    setMinimumSize(1100, 560);
}

// The columns go before the model: their connections end with them.
ImagingView::~ImagingView()
{
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void ImagingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The main window keeps its screens alive and only hides the others, so
    // this lists the drives once, when the window opens.
    if (!m_listed) {
        m_listed = true;
        m_model->loadSources();
    }
}

}  // namespace halvora::imaging_screen
