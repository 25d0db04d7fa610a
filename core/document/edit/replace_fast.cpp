#include "core/document/edit/replace_fast.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/document/edit/flow.h"
#include "core/document/edit/kept_marks.h"
#include "core/document/edit/replace_index.h"
#include "core/document/edit/text_edit.h"
#include "core/document/style_table.h"
#include "core/utf8.h"

namespace kavrin_core::document::edit {

namespace {

// Replacing the matches one by one from the last leaves a flow in which
//  - every paragraph holding a replaced match, or begun by a line feed of a
//    replacement, has canonical runs (normalize) and every other paragraph is
//    as it was;
//  - a paragraph begun by a replacement's line feed has the properties of the
//    paragraph holding that match (a title or heading as Normal when nothing
//    followed the replacement on its line);
//  - the new text is in the style style_at gave at the match start + 1 just
//    before the match was replaced, with the preserved properties of the text
//    run it was inserted next to.
// What each match sees of the flow at its turn is the original text before its
// end and the final text after it, so the looks are taken in one backward
// pass and the flow is then built in one forward pass.

const RunStyle kDefaultStyle{};
const Boxed<Native> kNoProperties{};

using Properties = Boxed<Native>;

// One match and how it is replaced.
struct Step {
    std::size_t begin = 0;  // bytes of the flow text
    std::size_t end = 0;
    std::size_t paragraph = 0;  // holding `begin`
    std::string with;           // expanded, carriage returns dropped
    const RunStyle* style = &kDefaultStyle;
    const Properties* first_properties = &kNoProperties;  // of the text before the first line feed
    const Properties* later_properties = &kNoProperties;  // of the text after a line feed
    bool plain_tails = false;  // paragraphs begun by its line feeds drop a title or heading role

    std::string_view first_line() const { return std::string_view(with).substr(0, with.find('\n')); }
    bool splits() const { return with.find('\n') != std::string::npos; }
};

// What follows a replaced match on its line in the final flow.
struct Ahead {
    bool any = false;                                 // some character
    const Properties* first_properties = &kNoProperties;  // of the first one, when in a text run
    const RunStyle* text_style = nullptr;             // of the first character in a text run
};

std::string without_returns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

bool is_title_or_heading(const Paragraph& p) {
    return p.format.role.is<Role::Title>() || p.format.role.is<Role::Heading>();
}

class Planner {
public:
    Planner(const std::vector<Paragraph>& paragraphs, const FlowIndex& index, std::vector<Step>& steps)
        : paragraphs_(paragraphs), index_(index), steps_(steps), ahead_(steps.size()) {}

    void plan(std::string_view text, ReplacementExpander& expander) {
        for (std::size_t k = steps_.size(); k-- > 0;) {
            Step& step = steps_[k];
            step.with = without_returns(expander.expand(text.substr(step.begin, step.end - step.begin)));
            ahead_[k] = ahead(k);
            const Ahead& next = ahead_[k];
            step.style = style(k);
            const ParagraphSpan& span = index_.paragraph(step.paragraph);
            if (step.begin > span.begin) {
                const RunSpan& before = index_.run(index_.run_at(step.paragraph, step.begin - 1));
                step.first_properties = before.text ? &before.run->properties : &kNoProperties;
            } else {
                step.first_properties = next.first_properties;
            }
            step.later_properties = next.first_properties;
            step.plain_tails = !next.any && is_title_or_heading(paragraphs_[step.paragraph]);
        }
    }

private:
    bool next_starts_in(std::size_t k, std::size_t p) const {
        return k + 1 < steps_.size() && steps_[k + 1].paragraph == p;
    }

