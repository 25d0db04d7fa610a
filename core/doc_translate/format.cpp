/*
 * Decides a document's family from its file extension and lists the parts of a package that hold
 * text, each with the locator and vocabulary for scanning it. For the OOXML families the plan
 * starts at the main part and follows relationships to the others; for OpenDocument the part names
 * are fixed. The order of the plan matters, because paragraphs are numbered in it: changing it
 * changes the segment ids.
 */
#include "core/doc_translate/format.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/translate/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::doc_translate::format {

using locate::LocatorSpec;
using locate::Section;
using xml::ElementName;
using xml::Ns;

namespace {

struct ExtensionEntry {
    std::string_view extension;
    DocFormat format;
};

// Extensions must be written in lower case, because from_extension lowers its input before
// comparing. The array size must equal the number of rows: missing rows would leave blank entries
// that match an empty extension.
constexpr std::array<ExtensionEntry, 20> EXTENSIONS{{
    {"docx", DocFormat::Word}, {"docm", DocFormat::Word}, {"dotx", DocFormat::Word}, {"dotm", DocFormat::Word},
    {"pptx", DocFormat::Presentation}, {"pptm", DocFormat::Presentation}, {"potx", DocFormat::Presentation},
    {"potm", DocFormat::Presentation}, {"ppsx", DocFormat::Presentation}, {"ppsm", DocFormat::Presentation},
    {"xlsx", DocFormat::Spreadsheet}, {"xlsm", DocFormat::Spreadsheet}, {"xltx", DocFormat::Spreadsheet},
    {"xltm", DocFormat::Spreadsheet}, {"odt", DocFormat::OpenDocument}, {"odp", DocFormat::OpenDocument},
    {"ods", DocFormat::OpenDocument}, {"ott", DocFormat::OpenDocument}, {"otp", DocFormat::OpenDocument},
    {"ots", DocFormat::OpenDocument},
}};

Result<std::vector<PartPlan>> word_plan(package::Package& package) {
    std::string main = KV_TRY(main_part(package));
    auto rels = KV_TRY(package.relationships(main));
    std::vector<PartPlan> plans;
    // The body comes first, so its paragraphs get the lowest ids.
    plans.push_back({main, LocatorSpec::fixed(Section::body()), &scan::WORD_VOCABULARY});
    // Numbers are positions in the sorted target list, not file numbers: header2.xml and
    // header10.xml alone become headers 1 and 2. The count restarts for the footers.
    uint64_t n = 0;
    for (auto& t : targets_of(rels, "header"))
        plans.push_back({t, LocatorSpec::fixed(Section::header(++n)), &scan::WORD_VOCABULARY});
    n = 0;
    for (auto& t : targets_of(rels, "footer"))
        plans.push_back({t, LocatorSpec::fixed(Section::footer(++n)), &scan::WORD_VOCABULARY});
    for (auto& t : targets_of(rels, "footnotes"))
        plans.push_back({t, LocatorSpec::fixed(Section::footnotes()), &scan::WORD_VOCABULARY});
    for (auto& t : targets_of(rels, "endnotes"))
        plans.push_back({t, LocatorSpec::fixed(Section::endnotes()), &scan::WORD_VOCABULARY});
    for (auto& t : targets_of(rels, "comments"))
        plans.push_back({t, LocatorSpec::fixed(Section::comments()), &scan::WORD_VOCABULARY});
    return plans;
}

Result<std::vector<PartPlan>> presentation_plan(package::Package& package) {
    std::string main = KV_TRY(main_part(package));
    auto rels = KV_TRY(package.relationships(main));
    // Relationship id to slide part, used to resolve the ids in the main part's slide list.
    std::map<std::string, std::string, std::less<>> slide_ids;
    for (const auto& r : rels)
        if (r.kind == "slide") slide_ids[r.id] = r.target;

    std::vector<std::string> slides;
    auto bytes = KV_TRY(package.read(main));
    if (bytes) {
        // A sldId element also has a plain id attribute; the namespace selects the one that names
        // a relationship.
        static constexpr std::array<ElementName, 1> ID{{{Ns::Relationships, "id"}}};
        // The rows follow the order of the slide list, which can differ from the file numbers: if
        // slide3.xml is listed first, it becomes slide 1.
        auto rows = KV_TRY(scan::attribute_rows(*bytes, {Ns::Presentation, "sldId"}, ID));
        for (const auto& row : rows) {
            if (!row[0]) continue;
            if (auto it = slide_ids.find(*row[0]); it != slide_ids.end()) slides.push_back(it->second);
        }
    }
    // When the list yields no slide, the order falls back to the numbers in the part names.
    if (slides.empty()) slides = targets_of(rels, "slide");

    std::vector<PartPlan> plans;
    uint64_t n = 0;
    for (const std::string& slide : slides) {
        ++n;
        auto slide_rels = KV_TRY(package.relationships(slide));
        plans.push_back({slide, LocatorSpec::fixed(Section::slide(n), true), &scan::DRAWING_VOCABULARY});
        // Notes follow directly after their slide and share its number.
        for (auto& t : targets_of(slide_rels, "notesSlide"))
            plans.push_back({t, LocatorSpec::fixed(Section::notes(n), true), &scan::DRAWING_VOCABULARY});
    }
    return plans;
}

Result<std::vector<PartPlan>> spreadsheet_plan(package::Package& package) {
    std::string main = KV_TRY(main_part(package));
    auto rels = KV_TRY(package.relationships(main));
    auto workbook = KV_TRY(package.read(main));
    static constexpr std::array<ElementName, 2> SHEET_ATTRIBUTES{{{Ns::None, "name"}, {Ns::Relationships, "id"}}};
    auto rows = KV_TRY(scan::attribute_rows(workbook ? std::string_view(*workbook) : std::string_view{},
                                            {Ns::Sheet, "sheet"}, SHEET_ATTRIBUTES));
    std::vector<std::pair<std::string, std::string>> sheets;  // name, part
    for (auto& row : rows) {
        if (!row[0] || !row[1]) continue;
        // The relationship must also be of kind worksheet, so a sheet entry of another kind, such
        // as a chart sheet, is left out.
        auto rel = std::find_if(rels.begin(), rels.end(),
                                [&](const package::Relationship& r) { return r.id == *row[1] && r.kind == "worksheet"; });
        if (rel != rels.end()) sheets.emplace_back(std::move(*row[0]), rel->target);
    }

    locate::SharedStringCells cells;
    for (const auto& [name, part] : sheets) {
        auto bytes = KV_TRY(package.read(part));
        if (!bytes) continue;
        auto found = KV_TRY(shared_string_cells(*bytes));
        // try_emplace keeps the first cell found for a string: if string 5 is shown in B2 of the
        // first sheet and A1 of the second, it stays with B2 of the first.
        for (auto& [index, reference] : found) cells.try_emplace(index, name, std::move(reference));
    }

    std::vector<PartPlan> plans;
    // A shared string is one paragraph however many cells show it, so the table is planned by
    // itself, with the cells found above as locations.
    for (auto& t : targets_of(rels, "sharedStrings"))
        plans.push_back({t, LocatorSpec::shared_strings(cells), &scan::SHEET_VOCABULARY});
    for (auto& [name, part] : sheets)
        plans.push_back({part, LocatorSpec::worksheet(name), &scan::SHEET_VOCABULARY});
    return plans;
}

}  // namespace

