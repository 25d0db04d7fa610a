/*
 * Turns an image path into a texture in two steps: want starts a job that decodes the picture and
 * shrinks it if needed, and receive polls that job and uploads its result. The path is kept after
 * success and failure alike, so a failed picture is not tried again until clear or another path.
 */
#include "app/screens/ocr/image_preview.h"

#include <span>

#include "app/viewer/renderer.h"
#include "core/ocr/image_file.h"

namespace kavrin_desktop::screens::ocr {

namespace kc = kavrin_core;

void ImagePreview::want(const std::filesystem::path& path, const jobs::JobRunner& jobs, std::uint32_t max_side) {
    if (path_ == path) return;
    *this = ImagePreview();
    path_ = path;
    // The path is captured by value, since the job can outlast the caller's reference.
    job_ = jobs.spawn<kc::pdf::RgbaImage>([path, max_side](const kc::job::JobContext&) -> kc::Result<kc::pdf::RgbaImage> {
        auto picture = kc::ocr::read_image_file(path);
        if (!picture) return std::unexpected(std::move(picture.error()));
        const auto [w, h] = viewer::renderer::fit_within(picture->width, picture->height, max_side);
        if (w == picture->width && h == picture->height) return std::move(*picture);
        auto smaller = viewer::renderer::resized(*picture, w, h);
        if (!smaller) return kc::fail(kc::CoreError::ocr("the picture cannot be scaled down for its preview"));
        return std::move(*smaller);
    });
}

void ImagePreview::receive(text::TextureSink& sink) {
    if (!job_) return;
    job_->poll();
    if (!job_->result) return;
    auto result = std::move(*job_->result);
    // The handle is dropped before the result is looked at, so later calls return early and
    // neither upload nor report twice.
    job_.reset();
    if (!result) {
        error_ = std::move(result.error());
        return;
    }
    auto texture = sink.upload(path_ ? path_->filename().string() : "ocr-image", static_cast<int>(result->width),
                               static_cast<int>(result->height),
                               std::span<const std::uint8_t>(result->pixels.data(), result->pixels.size()));
    if (!texture) {
        error_ = jobs::JobError::from(std::move(texture.error()));
        return;
    }
    texture_ = std::move(*texture);
}

}  // namespace kavrin_desktop::screens::ocr
