#include "app/text/galley.h"

#include "app/text/bidi_row.h"
#include "app/text/cased.h"
#include "app/text/shaped_runs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "app/text/galley_cache.h"
#include "app/text/lean_galley.h"

#include "core/utf8.h"

namespace kavrin_desktop::text {

namespace {

namespace utf8 = kavrin_core::utf8;

constexpr char32_t kZeroWidthSpace = 0x200B;
// Takes no room inside a row; a row broken at it ends with a drawn hyphen.
constexpr char32_t kSoftHyphen = 0x00AD;
constexpr char32_t kReplacementChar = 0xFFFD;
// A text longer than this (bytes; past what opens editable) is laid out in windows of about
// kWindowBytes, and its rows keep no glyphs: at 24 bytes a character, a paragraph of tens of
// millions of characters would hold gigabytes of them.
constexpr std::size_t kLongTextBytes = std::size_t{2} << 20;
constexpr std::size_t kWindowBytes = std::size_t{1} << 20;
// Rows laid out again and kept, for the rows on view and the caret's.
constexpr std::size_t kKeptRows = 512;

bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A); }
// No-break spaces hold their two words on one row.
bool breaks_after(char32_t c) { return (is_space(c) && c != 0x00A0 && c != 0x2007) || c == kZeroWidthSpace; }

// One character per byte that begins one, as the editing operations count them.
template <class Fn>
void for_each_char(std::string_view text, Fn&& fn) {
    std::size_t pos = 0;
    while (pos < text.size() && !utf8::is_lead(static_cast<unsigned char>(text[pos]))) ++pos;
    while (pos < text.size()) {
        std::size_t end = pos + 1;
        while (end < text.size() && !utf8::is_lead(static_cast<unsigned char>(text[end]))) ++end;
        char32_t ch = static_cast<unsigned char>(text[pos]);
        if (ch >= 0x80) {
            utf8::Decoded d = utf8::decode(text, pos);
            ch = d.valid && d.len == end - pos ? d.ch : kReplacementChar;
        }
        fn(ch, pos);
        pos = end;
    }
}

struct SectionFont {
    FontId id = 0;
    FontMetrics metrics;
    float box = 0.0f;  // line box height
    float space = 0.0f;
    bool flow = false;  // document text: the row's fonts set the row together
    float scale = 1.0f;
    float least = 0.0f;
    LetterCase letter_case = LetterCase::AsTyped;
    FontId small = 0;  // small capitals' font
    float width_scale = 1.0f;
    std::string language;
    std::u32string drawn;  // what each glyph draws instead of itself
    bool kerning = true;
};

// Where a row without glyphs begins in the job's text, and how it ended.
struct RowSpan {
    std::size_t begin = 0;
    bool wrapped = false;
};

class LaidOnAsk;
class CountedOnAsk;

class Builder {
public:
    // `whole`: every row keeps its glyphs, however long the text.
    Builder(TextMetrics& metrics, const LayoutJob& job, bool whole = false)
        : metrics_(metrics), job_(job), justify_width_(job.wrap_width),
          long_(!whole && job.text.size() > kLongTextBytes) {
        if (job.sections.empty()) {
            add_font(TextFormat{});
        } else {
            // One font for each format the sections share, not one per section.
            std::unordered_map<const void*, std::uint32_t> made;
            font_of_.reserve(job.sections.size());
            for (const Section& s : job.sections) {
                auto [it, fresh] = made.try_emplace(s.format.key(), static_cast<std::uint32_t>(fonts_.size()));
                if (fresh) add_font(s.format);
                font_of_.push_back(it->second);
            }
        }
        if (job.bare) {
            bare_font_ = static_cast<std::uint32_t>(fonts_.size());
            add_font(**job.bare);
        }
    }

    // A row laid out again on its own (unwrapped) is justified as it was in its whole text.
    void justify_as_wrapped(float width) {
        justify_width_ = width;
        last_wrapped_ = true;
    }

    // The rows keep their places only; their glyphs are laid out again when asked for, by
    // `source`; with `counts`, it is told each row's glyph count.
    void keep_no_glyphs(const LaidOnAsk* source, CountedOnAsk* counts = nullptr) {
        lean_ = !long_;
        lean_source_ = source;
        lean_counts_ = counts;
    }

