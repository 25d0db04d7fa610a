#include "tests/support/soffice.h"

namespace kavrin_test {

namespace fs = std::filesystem;

std::vector<std::string> soffice_command(const fs::path& profile) {
    return {"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile.string()};
}

std::optional<fs::path> soffice_convert(const fs::path& input, std::string_view target, const fs::path& out_dir,
                                        const fs::path& profile, std::chrono::seconds limit) {
    return soffice_convert_from(input, {}, target, out_dir, profile, limit);
}

std::optional<fs::path> soffice_convert_from(const fs::path& input, std::string_view input_filter,
                                             std::string_view target, const fs::path& out_dir,
                                             const fs::path& profile, std::chrono::seconds limit) {
    std::vector<std::string> args = soffice_command(profile);
    if (!input_filter.empty()) args.push_back("--infilter=" + std::string(input_filter));
    args.insert(args.end(), {"--convert-to", std::string(target), "--outdir", out_dir.string(), input.string()});
    const int rc = run(args, nullptr, limit);
    // "docx:MS Word 2007 XML" names the filter after the extension.
    fs::path result = out_dir / input.filename();
    result.replace_extension(std::string(target.substr(0, target.find(':'))));
    if (rc != 0 || !fs::exists(result)) return std::nullopt;
    return result;
}

}  // namespace kavrin_test
