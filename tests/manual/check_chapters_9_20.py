#!/usr/bin/env python3
"""Checks the manual's chapters 9 to 20 against the catalogue's rules.

Usage: check_chapters_9_20.py <chapters-9-20.json> <repository root>

Exits 1 and names every broken rule. The repository root is needed for the
label check: a label that a chapter quotes must still exist in the screens'
sources, so a renamed button shows up here.
"""

import json
import pathlib
import re
import sys
import unicodedata

K = {"t": "text", "h": "heading", "b": "bullets", "f": "figure", "c": "code", "n": "note", "a": "address",
     "T": "table"}

# id, icon, title, subtitle, kinds (one letter per block), figure ids,
# bullet items per list, rows per table, widths per table.
CATALOGUE = [
    ("c9", "square.stack.3d.up.fill", ("The five passes", "Die fünf Durchgänge"),
     ("From fast copying to sector-by-sector reading", "Vom schnellen Kopieren zum Sektor-für-Sektor-Lesen"),
     "tfTt", ["passes"], [], [5], [[0.239, 0.761]]),
    ("c10", "chart.line.uptrend.xyaxis", ("Reading the progress", "Fortschritt lesen"),
     ("Status, data rate, block map and log", "Status, Datenrate, Blockkarte und Protokoll"),
     "hthtfthtfbht", ["rate", "blockmap"], [4], [], []),
    ("c11", "pause.circle.fill", ("Pause, stop, resume", "Pause, Stopp, Fortsetzen"),
     ("Controlling the run and surviving interruptions", "Den Lauf steuern und Unterbrechungen überstehen"),
     "fhtTThttnhttht", ["states"], [], [5, 5], [[0.27, 0.73], [0.259, 0.741]]),
    ("c12", "scope", ("Read ranges and multiple runs", "Lesebereiche und mehrere Läufe"),
     ("Healthy data first, the failing zone last", "Gesunde Daten zuerst, die Fehlerzone zuletzt"),
     "thbhftn", ["ranges"], [4], [], []),
    ("c13", "map.fill", ("The mapfile", "Das Mapfile"),
     ("How the app remembers progress", "Wie sich die App den Stand merkt"),
     "tcTn", [], [], [5], [[0.145, 0.855]]),
    ("c14", "arrow.uturn.forward.circle.fill", ("Using the image afterwards", "Das Abbild weiterverwenden"),
     ("Continue safely on a copy", "Sicher an einer Kopie weiterarbeiten"),
     "tfthtcthbt", ["after"], [3], [], []),
    ("c15", "shield.fill", ("Safety", "Sicherheit"),
     ("What the app guarantees and what it does not", "Was die App garantiert und was nicht"),
     "hbhthb", [], [4, 3], [], []),
    ("c16", "questionmark.circle.fill", ("Troubleshooting and FAQ", "Fehlerbehebung und häufige Fragen"),
     ("Solutions for common problems", "Lösungen für häufige Probleme"),
     "Thttt", [], [], [10], [[0.353, 0.647]]),
    ("c17", "speedometer", ("Test: SMART and benchmark", "Test: SMART und Benchmark"),
     ("Checking drive data, health and speed", "Laufwerksdaten, Gesundheit und Geschwindigkeit prüfen"),
     "tfhtTtnthtbtn", ["test"], [2], [2], [[0.27, 0.73]]),
    ("c18", "lifepreserver", ("Recovery", "Wiederherstellen"),
     ("Finding and rescuing files from an image", "Dateien aus einem Abbild finden und retten"),
     "tfhbhtThbnhtbnthtbnhthbhtT", ["recover"], [3, 4, 3, 2, 3], [6, 5], [[0.259, 0.741], [0.332, 0.668]]),
    ("c19", "arrow.counterclockwise.circle.fill",
     ("Resetting an NVMe: tips by manufacturer", "NVMe zurücksetzen: Tipps je Hersteller"),
     ("After the image: erasing and reviving the drive", "Nach dem Abbild: Laufwerk löschen und neu beleben"),
     "tnhbhTnhTnhtcbhbt", [], [4, 2, 3], [7, 8], [[0.156, 0.259, 0.239, 0.346]] * 2),
    ("c20", "doc.text.fill", ("Legal notices", "Rechtliches"),
     ("Legal notice, privacy, licences and liability", "Impressum, Datenschutz, Lizenzen und Haftung"),
     "ththahththtttththtathtbtttttthtttththchc", [], [4], [], []),
]