    // `job`: the job itself, kept by the rows that lay themselves out again.
    Galley run(const std::shared_ptr<const LayoutJob>& job = nullptr) {
        Galley g;
        std::uint32_t section = 0;
        std::uint32_t last_section = static_cast<std::uint32_t>(-1);
        open_row();
        const std::string_view text = job_.text;
        for (std::size_t window = 0; window < text.size() || (window == 0 && text.empty());) {
            const std::size_t window_end = long_ ? window_end_from(window) : text.size();
            const std::string_view part = text.substr(window, window_end - window);
            window_first_ = chars_;
            if (long_) {
                // One store for every window's characters, not a new one growing beside the last.
                chars_text_.clear();
                chars_text_.reserve(part.size());
                for_each_char(part, [&](char32_t ch, std::size_t) { chars_text_.push_back(ch); });
            } else {
                chars_text_ = decode_chars(part);
            }
            if (!long_) glyphs_.reserve(chars_text_.size());  // one store, not a chain of larger ones
            // Right-to-left letters are measured in the joined forms they are drawn in.
            const std::vector<char32_t> joined = joined_forms(chars_text_);
            runs_ = shaped_runs(chars_text_);
            next_run_ = 0;
            shaped_begin_ = shaped_end_ = 0;
            starts_of_.clear();
            if (long_) drawn_.clear();  // only the rows laid out again keep theirs
            if (!runs_.empty()) {
                starts_of_.reserve(chars_text_.size());
                for_each_char(part, [&](char32_t, std::size_t pos) { starts_of_.push_back(window + pos); });
            }
            for_each_char(part, [&](char32_t ch, std::size_t at) {
                const std::size_t pos = window + at;
                pos_ = pos;
                section = section_at(pos, section);
                ++chars_;
                const std::size_t k = chars_ - 1 - window_first_;
                if (!runs_.empty()) {
                    if (next_run_ < runs_.size() && runs_[next_run_].begin == k) shape_run(runs_[next_run_++], section);
                    if (k >= shaped_begin_ && k < shaped_end_) {
                        place_shaped(ch, pos, k, section, last_section);
                        return;
                    }
                }
                if (ch == U'\n' && job_.break_on_newline) {
                    close_row(true, section);
                    open_row();
                    row_begin_ = pos + 1;
                    last_section = static_cast<std::uint32_t>(-1);
                    prev_ = 0;
                    return;
                }
                if (ch == U'\n') ch = U' ';
                const SectionFont& f = font(section);
                float x = x_;
                if (section != last_section) {
                    if (first_of_section(section, pos)) x += job_.sections[section].leading_space;
                    prev_ = 0;
                } else if (prev_ != 0 && f.kerning && ch != kSoftHyphen) {
                    x += metrics_.kerning(f.id, prev_, ch);
                }
                if (ch == U'\t' && !row_.empty() && tab_wraps(x, pos)) {
                    last_break_ = row_.size();
                    const float old_end = wrap(section);
                    x = x_ + (x - old_end);
                }
                const char32_t measured = k < joined.size() ? joined[k] : ch;
                char32_t leader = 0;
                float adv = ch == U'\t'                  ? tab_advance(x, pos, section, f, leader)
                            : ch == kZeroWidthSpace || measured == kZeroWidthSpace || ch == kSoftHyphen ? 0.0f
                            : f.letter_case != LetterCase::AsTyped || !f.drawn.empty() ? cased_advance(f, ch)
                                                                                  : metrics_.advance(f.id, measured);
                adv *= f.width_scale;
                if (!breaks_after(ch) && x + adv > row_wrap() && !row_.empty()) {
                    const float old_end = wrap(section);
                    x = x_ + (x - old_end);
                }
                push(Glyph{ch, x, adv, 0.0f, section, leader});
                x_ = x + adv;
                // A row may also end after a hyphen inside a word, as the export breaks it, or at a
                // soft hyphen where the hyphen it then shows fits. Where that hyphen does not fit, the
                // word so far starts the next row, however narrow its rest, as the export sets it.
                if (ch == kSoftHyphen && prev_ != 0 && !breaks_after(prev_)) {
                    const float hyphen = soft_hyphen_advance(section);
                    if (row_.back().x + hyphen > row_wrap() && last_break_ > 0 && last_break_ < row_.size())
                        wrap(section);
                    if (row_.back().x + hyphen <= row_wrap()) last_break_ = row_.size();
                } else if (breaks_after(ch) || (ch == U'-' && prev_ != 0 && !breaks_after(prev_))) {
                    last_break_ = row_.size();
                }
                last_section = section;
                // Letters either side of a hidden soft hyphen kern as neighbours.
                if (ch != kSoftHyphen) prev_ = ch;
            });
            if (text.empty()) break;
            window = window_end;
        }
        close_row(false, section, last_wrapped_);
        if (long_) return rows_kept_elsewhere(std::move(g), job);
        if (lean_ && job) return rows_laid_on_ask(std::move(g), job);
        // The rows view one store of all their glyphs, made once they stopped moving.
        auto store = std::make_shared<const std::vector<Glyph>>(std::move(glyphs_));
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const std::size_t end = i + 1 < rows_.size() ? starts_[i + 1] : store->size();
            rows_[i].glyphs = GlyphList(store->data() + starts_[i], end - starts_[i]);
        }
        g.storage.push_back(std::move(store));
        if (!drawn_.empty()) {
            auto drawn = std::make_shared<const std::vector<DrawnGlyph>>(std::move(drawn_));
            for (Row& r : rows_) r.drawn = drawn->data();
            g.storage.push_back(std::move(drawn));
        }
        g.rows = std::move(rows_);
        g.chars = chars_;
        g.update_rect();
        return g;
    }

