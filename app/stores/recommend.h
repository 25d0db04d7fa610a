// Which OCR language models suit a user who speaks the given UI or system
// languages, from a small table built into the program.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_desktop::recommend {

// The built-in table: `always` ends every answer; `locales` maps a language code
// to its OCR model codes. Kept as TOML text so it reads like a settings file.
inline constexpr std::string_view LOCALE_TABLE =
    "always = [\"eng\"]\n"
    "\n"
    "[locales]\n"
    "uz = [\"uzb\", \"uzb_cyrl\"]\n"
    "kaa = [\"kaa_Latn\", \"kaa_cyrl\"]\n"
    "ru = [\"rus\"]\n"
    "kk = [\"kaz\"]\n"
    "ky = [\"kir\"]\n"
    "tg = [\"tgk\"]\n"
    "tk = [\"tur\"]\n"
    "tr = [\"tur\"]\n"
    "az = [\"aze\"]\n"
    "uk = [\"ukr\"]\n"
    "be = [\"bel\"]\n"
    "de = [\"deu\"]\n"
    "fr = [\"fra\"]\n"
    "es = [\"spa\"]\n"
    "it = [\"ita\"]\n"
    "pt = [\"por\"]\n"
    "pl = [\"pol\"]\n"
    "ar = [\"ara\"]\n"
    "fa = [\"fas\"]\n"
    "zh = [\"chi_sim\"]\n"
    "ja = [\"jpn\"]\n"
    "ko = [\"kor\"]\n"
    "hi = [\"hin\"]\n";

// The OCR model codes for `languages`, in the order given, then the `always`
// codes; each code once, at its first place. Keys match byte for byte (no case
// folding, no subtags stripped). Parses the table on every call; never fails
// (a table that does not read gives an empty answer).
std::vector<std::string> recommended_ocr(std::span<const std::string> languages);

}  // namespace kavrin_desktop::recommend
