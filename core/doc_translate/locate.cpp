/*
 * Follows the elements of an office XML part and turns the current position into a section and a
 * place. A LocatorSpec selects one of five locators through build. The scanner then calls enter
 * and leave in document order, and locate only reads the state these have built up. Table
 * positions come from TableTracker, worksheet cells from CellCursor, and the remaining counters
 * sit in the locators themselves. Counters start at zero and move on enter, so a zero means that
 * nothing of that sort has started yet.
 */
#include "core/doc_translate/locate.h"

#include <array>

namespace kavrin_core::doc_translate::locate {

using xml::ElementName;
using xml::Ns;

namespace {

// The spans in TableSyntax point into these arrays, so they need static storage.
constexpr std::array<ElementName, 1> WORD_CELLS{{{Ns::Word, "tc"}}};
constexpr std::array<ElementName, 1> DRAWING_CELLS{{{Ns::Drawing, "tc"}}};
// Covered cells are the ones hidden under a merged cell. They still take up a column, so leaving
// them out would number the cells after a merge too low.
constexpr std::array<ElementName, 2> ODF_CELLS{{{Ns::Table, "table-cell"}, {Ns::Table, "covered-table-cell"}}};

constexpr ElementName SHEET_ROW{Ns::Sheet, "row"};
constexpr ElementName SHEET_CELL{Ns::Sheet, "c"};
constexpr ElementName SHEET_SI{Ns::Sheet, "si"};
// An unprefixed attribute does not take the default namespace, so it is looked up with no
// namespace although its element is in the Sheet one.
constexpr ElementName UNPREFIXED_R{Ns::None, "r"};

// Keeps one section for the whole part and lets only the table cell vary. It has an answer for
// every paragraph, inside a table or not.
class FixedLocator final : public Locator {
public:
    FixedLocator(const TableSyntax& syntax, Section section) : tables_(syntax), section_(std::move(section)) {}
    void enter(const xml::Element& element) override { tables_.enter(element); }
    void leave(const ElementName& name) override { tables_.leave(name); }
    std::optional<Location> locate() const override {
        auto cell = tables_.current();
        return Location{cell ? Place::in_table(*cell) : Place::text(), section_};
    }

private:
    TableTracker tables_;
    Section section_;
};

// Numbers the string items by counting their start elements, since their index is implied by their
// order. A string that some cell uses is reported at that cell, any other by its index.
class SharedStringsLocator final : public Locator {
public:
    explicit SharedStringsLocator(const SharedStringCells& cells) : cells_(cells) {}
    void enter(const xml::Element& element) override {
        if (element.name() == SHEET_SI) count_ = saturating_add(count_, 1);
    }
    void leave(const ElementName&) override {}
    std::optional<Location> locate() const override {
        if (count_ == 0) return std::nullopt;
        // The first item raises the count to 1 and has index 0.
        const uint64_t index = count_ - 1;
        if (auto it = cells_.find(index); it != cells_.end()) {
            return Location{Place::cell(it->second.second), Section::sheet(it->second.first)};
        }
        return Location{Place::shared_string(index), Section::shared_strings()};
    }

private:
    // A reference into the LocatorSpec, which must outlive this locator.
    const SharedStringCells& cells_;
    uint64_t count_ = 0;
};

// Answers only between the start and the end of a cell element; elsewhere in the sheet there is no
// location.
class WorksheetLocator final : public Locator {
public:
    explicit WorksheetLocator(const std::string& sheet) : sheet_(sheet) {}
    void enter(const xml::Element& element) override {
        // The cursor returns nothing for rows and for elements inside the cell, so those leave the
        // current reference alone.
        if (auto reference = cursor_.enter(element)) current_ = std::move(reference);
    }
    void leave(const ElementName& name) override {
        if (name == SHEET_CELL) current_.reset();
    }
    std::optional<Location> locate() const override {
        if (!current_) return std::nullopt;
        return Location{Place::cell(*current_), Section::sheet(sheet_)};
    }

private:
    const std::string& sheet_;
    std::optional<std::string> current_;
    CellCursor cursor_;
};

enum class OdfMode : uint8_t { Text, Spreadsheet, Presentation };

// Handles the three kinds of OpenDocument content with one state machine. The body element sets
// the mode, and the mode decides how the same table and page counters are read.
class OdfContentLocator final : public Locator {
public:
    OdfContentLocator() : tables_(odf_tables()) {}

