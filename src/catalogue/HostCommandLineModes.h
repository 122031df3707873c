#pragma once

#include <memory>

class QCoreApplication;

// The helper and test modes of the executable:
//   tidewhelk --host-matrix SPEC... [--with-windows]
//       runs the host test matrix on one plug-in (SPEC: "vst3" PATH CLASSID|- KIND,
//       or "au" TYPE SUBTYPE MANUFACTURER KIND), prints its STEP lines and
//       "MATRIX-DONE", status 0 whatever the steps said. "--with-windows" may
//       stand anywhere; it runs the matrix in the application that
//       setWindowedApplicationMaker gave (editor windows need one), else in a
//       plain one where no window opens. MATRIX_QUICK=1 runs the quick check of plug-in scans.
//       With TIDEWHELK_HOST_DIAG_DUMP set, a failed run writes the host
//       diagnostics there, and so does a crash, after which the process still
//       ends by the crash signal.
// A flag that is the last argument does nothing. When a mode applies, this runs
// an event loop and the process ends inside; otherwise it returns. Call from
// main before any QCoreApplication exists. Main thread.
void handleHostCommandLineModes(int argc, char** argv);

// Makes the application of a matrix run with editor windows. The executable sets
// it before handleHostCommandLineModes; this library shows no windows itself.
using WindowedApplicationMaker = std::unique_ptr<QCoreApplication> (*)(int& argc, char** argv);
void setWindowedApplicationMaker(WindowedApplicationMaker maker);
