#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The user's choices for one run of Evolve: how many generations in a row,
// which renders the next generation continues from, how many variations per
// parent, what a variation is rendered from and whether the parent's DNA is
// written into the slots first. A value; main thread by use.
struct EvolveOptions {
    // Which renders of a finished generation are the parents of the next.
    enum class Pick { first, last, all };
    // What a variation is rendered from.
    enum class Input { renderChild, original };
    // The user's view of the pair (input, inheritDNA).
    enum class Mode { dnaBased, renderBased, renderAndDNA };

    static constexpr std::array allPicks { Pick::first, Pick::last, Pick::all };
    static constexpr std::array allInputs { Input::renderChild, Input::original };
    static constexpr std::array allModes { Mode::dnaBased, Mode::renderBased, Mode::renderAndDNA };
    static constexpr std::array<int, 4> allowedGenerations { 1, 2, 4, 8 };
    static constexpr std::array<int, 6> allowedSamples { 1, 2, 4, 8, 16, 32 };

    int generations = 1;
    Pick pick = Pick::first;
    int samples = 4;
    Input input = Input::original;
    bool inheritDNA = true;

    bool operator==(const EvolveOptions&) const = default;

    Mode mode() const;
    // Sets input and inheritDNA; the other fields stay.
    void setMode(Mode mode);

    // Allowed generation and sample counts kept (else 1 and 4); input is
    // original only together with inheritDNA.
    EvolveOptions sanitized() const;

    // Renders one run makes: G × s, or s + s² + … + s^G when every render is a parent.
    int64_t totalRenders() const;

    // "4 renders", "4 × 2 = 8", "4 + 16 = 20", "4¹ + … + 4⁸ = 87,380" (numbers
    // grouped in the current locale).
    QString renderCountText() const;

    // Whether the count differs from one generation of 4 from the first render;
    // the mode does not count.
    bool differsFromDefault() const;

    // The project document's evolve keys: "autoGenerations", "autoPick",
    // "samplesPerEvolve", "input" and "inheritDNA".
    void writeTo(nlohmann::json& object) const;
    // Rebuilds options from those keys: "all" and "last" pick those, any other
    // text first; "original" is original, any other text renderChild; missing
    // or mistyped keys keep the default; the result is sanitised.
    static EvolveOptions readFrom(const nlohmann::json& object);
};

std::string_view rawValue(EvolveOptions::Pick pick);
std::string_view rawValue(EvolveOptions::Input input);
std::optional<EvolveOptions::Pick> pickFromRawValue(std::string_view text);
std::optional<EvolveOptions::Input> inputFromRawValue(std::string_view text);

// The name the Evolve controls show: "DNA Based", "Render Based", "DNA + Render".
QString label(EvolveOptions::Mode mode);
// dnaBased → renderBased → renderAndDNA → dnaBased.
EvolveOptions::Mode next(EvolveOptions::Mode mode);

// An integer in the current locale's format with digit grouping.
QString groupedNumberText(int64_t value);
// Each decimal digit as its superscript character; anything else dropped.
QString superscriptText(int64_t value);
