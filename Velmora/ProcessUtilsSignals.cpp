// CProcessUtils: the signals of this process itself, as every program of the project takes them.
#include <signal.h>

#include "ProcessUtils.h"

bool CProcessUtils::CatchUnlessIgnored(int signal, const struct sigaction& action) {
  struct sigaction before;
  if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return false;
  return ::sigaction(signal, &action, nullptr) == 0;
}
