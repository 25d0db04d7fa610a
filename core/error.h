// The one error type of the core library. Every fallible core operation returns
// Result<T>: its value or a CoreError whose display text is worded for the user.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace kavrin_core::error {

// The operating-system side of an Io error: either an error code (shown as the
// system words it, followed by "(os error N)") or a text of its own.
struct IoSource {
    std::error_code code;
    std::string text;  // used when code is empty

    std::string display() const;
};

struct Io { std::filesystem::path path; IoSource source; };
// What a Pdf error says about the file behind it, so the interface can word it in the
// user's language: nothing (a fault of the request), an input that is damaged, has no
// pages or is password-protected, or a written file that did not read back; a page
// number past the last page (`page`, `count`); no images, or an image that cannot be
// used; or the tool's own process crashed, ran out of memory or of time. Then the
// pages the user typed: a number or a range that cannot be read (`item`), a list that
// names none (`item`), every page to delete, an order that is not one of all `count`
// pages.
enum class PdfFault : std::uint8_t {
    None, Damaged, NoPages, Locked, WrittenDamaged, PageOutside, NoImages, ImageUnusable,
    ToolCrashed, ToolOutOfMemory, ToolTimedOut,
    PageNumberInvalid, PageRangeInvalid, NoPagesSelected, EveryPageDeleted, OrderNotPermutation
};
// `file`: the file the fault is in, when known; `item`: the typed text at fault.
struct Pdf {
    std::string text;
    PdfFault fault = PdfFault::None;
    std::filesystem::path file;
    std::uint64_t page = 0, count = 0;
    std::string item;
};
struct Ocr { std::string text; };
struct ModelNotInstalled { std::string code; };
// `too_large` marks a document refused for what it would cost to hold, not for a fault.
struct Conversion { std::string text; bool too_large = false; };
struct ToolUnavailable { std::string tool; std::string detail; };
// `status` is set when a service answered and failed (an error status, or an answer it could
// not finish properly); 0 when it could not be reached. `message` holds the service's own words.
// `too_large` is set when the answer was cut off at our cap for its size.
// `fault` says what went wrong where it is known, so the interface can word it.
enum class NetFault : std::uint8_t {
    Unreachable,   // no connection could be made (or nothing more is known)
    Stalled,       // the other side stopped sending for longer than the request allows
    Damaged,       // the answer came cut short or malformed
    Insecure,      // the other side's certificate is not trusted
    RedirectLoop,  // redirect followed redirect past the limit
    BadHeader,     // a header value of the request holds a line break (a key pasted with one): never sent
    TooSlow,       // bytes keep coming, but below the floor a transfer must keep to
    RedirectRefused,  // sent to another server, where the request's credentials must not follow
};
struct Network {
    std::string text;
    long status = 0;
    std::string message;
    bool too_large = false;
    NetFault fault = NetFault::Unreachable;
};
// `missing_key` names the provider when the failure is that its key was never set.
struct AiProvider { std::string text; std::string missing_key; };
struct Unauthenticated { std::string text; };
struct Other { std::string text; };
// `too_large`: a prompt refused for its size (a template filled past our cap).
// `not_a_model`: the file the user knows by that path is no recognition model.
struct Config { std::string text; bool too_large = false; std::filesystem::path not_a_model; };
struct Cancelled {};

class CoreError {
public:
    using Kind = std::variant<Io, Pdf, Ocr, ModelNotInstalled, Conversion, ToolUnavailable, Network,
                              AiProvider, Unauthenticated, Other, Config, Cancelled>;

