// The "key value" lines a demo window writes for its window test.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace kavrin_test {

// Each line's first word and the rest; a line of one word maps to "".
inline std::map<std::string, std::string> read_state(const std::filesystem::path& file) {
    std::map<std::string, std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space != std::string::npos) out[line.substr(0, space)] = line.substr(space + 1);
        else out[line] = "";
    }
    return out;
}

}  // namespace kavrin_test