private:
    // Shapes a run (cut at its section's end) and keeps each character's share:
    // a cluster's first character its width and drawn glyphs, the others none.
    void shape_run(const ShapedRun run, std::uint32_t section) {
        shaped_begin_ = shaped_end_ = 0;
        std::size_t end = run.end;
        if (!job_.sections.empty())
            while (end > run.begin + 1 && starts_of_[end - 1] >= job_.sections[section].end) --end;
        // The rest of a word whose format changes inside it is shaped in its own section.
        if (end < run.end)
            runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(next_run_),
                         ShapedRun{static_cast<std::uint32_t>(end), run.end, run.emoji});
        const std::size_t n = end - run.begin;
        std::vector<ShapedGlyph> glyphs = metrics_.shape(font(section).id, chars_text_.data() + run.begin, n);
        if (glyphs.empty() || drawn_.size() + glyphs.size() >= (std::size_t{1} << 24)) return;
        // Clusters run forward in these scripts; a run that does not is one cluster.
        bool forward = glyphs.front().cluster == 0;
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            forward = forward && glyphs[i].cluster < n && (i == 0 || glyphs[i].cluster >= glyphs[i - 1].cluster);
        if (!forward)
            for (ShapedGlyph& g : glyphs) g.cluster = 0;
        share_.assign(n, Share{0.0f, Glyph::kInsideCluster});
        // A virama that links two consonants makes one conjunct of them: no caret between.
        const auto linked = [&](std::uint32_t cluster) {
            const char32_t c = cluster > 0 ? chars_text_[run.begin + cluster - 1] : 0;
            return c == 0x094D || c == 0x09CD || c == 0x0ACD || c == 0x0B4D || c == 0x0C4D || c == 0x0D4D;
        };
        for (std::size_t i = 0; i < glyphs.size();) {
            std::size_t j = i;
            float pen = 0.0f;
            const auto first = static_cast<std::uint32_t>(drawn_.size());
            while (j < glyphs.size() && (glyphs[j].cluster == glyphs[i].cluster || linked(glyphs[j].cluster))) {
                drawn_.push_back(DrawnGlyph{glyphs[j].face, glyphs[j].glyph, pen + glyphs[j].x, glyphs[j].y});
                pen += glyphs[j].advance;
                ++j;
            }
            if (j - i > 0xFF) {  // more glyphs than a cluster can name: drawn as characters
                drawn_.resize(first);
                return;
            }
            share_[glyphs[i].cluster] = Share{pen, (first << 8) | static_cast<std::uint32_t>(j - i)};
            i = j;
        }
        shaped_begin_ = run.begin;
        shaped_end_ = end;
    }

    // A character of a shaped run: no kerning with its neighbours, no wrap inside a cluster.
    void place_shaped(char32_t ch, std::size_t pos, std::size_t k, std::uint32_t section, std::uint32_t& last_section) {
        const SectionFont& f = font(section);
        const Share& sh = share_[k - shaped_begin_];
        float x = x_;
        if (section != last_section && first_of_section(section, pos)) x += job_.sections[section].leading_space;
        const float adv = sh.advance * f.width_scale;
        if (sh.cluster != Glyph::kInsideCluster && x + adv > row_wrap() && !row_.empty()) {
            const float old_end = wrap(section);
            x = x_ + (x - old_end);
        }
        Glyph g{ch, x, adv, 0.0f, section};
        g.cluster = sh.cluster;
        push(g);
        x_ = x + adv;
        last_section = section;
        prev_ = 0;
    }

    void add_font(const TextFormat& format) {
        SectionFont f;
        f.id = metrics_.font(format.family, format.size);
        f.metrics = metrics_.metrics(f.id);
        f.box = format.line_height.value_or(f.metrics.height());
        if (!format.line_height && format.line_scale) {
            f.flow = true;
            f.scale = *format.line_scale;
            f.least = format.line_least;
            f.box = std::max(f.metrics.height() * f.scale + f.metrics.gap, f.least);
        }
        f.space = metrics_.advance(f.id, U' ');
        f.letter_case = format.letter_case;
        f.language = format.language;
        f.kerning = format.kerning;
        if (!format.drawn.empty()) f.drawn = drawn_as(U' ', format).chars;
        f.width_scale = std::isfinite(format.width_scale) && format.width_scale > 0.0f ? format.width_scale : 1.0f;
        if (f.letter_case == LetterCase::SmallCapitals)
            f.small = metrics_.font(format.family, format.size * small_capitals_scale());
        fonts_.push_back(f);
    }

    // One glyph's width drawn in capitals (or as its drawn text): every character it maps to, kerned together.
    float cased_advance(const SectionFont& f, char32_t ch) {
        if (!f.drawn.empty()) return advance_of(f.id, f.drawn, f.kerning);
        const Drawn drawn = drawn_as(ch, f.letter_case, f.language);
        return advance_of(drawn.small ? f.small : f.id, drawn.chars, f.kerning);
    }

    float advance_of(FontId id, const std::u32string& chars, bool kerning) {
        float adv = 0.0f;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (i > 0 && kerning) adv += metrics_.kerning(id, chars[i - 1], chars[i]);
            adv += metrics_.advance(id, chars[i]);
        }
        return adv;
    }

    std::uint32_t section_at(std::size_t pos, std::uint32_t from) const {
        const auto& s = job_.sections;
        if (s.empty()) return 0;
        std::uint32_t i = std::min<std::uint32_t>(from, static_cast<std::uint32_t>(s.size() - 1));
        if (pos < s[i].begin) i = 0;
        while (i + 1 < s.size() && pos >= s[i].end) ++i;
        return i;
    }

    bool first_of_section(std::uint32_t section, std::size_t pos) const {
        return !job_.sections.empty() && job_.sections[section].begin == pos;
    }

    void open_row() {
        row_.clear();
        row_at_.clear();
        x_ = 0.0f;
        last_break_ = 0;
    }

    // A tab at `x` of the row, the byte `pos` of the text: to the paragraph's
    // next stop, a right, centred or decimal one taking what follows it (up to
    // the next tab or line) to its left.
    // The row's origin from the margin.
    float tab_origin() const {
        return job_.tabs->margin + (rows_.empty() ? job_.tabs->first_row_shift : 0.0f);
    }

    // The stop a tab at `x` of the row goes to, from the margin; none without stops or interval.
    std::optional<TabStopPx> stop_after(float x) const {
        const TabRule& rule = *job_.tabs;
        const float at = x + tab_origin();
        constexpr float kSame = 0.01f;
        const auto next = std::find_if(rule.stops.begin(), rule.stops.end(),
                                       [&](const TabStopPx& t) { return t.x > at + kSame; });
        // A hanging first row's text before the indent tabs to the indent, or to a stop before it.
        const bool hanging = rows_.empty() && rule.first_row_shift < 0.0f && at + kSame < rule.margin;
        if (next != rule.stops.end() && (!hanging || next->x <= rule.margin)) return *next;
        TabStopPx stop;
        if (hanging) {
            stop.x = rule.margin;
            return stop;
        }
        if (rule.interval <= 0.0f) return std::nullopt;
        stop.x = rule.stops_from + (std::floor((at - rule.stops_from + kSame) / rule.interval) + 1.0f) * rule.interval;
        return stop;
    }

    // A left tab reaching the row's end starts the next row, as the export sets it; one
    // landing on the text's right margin in an unindented paragraph stays there while
    // nothing but tabs and spaces follow it. A paragraph's own stop past that margin cuts
    // the tab at the row's end.
    bool tab_wraps(float x, std::size_t pos) const {
        if (!job_.tabs) return false;
        const std::optional<TabStopPx> stop = stop_after(x);
        if (!stop || stop->align != TabStopPx::Align::Left) return false;
        constexpr float kEdge = 0.01f;
        const TabRule& rule = *job_.tabs;
        if (stop->x - tab_origin() < row_wrap() - kEdge) return false;
        if (rule.edge > 0.0f && stop->x > rule.edge + kEdge &&
            std::ranges::any_of(rule.stops, [&](const TabStopPx& t) { return std::abs(t.x - stop->x) < kEdge; }))
            return false;
        constexpr float kSame = 0.05f;  // px sums of the page's figures
        const bool at_margin = std::abs(rule.margin) < kSame && std::abs(tab_origin()) < kSame &&
                               row_.front().x < kSame && std::abs(stop->x - rule.edge) < kSame;
        return !at_margin || !only_blanks_after(pos);
    }

    bool only_blanks_after(std::size_t pos) const {
        const std::string_view all = job_.text;
        for (std::size_t p = pos + 1; p < all.size();) {
            const char32_t c = utf8::next(all, p);
            if (c == U'\n') return true;
            if (!is_space(c)) return false;
        }
        return true;
    }

    float tab_advance(float x, std::size_t pos, std::uint32_t section, const SectionFont& f, char32_t& leader) {
        if (!job_.tabs) return f.space * 4.0f;
        const std::optional<TabStopPx> next = stop_after(x);
        if (!next) return f.space * 4.0f;
        const TabStopPx stop = *next;
        leader = stop.leader;
        const float origin = tab_origin();
        const float target = stop.x - origin;
        if (stop.align == TabStopPx::Align::Left) return std::max(std::min(target, row_wrap()) - x, 0.0f);
        // What follows, measured as it will be placed.
        float text = 0.0f, before = -1.0f;
        const std::string_view all = job_.text;
        std::uint32_t s = section;
        for (std::size_t p = pos + 1; p < all.size();) {
            const std::size_t from = p;
            const char32_t c = utf8::next(all, p);
            if (c == U'\t' || c == U'\n') break;
            if (stop.align == TabStopPx::Align::Decimal && c == U'.' && before < 0.0f) before = text;
            s = section_at(from, s);
            const SectionFont& g = font(s);
            if (first_of_section(s, from)) text += job_.sections[s].leading_space;
            text += (g.letter_case != LetterCase::AsTyped || !g.drawn.empty() ? cased_advance(g, c) : metrics_.advance(g.id, c)) *
                    g.width_scale;
        }
        if (before < 0.0f) before = text;
        const float start = stop.align == TabStopPx::Align::Right    ? target - text
                            : stop.align == TabStopPx::Align::Center ? target - text * 0.5f
                                                                     : target - before;
        return std::clamp(start - x, 0.0f, std::max(row_wrap() - x - text, 0.0f));
    }

    // The hyphen a soft hyphen shows at a row's end.
    float soft_hyphen_advance(std::uint32_t section) {
        const SectionFont& f = font(section);
        const float adv = f.letter_case != LetterCase::AsTyped || !f.drawn.empty() ? cased_advance(f, U'-')
                                                                                 : metrics_.advance(f.id, U'-');
        return adv * f.width_scale;
    }

    // The first row may hold more than the others.
    float row_wrap() const { return job_.wrap_width + (rows_.empty() ? job_.first_row_room : 0.0f); }

    // Moves the glyphs after the last break (all of them past the row's last
    // glyph when there is none) to a new row.
    // Returns where the old row ended, so the caller can re-base its next glyph.
    float wrap(std::uint32_t section) {
        const std::size_t cut = last_break_ > 0 && last_break_ < row_.size() ? last_break_ : row_.size();
        std::vector<Glyph> tail(row_.begin() + static_cast<std::ptrdiff_t>(cut), row_.end());
        row_.resize(cut);
        std::vector<std::size_t> tail_at;
        if (long_) {
            tail_at.assign(row_at_.begin() + static_cast<std::ptrdiff_t>(cut), row_at_.end());
            row_at_.resize(cut);
        }
        const float old_end = x_;
        const float shift = tail.empty() ? x_ : tail.front().x;
        close_row(false, section, true);
        open_row();
        row_begin_ = tail_at.empty() ? pos_ : tail_at.front();
        for (std::size_t i = 0; i < tail.size(); ++i) {
            tail[i].x -= shift;
            row_.push_back(tail[i]);
            if (long_) row_at_.push_back(tail_at[i]);
        }
        x_ = old_end - shift;
        return old_end;
    }

    void push(const Glyph& g) {
        row_.push_back(g);
        if (long_) row_at_.push_back(pos_);
    }

    // Where a window of a long text ends: after a space or line feed past kWindowBytes, so that
    // no word is shaped or joined in two pieces; else at a character's start.
    std::size_t window_end_from(std::size_t begin) const {
        const std::string_view text = job_.text;
        if (text.size() - begin <= 2 * kWindowBytes) return text.size();
        const std::size_t target = begin + kWindowBytes;
        const std::size_t gap = text.substr(0, target + kWindowBytes).find_first_of(" \n\t", target);
        if (gap != std::string_view::npos) return gap + 1;
        std::size_t end = target;
        while (end < text.size() && !utf8::is_lead(static_cast<unsigned char>(text[end]))) ++end;
        return end;
    }

    void close_row(bool newline, std::uint32_t section, bool wrapped = false) {
        Row r;
        r.ends_with_newline = newline;
        float height = 0.0f, ascent = 0.0f, descent = 0.0f, gap = 0.0f, scale = 0.0f, least = 0.0f;
        bool flow = false;
        auto take = [&](const SectionFont& f) {
            if (!f.flow) {
                height = std::max(height, f.box);
                return;
            }
            flow = true;
            ascent = std::max(ascent, f.metrics.ascent);
            descent = std::max(descent, f.metrics.descent);
            gap = std::max(gap, f.metrics.gap);
            scale = std::max(scale, f.scale);
            least = std::max(least, f.least);
        };
        // Spaces and tabs leave the row's height to its other glyphs, as the export sets
        // it; the job's last row of nothing else takes the job's bare look.
        const auto blank = [](const Glyph& g) { return g.ch == U' ' || g.ch == U'\t'; };
        const bool bare = std::all_of(row_.begin(), row_.end(), blank);
        if (row_.empty()) take(font(section));
        else if (!bare) {
            for (const Glyph& g : row_)
                if (!blank(g)) take(font(g.section));
        } else if (!newline && !wrapped && bare_font_) {
            take(fonts_[*bare_font_]);
        } else {
            for (const Glyph& g : row_) take(font(g.section));
        }
        if (flow) height = std::max(height, std::max((ascent + descent) * scale + gap, least));
        // A multiple above single adds its height below the text, as the export sets it.
        const float below = flow && scale > 1.0f
                                ? std::clamp(height - std::max(ascent + descent + gap, least), 0.0f,
                                             (ascent + descent) * (scale - 1.0f))
                                : 0.0f;
        if (wrapped && !row_.empty() && row_.back().ch == kSoftHyphen)
            row_.back().advance = soft_hyphen_advance(row_.back().section);
        if (wrapped && job_.justify && std::isfinite(justify_width_)) justify();
        if (!row_.empty())
            order_right_to_left(row_, [this](const Glyph& g, char32_t ch) { return metrics_.advance(font(g.section).id, ch); });
        // The first row stands as far above and below its baseline as the job asks.
        float lower = 0.0f, taller = 0.0f;
        if (flow && rows_.empty()) {
            const float above = height - below - descent;
            lower = std::max(job_.first_row_above - above, 0.0f);
            taller = lower + std::max(job_.first_row_below - (height - above), 0.0f);
        }
        for (Glyph& g : row_) {
            const SectionFont& f = font(g.section);
            const bool top = !job_.sections.empty() && job_.sections[g.section].format->valign == VAlign::Top;
            g.y = (top ? 0.0f : height - below - f.metrics.height()) + lower;
        }
        height += taller;
        // The right end of the last glyph drawn that is not a trailing break (right-to-left
        // glyphs are not placed in storage order).
        float width = 0.0f;
        for (const Glyph& g : row_)
            if (!breaks_after(g.ch)) width = std::max(width, g.x + g.advance);
        r.rect = ImRect(0.0f, y_, width, y_ + height);
        r.sections = job_.sections.data();
        r.section_count = static_cast<std::uint32_t>(job_.sections.size());
        if (long_) {
            r.glyphs = GlyphList(static_cast<const GlyphSource*>(nullptr), 0, row_.size());
            spans_.push_back(RowSpan{row_begin_, wrapped});
        } else {
            starts_.push_back(glyphs_.size());
            glyphs_.insert(glyphs_.end(), row_.begin(), row_.end());
        }
        y_ += height;
        rows_.push_back(r);
        row_.clear();
    }

    // Spreads the room left in a wrapped row over its inner spaces after its
    // last tab: what the tabs placed stays.
    void justify() {
        std::size_t last = row_.size();
        while (last > 0 && breaks_after(row_[last - 1].ch)) --last;
        if (last == 0) return;
        std::size_t first = 0;
        for (std::size_t i = 0; i < last; ++i)
            if (row_[i].ch == U'\t') first = i + 1;
        std::size_t spaces = 0;
        for (std::size_t i = first; i < last; ++i) spaces += row_[i].ch == U' ';
        const float width = justify_width_ + (rows_.empty() ? job_.first_row_room : 0.0f);
        const float room = width - (row_[last - 1].x + row_[last - 1].advance);
        if (spaces == 0 || room <= 0.0f) return;
        const float each = room / static_cast<float>(spaces);
        float shift = 0.0f;
        for (std::size_t i = 0; i < row_.size(); ++i) {
            row_[i].x += shift;
            if (i >= first && i < last && row_[i].ch == U' ') {
                row_[i].advance += each;
                shift += each;
            }
        }
    }

    Galley rows_kept_elsewhere(Galley g, const std::shared_ptr<const LayoutJob>& job);
    Galley rows_laid_on_ask(Galley g, const std::shared_ptr<const LayoutJob>& job);
    std::size_t row_size(std::size_t i) const {
        return (i + 1 < rows_.size() ? starts_[i + 1] : glyphs_.size()) - starts_[i];
    }

    TextMetrics& metrics_;
    const LayoutJob& job_;
    float justify_width_ = 0.0f;
    bool last_wrapped_ = false;
    // A long text: rows keep where they begin, not their glyphs.
    bool long_ = false;
    bool lean_ = false;
    const LaidOnAsk* lean_source_ = nullptr;
    CountedOnAsk* lean_counts_ = nullptr;
    std::vector<RowSpan> spans_;
    std::vector<std::size_t> row_at_;  // the byte each glyph of the row being made stands for
    std::size_t row_begin_ = 0;
    std::size_t pos_ = 0;           // the byte being placed
    std::size_t window_first_ = 0;  // characters before the window being placed
    const SectionFont& font(std::uint32_t section) const {
        return fonts_[section < font_of_.size() ? font_of_[section] : 0];
    }

    std::vector<SectionFont> fonts_;
    std::vector<std::uint32_t> font_of_;  // each section's font
    std::optional<std::uint32_t> bare_font_;  // the job's bare look
    std::vector<Row> rows_;
    std::vector<Glyph> glyphs_;        // every row's, in order
    std::vector<std::size_t> starts_;  // where each row's glyphs begin in them
    std::vector<Glyph> row_;
    std::size_t chars_ = 0;
    std::size_t last_break_ = 0;
    float x_ = 0.0f;
    float y_ = 0.0f;
    char32_t prev_ = 0;
    // Shaped text: the job's characters, where each begins, its runs and the one being placed.
    struct Share {
        float advance = 0.0f;
        std::uint32_t cluster = 0;
    };
    std::vector<char32_t> chars_text_;
    std::vector<std::size_t> starts_of_;
    std::vector<ShapedRun> runs_;
    std::size_t next_run_ = 0;
    std::size_t shaped_begin_ = 0;
    std::size_t shaped_end_ = 0;
    std::vector<Share> share_;
    std::vector<DrawnGlyph> drawn_;
};