    // Implicit from any variant, so `return error::Pdf{"..."};` works where a CoreError is expected.
    template <class V>
        requires std::is_constructible_v<Kind, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, CoreError>)
    CoreError(V&& v) : kind_(std::forward<V>(v)) {}  // NOLINT

    static CoreError io(const std::filesystem::path& path, std::error_code source);
    static CoreError io(const std::filesystem::path& path, std::string_view source_text);
    // errno as left by a failed C call.
    static CoreError io_errno(const std::filesystem::path& path, int errnum);

    static CoreError pdf(std::string text) { return Pdf{std::move(text)}; }
    static CoreError pdf_fault(PdfFault fault, std::filesystem::path file, std::string text) {
        return Pdf{std::move(text), fault, std::move(file)};
    }
    static CoreError page_outside(std::uint64_t page, std::uint64_t count, std::string text) {
        return Pdf{std::move(text), PdfFault::PageOutside, {}, page, count};
    }
    // The pages the user typed, refused (`item`: the text at fault, `count`: the pages).
    static CoreError page_list(PdfFault fault, std::string item, std::uint64_t count, std::string text) {
        return Pdf{std::move(text), fault, {}, 0, count, std::move(item)};
    }
    static CoreError ocr(std::string text) { return Ocr{std::move(text)}; }
    static CoreError model_not_installed(std::string code) { return ModelNotInstalled{std::move(code)}; }
    static CoreError conversion(std::string text) { return Conversion{std::move(text)}; }
    static CoreError document_too_large(std::string text) { return Conversion{std::move(text), true}; }
    static CoreError tool_unavailable(std::string tool, std::string detail) {
        return ToolUnavailable{std::move(tool), std::move(detail)};
    }
    static CoreError network(std::string text) { return Network{std::move(text)}; }
    static CoreError service(std::string text, long status, std::string message = {}) {
        return Network{std::move(text), status, std::move(message)};
    }
    // An answer that grew past the size we accept: the service's status says nothing then.
    static CoreError answer_too_large(std::string text) { return Network{std::move(text), 0, {}, true}; }
    static CoreError network_fault(NetFault fault, std::string text) { return Network{std::move(text), 0, {}, false, fault}; }
    static CoreError ai_provider(std::string text) { return AiProvider{std::move(text)}; }
    static CoreError unauthenticated(std::string text) { return Unauthenticated{std::move(text)}; }
    static CoreError other(std::string text) { return Other{std::move(text)}; }
    static CoreError config(std::string text) { return Config{std::move(text)}; }
    static CoreError prompt_too_large(std::string text) { return Config{std::move(text), true}; }
    static CoreError not_a_model(std::filesystem::path file, std::string text) {
        return Config{std::move(text), false, std::move(file)};
    }
    static CoreError cancelled() { return Cancelled{}; }

    const Kind& kind() const { return kind_; }
    template <class V> bool is() const { return std::holds_alternative<V>(kind_); }
    template <class V> const V* get_if() const { return std::get_if<V>(&kind_); }

    // The display text, exactly as the user sees it.
    std::string display() const;
    // A developer-facing form naming the variant and its fields (start-up failures).
    std::string debug() const;

private:
    Kind kind_;
};

}  // namespace kavrin_core::error

namespace kavrin_core {

using error::CoreError;

template <class T>
using Result = std::expected<T, CoreError>;

inline std::unexpected<CoreError> fail(CoreError e) { return std::unexpected<CoreError>(std::move(e)); }

namespace error {
// How many characters of a service's own words an error keeps to show.
inline constexpr std::size_t kServiceWords = 300;
// A service's words as an error shows them: on one line (runs of white space, line breaks
// included, become one space), invalid UTF-8 replaced, cut to `kServiceWords` characters
// with "…" after a cut. A page of markup (an HTML error page) gives its text, not its tags:
// the body's words, else its title.
std::string service_words(std::string_view said);
}  // namespace error

}  // namespace kavrin_core

// Propagates the error of a Result-returning expression; evaluates to its value.
//   auto text = KV_TRY(read_text(path));
#define KV_TRY(expr)                                                          \
    ({                                                                        \
        auto&& kv_try_result_ = (expr);                                       \
        if (!kv_try_result_) return std::unexpected(std::move(kv_try_result_).error()); \
        std::move(kv_try_result_).value();                                    \
    })

// The same for Result<void>.
#define KV_CHECK(expr)                                                        \
    do {                                                                      \
        auto&& kv_check_result_ = (expr);                                     \
        if (!kv_check_result_) return std::unexpected(std::move(kv_check_result_).error()); \
    } while (0)
