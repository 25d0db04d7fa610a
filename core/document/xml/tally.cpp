/*
 * Streams markup through a Reader and adds to counters the caller owns, so no tree is held. The
 * names in the tally decide whether the reader tracks namespaces, which matching by URI relies on.
 * End of input, a parse error and a passed limit all return alike; `over` tells the last apart.
 */
#include "core/document/xml/tally.h"

#include "core/document/xml/reader.h"

namespace kavrin_core::document::xml {

namespace {

// For "{u}p" `close` is 2, so the local name is substr(3), "p", and the URI substr(1, 1), "u".
// Local names are compared first, which spares most tags the namespace lookup.
bool matches(const Reader& reader, std::string_view written, std::string_view wanted) {
    if (wanted.starts_with('{')) {
        const std::size_t close = wanted.find('}');
        if (close == std::string_view::npos) return false;
        if (local_after_first_colon(written) != wanted.substr(close + 1)) return false;
        const Resolution resolved = reader.namespaces().element(written);
        return resolved.kind == Resolution::Kind::Bound && resolved.uri == wanted.substr(1, close - 1);
    }
    if (wanted.find(':') != std::string_view::npos) return written == wanted;
    const size_t colon = written.find(':');
    return (colon == std::string_view::npos ? written : written.substr(colon + 1)) == wanted;
}

// Characters of UTF-8 text: every byte that is not a continuation byte.
std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

bool by_namespace(const Tally& t) {
    for (const auto& [name, group] : t.names)
        if (name.starts_with('{')) return true;
    return false;
}

}  // namespace

void tally(std::string_view input, Tally& t) {
    ReaderOptions options;
    options.track_namespaces = by_namespace(t);
    options.split_references = false;
    Reader reader(input, options);
    for (;;) {
        auto event = reader.next();
        if (!event || event->kind == EventKind::Eof) return;
        if (event->kind == EventKind::Text || event->kind == EventKind::CData) {
            t.chars += characters(event->content);
            if (t.chars > t.char_limit) {
                t.over = 2;
                return;
            }
            continue;
        }
        if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
        for (const auto& [name, group] : t.names) {
            if (!matches(reader, event->name, name)) continue;
            // With a limit of 2 the third match stops the walk, and that match stays in the count.
            if (++t.counts[group] > t.limits[group]) {
                t.over = group;
                return;
            }
            // The first name that fits takes the tag, so the order of `names` matters when several
            // fit.
            break;
        }
    }
}

}  // namespace kavrin_core::document::xml
