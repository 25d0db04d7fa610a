/*
 * Puts property children into WordprocessingML order and makes small edits to attributes and child
 * elements. The tables rank element names, and sort_by_schema uses the one it is given to reorder
 * a child list in place. Elements made by child_entry land at the end, so a caller that needs
 * schema order sorts afterwards. The length helpers convert between attribute text and points at
 * 20 twips to the point.
 */
#include "core/document/docx/order.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace kavrin_core::document::docx {

// A name's index is its rank, so an insertion shifts all later ranks. The size must match the
// extern declaration, and too few names would leave empty ones at the end.
const std::array<std::string_view, 40> RPR_ORDER = {
    "rStyle", "rFonts", "b",         "bCs",    "i",     "iCs",     "caps",     "smallCaps", "strike", "dstrike",
    "outline", "shadow", "emboss",   "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color", "spacing",
    "w",      "kern",   "position",  "sz",     "szCs",  "highlight", "u",      "effect",    "bdr",    "shd",
    "fitText", "vertAlign", "rtl",   "cs",     "em",    "lang",    "eastAsianLayout", "specVanish", "oMath", "rPrChange"};

const std::array<std::string_view, 36> PPR_ORDER = {
    "pStyle",    "keepNext",     "keepLines",   "pageBreakBefore", "framePr",      "widowControl",
    "numPr",     "suppressLineNumbers", "pBdr", "shd",             "tabs",         "suppressAutoHyphens",
    "kinsoku",   "wordWrap",     "overflowPunct", "topLinePunct",  "autoSpaceDE",  "autoSpaceDN",
    "bidi",      "adjustRightInd", "snapToGrid", "spacing",        "ind",          "contextualSpacing",
    "mirrorIndents", "suppressOverlap", "jc",   "textDirection",   "textAlignment", "textboxTightWrap",
    "outlineLvl", "divId",       "cnfStyle",    "rPr",             "sectPr",       "pPrChange"};

const std::array<std::string_view, 15> TRPR_ORDER = {
    "cnfStyle", "divId",  "gridBefore", "gridAfter", "wBefore",   "wAfter",    "cantSplit", "trHeight",
    "tblHeader", "tblCellSpacing", "jc", "hidden", "ins", "del", "trPrChange"};

const std::array<std::string_view, 18> TCPR_ORDER = {
    "cnfStyle", "tcW",   "gridSpan", "hMerge",   "vMerge",  "tcBorders", "shd",     "noWrap",   "tcMar",
    "textDirection", "tcFitText", "vAlign", "hideMark", "headers", "cellIns", "cellDel", "cellMerge", "tcPrChange"};

// Header and footer references can repeat; equal ranks keep their document order, though headers
// end up ahead of footers.
const std::array<std::string_view, 22> SECTPR_ORDER = {
    "headerReference", "footerReference", "footnotePr", "endnotePr", "type",      "pgSz",      "pgMar",  "paperSrc",
    "pgBorders",       "lnNumType",       "pgNumType",  "cols",      "formProt",  "vAlign",    "noEndnote", "titlePg",
    "textDirection",   "bidi",            "rtlGutter",  "docGrid",   "printerSettings", "sectPrChange"};

namespace {

std::size_t rank(const Node& node, std::span<const std::string_view> order) {
    const Element* e = node.element();
    if (!e) return order.size();
    auto name = e->local();
    // An unlisted name leaves the iterator at the end, which gives order.size(), the same rank as
    // a text node.
    auto it = std::find(order.begin(), order.end(), name);
    return static_cast<std::size_t>(it - order.begin());
}

}  // namespace

// With PPR_ORDER, the children jc, text, pStyle rank 26, 36, 0 and come out as pStyle, jc, text.
void sort_by_schema(std::vector<Node>& children, std::span<const std::string_view> order) {
    std::size_t last = 0;
    bool sorted = true;
    for (const Node& n : children) {
        std::size_t r = rank(n, order);
        if (r < last) {
            sorted = false;
            break;
        }
        last = r;
    }
    if (sorted) return;
    // Ranks are taken before any node moves, since a moved-from node can't be relied on for its
    // name; the positions then let each node move just once.
    std::vector<std::pair<std::size_t, std::size_t>> keys;  // (rank, position)
    keys.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) keys.emplace_back(rank(children[i], order), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Node> out;
    out.reserve(children.size());
    for (const auto& k : keys) out.push_back(std::move(children[k.second]));
    children = std::move(out);
}

// The reference points into the parent's tree, so use it before adding, removing or sorting
// siblings, which can invalidate it.
Element& child_entry(Element& parent, std::string_view local) {
    if (Element* found = parent.child_mut(local)) return *found;
    parent.push(Element(fmt::format("w:{}", local)));
    return *parent.children.back().element();
}

void remove_children(Element& parent, const std::function<bool(const Element&)>& pick) {
    std::erase_if(parent.children, [&](const Node& n) {
        const Element* e = n.element();
        return e && pick(*e);
    });
}

void remove_named(Element& parent, std::string_view local) {
    remove_children(parent, [&](const Element& e) { return e.is(local); });
}

void remove_attrs(Element& element, std::span<const std::string_view> locals) {
    std::erase_if(element.attrs, [&](const auto& a) {
        return std::find(locals.begin(), locals.end(), xml::local(a.first)) != locals.end();
    });
}

// The span only borrows the list's storage, which lasts until this call returns.
void remove_attrs(Element& element, std::initializer_list<std::string_view> locals) {
    remove_attrs(element, std::span<const std::string_view>(locals.begin(), locals.size()));
}

// One remaining attribute keeps the element: a spacing that has lost its before but still holds a
// lineRule stays.
void prune(Element& parent, std::string_view local) {
    remove_children(parent, [&](const Element& e) { return e.is(local) && e.attrs.empty() && e.children.empty(); });
}

std::optional<float> parse_length(std::string_view text) { return parse_decimal(text); }

std::optional<std::uint8_t> parse_u8(std::string_view text) {
    auto v = parse_unsigned(text, 255);
    if (!v) return std::nullopt;
    return static_cast<std::uint8_t>(*v);
}

std::optional<float> twips(const Element& element, std::string_view local) {
    auto value = element.attr(local);
    if (!value) return std::nullopt;
    auto v = parse_length(*value);
    if (!v) return std::nullopt;
    return *v / 20.0f;
}

std::int64_t to_twips(float points) {
    double v = static_cast<double>(points) * 20.0;
    // NaN would fail both range checks below and reach the integer cast, which is undefined for
    // it.
    if (std::isnan(v)) return 0;
    v = std::round(v);  // halves away from zero
    // The bound is 2^63, because the largest int64 has no exact double; casting a value at or past
    // it would be undefined.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

void set_twips(Element& element, std::string_view local, float points) {
    if (auto old = element.attr(local)) {
        if (auto v = parse_length(*old); v && std::fabs(std::fabs(*v) / 20.0f - points) < 0.01f) return;
    }
    element.set_attr(fmt::format("w:{}", local), fmt::format("{}", to_twips(points)));
}

std::vector<float> grid_widths(const Element& grid) {
    std::vector<float> out;
    for (const Element& col : grid.elements()) {
        if (!col.is("gridCol")) continue;
        // A bad width still takes its slot, so indexes keep matching columns: widths 1440,
        // missing, 720 give 72, 0, 36.
        out.push_back(twips(col, "w").value_or(0.0f));
    }
    return out;
}

}  // namespace kavrin_core::document::docx
