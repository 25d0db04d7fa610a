/*
 * Turns the formatted spans of a paragraph into text with numbered tags, and turns translated
 * tokens back into edits of the XML part. ItemsBuilder groups pieces into spans, and base_key
 * finds the formatting that covers the most characters. Once the base is set, assign_roles must
 * run before tagged, expected_tags or distribute, because these read the roles by item index. On
 * the way back, restore matches tokens to items and span_edits and piece_edits turn the result
 * into edits. Their offsets all refer to the unedited part, so splice applies them in one pass.
 */
#include "core/doc_translate/markup.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "core/translate/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::doc_translate::markup {

namespace uni = translate::unicode;
using tags::Tag;
using tags::TagKind;
using tags::Token;

namespace {

const Span* as_span(const Item& item) { return std::get_if<Span>(&item); }

bool starts_or_ends_with_white_space(std::string_view text) {
    if (text.empty()) return false;
    if (uni::is_white_space(utf8::decode(text, 0).ch)) return true;
    // Steps back over continuation bytes to the lead byte, so the last character is decoded whole
    // even if it takes several bytes.
    size_t last = text.size() - 1;
    while (last > 0 && !utf8::is_lead(static_cast<unsigned char>(text[last]))) --last;
    return uni::is_white_space(utf8::decode(text, last).ch);
}

}  // namespace

std::string Span::text() const {
    std::string out;
    for (const Piece& p : pieces) out += p.text;
    return out;
}

// Joins a piece to the last span if the key is the same, so neighbouring runs of equal formatting
// become one span and need no tags between them. An item that is not a span breaks the run, even
// between equal keys.
void ItemsBuilder::piece(SpanKey key, Piece piece) {
    if (!items.empty()) {
        if (auto* last = std::get_if<Span>(&items.back()); last && last->key == key) {
            last->pieces.push_back(std::move(piece));
            return;
        }
    }
    Span span{std::move(key), {}};
    span.pieces.push_back(std::move(piece));
    items.emplace_back(std::move(span));
}

std::optional<SpanKey> base_key(std::span<const Item> items) {
    // Characters per key, with the order each key was first met in for ties.
    // Looked up in a map: a paragraph of many hyperlinks has as many keys as spans.
    struct KeyLess {
        // Orders by the keys' contents, not their addresses, so equal keys from different spans
        // share one total.
        bool operator()(const SpanKey* a, const SpanKey* b) const {
            return std::tie(a->wrappers, a->properties) < std::tie(b->wrappers, b->properties);
        }
    };
    std::map<const SpanKey*, std::pair<size_t, size_t>, KeyLess> totals;  // first met, characters
    for (const Item& item : items) {
        const Span* span = as_span(item);
        if (!span) continue;
        size_t chars = 0;
        for (const Piece& p : span->pieces) chars += utf8::lossy_count(p.text);
        // The size before the insertion, 0, 1, 2 and so on, records the order in which new keys
        // are met; for a key already present it is ignored.
        auto [it, fresh] = totals.try_emplace(&span->key, totals.size(), 0);
        it->second.second += chars;
    }
    if (totals.empty()) return std::nullopt;
    auto best = totals.begin();
    for (auto it = totals.begin(); it != totals.end(); ++it) {
        const auto& [order, chars] = it->second;
        // More characters win, and on a tie the key met first, so the result does not depend on
        // how the map sorts its keys.
        if (chars > best->second.second || (chars == best->second.second && order < best->second.first)) best = it;
    }
    // Returns a copy, since the map holds only pointers into the items.
    return *best->first;
}

// Gives each item the role that decides its tags. Wrapped spans and placeholders share one counter
// from 1, so a number identifies one item in the paragraph.
void Paragraph::assign_roles() {
    roles.clear();
    roles.reserve(items.size());
    uint32_t counter = 0;
    for (const Item& item : items) {
        const Span* span = as_span(item);
        // White space in other formatting stays plain, as a tag pair around it would hold nothing
        // to translate.
        if (!span) {
            roles.push_back({Role::Kind::Placeholder, ++counter});
        } else if (span->key == base || uni::trim_white_space(span->text()).empty()) {
            roles.push_back({Role::Kind::Plain, 0});
        } else {
            roles.push_back({Role::Kind::Wrapped, ++counter});
        }
    }
}

std::string Paragraph::plain() const {
    std::string out;
    for (const Item& item : items) {
        if (const Span* span = as_span(item)) {
            for (const Piece& p : span->pieces) out += p.text;
        } else {
            // A placeholder reads as a space, so the words on either side of it do not run
            // together.
            out += ' ';
        }
    }
    return out;
}

// Needs roles that match the items one to one, so assign_roles has to run again after the items
// change.
std::string Paragraph::tagged() const {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        const Role& role = roles[i];
        if (const Span* span = as_span(items[i])) {
            if (role.kind == Role::Kind::Wrapped) Tag{TagKind::Open, role.number}.write_to(out);
            for (const Piece& p : span->pieces) out += p.text;
            if (role.kind == Role::Kind::Wrapped) Tag{TagKind::Close, role.number}.write_to(out);
        } else {
            Tag{TagKind::Empty, role.number}.write_to(out);
        }
    }
    return out;
}

