#pragma once

#include <QString>

// Watches the keys typed one by one for a fixed code. Letters count in lower
// case, and a pause longer than `timeout` between two keys starts a fresh
// entry. The code is found at the end of any longer run of keys; after a match
// a complete new entry is needed for the next one. An empty code never matches.
// Lengths are counted in user-perceived characters, not code units.
class CheatCodeMatcher {
public:
    // `timeout` in seconds.
    CheatCodeMatcher(const QString& code, double timeout);

    const QString& code() const { return code_; }
    // A new code (lower-cased) starts a fresh entry.
    void setCode(const QString& code);
    double timeout() const { return timeout_; }
    const QString& typed() const { return typed_; }

    // One key press: its text and its time stamp in seconds (the event's own
    // clock, not wall time). True exactly when this key completes the code.
    bool feed(const QString& key, double timestamp);

private:
    QString code_;
    double timeout_;
    QString typed_;
    double lastKey_;
};
