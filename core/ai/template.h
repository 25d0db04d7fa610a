// Prompt templates: the record, reading one template file, and rendering it into
// chat messages.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ai/chat.h"
#include "core/error.h"

namespace kavrin_core::ai {

// One input of a template's form.
struct TemplateField {
    std::string key;    // the placeholder its value fills
    std::string label;
    bool multiline = false;
    std::optional<std::string> default_value;  // "default" in the file; "" is a value
    std::vector<std::string> options;          // empty: free text

    bool operator==(const TemplateField&) const = default;
};

// Ordered (key, value) pairs given to rendering.
using Values = std::span<const std::pair<std::string, std::string>>;

struct PromptTemplate {
    std::string id;
    std::string title;
    std::string system;
    std::string user;
    std::vector<TemplateField> fields;
    std::optional<std::size_t> max_document_chars;  // none: no limit

    // Field defaults, then `values` over them, fill both texts; a system message when its
    // trimmed text is not empty, then the trimmed user message.
    Result<std::vector<Message>> render(Values values) const;

    bool operator==(const PromptTemplate&) const = default;
};

// A template file's text (CR LF read as LF); the error is the reader's message alone.
std::expected<PromptTemplate, std::string> parse_template_text(std::string_view text);
// One file: unreadable or not UTF-8 is an Io error; an invalid template a Config error
// "<path>: <message>".
Result<PromptTemplate> parse_template(const std::filesystem::path& path);

}  // namespace kavrin_core::ai
