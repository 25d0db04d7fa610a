/*
 * Turns a stream of RTF tokens into a Document. The run loop hands tokens to a dispatcher that
 * tracks the state of the current group and gathers raw text bytes, decoding them before a token
 * that could change the font or destination. Decoded text is routed by destination: into runs of
 * the current story, or into buffers for fonts, styles, lists and the like. When a group that
 * entered a destination closes, the outer state is restored first and the result is stored after
 * that. Sections are recorded as they close and become page breaks once the block list is
 * complete.
 */
#include "core/document/rtf/parser.h"
#include "core/document/rtf/shapes.h"

#include <fmt/format.h>

#include "core/document/html/html.h"
#include "core/document/limits.h"
#include "core/document/rtf/object_markup.h"
#include "core/document/symbol_fonts.h"
#include "core/document/text/encoding.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::rtf {

// The input is viewed, not copied, so the caller keeps the bytes alive as long as the parser.
// Windows-1252 serves text whose font names no encoding of its own.
Parser::Parser(std::span<const std::uint8_t> input, std::optional<std::filesystem::path> folder)
    : input_(input), folder_(std::move(folder)), default_encoding_(text::Encoding::windows1252()) {}

// True where text becomes runs of the current story. Objects, images and paragraph ends are placed
// only under this test, so that skipped or collected groups add nothing to the document.
bool Parser::text_destination() const {
    Destination d = group_.destination;
    return d == Destination::Body || d == Destination::Field || d == Destination::Story;
}

// Wider than text_destination(): it also lets in the destinations that gather names and markers.
// Picture is left out because its hex digits go to picture_ undecoded.
bool Parser::accepts_text() const {
    switch (group_.destination) {
        case Destination::Body:
        case Destination::Field:
        case Destination::Story:
        case Destination::FontTable:
        case Destination::ColorTable:
        case Destination::StyleSheet:
        case Destination::Collect:
        case Destination::ListText:
        case Destination::LevelText:
        case Destination::Attachment: return true;
        default: return false;
    }
}

Result<Document> Parser::run() {
    Lexer lexer(input_);
    while (!done_) {
        // Taken before the lexer moves on, so it marks the first byte of the token; kept objects
        // and fields use it to find where their markup ends.
        token_start_ = lexer.position();
        auto t = lexer.next();
        if (!t) break;
        if (auto applied = token(*t); !applied) return fail(std::move(applied).error());
    }
    // Input that stops before its last "}" comes here too, so what was read until then is still
    // returned.
    return finish();
}

void Parser::group_start(std::size_t offset) {
    // The level saved is the same as the one below it unless something changed
    // in between; an object group keeps where it began, so it is never merged.
    const bool object = group_.entered && group_.destination == Destination::Object;
    // Deep nesting is stored as runs: when the state is equal to the entry on top, a "{" raises
    // that entry's repeats instead of pushing a copy. Two such braces in a row take repeats from 0
    // to 2, and group_end() counts them down again.
    if (!stack_.empty() && !object && stack_.back().props == story_.props) {
        Group saved = stack_.back().group;
        // Start offsets differ from group to group, so they are levelled before comparing. A
        // merged level therefore comes back with the start of the entry below it.
        saved.start = group_.start;
        if (saved == group_) {
            ++stack_.back().repeats;
        } else {
            stack_.push_back({group_, story_.props, 0});
        }
    } else {
        stack_.push_back({group_, story_.props, 0});
    }
    ++depth_;
    // A child inherits the destination but did not enter it. This keeps the closing work to the
    // group that opened the destination, not to the groups nested in it.
    group_.entered = false;
    group_.start = offset;
}

