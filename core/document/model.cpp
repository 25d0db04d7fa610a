// Constructors of the model's values.
#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "core/document/document.h"
#include "core/utf8.h"

namespace kavrin_core::document {

namespace {

// The placeholder gives an object's run a text of its own, so char_len and text offsets count it
// like ordinary characters.
Run atomic_run() {
    Run run;
    run.text = std::string(kObjectReplacement);
    return run;
}

}  // namespace

Run Run::text_run(std::string text, RunStyle style) {
    Run run;
    run.text = std::move(text);
    run.style = std::move(style);
    return run;
}

Run Run::image_run(std::size_t index) {
    Run run = atomic_run();
    run.image = index;
    return run;
}

Run Run::note_run(std::size_t index) {
    Run run = atomic_run();
    run.note = index;
    return run;
}

Run Run::field_run(Field field) {
    Run run = atomic_run();
    run.field = field;
    return run;
}

bool Run::is_atomic() const {
    return image.has_value() || note.has_value() || comment.has_value() || field.has_value() || native.has_value();
}

// Stricter than the opposite of is_atomic: a run that holds only kept properties or a change is
// not atomic, yet it is not plain either.
bool Run::is_plain_text() const {
    return !image && !note && !comment && !native && !properties && !change && !field;
}

std::size_t Run::char_len() const { return utf8::count(text); }

// A field, image or note wins over kept native text, so shown_text falls back to the run's
// placeholder for those.
bool Run::has_native_text() const { return native && !field && !image && !note && !native->text.empty(); }

bool Run::is_inline_text() const {
    if (!native) return false;
    std::string_view m = native->markup;
    if (m.starts_with("<w:r>")) m.remove_prefix(5);  // a run's child kept in a run of its own
    if (!m.starts_with('<')) return false;
    // The name ends at a space, slash or bracket. In "<w:ruby>" that is index 7, so six characters
    // after the "<" give "w:ruby", and dropping the prefix leaves "ruby".
    const std::size_t end = m.find_first_of(" />");
    std::string_view name = m.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return name == "ruby";
}

const std::string& Run::shown_text() const { return has_native_text() ? native->text : text; }

namespace {

// Letters, digits and anything past ASCII start a word; a word or a sentence's end before it joins.
bool wordish(char c) { return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80; }

// Only the bytes on either side of the join are looked at, which is enough for UTF-8 since every
// byte of a multi-byte character counts as wordish. "end." before "Next" gets a space; "(" before
// "Next" does not. A `before` of 0 means nothing precedes the text.
bool needs_space(char before, std::string_view text, bool boundary) {
    return boundary && before != 0 && !text.empty() && wordish(text.front()) &&
           (wordish(before) || std::string_view(".,;:!?").find(before) != std::string_view::npos);
}

}  // namespace

// The caller keeps `after_object` between calls, because the run after an object needs the space
// as much as the object itself. Inline text such as ruby is no object and joins its neighbours
// directly.
void Run::append_shown(std::string& out, bool& after_object) const {
    const std::string& t = shown_text();
    const bool object = has_native_text() && !is_inline_text();
    if (needs_space(out.empty() ? 0 : out.back(), t, object || after_object)) out += ' ';
    out += t;
    after_object = object;
}

// The rule of append_shown for callers that build no string: the last byte is remembered here
// instead. Call it once per piece, in order, as each call moves the state on; empty text leaves
// the last byte as it was.
bool ObjectSpacing::space_before(std::string_view text, bool object) {
    const bool space = needs_space(last_, text, object || after_object_);
    if (!text.empty()) last_ = text.back();
    after_object_ = object && !text.empty();  // an empty marker parts nothing
    return space;
}

// Levels outside the model's range are pulled in rather than refused: 0 becomes 1 and 6 becomes 3.
Role Role::heading(std::uint8_t level) {
    return Role::Heading{static_cast<std::uint8_t>(std::clamp<int>(level, 1, 3))};
}

std::optional<std::uint8_t> Role::heading_level() const {
    if (const auto* h = std::get_if<Heading>(&kind)) return h->level;
    return std::nullopt;
}

Paragraph Paragraph::plain(std::string text) {
    Paragraph p;
    p.runs.push_back(Run::text_run(std::move(text)));
    return p;
}

// Even an empty cell holds one paragraph.
Cell Cell::empty() {
    Cell cell;
    cell.paragraphs.emplace_back();
    cell.span = 1;
    return cell;
}

Row Row::empty(std::size_t n) {
    Row row;
    row.cells.reserve(n);
    for (std::size_t i = 0; i < n; ++i) row.cells.push_back(Cell::empty());
    return row;
}

Document Document::from_paragraphs(std::vector<Paragraph> paragraphs) {
    Document doc;
    doc.blocks.reserve(paragraphs.size());
    for (Paragraph& p : paragraphs) doc.blocks.emplace_back(std::move(p));
    return doc;
}

}  // namespace kavrin_core::document