# Chapters 1 to 8 live in the main content file; with them the manual holds
# 214 blocks.
FIRST_EIGHT = {"text": 16, "heading": 17, "bullets": 10, "note": 7, "table": 2, "figure": 4, "code": 0,
               "address": 0}
TOTALS = {"text": 80, "heading": 60, "bullets": 25, "note": 18, "table": 12, "figure": 12, "code": 5, "address": 2}

CODE = {
    "c13": ["# Mapfile. Created by Halvora 1.1.0 (ddrescue-compatible)",
            "# current_pos  current_status  current_pass",
            "0x1B8F00000     ?               1",
            "#      pos        size  status",
            "0x00000000  0x1B8E00000  +",
            "0x1B8E00000  0x00200000  *",
            "0x1B9000000  0x35A400000  ?"],
    "c19": ["sudo nvme list",
            "sudo nvme format /dev/nvme0n1 --ses=1      # Nutzerdaten löschen",
            "sudo nvme format /dev/nvme0n1 --ses=2      # Kryptolöschung (wenn unterstützt)",
            "sudo nvme sanitize /dev/nvme0 -a 2         # Blocklöschung (wenn unterstützt)"],
}

# (query, language, chapters found among 9 to 20)
SEARCHES = [
    ("sudo", "en", {"c19"}), ("sudo", "de", {"c19"}),
    ("2048", "en", {"c10"}), ("2048", "de", {"c10"}),
    ("iostat", "en", {"c16"}), ("iostat", "de", {"c16"}),
    ("PSID", "en", {"c19"}), ("PSID", "de", {"c19"}),
    ("Gefunden-", "en", {"c18"}), ("Gefunden-", "de", {"c18"}),
    ("Operation not permitted", "en", {"c16"}), ("Operation not permitted", "de", {"c16"}),
    ("Four-profile test", "en", {"c17"}), ("Vier-Profile-Test", "de", {"c17"}),
    ("four-profile TEST", "en", {"c17"}), ("vier-profile-test", "de", {"c17"}),
]

# Quoted words that are not labels of a screen: a mapfile status in words
# and the kernel's own error text.
NOT_LABELS = {"to trim", "zu trimmen", "Device or resource busy"}

errors = []


def fail(where, what):
    errors.append(f"{where}: {what}")


def strings_of(block):
    """Every bilingual pair of a block, with whether inline Markdown is allowed."""
    kind = next(k for k in block if k != "caption")
    if kind in ("text", "note"):
        return kind, [(block[kind], True)]
    if kind in ("heading", "address"):
        return kind, [(block[kind], False)]
    if kind == "bullets":
        return kind, [(item, True) for item in block[kind]]
    if kind == "figure":
        return kind, [(block["caption"], False)]
    if kind == "table":
        t = block[kind]
        return kind, [(c, False) for c in t["head"]] + [(c, True) for row in t["rows"] for c in row]
    return kind, []


def without_code(s):
    return re.sub(r"`[^`]*`", "", s)


def check_typography(where, lang, s, markdown):
    if not markdown and ("**" in s or "`" in s):
        fail(where, f"markup in a plain-text string: {s!r}")
    if markdown and (s.count("**") % 2 or s.count("`") % 2):
        fail(where, f"unbalanced markup: {s!r}")
    prose = without_code(s)
    if '"' in prose or "'" in prose:
        fail(where, f"ASCII quotation mark or apostrophe: {s!r}")
    if "..." in prose:
        fail(where, f"three dots instead of “…”: {s!r}")
    if re.search(r" - |--| — ", prose):
        fail(where, f"dash other than “ – ”: {s!r}")
    if lang == "en":
        if "„" in prose or prose.count("“") != prose.count("”"):
            fail(where, f"English quotes must be “…”: {s!r}")
    else:
        if "”" in prose or prose.count("„") != prose.count("“"):
            fail(where, f"German quotes must be „…“: {s!r}")