// Restores the state saved at the matching "{" and returns the group that closed, so the caller
// can finish its destination from the outside. An unmatched "}" gives nullopt and changes nothing.
std::optional<Group> Parser::group_end() {
    if (stack_.empty()) return std::nullopt;
    Group closed = std::move(group_);
    SavedGroup& top = stack_.back();
    group_ = top.group;
    // Paragraph properties end with their group, as LibreOffice and Word read
    // them; a numbering group (\pn) exists to set them for its paragraph.
    const bool sets_paragraph = closed.entered && closed.destination == Destination::Numbering;
    // The properties saved at the "{" of a story's group belong to the story around it, so they
    // must not be written over the one being closed.
    const bool same_story = !(closed.entered && closed.destination == Destination::Story);
    if (!sets_paragraph && same_story) story_.props = top.props;
    // An entry that stands for several levels is popped only when the last of them closes.
    if (top.repeats > 0) {
        --top.repeats;
    } else {
        stack_.pop_back();
    }
    --depth_;
    return closed;
}

// Decides whether a token lies past an object written without a group of its own. Deeper tokens
// belong to it, as do a "{" and the obj and rslt words at its own depth; text, another word or the
// closing "}" there ends it. Needs loose_object_ to be set.
bool Parser::ends_loose_object(const RtfToken& t) const {
    if (depth_ != loose_object_->depth) return false;
    if (std::holds_alternative<GroupStart>(t)) return false;
    if (const auto* w = std::get_if<ControlWord>(&t)) {
        return !(w->name.starts_with("obj") || w->name.starts_with("rslt") || w->name == "object");
    }
    return true;
}

// Keeps the bytes from the object's first token up to, not including, the token that ended it. The
// clamps hold both ends inside the input, with the end no earlier than the start.
void Parser::finish_loose_object() {
    const std::size_t from = std::min(loose_object_->start, input_.size());
    const std::size_t to = std::clamp(token_start_, from, input_.size());
    loose_object_.reset();
    if (!text_destination()) return;
    // Kept as a group of its own, so that it reads back as one.
    Run run = Run::text_run(std::string(kObjectReplacement));
    // In the format string "{{" and "}}" print single braces, so the markup comes out as "{" +
    // markup + "}".
    run.native = Native{fmt::format("{{{}}}", object_markup(input_.subspan(from, to - from))), "", DocFormat::Rtf};
    story_.paragraph.runs.push_back(std::move(run));
}

