// The flow both edit benchmarks work on: paragraphs of Uzbek Latin, Cyrillic
// and English words in three runs (plain, bold, plain), a footnote reference
// in every fifth, about `bytes` of UTF-8 in all.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/document/paragraph.h"

namespace edit_sample {

// `one_paragraph` puts all of the text in a single paragraph.
inline std::vector<kavrin_core::document::Paragraph> make_flow(std::size_t bytes, bool one_paragraph = false) {
    using namespace kavrin_core::document;
    static const char* words[] = {"oʻzbek", "tili", "Toshkent", "shahri", "город", "книги", "библиотеке",
                                  "the",    "quick", "document", "дўст",   "kitob", "maktab", "va"};
    RunStyle bold;
    bold.bold = true;
    std::vector<Paragraph> flow;
    std::size_t total = 0, k = 0;
    for (std::size_t n = 0; total < bytes; ++n) {
        if (flow.empty() || !one_paragraph) flow.emplace_back();
        Paragraph& p = flow.back();
        std::string parts[3];
        for (std::string& part : parts) {
            for (int w = 0; w < 20; ++w) {
                part += words[(k * 7 + k / 13) % std::size(words)];
                part += ' ';
                ++k;
            }
        }
        total += parts[0].size() + parts[1].size() + parts[2].size();
        p.runs.push_back(Run::text_run(std::move(parts[0])));
        p.runs.push_back(Run::text_run(std::move(parts[1]), bold));
        if (n % 5 == 0) p.runs.push_back(Run::note_run(n / 5));
        p.runs.push_back(Run::text_run(std::move(parts[2])));
    }
    return flow;
}

}  // namespace edit_sample
