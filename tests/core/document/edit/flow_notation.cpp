/*
 * Parses short spec strings into paragraphs and runs, and prints model values back in nearly the
 * same notation for test failures. Parsing goes from flow through para to run_of, one level at a
 * time, and the describe overloads nest the same way in reverse. same_flow joins the two sides: it
 * rejects a result whose runs could still be merged, then compares whole models and uses describe
 * only for the message. Nothing is shared between calls.
 */
#include "tests/core/document/edit/flow_notation.h"

#include "core/document/edit/flow.h"

namespace kavrin_core::document::edit::testing {

namespace {

// Each call yields equal values, so two neighbouring '@' runs compare equal in is_canonical and
// count as mergeable.
Native props() { return Native{"<w:rPr/>", "", DocFormat::Docx}; }

}  // namespace

// Marks are consumed from the front in any order until the first other character, and the rest is
// the text. "*+ab" becomes a bold inserted run "ab", while in "a*b" the star is plain text.
Run run_of(std::string_view spec) {
    RunStyle style;
    bool with_props = false, inserted = false;
    while (!spec.empty()) {
        char c = spec.front();
        if (c == '*') style.bold = true;
        else if (c == '/') style.italic = true;
        else if (c == '~') style.strike = true;
        else if (c == '^') style.vertical = VerticalAlign::Superscript;
        else if (c == '@') with_props = true;
        else if (c == '+') inserted = true;
        else break;
        spec.remove_prefix(1);
    }
    Run run;
    // Only an exact match after the marks makes an object run: "*#" is a bold picture, but "#a" is
    // a text run.
    if (spec == "#") run = Run::image_run(0);
    else if (spec == "%") run = Run::note_run(0);
    else if (spec == "$") run = Run::field_run(Field::Page);
    else run = Run::text_run(std::string(spec));
    // Style, properties and change are set after the factories because each factory result
    // replaces the whole run.
    run.style = style;
    if (with_props) run.properties = props();
    if (inserted) run.change = Revision{std::nullopt, RevisionKind::Insertion};
    return run;
}

Paragraph para(std::string_view spec) {
    Paragraph p;
    // The first colon always ends a format, so text holding a colon needs a format before it:
    // "H:a:b" is a heading with the run "a:b", while "a:b" reports an unknown format.
    if (auto colon = spec.find(':'); colon != std::string_view::npos) {
        std::string_view f = spec.substr(0, colon);
        spec.remove_prefix(colon + 1);
        if (f == "H") p.format.role = Role::heading(1);
        else if (f == "T") p.format.role = Role::Title{};
        else if (f == "C") p.format.align = Align::Center;
        else if (f.size() == 2 && (f[0] == 'N' || f[0] == 'B'))
            p.format.list = ListItem{f[0] == 'N' ? ListKind::Numbered : ListKind::Bullet,
                                     static_cast<std::uint8_t>(f[1] - '0')};
        else ADD_FAILURE() << "unknown format " << f;
    }
    // An empty spec gives no runs at all. A leading or doubled bar gives an empty text run, but
    // "a|" gives just "a", because the loop stops once nothing follows the bar.
    while (!spec.empty()) {
        std::size_t bar = spec.find('|');
        p.runs.push_back(run_of(spec.substr(0, bar)));
        if (bar == std::string_view::npos) break;
        spec.remove_prefix(bar + 1);
    }
    return p;
}

std::vector<Paragraph> flow(std::initializer_list<std::string_view> specs) {
    std::vector<Paragraph> out;
    for (std::string_view s : specs) out.push_back(para(s));
    return out;
}

std::vector<Paragraph> flow(const std::vector<std::string>& specs) {
    std::vector<Paragraph> out;
    for (const std::string& s : specs) out.push_back(para(s));
    return out;
}

std::string describe(const Run& run) {
    std::string out;
    if (run.style->bold) out += '*';
    if (run.style->italic) out += '/';
    if (run.style->strike) out += '~';
    if (run.style->vertical == VerticalAlign::Superscript) out += '^';
    // The size in braces is output only; run_of has no mark for it and would read "{12}" as text.
    if (run.style->size) {
        out += '{';
        out += std::to_string(*run.style->size);
        out += '}';
    }
    if (run.properties) out += '@';
    if (run.change) out += '+';
    if (run.image) out += '#';
    else if (run.note) out += '%';
    else if (run.field) out += '$';
    else out += run.text.empty() ? std::string("<empty>") : run.text;
    return out;
}

std::string describe(const Paragraph& paragraph) {
    std::string out;
    const ParagraphFormat& f = paragraph.format;
    // The first matching format wins, so a centred heading prints as "H:" without its alignment.
    if (f.role.is<Role::Heading>()) out += "H:";
    else if (f.role.is<Role::Title>()) out += "T:";
    else if (f.align == Align::Center) out += "C:";
    else if (f.list) {
        out += f.list->kind == ListKind::Numbered ? 'N' : 'B';
        out += std::to_string(f.list->level);
        out += ':';
    }
    for (std::size_t i = 0; i < paragraph.runs.size(); ++i) {
        if (i > 0) out += '|';
        out += describe(paragraph.runs[i]);
    }
    return out;
}

std::string describe(const std::vector<Paragraph>& paragraphs) {
    std::string out = "[";
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) out += ", ";
        out += '"';
        out += describe(paragraphs[i]);
        out += '"';
    }
    return out + "]";
}

// Neighbours may stay apart if style, change or properties differ: "a|*b" passes and "a|b" fails.
// An object run between two text runs also keeps them apart.
bool is_canonical(const Paragraph& paragraph) {
    const std::vector<Run>& runs = paragraph.runs;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (is_text_run(runs[i]) && runs[i].text.empty()) return false;
        if (i > 0 && is_text_run(runs[i]) && is_text_run(runs[i - 1]) && runs[i].style == runs[i - 1].style &&
            runs[i].change == runs[i - 1].change && runs[i].properties == runs[i - 1].properties)
            return false;
    }
    return true;
}

::testing::AssertionResult same_flow(const std::vector<Paragraph>& got, const std::vector<Paragraph>& want) {
    // This runs before the equality check, so unmerged runs fail even when `want` spells out the
    // same ones.
    for (const Paragraph& p : got)
        if (!is_canonical(p))
            return ::testing::AssertionFailure() << "runs not canonical in " << describe(got);
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got  " << describe(got) << "\nwant " << describe(want);
}

}  // namespace kavrin_core::document::edit::testing