Result<void> Parser::token(const RtfToken& t) {
    // Must come before the token is applied: a "}" that ends the object would otherwise restore
    // the outer group first, and the object would be placed by the wrong destination.
    if (loose_object_ && ends_loose_object(t)) finish_loose_object();
    // Hex and plain bytes pile up together, so a multibyte character split between \'xx and a raw
    // byte is decoded whole. Other tokens may change font or group, so the bytes gathered so far
    // are decoded first.
    if (!std::holds_alternative<HexByte>(t) && !std::holds_alternative<TextBytes>(t)) flush();
    // A surrogate half pairs only with the \u right after it (its fallback between).
    if (high_surrogate_ && !continues_unicode(t)) high_surrogate_.reset();
    // \* marks a destination only as the first token of a group; elsewhere it means nothing.
    const bool group_head = group_head_;
    group_head_ = std::holds_alternative<GroupStart>(t);
    if (star_ && !std::holds_alternative<ControlWord>(t)) star_ = false;
    if (auto* start = std::get_if<GroupStart>(&t)) {
        skip_ = 0;
        group_start(start->offset);
        // The groups of a loose object ({\*\objdata …}, {\result …}) are its markup, not text.
        if (loose_object_ && depth_ == loose_object_->depth + 1) enter(Destination::Skip);
    } else if (auto* end = std::get_if<GroupEnd>(&t)) {
        skip_ = 0;
        star_ = false;
        std::optional<Group> ended = group_end();
        if (!ended) {
            done_ = true;
            return {};
        }
        Group closed = std::move(*ended);
        // The outermost group has closed: its own work below is still done, but nothing after it
        // is read.
        if (stack_.empty()) done_ = true;
        if (closed.entered) {
            if (closed.destination == Destination::Object) {
                // The whole group, "{" to "}", kept as it stands.
                std::size_t from = std::min(closed.start, input_.size());
                std::size_t to = std::min(end->offset, input_.size());
                // group_end() has already restored the outer state, so this asks about the place
                // where the object stands, not about the object's own destination.
                if (text_destination()) {
                    std::string markup = object_markup(input_.subspan(from, to - from));
                    ShapeContent shape;
                    if (markup.starts_with("{\\shp")) shape = read_shape(markup, ansicpg_);
                    if (shape.picture && shape.text.empty()) {
                        // A floating picture: a picture of the document, its shape written back by an RTF save.
                        shape.picture->native = Native{std::move(markup), "", DocFormat::Rtf};
                        push_image(std::move(*shape.picture));
                    } else {
                        Run run = Run::text_run(std::string(kObjectReplacement));
                        run.native = Native{std::move(markup), std::move(shape.text), DocFormat::Rtf};
                        story_.paragraph.runs.push_back(std::move(run));
                    }
                }
            } else {
                finish_destination(closed);
            }
        }
    } else if (auto* w = std::get_if<ControlWord>(&t)) {
        if (skip_ > 0) {
            --skip_;
            return {};
        }
        if (star_) {
            star_ = false;
            // LibreOffice writes its footnotes starred; skipping them would lose them.
            // A nested table's properties hold cell text when some producers write them.
            static constexpr std::string_view kStarred[] = {"pn",        "atnref",     "revtbl",   "shppict",
                                                            "fldinst",   "atndate",    "atnauthor", "annotation",
                                                            "footnote",  "nesttableprops", "listtable",
                                                            "listoverridetable", "bkmkstart", "bkmkend"};
            bool known = false;
            for (std::string_view s : kStarred) known = known || s == w->name;
            // A starred destination that is unknown, or that appears outside story text, is
            // skipped with its whole group. A listed one goes on to word() like an unstarred one.
            if (!(known && text_destination())) {
                enter(Destination::Skip);
                return {};
            }
        }
        word_at_group_head_ = group_head;
        word(w->name, w->param);
    } else if (auto* s = std::get_if<ControlSymbol>(&t)) {
        if (skip_ > 0) {
            --skip_;
            return {};
        }
        symbol(s->symbol, group_head);
    } else if (auto* h = std::get_if<HexByte>(&t)) {
        if (skip_ > 0) {
            --skip_;
            return {};
        }
        if (accepts_text()) pending_ += static_cast<char>(h->value);
    } else if (auto* b = std::get_if<BinaryData>(&t)) {
        if (skip_ > 0) {
            --skip_;
            return {};
        }
        if (group_.destination == Destination::Picture) {
            // Past the limit the gathered data is let go and the kind set to Unsupported, which
            // also makes later data of the same picture be ignored.
            if (picture_.binary.size() + b->bytes.size() > kMaxPictureBytes) {
                picture_ = Picture{};
                picture_.kind = Picture::Kind::Unsupported;
            } else if (picture_.kind != Picture::Kind::Unsupported) {
                picture_.binary.insert(picture_.binary.end(), b->bytes.begin(), b->bytes.end());
            }
        }
    } else if (auto* text = std::get_if<TextBytes>(&t)) {
        std::span<const std::uint8_t> bytes = text->bytes;
        std::size_t dropped = std::min<std::size_t>(skip_, bytes.size());
        skip_ -= static_cast<std::uint32_t>(dropped);
        bytes = bytes.subspan(dropped);
        if (bytes.empty()) return {};
        if (accepts_text()) {
            pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        } else if (group_.destination == Destination::Picture) {
            // Two hex digits make one byte, hence the half.
            if ((picture_.hex.size() + bytes.size()) / 2 > kMaxPictureBytes) {
                picture_ = Picture{};
                picture_.kind = Picture::Kind::Unsupported;
            } else if (picture_.kind != Picture::Kind::Unsupported) {
                picture_.hex.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            }
        }
    }
    return {};
}

