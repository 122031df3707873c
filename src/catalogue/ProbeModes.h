#pragma once

// The start-up modes that ask what a VST3 bundle holds, without any window:
//   tidewhelk --describe-vst3 BUNDLE   a readable description of its factory and
//                                      classes; status 0
//   tidewhelk --probe-vst3 BUNDLE      "RESULT:<class list JSON>", status 0; or
//                                      "ERROR:<why>" and "RESULT:failed", status 2
// A mode flag that is the last argument does nothing. When a mode applies the
// process ends inside, at once, without clean-up; otherwise this returns. Call
// first in main, before anything else is made. Main thread.
void handleProbeModes(int argc, char** argv);
