#pragma once

// The helper of a plug-in scan's first round:
//   tidewhelk --scan-vst3 BUNDLE
//       "RESULT:<class list JSON>", then for each class chosen to be tested (the
//       one class of a single-class bundle as "-", else the first of each kind)
//       "CLASS:<key>", the quick host test matrix's STEP lines and "CLASS-DONE";
//       "MATRIX-DONE" at the end; status 0. A bundle that cannot be opened gives
//       "ERROR:<why>" and "RESULT:failed", status 2. Run with MATRIX_QUICK=1, as
//       the scan does, the matrix is the quick check.
// A flag that is the last argument does nothing. When the mode applies the
// process ends inside, at once, without clean-up; otherwise this returns. Call
// from main before any QCoreApplication exists. Main thread.
void handleScanHelperMode(int argc, char** argv);