std::optional<DocFormat> from_extension(std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& e : EXTENSIONS)
        if (e.extension == lower) return e.format;
    return std::nullopt;
}

std::optional<std::string> extension_of(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    auto dot = name.rfind('.');
    // A name that merely starts with a dot, such as ".docx", has no extension, while "name." has
    // an empty one.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::optional<DocFormat> from_path(const std::filesystem::path& path) {
    auto extension = extension_of(path);
    // A path may hold arbitrary bytes; an extension that is not UTF-8 is treated as unknown.
    if (!extension || !utf8::valid(*extension)) return std::nullopt;
    return from_extension(*extension);
}

Result<std::string> main_part(package::Package& package) {
    auto rels = KV_TRY(package.relationships(""));
    for (auto& r : rels)
        if (r.kind == "officeDocument") return std::move(r.target);
    return fail(CoreError::conversion("document package has no main part"));
}

// The digits just before the extension: "slide12.xml" gives 12. Without digits, or if they cannot
// be parsed, the result is 0.
uint64_t part_number(std::string_view part) {
    auto dot = part.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? part : part.substr(0, dot);
    size_t digits = stem.size();
    while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
    return locate::parse_unsigned(stem.substr(digits)).value_or(0);
}

std::vector<std::string> targets_of(const std::vector<package::Relationship>& relationships, std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& r : relationships)
        if (r.kind == kind) out.push_back(r.target);
    // Sorting by number first puts slide2.xml before slide10.xml, which plain text order would
    // reverse. Names break ties, so the order is fixed.
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        const uint64_t na = part_number(a);
        const uint64_t nb = part_number(b);
        return na != nb ? na < nb : a < b;
    });
    // unique removes neighbouring duplicates only, so it depends on the sort above.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Pairs each shared string index in a worksheet with the reference of the cell that shows it, in
// document order. A string used by several cells appears several times; spreadsheet_plan keeps the
// first.
Result<std::vector<std::pair<uint64_t, std::string>>> shared_string_cells(std::string_view worksheet) {
    std::vector<std::pair<uint64_t, std::string>> out;
    locate::CellCursor cursor;
    std::optional<std::string> current;
    bool in_value = false;
    KV_CHECK(scan::visit(worksheet, [&](const scan::Visit& v) {
        if (v.element) {
            if (auto reference = cursor.enter(*v.element)) {
                auto type = v.element->attr({Ns::None, "t"});
                // Type "s" marks a cell whose value is an index into the shared strings. Any other
                // cell clears the state, so its number is not mistaken for an index.
                current = type && *type == "s" ? std::optional<std::string>(std::move(*reference)) : std::nullopt;
            }
            // Set anew at every element, so text counts only when the last element entered was a
            // value inside such a cell.
            in_value = v.element->name() == ElementName{Ns::Sheet, "v"} && current.has_value();
            return;
        }
        if (!in_value || !current) return;
        auto index = locate::parse_unsigned(translate::unicode::trim_white_space(v.text));
        // Text 5 in cell B2 gives the pair 5 and "B2"; text that is not a number is passed over.
        if (index) out.emplace_back(*index, *current);
    }));
    return out;
}

Result<std::vector<PartPlan>> plan(package::Package& package, DocFormat format) {
    switch (format) {
        case DocFormat::Word: return word_plan(package);
        case DocFormat::Presentation: return presentation_plan(package);
        case DocFormat::Spreadsheet: return spreadsheet_plan(package);
        case DocFormat::OpenDocument:
            // Both names are listed without looking in the package; analyze skips one that is not
            // there.
            return std::vector<PartPlan>{
                {"content.xml", LocatorSpec::odf_content(), &scan::ODF_VOCABULARY},
                {"styles.xml", LocatorSpec::odf_styles(), &scan::ODF_VOCABULARY},
            };
    }
    // Reached only for a value outside the enumeration, which gets an empty plan.
    return std::vector<PartPlan>{};
}

}  // namespace kavrin_core::doc_translate::format
