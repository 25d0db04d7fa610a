// Document pictures decoded off the frame by a few workers at most: a document
// of photographs never starts a thread for each, and a picture that left the
// view before its turn is dropped unread. The newest request goes first, so
// the pictures in view come before those scrolled past.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/picture/decode.h"

namespace kavrin_desktop::editor::rich {

class PictureQueue {
public:
    struct Job {
        std::atomic<bool> done{false};
        std::atomic<bool> dropped{false};             // no longer wanted: not decoded if not yet begun
        std::optional<kavrin_core::picture::Rgba> rgba;  // written before `done` is set; none when it does not decode
    };

    explicit PictureQueue(std::size_t workers = 2);
    // Drops what waits; a decode under way ends on its worker and is thrown away.
    ~PictureQueue();
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    // The bytes decoded and scaled down to fit `side` (0: as they are).
    std::shared_ptr<Job> submit(std::vector<std::uint8_t> bytes, std::uint32_t side);
    // Workers running now.
    std::size_t busy() const;

private:
    struct State;
    // Takes the newest request until none is left or the queue is closed, then ends.
    static void work(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

// The picture scaled by nearest sampling so neither side passes `side`.
kavrin_core::picture::Rgba fit_side(kavrin_core::picture::Rgba rgba, std::uint32_t side);

}  // namespace kavrin_desktop::editor::rich