// The rows of a long text, each laid out again on its own when its glyphs are asked for.
class LaidAgain final : public GlyphSource {
public:
    LaidAgain(TextMetrics& metrics, std::shared_ptr<const LayoutJob> job, std::vector<RowSpan> spans,
              std::vector<std::uint32_t> sizes)
        : metrics_(metrics), job_(std::move(job)), spans_(std::move(spans)), sizes_(std::move(sizes)) {}

    const Glyph* glyphs(std::uint32_t row) const override { return kept(row).glyphs.data(); }
    const DrawnGlyph* drawn(std::uint32_t row) const override {
        const Kept& k = kept(row);
        return k.laid.rows.empty() ? nullptr : k.laid.rows.front().drawn;
    }

private:
    struct Kept {
        Galley laid;  // owns the shaped glyphs
        std::vector<Glyph> glyphs;
        std::uint64_t used = 0;
    };

    const Kept& kept(std::uint32_t row) const {
        std::lock_guard lock(mutex_);
        ++clock_;
        if (auto it = kept_.find(row); it != kept_.end()) {
            it->second.used = clock_;
            return it->second;
        }
        if (kept_.size() >= kKeptRows) {
            auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                           [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
            kept_.erase(oldest);
        }
        Kept& k = kept_[row];
        lay_out(row, k);
        k.used = clock_;
        return k;
    }

    void lay_out(std::uint32_t row, Kept& k) const {
        const std::size_t begin = spans_[row].begin;
        const std::size_t end = row + 1 < spans_.size() ? spans_[row + 1].begin : job_->text.size();
        std::uint32_t first = 0;
        LayoutJob part = sub_job(*job_, begin, end, &first);
        part.wrap_width = std::numeric_limits<float>::infinity();
        Builder b(metrics_, part, true);
        if (spans_[row].wrapped) b.justify_as_wrapped(job_->wrap_width);
        k.laid = b.run();
        const Row& laid = k.laid.rows.front();
        k.glyphs.assign(laid.glyphs.begin(), laid.glyphs.end());
        for (Glyph& g : k.glyphs) g.section += first;
        // The row holds as many as it was measured with, whatever a second layout gives.
        const float end_x = k.glyphs.empty() ? 0.0f : k.glyphs.back().x + k.glyphs.back().advance;
        k.glyphs.resize(sizes_[row], Glyph{U' ', end_x, 0.0f, 0.0f, first});
        if (k.glyphs.empty()) k.glyphs.reserve(1);  // a non-null store for an empty row
    }

    TextMetrics& metrics_;
    std::shared_ptr<const LayoutJob> job_;
    std::vector<RowSpan> spans_;
    std::vector<std::uint32_t> sizes_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::uint32_t, Kept> kept_;
    mutable std::uint64_t clock_ = 0;
};

// The glyphs of galleys laid out again, the last asked for kept: the rows on
// view and the caret's ask for theirs at every frame, the others never.
class LaidOnAsk;

struct Relaid {
    LayoutJob job;  // what `laid` was laid out from, when its source keeps none of its own
    Galley laid;
    std::vector<std::vector<Glyph>> padded;  // rows laid out again to another count than they were measured with
    std::vector<const Glyph*> glyphs;
    std::vector<const DrawnGlyph*> drawn;
};

class KeptLayouts {
public:
    static KeptLayouts& get() {
        static auto* kept = new KeptLayouts;  // never destroyed: galleys may outlive every static
        return *kept;
    }

