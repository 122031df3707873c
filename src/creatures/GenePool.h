#pragma once

#include "creatures/GeneKey.h"

#include <array>

// The span of values one gene may take. `domain` is the widest span the gene
// could ever have; creatures are made within `low`…`high`.
struct GeneRange {
    struct Bounds {
        double lower = 0;
        double upper = 0;
    };

    Bounds domain;
    double low = 0;
    double high = 0;
};

// The span of every gene, one range per key, each key always present. Made
// with the default spans; they may be changed in place (range() returns a
// reference). Nothing reads the domains.
//
// Main thread only.
class GenePool {
public:
    // A pool with the default spans.
    GenePool();

    // The process's pool, made on first use; lives until the process ends.
    static GenePool& shared();

    GeneRange& range(GeneKey key) { return ranges_[static_cast<size_t>(key)]; }
    const GeneRange& range(GeneKey key) const { return ranges_[static_cast<size_t>(key)]; }

private:
    std::array<GeneRange, geneKeyCount> ranges_;
};