    void enter(const xml::Element& element) override {
        // The tracker goes first because the depth test below relies on the new table being
        // counted already.
        tables_.enter(element);
        const ElementName& name = element.name();
        if (name == ElementName{Ns::Office, "text"}) {
            mode_ = OdfMode::Text;
        } else if (name == ElementName{Ns::Office, "spreadsheet"}) {
            mode_ = OdfMode::Spreadsheet;
        } else if (name == ElementName{Ns::Office, "presentation"}) {
            mode_ = OdfMode::Presentation;
        } else if (name == ElementName{Ns::Draw, "page"}) {
            pages_ = saturating_add(pages_, 1);
        } else if (name == ElementName{Ns::OdfPresentation, "notes"}) {
            notes_ = saturating_add(notes_, 1);
        } else if (name == tables_.syntax().table) {
            // Only an outermost table names the sheet; a table nested in a cell must not replace
            // that name.
            if (tables_.depth() == 1) sheet_ = element.attr({Ns::Table, "name"});
        } else if (name.any(tables_.syntax().cells)) {
            // One entry for each open cell, pushed here and popped in leave, so that after a
            // nested cell ends the flag of the enclosing cell applies again.
            formulas_.push_back(element.has_attr({Ns::Table, "formula"}));
        }
    }

    void leave(const ElementName& name) override {
        tables_.leave(name);
        if (name == ElementName{Ns::OdfPresentation, "notes"}) {
            if (notes_ > 0) --notes_;
        } else if (name.any(tables_.syntax().cells)) {
            if (!formulas_.empty()) formulas_.pop_back();
        }
    }

