// Where a segment of an office document lies: its document section (main
// text, a header, a slide, a sheet ...) and its place inside it (a table cell,
// a spreadsheet cell). Locators follow the elements of a part while it is
// scanned and answer, at the start of each paragraph, where it lies; no
// answer means the paragraph is not offered for translation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/doc_translate/xml/element.h"
#include "core/doc_translate/xml/ns.h"

namespace kavrin_core::doc_translate::locate {

enum class SectionKind : uint8_t {
    Body,           // main text
    Header,         // header `number`
    Footer,         // footer `number`
    Footnotes,
    Endnotes,
    Comments,
    Slide,          // slide `number`
    Notes,          // speaker notes of slide `number`
    Sheet,          // the worksheet called `name`
    SharedStrings,  // shared strings no cell uses
};

struct Section {
    SectionKind kind = SectionKind::Body;
    uint64_t number = 0;  // Header, Footer, Slide, Notes
    std::string name;     // Sheet

    static Section body() { return {}; }
    static Section header(uint64_t n) { return {SectionKind::Header, n, {}}; }
    static Section footer(uint64_t n) { return {SectionKind::Footer, n, {}}; }
    static Section footnotes() { return {SectionKind::Footnotes, 0, {}}; }
    static Section endnotes() { return {SectionKind::Endnotes, 0, {}}; }
    static Section comments() { return {SectionKind::Comments, 0, {}}; }
    static Section slide(uint64_t n) { return {SectionKind::Slide, n, {}}; }
    static Section notes(uint64_t n) { return {SectionKind::Notes, n, {}}; }
    static Section sheet(std::string name) { return {SectionKind::Sheet, 0, std::move(name)}; }
    static Section shared_strings() { return {SectionKind::SharedStrings, 0, {}}; }

    bool operator==(const Section&) const = default;
};

struct SectionHash {
    size_t operator()(const Section& s) const;
};

// Counted from 1: the table among all tables of the part (nested ones
// included), the row (repeats counted) and the cell in the row.
struct TableCell {
    uint64_t table = 0;
    uint64_t row = 0;
    uint64_t cell = 0;
    bool operator==(const TableCell&) const = default;
};

enum class PlaceKind : uint8_t { Text, TableCell, Cell, SharedString };

struct Place {
    PlaceKind kind = PlaceKind::Text;
    TableCell table_cell;   // TableCell
    std::string reference;  // Cell: "B7"
    uint64_t index = 0;     // SharedString: 0-based

    static Place text() { return {}; }
    static Place in_table(TableCell c) { return {PlaceKind::TableCell, c, {}, 0}; }
    static Place cell(std::string ref) { return {PlaceKind::Cell, {}, std::move(ref), 0}; }
    static Place shared_string(uint64_t i) { return {PlaceKind::SharedString, {}, {}, i}; }

    bool operator==(const Place&) const = default;
};

struct Location {
    Place place;
    Section section;
    bool operator==(const Location&) const = default;
};

// Shared-string index -> (sheet name, cell reference) of the first cell using it.
using SharedStringCells = std::map<uint64_t, std::pair<std::string, std::string>>;

class Locator;

// Which locator a part gets.
struct LocatorSpec {
    enum class Kind : uint8_t { Fixed, SharedStrings, Worksheet, OdfContent, OdfStyles };
    Kind kind = Kind::Fixed;
    Section section;              // Fixed
    bool drawing_tables = false;  // Fixed: DrawingML tables instead of WordprocessingML ones
    SharedStringCells cells;      // SharedStrings
    std::string sheet;            // Worksheet

    static LocatorSpec fixed(Section s, bool drawing_tables = false) {
        LocatorSpec spec;
        spec.section = std::move(s);
        spec.drawing_tables = drawing_tables;
        return spec;
    }
    static LocatorSpec shared_strings(SharedStringCells cells) {
        LocatorSpec spec;
        spec.kind = Kind::SharedStrings;
        spec.cells = std::move(cells);
        return spec;
    }
    static LocatorSpec worksheet(std::string sheet) {
        LocatorSpec spec;
        spec.kind = Kind::Worksheet;
        spec.sheet = std::move(sheet);
        return spec;
    }
    static LocatorSpec odf_content() {
        LocatorSpec spec;
        spec.kind = Kind::OdfContent;
        return spec;
    }
    static LocatorSpec odf_styles() {
        LocatorSpec spec;
        spec.kind = Kind::OdfStyles;
        return spec;
    }

    // The locator of this kind in its starting state; it borrows this LocatorSpec.
    std::unique_ptr<Locator> build() const;
};

// Told about every element the scanner does not skip; asked at the start of
// every paragraph.
class Locator {
public:
    virtual ~Locator() = default;
    virtual void enter(const xml::Element& element) = 0;
    virtual void leave(const xml::ElementName& name) = 0;
    virtual std::optional<Location> locate() const = 0;
};

// A locator in its starting state; it borrows `spec`.
std::unique_ptr<Locator> build(const LocatorSpec& spec);

// The element names of one table vocabulary.
struct TableSyntax {
    xml::ElementName table;
    xml::ElementName row;
    std::optional<xml::ElementName> rows_repeated;
    std::optional<xml::ElementName> columns_repeated;
    std::span<const xml::ElementName> cells;
};

const TableSyntax& word_tables();
const TableSyntax& drawing_tables();
const TableSyntax& odf_tables();

struct TableState {
    uint64_t table = 0;
    uint64_t row = 0;
    uint64_t rows_used = 0;
    uint64_t cell = 0;
    uint64_t cells_used = 0;
};

// Counts tables, rows and cells; every counter saturates instead of wrapping.
class TableTracker {
public:
    explicit TableTracker(const TableSyntax& syntax) : syntax_(&syntax) {}

    void enter(const xml::Element& element);
    // Pops the innermost table when `name` is the table element.
    void leave(const xml::ElementName& name);
    // The repeat count an element stands for: 1 without the attribute or
    // with a value that is not an unsigned number ("+" allowed); "0" gives 0.
    static uint64_t repeat(const xml::Element& element, const std::optional<xml::ElementName>& attribute);

    // The cell the innermost table is in, when a row and a cell have started.
    std::optional<TableCell> current() const;
    const TableSyntax& syntax() const { return *syntax_; }
    size_t depth() const { return tables_.size(); }

private:
    const TableSyntax* syntax_;
    std::vector<TableState> tables_;
    uint64_t count_ = 0;
};

// Row and column of SpreadsheetML cells.
class CellCursor {
public:
    // For a `c` element, its reference; rows move the cursor.
    std::optional<std::string> enter(const xml::Element& element);
    uint64_t row() const { return row_; }
    uint64_t column() const { return column_; }

private:
    uint64_t row_ = 0;
    uint64_t column_ = 0;
};

// "A1"-style reference; column 0 gives the row alone.
std::string cell_reference(uint64_t column, uint64_t row);

// An unsigned decimal number with an optional leading "+"; none for an empty
// text, other characters or a value over 64 bits.
std::optional<uint64_t> parse_unsigned(std::string_view text);

// a + b, or the largest value instead of wrapping.
inline uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace kavrin_core::doc_translate::locate
