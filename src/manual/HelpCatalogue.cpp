/*
 * Turns the JSON content into chapters in one language and keeps the embedded set in memory, built
 * once per language. Parsing descends from parseCatalogue through readChapter, readBlock and
 * readPayload to pick, which chooses the language of a single text. The "where" prefix grows on
 * the way down, so a message names the spot, as in "chapter c3, block 4 item 2". A fault travels
 * back up as nullopt or false beside the shared error string, and parseCatalogue then drops the
 * chapters read so far, so a caller gets the whole catalogue or none of it.
 */
#include "manual/HelpCatalogue.h"

#include "manual/ManualResources.h"
#include "ui/LangStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>
#include <optional>

namespace halvora::manual {

namespace {

using Kind = HelpBlock::Kind;

struct KindKey {
    const char* key;
    Kind kind;
};

// Binds each JSON key to its kind. readBlock tries the keys in this order, and a new kind needs an
// entry here as well as a case in readPayload.
constexpr KindKey kKinds[] = {
    {"text", Kind::Text}, {"heading", Kind::Heading}, {"bullets", Kind::Bullets}, {"figure", Kind::Figure},
    {"code", Kind::Code}, {"note", Kind::Note},       {"address", Kind::Address}, {"table", Kind::Table},
};

// Reads one {"en", "de"} pair; both languages must be there, so the two
// builds of a chapter cannot drift apart.
std::optional<QString> pick(const QJsonValue& value, bool german, QString& error, const QString& where)
{
    const QJsonObject pair = value.toObject();
    const QJsonValue en = pair.value(QLatin1String("en"));
    const QJsonValue de = pair.value(QLatin1String("de"));
    // toObject() gives an empty object for any other value, so the lookups above need no check of
    // their own. The size test rejects a third key; an empty string still counts as a text.
    if (!value.isObject() || pair.size() != 2 || !en.isString() || !de.isString()) {
        error = where + QStringLiteral(": expected a text pair {\"en\", \"de\"}");
        return std::nullopt;
    }
    return (german ? de : en).toString();
}

std::optional<QStringList> pickList(const QJsonValue& value, bool german, QString& error, const QString& where)
{
    if (!value.isArray()) {
        error = where + QStringLiteral(": expected a list of text pairs");
        return std::nullopt;
    }
    QStringList out;
    const QJsonArray list = value.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto text = pick(list[i], german, error, where + QStringLiteral(" item %1").arg(i + 1));
        if (!text)
            return std::nullopt;
        out << *text;
    }
    return out;
}

// Fills the block as it goes, so a false return can leave it half filled; readBlock then discards
// it. Missing widths fail at the column count, a missing head fails in pickList, and missing rows
// give a table without rows.
bool readTable(const QJsonValue& value, bool german, HelpBlock& block, QString& error, const QString& where)
{
    const QJsonObject table = value.toObject();
    const QJsonArray widths = table.value(QLatin1String("widths")).toArray();
    for (const QJsonValue& w : widths) {
        if (!w.isDouble() || w.toDouble() <= 0) {
            error = where + QStringLiteral(": table widths must be positive numbers");
            return false;
        }
        block.widths.push_back(w.toDouble());
    }
    const auto head = pickList(table.value(QLatin1String("head")), german, error, where + QStringLiteral(" head"));
    if (!head)
        return false;
    block.head = *head;
    const QJsonArray rows = table.value(QLatin1String("rows")).toArray();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const auto row = pickList(rows[r], german, error, where + QStringLiteral(" row %1").arg(r + 1));
        if (!row)
            return false;
        block.rows.push_back(*row);
    }
    const auto columns = static_cast<qsizetype>(block.widths.size());
    // Rows may be shorter than the widths but not longer: with widths [2, 1], a row of one cell
    // fits and a row of three does not.
    bool fits = columns > 0 && block.head.size() <= columns;
    for (const QStringList& row : block.rows)
        fits = fits && row.size() <= columns;
    if (!fits)
        error = where + QStringLiteral(": a table needs a width for every column");
    return fits;
}

// Takes the whole object besides the value because a figure's caption sits beside its key. A false
// return may come without a message, as for an empty bullets list; readBlock supplies one.
bool readPayload(const QJsonObject& object, Kind kind, const QJsonValue& value, bool german, HelpBlock& block,
                 QString& error, const QString& where)
{
    switch (kind) {
    case Kind::Text:
    case Kind::Heading:
    case Kind::Note:
    case Kind::Address: {
        const auto text = pick(value, german, error, where);
        block.text = text.value_or(QString());
        return text.has_value();
    }
    case Kind::Bullets: {
        const auto items = pickList(value, german, error, where);
        block.items = items.value_or(QStringList());
        return items && !items->isEmpty();
    }
    case Kind::Code:
        for (const QJsonValue& line : value.toArray())
            block.items << line.toString();
        return value.isArray() && !block.items.isEmpty();
    case Kind::Figure: {
        block.figureId = value.toString();
        const auto caption =
            pick(object.value(QLatin1String("caption")), german, error, where + QStringLiteral(" caption"));
        block.text = caption.value_or(QString());
        return caption && !block.figureId.isEmpty();
    }
    case Kind::Table:
        return readTable(value, german, block, error, where);
    }
    return false;
}

