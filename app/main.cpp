#include <string>
#include <vector>

#include "app/lib.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kavrin_desktop::run(args);
}