    std::mutex mutex;

    // With the mutex held: the owner's glyphs, laid out by `lay` when not kept.
    template <class Lay>
    const Relaid& find(const void* owner, Lay&& lay) {
        if (auto it = at_.find(owner); it != at_.end()) {
            order_.splice(order_.begin(), order_, it->second);
            return *it->second->second;
        }
        while (order_.size() >= kKeptLayouts) {
            at_.erase(order_.back().first);
            order_.pop_back();
        }
        order_.emplace_front(owner, std::make_unique<Relaid>(lay()));
        at_[owner] = order_.begin();
        return *order_.front().second;
    }

    void forget(const void* owner) {
        std::lock_guard lock(mutex);
        if (auto it = at_.find(owner); it != at_.end()) {
            order_.erase(it->second);
            at_.erase(it);
        }
    }

    std::size_t size() {
        std::lock_guard lock(mutex);
        return order_.size();
    }

private:
    static constexpr std::size_t kKeptLayouts = 4096;
    using Order = std::list<std::pair<const void*, std::unique_ptr<Relaid>>>;
    Order order_;  // the last asked for first
    std::unordered_map<const void*, Order::iterator> at_;
};

// The glyph counts of a lean galley's rows: those of a paragraph of one or two rows, nearly
// every one in a long document, held in place rather than in a block of their own.
class RowCounts {
public:
    RowCounts() = default;
    explicit RowCounts(const std::vector<std::uint32_t>& counts) : size_(static_cast<std::uint32_t>(counts.size())) {
        if (size_ > kInline) {
            many_ = std::make_unique<std::uint32_t[]>(size_);
            std::copy(counts.begin(), counts.end(), many_.get());
        } else {
            std::copy(counts.begin(), counts.end(), few_);
        }
    }
    std::size_t size() const { return size_; }
    std::uint32_t operator[](std::size_t i) const { return size_ > kInline ? many_[i] : few_[i]; }

private:
    static constexpr std::uint32_t kInline = 2;
    std::uint32_t few_[kInline] = {};
    std::uint32_t size_ = 0;
    std::unique_ptr<std::uint32_t[]> many_;
};

// Lays the rows out again from their job.
class LaidOnAsk : public GlyphSource {
public:
    explicit LaidOnAsk(std::shared_ptr<TextMetrics> metrics) : metrics_(std::move(metrics)) {}
    ~LaidOnAsk() override { KeptLayouts::get().forget(this); }
    LaidOnAsk(const LaidOnAsk&) = delete;
    LaidOnAsk& operator=(const LaidOnAsk&) = delete;