std::optional<HelpBlock> readBlock(const QJsonValue& value, bool german, QString& error, const QString& where)
{
    const QJsonObject object = value.toObject();
    for (const KindKey& k : kKinds) {
        const QJsonValue payload = object.value(QLatin1String(k.key));
        if (payload.isUndefined())
            continue;
        // A figure has "caption" as its second key. {"text", "note"} stops here with 2 keys
        // against 1; {"figure", "note"} passes the count but fails in readPayload, where the
        // caption is missing.
        const qsizetype expectedKeys = k.kind == Kind::Figure ? 2 : 1;
        if (object.size() != expectedKeys) {
            error = where + QStringLiteral(": a block holds exactly one kind");
            return std::nullopt;
        }
        HelpBlock block;
        block.kind = k.kind;
        if (!readPayload(object, k.kind, payload, german, block, error, where)) {
            // Keeps a more exact message from pick or readTable. The test relies on the error
            // being empty when the parse begins.
            if (error.isEmpty())
                error = where + QStringLiteral(": the %1 block is malformed").arg(QLatin1String(k.key));
            return std::nullopt;
        }
        return block;
    }
    error = where + QStringLiteral(": unknown block kind");
    return std::nullopt;
}

// The index serves only the messages: a chapter without an id at index 2 is named "chapter 3".
std::optional<HelpChapter> readChapter(const QJsonObject& object, bool german, QString& error, qsizetype index)
{
    HelpChapter chapter;
    chapter.id = object.value(QLatin1String("id")).toString();
    chapter.icon = object.value(QLatin1String("icon")).toString();
    const QString where =
        QStringLiteral("chapter %1").arg(chapter.id.isEmpty() ? QString::number(index + 1) : chapter.id);
    if (chapter.id.isEmpty() || chapter.icon.isEmpty()) {
        error = where + QStringLiteral(": id and icon are required");
        return std::nullopt;
    }
    const auto title = pick(object.value(QLatin1String("title")), german, error, where + QStringLiteral(" title"));
    const auto subtitle =
        pick(object.value(QLatin1String("subtitle")), german, error, where + QStringLiteral(" subtitle"));
    if (!title || !subtitle)
        return std::nullopt;
    chapter.title = *title;
    chapter.subtitle = *subtitle;
    const QJsonArray blocks = object.value(QLatin1String("blocks")).toArray();
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        auto block = readBlock(blocks[b], german, error, where + QStringLiteral(", block %1").arg(b + 1));
        if (!block)
            return std::nullopt;
        chapter.blocks.push_back(std::move(*block));
    }
    return chapter;
}

}  // namespace

CatalogueLoad parseCatalogue(const QByteArray& json, bool german)
{
    CatalogueLoad load;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        load.error = QStringLiteral("at byte %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return load;
    }
    const QJsonArray chapters = doc.object().value(QLatin1String("chapters")).toArray();
    // A root that is no object, a missing key and an empty list all end here, since the Qt
    // conversions turn each into an empty array.
    if (chapters.isEmpty()) {
        load.error = QStringLiteral("no chapters");
        return load;
    }
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        auto chapter = readChapter(chapters[i].toObject(), german, load.error, i);
        if (!chapter) {
            load.chapters.clear();
            return load;
        }
        // Ids must be unique because figureNumbers keys its map by id and shownChapter stops at
        // the first match.
        for (const HelpChapter& earlier : load.chapters) {
            if (earlier.id == chapter->id) {
                load.error = QStringLiteral("chapter %1 appears twice").arg(chapter->id);
                load.chapters.clear();
                return load;
            }
        }
        load.chapters.push_back(std::move(*chapter));
    }
    return load;
}

QByteArray embeddedCatalogueJson()
{
    registerManualResources();
    QFile file(QStringLiteral(":/halvora/manual/chapters.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const std::vector<HelpChapter>& helpChapters(bool german)
{
    // Built once per language: the content never changes while the program runs.
    static std::once_flag onceEn, onceDe;
    static std::vector<HelpChapter> en, de;
    std::vector<HelpChapter>& target = german ? de : en;
    // Each language has its own flag and list, so the first call for one does not build the other.
    // Concurrent first callers wait until the list is filled; after that it is not written again,
    // so returned references stay valid. The error text is dropped here, leaving an empty list.
    std::call_once(german ? onceDe : onceEn,
                   [&] { target = parseCatalogue(embeddedCatalogueJson(), german).chapters; });
    return target;
}

const std::vector<HelpChapter>& helpChapters()
{
    // Asks for the language on each call; a reference taken earlier keeps pointing to the list of
    // the former language.
    return helpChapters(ui::isGerman());
}

}  // namespace halvora::manual
