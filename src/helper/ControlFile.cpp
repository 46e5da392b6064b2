#include "helper/ControlFile.h"

#include "platform/UserFiles.h"
#include "platform/Utf8.h"

namespace halvora::helper {

namespace {

// Longer than any word; a bigger file is no word at all and means "run".
constexpr std::size_t kReadLimit = 4096;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string ControlFile::read() const
{
    auto text = platform::readFileAsUser(m_user, m_path, kReadLimit);
    if (!text || !platform::isValidUtf8(*text))
        return "run";
    std::size_t b = 0, e = text->size();
    while (b < e && isSpace((*text)[b]))
        ++b;
    while (e > b && isSpace((*text)[e - 1]))
        --e;
    return text->substr(b, e - b);
}

void ControlFile::write(const std::string& word) const
{
    if (read() == "stop")
        return;
    platform::replaceFileAsUser(m_user, m_path, word, false);
}

}  // namespace halvora::helper