std::string Paragraph::item_text(size_t index) const {
    const Span* span = as_span(items[index]);
    return span ? span->text() : std::string{};
}

std::string Paragraph::joined(std::span<const size_t> indices) const {
    std::string out;
    for (size_t i : indices) out += item_text(i);
    return out;
}

// Lists the tags in the order tagged writes them, which lets distribute compare the two sequences
// directly.
std::vector<Tag> Paragraph::expected_tags() const {
    std::vector<Tag> out;
    for (const Role& role : roles) {
        if (role.kind == Role::Kind::Wrapped) {
            out.push_back({TagKind::Open, role.number});
            out.push_back({TagKind::Close, role.number});
        } else if (role.kind == Role::Kind::Placeholder) {
            out.push_back({TagKind::Empty, role.number});
        }
    }
    return out;
}

// Assigns translated text to the items. An entry left unset belongs to a placeholder or to a plain
// span whose text moved to a neighbour. Returns none if the tags differ or some text has no span
// to go to.
std::optional<std::vector<std::optional<std::string>>> Paragraph::distribute(std::span<const Token> tokens) const {
    std::vector<Tag> got;
    for (const Token& t : tokens)
        if (t.is_tag()) got.push_back(t.tag);
    // The tags must match in kind, number and order; one missing, added or swapped tag is enough
    // to give up. The slot arithmetic below depends on this.
    if (got != expected_tags()) return std::nullopt;

    struct Slot {
        enum class Kind : uint8_t { Text, Wrapped, Placeholder } kind;
        std::vector<size_t> indices;  // Text
        size_t item = 0;              // Wrapped
        std::string text;
    };
    std::vector<Slot> slots;
    // A text slot stands before, between and after all tagged items, even where the paragraph has
    // no plain span. This gives translated text a slot wherever it appears.
    slots.push_back({Slot::Kind::Text, {}, 0, {}});
    for (size_t i = 0; i < roles.size(); ++i) {
        switch (roles[i].kind) {
            case Role::Kind::Plain: slots.back().indices.push_back(i); break;
            case Role::Kind::Wrapped:
                slots.push_back({Slot::Kind::Wrapped, {}, i, {}});
                slots.push_back({Slot::Kind::Text, {}, 0, {}});
                break;
            case Role::Kind::Placeholder:
                slots.push_back({Slot::Kind::Placeholder, {}, 0, {}});
                slots.push_back({Slot::Kind::Text, {}, 0, {}});
                break;
        }
    }
    size_t current = 0;
    for (const Token& t : tokens) {
        if (!t.is_tag()) {
            if (current < slots.size()) slots[current].text += t.text;
        } else {
            // An opening tag moves into the wrapped slot and its closing tag into the text slot
            // after it, one step each. An empty tag does both at once: from text slot 0 over
            // placeholder 1 to text slot 2.
            current += t.tag.kind == TagKind::Empty ? 2 : 1;
        }
    }

    std::vector<std::optional<std::string>> map(items.size());
    std::vector<std::string> prefixes(items.size());  // orphans put in front, in slot order
    std::vector<size_t> orphans;
    for (size_t s = 0; s < slots.size(); ++s) {
        Slot& slot = slots[s];
        if (slot.kind == Slot::Kind::Wrapped) {
            map[slot.item] = slot.text;
        } else if (slot.kind == Slot::Kind::Text && !slot.indices.empty()) {
            // Unchanged text keeps its split over the spans, so each of them compares equal later
            // and causes no edit.
            if (joined(slot.indices) == slot.text) {
                for (size_t i : slot.indices) map[i] = item_text(i);
            } else {
                // Changed text goes into a single span, preferably one in the base formatting,
                // since a plain span may also be white space in another formatting. The others
                // stay unset and are emptied by restore.
                size_t target = slot.indices.front();
                for (size_t i : slot.indices) {
                    if (std::get<Span>(items[i]).key == base) {
                        target = i;
                        break;
                    }
                }
                map[target] = slot.text;
            }
        } else if (slot.kind == Slot::Kind::Text && !slot.text.empty()) {
            orphans.push_back(s);
        }
    }
    // Text in a slot without plain spans joins the nearest wrapped span before it, or else the
    // nearest one after it. For a wrapped item 1, "<1>x</1>y" makes its text "xy".
    for (size_t s : orphans) {
        std::optional<size_t> owner;
        for (size_t b = s; b-- > 0;) {
            if (slots[b].kind == Slot::Kind::Wrapped) {
                owner = slots[b].item;
                break;
            }
        }
        if (owner) {
            map[*owner] = map[*owner].value_or("") + slots[s].text;
            continue;
        }
        for (size_t a = s + 1; a < slots.size(); ++a) {
            if (slots[a].kind == Slot::Kind::Wrapped) {
                owner = slots[a].item;
                break;
            }
        }
        // With no wrapped span on either side the text would be lost, so the whole match is given
        // up.
        if (!owner) return std::nullopt;
        // Collected apart from the map so that several orphans keep their order: "a", a
        // placeholder, "b" and then a wrapped "x" give "abx".
        prefixes[*owner] += slots[s].text;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (!prefixes[i].empty()) map[i] = prefixes[i] + map[i].value_or("");
    }
    return map;
}

