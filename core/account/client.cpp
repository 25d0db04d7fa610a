/*
 * Carries the calls to the account service and turns its answers, failures included, into records
 * or errors. Service calls all pass through send, which posts JSON and gives an unsuccessful
 * answer to answer_error; the typed templates in the header parse the text that send returns.
 * Authorized calls renew a session close to its expiry and replace the caller's Session in place,
 * so later calls use the new token. Pictures take a separate path: avatar fetches a bounded number
 * of bytes without a token, and decode_avatar turns them into RGBA pixels.
 */
#include "core/account/client.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <exception>
#include <limits>
#include <memory>

#include "core/picture/lept_library.h"
#include "core/utf8.h"

namespace kavrin_core::account {

using json::field;

Result<void> read(json::Reader& r, ExchangeResponse& out) {
    const json::Field fields[] = {field("data", out.data)};
    return json::record(r, "struct ExchangeResponse", fields);
}

// Either key may be missing: its member then stays empty, and answer_error takes an empty message
// as none given.
Result<void> read(json::Reader& r, ErrorBody& out) {
    const json::Field fields[] = {field("code", out.code), field("message", out.message)};
    return json::record(r, "struct ErrorBody", fields);
}

namespace {

// dump throws on a string that is not valid UTF-8; the exception is caught here so that callers
// only have a Result to handle.
Result<std::string> compact(const nlohmann::ordered_json& value) {
    try {
        return value.dump();
    } catch (const std::exception& e) {
        // The library names the bad byte's place, never the text around it.
        return fail(CoreError::other(e.what()));
    }
}

}  // namespace

Result<std::string> exchange_body(std::string_view code, std::string_view verifier, uint16_t port) {
    nlohmann::ordered_json body;
    body["code"] = code;
    body["codeVerifier"] = verifier;
    body["redirectPort"] = port;
    return compact(body);
}

// A body that does not parse counts as an empty ErrorBody. So a 502 with an HTML page becomes a
// service error "HTTP 502" with a line of the page, while a 401 with only the code
// "unauthenticated" becomes Unauthenticated with the text "HTTP 401".
CoreError answer_error(long status, std::string_view body) {
    auto parsed = json::parse<ErrorBody>(body);
    ErrorBody error = parsed ? std::move(*parsed) : ErrorBody{};
    const bool said = !error.message.empty();
    std::string text = said ? std::move(error.message) : fmt::format("HTTP {}", status);
    // Tested before the message is, because authorized refreshes and retries on this kind of error
    // alone, whether or not the service added words.
    if (error.code == "unauthenticated") return CoreError::unauthenticated(std::move(text));
    if (said) return CoreError::other(std::move(text));
    // No words of the service's own: a status the interface words, with a line of what came
    // (a gateway's page, say) when it was not the service's JSON.
    const bool json = nlohmann::json::accept(body);
    return CoreError::service(std::move(text), status, json ? std::string() : error::service_words(body));
}

CoreError damaged_answer(std::string_view body) {
    const std::string words = error::service_words(body);
    return CoreError(error::Network{fmt::format("unexpected answer: {}", words), 0, words, false, error::NetFault::Damaged});
}

// A session without an expiry time is always due. With now = 1000 the horizon is 4600: an expiry
// of 4600 is due, 4601 is not.
bool refresh_due(std::optional<uint64_t> expires_at, uint64_t now) {
    if (!expires_at) return true;
    // Near the top of the range the sum would wrap to a small number and make a session look fresh
    // for long, so it stops at the maximum.
    const uint64_t horizon =
        now > std::numeric_limits<uint64_t>::max() - REFRESH_WINDOW_SECS ? std::numeric_limits<uint64_t>::max()
                                                                         : now + REFRESH_WINDOW_SECS;
    return *expires_at <= horizon;
}

Result<AccountClient> AccountClient::create(const config::AccountSettings& settings) {
    http::Client http = KV_TRY(http::build(http::timeout_secs(settings.timeout_secs), http::RedirectPolicy::SameOrigin));
    // send puts its own "/" between base and path, so all trailing slashes go.
    std::string base = settings.api_base_url;
    while (base.ends_with('/')) base.pop_back();
    return AccountClient(std::move(base), std::move(http));
}

Result<std::string> AccountClient::send(std::string_view path, std::string body,
                                        const std::optional<std::string>& token) const {
    http::Request request = http::Request::post(fmt::format("{}/{}", base_, path), std::move(body), "application/json");
    request.headers.push_back({"Connect-Protocol-Version", "1"});
    if (token) request.headers.push_back({"Authorization", "Bearer " + *token});
    http::Response response = KV_TRY(http_.send(request));
    // The whole answer is text, whatever its status; bytes that are no UTF-8 read as U+FFFD.
    std::string text = utf8::lossy(response.body);
    // The text was made valid UTF-8 above, so error messages built from it are valid as well.
    if (!response.is_success()) return fail(answer_error(response.status, text));
    return text;
}

Result<Session> AccountClient::refresh(const Session& session) const {
    nlohmann::ordered_json body;
    body["refreshToken"] = session.refresh_token;
    // No token is passed: the refresh token in the body is what identifies the session, and the
    // old access token may have expired.
    const RefreshResponse answer = KV_TRY(call<RefreshResponse>(REFRESH, KV_TRY(compact(body)), std::nullopt));
    return session.refreshed(answer);
}

Result<void> AccountClient::refresh_if_due(Session& session, uint64_t now) const {
    if (!refresh_due(session.expires_at, now)) return {};
    // The assignment happens only after a successful refresh; on failure the caller keeps the old
    // session.
    session = KV_TRY(refresh(session));
    return {};
}

// The same session goes through all three calls, so a refresh made by the first also serves the
// other two. A failure returns no partial profile, though the session may already have been
// replaced.
Result<Profile> AccountClient::profile(Session& session, uint64_t now) const {
    Profile p;
    p.details = KV_TRY(authorized<Details>(session, now, GET_DETAILS));
    p.plans = KV_TRY(authorized<Plans>(session, now, GET_CURRENT_PLANS));
    p.usage = KV_TRY(authorized<Usage>(session, now, GET_USAGE));
    return p;
}

Result<std::string> AccountClient::avatar(const std::string& address) const {
    const std::string_view a = address;
    auto starts = [&](std::string_view scheme) {
        return a.size() >= scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), a.begin(),
                          [](char s, char c) { return s == std::tolower(static_cast<unsigned char>(c)); });
    };
    if (!starts("http://") && !starts("https://"))
        return fail(CoreError::network("the avatar address is not an http or https address"));
    // No credentials travel with this request, so it may follow redirects to another host.
    http::Client plain = KV_TRY(http::build(http_.timeout(), http::RedirectPolicy::Follow));
    std::string bytes;
    bool too_large = false;
    http::Request request = http::Request::get(address);
    request.on_data = [&](std::string_view chunk, uint64_t total) {
        // Both the reported total and the bytes gathered so far are held to the limit, so a small
        // total does not let a longer body through. The check comes before the append, so bytes
        // never exceeds the limit.
        if (total > MAX_AVATAR_BYTES || bytes.size() + chunk.size() > MAX_AVATAR_BYTES) {
            too_large = true;
            return false;
        }
        bytes.append(chunk);
        return true;
    };
    auto response = plain.send(request);
    // Asked before the response is looked at, so a transfer stopped by the callback is reported as
    // too large and not as whatever failure the stop produced.
    if (too_large) return fail(CoreError::other("the avatar picture is larger than 8 MiB"));
    if (!response) return fail(response.error());
    if (!response->is_success()) return fail(CoreError::other(fmt::format("HTTP {}", response->status)));
    return bytes;
}

