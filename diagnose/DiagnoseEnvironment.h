// peluxdiagnose's record of the environment: env's output cut into variables, each written on
// its own with its credentials masked.
#pragma once

#include <string>
#include <vector>

// The variables of env's output `output` (bytes), one text each, in order, ending with the line
// end the output gave it. `environment` holds the entries env was given ("NAME=value", as in
// environ), in environ's order, which is env's: the next entry found whole at the start of a
// line is one variable, so that a value of several lines stays one; any other line is a
// variable of its own. Every variable is masked (MaskVariable); one that is not UTF-8 is masked
// byte by byte and then written with every byte above 0x7f as \xHH and "\" as "\\".
std::vector<std::wstring> RecordedVariables(const std::string& output,
                                            const std::vector<std::string>& environment);

// A text of outside bytes (a file's, a program's output) as the support log records it, masked
// (MaskText). NUL bytes are left out, as the log leaves them out; bytes that are not UTF-8 are
// masked byte by byte and then written as \xHH, "\" as "\\": a stray byte never turns the
// whole text into nothing.
std::wstring RecordedBytes(const std::string& bytes);

// "NAME=value" as the support log shows it. A name that holds PASS, PWD, SECRET, TOKEN, KEY, CRED
// or AUTH (any case) keeps its name only ("NAME=***"); any other keeps its name and its value
// is masked (MaskText). A text without "=" is masked as a value.
std::wstring MaskVariable(const std::wstring& variable);
