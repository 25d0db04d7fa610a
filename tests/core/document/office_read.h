// How LibreOffice reads a saved file, for the writers' tests: the file laid out
// as PDF and read back word by word with its page and position, or converted to
// another format to compare structure.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"

namespace office_read {

namespace fs = std::filesystem;

// One word of a laid-out page: its page (from 1) and its box's left and top edge, in points.
struct Word {
    std::string text;
    int page = 0;
    double x = 0, y = 0;
};

struct Layout {
    std::vector<Word> words;
    int pages = 0;
    std::vector<std::pair<double, double>> sizes;  // each page's width and height, in points

    // The first word of that text, absent when LibreOffice laid none out.
    std::optional<Word> find(std::string_view text) const {
        for (const Word& w : words)
            if (w.text == text) return w;
        return std::nullopt;
    }
};

inline bool available() { return kavrin_test::on_path("soffice") && kavrin_test::on_path("pdftotext"); }

namespace detail {

inline std::string attribute(std::string_view tag, std::string_view name) {
    const std::string key = std::string(name) + "=\"";
    auto at = tag.find(key);
    if (at == std::string_view::npos) return {};
    at += key.size();
    return std::string(tag.substr(at, tag.find('"', at) - at));
}

// A character attribute as mutool writes it: the character itself, or "&#xNNN;"
// (and the five named entities) for what it escapes, made UTF-8.
inline std::string character(std::string_view value) {
    static const std::pair<std::string_view, std::string_view> named[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    for (const auto& [entity, c] : named)
        if (value == entity) return std::string(c);
    if (!value.starts_with("&#x") || !value.ends_with(';')) return std::string(value);
    const auto code = static_cast<char32_t>(std::strtoul(std::string(value.substr(3)).c_str(), nullptr, 16));
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

}  // namespace detail

// `file` laid out by LibreOffice (through `filter` when given, "HTML (StarWriter)" for a page)
// in `dir`/`name` (its own profile and output folder), read back word by word.
// `target`: the PDF export with its options ("pdf:writer_pdf_Export:{...}").
inline std::expected<Layout, std::string> layout(const fs::path& file, const fs::path& dir, std::string_view filter = {},
                                                 std::string_view target = "pdf") {
    const fs::path out = dir / ("pdf-" + file.stem().string());
    fs::create_directories(out);
    auto pdf = filter.empty() ? kavrin_test::soffice_convert(file, target, out, dir / "profile")
                              : kavrin_test::soffice_convert_from(file, filter, target, out, dir / "profile");
    if (!pdf) return std::unexpected(pdf.error());
    std::string xml;
    if (kavrin_test::run({"pdftotext", "-bbox", pdf->string(), "-"}, &xml) != 0)
        return std::unexpected("pdftotext failed on " + pdf->string());
    Layout result;
    std::size_t at = 0;
    while (true) {
        const auto page = xml.find("<page ", at);
        const auto word = xml.find("<word ", at);
        if (word == std::string::npos && page == std::string::npos) break;
        if (page != std::string::npos && (word == std::string::npos || page < word)) {
            ++result.pages;
            const std::string_view page_tag(xml.data() + page, xml.find('>', page) - page);
            result.sizes.emplace_back(std::atof(detail::attribute(page_tag, "width").c_str()),
                                      std::atof(detail::attribute(page_tag, "height").c_str()));
            at = page + 1;
            continue;
        }
        const auto close = xml.find('>', word);
        const auto end = xml.find("</word>", close);
        if (close == std::string::npos || end == std::string::npos) break;
        const std::string_view tag(xml.data() + word, close - word);
        Word w;
        w.text = xml.substr(close + 1, end - close - 1);
        w.page = result.pages;
        w.x = std::atof(detail::attribute(tag, "xMin").c_str());
        w.y = std::atof(detail::attribute(tag, "yMin").c_str());
        result.words.push_back(std::move(w));
        at = end;
    }
    return result;
}

// `file` converted by LibreOffice to `target` ("fodt", "txt:Text (encoded):UTF8", "html") in
// `dir`: the text of the result.
inline std::expected<std::string, std::string> converted(const fs::path& file, std::string_view target,
                                                         const fs::path& dir, std::string_view filter = {}) {
    const std::string ext(target.substr(0, target.find(':')));
    const fs::path out = dir / (ext + "-" + file.stem().string() + "-" + file.extension().string().substr(1));
    fs::create_directories(out);
    auto made = filter.empty() ? kavrin_test::soffice_convert(file, target, out, dir / "profile")
                               : kavrin_test::soffice_convert_from(file, filter, target, out, dir / "profile");
    if (!made) return std::unexpected(made.error());
    return kavrin_test::read_file(*made);
}

// The lines of LibreOffice's text export of `file`, each without the indent the
// export gives a list item: the text it lays out, list labels and all.
inline std::expected<std::vector<std::string>, std::string> text_lines(const fs::path& file, const fs::path& dir) {
    auto text = converted(file, "txt:Text (encoded):UTF8", dir);
    if (!text) return std::unexpected(text.error());
    std::vector<std::string> out;
    std::string_view rest = *text;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);  // the export's byte order mark
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.emplace_back(line.substr(std::min(line.find_first_not_of(' '), line.size())));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return out;
}

// The lines LibreOffice lays `file` out in, page by page and top to bottom: the
// words whose tops stand within a point of each other, left to right, joined by
// spaces, list labels and all.
inline std::expected<std::vector<std::string>, std::string> pdf_lines(const fs::path& file, const fs::path& dir) {
    auto laid = layout(file, dir);
    if (!laid) return std::unexpected(laid.error());
    std::vector<Word> words = std::move(laid->words);
    std::ranges::stable_sort(words, [](const Word& a, const Word& b) { return std::pair(a.page, a.y) < std::pair(b.page, b.y); });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < words.size();) {
        std::size_t j = i + 1;
        while (j < words.size() && words[j].page == words[i].page && words[j].y - words[i].y < 1.0) ++j;
        std::stable_sort(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(j),
                         [](const Word& a, const Word& b) { return a.x < b.x; });
        std::string line;
        for (std::size_t k = i; k < j; ++k) line += (k > i ? " " : "") + words[k].text;
        out.push_back(std::move(line));
        i = j;
    }
    return out;
}

// The face LibreOffice sets a word in: the font's name in its PDF and its size.
struct Face {
    std::string font;
    double size = 0;
    bool operator==(const Face&) const = default;
};

// Each word LibreOffice lays out in `file` with its face, as mutool reads the PDF; a
// word met twice keeps its first face.
inline std::expected<std::map<std::string, Face>, std::string> word_faces(const fs::path& file, const fs::path& dir) {
    const fs::path out = dir / ("faces-" + file.stem().string());
    fs::create_directories(out);
    auto pdf = kavrin_test::soffice_convert(file, "pdf", out, dir / "profile");
    if (!pdf) return std::unexpected(pdf.error());
    std::string xml;
    if (kavrin_test::run({"mutool", "draw", "-F", "stext", "-o", "-", pdf->string()}, &xml) != 0)
        return std::unexpected("mutool failed on " + pdf->string());
    std::map<std::string, Face> words;
    std::string word;
    Face face;
    auto finish = [&] {
        if (!word.empty()) words.emplace(word, face);
        word.clear();
    };
    for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const std::size_t close = xml.find('>', at);
        if (close == std::string::npos) break;
        const std::string_view tag(xml.data() + at, close - at);
        if (tag.starts_with("<font ")) {
            finish();
            face = Face{detail::attribute(tag, "name"), std::atof(detail::attribute(tag, "size").c_str())};
        } else if (tag.starts_with("</line") || tag.starts_with("</font")) {
            finish();
        } else if (tag.starts_with("<char ")) {
            const std::string c = detail::character(detail::attribute(tag, "c"));
            if (c == " ") finish();
            else word += c;
        }
    }
    finish();
    return words;
}

// Each word LibreOffice lays out in `file` and whether it set it in a bold face.
inline std::expected<std::map<std::string, bool>, std::string> bold_words(const fs::path& file, const fs::path& dir) {
    auto faces = word_faces(file, dir);
    if (!faces) return std::unexpected(faces.error());
    std::map<std::string, bool> out;
    for (const auto& [word, face] : *faces) out.emplace(word, face.font.find("Bold") != std::string::npos);
    return out;
}

// How often `needle` occurs in `text`.
inline std::size_t count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

}  // namespace office_read
