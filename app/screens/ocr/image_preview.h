// The preview of an image file: decoded once per path on a job thread, shrunk to
// the largest side a texture may have, and uploaded once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/jobs.h"
#include "app/text/texture.h"
#include "core/pdf/engine.h"

namespace kavrin_desktop::screens::ocr {

class ImagePreview {
public:
    // Starts decoding `path` unless it is already shown, failed or on its way.
    void want(const std::filesystem::path& path, const jobs::JobRunner& jobs, std::uint32_t max_side);
    // Uploads a finished decode (UI thread).
    void receive(text::TextureSink& sink);
    void clear() { *this = ImagePreview(); }

    const text::Texture* texture() const { return texture_ ? &*texture_ : nullptr; }
    // Why the picture cannot be shown.
    const std::optional<jobs::JobError>& error() const { return error_; }

private:
    std::optional<std::filesystem::path> path_;
    std::optional<jobs::JobHandle<kavrin_core::pdf::RgbaImage>> job_;
    std::optional<text::Texture> texture_;
    std::optional<jobs::JobError> error_;
};

}  // namespace kavrin_desktop::screens::ocr
