/*
 * Holds the built-in table of file signatures, with lookup by id and the titles of their groups.
 * The table is built once and then shared, so all callers see the same entries in the same order.
 */
#include "analysis/FileSig.h"

#include "analysis/Texts.h"

namespace halvora::analysis {

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
// Typed as 64 bits because limits such as 32 GiB do not fit in 32.
constexpr std::int64_t kGiB = 1024 * kMiB;

Bytes textBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

std::vector<FileSig> makeTable()
{
    Bytes sqlite = textBytes("SQLite format 3");
    // The SQLite header string is 16 bytes long with its closing zero, which textBytes() does not
    // add.
    sqlite.push_back(0);
    // "ftyp" is matched at offset 4 because the box's 32-bit length comes before it.
    return {
        {"jpg", "JPEG", "img", {0xFF, 0xD8, 0xFF}, 0, 200 * kMiB},
        {"png", "PNG", "img", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 0, 256 * kMiB},
        {"gif", "GIF", "img", textBytes("GIF8"), 0, 128 * kMiB},
        {"bmp", "BMP", "img", textBytes("BM"), 0, 256 * kMiB},
        {"iso", "HEIC, MP4, MOV, M4A, 3GP, CR3", "av", textBytes("ftyp"), 4, 32 * kGiB},
        {"riff", "WAV, AVI, WebP", "av", textBytes("RIFF"), 0, 4 * kGiB},
        {"pdf", "PDF", "doc", textBytes("%PDF-"), 0, 512 * kMiB},
        {"zip", "ZIP, DOCX, XLSX, PPTX, EPUB", "doc", {0x50, 0x4B, 0x03, 0x04}, 0, 4 * kGiB},
        {"rtf", "RTF", "doc", textBytes("{\\rtf"), 0, 64 * kMiB},
        {"sqlite", "SQLite", "data", sqlite, 0, 16 * kGiB},
        {"7z", "7-Zip", "data", {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, 0, 8 * kGiB},
    };
}

}  // namespace

const std::vector<FileSig>& FileSig::all()
{
    // Built on the first call and kept until the program ends, so pointers from byId() stay valid.
    static const std::vector<FileSig> table = makeTable();
    return table;
}

const FileSig* FileSig::byId(const std::string& id)
{
    for (const auto& sig : all())
        if (sig.id == id)
            return &sig;
    return nullptr;
}

const char* groupTitle(const std::string& group, bool german)
{
    if (group == "img")
        return pickText(german, "Images", "Bilder");
    if (group == "av")
        return pickText(german, "Video and audio", "Video und Audio");
    if (group == "doc")
        return pickText(german, "Documents", "Dokumente");
    // Takes "data" and also any group name not tested above.
    return pickText(german, "Databases and archives", "Datenbanken und Archive");
}

}  // namespace halvora::analysis
