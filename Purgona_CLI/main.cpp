// purgona: the uninstaller's command-line program (see PurgonaCLI.h).
#include "PurgonaCLI.h"

int main(int argc, char* argv[]) { return Purgona_CLI_main(argc, argv); }