namespace {

// pixDestroy takes the address of the pointer and clears it; here that is only the local copy.
struct PixDeleter {
    void operator()(PIX* p) const { picture::lept().pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

}  // namespace

Result<Image> decode_avatar(std::string_view bytes) {
    const picture::LeptLibrary& lept = *KV_TRY(picture::load_leptonica());
    const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    // Reads the header alone, so the size is known before memory for the pixels is taken.
    if (bytes.empty() || lept.pixReadHeaderMem(data, bytes.size(), &format, &w, &h, &bps, &spp, &cmap) != 0)
        return fail(CoreError::other("the avatar is not a picture in a known format"));
    if (w <= 0 || h <= 0 || w > static_cast<l_int32>(MAX_AVATAR_SIDE) || h > static_cast<l_int32>(MAX_AVATAR_SIDE))
        return fail(CoreError::other(fmt::format("the avatar picture is {} x {} pixels, more than {} on a side", w, h,
                                                 MAX_AVATAR_SIDE)));
    PixPtr pix(lept.pixReadMem(data, bytes.size()));
    if (!pix) return fail(CoreError::other("the avatar picture could not be decoded"));
    // Taken from the picture as decoded, before the conversion. Without four samples a pixel the
    // alpha byte of the converted word means nothing, and 255 is written in its place.
    const bool has_alpha = lept.pixGetSpp(pix.get()) == 4;
    PixPtr rgba(lept.pixConvertTo32(pix.get()));
    if (!rgba) return fail(CoreError::other("the avatar picture could not be converted to colour"));
    Image image;
    image.width = lept.pixGetWidth(rgba.get());
    image.height = lept.pixGetHeight(rgba.get());
    // Width is widened first so that the product is computed in size_t. A picture of 2 x 3 pixels
    // takes 24 bytes.
    image.rgba.resize(size_t{image.width} * image.height * 4);
    // The row stride in 32-bit words; a converted picture has one word for each pixel.
    const l_int32 wpl = lept.pixGetWpl(rgba.get());
    const l_uint32* rows = lept.pixGetData(rgba.get());
    uint8_t* out = image.rgba.data();
    for (uint32_t y = 0; y < image.height; ++y) {
        const l_uint32* line = rows + static_cast<size_t>(y) * wpl;
        for (uint32_t x = 0; x < image.width; ++x) {
            // The channels are shifted out of the whole word, so the order of the output bytes
            // does not depend on the machine's byte order.
            const l_uint32 px = line[x];
            *out++ = static_cast<uint8_t>(px >> L_RED_SHIFT);
            *out++ = static_cast<uint8_t>(px >> L_GREEN_SHIFT);
            *out++ = static_cast<uint8_t>(px >> L_BLUE_SHIFT);
            *out++ = has_alpha ? static_cast<uint8_t>(px >> L_ALPHA_SHIFT) : 255;
        }
    }
    return image;
}

}  // namespace kavrin_core::account