    const Glyph* glyphs(std::uint32_t row) const override {
        KeptLayouts& kept = KeptLayouts::get();
        std::lock_guard lock(kept.mutex);
        return kept.find(this, [&] { return lay_out(); }).glyphs[row];
    }
    const DrawnGlyph* drawn(std::uint32_t row) const override {
        KeptLayouts& kept = KeptLayouts::get();
        std::lock_guard lock(kept.mutex);
        return kept.find(this, [&] { return lay_out(); }).drawn[row];
    }

protected:
    // The rows and the glyphs each was measured with.
    virtual std::size_t row_count() const = 0;
    virtual std::uint32_t row_size(std::size_t row) const = 0;
    // The job to lay out again: its own, or one made into `scratch`.
    virtual const LayoutJob& job_to_lay(LayoutJob& scratch) const = 0;

    std::shared_ptr<TextMetrics> metrics_;  // kept: the context's may be replaced while this galley lives

private:
    Relaid lay_out() const {
        Relaid r;
        r.laid = Builder(*metrics_, job_to_lay(r.job), true).run();
        const std::size_t rows = row_count();
        r.padded.reserve(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            const std::uint32_t size = row_size(i);
            const Row* laid = i < r.laid.rows.size() ? &r.laid.rows[i] : nullptr;
            r.drawn.push_back(laid ? laid->drawn : nullptr);
            if (laid && laid->glyphs.size() == size && size > 0) {
                r.glyphs.push_back(laid->glyphs.begin());
                continue;
            }
            // Laid out with other fonts since: the row holds as many as it was measured with.
            std::vector<Glyph>& own = r.padded.emplace_back();
            if (laid) own.assign(laid->glyphs.begin(), laid->glyphs.end());
            const float end_x = own.empty() ? 0.0f : own.back().x + own.back().advance;
            own.resize(size, Glyph{U' ', end_x, 0.0f, 0.0f, 0});
            own.reserve(1);  // a non-null store for an empty row
            r.glyphs.push_back(own.data());
        }
        return r;
    }
};

// The source of a galley held by value, keeping the job, its one copy: the galley's
// reference to the job owns it.
class CountedOnAsk final : public LaidOnAsk {
public:
    CountedOnAsk(std::shared_ptr<TextMetrics> metrics, LayoutJob job) : LaidOnAsk(std::move(metrics)), job_(std::move(job)) {}
    const LayoutJob& job() const { return job_; }
    // Once, before a row asks.
    void set_counts(const std::vector<std::uint32_t>& sizes) { sizes_ = RowCounts(sizes); }

protected:
    std::size_t row_count() const override { return sizes_.size(); }
    std::uint32_t row_size(std::size_t row) const override { return sizes_[row]; }
    const LayoutJob& job_to_lay(LayoutJob&) const override { return job_; }

private:
    LayoutJob job_;
    RowCounts sizes_;
};

// A job's words and sections in one store: in place for a line of one format and
// a few words (nearly every paragraph of a long document), else in one block.
class KeptJob {
public:
    explicit KeptJob(const LayoutJob& job)
        : size_(static_cast<std::uint32_t>(job.text.size())), count_(static_cast<std::uint32_t>(job.sections.size())),
          wrap_width_(job.wrap_width), first_row_room_(job.first_row_room), break_on_newline_(job.break_on_newline),
          justify_(job.justify), tall_(job.first_row_above != 0.0f || job.first_row_below != 0.0f) {
        // A taller first row's measures follow the words in the block, rare enough to cost
        // the other lines nothing.
        const std::size_t need = count_ * sizeof(Section) + size_ + (tall_ ? 2 * sizeof(float) : 0);
        std::byte* data = inline_;
        if (need > kInline || tall_) {
            far_ = std::make_unique<std::byte[]>(need);
            data = far_.get();
        }
        std::uninitialized_copy(job.sections.begin(), job.sections.end(), reinterpret_cast<Section*>(data));
        std::copy_n(job.text.data(), size_, reinterpret_cast<char*>(data + count_ * sizeof(Section)));
        if (tall_) {
            const float tall[] = {job.first_row_above, job.first_row_below};
            std::memcpy(data + count_ * sizeof(Section) + size_, tall, sizeof(tall));
        }
    }
    ~KeptJob() { std::destroy_n(const_cast<Section*>(sections()), count_); }
    KeptJob(const KeptJob&) = delete;
    KeptJob& operator=(const KeptJob&) = delete;

