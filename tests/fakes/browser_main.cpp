// Plays the system browser for window tests: installed as "xdg-open" on PATH, it opens the
// login address it is given, follows the login page's redirect to the program's callback and
// reads the page there.
#include "tests/fakes/account_server.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const kavrin_test::BrowserVisit visit = kavrin_test::browse(argv[1]);
    return visit.status == 200 ? 0 : 1;
}
