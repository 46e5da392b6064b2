#pragma once

#include "support/TempDir.h"

#include <memory>
#include <optional>
#include <string>

namespace halvora::test {

// Puts the process's C numeric locale (LC_NUMERIC) on German for one scope,
// the way the window process runs on a German desktop: printf then writes a
// decimal comma. Where no German locale is installed, it is generated with
// localedef into a private folder that LOCPATH points to. Set it before the
// scope starts threads; the old locale and LOCPATH come back at the end.
class GermanNumbers {
public:
    GermanNumbers();
    ~GermanNumbers();
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;

    // True when printf's "%.1f" of 1.5 now writes "1,5".
    bool active() const { return m_active; }
    // Why the locale could not be had; for a skip message.
    const std::string& why() const { return m_why; }

private:
    bool tryLocale();

    std::string m_oldNumeric;
    std::optional<std::string> m_oldLocPath;
    std::unique_ptr<TempDir> m_generated;
    bool m_active = false;
    std::string m_why;
};

// printf's "%.1f" in the current C locale.
std::string cFixed(double value);

}  // namespace halvora::test
