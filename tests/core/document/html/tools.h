// Files made by outside programs for the HTML and Markdown tests: a Markdown
// fixture with a picture, pandoc and LibreOffice runs, and a summary of pandoc's
// JSON tree to check what a peer made of our output.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body; inside
// a helper only the helper would end. The argument must be a string literal, because it is joined
// to the message text by literal concatenation.
#define REQUIRE_TOOL(tool) \
    if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool " is not installed"

namespace peer_tools {

namespace fs = std::filesystem;

// A 4 x 2 red picture.
inline std::string red_png() {
    return kavrin_test::rgb_png(4, 2, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{0xFF, 0, 0}; });
}

// Embeds the picture in the text itself, so the Markdown fixture stays a single file.
inline std::string png_data_uri() {
    std::string png = red_png();
    return "data:image/png;base64," + kavrin_core::base64_encode(std::vector<std::uint8_t>(png.begin(), png.end()));
}

// Footnotes, a pipe table, nested lists, links, a data-URI picture, a quote and code.
inline std::string markdown_fixture() {
    // List items have distinct texts because Summary::list_depth is keyed by them. Four spaces
    // open each level, so "deeper item" lies at depth 3.
    return "# Main Title\n\n"
           "Intro with **bold**, *italic*, ~~gone~~ and a [link](https://example.org/a) here.[^n1]\n\n"
           "## Section Two\n\n"
           "- first item\n    - nested item\n        - deeper item\n- second item\n\n"
           "1. one\n2. two\n\n"
           "| Name | Value |\n|------|-------|\n| a    | 1     |\n| b    | 2     |\n\n"
           "![red](" + png_data_uri() + ")\n\n"
           "> A quote line.\n\n"
           "```\ncode line\n```\n\n"
           "Last paragraph.[^n2]\n\n"
           "[^n1]: First note.\n[^n2]: Second note with *style*.\n";
}

// pandoc converting `input` (a file) between formats; its output, nullopt on failure.
inline std::optional<std::string> pandoc(const fs::path& input, std::string_view from, std::string_view to,
                                         bool standalone = false) {
    std::vector<std::string> args = {"pandoc", "-f", std::string(from), "-t", std::string(to)};
    // With -s pandoc writes a complete document and not a fragment; the metadata supplies its
    // title.
    if (standalone) args.insert(args.end(), {"-s", "--metadata", "title=fixture"});
    args.push_back(input.string());
    std::string out;
    if (kavrin_test::run(args, &out) != 0) return std::nullopt;
    return out;
}

// `input` converted by LibreOffice into `dir`/out-<name>; the result's text, or "" on failure.
inline std::string soffice(const fs::path& dir, const fs::path& input, std::string_view target,
                           std::vector<std::string> extra = {}) {
    fs::path out = dir / ("out-" + input.filename().string());
    fs::create_directories(out);
    std::vector<std::string> args = kavrin_test::soffice_command(dir / "profile");
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--convert-to", std::string(target), "--outdir", out.string(), input.string()});
    if (kavrin_test::run(args) != 0) return {};
    // The target may name a filter as well as an extension, so the result is found by the input's
    // stem and not by a full name built in advance.
    for (const auto& e : fs::directory_iterator(out)) {
        if (e.path().stem() == input.stem()) return kavrin_test::read_file(e.path());
    }
    // A run can report success and still leave no matching file; that counts as failure too.
    return {};
}

// What pandoc's tree holds, in the terms the tests check.
struct Summary {
    std::vector<std::pair<int, std::string>> headers;
    // A repeated item text overwrites the earlier depth.
    std::map<std::string, int> list_depth;  // item text -> nesting depth (1 = outermost)
    std::set<std::string> links, images;
    // Code blocks only; inline code is not collected here, nor does it reach text.
    std::vector<std::string> code;
    int notes = 0, tables = 0;
    std::string text;  // every Str, spaced
};