bool Parser::continues_unicode(const RtfToken& t) const {
    if (auto* w = std::get_if<ControlWord>(&t)) return skip_ > 0 || w->name == "u" || w->name == "uc";
    if (auto* text = std::get_if<TextBytes>(&t)) return text->bytes.size() <= skip_;
    if (std::holds_alternative<GroupStart>(t) || std::holds_alternative<GroupEnd>(t)) return false;
    return skip_ > 0;
}

// These characters go straight to route(); token() has already flushed the bytes before them, so
// the order of the text holds.
void Parser::symbol(char c, bool group_head) {
    switch (c) {
        case '\n':
        case '\r':
            if (text_destination()) end_paragraph();
            return;
        case '*': star_ = group_head; return;
        case '\\':
        case '{':
        case '}': route(std::string(1, c)); return;
        // In UTF-8, a no-break space (U+00A0); the next case is a non-breaking hyphen (U+2011).
        case '~': route("\xC2\xA0"); return;
        case '_': route("\xE2\x80\x91"); return;
        case '-': route("\xC2\xAD"); return;  // an optional hyphen: where a line may break
        default: return;
    }
}

// Decodes with the group's font, else the default font, else the default encoding. It has to run
// while the group that read the bytes is still current, or they would be decoded and routed by
// another group's state.
void Parser::flush() {
    if (pending_.empty()) return;
    std::optional<std::int32_t> key = group_.font ? group_.font : default_font_;
    text::Encoding encoding = default_encoding_;
    if (key) {
        if (auto it = encodings_.find(*key); it != encodings_.end()) encoding = it->second;
    }
    std::string decoded;
    text::decode_into(encoding, std::span(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size()),
                      decoded);
    pending_.clear();
    route(decoded);
}

void Parser::route(std::string_view text) {
    switch (group_.destination) {
        case Destination::Body:
        case Destination::Field:
        case Destination::Story: {
            // Control characters are left out, C0 except the tab and also U+007F to U+009F, so
            // they cannot reach the document's runs.
            std::string kept;
            kept.reserve(text.size());
            std::size_t pos = 0;
            while (pos < text.size()) {
                std::size_t start = pos;
                char32_t c = utf8::next(text, pos);
                if (c == U'\t' || (c >= 0x20 && !(c >= 0x7F && c <= 0x9F))) kept.append(text.substr(start, pos - start));
            }
            if (kept.empty()) return;
            // The first text kept after the flag is set loses one leading U+FFFC or "¬" (U+00AC).
            // The flag is spent even when neither is there, so later text is untouched.
            if (drop_placeholder_) {
                drop_placeholder_ = false;
                if (kept.starts_with(kObjectReplacement)) kept.erase(0, kObjectReplacement.size());
                else if (kept.starts_with("\xC2\xAC")) kept.erase(0, 2);
            }
            html::push_revised(story_.paragraph.runs, kept, run_style(), revision(), run_styles_);
            return;
        }
        case Destination::FontTable:
            // A name can arrive in several pieces, so it grows in font_name_ until its ";" closes
            // the entry.
            for (char c : text) {
                if (c == ';') push_font();
                else font_name_ += c;
            }
            return;
        case Destination::ColorTable:
            for (char c : text) {
                if (c == ';') push_color();
            }
            return;
        case Destination::StyleSheet:
            for (char c : text) {
                if (c == ';') push_style();
                else style_name_ += c;
            }
            return;
        case Destination::Collect: collect_.append(text); return;
        case Destination::ListText: marker_text_.append(text); return;
        case Destination::LevelText: level_text_.append(text); return;
        case Destination::Attachment: attachment_name_.append(text); return;
        default: return;
    }
}

