/*
 * Turns an office package into numbered paragraphs and writes their translations back. The
 * byte-level analyze opens the package, takes the list of parts from format::plan, and scans each
 * part that is present into paragraphs with ids from one shared counter. extract lists those
 * paragraphs and groups them by section, while apply looks up translations by id, turns them into
 * edits of the part's original bytes and has the package rewritten. Ids therefore depend on the
 * order of the plan and of the scan, and translations fit only the bytes they were extracted from.
 * The remaining functions read files and choose output names.
 */
#include "core/doc_translate/doc_translate.h"

#include <fmt/format.h>
#include <fmt/std.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unordered_set>

#include "core/doc_translate/scan.h"
#include "core/doc_translate/tags/tags.h"
#include "core/utf8.h"

namespace kavrin_core::doc_translate {

namespace {

// Lets unique_ptr close the stream on every return path; unique_ptr does not call it for a null
// pointer.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

CoreError unsupported(const std::filesystem::path& path) {
    return CoreError::conversion(fmt::format("unsupported document format {}", utf8::lossy(path.native())));
}

// Folds the case of A to Z alone, so the result does not depend on the locale; other bytes must
// match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The encoding a part declares: its byte-order mark or the encoding of its XML
// declaration, with the label's place in the part (empty for a mark); none when it
// declares nothing.
struct Declared {
    std::string label;
    // Byte offsets from the start of the part, a byte-order mark included; end is one past the
    // label's last byte.
    size_t start = 0, end = 0;
};

std::optional<Declared> declared_encoding(std::string_view whole) {
    std::string_view part = whole;
    // Two-byte text cannot be searched for an ASCII declaration, so the mark alone decides. The
    // label makes analyze refuse the part.
    if (part.starts_with("\xFF\xFE") || part.starts_with("\xFE\xFF")) return Declared{"UTF-16"};
    // A UTF-8 mark is stepped over but remembered, because the offsets must count from the start
    // of the whole part.
    const size_t skipped = part.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    part.remove_prefix(skipped);
    if (!part.starts_with("<?xml")) return std::nullopt;
    auto close = part.find("?>");
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view decl = part.substr(0, close);
    auto at = decl.find("encoding");
    if (at == std::string_view::npos) return std::nullopt;
    // Steps past the 8 letters of "encoding"; white space is allowed on both sides of the equals
    // sign.
    size_t i = at + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || decl[i] != '=') return std::nullopt;
    ++i;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return std::nullopt;
    // The label ends at the same kind of quote that opened it.
    auto end = decl.find(decl[i], i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    // For a label ASCII whose first letter is byte 30, start is 30 and end is 35; behind a UTF-8
    // mark they are 33 and 38.
    return Declared{std::string(decl.substr(i + 1, end - i - 1)), skipped + i + 1, skipped + end};
}

// The prefix `part` binds to the namespace `uri` (xmlns:p="uri"); none when only a
// default namespace or nothing names it.
std::optional<std::string_view> prefix_of(std::string_view part, std::string_view uri) {
    // A plain text search that works backwards from each occurrence of the uri, through the quote
    // and the equals sign, to the attribute name. An occurrence that does not fit is passed over
    // and the search goes on.
    for (size_t at = part.find(uri); at != std::string_view::npos; at = part.find(uri, at + 1)) {
        // The uri must be the entire quoted value, with the same quote on both sides, so a longer
        // uri that merely contains it does not count. At the end of the part the one-character
        // substr is empty and fails the comparison.
        if (at < 2 || (part[at - 1] != '"' && part[at - 1] != '\'') || part.substr(at + uri.size(), 1) != part.substr(at - 1, 1))
            continue;
        size_t i = at - 1;
        while (i > 0 && (part[i - 1] == ' ' || part[i - 1] == '\t' || part[i - 1] == '\r' || part[i - 1] == '\n')) --i;
        if (i == 0 || part[i - 1] != '=') continue;
        --i;
        while (i > 0 && (part[i - 1] == ' ' || part[i - 1] == '\t' || part[i - 1] == '\r' || part[i - 1] == '\n')) --i;
        const size_t name_end = i;
        while (i > 0 && part[i - 1] != ' ' && part[i - 1] != '\t' && part[i - 1] != '\r' && part[i - 1] != '\n' &&
               part[i - 1] != '<')
            --i;
        const std::string_view name = part.substr(i, name_end - i);
        // A default namespace has the name "xmlns" and is passed over, since it gives no prefix to
        // write with. From "xmlns:text" the result is "text".
        if (name.starts_with("xmlns:") && name.size() > 6) return name.substr(6);
    }
    return std::nullopt;
}

// How translations are written into a part of this vocabulary. OpenDocument collapses
// runs of spaces: they are written as its space element under the part's own prefix.
markup::WriteRules write_rules(const scan::Vocabulary& vocabulary, std::string_view part) {
    markup::WriteRules rules{vocabulary.preserve_space, {}, {}};
    if (vocabulary.space) {
        // The prefix is the document's own choice, so it is looked up for each part. With "text"
        // the names become "text:s" and "text:c"; without a prefix they stay unset.
        if (auto prefix = prefix_of(part, "urn:oasis:names:tc:opendocument:xmlns:text:1.0")) {
            rules.space_element = fmt::format("{}:s", *prefix);
            rules.space_count = fmt::format("{}:c", *prefix);
        }
    }
    return rules;
}

// US-ASCII is a subset of UTF-8: such a part is read as UTF-8.
bool is_ascii_label(std::string_view label) {
    return ascii_iequal(label, "US-ASCII") || ascii_iequal(label, "ASCII");
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    // Read through C stdio: a stream would throw where the file cannot be
    // read (a folder, a failing disk) instead of reporting it.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail(CoreError::io_errno(path, errno));
    std::string bytes;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // The size merely saves reallocations. If it cannot be found, or the file changes meanwhile,
    // the loop below still reads until fread returns nothing.
    if (!ec) bytes.reserve(size);
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
    // fread returns 0 both at the end and on an error; without this check a partly read file would
    // pass as complete.
    if (std::ferror(file.get())) return fail(CoreError::io_errno(path, errno));
    return bytes;
}

Result<DocFormat> detect_format(const std::filesystem::path& path) {
    auto format = format::from_path(path);
    if (!format) return fail(unsupported(path));
    return *format;
}

Result<Extraction> extract_file(const std::filesystem::path& path) {
    // The format is checked before reading, so a file with an unsupported name is refused without
    // being opened.
    DocFormat format = KV_TRY(detect_format(path));
    std::string bytes = KV_TRY(read_whole_file(path));
    return extract(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), format);
}

Result<std::vector<AnalyzedPart>> analyze(package::Package& package, DocFormat format) {
    auto plans = KV_TRY(format::plan(package, format));
    std::unordered_set<std::string> seen;
    uint32_t counter = 0;
    std::vector<AnalyzedPart> parts;
    for (const format::PartPlan& plan : plans) {
        // A plan can name the same part twice. The first entry wins and sets the locator;
        // numbering the part again would give its paragraphs two ids.
        if (!seen.insert(plan.part).second) continue;
        auto bytes = KV_TRY(package.read(plan.part));
        // A planned part that the package does not hold is passed over without an error and uses
        // no ids.
        if (!bytes) continue;
        const auto encoding = declared_encoding(*bytes);
        const bool ascii = encoding && is_ascii_label(encoding->label);
        // A part that declares nothing is taken as UTF-8. One part with another encoding fails the
        // whole document.
        if (encoding && !ascii && !ascii_iequal(encoding->label, "UTF-8")) {
            return fail(CoreError::conversion(fmt::format("document xml: part {} is encoded in {}; only UTF-8 parts can be translated",
                                                          plan.part, encoding->label)));
        }
        auto locator = plan.locator.build();
        auto scanned = KV_TRY(scan::scan(*bytes, *plan.vocabulary, *locator));
        // The rules are derived from the part's text, so this must come before the bytes are moved
        // into the part below.
        markup::WriteRules rules = write_rules(*plan.vocabulary, *bytes);
        AnalyzedPart part{plan.part, std::move(*bytes), {}, std::move(rules), std::nullopt};
        // These offsets were taken from the same bytes the part now owns, so apply can use them
        // directly.
        if (ascii) part.ascii_label = std::pair(encoding->start, encoding->end);
        part.paragraphs.reserve(scanned.size());
        // The counter runs on across parts: if the first part has 3 paragraphs they get 0 to 2,
        // and the next part starts at 3.
        for (scan::Scanned& s : scanned) part.paragraphs.emplace_back(SegmentId{counter++}, std::move(s.paragraph));
        parts.push_back(std::move(part));
    }
    return parts;
}

Result<Analysis> analyze(std::span<const uint8_t> bytes, DocFormat format) {
    auto package = KV_TRY(package::Package::open(bytes));
    auto parts = KV_TRY(analyze(package, format));
    return Analysis{std::move(package), std::move(parts), Fingerprint::of(bytes), format};
}

Extraction extract(const Analysis& analysis) {
    Extraction out;
    out.signed_package = analysis.package.is_signed();
    out.format = analysis.format;
    out.fingerprint = analysis.fingerprint;
    // Maps a section to its index in out.groups. An index stays valid when the vector grows, where
    // a pointer would not.
    std::unordered_map<locate::Section, size_t, locate::SectionHash> group_of;
    for (const AnalyzedPart& part : analysis.parts) {
        for (const auto& [id, paragraph] : part.paragraphs) {
            // The current group count is the index a new section will get; for a known section
            // try_emplace keeps the old one. Paragraphs in sections A, A, B with ids 0, 1, 2 give
            // group A with 0 and 1 and group B with 2.
            auto [it, added] = group_of.try_emplace(paragraph.location.section, out.groups.size());
            if (added) out.groups.push_back({paragraph.location.section, {}});
            out.groups[it->second].ids.push_back(id);
            out.segments.push_back({id, paragraph.location, paragraph.plain(), paragraph.tagged()});
        }
    }
    return out;
}

Result<Extraction> extract(std::span<const uint8_t> bytes, DocFormat format) {
    auto analysis = KV_TRY(analyze(bytes, format));
    return extract(analysis);
}

Result<std::pair<document::Bytes, TranslationReport>> apply(Analysis analysis, const Translations& translations) {
    package::Replacements replacements;
    TranslationReport report;
    for (const AnalyzedPart& part : analysis.parts) {
        if (part.paragraphs.empty() || translations.empty()) continue;
        std::vector<markup::Edit> edits;
        for (const auto& [id, paragraph] : part.paragraphs) {
            auto it = translations.find(id);
            if (it == translations.end()) continue;
            auto tokens = tags::tokenize(it->second);
            // The edits refer to the unchanged part.bytes, so those of all paragraphs are
            // collected first and spliced in one pass; applying them singly would shift the later
            // positions.
            auto [more, simplified] = paragraph.restore(part.bytes, tokens, part.rules);
            std::move(more.begin(), more.end(), std::back_inserter(edits));
            ++report.translated;
            if (simplified) ++report.simplified;
        }
        // A part without edits is not replaced, and an ASCII label in it stays as it was.
        if (edits.empty()) continue;
        // This edit lies at the front of the part but is added last, so splice receives edits out
        // of position order.
        if (part.ascii_label) edits.push_back({"UTF-8", part.ascii_label->first, part.ascii_label->second});
        replacements.emplace(part.name, markup::splice(part.bytes, std::move(edits)));
    }
    // Asked before the package is moved into rewrite.
    const bool signed_package = analysis.package.is_signed();
    auto rewritten = KV_TRY(std::move(analysis.package).rewrite(replacements));
    // Ids are unique, so a translation is counted at most once and the difference cannot go below
    // zero: 5 translations with 3 matching ids leave 2 skipped.
    report.skipped = translations.size() - report.translated;
    report.signature_invalidated = signed_package && !replacements.empty();
    return std::pair(std::move(rewritten), report);
}

Result<std::pair<document::Bytes, TranslationReport>> apply(std::span<const uint8_t> bytes, DocFormat format,
                                                            const Translations& translations) {
    auto analysis = KV_TRY(analyze(bytes, format));
    // The qualified name stops argument-dependent lookup from bringing in std::apply, since
    // Translations is a std type.
    return doc_translate::apply(std::move(analysis), translations);
}

std::filesystem::path default_output_name(const std::filesystem::path& path, std::string_view code) {
    const std::string name = path.filename().string();
    auto extension = format::extension_of(path);
    // The extra 1 is the dot: "report.docx" has 11 characters, less 4 and 1 leaves "report". A
    // name without an extension is used whole.
    std::string stem = extension ? name.substr(0, name.size() - extension->size() - 1) : name;
    std::string file = fmt::format("{}.{}", utf8::lossy(stem), code);
    if (extension) file = fmt::format("{}.{}", file, utf8::lossy(*extension));
    std::filesystem::path out = path;
    out.replace_filename(file);
    return out;
}

std::filesystem::path free_output_name(const std::filesystem::path& path) {
    std::error_code ec;
    // With an error code exists does not throw, and a failed check counts as no file.
    if (!std::filesystem::exists(path, ec)) return path;
    const std::string name = path.filename().string();
    auto extension = format::extension_of(path);
    std::string stem = extension ? name.substr(0, name.size() - extension->size() - 1) : name;
    for (uint64_t n = 2;; ++n) {
        // For "report.en.docx" the stem is "report.en", so the first candidate is "report.en
        // (2).docx".
        std::string file = fmt::format("{} ({})", stem, n);
        if (extension) file = fmt::format("{}.{}", file, *extension);
        std::filesystem::path candidate = path;
        candidate.replace_filename(file);
        if (!std::filesystem::exists(candidate, ec)) return candidate;
        if (n == UINT32_MAX) return candidate;
    }
}

}  // namespace kavrin_core::doc_translate
