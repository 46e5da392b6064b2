/*
 * Maps integer tags to the ids of an exclusive button group, so the group itself holds the checked
 * state. The tag list fixes the segment order, which labels are matched against by position. User
 * clicks travel from the group straight to chosen(), while setting the tag from code stays silent.
 */
#include "ui/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace halvora::ui {

SegmentedPicker::SegmentedPicker(const std::vector<int>& tags, QWidget* parent)
    : QWidget(parent),
      m_tags(tags),
      m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (int tag : m_tags) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The tag becomes the button's id, so tags must be distinct. The group reserves -1:
        // passing it makes the group pick an id itself.
        m_group->addButton(button, tag);
        row->addWidget(button);
    }
    // The chosen segment in the desktop's selection colours: the style's
    // own checked look is too faint to tell from the others.
    setStyleSheet(
        QStringLiteral("QToolButton:checked { background-color: palette(highlight); "
                       "color: palette(highlighted-text); border: 1px solid palette(highlight); "
                       "border-radius: 3px; padding: 3px 8px; }"));
    // idClicked follows clicks, not setChecked(), so an owner that sets the tag in answer to
    // chosen() causes no loop.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

void SegmentedPicker::setLabels(const QStringList& labels)
{
    // Stops at the shorter list: with three tags and two labels, the third segment keeps its text.
    for (std::size_t i = 0; i < m_tags.size() && i < static_cast<std::size_t>(labels.size()); ++i)
        m_group->button(m_tags[i])->setText(labels[static_cast<int>(i)]);
}

QStringList SegmentedPicker::labels() const
{
    QStringList result;
    for (int tag : m_tags)
        result << m_group->button(tag)->text();
    return result;
}

void SegmentedPicker::setCurrentTag(int tag)
{
    // An unknown tag leaves the present choice as it is.
    if (auto* button = m_group->button(tag))
        button->setChecked(true);
}

int SegmentedPicker::currentTag() const
{
    // Gives -1 while no segment is checked, as after construction.
    return m_group->checkedId();
}

QAbstractButton* SegmentedPicker::segment(int tag) const
{
    return m_group->button(tag);
}

}  // namespace halvora::ui
