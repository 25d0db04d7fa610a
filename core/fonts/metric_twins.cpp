// The faces fontconfig's alias rules declare metric-compatible with a family
// (Liberation Serif for Times New Roman, Carlito for Calibri ...): the family
// values its substitution binds strongly, before the weak generic fallbacks.
#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>

#include "core/fonts/catalog.h"

namespace kavrin_core::fonts {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};

bool same_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> metric_twins(std::string_view family) {
    std::vector<std::string> out;
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    if (!pattern) return out;
    const std::string name(family);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return out;
    FcValue value;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        if (binding == FcValueBindingWeak) break;  // the generic fallbacks begin
        if (value.type != FcTypeString) continue;
        const std::string_view alias(reinterpret_cast<const char*>(value.u.s));
        if (!same_ascii_nocase(alias, family)) out.emplace_back(alias);
    }
    return out;
}

}  // namespace kavrin_core::fonts
