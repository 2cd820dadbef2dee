// The pristine script engine with its standard libraries, as a reference for the script
// benchmarks: a few entry points with names of their own (the engine inside is private to
// StockLua.c, so it never clashes with or stands in for the project's patched engine).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// A new state with the standard libraries opened, or null.
void* StockLua_NewState(void);
void StockLua_Close(void* state);
// Compiles `text` and keeps it as the state's benchmark chunk: 0, or -1 when it does not compile.
int StockLua_SetChunk(void* state, const char* text);
// Runs the benchmark chunk: 0, or the engine's error status.
int StockLua_RunChunk(void* state);

#ifdef __cplusplus
}
#endif
