// Where every run of a flow sits in its flow text, in bytes, with the text
// runs nearest to each run of its paragraph: the lookups replace-all makes for
// each match, answered without walking the flow.
#pragma once

#include <cstddef>
#include <vector>

#include "core/document/document.h"

namespace kavrin_core::document::edit {

inline constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);

// A run and its bytes in the flow text.
struct RunSpan {
    const Run* run = nullptr;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool text = false;  // a text run (possibly empty)
    bool has_text() const { return text && end > begin; }
};

// A paragraph's runs and bytes in the flow text (its line feed at `end`).
struct ParagraphSpan {
    std::size_t first_run = 0;
    std::size_t end_run = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Refers to the runs of the paragraphs it was built from: they must outlive it unchanged.
class FlowIndex {
public:
    explicit FlowIndex(const std::vector<Paragraph>& paragraphs);

    const ParagraphSpan& paragraph(std::size_t p) const { return spans_[p]; }
    const RunSpan& run(std::size_t i) const { return runs_[i]; }

    // The paragraph holding a byte; its line feed belongs to it.
    std::size_t paragraph_at(std::size_t byte) const;
    // The last run of the paragraph beginning at or before the byte: for a byte
    // inside the paragraph's text, the run holding it. kNoRun when none.
    std::size_t run_at(std::size_t p, std::size_t byte) const;

    // Last text run (empty ones too) at or before run i of its paragraph.
    std::size_t prev_text(std::size_t i) const { return prev_text_[i]; }
    // Last / first text run with text at or before / at or after run i.
    std::size_t prev_char(std::size_t i) const { return prev_char_[i]; }
    std::size_t next_char(std::size_t i) const { return next_char_[i]; }
    // The paragraph's first text run (empty ones too).
    std::size_t first_text(std::size_t p) const { return first_text_[p]; }

private:
    std::vector<RunSpan> runs_;
    std::vector<ParagraphSpan> spans_;
    std::vector<std::size_t> prev_text_, prev_char_, next_char_, first_text_;
};

}  // namespace kavrin_core::document::edit
