#include "app/lib.h"

namespace kavrin_desktop {

int run(std::span<const std::string>) {
    return 0;
}

}  // namespace kavrin_desktop
