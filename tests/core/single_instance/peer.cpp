// A program start in miniature for the hand-over tests:
//   single_instance_peer <data dir> <timeout ms> [--serve] [paths...]
// Forwarded: prints "forwarded", exits 0. Primary: prints "primary"; with
// --serve it then prints every handed-over list as one JSON array per line
// until its standard input closes. A failed claim prints the error, exits 2.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/single_instance/single_instance.h"

namespace si = kavrin_core::single_instance;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: single_instance_peer <data dir> <timeout ms> [--serve] [paths...]\n";
        return 64;
    }
    const std::filesystem::path data_dir = argv[1];
    const std::chrono::milliseconds timeout{std::stol(argv[2])};
    int first = 3;
    const bool serve = argc > 3 && std::string(argv[3]) == "--serve";
    if (serve) ++first;
    si::Paths paths(argv + first, argv + argc);

    auto claimed = si::SingleInstance::claim(data_dir, paths, timeout);
    if (!claimed) {
        std::cerr << claimed.error().display() << "\n";
        return 2;
    }
    auto* primary = std::get_if<si::SingleInstance::Primary>(&claimed->outcome);
    if (!primary) {
        std::cout << "forwarded" << std::endl;
        return 0;
    }
    std::cout << "primary" << std::endl;
    if (!serve) return 0;

    static std::mutex out;
    auto served = std::move(primary->instance).serve([](si::Paths got) {
        nlohmann::json line = nlohmann::json::array();
        for (auto& p : got) line.push_back(p.string());
        std::lock_guard lock(out);
        std::cout << line.dump() << std::endl;
    });
    if (!served) {
        std::cerr << served.error().display() << "\n";
        return 2;
    }
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
