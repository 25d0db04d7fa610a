/*
 * Turns XML failures into conversion errors; the syntax error overload calls the text one, so both
 * share its prefix.
 */
#include "core/doc_translate/xml/error.h"

#include <fmt/format.h>

namespace kavrin_core::doc_translate::xml {

CoreError xml_error(const document::xml::SyntaxError& error) { return xml_error(error.display()); }

CoreError xml_error(std::string_view message) {
    return CoreError::conversion(fmt::format("document xml: {}", message));
}

}  // namespace kavrin_core::doc_translate::xml
