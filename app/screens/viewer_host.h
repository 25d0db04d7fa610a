// The viewer route's screen until the full viewer screen exists: a routed file is
// prepared on a job, then shown as a strip of pages at fit width with the status
// bar below; without a document, the empty card.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/jobs.h"
#include "app/screens.h"
#include "app/viewer/open.h"
#include "app/viewer/renderer.h"

namespace kavrin_desktop::screens::viewer_host {

class ViewerHost final : public Screen {
public:
    void show(context::AppCtx& ctx) override;
    void open_files(std::vector<std::filesystem::path> files, context::AppCtx& ctx) override;

private:
    void take_job(context::AppCtx& ctx);
    void show_document(context::AppCtx& ctx);

    std::optional<std::filesystem::path> opening_;
    std::optional<jobs::JobHandle<viewer::open::Prepared>> job_;
    std::optional<std::filesystem::path> path_;
    std::vector<std::pair<float, float>> sizes_;
    bool view_only_ = false;
    std::optional<viewer::renderer::PageTextures> textures_;
    std::size_t page_ = 0;
    float zoom_ = 1;
};

}  // namespace kavrin_desktop::screens::viewer_host
