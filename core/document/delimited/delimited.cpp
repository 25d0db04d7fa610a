#include "core/document/delimited/delimited.h"

namespace kavrin_core::document::delimited {

std::vector<Row> rows(std::string_view text, char delimiter, std::size_t limit, std::size_t max_fields) {
    std::vector<Row> out;
    Row row;
    std::string field;
    bool quoted = false;
    std::size_t fields = 0;  // of the row, kept or not
    const auto end_field = [&] {
        if (fields++ < max_fields) row.push_back(std::move(field));
        field.clear();
    };
    // Bytes are examined one by one: the quote, delimiter, CR and LF are ASCII
    // and never occur inside a UTF-8 sequence, so every other byte is copied.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            if (!quoted) {
                quoted = true;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (quoted) {
            field += c;
        } else if (c == delimiter) {
            end_field();
        } else if (c == '\r') {
            // dropped outside quotes: CR LF reads like LF
        } else if (c == '\n') {
            end_field();
            out.push_back(std::move(row));
            row.clear();
            fields = 0;
            if (out.size() >= limit) return out;
        } else {
            field += c;
        }
    }
    if (field.empty() && fields == 0) return out;
    end_field();
    out.push_back(std::move(row));
    return out;
}

}  // namespace kavrin_core::document::delimited
