#pragma once

#include <QDir>
#include <QString>

namespace halvora::screenshots {

// The drive test screen: the health page with a report from a recorded
// smartctl answer (test-health-<lang>.png), and the benchmark page during
// and after a real test-file run (test-bench-running-, test-bench-<lang>.png
// and, scrolled to the results, test-bench-results-<lang>.png).
bool shootTestScreen(const QDir& dir, const QString& lang);

}  // namespace halvora::screenshots
