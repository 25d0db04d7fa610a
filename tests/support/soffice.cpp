/*
 * Builds soffice command lines, runs them through `run`, and turns the outcome into a value or an
 * error text. Both conversions share one path: `soffice_convert` passes an empty input filter to
 * `soffice_convert_from`, which works out the result's path itself and checks that the file is
 * there. Failures carry the exit status and both output streams.
 */
#include "tests/support/soffice.h"

namespace kavrin_test {

namespace fs = std::filesystem;

namespace {

// What one LibreOffice run left: exit status and both output streams.
struct Outcome {
    int rc = -1;
    std::string out, err;

    std::string describe() const {
        return (rc < 0 ? std::string("no exit status (not started, killed or timed out)")
                       : "exit code " + std::to_string(rc)) +
               "\nstdout: " + out + "\nstderr: " + err;
    }
};

Outcome run_soffice(const fs::path& profile, const std::vector<std::string>& args, std::chrono::seconds limit) {
    std::vector<std::string> command = soffice_command(profile);
    command.insert(command.end(), args.begin(), args.end());
    Outcome o;
    o.rc = run(command, &o.out, limit, &o.err);
    return o;
}

}  // namespace

std::vector<std::string> soffice_command(const fs::path& profile) {
    return {"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile.string()};
}

std::expected<void, std::string> soffice_run(const fs::path& profile, const std::vector<std::string>& args,
                                             std::chrono::seconds limit) {
    const Outcome o = run_soffice(profile, args, limit);
    if (o.rc == 0) return {};
    return std::unexpected("LibreOffice failed: " + o.describe());
}

std::expected<fs::path, std::string> soffice_convert(const fs::path& input, std::string_view target,
                                                     const fs::path& out_dir, const fs::path& profile,
                                                     std::chrono::seconds limit) {
    return soffice_convert_from(input, {}, target, out_dir, profile, limit);
}

std::expected<fs::path, std::string> soffice_convert_from(const fs::path& input, std::string_view input_filter,
                                                          std::string_view target, const fs::path& out_dir,
                                                          const fs::path& profile, std::chrono::seconds limit) {
    std::vector<std::string> args;
    if (!input_filter.empty()) args.push_back("--infilter=" + std::string(input_filter));
    args.insert(args.end(), {"--convert-to", std::string(target), "--outdir", out_dir.string(), input.string()});
    // "docx:MS Word 2007 XML" names the filter after the extension.
    fs::path result = out_dir / input.filename();
    // With no colon, find gives npos and substr keeps the whole target. So page.html becomes
    // page.pdf for "pdf" and page.docx for "docx:MS Word 2007 XML"; only the last extension is
    // replaced.
    result.replace_extension(std::string(target.substr(0, target.find(':'))));
    // A first run on a new profile now and then ends at once having made nothing:
    // one more try before it counts as a failure.
    Outcome o;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        o = run_soffice(profile, args, limit);
        // Exit status 0 is not enough, since a run can end normally without having made the file.
        if (o.rc == 0 && fs::exists(result)) return result;
        // Only a quick failure is tried again: one after 1 second gets a second run, one after 6
        // seconds is reported at once, so a run that used up a long limit is not repeated.
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(5)) break;
    }
    return std::unexpected("LibreOffice made no " + result.filename().string() + ": " + o.describe());
}

}  // namespace kavrin_test
