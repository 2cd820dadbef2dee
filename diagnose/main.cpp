// peluxdiagnose: writes a support log (see Diagnose.h).
#include <malloc.h>

#include "Diagnose.h"

int main(int argc, char* argv[]) {
  // The record passes each piece of a file through a few buffers of several megabytes: freed, they
  // stay with the process for the next piece (its memory stays as flat as before, at its peak),
  // so that each piece does not fault their pages in anew.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  return DiagnoseMain(argc, argv);
}
