/*
 * Hands the arguments, without the program name, to tool_child_main.
 */
#include <string>
#include <vector>

#include "core/ops/tool_child_main.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kavrin_core::ops::tool_child_main(args);
}
