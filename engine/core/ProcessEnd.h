#pragma once
// An end of the process asked for from outside (a SIGTERM or SIGINT, the
// desktop ending the program): long work notices it between its steps and
// within the longest ones (a picture's or a sound's encoding), and what it
// would have put in a file's place is given up.

namespace PL {

// Notes that the end was asked for; safe in a signal handler.
void AskProcessEnd();
bool ProcessEndAsked();

// From now on SIGTERM and SIGINT note the end as they come, then go on to
// the handler that was there (SDL's, which queues its quit for the main
// loop's next look); none there ends the process as the signal would.
void NoteEndSignals();
// Puts back the handlers that were there, where these still are.
void StopNotingEndSignals();

// Tests start each case with no end asked for.
void ForgetProcessEndForTests();

} // namespace PL
