#pragma once

#include "oxhost/tool_failure.h"

namespace orvex::oxhost {

// Every signal that would end the tool (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE) is caught and only asks the command in progress to stop, so that
// it removes its temporary files. A command checks between its steps and
// before it commits its files; once they are committed it succeeds anyway
// (a closed standard output after a render does not fail it).
void CatchStopSignals();

// True, with `failure` set, once a signal has asked to stop: the exit code is
// 128 plus the signal's number, as a shell reports a process it ended.
bool StopRequested(Failure& failure);

}  // namespace orvex::oxhost
