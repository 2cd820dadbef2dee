// purgona-demo: the uninstaller run end to end on a machine that is never touched. Inside a
// throw-away sandbox it lays out three fixture products as application bundles and the stand-in
// osascript, runs the program purgona from its folder (the demo tables, script archive and
// exclusion list beside it) as a person would, each command echoed before its output, and ends
// with the uninstaller log. The whole tree vanishes with the sandbox.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SandboxCore.h"
#include "StringUtils.h"

namespace {

struct DemoProduct {
  const char* name;  // the bundle's folder and CFBundleName
  const char* bundleId;
  const char* version;
};
const DemoProduct kProducts[] = {
    {"Sophos Anti-Virus", "com.sophos.sav", "8.0.12"},
    {"VirusBarrier X6", "com.intego.NetUpdate", "10.6.3"},
    {"Transmission", "org.zel.transmission", "1.93"},
};

// The commands, run in this order from the program's folder.
const std::vector<std::vector<std::string>> kCommands = {
    {"-i"},
    {"-x", "demo-exclusions.txt", "-u"},
    {"-r"},
    {"-i"},
};

bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool WriteFile(const std::string& path, const std::string& content, mode_t mode) {
  if (!MakeFolders(path.substr(0, path.rfind('/')))) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  return out.good() && chmod(path.c_str(), mode) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool LayOutProducts() {
  for (const DemoProduct& product : kProducts) {
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>CFBundleIdentifier</key>\n\t<string>" + std::string(product.bundleId) + "</string>\n"
        "\t<key>CFBundleName</key>\n\t<string>" + product.name + "</string>\n"
        "\t<key>CFBundleShortVersionString</key>\n\t<string>" + product.version + "</string>\n"
        "</dict>\n</plist>\n";
    if (!WriteFile(std::string("/Applications/") + product.name + ".app/Contents/Info.plist", plist, 0644))
      return false;
  }
  return true;
}

// Runs the program with the arguments from its folder; its exit code, or -1.
int Run(const std::string& folder, const std::vector<std::string>& arguments) {
  std::string line = "$ purgona";
  for (const std::string& argument : arguments) line += " " + argument;
  std::printf("\n%s\n", line.c_str());
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const std::string program = folder + "/purgona";
    std::vector<char*> argv{const_cast<char*>("purgona")};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string OwnFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return std::string();
  const std::string executable(path, static_cast<size_t>(length));
  return executable.substr(0, executable.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
  // The demo takes no argument: one given is named, not passed over as if it did something.
  if (argc > 1) {
    std::fprintf(stderr, "purgona-demo: %s '%s'\nusage: purgona-demo (it takes no argument)\n",
                 argv[1][0] == '-' ? "unknown option" : "no use for the argument",
                 CStringUtils::Escaped(argv[1]).c_str());
    return 2;
  }
  if (getuid() != 0) {
    std::fprintf(stderr, "purgona-demo must run as root: it makes a sandbox of its own.\n");
    return 1;
  }
  const std::string folder = OwnFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "purgona-demo: cannot find its own folder\n");
    return 1;
  }
  // The program's folder, the library above it and the stand-in osascript's source.
  if (!sandboxcore::EnterSandbox("/tmp/purgona-demo.", {PURGONA_DEMO_BINARY_DIR, PURGONA_DEMO_SOURCE_DIR}))
    return 1;

  if (!LayOutProducts() ||
      !WriteFile("/usr/bin/osascript", ReadFile(PURGONA_DEMO_SOURCE_DIR "/osascript"), 0755)) {
    std::fprintf(stderr, "purgona-demo: cannot lay out the products: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("Laid out in a sandbox:");
  for (const DemoProduct& product : kProducts) std::printf(" /Applications/%s.app (%s)", product.name, product.version);
  std::printf("\nExclusion list demo-exclusions.txt: %s", ReadFile(folder + "/demo-exclusions.txt").c_str());

  int result = 0;
  for (const std::vector<std::string>& arguments : kCommands) {
    const int exitCode = Run(folder, arguments);
    if (exitCode != 0) {
      std::printf("(exit code %d)\n", exitCode);
      result = 1;
    }
  }
  std::printf("\n$ cat Purgona_Log.txt\n%s", ReadFile(folder + "/Purgona_Log.txt").c_str());
  return result;
}
