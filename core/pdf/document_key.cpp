/*
 * Builds the key that tells one state of a file from another, and compares the paths in such keys.
 * Size and modification time come from the disk, so a rewrite that changes either gives an unequal
 * key. Path comparison uses the text alone, so a link and its target differ.
 */
#include "core/pdf/document_key.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace kavrin_core::pdf {
namespace {

// The parts are views into the string given to split, which must outlive them.
struct Components {
    bool rooted = false;
    std::vector<std::string_view> parts;
};

Components split(const std::string& text) {
    Components out;
    out.rooted = !text.empty() && text.front() == '/';
    std::string_view rest = text;
    while (!rest.empty()) {
        auto cut = rest.find('/');
        std::string_view part = rest.substr(0, cut);
        // Both "/a//b/" and "/a/./b" leave the parts a and b.
        if (!part.empty() && part != ".") out.parts.push_back(part);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return out;
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string& sa = a.native();
    const std::string& sb = b.native();
    if (sa == sb) return true;
    Components ca = split(sa), cb = split(sb);
    // The rooted flag keeps "/a" and "a" apart, as their parts are equal.
    return ca.rooted == cb.rooted && ca.parts == cb.parts;
}

Result<DocumentKey> DocumentKey::of(const std::filesystem::path& path, const std::optional<std::string>& password) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(CoreError::io_errno(path, errno));
    auto modified = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return DocumentKey{path, password, static_cast<std::uint64_t>(st.st_size), modified};
}

}  // namespace kavrin_core::pdf
