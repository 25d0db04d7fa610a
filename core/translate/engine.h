// Translation back ends: the interface and the online service engine.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/sections.h"
#include "core/error.h"
#include "core/http.h"
#include "core/job.h"
#include "core/translate/language.h"

namespace kavrin_core::translate {

// Runs on the calling thread as each chunk finishes; returning false stops
// the batch (nothing further starts, requests still out are dropped).
using ChunkDone = std::function<bool(size_t index, const Result<std::string>& result)>;

class TranslationEngine {
public:
    virtual ~TranslationEngine() = default;

    virtual Result<std::vector<Language>> languages() const = 0;

    // Translates every chunk from `from` to `to`, one service request each,
    // with at most `max_in_flight` (0 counts as 1) requests within a window of
    // consecutive chunks starting at the earliest one not finished. Chunks
    // start in list order; none starts once `cancel` is set. One result per
    // chunk, in chunk order; a chunk never sent or dropped holds Cancelled.
    virtual std::vector<Result<std::string>> translate_chunks(std::span<const std::string_view> chunks,
                                                              std::string_view from, std::string_view to,
                                                              size_t max_in_flight, const job::CancelToken& cancel,
                                                              const ChunkDone& on_done) const = 0;
};

// The maker's translation service: one JSON POST per chunk to `url`.
class OnlineEngine final : public TranslationEngine {
public:
    // The endpoint is base_url without its trailing slashes, then translate_path.
    static Result<OnlineEngine> create(const config::TranslateSettings& settings);

    const std::string& url() const { return url_; }

    Result<std::vector<Language>> languages() const override;
    std::vector<Result<std::string>> translate_chunks(std::span<const std::string_view> chunks, std::string_view from,
                                                      std::string_view to, size_t max_in_flight,
                                                      const job::CancelToken& cancel,
                                                      const ChunkDone& on_done) const override;

private:
    OnlineEngine(std::string url, std::string result_case, http::Client client)
        : url_(std::move(url)), result_case_(std::move(result_case)), client_(std::move(client)) {}

    std::string url_;
    std::string result_case_;
    http::Client client_;
};

}  // namespace kavrin_core::translate