namespace detail {

// Flattens a list of inlines to plain text, so Str "first", Space, Str "item" gives "first item".
// Formatting wrappers are entered and kinds not named here, such as Note or Image, add nothing.
// Link and Span keep their inlines at index 1, after the attributes.
inline std::string inline_text(const nlohmann::json& inlines) {
    std::string out;
    if (!inlines.is_array()) return out;
    for (const auto& i : inlines) {
        std::string t = i.value("t", "");
        if (t == "Str") out += i["c"].get<std::string>();
        else if (t == "Space" || t == "SoftBreak" || t == "LineBreak") out += ' ';
        else if (t == "Emph" || t == "Strong" || t == "Strikeout" || t == "Underline" || t == "Superscript" ||
                 t == "Subscript")
            out += inline_text(i["c"]);
        else if (t == "Link" || t == "Span") out += inline_text(i["c"][1]);
        else if (t == "Code") out += i["c"][1].get<std::string>();
    }
    return out;
}

// Recurses through arrays and tagged objects and ignores bare strings, numbers and nulls. That is
// why a node's whole content, attributes included, can be handed on without picking it apart.
// depth grows only on entering a list item.
inline void walk(const nlohmann::json& node, int depth, Summary& s) {
    if (node.is_array()) {
        for (const auto& child : node) walk(child, depth, s);
        return;
    }
    if (!node.is_object() || !node.contains("t")) return;
    std::string t = node["t"].get<std::string>();
    // Nodes such as Space have no "c"; c then refers to this null value, which ends the recursion.
    const nlohmann::json empty;
    const nlohmann::json& c = node.contains("c") ? node["c"] : empty;
    if (t == "Str") {
        s.text += c.get<std::string>();
    } else if (t == "Space" || t == "SoftBreak" || t == "LineBreak") {
        s.text += ' ';
    } else if (t == "Header") {
        // A header's content is level, attributes, inlines. The inlines are walked as well, so
        // heading words and links also count in the totals.
        s.headers.emplace_back(c[0].get<int>(), inline_text(c[2]));
        walk(c[2], depth, s);
    } else if (t == "Link" || t == "Image") {
        (t == "Link" ? s.links : s.images).insert(c[2][0].get<std::string>());
        // Content is attributes, inlines, then the target pair whose first element is the URL.
        // Walking the inlines adds the link text or picture description to text.
        walk(c[1], depth, s);
    } else if (t == "CodeBlock") {
        s.code.push_back(c[1].get<std::string>());
    } else if (t == "Note") {
        ++s.notes;
        // The note's words land in text at the point of its reference.
        walk(c, depth, s);
    } else if (t == "Table") {
        ++s.tables;
        walk(c, depth, s);
    } else if (t == "BulletList" || t == "OrderedList") {
        // A bullet list's content is the items themselves; an ordered list puts its numbering
        // attributes first.
        const nlohmann::json& items = t == "BulletList" ? c : c[1];
        for (const auto& item : items) {
            for (const auto& block : item) {
                std::string bt = block.value("t", "");
                // Only the item's own paragraphs are recorded, with outermost items at 0 + 1 = 1.
                // A list nested in the item is reached by the walk below with depth + 1, so its
                // items get 2.
                if (bt == "Plain" || bt == "Para") s.list_depth[inline_text(block["c"])] = depth + 1;
            }
            walk(item, depth + 1, s);
        }
    } else if (t == "Para" || t == "Plain") {
        walk(c, depth, s);
        s.text += '\n';
    } else {
        walk(c, depth, s);
    }
}

}  // namespace detail

inline Summary summarize(const std::string& json_text) {
    Summary s;
    // Parsing runs without exceptions; malformed input yields a discarded value and so an empty
    // Summary, which then fails the caller's checks on content.
    auto j = nlohmann::json::parse(json_text, nullptr, false);
    if (j.is_discarded()) return s;
    detail::walk(j["blocks"], 0, s);
    return s;
}

}  // namespace peer_tools