    const Section* sections() const {
        return count_ == 0 ? nullptr : std::launder(reinterpret_cast<const Section*>(far_ ? far_.get() : inline_));
    }
    std::uint32_t section_count() const { return count_; }
    LayoutJob job() const {
        LayoutJob j;
        const std::byte* data = far_ ? far_.get() : inline_;
        j.text.assign(reinterpret_cast<const char*>(data + count_ * sizeof(Section)), size_);
        j.sections.assign(sections(), sections() + count_);
        j.wrap_width = wrap_width_;
        j.break_on_newline = break_on_newline_;
        j.justify = justify_;
        j.first_row_room = first_row_room_;
        if (tall_) {
            float tall[2];
            std::memcpy(tall, data + count_ * sizeof(Section) + size_, sizeof(tall));
            j.first_row_above = tall[0];
            j.first_row_below = tall[1];
        }
        return j;
    }

private:
    // One section and a line of 40 bytes: the galley's block stays at 240 B.
    static constexpr std::size_t kInline = sizeof(Section) + 40;
    alignas(Section) std::byte inline_[kInline];
    std::unique_ptr<std::byte[]> far_;
    std::uint32_t size_ = 0;   // bytes of text
    std::uint32_t count_ = 0;  // sections
    float wrap_width_ = 0.0f;
    float first_row_room_ = 0.0f;
    bool break_on_newline_ = true;
    bool justify_ = false;
    bool tall_ = false;  // the block ends in the first row's two measures
};

// A shared lean galley and its source in one block, with its job's words and
// format in place: the rows' glyph counts are the galley's own.
class LeanGalley final : public LaidOnAsk {
public:
    LeanGalley(std::shared_ptr<TextMetrics> metrics, const LayoutJob& job) : LaidOnAsk(std::move(metrics)), job_(job) {}
    const KeptJob& kept() const { return job_; }
    Galley galley;

protected:
    std::size_t row_count() const override { return galley.rows.size(); }
    std::uint32_t row_size(std::size_t row) const override {
        return static_cast<std::uint32_t>(galley.rows[row].glyphs.size());
    }
    const LayoutJob& job_to_lay(LayoutJob& scratch) const override { return scratch = job_.job(); }

private:
    KeptJob job_;
};

Galley Builder::rows_laid_on_ask(Galley g, const std::shared_ptr<const LayoutJob>& job) {
    if (lean_counts_) {
        std::vector<std::uint32_t> sizes(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) sizes[i] = static_cast<std::uint32_t>(row_size(i));
        lean_counts_->set_counts(sizes);
    }
    const LaidOnAsk* source = lean_source_;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].glyphs = GlyphList(source, static_cast<std::uint32_t>(i), row_size(i));
        rows_[i].drawn = nullptr;
    }
    // The job's reference owns the source (which holds the job): no block of references for it.
    g.job = job;
    // Kept for as long as the document is open: no room for rows that never come.
    rows_.shrink_to_fit();
    g.rows = std::move(rows_);
    g.chars = chars_;
    g.update_rect();
    return g;
}

Galley Builder::rows_kept_elsewhere(Galley g, const std::shared_ptr<const LayoutJob>& job) {
    std::vector<std::uint32_t> sizes(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) sizes[i] = static_cast<std::uint32_t>(rows_[i].glyphs.size());
    auto source = std::make_shared<const LaidAgain>(metrics_, job ? job : std::make_shared<const LayoutJob>(job_),
                                                    std::move(spans_), std::move(sizes));
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i].glyphs = GlyphList(source.get(), static_cast<std::uint32_t>(i), rows_[i].glyphs.size());
    g.storage.push_back(std::move(source));
    g.rows = std::move(rows_);
    g.chars = chars_;
    g.update_rect();
    return g;
}

}  // namespace

std::vector<char32_t> decode_chars(std::string_view text) {
    std::vector<char32_t> out;
    for_each_char(text, [&](char32_t ch, std::size_t) { out.push_back(ch); });
    return out;
}

Galley layout(TextMetrics& metrics, std::shared_ptr<const LayoutJob> job) {
    Galley g = Builder(metrics, *job).run(job);
    g.job = std::move(job);
    return g;
}

Galley layout(TextMetrics& metrics, LayoutJob job) {
    return layout(metrics, std::make_shared<const LayoutJob>(std::move(job)));
}

Galley layout_lean(std::shared_ptr<TextMetrics> metrics, LayoutJob job) {
    auto source = std::make_shared<CountedOnAsk>(metrics, std::move(job));
    const std::shared_ptr<const LayoutJob> kept(source, &source->job());
    Builder b(*metrics, source->job());
    b.keep_no_glyphs(source.get(), source.get());
    Galley g = b.run(kept);
    if (!g.job) g.job = kept;
    return g;
}

std::shared_ptr<const Galley> shared_lean(std::shared_ptr<TextMetrics> metrics, LayoutJob job) {
    // A text too long for a lean layout keeps its rows' source apart, with the job it owns.
    if (job.text.size() > kLongTextBytes) return std::make_shared<const Galley>(layout_lean(std::move(metrics), std::move(job)));
    auto block = std::make_shared<LeanGalley>(metrics, job);
    Builder b(*metrics, job);
    b.keep_no_glyphs(block.get());
    Galley& g = block->galley;
    g = b.run(std::shared_ptr<const LayoutJob>(std::shared_ptr<const void>(), &job));
    // The rows read their formats from the block's copy of the job, not from `job`, which goes.
    g.job = nullptr;
    for (Row& r : g.rows) r.sections = block->kept().sections();
    return std::shared_ptr<const Galley>(block, &g);
}

Galley layout_lean(std::shared_ptr<TextMetrics> metrics, const std::shared_ptr<const LayoutJob>& job) {
    return layout_lean(std::move(metrics), LayoutJob(*job));
}

std::size_t kept_lean_layouts() { return KeptLayouts::get().size(); }

namespace {
thread_local std::size_t rows_looked = 0;
// Fewer rows are walked as fast as they are halved into.
constexpr std::size_t kCountedRows = 64;
}  // namespace

std::size_t rows_looked_at() { return rows_looked; }

const std::vector<std::size_t>* RowStarts::counted(const std::vector<Row>& rows, std::size_t offset) const {
    if (rows.size() < kCountedRows) return nullptr;
    if (!starts_ || starts_->size() > rows.size() + 1) starts_ = std::make_unique<std::vector<std::size_t>>(1, 0);
    std::vector<std::size_t>& s = *starts_;
    while (s.size() <= rows.size() && s.back() <= offset) {
        s.push_back(s.back() + rows[s.size() - 1].char_count());
        ++rows_looked;
    }
    return starts_.get();
}

std::pair<std::size_t, std::size_t> RowStarts::walk_from(const std::vector<Row>& rows, std::size_t offset) const {
    const std::vector<std::size_t>* s = counted(rows, offset);
    if (!s) return {0, 0};
    // No row ending at or before the offset holds it: a row's end is the next one's start,
    // less its line feed, and only the last row holds the offset at its end without one.
    std::size_t first = static_cast<std::size_t>(std::upper_bound(s->begin() + 1, s->end(), offset) - (s->begin() + 1));
    first = std::min(first, std::min(s->size() - 1, rows.size() - 1));
    return {first, (*s)[first]};
}

