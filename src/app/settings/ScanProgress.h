#pragma once

#include <QString>

// What the scan progress window shows of the registry's counters: `total`
// checks planned in the running round (0 while the scan looks for plug-ins and
// after it ends) and `remaining` of them not done yet.
struct ScanProgress {
    int total = 0;
    int remaining = 0;

    // No round is planned: the bar moves without a value.
    bool isIndeterminate() const { return total < 1; }
    // The share of the planned checks that are done, 0 … 1; 0 while indeterminate.
    double progressFraction() const;
    // The fraction as a whole percentage, halves away from zero: "67%".
    QString percentText() const;
    // "5 plugins left".
    QString remainingText() const;

    static QString windowTitle() { return QStringLiteral("Scanning Plugins"); }
    static QString heading() { return QStringLiteral("Scanning your plugins\u2026"); }
    static QString lookingText() { return QStringLiteral("Looking for plugins\u2026"); }
};
