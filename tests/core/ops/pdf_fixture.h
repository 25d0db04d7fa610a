// PDFs made with qpdf's API for the page-tool tests, and what qpdf and poppler
// read back from the tools' output.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavrin_test {

struct OutlineItem {
    std::string title;
    int level = 1;  // 1 is the top
    int page = 0;   // 0-based
};

struct Fixture {
    int pages = 3;
    std::string label = "P";  // page k shows "{label}{k}" (k from 1)
    // 0: every page a direct kid of the root; n: n pages per branch, three levels deep.
    int branch = 0;
    // MediaBox, Resources (and Rotate, when given) only on the page-tree root.
    bool inherit = false;
    std::optional<int> root_rotate;
    std::vector<OutlineItem> outline;
    // Every page also draws the same picture, stored as a separate identical stream.
    bool duplicate_images = false;
    // Lines of running text each page draws below its label, as a page of a book does.
    int text_lines = 0;
    // Page sizes cycle through this list ({612, 792} when empty).
    std::vector<std::pair<int, int>> sizes;
};

void write_fixture(const std::filesystem::path& path, const Fixture& fixture);

// A PDF put together by hand (object k is bodies[k - 1], written as given) with a
// correct cross-reference table: for inputs qpdf's own writer would never make.
std::string handwritten_pdf(const std::vector<std::string>& bodies, const std::string& trailer = "/Root 1 0 R");
// Two pages with an outline whose titles and destinations take every form a
// title or destination may have: escapes, octal codes, line ends and nested
// parentheses in strings, UTF-16 and PDFDocEncoding text, hex strings, an indirect
// title, named destinations by name and by string, an action, a destination
// dictionary, a key given twice and comments.
std::string tricky_outline_pdf();
// A one-page handwritten PDF showing `text`, whose page carries `extra` entries.
std::string one_page_pdf(const std::string& text, const std::string& extra = "");

// An outline item as read back: depth from 1, title, 1-based target page.
struct ReadOutline {
    int level = 0;
    std::string title;
    int page = 0;
    bool operator==(const ReadOutline&) const = default;
};

struct Inspected {
    bool valid = false;                  // qpdf --check found no error or warning
    std::vector<std::string> texts;      // pdftotext -raw of each page, trimmed
    std::vector<ReadOutline> outline;    // qpdf --json
    std::vector<long long> rotate;       // each page's effective /Rotate
    bool flat = false;                   // every page a direct kid of the root
    std::string check_output;
};

Inspected inspect(const std::filesystem::path& pdf);

// "{label}1".."{label}n".
std::vector<std::string> labels(const std::string& label, int first, int last);

}  // namespace kavrin_test