std::optional<std::size_t> RowStarts::start_of(const std::vector<Row>& rows, std::size_t row) const {
    if (rows.size() < kCountedRows) return std::nullopt;
    row = std::min(row, rows.size());
    counted(rows, 0);
    std::vector<std::size_t>& s = *starts_;
    while (s.size() <= row) {
        s.push_back(s.back() + rows[s.size() - 1].char_count());
        ++rows_looked;
    }
    return s[row];
}

void RowStarts::replaced(std::size_t from, std::size_t was_end, std::size_t now_end, const std::vector<Row>& rows) {
    if (!starts_) return;
    std::vector<std::size_t>& s = *starts_;
    if (from > was_end || from > now_end) {
        starts_.reset();
        return;
    }
    // Counted no further than the rows replaced: counted on again from their first when asked.
    if (was_end >= s.size()) {
        if (from < s.size()) s.resize(from + 1);
        return;
    }
    const std::size_t tail_was = s[was_end];
    const auto at = s.begin() + static_cast<std::ptrdiff_t>(was_end);
    if (now_end > was_end) s.insert(at, now_end - was_end, 0);
    else s.erase(s.begin() + static_cast<std::ptrdiff_t>(now_end), at);
    std::size_t start = s[from];
    for (std::size_t r = from; r < now_end; ++r) {
        s[r] = start;
        start += rows[r].char_count();
    }
    rows_looked += now_end - from;
    if (s.size() > rows.size() + 1) {
        starts_.reset();
        return;
    }
    if (start == tail_was) return;
    for (std::size_t r = now_end; r < s.size(); ++r) s[r] = s[r] + start - tail_was;
}

const TextFormat& Row::format_of(const Glyph& g) const {
    static const TextFormat fallback;
    return g.section < section_count ? *sections[g.section].format : fallback;
}

void Galley::update_rect() {
    row_starts.drop();
    rows_descend = false;
    if (rows.empty()) {
        rect = ImRect();
        return;
    }
    rect = rows.front().rect;
    bool descend = true;
    const Row* before = nullptr;
    for (const Row& r : rows) {
        rect.Add(r.rect);
        if (before && (r.rect.Min.y < before->rect.Min.y || r.rect.Max.y < before->rect.Max.y)) descend = false;
        before = &r;
    }
    rows_descend = descend;
}

std::pair<std::size_t, std::size_t> Galley::rows_across(float top, float bottom) const {
    if (!rows_descend) return {0, rows.size()};
    const auto first = std::partition_point(rows.begin(), rows.end(), [&](const Row& r) { return r.rect.Max.y < top; });
    const auto end = std::partition_point(first, rows.end(), [&](const Row& r) { return r.rect.Min.y <= bottom; });
    return {static_cast<std::size_t>(first - rows.begin()), static_cast<std::size_t>(end - rows.begin())};
}

std::size_t Galley::row_start(std::size_t row) const {
    if (const auto start = row_starts.start_of(rows, row)) return *start;
    std::size_t n = 0;
    for (std::size_t i = 0; i < row && i < rows.size(); ++i) n += rows[i].char_count();
    return n;
}

RowCursor Galley::cursor_of(std::size_t offset) const {
    auto [first, start] = row_starts.walk_from(rows, offset);
    for (std::size_t i = first; i < rows.size(); ++i) {
        ++rows_looked;
        const Row& r = rows[i];
        const std::size_t end = start + r.glyphs.size();
        if (offset < end || (offset == end && (r.ends_with_newline || i + 1 == rows.size())))
            return {i, offset - start};
        start += r.char_count();
    }
    if (rows.empty()) return {};
    return {rows.size() - 1, rows.back().glyphs.size()};
}

std::size_t Galley::offset_of(RowCursor c) const {
    if (rows.empty()) return 0;
    const std::size_t row = std::min(c.row, rows.size() - 1);
    return row_start(row) + std::min(c.column, rows[row].glyphs.size());
}

ImRect Galley::caret_rect(std::size_t offset) const {
    if (rows.empty()) return {};
    const RowCursor c = cursor_of(offset);
    const Row& r = rows[c.row];
    float x = 0.0f;
    if (c.column < r.glyphs.size()) x = r.glyphs[c.column].x;
    else if (!r.glyphs.empty()) x = r.glyphs.back().x + r.glyphs.back().advance;
    x += r.rect.Min.x;
    return ImRect(x, r.rect.Min.y, x, r.rect.Max.y);
}

std::size_t Galley::offset_in_row(std::size_t row, float x) const {
    if (rows.empty()) return 0;
    row = std::min(row, rows.size() - 1);
    const Row& r = rows[row];
    const float local = x - r.rect.Min.x;
    std::size_t col = r.glyphs.size();
    for (std::size_t i = 0; i < r.glyphs.size(); ++i)
        if (!r.glyphs[i].inside_cluster() && local < r.glyphs[i].x + r.glyphs[i].advance * 0.5f) {
            col = i;
            break;
        }
    // A wrapped row's last space belongs to the row but the caret after it is the next row's start.
    if (col == r.glyphs.size() && !r.ends_with_newline && row + 1 < rows.size() && col > 0) --col;
    return row_start(row) + col;
}

bool Galley::inside_cluster(std::size_t offset) const {
    if (rows.empty()) return false;
    const RowCursor c = cursor_of(offset);
    const Row& r = rows[c.row];
    return c.column < r.glyphs.size() && r.glyphs[c.column].inside_cluster();
}

std::size_t Galley::step_left(std::size_t offset) const {
    std::size_t at = std::min(offset, chars);
    if (at == 0) return 0;
    --at;
    while (at > 0 && inside_cluster(at)) --at;
    return at;
}

std::size_t Galley::step_right(std::size_t offset) const {
    std::size_t at = std::min(offset, chars);
    if (at == chars) return chars;
    ++at;
    while (at < chars && inside_cluster(at)) ++at;
    return at;
}

std::size_t Galley::offset_at(ImVec2 point) const {
    if (rows.empty()) return 0;
    // The row nearest in height first, then across: a point beside a short row
    // (right of its end, left of its start) is on that row, however near a
    // longer row above or below reaches.
    auto distance = [&](std::size_t i) {
        ImRect r = rows[i].rect;
        if (r.GetWidth() <= 0.0f) r.Max.x = r.Min.x + 1.0f;
        return std::pair{std::max({r.Min.y - point.y, 0.0f, point.y - r.Max.y}),
                         std::max({r.Min.x - point.x, 0.0f, point.x - r.Max.x})};
    };
    std::size_t best = 0;
    auto best_d = distance(0);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto d = distance(i);
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return offset_in_row(best, point.x);
}

}  // namespace kavrin_desktop::text
