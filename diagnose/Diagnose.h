// peluxdiagnose's routines: the support log of system files, key folder listings, the
// environment (secrets masked), the testing harness's output and the framework's log files in
// the current folder. The program's main only calls DiagnoseMain; the tests call the routines.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The open log file: null before it is opened and after it is closed.
extern FILE* g_pLogFile;
// Makes `file` the open log with no write of it counted and no failure noted yet.
void UseLog(FILE* file);
// Set by --detailed: more files and folders are collected.
extern bool g_bDetailed;

// The whole run: arguments, log file, banner, the four sections. The process's exit code: 0, 1
// for an unknown argument, 2 when no log can be written: the file cannot be opened (its folder
// missing, no right to write), or it is refused: another user's link on the way to it, or an
// existing file that is another user's, a link, no regular file, a file of several names, or
// one that others may read or write; 3 when a write, flush or close of the log failed, which
// stops the collection there (standard error names the log, the bytes that stand in it and
// why). SIGINT, SIGTERM, SIGHUP and SIGQUIT end the harness and all it started, remove its
// output file and end the process by that signal; one the process was started ignoring (nohup's
// SIGHUP) stays ignored, and the run goes on.
int DiagnoseMain(int argc, char* argv[]);

// The usage lines, on the console.
void Usage(const char* name);
// Writes the text whole to the log (NUL characters left out: recorded text writes them escaped
// before it comes here). 0, or -1 when no log is open, the
// text has no narrow form or a write falls short. The first write that fails stops the
// collection: every routine below then returns at once, recording nothing more.
int AppendLog(const std::wstring& text);
// Every text the log takes from outside (a file, a folder's entry names, a program's output, the
// environment) is masked (MaskText) first, its lines that read as the log's own marked and names
// escaped (DiagnoseRecord.h).
// "File <path>" and the file's text between the begin and end markers, read and written in
// pieces, or "Failed to read file:" and why: a link (never followed), not a regular file, beyond
// the general cap, or the system's reason.
void RecordFile(const std::wstring& path);
// RecordFile for a file of the current folder that another user may have put there: a file
// with a second name (a hard link) is not read, as a link or a pipe is not.
void RecordCollectedFile(const std::wstring& name);
// "Folder list for <path>" and the folder's entry names, or "Failed to list folder:" and the
// system's reason.
void RecordDirList(const std::wstring& path);
// CProcessUtils::ExecuteSafeToText, its result unchanged.
int ExecuteToText(const std::wstring& command, const std::vector<std::wstring>& args,
                  int& exitCode, std::wstring* out, std::wstring* err, std::wstring* in,
                  int* endingSignal = nullptr);
void LogFiles();
void LogDirectories();
void LogRuntime();
// Runs the harness, bounded (a time limit, its process group ended whole, its output kept up to
// a cap), and records its output, and after it what cut it short and, when the harness ended
// otherwise than with status 0, "Testing harness ended with status N", "... was ended by signal
// N" or "... ran longer than N s and was ended"; "Testing harness not found" only when nothing
// stands at its name, "... may not be run: <path>: <why>" for a file there that cannot be
// started; what the harness left running, in its group or out of it, is ended and counted
// ("Testing harness left N processes running; they were ended", those that could not be ended
// named as still running). Then the current folder's "Q6_*.log*" files, read from the folder
// name by name: root's own (a regular file of one name, not on a file system a user attached)
// first, every one, then other owners' in the order the folder lists them, at most 10,000
// (PELUXDIAGNOSE_Q6_COUNT_LIMIT may lower it); the owners of the first three times that many
// names are looked up, and past the count the rest are counted, not opened, and named once
// with whose they were: "Failed to read N more Q6_ files: not recorded: the number of Q6_ files
// passed 10000; left out: N of uid 1001". Up to a total of 1 GiB is recorded
// (PELUXDIAGNOSE_Q6_TOTAL_LIMIT may lower it): once a file would pass it, it and the rest are
// named "not recorded: the total of Q6_ files passed N bytes". A name that is not UTF-8 is
// named escaped as every outside name is. `defaultHarness`: the
// harness is the default ./q6test of the current folder, which root runs only from a folder
// chain nobody else may change.
void LogQ6Tests(const std::wstring& harness, bool defaultHarness = false);
// Not part of the run: a program's exit code and output for one argument, and gzip of a closed
// log file.
void LogProgramInfo(const std::wstring& program, const std::wstring& argument);
void LogCompress(const std::wstring& path);
