// The file's style sheet kept for writing back (kept_style.h has the form).
#include <algorithm>

#include <fmt/format.h>

#include "core/document/rtf/kept_style.h"
#include "core/document/rtf/parser.h"
#include "core/document/text/encoding.h"
#include "core/utf8.h"

namespace kavrin_core::document::rtf {

namespace {

// Renders the tokens of the sheet's group as the kept entries.
class SheetMarkup {
public:
    // The tables are held by reference, so they have to outlive this object; only the fallback
    // encoding is copied.
    SheetMarkup(const std::map<std::int32_t, Symbol>& fonts, const std::vector<std::optional<Rgb>>& colors,
                const std::map<std::int32_t, text::Encoding>& encodings, text::Encoding fallback)
        : fonts_(fonts), colors_(colors), encodings_(encodings), fallback_(fallback) {}

    std::string run(std::span<const std::uint8_t> group);

private:
    // Takes one token in order and updates the depth, skip and pending-text state that the next
    // one depends on.
    void token(const RtfToken& t);
    void control(std::string_view name, std::optional<std::int32_t> param);
    void flush();
    // Writes decoded UTF-8 as RTF text, escaped and in pure ASCII.
    void put_text(std::string_view utf8);

    const std::map<std::int32_t, Symbol>& fonts_;
    const std::vector<std::optional<Rgb>>& colors_;
    const std::map<std::int32_t, text::Encoding>& encodings_;
    text::Encoding fallback_;

