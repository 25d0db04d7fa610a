/*
 * Finds a LibreOffice program and runs conversions with it as a child process. Each run gets a
 * temporary folder holding an output folder and a log, plus a profile that is either kept between
 * runs or new. The file LibreOffice writes is found by listing the output folder, so its name need
 * not be predicted, and it is moved onto the target only when the program also reported success. A
 * quick first failure that left no file is tried again after the profile, output folder and log
 * are emptied. The log's text ends the error message when the conversion fails.
 */
#include "core/convert/soffice.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/convert/soffice_profile.h"
#include "core/process/temp_folder.h"
#include "core/utf8.h"

namespace kavrin_core::convert {

namespace fs = std::filesystem;

namespace {

// A run that ends this fast without output is the start-up failure a fresh
// profile sometimes meets; it is tried once more before it counts.
constexpr std::chrono::seconds kQuickFailure{5};

// The result is a view into the argument, so it must not outlive that text. Blank-only input
// returns early, because substr with a start of npos would throw. For " a b\n" first is 1 and last
// is 3, which gives the three characters "a b".
std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The error_code overload turns a missing or unreadable path into "no" instead of an exception.
// Links are followed, so a link to the program counts as a file.
bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The first regular file in `dir`; entries that cannot be looked at are skipped.
Result<std::optional<fs::path>> first_file(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return fail(CoreError::io(dir, ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(CoreError::io(dir, ec));
        std::error_code entry_ec;
        if (it->is_regular_file(entry_ec)) return std::optional<fs::path>(it->path());
    }
    // An empty optional means the folder was read but holds no regular file, which callers must
    // tell apart from the error returned when it cannot be read.
    return std::optional<fs::path>();
}

// An unreadable log or one that is not valid UTF-8 gives an empty string, so the error message it
// is put into stays valid text.
std::string log_text(const fs::path& log) {
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The buffer iterators leave the stream's state alone, so what shows here is mainly a failed
    // open.
    if (!in.good() && !in.eof()) return {};
    if (!utf8::valid(text)) return {};
    return std::string(trim(text));
}

// Empties what a failed start left, so the second run begins in a new profile.
void reset_run(const SofficeProfile& profile, const fs::path& out, const fs::path& log) {
    std::error_code ec;
    profile.reset();
    // Only the contents go. The folder itself must stay, because the command built before the
    // first attempt names it as --outdir and is used again unchanged.
    for (const auto& entry : fs::directory_iterator(out, ec)) fs::remove_all(entry.path(), ec);
    std::ofstream(log, std::ios::binary | std::ios::trunc);
}

}  // namespace

std::vector<fs::path> platform_soffice_locations() {
    std::vector<fs::path> out{"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"};
    std::vector<fs::path> opt;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/opt", ec)) {
        if (entry.path().filename().string().starts_with("libreoffice"))
            opt.push_back(entry.path() / "program" / "soffice");
    }
    // Directory order is unspecified, so sorting makes the choice repeatable. The order is by
    // characters, not by version: "libreoffice24.2" comes before "libreoffice7.6".
    std::sort(opt.begin(), opt.end());
    out.insert(out.end(), opt.begin(), opt.end());
    out.emplace_back("/snap/bin/libreoffice");
    return out;
}

// Builds the whole candidate list in order of preference, then takes the first regular file. A
// configured path that does not exist is therefore no error; the search goes on with PATH and the
// platform locations.
std::optional<fs::path> find_soffice(const std::optional<std::string>& configured) {
    std::vector<fs::path> candidates;
    if (configured) {
        const std::string_view path = trim(*configured);
        if (!path.empty()) candidates.emplace_back(path);
    }
    if (const char* env = std::getenv("PATH")) {
        std::string_view rest = env;
        while (true) {
            // For "/a::/b" the passes see "/a", an empty entry and "/b". Without a colon left,
            // substr(0, npos) yields the whole rest.
            const auto colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            // An empty entry would mean the working folder: never a place to run a program from.
            if (!dir.empty())
                for (const char* name : {"soffice", "soffice.exe", "libreoffice"}) candidates.push_back(fs::path(dir) / name);
            // Must come before the next line: npos + 1 wraps to 0, so nothing would be removed and
            // the loop would not end.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (fs::path& p : platform_soffice_locations()) candidates.push_back(std::move(p));
    for (fs::path& p : candidates)
        if (is_file(p)) return std::move(p);
    return std::nullopt;
}

// The part before the first colon is the extension of the file LibreOffice writes, and what
// follows names the export filter and its options. The views point at string literals, so they
// stay valid for the whole run.
std::optional<std::string_view> soffice_filter(Format target) {
    switch (target) {
        case Format::Pdf: return "pdf";
        case Format::Txt: return "txt:Text (encoded):UTF8";
        case Format::Docx: return "docx:MS Word 2007 XML";
        case Format::Doc: return "doc:MS Word 97";
        case Format::Odt: return "odt";
        case Format::Rtf: return "rtf";
        case Format::Png:
        case Format::Jpg:
        case Format::Tiff: return std::nullopt;
    }
    return std::nullopt;
}

std::string file_url(const fs::path& folder) {
    std::string text = folder.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    const auto start = text.find_first_not_of('/');
    std::string_view path = start == std::string::npos ? std::string_view() : std::string_view(text).substr(start);
    std::string out = "file:///";
    // Unsigned, so that bytes above 0x7F format as two hex digits without a sign: "é" in UTF-8
    // becomes "%C3%A9".
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '/' || c == ':' || c == '_' || c == '~';
        if (plain)
            out.push_back(static_cast<char>(c));
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

process::Command soffice_command(const fs::path& program, const fs::path& input, std::string_view filter,
                                 std::span<const std::string> extra, const fs::path& out_dir,
                                 const fs::path& profile) {
    process::Command command{program, {}, {}};
    auto& args = command.args;
    args.push_back("-env:UserInstallation=" + file_url(profile));
    args.insert(args.end(), {"--headless", "--norestore", "--nolockcheck"});
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--convert-to", std::string(filter), "--outdir", out_dir.string(), input.string()});
    return command;
}

Result<fs::path> run_soffice(const fs::path& program, const fs::path& input, Format target,
                             std::span<const std::string> extra, const fs::path& output, const job::JobContext& ctx,
                             std::chrono::seconds limit) {
    const auto filter = soffice_filter(target);
    if (!filter) return fail(CoreError::conversion(fmt::format("LibreOffice cannot produce {}", extension(target))));
    auto temp = KV_TRY(process::TempFolder::create());
    const fs::path out = temp.path() / "out";
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) return fail(CoreError::io(out, ec));
    const fs::path log = temp.path() / "soffice.log";
    // Creating the log up front reports an unwritable temporary folder before any program is
    // started.
    if (!std::ofstream(log, std::ios::binary)) return fail(CoreError::io_errno(log, errno));

    // Absolute paths: a relative name starting with "-" would read as an option.
    fs::path absolute_input = fs::absolute(input, ec);
    if (ec) absolute_input = input;
    // Taken once for both attempts, so the lock on a kept profile is held across the retry and no
    // other conversion can slip in between.
    const SofficeProfile profile = SofficeProfile::take(temp.path());
    auto command = soffice_command(program, absolute_input, *filter, extra, out, profile.path());
    command.error_log = log;
    // Runs at most twice: only attempt 0 can reach the continue, and the others return or break.
    for (int attempt = 0;; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        auto child = process::Child::spawn(command, process::Output::Log);
        if (!child)
            return fail(CoreError::tool_unavailable("LibreOffice",
                                                    fmt::format("{}: {}", program.string(), child.error().message())));
        // Reported on the first attempt only, so a retry does not announce the start a second
        // time.
        if (attempt == 0) ctx.report(0, 1, "LibreOffice");
        const bool success = KV_TRY(process::wait_with_timeout(*child, ctx, "LibreOffice", limit));
        auto produced = KV_TRY(first_file(out));
        // Both are required. A successful exit without a file has converted nothing, and a file
        // left by a failed run may be incomplete.
        if (produced && success) {
            KV_CHECK(move_file(*produced, output));
            ctx.report(1, 1, "LibreOffice");
            return output;
        }
        // The exit status plays no part here. No file after 2 seconds leads to a second run; no
        // file after 8 seconds, or a file from a failed run, goes straight to the error.
        if (attempt == 0 && !produced && std::chrono::steady_clock::now() - started < kQuickFailure) {
            reset_run(profile, out, log);
            continue;
        }
        break;
    }
    // A kept profile that saw a conversion fail is not trusted with the next one.
    if (profile.kept()) profile.reset();
    return fail(CoreError::conversion(
        fmt::format("LibreOffice could not convert {} to {}: {}", input.string(), extension(target), log_text(log))));
}

Result<fs::path> soffice_convert(const fs::path& program, const fs::path& input, Format target,
                                 const fs::path& output, const job::JobContext& ctx) {
    return run_soffice(program, input, target, {}, output, ctx);
}

Result<void> move_file(const fs::path& from, const fs::path& to) { return atomic_file::move(from, to); }

}  // namespace kavrin_core::convert
