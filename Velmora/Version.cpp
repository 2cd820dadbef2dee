// Placeholder translation unit so the shared library exists from the first commit.
extern "C" const char* Velmora_LibraryName() { return "Velmora"; }
