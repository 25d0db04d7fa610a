// Questions about one document (route "ask"): the document's text is extracted once
// on a job, then each question is answered by the configured AI provider on a job of
// its own. The exchanges stay on screen until another document is loaded.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/jobs.h"
#include "app/screens.h"

namespace kavrin_desktop::screens::ask {

// The document's text, held once and shared with every answer job.
using SharedText = std::shared_ptr<const std::string>;

// One question and its answer job; the answer stays in the handle.
struct Exchange {
    jobs::JobHandle<std::string> answer;
    std::string question;  // as typed

    bool finished() const { return answer.done; }
};

// The framed answer of one exchange: the text with a copy button, a spinner while
// pending, or the error in red.
void bubble(context::AppCtx& ctx, const Exchange& exchange);

class AskScreen final : public Screen {
public:
    void show(context::AppCtx& ctx) override;
    // Keeps the first PDF, office or text file and loads it; other files change nothing.
    void open_files(std::vector<std::filesystem::path> files, context::AppCtx& ctx) override;

    void files_step(context::AppCtx& ctx);
    // Starts the text job of the first file; the exchanges are dropped.
    void load(context::AppCtx& ctx);
    void chat_step(context::AppCtx& ctx);
    // Moves the question out of the box and starts its answer job.
    void ask(context::AppCtx& ctx, SharedText text);

    // Back to the file step; the text job is released, not cancelled.
    void choose_another();
    // The last answer is still pending.
    bool busy() const;
    // The document's text once the text job has it.
    SharedText text() const;
    // What a send does: asks when the text is ready, nothing is pending and the
    // question is not blank. True when a question was sent.
    bool send(context::AppCtx& ctx);

    std::optional<jobs::JobHandle<SharedText>> document;
    std::vector<std::filesystem::path> files;
    std::vector<Exchange> exchanges;
    std::string question;
};

}  // namespace kavrin_desktop::screens::ask
