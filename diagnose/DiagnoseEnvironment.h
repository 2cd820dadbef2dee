// peluxdiagnose's record of the environment: env's output cut into variables, each written on
// its own with its credentials masked.
#pragma once

#include <string>
#include <vector>

#include "DiagnoseMask.h"

// The variables of env's output `output` (bytes), one text each, in order, ending with the line
// end the output gave it. `environment` holds the entries env was given ("NAME=value", as in
// environ), in environ's order, which is env's: the next entry found whole at the start of a
// line is one variable, so that a value of several lines stays one; any other line is a
// variable of its own. Every variable is decoded, masked (MaskVariable) and escaped as
// RecordedBytes does.
std::vector<std::wstring> RecordedVariables(const std::string& output,
                                            const std::vector<std::string>& environment);

// A text of outside bytes (a file's, a program's output) as the support log records it:
// decoded (DecodedBytes), masked (MaskText) and escaped (EscapedRecordedText). Every byte is
// recorded: the mask reads the text as if its NUL bytes were not there (so that a key word split
// by them is still a key), and each run of NULs is then written where it stood as NulRunText
// writes it, one inside a masked value aside; a stray byte never turns the whole text into
// nothing, and every key rule holds around it. A "\" that would begin what reads as an escape is
// written "\\" (EscapedRecordedText), so that the record reads back to exactly the bytes.
std::wstring RecordedBytes(const std::string& bytes);
// As RecordedBytes, of the `size` bytes at `bytes` (a piece of a longer text, never copied first).
std::wstring RecordedBytes(const char* bytes, size_t size);

// A run of `count` NUL bytes as the record writes it: one as \x00, more as \0{count} ("\0{4096}"
// for 4096), so that a sparse file costs the log a few bytes a run, not four a byte. Nothing
// for none. In a record a "\" before "0" is written "\\", so the form never comes from the
// text itself.
std::wstring NulRunText(unsigned long long count);

// UTF-8 decoded character by character: each byte that begins no character (strictly: no
// overlong form, no surrogate) stands for itself (kStrayByteBase, DiagnoseMask.h), so that one
// stray byte costs the text nothing but itself.
std::wstring DecodedBytes(const std::string& bytes);

// A decoded, masked text as the log writes it: every control character but the tab, the line
// feed and a carriage return before a line feed (so a NUL, a lone carriage return, an escape, a
// backspace, U+007F to U+009F) and every stray byte as \xHH (a run of NULs as NulRunText writes
// it), a C1 control and every character that ends or reorders a line
// (CStringUtils::EndsOrReordersLine) as \uHHHH; and "\" as "\\" where it would begin what reads
// as an escape: before "x", "u", "0", "\" or an escaped character, or at the text's end, which
// the next text may go on. Read left to right, "\\" a backslash, \xHH a byte, \uHHHH a
// character, \0{N} N NULs and any other "\" itself, the record gives back the text. A text
// already escaped comes back as it is.
std::wstring EscapedRecordedText(const std::wstring& text);
// Whether the text holds a character that EscapedRecordedText writes escaped; one that holds
// none is taken as escaped already, and comes back from it as it is.
bool NeedsRecordedEscape(const std::wstring& text);

// "NAME=value" as the support log shows it. A name whose words name a secret (a password's, a
// secret's, a token's, a key's, a credential's or an authentication's word as a whole, in any
// case: "DB_PWD", "GITHUB_TOKEN"; not "PWD", "SSH_AUTH_SOCK", "KEYCHAIN_PATH") keeps its name
// only ("NAME=***"); any other keeps its name and its value is masked (MaskText). A text without
// "=" is masked as a value.
std::wstring MaskVariable(const std::wstring& variable);
