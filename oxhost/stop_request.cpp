/*
 * Records which stop signal arrived, through one handler that CatchStopSignals installs for all
 * five. StopRequested then polls that record and turns it into a Failure whose exit code is 128
 * plus the signal's number.
 */
#include "oxhost/stop_request.h"

#include <csignal>
#include <string>

namespace orvex::oxhost {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The signal that asked to stop, 0 while none has.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void RecordStopSignal(int signal) {
  stop_signal = signal;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    // Only the five caught signals can ever be stored, so the one not named above, SIGPIPE, is the
    // default.
    default:
      return "SIGPIPE";
  }
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = RecordStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

bool StopRequested(Failure& failure) {
  const int signal = stop_signal;
  if (signal == 0) return false;
  failure.Set(kExitSignalBase + signal,
              std::string("interrupted by ") + SignalName(signal) + "; no file written");
  return true;
}

}  // namespace orvex::oxhost
