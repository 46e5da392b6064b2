/*
 * Switches LC_NUMERIC to a German locale and proves it by formatting a number. Installed locales
 * are tried first; failing that, one is built in a temporary folder, LOCPATH is pointed there and
 * the names are tried again. The destructor body restores the locale and LOCPATH before the member
 * holding that folder is destroyed.
 */
#include "support/NumericLocale.h"

#include "support/RunProcess.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace halvora::test {

namespace {

constexpr const char* kGerman = "de_DE.UTF-8";

}  // namespace

std::string cFixed(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

GermanNumbers::GermanNumbers()
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the returned string.
    m_oldNumeric = old ? old : "C";
    if (const char* path = std::getenv("LOCPATH"))
        m_oldLocPath = path;
    if (tryLocale())
        return;
    if (!haveProgram("localedef")) {
        m_why = std::string("no ") + kGerman + " locale and no localedef to make one (package libc-bin)";
        return;
    }
    m_generated = std::make_unique<TempDir>();
    const std::string target = (m_generated->path() / kGerman).string();
    ChildResult made = runProcess({"localedef", "-i", "de_DE", "-f", "UTF-8", target});
    if (made.exitCode != 0) {
        m_why =
            "localedef could not make " + std::string(kGerman) + " (the package locales holds its source): " + made.err;
        return;
    }
    // glibc reads LOCPATH at every setlocale.
    ::setenv("LOCPATH", m_generated->path().c_str(), 1);
    if (!tryLocale())
        m_why = "the generated " + std::string(kGerman) + " locale does not write a decimal comma";
}

GermanNumbers::~GermanNumbers()
{
    std::setlocale(LC_NUMERIC, m_oldNumeric.c_str());
    if (m_oldLocPath)
        ::setenv("LOCPATH", m_oldLocPath->c_str(), 1);
    else
        ::unsetenv("LOCPATH");
}

bool GermanNumbers::tryLocale()
{
    for (const char* name : {kGerman, "de_DE.utf8", "de_DE"}) {
        // The name being accepted is not enough: the printed text must show the comma.
        if (std::setlocale(LC_NUMERIC, name) && cFixed(1.5) == "1,5") {
            m_active = true;
            return true;
        }
    }
    // A name may have been accepted without giving a comma, so the old locale is put back.
    std::setlocale(LC_NUMERIC, m_oldNumeric.c_str());
    return false;
}

}  // namespace halvora::test