void Parser::text_word(std::string_view name, std::optional<std::int32_t> param) {
    if (name == "uc") {
        group_.unicode_skip = param && *param >= 0 ? static_cast<std::uint32_t>(*param) : 0;
    } else if (name == "u") {
        if (param) unicode(*param);
    } else if (name == "f") {
        group_.font = param;
    }
}

void Parser::unicode(std::int32_t n) {
    // Set before the range check, so a code that is out of range still takes its fallback with it.
    skip_ = group_.unicode_skip;
    // RTF writes the code as a signed 16-bit number: -10179 becomes 55357 (0xD83D).
    std::int64_t unit = n < 0 ? std::int64_t{n} + 65536 : n;
    if (unit < 0 || unit > 65535) return;
    auto u = static_cast<std::uint16_t>(unit);
    bool surrogate = u >= 0xD800 && u <= 0xDFFF;
    if (high_surrogate_) {
        std::uint16_t high = *high_surrogate_;
        high_surrogate_.reset();
        if (high <= 0xDBFF && u >= 0xDC00 && u <= 0xDFFF) {
            char32_t c = 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{u} - 0xDC00);
            route(utf8::encode(c));
            return;
        }
    }
    if (surrogate) {
        high_surrogate_ = u;
        return;
    }
    route(utf8::encode(u));
}

// Runs after group_end(), so what it pushes lands in the surrounding group with that group's
// state.
void Parser::finish_destination(const Group& closed) {
    switch (closed.destination) {
        case Destination::Field: {
            if (fields_.empty()) return;
            // Fields nest, and the innermost closes first, so the last entry is the one that
            // belongs to this group.
            std::uint8_t field = fields_.back();
            fields_.pop_back();
            if (field == 0) push_atomic(Run::field_run(Field::Page));
            else if (field == 1) push_atomic(Run::field_run(Field::NumPages));
            else if (field == 3 && text_destination()) {
                const std::size_t from = std::min(closed.start, input_.size());
                // token_start_ is at the closing "}", and one more byte takes it in.
                const std::size_t to = std::clamp(token_start_ + 1, from, input_.size());
                Run run = Run::text_run(std::string(kObjectReplacement));
                run.native = Native{object_markup(input_.subspan(from, to - from)), "", DocFormat::Rtf};
                story_.paragraph.runs.push_back(std::move(run));
            }
            return;
        }
        case Destination::Story: finish_story(closed.kind); return;
        case Destination::FontTable: push_font(); return;
        case Destination::Collect: finish_collect(closed.kind); return;
        case Destination::Picture: finish_picture(closed.start); return;
        case Destination::StyleSheet: keep_stylesheet(closed.start); return;
        case Destination::ListText: {
            bool alnum = false;
            std::size_t pos = 0;
            while (pos < marker_text_.size() && !alnum) alnum = unicode::is_alphanumeric(utf8::next(marker_text_, pos));
            // A marker with a letter or digit, such as "1.", counts as 1; a plain bullet gives 0.
            story_.marker = alnum ? 1 : 0;
            marker_text_.clear();
            return;
        }
        case Destination::Attachment: finish_attachment(); return;
        case Destination::LevelText:
            // The first character counts the rest; a ";" ends it.
            if (!defining_levels_.empty() && !level_text_.empty()) {
                // The text "\x02\x00.;" becomes "\x00.": the count is cut from the front and the
                // ";" from the end.
                std::string text = level_text_.substr(1);
                if (auto end = text.find(';'); end != std::string::npos) text.resize(end);
                defining_levels_.back().text = std::move(text);
            }
            level_text_.clear();
            return;
        default: return;
    }
}