// Gives the edits that put the translation into the part; the flag is true if the tags could not
// be matched and the formatting was given up.
std::pair<std::vector<Edit>, bool> Paragraph::restore(std::string_view part, std::span<const Token> tokens,
                                                      const WriteRules& rules) const {
    auto map = distribute(tokens);
    const bool simplified = !map;
    if (simplified) {
        std::string text;
        for (const Token& t : tokens)
            if (!t.is_tag()) text += t.text;
        // The first span takes the whole text without its tags. The other spans stay unset and are
        // emptied below, while placeholders are not touched.
        map.emplace(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            if (as_span(items[i])) {
                (*map)[i] = std::move(text);
                break;
            }
        }
    }
    std::vector<Edit> edits;
    for (size_t i = 0; i < items.size(); ++i) {
        const Span* span = as_span(items[i]);
        if (!span) continue;
        const std::string& text = (*map)[i] ? *(*map)[i] : std::string{};
        auto more = span_edits(part, *span, text, rules);
        std::move(more.begin(), more.end(), std::back_inserter(edits));
    }
    return {std::move(edits), simplified};
}

std::vector<Edit> span_edits(std::string_view part, const Span& span, std::string_view text, const WriteRules& rules) {
    // An unchanged span keeps its pieces as they are. Otherwise the first piece takes all the text
    // and the rest are emptied, since a translation has no matching split points.
    if (span.text() == text) return {};
    std::vector<Edit> edits;
    for (size_t i = 0; i < span.pieces.size(); ++i) {
        auto more = piece_edits(part, span.pieces[i], i == 0 ? text : std::string_view{}, rules);
        std::move(more.begin(), more.end(), std::back_inserter(edits));
    }
    return edits;
}

std::vector<Edit> piece_edits(std::string_view part, const Piece& piece, std::string_view text, const WriteRules& rules) {
    if (piece.text == text) return {};
    std::vector<Edit> edits;
    // White space at the edges of an element's text may be dropped by a reader unless the element
    // asks to keep it. The range checks come first because the tag is cut out of the part.
    if (rules.preserve_space && piece.kind == PieceKind::Element && starts_or_ends_with_white_space(text) &&
        piece.tag_start < piece.tag_end && piece.tag_end <= part.size()) {
        std::string_view tag = part.substr(piece.tag_start, piece.tag_end - piece.tag_start);
        if (tag.find("xml:space") == std::string_view::npos && !tag.ends_with("/>") && tag.ends_with('>')) {
            // Replaces the closing bracket of the start tag with the attribute and a new bracket.
            // This is an edit of its own, separate from the one for the text.
            std::string with(tag.substr(0, tag.size() - 1));
            with += " xml:space=\"preserve\">";
            edits.push_back({std::move(with), piece.tag_start, piece.tag_end});
        }
    }
    Edit edit{{}, piece.start, piece.end};
    write_text(text, rules, edit.text);
    edits.push_back(std::move(edit));
    return edits;
}

void write_text(std::string_view text, const WriteRules& rules, std::string& out) {
    // Without a space element, runs of spaces are written as they are.
    if (rules.space_element.empty()) return escape_text(text, out);
    for (size_t i = 0; i < text.size();) {
        const size_t next = text.find(' ', i);
        escape_text(text.substr(i, next == std::string_view::npos ? text.size() - i : next - i), out);
        if (next == std::string_view::npos) break;
        size_t end = next;
        while (end < text.size() && text[end] == ' ') ++end;
        // A space after other text stays as it is; the rest of the run would collapse.
        size_t counted = end - next;
        if (next > 0) {
            out += ' ';
            --counted;
        }
        // In "a   b" the first space is written literally and the other two become one element
        // with count 2. At the very start of the text the whole run is counted, and a lone space
        // between words leaves nothing to count.
        if (counted == 1) {
            out += fmt::format("<{}/>", rules.space_element);
        } else if (counted > 1) {
            out += fmt::format("<{} {}=\"{}\"/>", rules.space_element, rules.space_count, counted);
        }
        i = end;
    }
}

// Quotes need no escaping because the result is element content, not an attribute value.
void escape_text(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

std::string splice(std::string_view part, std::vector<Edit> edits) {
    // Edits with the same start keep the order they were given in.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    std::string out;
    out.reserve(part.size());
    size_t cursor = 0;
    for (const Edit& e : edits) {
        // An edit that overlaps an applied one, is reversed or runs past the end is skipped. After
        // an edit of 2 to 5, one starting at 4 is dropped, while one starting at 5 is applied.
        if (e.start < cursor || e.end < e.start || e.end > part.size()) continue;
        out.append(part.substr(cursor, e.start - cursor));
        out += e.text;
        cursor = e.end;
    }
    out.append(part.substr(cursor));
    return out;
}

}  // namespace kavrin_core::doc_translate::markup
