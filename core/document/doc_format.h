// The editable document formats of the model, with the extension saving uses.
#pragma once

#include <string_view>

namespace kavrin_core::document {

enum class DocFormat { Docx, Odt, Rtf, Rtfd, Html, Markdown, Text };

// "docx", "odt", "rtf", "rtfd" (a folder bundle, read only), "html", "md", "txt".
constexpr std::string_view extension(DocFormat f) {
    switch (f) {
        case DocFormat::Docx: return "docx";
        case DocFormat::Odt: return "odt";
        case DocFormat::Rtf: return "rtf";
        case DocFormat::Rtfd: return "rtfd";
        case DocFormat::Html: return "html";
        case DocFormat::Markdown: return "md";
        case DocFormat::Text: return "txt";
    }
    return "";
}

}  // namespace kavrin_core::document
