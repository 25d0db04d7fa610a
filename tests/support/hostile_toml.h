// TOML texts nested far past what the program reads (some ten thousand levels of
// dotted keys, table headers, inline tables and arrays): each must be refused with a
// Config error, never crash the reader.
#pragma once

#include <string>
#include <vector>

namespace kavrin_test {

struct HostileToml {
    std::string name;
    std::string text;
};

inline std::string repeated(const std::string& part, int n) {
    std::string out;
    out.reserve(part.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += part;
    return out;
}

inline std::vector<HostileToml> hostile_toml() {
    return {
        {"dotted keys", "a" + repeated(".a", 50'000) + " = 1\n"},
        {"one deep header", "[a" + repeated(".a", 35'000) + "]\nx = 1\n"},
        {"deep array of tables", "[[a" + repeated(".a", 35'000) + "]]\n"},
        {"inline tables", "x = " + repeated("{a = ", 20'000) + "1" + repeated("}", 20'000) + "\n"},
        {"arrays", "x = " + repeated("[", 20'000) + repeated("]", 20'000) + "\n"},
        {"mixed", "[t" + repeated(".t", 59) + "]\nk" + repeated(".k", 59) + " = " + repeated("[{a = ", 10) + "1" +
                      repeated("}]", 10) + "\n"},
    };
}

}  // namespace kavrin_test