    std::string out_;
    std::string pending_;  // text bytes in the file's encoding
    // The last \f number seen in the current entry, even one the font table lacks; it picks the
    // encoding of pending bytes.
    std::optional<std::int32_t> font_;
    std::size_t depth_ = 0;         // 1: inside the sheet's own group
    std::size_t skip_depth_ = 0;    // nonzero: inside a \* group left out
    bool brace_ = false;            // a group began and its brace is not out yet
    bool word_last_ = false;        // a control word ends the output
    std::uint32_t unicode_skip_ = 1, skipping_ = 0;
};

// Good for one call per object, since the output is moved out and the depth and font state are not
// reset.
std::string SheetMarkup::run(std::span<const std::uint8_t> group) {
    Lexer lexer(group);
    while (auto t = lexer.next()) token(*t);
    // Text bytes are normally written when the next token of another kind arrives; at the end of
    // the input none does.
    flush();
    return std::move(out_);
}

void SheetMarkup::token(const RtfToken& t) {
    // Inside a left-out group only the nesting is counted. In {\*\x{a}} the count goes 1, 2, 1, 0,
    // and the brace that brings it to 0 is swallowed too.
    if (skip_depth_ > 0) {
        if (std::holds_alternative<GroupStart>(t)) ++skip_depth_;
        if (std::holds_alternative<GroupEnd>(t)) --skip_depth_;
        return;
    }
    // Text and hex bytes gather together, so a multibyte character split between them decodes
    // whole. Anything else ends the stretch first, while the font it was read under still holds
    // and before later output.
    if (!std::holds_alternative<TextBytes>(t) && !std::holds_alternative<HexByte>(t)) flush();
    if (brace_) {
        // A group's brace waits for its first token: a \* group is left out whole.
        brace_ = false;
        if (const auto* s = std::get_if<ControlSymbol>(&t); s && s->symbol == '*') {
            // The group's end will be eaten by the skip count, so its start is taken back from the
            // depth here.
            --depth_;
            skip_depth_ = 1;
            return;
        }
        out_ += '{';
        word_last_ = false;
        // Depth 2 is a style's own group: it starts without a font, so its text decodes with the
        // fallback until an \f comes.
        if (depth_ == 2) font_.reset();
    }
    if (std::holds_alternative<GroupStart>(t)) {
        ++depth_;
        // The sheet's own group at depth 1 gets no braces in the output; the groups inside it do.
        brace_ = depth_ > 1;
        return;
    }
    if (std::holds_alternative<GroupEnd>(t)) {
        if (depth_ > 1) out_ += '}';
        word_last_ = false;
        if (depth_ > 0) --depth_;
        return;
    }
    if (depth_ == 0) return;
    if (const auto* w = std::get_if<ControlWord>(&t)) {
        control(w->name, w->param);
    } else if (const auto* s = std::get_if<ControlSymbol>(&t)) {
        if (s->symbol == '\\' || s->symbol == '{' || s->symbol == '}') {
            // Escaped characters join the pending bytes unescaped, and put_text escapes them again
            // after decoding.
            pending_ += s->symbol;
        } else if (s->symbol == '~' || s->symbol == '_' || s->symbol == '-') {
            out_ += '\\';
            out_ += s->symbol;
            word_last_ = false;
        }
    } else if (const auto* h = std::get_if<HexByte>(&t)) {
        if (skipping_ > 0) --skipping_;
        else pending_ += static_cast<char>(h->value);
    } else if (const auto* text = std::get_if<TextBytes>(&t)) {
        std::span<const std::uint8_t> bytes = text->bytes;
        // Fallback bytes may end in the middle of a stretch: with one left to skip, "?abc" keeps
        // "abc". If the stretch is shorter, the rest of the count carries over.
        const std::size_t dropped = std::min<std::size_t>(skipping_, bytes.size());
        skipping_ -= static_cast<std::uint32_t>(dropped);
        bytes = bytes.subspan(dropped);
        pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

// Rewrites one word so that it no longer depends on the file's font and color numbers. A word
// whose number has no table entry is dropped.
void SheetMarkup::control(std::string_view name, std::optional<std::int32_t> param) {
    skipping_ = 0;
    if (depth_ == 1 && name == "stylesheet") return;
    if (name == "uc") {
        unicode_skip_ = param && *param >= 0 ? static_cast<std::uint32_t>(*param) : 0;
        return;
    }
    if (name == "u") {
        // RTF writes units above 32767 as negative numbers: -3913 becomes 61623, or 0xF0B7. A
        // missing parameter becomes -1 and writes nothing, but its fallback is still skipped.
        const std::int32_t unit = param ? (*param < 0 ? *param + 65536 : *param) : -1;
        // A lone surrogate half names no character; the sheet's names are kept without it.
        if (unit >= 0 && unit <= 0xFFFF && !(unit >= 0xD800 && unit <= 0xDFFF))
            put_text(utf8::encode(static_cast<char32_t>(unit)));
        skipping_ = unicode_skip_;
        return;
    }
    // The writer has no list table, and \bin data is no style's.
    if (name == "ls" || name == "bin") return;
    if (name == "f") font_ = param;
    std::string word = fmt::format("\\{}", name);
    if (is_font_word(name)) {
        auto it = param ? fonts_.find(*param) : fonts_.end();
        // The font's name replaces its number, ended by a semicolon because names may hold spaces.
        if (it == fonts_.end()) return;
        word += fmt::format("#{};", it->second.view());
    } else if (is_color_word(name)) {
        if (!param || *param < 0 || static_cast<std::size_t>(*param) >= colors_.size()) return;
        // With red at index 2, \cf2 becomes \cf#ff0000; an entry without a color is written as 0.
        const std::optional<Rgb>& c = colors_[static_cast<std::size_t>(*param)];
        word += c ? fmt::format("#{:02x}{:02x}{:02x}", c->red, c->green, c->blue) : std::string("0");
    } else if (param) {
        word += fmt::format("{}", *param);
    }
    out_ += word;
    word_last_ = true;
}

// Decodes the pending bytes with the current font's encoding, or the fallback where the font has
// none of its own.
void SheetMarkup::flush() {
    if (pending_.empty()) return;
    text::Encoding encoding = fallback_;
    if (font_) {
        if (auto it = encodings_.find(*font_); it != encodings_.end()) encoding = it->second;
    }
    std::string decoded;
    text::decode_into(encoding, std::span(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size()),
                      decoded);
    pending_.clear();
    put_text(decoded);
}

void SheetMarkup::put_text(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8::next(text, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        // A control word needs a delimiter before text: without the space, \b followed by "old"
        // would read as \bold.
        if (word_last_) out_ += ' ';
        word_last_ = false;
        if (c == U'\\' || c == U'{' || c == U'}') {
            out_ += '\\';
            out_ += static_cast<char>(c);
        } else if (c < 0x80) {
            out_ += static_cast<char>(c);
        } else if (c < 0x10000) {
            out_ += fmt::format("\\u{}?", static_cast<std::int16_t>(static_cast<std::uint16_t>(c)));
        } else {
            const char32_t v = c - 0x10000;
            out_ += fmt::format("\\u{}?\\u{}?", static_cast<std::int16_t>(0xD800 + (v >> 10)),
                                static_cast<std::int16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
}

}  // namespace

// Records which style number stands for which role, then keeps the sheet as a roles line followed
// by the rewritten markup. The first call decides; later ones return at once.
void Parser::keep_stylesheet(std::size_t start) {
    if (role_styles_) return;
    const std::size_t from = std::min(start, input_.size());
    // The range takes in the byte at the current token. Clamping start to the input first keeps
    // the lower bound from passing the upper one, which std::clamp requires.
    const std::size_t to = std::clamp(token_start_ + 1, from, input_.size());
    std::string roles = "roles";
    // Set before anything can return, so a sheet equal to the writer's own also counts as seen and
    // leaves its roles behind.
    role_styles_.emplace();
    for (const auto& [number, style] : styles_) {
        // The first style of a role stands for it.
        if (auto role = style_role(style); role && role_styles_->emplace(role_code(*role), number).second)
            roles += fmt::format(" {}={}", role_code(*role), number);
    }
    // The writer's own sheet says nothing it would not write again.
    const std::span<const std::uint8_t> group = input_.subspan(from, to - from);
    const std::string own = own_style_sheet();
    if (std::string_view(reinterpret_cast<const char*>(group.data()), group.size()) == own) return;
    SheetMarkup markup(fonts_, colors_, encodings_, default_encoding_);
    document_.rtf_stylesheet = roles + "\n" + markup.run(group);
}

}  // namespace kavrin_core::document::rtf
