#pragma once

#include <QWidget>

#include <vector>

class QButtonGroup;
class QAbstractButton;

namespace halvora::ui {

// A row of joined, mutually exclusive segments, each carrying an integer tag
// that need not follow the segment order. The picker holds no choice of its
// own: the owner sets the current tag from its state and listens to chosen().
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const std::vector<int>& tags, QWidget* parent = nullptr);

    // One label per segment, in segment order.
    void setLabels(const QStringList& labels);
    void setCurrentTag(int tag);
    int currentTag() const;

    std::vector<int> tags() const { return m_tags; }
    QStringList labels() const;
    // The segment button with this tag, so a test can press it.
    QAbstractButton* segment(int tag) const;

signals:
    void chosen(int tag);

private:
    std::vector<int> m_tags;
    QButtonGroup* m_group;
};

}  // namespace halvora::ui
