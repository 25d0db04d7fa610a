// Office-document translation: an OOXML or OpenDocument package becomes a
// list of numbered segments grouped by document section, and translations of
// chosen segments are written back into a new package of the same format in
// which every other byte stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/doc_translate/fingerprint.h"
#include "core/doc_translate/format.h"
#include "core/doc_translate/locate.h"
#include "core/doc_translate/markup.h"
#include "core/doc_translate/package.h"
#include "core/document/document.h"
#include "core/error.h"

namespace kavrin_core::doc_translate {

using format::DocFormat;

// The number of a translatable paragraph within one package; the same bytes
// always give the same numbers.
struct SegmentId {
    uint32_t value = 0;
    bool operator==(const SegmentId&) const = default;
};

struct SegmentIdHash {
    size_t operator()(SegmentId id) const { return std::hash<uint32_t>{}(id.value); }
};

struct DocSegment {
    SegmentId id;
    locate::Location location;
    std::string text;    // what the user sees
    std::string tagged;  // what is translated
};

struct SegmentGroup {
    locate::Section section;
    std::vector<SegmentId> ids;
};

struct Extraction {
    std::vector<DocSegment> segments;  // in id order
    std::vector<SegmentGroup> groups;  // in order of first appearance
    bool signed_package = false;
    DocFormat format = DocFormat::Word;
    // The bytes the segments were taken from; translating checks it.
    Fingerprint fingerprint;
};

struct AnalyzedPart {
    std::string name;
    std::string bytes;
    std::vector<std::pair<SegmentId, markup::Paragraph>> paragraphs;
    markup::WriteRules rules;
    // Where the XML declaration names an ASCII encoding: written as UTF-8 once
    // translated text may hold other characters.
    std::optional<std::pair<size_t, size_t>> ascii_label;
};

using Translations = std::unordered_map<SegmentId, std::string, SegmentIdHash>;

struct TranslationReport {
    size_t translated = 0;  // paragraphs that got a translation, simplified ones included
    size_t simplified = 0;  // of those, the ones whose inline formatting was dropped
    size_t skipped = 0;     // translations no paragraph took
    bool signature_invalidated = false;
    bool operator==(const TranslationReport&) const = default;
};

// The family from the file name alone; "unsupported document format …" otherwise.
Result<DocFormat> detect_format(const std::filesystem::path& path);

// The whole file; an Io error with the path otherwise.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Reads the whole file and extracts it.
Result<Extraction> extract_file(const std::filesystem::path& path);

Result<Extraction> extract(std::span<const uint8_t> bytes, DocFormat format);

// Every planned part, read once, with its numbered paragraphs. A part that
// declares an encoding other than UTF-8 is refused.
Result<std::vector<AnalyzedPart>> analyze(package::Package& package, DocFormat format);

// The opened package with its analysed parts: listing the segments and writing
// translations back both start from it, so a file read for both is analysed once.
struct Analysis {
    package::Package package;
    std::vector<AnalyzedPart> parts;
    Fingerprint fingerprint;
    DocFormat format = DocFormat::Word;
};

Result<Analysis> analyze(std::span<const uint8_t> bytes, DocFormat format);
Extraction extract(const Analysis& analysis);

// The new package with the translations written in, and what happened.
Result<std::pair<document::Bytes, TranslationReport>> apply(Analysis analysis, const Translations& translations);
Result<std::pair<document::Bytes, TranslationReport>> apply(std::span<const uint8_t> bytes, DocFormat format,
                                                            const Translations& translations);

// Beside the source: stem, ".", code, ".", extension ("report.en.docx").
std::filesystem::path default_output_name(const std::filesystem::path& path, std::string_view code);

// `path` when no file is there; else the first "stem (n).extension" that is
// free, counting n from 2.
std::filesystem::path free_output_name(const std::filesystem::path& path);

}  // namespace kavrin_core::doc_translate