    std::optional<Location> locate() const override {
        auto cell = tables_.current();
        switch (mode_) {
            case OdfMode::Text: return Location{cell ? Place::in_table(*cell) : Place::text(), Section::body()};
            case OdfMode::Spreadsheet:
                // Paragraphs in a formula cell hold its computed result, so they get no location;
                // neither does text outside any cell.
                if ((!formulas_.empty() && formulas_.back()) || !cell) return std::nullopt;
                return Location{Place::cell(cell_reference(cell->cell, cell->row)), Section::sheet(sheet_.value_or(""))};
            case OdfMode::Presentation:
                return Location{cell ? Place::in_table(*cell) : Place::text(),
                                notes_ > 0 ? Section::notes(pages_) : Section::slide(pages_)};
        }
        return std::nullopt;
    }

private:
    TableTracker tables_;
    std::vector<bool> formulas_;
    std::optional<std::string> sheet_;
    uint64_t pages_ = 0;
    uint64_t notes_ = 0;
    OdfMode mode_ = OdfMode::Text;
};

// Offers only the header and footer text of master pages, numbered by the master page it belongs
// to. Left and first-page variants share the number of the ordinary header or footer.
class OdfStylesLocator final : public Locator {
public:
    void enter(const xml::Element& element) override {
        const ElementName& name = element.name();
        if (name == ElementName{Ns::Style, "master-page"}) {
            pages_ = saturating_add(pages_, 1);
        } else if (name.any(HEADERS)) {
            stack_.push_back(Section::header(pages_));
        } else if (name.any(FOOTERS)) {
            stack_.push_back(Section::footer(pages_));
        }
    }
    void leave(const ElementName& name) override {
        if ((name.any(HEADERS) || name.any(FOOTERS)) && !stack_.empty()) stack_.pop_back();
    }
    std::optional<Location> locate() const override {
        // Everything outside a header or footer, such as the style definitions, is left out.
        if (stack_.empty()) return std::nullopt;
        return Location{Place::text(), stack_.back()};
    }

private:
    static constexpr std::array<ElementName, 3> HEADERS{
        {{Ns::Style, "header"}, {Ns::Style, "header-left"}, {Ns::Style, "header-first"}}};
    static constexpr std::array<ElementName, 3> FOOTERS{
        {{Ns::Style, "footer"}, {Ns::Style, "footer-left"}, {Ns::Style, "footer-first"}}};
    std::vector<Section> stack_;
    uint64_t pages_ = 0;
};

// Bijective base-26 column name ("A" 1, "Z" 26, "AA" 27), either case;
// saturates for absurdly long names.
uint64_t column_number(std::string_view letters) {
    // The caller passes ASCII letters only, and setting bit 0x20 turns them into lower case. "AB"
    // gives 1, then 1 * 26 + 2 = 28.
    uint64_t n = 0;
    for (char c : letters) {
        const uint64_t digit = static_cast<uint64_t>((c | 0x20) - 'a' + 1);
        // The test runs before the multiplication, so the product cannot wrap; once at the
        // maximum, the value stays there.
        n = n > (UINT64_MAX - digit) / 26 ? UINT64_MAX : n * 26 + digit;
    }
    return n;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Mixes in all three fields that equality compares, so equal sections hash alike.
size_t SectionHash::operator()(const Section& s) const {
    size_t h = std::hash<uint64_t>{}(s.number) * 31 + static_cast<size_t>(s.kind);
    return h ^ (std::hash<std::string>{}(s.name) << 1);
}

// A function-local static, because TableTracker keeps a pointer to the syntax instead of a copy.
const TableSyntax& word_tables() {
    static const TableSyntax syntax{{Ns::Word, "tbl"}, {Ns::Word, "tr"}, std::nullopt, std::nullopt, WORD_CELLS};
    return syntax;
}

const TableSyntax& drawing_tables() {
    static const TableSyntax syntax{
        {Ns::Drawing, "tbl"}, {Ns::Drawing, "tr"}, std::nullopt, std::nullopt, DRAWING_CELLS};
    return syntax;
}

const TableSyntax& odf_tables() {
    static const TableSyntax syntax{{Ns::Table, "table"}, {Ns::Table, "table-row"},
                                    ElementName{Ns::Table, "number-rows-repeated"},
                                    ElementName{Ns::Table, "number-columns-repeated"}, ODF_CELLS};
    return syntax;
}

std::optional<uint64_t> parse_unsigned(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Checks for overflow before multiplying, so n * 10 + digit always fits in 64 bits.
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

uint64_t TableTracker::repeat(const xml::Element& element, const std::optional<ElementName>& attribute) {
    if (!attribute) return 1;
    auto value = element.attr(*attribute);
    if (!value) return 1;
    return parse_unsigned(*value).value_or(1);
}

void TableTracker::enter(const xml::Element& element) {
    const ElementName& name = element.name();
    if (name == syntax_->table) {
        // The count is never lowered when a table ends, so each table of the part keeps its own
        // number, nested or not.
        count_ = saturating_add(count_, 1);
        tables_.push_back(TableState{count_, 0, 0, 0, 0});
    } else if (tables_.empty()) {
        return;
    } else if (name == syntax_->row) {
        const uint64_t r = repeat(element, syntax_->rows_repeated);
        TableState& t = tables_.back();
        // A repeated row is reported by its first position, and the next one follows the whole
        // run. If the first row repeats 3 times, it is row 1 and the next is row 4.
        t.row = saturating_add(t.rows_used, 1);
        t.rows_used = saturating_add(t.rows_used, r);
        // Cell numbers start again in every row.
        t.cell = 0;
        t.cells_used = 0;
    } else if (name.any(syntax_->cells)) {
        const uint64_t c = repeat(element, syntax_->columns_repeated);
        TableState& t = tables_.back();
        t.cell = saturating_add(t.cells_used, 1);
        t.cells_used = saturating_add(t.cells_used, c);
    }
}

void TableTracker::leave(const ElementName& name) {
    // The enclosing table becomes current again with its row and cell unchanged.
    if (name == syntax_->table && !tables_.empty()) tables_.pop_back();
}

std::optional<TableCell> TableTracker::current() const {
    if (tables_.empty()) return std::nullopt;
    const TableState& t = tables_.back();
    // A table whose first row or cell has not started has no position. Leaving a cell does not
    // clear it; it stays current until another cell or row starts or the table ends.
    if (t.row == 0 || t.cell == 0) return std::nullopt;
    return TableCell{t.table, t.row, t.cell};
}

std::optional<std::string> CellCursor::enter(const xml::Element& element) {
    const ElementName& name = element.name();
    if (name == SHEET_ROW) {
        auto r = element.attr(UNPREFIXED_R);
        std::optional<uint64_t> n = r ? parse_unsigned(*r) : std::nullopt;
        // The row number is optional in the file; a row without a readable one follows the
        // previous row.
        row_ = n ? *n : saturating_add(row_, 1);
        column_ = 0;
        return std::nullopt;
    }
    if (name != SHEET_CELL) return std::nullopt;
    if (auto r = element.attr(UNPREFIXED_R)) {
        size_t letters = 0;
        while (letters < r->size() && ascii_letter((*r)[letters])) ++letters;
        // A written reference also moves the column, so that a following cell without one is
        // counted from here: after "C5" comes D5.
        column_ = letters > 0 ? column_number(std::string_view(*r).substr(0, letters)) : saturating_add(column_, 1);
        return r;
    }
    column_ = saturating_add(column_, 1);
    return cell_reference(column_, row_);
}

std::string cell_reference(uint64_t column, uint64_t row) {
    std::string letters;
    while (column > 0) {
        const uint64_t c = column - 1;
        // Letters come out last first, hence the insertion at the front. Column 28 gives "B" and
        // leaves 1, which gives "A", so the result is "AB".
        letters.insert(letters.begin(), static_cast<char>('A' + c % 26));
        column = c / 26;
    }
    return letters + std::to_string(row);
}

std::unique_ptr<Locator> build(const LocatorSpec& spec) {
    switch (spec.kind) {
        case LocatorSpec::Kind::Fixed:
            return std::make_unique<FixedLocator>(spec.drawing_tables ? drawing_tables() : word_tables(), spec.section);
        case LocatorSpec::Kind::SharedStrings: return std::make_unique<SharedStringsLocator>(spec.cells);
        case LocatorSpec::Kind::Worksheet: return std::make_unique<WorksheetLocator>(spec.sheet);
        case LocatorSpec::Kind::OdfContent: return std::make_unique<OdfContentLocator>();
        case LocatorSpec::Kind::OdfStyles: return std::make_unique<OdfStylesLocator>();
    }
    // Reached only if the kind holds a value that is none of the enumerators.
    return std::make_unique<OdfStylesLocator>();
}

// The qualification is needed: a plain build would find this member itself, which takes no
// argument.
std::unique_ptr<Locator> LocatorSpec::build() const { return locate::build(*this); }

}  // namespace kavrin_core::doc_translate::locate