    // The final text after match k up to the end of its line.
    Ahead ahead(std::size_t k) const {
        Ahead a;
        const std::size_t pos = steps_[k].end;
        const std::size_t q = index_.paragraph_at(pos);
        const bool reaches_next = k + 1 < steps_.size() && steps_[k + 1].begin <= index_.paragraph(q).end;
        const std::size_t limit = reaches_next ? steps_[k + 1].begin : index_.paragraph(q).end;
        if (pos < limit) {
            std::size_t i = index_.run_at(q, pos);
            const RunSpan& r = index_.run(i);
            a.any = true;
            if (r.text) {
                a.first_properties = &r.run->properties;
                a.text_style = &r.run->style.get();
                return a;
            }
            std::size_t t = index_.next_char(i);
            if (t != kNoRun && index_.run(t).begin < limit) {
                a.text_style = &index_.run(t).run->style.get();
                return a;
            }
        }
        if (!reaches_next) return a;
        const Step& next = steps_[k + 1];
        if (!next.first_line().empty()) {
            if (!a.any) {
                a.any = true;
                a.first_properties = next.first_properties;
            }
            if (!a.text_style) a.text_style = next.style;
            return a;
        }
        if (next.splits()) return a;
        const Ahead& later = ahead_[k + 1];
        if (!a.any) return later;
        if (!a.text_style) a.text_style = later.text_style;
        return a;
    }

    // The first character in a text run from run i up to byte `limit`, else
    // the first one after the match.
    const RunStyle* first_text_style(std::size_t i, std::size_t limit, std::size_t k) const {
        std::size_t t = i == kNoRun ? kNoRun : index_.next_char(i);
        if (t != kNoRun && index_.run(t).begin < limit) return &index_.run(t).run->style.get();
        return ahead_[k].text_style ? ahead_[k].text_style : &kDefaultStyle;
    }

    const RunStyle* style_of(std::size_t run) const {
        return run == kNoRun ? &kDefaultStyle : &index_.run(run).run->style.get();
    }

    // style_at(match start + 1) on the flow as it is when match k is replaced.
    // A paragraph a later match was replaced in has canonical runs by then;
    // any other still has its own.
    const RunStyle* style(std::size_t k) const {
        const Step& step = steps_[k];
        const std::size_t p = step.paragraph;
        if (step.begin < index_.paragraph(p).end) {
            std::size_t i = index_.run_at(p, step.begin);
            if (!next_starts_in(k, p)) {
                std::size_t t = index_.prev_text(i);
                return style_of(t != kNoRun ? t : index_.first_text(p));
            }
            std::size_t t = index_.prev_char(i);
            if (t != kNoRun) return style_of(t);
            return first_text_style(i, step.end, k);
        }
        // The match starts with a line feed: the start of the next paragraph.
        const std::size_t q = p + 1;
        if (!next_starts_in(k, q)) return style_of(index_.first_text(q));
        const ParagraphSpan& span = index_.paragraph(q);
        return first_text_style(span.first_run < span.end_run ? span.first_run : kNoRun, step.end, k);
    }

    const std::vector<Paragraph>& paragraphs_;
    const FlowIndex& index_;
    std::vector<Step>& steps_;
    std::vector<Ahead> ahead_;
};

class Builder {
public:
    Builder(std::vector<Paragraph>& paragraphs, const FlowIndex& index)
        : paragraphs_(paragraphs), index_(index) {
        out_.reserve(paragraphs.size());
    }

    void build(const std::vector<Step>& steps) {
        std::size_t p = 0;
        std::size_t pos = 0;
        open(0);
        for (const Step& step : steps) {
            while (p < step.paragraph) {
                copy(p, pos, index_.paragraph(p).end);
                close();
                ++p;
                pos = index_.paragraph(p).begin;
                open(p);
            }
            // A line untouched so far starts at this paragraph's start: copy it now.
            touched_ = true;
            copy(p, pos, step.begin);
            std::string_view rest = step.with;
            std::size_t lf = rest.find('\n');
            add_text(rest.substr(0, lf), *step.style, *step.first_properties);
            while (lf != std::string_view::npos) {
                rest.remove_prefix(lf + 1);
                close();
                open_tail(paragraphs_[step.paragraph], step.plain_tails);
                lf = rest.find('\n');
                add_text(rest.substr(0, lf), *step.style, *step.later_properties);
            }
            pos = step.end;
            p = index_.paragraph_at(pos);
        }
        while (true) {
            copy(p, pos, index_.paragraph(p).end);
            close();
            if (p + 1 == paragraphs_.size()) break;
            ++p;
            pos = index_.paragraph(p).begin;
            open(p);
        }
        for (auto [at, from] : kept_) out_[at] = std::move(paragraphs_[from]);
        paragraphs_ = std::move(out_);
    }

private:
    void open(std::size_t p) {
        line_ = Paragraph{};
        origin_ = p;
        touched_ = false;
    }

