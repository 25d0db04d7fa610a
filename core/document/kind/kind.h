// What kind of document a file is, from its folder shape, extension and first
// bytes, so the program knows which screen opens it, or that it cannot.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/document/doc_format.h"

namespace kavrin_core::document::kind {

// Word-processor files converted through the office suite before editing.
enum class WordProcessorFormat { Doc, Works, WordPerfect, Pages, AbiWord, StarWriter };

// The families of spreadsheets and presentations.
enum class OfficeFamily { Ooxml, OpenDocument, LegacyBinary, StarOffice, Iwork };

struct DocumentKind {
    struct Pdf { bool operator==(const Pdf&) const = default; };
    struct Djvu { bool operator==(const Djvu&) const = default; };
    struct Image { bool operator==(const Image&) const = default; };
    // A format the document model reads itself (never Text).
    struct Document {
        DocFormat format;
        bool operator==(const Document&) const = default;
    };
    struct Text { bool operator==(const Text&) const = default; };
    struct WordProcessor {
        WordProcessorFormat format;
        bool operator==(const WordProcessor&) const = default;
    };
    struct Spreadsheet {
        OfficeFamily family;
        bool operator==(const Spreadsheet&) const = default;
    };
    struct Presentation {
        OfficeFamily family;
        bool operator==(const Presentation&) const = default;
    };
    using Kind = std::variant<Pdf, Djvu, Image, Document, Text, WordProcessor, Spreadsheet, Presentation>;

    Kind kind;

    DocumentKind() = default;
    template <class V>
        requires std::is_constructible_v<Kind, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, DocumentKind>)
    DocumentKind(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: DocumentKind k = DocumentKind::Pdf{};

    template <class V> bool is() const { return std::holds_alternative<V>(kind); }
    // WordProcessor, Spreadsheet or Presentation: opened through the office suite.
    bool is_office() const;

    // The kind of the file or folder at `path`; nothing when the program cannot
    // open it. Never fails: I/O and archive errors count as described for each
    // step.
    static std::optional<DocumentKind> detect(const std::filesystem::path& path);

    bool operator==(const DocumentKind&) const = default;
};

// The kind of the first media-type row that `media_type` starts with.
std::optional<DocumentKind> mimetype_kind(std::string_view media_type);

// The 101 extensions the program opens, lower case without dots, in table order.
std::vector<std::string> open_extensions();

// The kind an extension (lower case, no dot) stands for.
std::optional<DocumentKind> extension_kind(std::string_view extension);

}  // namespace kavrin_core::document::kind
