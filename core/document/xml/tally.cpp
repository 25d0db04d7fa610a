#include "core/document/xml/tally.h"

#include "core/document/xml/reader.h"

namespace kavrin_core::document::xml {

namespace {

bool matches(std::string_view written, std::string_view wanted) {
    if (wanted.find(':') != std::string_view::npos) return written == wanted;
    const size_t colon = written.find(':');
    return (colon == std::string_view::npos ? written : written.substr(colon + 1)) == wanted;
}

}  // namespace

void tally(std::string_view input, Tally& t) {
    Reader reader(input);
    for (;;) {
        auto event = reader.next();
        if (!event || event->kind == EventKind::Eof) return;
        if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
        for (const auto& [name, group] : t.names) {
            if (!matches(event->name, name)) continue;
            if (++t.counts[group] > t.limits[group]) {
                t.over = group;
                return;
            }
            break;
        }
    }
}

}  // namespace kavrin_core::document::xml
