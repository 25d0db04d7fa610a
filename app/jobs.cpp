#include "app/jobs.h"

namespace kavrin_desktop::jobs {

JobError JobError::from(CoreError error) {
    namespace e = kavrin_core::error;
    if (error.is<e::Cancelled>()) return Cancelled{};
    if (auto* n = error.get_if<e::Network>()) {
        if (n->status != 0) return Service{n->status, n->message.empty() ? n->text : n->message};
        return Offline{n->text};
    }
    if (auto* a = error.get_if<e::AiProvider>(); a && !a->missing_key.empty()) return MissingKey{a->missing_key};
    if (auto* u = error.get_if<e::Unauthenticated>()) return Message{u->text};
    if (auto* o = error.get_if<e::Other>()) return Failed{o->text};
    return Failed{error.display()};
}

const std::string& JobError::text() const {
    static const std::string empty;
    return std::visit(
        [](const auto& v) -> const std::string& {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Cancelled>) {
                return empty;
            } else {
                return v.text;
            }
        },
        kind_);
}

std::string panic_message(std::exception_ptr thrown) {
    if (!thrown) return {};
    try {
        std::rethrow_exception(thrown);
    } catch (const char* text) {
        return text ? std::string(text) : std::string();
    } catch (const std::string& text) {
        return text;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

}  // namespace kavrin_desktop::jobs
