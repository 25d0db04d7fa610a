#include "tests/support/soffice.h"

namespace kavrin_test {

namespace fs = std::filesystem;

std::vector<std::string> soffice_command(const fs::path& profile) {
    return {"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile.string()};
}

std::optional<fs::path> soffice_convert(const fs::path& input, std::string_view target, const fs::path& out_dir,
                                        const fs::path& profile, std::chrono::seconds limit) {
    std::vector<std::string> args = soffice_command(profile);
    args.insert(args.end(), {"--convert-to", std::string(target), "--outdir", out_dir.string(), input.string()});
    // "docx:MS Word 2007 XML" names the filter after the extension.
    fs::path result = out_dir / input.filename();
    result.replace_extension(std::string(target.substr(0, target.find(':'))));
    // A first run on a new profile now and then ends at once having made nothing:
    // one more try before it counts as a failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        const int rc = run(args, nullptr, limit);
        if (rc == 0 && fs::exists(result)) return result;
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(5)) break;
    }
    return std::nullopt;
}

}  // namespace kavrin_test
