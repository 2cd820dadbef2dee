// peluxdiagnose: writes a support log (see Diagnose.h).
#include "Diagnose.h"

int main(int argc, char* argv[]) { return DiagnoseMain(argc, argv); }
