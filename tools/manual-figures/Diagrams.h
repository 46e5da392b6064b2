#pragma once

#include <QImage>
#include <QString>

namespace halvora::manual_figures {

// The manual's six drawn diagrams ("principle", "perm", "passes", "states",
// "ranges", "after") in one language, at twice their display size; a null
// image for an unknown id.
QImage drawDiagram(const QString& id, bool german);

// The ids drawDiagram knows, in the manual's order.
QStringList diagramIds();

}  // namespace halvora::manual_figures
