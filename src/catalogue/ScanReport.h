#pragma once

#include <string>
#include <vector>

// The timing of the last scan, which the scan fills while it runs and the scan
// benchmark prints. All durations in seconds.
struct ScanReport {
    // One helper process of the scan.
    struct Helper {
        std::string name;
        int round = 1; // 1 or 2
        double seconds = 0;
        std::string outcome;

        bool operator==(const Helper&) const = default;
    };

    double discoverSeconds = 0;
    double round1Seconds = 0;
    double round2Seconds = 0;
    double mainThreadSeconds = 0;
    std::vector<Helper> helpers;

    bool operator==(const ScanReport&) const = default;
};
