#pragma once

// What loaded plug-ins cost while the application does nothing:
//   tidewhelk --host-idle LIST [SECONDS]
//       LIST holds plug-in entries separated by ";" (empty ones dropped),
//       their fields separated by "|" (empty fields kept), each as the host test
//       matrix takes it ("vst3|PATH|CLASSID or -|KIND", "au|TYPE|SUBTYPE|MAKER|KIND").
//       Loads each into a backend with its editor audio running, waits 2 s, moves
//       the first IDLE_SET_PARAMS parameters of each when that is a whole number of
//       at least 1, then measures the whole process's CPU load for SECONDS (5.0 when
//       missing or not a number) and prints "IDLE:skipped:<entry>" per entry
//       that did not load, "IDLE:cpu=<load>% of one core:plugins=<n>:threads=<n>"
//       and "IDLE-COUNTERS:<diagnostics>" per loaded backend that has any. Status 0.
// A flag that is the last argument does nothing. When the mode applies the
// process ends inside, by a normal exit; otherwise this returns. Call from main
// before any QCoreApplication exists. Main thread.
void handleHostIdleMode(int argc, char** argv);
