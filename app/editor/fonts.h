// Document fonts for the rich editor: a face request (family, generic kind,
// bold, italic) becomes a face of the shared font catalog, defined as the text
// engine family "doc:" + the face's key, at first sight where the metrics take
// it in place. Otherwise, until that family is active (next frame), the request
// is answered with an interface family, so text is always drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/text/context.h"
#include "core/document/symbol.h"
#include "core/fonts/face.h"

namespace kavrin_desktop::editor::fonts {

using kavrin_core::document::symbol::Symbol;
using kavrin_core::fonts::Generic;

struct FaceRequest {
    std::optional<Symbol> family;
    std::optional<Generic::Value> generic;
    bool bold = false;
    bool italic = false;

    bool operator==(const FaceRequest&) const = default;
};

struct FaceRequestHash {
    std::size_t operator()(const FaceRequest& r) const;
};

struct Entry {
    std::string family;  // "doc:" + key
    bool synthetic = false;
    std::string key;
    kavrin_core::fonts::FontData data;
    std::uint32_t index = 0;
    // The built-in face of the request's kind (serif for Cambria), for letters the
    // face lacks; empty key when the face is that one.
    std::string kind_key;
    kavrin_core::fonts::FontData kind_data;
};

struct Resolved {
    std::string family;
    bool synthetic = false;
    bool operator==(const Resolved&) const = default;
};

struct Registry {
    std::unordered_map<FaceRequest, Entry, FaceRequestHash> entries;
    bool pending = false;
};

// The context's registry, made empty on first use.
Registry& registry(text::Context& ctx);
std::mutex& registry_lock(text::Context& ctx);
Resolved resolve(text::Context& ctx, const FaceRequest& request);
bool is_installed(text::Context& ctx, std::string_view family);
// Defines every entry the context does not define yet (active next frame) and
// asks for another frame. Nothing unless a fallback was answered since.
void install_pending(text::Context& ctx);
// Builds the shared font catalog on a background thread.
void warm_up();

}  // namespace kavrin_desktop::editor::fonts