// Builds the label pattern of one level, or nullopt when it has no text or refers to a level that
// is absent or has no format. Placeholders are stored one higher: "\x00.\x01" becomes "\x01.\x02",
// with formats filled at 0 and 1. Other control characters are dropped.
std::optional<ListLabel> Parser::level_label(const std::vector<LevelDef>& levels, std::size_t level) const {
    if (level >= levels.size() || !levels[level].text) return std::nullopt;
    if (levels[level].label == LevelLabel::Bullet) return bullet_label(levels[level]);
    ListLabel label;
    // Characters 0 to 8 stand for the numbers of levels 1 to 9.
    for (char c : *levels[level].text) {
        const auto at = static_cast<unsigned char>(c);
        if (at <= 8) {
            if (at >= levels.size() || !levels[at].format) return std::nullopt;
            label.formats[at] = *levels[at].format;
            label.text += static_cast<char>(at + 1);
        } else if (at >= 0x20) {
            label.text += c;
        }
    }
    return label;
}

// Needs def.text to be set, which level_label() checks before calling.
std::optional<ListLabel> Parser::bullet_label(const LevelDef& def) const {
    const auto font = def.font ? fonts_.find(*def.font) : fonts_.end();
    const std::string_view family = font != fonts_.end() ? font->second.view() : std::string_view();
    const bool symbol = is_symbol_font(family);
    ListLabel label;
    std::size_t pos = 0;
    while (pos < def.text->size()) {
        const char32_t c = utf8::next(*def.text, pos);
        // Leaves out the leading codes and placeholders, which draw nothing.
        if (c < 0x20) continue;
        // Word writes a symbol font's code as U+F0xx, others as the byte;
        // without its face the mark is unknown, and the level draws the
        // program's own. A character past the bytes is Unicode in any face.
        if ((c >= 0xF020 && c <= 0xF0FF) || (symbol && c <= 0xFF)) {
            // U+F0B7 is looked up whatever the font, 0xB7 only when the font is a symbol font, and
            // U+2022 is copied as it is in both.
            const std::optional<char32_t> mark = symbol_font_glyph(family, c);
            if (!mark) return std::nullopt;
            label.text += utf8::encode(*mark);
        } else {
            label.text += utf8::encode(c);
        }
    }
    if (label.text.empty()) return std::nullopt;
    return label;
}

Document Parser::finish() {
    flush();
    // Stories are still open when the input broke off inside a band or note. The outermost one is
    // the document's body, so it is taken back and the unfinished inner ones are dropped.
    if (!stories_.empty()) {
        story_ = std::move(stories_.front());
        stories_.clear();
    }
    // An empty last paragraph is not added. The paragraph is ended before the table is taken, and
    // both before the blocks move to the document.
    if (!story_.paragraph.runs.empty()) end_paragraph();
    if (auto table = story_.table.take()) story_.blocks.emplace_back(std::move(*table));
    document_.blocks = std::move(story_.blocks);
    // Whether a section's follower starts a page is known only when that follower ends, here or in
    // close_section().
    if (!closed_.empty()) closed_.back().next_starts_page = starts_page_;
    place_sections(open_section());
    return std::move(document_);
}

// Takes a snapshot of the current section settings. First-page and even-page bands are included
// only when their switches are on.
Section Parser::open_section() const {
    Section out;
    out.page = document_.section.page;
    PageSetup& page = out.page;
    // Turns a portrait size given with the landscape flag: 600 by 800 becomes 800 by 600. It comes
    // before the paper step, which reads the orientation from the sides.
    if (landscape_ && page.width < page.height) std::swap(page.width, page.height);
    if (paper_given_) {
        if (auto paper = page.paper()) {
            // A size recognised as a known paper is set to that paper's own sides, keeping the
            // orientation.
            page::PaperSides sides = page::sides(*paper);
            bool wide = page.width > page.height;
            page.width = wide ? sides.long_side : sides.short_side;
            page.height = wide ? sides.short_side : sides.long_side;
        }
    }
    if (number_restart_) page.number_start = static_cast<std::size_t>(number_start_.value_or(1));
    page.number_format = number_format_;
    page.start = section_start_;
    out.header_footer = document_.section.header_footer;
    if (title_page_) out.first_page = first_page_;
    if (facing_) out.even_page = even_page_;
    return out;
}

