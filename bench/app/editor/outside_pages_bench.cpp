// Outside documents paged by the editor and by the PDF export beside
// LibreOffice's PDF of each: page counts, and the share of LibreOffice's pages
// whose first body word the export's page of the same number starts with.
// KAVRIN_OUTSIDE_PAGES names a folder of .docx/.odt files, each beside
// LibreOffice's PDF of it (same stem, .pdf); without it the bench is skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/text/freetype_metrics.h"
#include "bench/app/editor/editor_rig.h"
#include "core/document/io/io.h"
#include "core/document/pdf_export/layout.h"
#include "tests/support/process.h"

namespace {

namespace doc = kavrin_core::document;
namespace pdf_export = kavrin_core::document::pdf_export;

struct Word {
    float x, y;  // left, top
    std::string text;
};

// The first word of the topmost line inside the body's band (between the top
// margin and the bottom one), or "" on an empty page.
std::string first_word(std::vector<Word> words, float top, float bottom) {
    std::erase_if(words, [&](const Word& w) { return w.y < top - 4.0f || w.y > bottom; });
    if (words.empty()) return {};
    const float y = std::min_element(words.begin(), words.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
    std::erase_if(words, [&](const Word& w) { return w.y > y + 3.0f; });
    return std::min_element(words.begin(), words.end(), [](auto& a, auto& b) { return a.x < b.x; })->text;
}

// pdftotext writes its word boxes as XML.
std::string unescaped(std::string s) {
    static const std::pair<std::string_view, std::string_view> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

std::string leading_word(const std::string& s) {
    // Spaces opening a line stand before the word, not for it.
    const auto begin = std::min(s.find_first_not_of(' '), s.size());
    const auto end = s.find(' ', begin);
    return s.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// LibreOffice's pages' first body words, from pdftotext's word boxes.
std::vector<std::string> pdf_starts(const std::filesystem::path& pdf, float top, float bottom) {
    std::string out;
    if (kavrin_test::run({"pdftotext", "-bbox", pdf.string(), "-"}, &out) != 0) return {};
    std::vector<std::string> starts;
    std::vector<Word> words;
    bool open = false;
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    std::size_t at = 0;
    for (;;) {
        const std::size_t page = out.find("<page ", at);
        const std::size_t end = page == std::string::npos ? out.size() : page;
        if (open) {
            const std::string chunk = out.substr(at, end - at);
            for (std::sregex_iterator it(chunk.begin(), chunk.end(), word), stop; it != stop; ++it)
                words.push_back({std::stof((*it)[1]), std::stof((*it)[2]), unescaped((*it)[3])});
            starts.push_back(first_word(std::move(words), top, bottom));
            words.clear();
        }
        if (page == std::string::npos) break;
        open = true;
        at = page + 1;
    }
    return starts;
}

std::vector<std::string> export_starts(const pdf_export::Laid& laid, float top, float bottom) {
    std::vector<std::string> starts;
    for (const pdf_export::Page& page : laid.pages) {
        std::vector<Word> words;
        for (const auto& item : page)
            if (const auto* t = std::get_if<pdf_export::item::Text>(&item))
                // Spaces alone (a line opening with them) show nothing to pdftotext either.
                if (t->text.find_first_not_of(' ') != std::string::npos)
                    words.push_back({t->x, t->y - t->look.size * 0.8f, leading_word(t->text)});
        starts.push_back(first_word(std::move(words), top, bottom));
    }
    return starts;
}

// Each line's baseline on one page (1-based) and its first word: the export's,
// and LibreOffice's taken as its words' boxes' foot less the face's descent.
void list_lines(const pdf_export::Laid& laid, const std::filesystem::path& pdf, std::size_t page) {
    if (page == 0 || page > laid.pages.size()) return;
    std::map<int, std::pair<float, std::string>> ours;
    for (const auto& item : laid.pages[page - 1])
        if (const auto* t = std::get_if<pdf_export::item::Text>(&item)) {
            auto [it, fresh] = ours.try_emplace(static_cast<int>(std::lround(t->y * 4.0f)), t->x, leading_word(t->text));
            if (!fresh && t->x < it->second.first) it->second = {t->x, leading_word(t->text)};
        }
    for (const auto& [y, word] : ours)
        std::fprintf(stderr, "%zu ours %7.2f %7.2f %s\n", page, y / 4.0f, word.first, word.second.c_str());
    std::string out;
    const std::string number = std::to_string(page);
    if (kavrin_test::run({"pdftotext", "-f", number, "-l", number, "-bbox", pdf.string(), "-"}, &out) != 0) return;
    std::map<int, std::pair<float, std::string>> theirs;
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (std::sregex_iterator it(out.begin(), out.end(), word), stop; it != stop; ++it) {
        const float x = std::stof((*it)[1]), y = std::stof((*it)[2]);
        auto [at, fresh] = theirs.try_emplace(static_cast<int>(std::lround(y * 4.0f)), x, unescaped((*it)[3]));
        if (!fresh && x < at->second.first) at->second = {x, unescaped((*it)[3])};
    }
    for (const auto& [y, word] : theirs)
        std::fprintf(stderr, "%zu LibreOffice %7.2f %7.2f %s\n", page, y / 4.0f, word.first, word.second.c_str());
}

std::size_t editor_pages(kavrin_bench::EditorRig& rig, doc::Document d) {
    rig.ctx.set_metrics_factory([](const kavrin_desktop::text::FontDefinitions& defs) {
        return kavrin_desktop::text::freetype_metrics(defs);
    });
    kavrin_desktop::editor::rich::RichEditor e(std::move(d), 7);
    std::size_t last = 0, same = 0;
    for (int i = 0; i < 80 && same < 4; ++i) {
        rig.frame(e);
        same = e.page_count() == last ? same + 1 : 0;
        last = e.page_count();
    }
    return last;
}

void BM_OutsidePages(benchmark::State& state) {
    const char* folder = std::getenv("KAVRIN_OUTSIDE_PAGES");
    if (!folder || !std::filesystem::is_directory(folder)) {
        state.SkipWithError("KAVRIN_OUTSIDE_PAGES names no folder");
        return;
    }
    std::map<std::string, std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto ext = entry.path().extension();
        if ((ext == ".docx" || ext == ".odt") && std::filesystem::exists(std::filesystem::path(entry.path()).replace_extension(".pdf")))
            files.emplace(entry.path().filename().string(), entry.path());
    }
    kavrin_bench::EditorRig rig;
    double matched = 0, compared = 0, same_count = 0, editor_agrees = 0;
    for (auto _ : state) {
        matched = compared = same_count = editor_agrees = 0;
        for (const auto& [name, path] : files) {
            auto read = doc::read_path(path, path.extension() == ".odt" ? doc::DocFormat::Odt : doc::DocFormat::Docx);
            if (!read) continue;
            const doc::PageSetup setup = read->section.page;
            const float top = setup.margins.top, bottom = setup.height - setup.margins.bottom;
            pdf_export::Layout layout(
                pdf_export::Typesetter(pdf_export::FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), *read),
                setup);
            const pdf_export::Laid laid = std::move(layout).run();
            const auto ours = export_starts(laid, top, bottom);
            const auto theirs = pdf_starts(std::filesystem::path(path).replace_extension(".pdf"), top, bottom);
            const std::size_t editor = editor_pages(rig, std::move(*read));
            std::size_t hits = 0;
            // KAVRIN_OUTSIDE_PAGES_LIST=1 lists each page's first word, ours beside LibreOffice's.
            if (std::getenv("KAVRIN_OUTSIDE_PAGES_LIST"))
                for (std::size_t p = 0; p < std::max(ours.size(), theirs.size()); ++p)
                    std::fprintf(stderr, "%s %zu: %s %.0fx%.0f | %s\n", name.c_str(), p + 1,
                                 p < ours.size() ? ours[p].c_str() : "-", p < laid.setups.size() ? laid.setups[p].width : 0.0f,
                                 p < laid.setups.size() ? laid.setups[p].height : 0.0f,
                                 p < theirs.size() ? theirs[p].c_str() : "-");
            // KAVRIN_OUTSIDE_PAGES_LINES=name:page lists that page's lines, ours beside LibreOffice's.
            // Page 0 lists every page's.
            if (const char* lines = std::getenv("KAVRIN_OUTSIDE_PAGES_LINES"); lines && std::string(lines).starts_with(name + ":")) {
                const std::size_t asked = std::stoul(std::string(lines).substr(name.size() + 1));
                for (std::size_t p = asked ? asked : 1; p <= (asked ? asked : laid.pages.size()); ++p)
                    list_lines(laid, std::filesystem::path(path).replace_extension(".pdf"), p);
            }
            std::size_t starts = 0;  // LibreOffice's pages that start with a word
            for (std::size_t p = 0; p < std::min(ours.size(), theirs.size()); ++p)
                hits += !theirs[p].empty() && ours[p] == theirs[p];
            for (const std::string& s : theirs) starts += !s.empty();
            if (ours.size() == theirs.size()) {
                ++same_count;
                matched += static_cast<double>(hits);
                compared += static_cast<double>(starts);
            }
            editor_agrees += editor == ours.size();
            state.counters[name + " editor"] = static_cast<double>(editor);
            state.counters[name + " export"] = static_cast<double>(ours.size());
            state.counters[name + " LibreOffice"] = static_cast<double>(theirs.size());
            state.counters[name + " starts"] = static_cast<double>(hits);
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["same page count"] = same_count;
    state.counters["editor = export"] = editor_agrees;
    // Over files whose export has LibreOffice's page count, and their pages that
    // LibreOffice starts with a word (a page of pictures only has no start to match).
    state.counters["page starts matched"] = compared > 0 ? matched / compared : 0.0;
}
BENCHMARK(BM_OutsidePages)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();
