// Program entry of lupWin: the user's locale first (date format, language of the first start), then
// the application's run.
#include "shell/ApplicationMain.h"

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    return lup::shell::runApplication(argc, argv);
}