    void open_tail(const Paragraph& holder, bool plain) {
        line_ = Paragraph{};
        line_.native = holder.native;
        line_.format = holder.format;
        if (plain) line_.format.role = Role::Normal{};
        origin_ = kNoRun;
        touched_ = true;
    }

    void close() {
        if (!touched_) {
            kept_.emplace_back(out_.size(), origin_);
            out_.emplace_back();
            return;
        }
        if (origin_ != kNoRun) {
            line_.native = paragraphs_[origin_].native;
            line_.format = paragraphs_[origin_].format;
        }
        normalize(line_);
        out_.push_back(std::move(line_));
    }

    // The original characters of paragraph p in bytes [from, to), into a touched line.
    void copy(std::size_t p, std::size_t from, std::size_t to) {
        if (!touched_ || from >= to) return;
        const ParagraphSpan& span = index_.paragraph(p);
        for (std::size_t i = index_.run_at(p, from); i < span.end_run && index_.run(i).begin < to; ++i) {
            const RunSpan& r = index_.run(i);
            if (r.end <= from) continue;
            if (!r.text) {  // an object is one character, never cut
                line_.runs.push_back(*r.run);
                continue;
            }
            std::size_t a = std::max(from, r.begin) - r.begin;
            std::size_t b = std::min(to, r.end) - r.begin;
            add(std::string_view(r.run->text).substr(a, b - a), r.run->style, r.run->properties, r.run->change);
        }
    }

    void add_text(std::string_view piece, const RunStyle& style, const Properties& properties) {
        add(piece, style, properties, std::nullopt);
    }

    // Text joins the line's last run when normalize would merge them anyway.
    void add(std::string_view text, const RunStyle& style, const Properties& properties,
             const std::optional<Revision>& change) {
        if (text.empty()) return;
        if (!line_.runs.empty()) {
            Run& last = line_.runs.back();
            if (is_text_run(last) && last.style == style && last.change == change && last.properties == properties) {
                last.text += text;
                return;
            }
        }
        Run run = Run::text_run(std::string(text));
        run.style = styles_.share(style);
        run.properties = properties;
        run.change = change;
        line_.runs.push_back(std::move(run));
    }

    std::vector<Paragraph>& paragraphs_;
    StyleTable styles_;  // the pieces of one format share its record
    const FlowIndex& index_;
    std::vector<Paragraph> out_;
    std::vector<std::pair<std::size_t, std::size_t>> kept_;  // out_ position, original paragraph
    Paragraph line_;
    std::size_t origin_ = 0;  // the original paragraph the line starts with; kNoRun after a line feed
    bool touched_ = false;
};

}  // namespace

bool replaceable_in_one_pass(const std::vector<Paragraph>& paragraphs, std::string_view text) {
    for (const Paragraph& p : paragraphs)
        for (const Run& run : p.runs)
            if (run.is_atomic() && run.text != kObjectReplacement) return false;
    return utf8::valid(text);
}

bool replace_matches(std::vector<Paragraph>& paragraphs, std::string_view text,
                     const std::vector<CharRange>& matches, ReplacementExpander& expander) {
    if (matches.empty()) return true;
    const FlowIndex index(paragraphs);
    std::vector<Step> steps(matches.size());
    // Character offsets to bytes in one walk.
    std::size_t byte = 0, chars = 0;
    auto byte_at = [&](std::size_t c) {
        while (chars < c && byte < text.size()) {
            ++byte;
            while (byte < text.size() && !utf8::is_lead(static_cast<unsigned char>(text[byte]))) ++byte;
            ++chars;
        }
        return byte;
    };
    for (std::size_t k = 0; k < matches.size(); ++k) {
        steps[k].begin = byte_at(matches[k].start);
        steps[k].end = byte_at(matches[k].end);
        steps[k].paragraph = index.paragraph_at(steps[k].begin);
    }
    Planner(paragraphs, index, steps).plan(text, expander);
    for (const Step& step : steps) {
        const std::size_t last = index.paragraph_at(step.end);
        if (!step.splits() && last == step.paragraph) continue;
        for (std::size_t p = step.paragraph; p <= last && p < paragraphs.size(); ++p)
            if (holds_marks(paragraphs[p].native)) return false;
    }
    Builder(paragraphs, index).build(steps);
    return true;
}

}  // namespace kavrin_core::document::edit