void Parser::close_section() {
    // A \sect inside a band or a note ends its paragraph only.
    if (!stories_.empty()) return;
    // An unfinished table joins the blocks first, so that the block count taken below includes it.
    if (auto table = story_.table.take()) story_.blocks.emplace_back(std::move(*table));
    if (!closed_.empty()) closed_.back().next_starts_page = starts_page_;
    // The block count is also the index of the first block after the section, where its break may
    // go. The first flag is provisional until the next section ends.
    ClosedSection closed{story_.blocks.size(), open_section(), true, true};
    const Section& shut = closed.section;
    // The weight adds up over the closed sections. Once it passes the limit, this section gives up
    // its bands but keeps its page setup, which bounds how much band content is copied.
    closed_weight_ += band_weight(shut.header_footer, shut.first_page, shut.even_page);
    if (closed_weight_ > max_band_copies) {
        closed.section.header_footer = {};
        closed.section.first_page.reset();
        closed.section.even_page.reset();
        closed.bands = false;
    }
    closed_.push_back(std::move(closed));
    section_seen_ = true;
}

// Joins sections into page runs and puts a break after each run but the last, whose settings go to
// document_.section. With A ending at block 3, B at 5 and 8 blocks in total, where B starts no
// page and the last section does, one break goes in before block 5 with A's settings.
void Parser::place_sections(Section last) {
    std::vector<Block>& blocks = document_.blocks;
    // Each page run is set in the section that starts it: a section that starts no
    // page goes on in the run before, and one with nothing after it ends the document.
    std::vector<std::pair<std::size_t, const ClosedSection*>> breaks;
    const ClosedSection* run = closed_.empty() ? nullptr : &closed_.front();
    for (std::size_t i = 0; i < closed_.size(); ++i) {
        const ClosedSection& closed = closed_[i];
        // A section with no block after it does not move run on, so the document ends with the
        // settings of the run it belongs to.
        if (!closed.next_starts_page || closed.at >= blocks.size()) continue;
        const ClosedSection* next = i + 1 < closed_.size() ? &closed_[i + 1] : nullptr;
        // No break is made before the first block, and sections that end at the same place share
        // one, with the settings of the first.
        if (closed.at > 0 && (breaks.empty() || breaks.back().first != closed.at)) breaks.emplace_back(closed.at, run);
        // Null here means the last section, which is not in closed_.
        run = next;
    }
    // One pass over the blocks, however many sections: each break goes in where its section ends.
    if (!breaks.empty()) {
        std::vector<Block> placed;
        placed.reserve(blocks.size() + breaks.size());
        std::size_t next = 0;
        for (std::size_t b = 0; b <= blocks.size(); ++b) {
            // Relies on the breaks being in rising block order. Since they are past index 0, a
            // block has been placed before this one and placed.back() is valid.
            if (next < breaks.size() && breaks[next].first == b) {
                const ClosedSection* closed = breaks[next++].second;
                const Section& section = closed ? closed->section : last;
                PageBreak br;
                br.closes = section.page;
                if (!closed || closed->bands)
                    br.bands = SectionBands{section.header_footer, section.first_page, section.even_page};
                // A \page just before the \sect is the same break.
                if (auto* before = std::get_if<PageBreak>(&placed.back()); before && !before->closes)
                    *before = std::move(br);
                else
                    placed.emplace_back(std::move(br));
            }
            if (b < blocks.size()) placed.push_back(std::move(blocks[b]));
        }
        blocks = std::move(placed);
    }
    const Section& from = run ? run->section : last;
    Section& out = document_.section;
    out.page = from.page;
    out.header_footer = from.header_footer;
    out.first_page = from.first_page;
    out.even_page = from.even_page;
}

}  // namespace kavrin_core::document::rtf