def fold(s):
    s = unicodedata.normalize("NFKD", s)
    return "".join(c for c in s if not unicodedata.combining(c)).casefold()


def search_text(chapter, lang):
    parts = [chapter["title"][lang], chapter["subtitle"][lang]]
    for block in chapter["blocks"]:
        kind, pairs = strings_of(block)
        parts += [p[lang] for p, _ in pairs]
        if kind == "code":
            parts += block["code"]
    return "\n".join(parts).replace("**", "").replace("`", "")


def check_chapter(chapter, entry):
    cid, icon, title, subtitle, kinds, figures, bullets, rows, widths = entry
    where = cid
    if chapter.get("id") != cid:
        fail(where, f"id is {chapter.get('id')!r}")
        return
    if chapter["icon"] != icon:
        fail(where, f"icon {chapter['icon']!r}")
    for key, want in (("title", title), ("subtitle", subtitle)):
        got = (chapter[key]["en"], chapter[key]["de"])
        if got != want:
            fail(where, f"{key} {got!r}")
        for lang in ("en", "de"):
            check_typography(f"{where} {key}", lang, chapter[key][lang], False)
    blocks = chapter["blocks"]
    got_kinds = "".join(next(k for k, v in K.items() if v == next(x for x in b if x != "caption")) for b in blocks)
    if got_kinds != kinds:
        fail(where, f"kinds {got_kinds} instead of {kinds}")
    got_figures = [b["figure"] for b in blocks if "figure" in b]
    if got_figures != figures:
        fail(where, f"figures {got_figures}")
    got_bullets = [len(b["bullets"]) for b in blocks if "bullets" in b]
    if got_bullets != bullets:
        fail(where, f"bullet items {got_bullets}")
    tables = [b["table"] for b in blocks if "table" in b]
    if [len(t["rows"]) for t in tables] != rows:
        fail(where, f"table rows {[len(t['rows']) for t in tables]}")
    if [t["widths"] for t in tables] != widths:
        fail(where, f"table widths {[t['widths'] for t in tables]}")
    for i, t in enumerate(tables):
        if abs(sum(t["widths"]) - 1.0) > 1e-9:
            fail(where, f"table {i + 1}: widths add up to {sum(t['widths'])}")
        if len(t["head"]) != len(t["widths"]) or any(len(r) != len(t["head"]) for r in t["rows"]):
            fail(where, f"table {i + 1}: cells per row differ from the head")
    if cid in CODE and [b["code"] for b in blocks if "code" in b][0] != CODE[cid]:
        fail(where, "code lines differ")
    for n, block in enumerate(blocks, 1):
        if len([k for k in block if k != "caption"]) != 1:
            fail(f"{where} block {n}", "more than one kind")
        kind, pairs = strings_of(block)
        for pair, markdown in pairs:
            if set(pair) != {"en", "de"} or not pair["en"].strip() or not pair["de"].strip():
                fail(f"{where} block {n}", f"needs both languages: {pair!r}")
                continue
            if kind in ("text", "note", "bullets", "address") and pair["en"] == pair["de"]:
                fail(f"{where} block {n}", f"German equals English: {pair['en']!r}")
            for lang in ("en", "de"):
                check_typography(f"{where} block {n} {lang}", lang, pair[lang], markdown)


INFORMAL = re.compile(r"\b(du|dein\w*|dich|dir)\b", re.IGNORECASE)
# "Sie" opening a sentence may mean "they"; inside a sentence it is the
# formal address.
FORMAL = re.compile(r"(?<![.:!?„(]) (Sie|Ihnen|Ihr|Ihre|Ihren|Ihrem|Ihrer|Ihres)\b")


def german_prose(chapter):
    out = []
    for block in chapter["blocks"]:
        kind, pairs = strings_of(block)
        out += [without_code(p["de"]) for p, _ in pairs]
    return "\n".join(out)


def check_voice(chapters):
    for chapter in chapters:
        cid, text = chapter["id"], german_prose(chapter)
        if cid == "c20":
            if INFORMAL.search(text):
                fail(cid, f"informal address in the legal notices: {INFORMAL.search(text).group(0)!r}")
            if not FORMAL.search(text):
                fail(cid, "the legal notices must address the reader with Sie")
        else:
            if FORMAL.search(text):
                fail(cid, f"formal address: …{text[max(0, FORMAL.search(text).start() - 30):][:60]}…")
            if not INFORMAL.search(text):
                fail(cid, "German text never addresses the reader with du")


