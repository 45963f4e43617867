#include "machine/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace topiary {
namespace {

void hangup(int) {
  // Process-directed, so it reaches the one thread that takes SIGTERM.
  kill(getpid(), SIGTERM);
}

}  // namespace

void block_stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void end_on_hangup() {
  struct sigaction now {};
  // A SIGHUP the caller chose to ignore (nohup) stays ignored.
  if (sigaction(SIGHUP, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = hangup;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
}

}  // namespace topiary
