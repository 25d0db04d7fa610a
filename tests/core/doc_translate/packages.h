// Small office packages written by the tests themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/core/doc_translate/support.h"

namespace doc_translate_test {

inline constexpr std::string_view W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view PR_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view ODF_TEXT_NS = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline constexpr std::string_view ODF_OFFICE_NS = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

// word/document.xml around the body's inner XML.
std::string word_document(std::string_view body, std::string_view declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");

// A Word package: the main document, optional extra parts with relationships
// (type suffix, target, content) from the main document; a part without
// content gets the relationship but no entry.
struct WordPart {
    std::string type;  // "header", "footer" ...
    std::string target;
    std::string content;
};
std::string word_package(std::string_view document_xml, const std::vector<WordPart>& parts = {},
                         const std::vector<NewEntry>& extra = {});

// An OpenDocument text package with the content and styles parts given.
std::string odf_package(std::string_view content_xml, std::string_view styles_xml = {});
std::string odf_content(std::string_view text_inner);

}  // namespace doc_translate_test