def check_totals(chapters):
    counts = dict.fromkeys(TOTALS, 0)
    for chapter in chapters:
        for block in chapter["blocks"]:
            counts[next(k for k in block if k != "caption")] += 1
    for kind, total in TOTALS.items():
        if counts[kind] + FIRST_EIGHT[kind] != total:
            fail("totals", f"{kind}: {counts[kind]} in chapters 9 to 20, {total - FIRST_EIGHT[kind]} expected")


def check_search(chapters):
    for query, lang, want in SEARCHES:
        got = {c["id"] for c in chapters if fold(query.strip()) in fold(search_text(c, lang))}
        if got != want:
            fail("search", f"{query!r} ({lang}) finds {sorted(got)} instead of {sorted(want)}")


def source_texts(root):
    texts = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix in (".cpp", ".h") and "manual" not in path.relative_to(root / "src").parts[:1]:
            texts.append(path.read_text(encoding="utf-8"))
    return "\n".join(texts)


def label_fragments(label):
    # "…" stands for a number the screen fills in, as in “No response for …
    # seconds”; digits of an example value are left out the same way.
    return [f.strip() for f in re.split(r"…|\d+(?:[.,]\d+)?", label) if len(f.strip()) >= 2]


def found_as_words(fragment, sources):
    # Whole words only: “Runnin” must not pass because “Running” exists.
    head = r"(?<!\w)" if re.match(r"\w", fragment) else ""
    tail = r"(?!\w)" if re.match(r".*\w$", fragment) else ""
    return re.search(head + re.escape(fragment) + tail, sources) is not None


def check_labels(chapters, root, pending):
    sources = source_texts(root)
    titles = {c["title"][lang] for c in chapters for lang in ("en", "de")}
    missing = set()
    for chapter in chapters:
        if int(chapter["id"][1:]) > 18:
            continue
        for block in chapter["blocks"]:
            for pair, _ in strings_of(block)[1]:
                for lang, pattern in (("en", r"“([^”]+)”"), ("de", r"„([^“]+)“")):
                    for label in re.findall(pattern, without_code(pair[lang])):
                        if label in NOT_LABELS or label in titles:
                            continue
                        if not all(found_as_words(f, sources) for f in label_fragments(label)):
                            missing.add((chapter["id"], label))
    for cid, label in sorted(missing):
        if label not in pending:
            fail(cid, f"quoted label not in the sources: “{label}”")
    return missing


# Labels of the recovery and test screens, which are not built yet: they are
# checked once those screens are in the sources.
PENDING = {
    "Healthy", "Attention", "Critical", "In Ordnung", "Auffällig", "Kritisch", "Read data", "Daten lesen",
    "With administrator rights", "Mit Administratorrechten", "All measurements as a list",
    "Alle Messwerte als Liste", "Choose image …", "Find files",
    "Dateien finden", "Gelöschte Dateien", "Partitionen", "View files",
    "Dateien ansehen", "Deleted only", "Nur gelöschte", "Recover selection", "Auswahl wiederherstellen",
    "Recover all shown", "Alle angezeigten wiederherstellen", "Save as image", "Als Abbild sichern",
    "Mount image (read only)", "Abbild einhängen (nur lesen)", "Open in file manager", "Im Dateimanager öffnen",
    "No supported file system recognised", "Kein unterstütztes Dateisystem erkannt",
}


def main():
    chapters = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    root = pathlib.Path(sys.argv[2])
    if [c.get("id") for c in chapters] != [e[0] for e in CATALOGUE]:
        fail("catalogue", f"ids {[c.get('id') for c in chapters]}")
    else:
        for chapter, entry in zip(chapters, CATALOGUE):
            check_chapter(chapter, entry)
        check_totals(chapters)
        check_search(chapters)
        check_voice(chapters)
        check_labels(chapters, root, PENDING)
    for e in errors:
        print(e)
    print(f"{len(errors)} problem(s) in {len(chapters)} chapters")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
