/*
 * Holds the rules behind the options of an Evolve run: which combinations are valid, how many
 * renders they make, and how they appear as text and JSON. The mode is not stored; it is derived
 * from input and inheritDNA, and setting it writes both. Only readFrom sanitises by itself, so
 * counting, describing and writing work on the fields exactly as they stand.
 */
#include "engine/EvolveOptions.h"

#include "engine/JsonFields.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace {

template <size_t N>
bool contains(const std::array<int, N>& table, int value)
{
    return std::find(table.begin(), table.end(), value) != table.end();
}

QString plainNumber(int64_t value)
{
    return QString::number(value);
}

} // namespace

// writeTo stores these texts, while readFrom compares against its own "all" and "last", so a
// changed text must change in both places.
std::string_view rawValue(EvolveOptions::Pick pick)
{
    switch (pick) {
    case EvolveOptions::Pick::first: return "first";
    case EvolveOptions::Pick::last: return "last";
    case EvolveOptions::Pick::all: return "all";
    }
    return "first";
}

std::string_view rawValue(EvolveOptions::Input input)
{
    return input == EvolveOptions::Input::original ? "original" : "renderChild";
}

// Searches through rawValue, so both directions share one set of texts. Unknown text gives nothing
// here, whereas readFrom turns it into first.
std::optional<EvolveOptions::Pick> pickFromRawValue(std::string_view text)
{
    for (EvolveOptions::Pick pick : EvolveOptions::allPicks) {
        if (rawValue(pick) == text)
            return pick;
    }
    return std::nullopt;
}

std::optional<EvolveOptions::Input> inputFromRawValue(std::string_view text)
{
    for (EvolveOptions::Input input : EvolveOptions::allInputs) {
        if (rawValue(input) == text)
            return input;
    }
    return std::nullopt;
}

QString label(EvolveOptions::Mode mode)
{
    switch (mode) {
    case EvolveOptions::Mode::dnaBased: return QStringLiteral("DNA Based");
    case EvolveOptions::Mode::renderBased: return QStringLiteral("Render Based");
    case EvolveOptions::Mode::renderAndDNA: return QStringLiteral("DNA + Render");
    }
    return {};
}

EvolveOptions::Mode next(EvolveOptions::Mode mode)
{
    switch (mode) {
    case EvolveOptions::Mode::dnaBased: return EvolveOptions::Mode::renderBased;
    case EvolveOptions::Mode::renderBased: return EvolveOptions::Mode::renderAndDNA;
    case EvolveOptions::Mode::renderAndDNA: return EvolveOptions::Mode::dnaBased;
    }
    return EvolveOptions::Mode::dnaBased;
}

QString groupedNumberText(int64_t value)
{
    return QLocale().toString(static_cast<qlonglong>(value));
}

// The position of a character in the table is its digit value, so 12 takes entries 1 and 2 and
// gives "¹²". A minus sign is dropped: -5 gives "⁵".
QString superscriptText(int64_t value)
{
    static const QString digits = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    QString result;
    for (QChar character : QString::number(value)) {
        if (character >= QLatin1Char('0') && character <= QLatin1Char('9'))
            result += digits.at(character.unicode() - '0');
    }
    return result;
}

// Without inheritDNA the input is not looked at: original without DNA counts as render based,
// which agrees with the pair sanitized() produces.
EvolveOptions::Mode EvolveOptions::mode() const
{
    if (!inheritDNA)
        return Mode::renderBased;
    return input == Input::original ? Mode::dnaBased : Mode::renderAndDNA;
}

void EvolveOptions::setMode(Mode mode)
{
    switch (mode) {
    case Mode::dnaBased:
        input = Input::original;
        inheritDNA = true;
        break;
    case Mode::renderBased:
        input = Input::renderChild;
        inheritDNA = false;
        break;
    case Mode::renderAndDNA:
        input = Input::renderChild;
        inheritDNA = true;
        break;
    }
}

// A count outside the table is replaced, not rounded to a neighbour: 3 generations become 1, and 5
// samples become 4.
EvolveOptions EvolveOptions::sanitized() const
{
    EvolveOptions result = *this;
    if (!contains(allowedGenerations, generations))
        result.generations = 1;
    if (!contains(allowedSamples, samples))
        result.samples = 4;
    result.input = (input == Input::original && inheritDNA) ? Input::original : Input::renderChild;
    return result;
}

// With 4 samples and 2 generations, first or last gives 4 + 4 = 8, and all gives 4 + 16 = 20. The
// sum needs 64 bits: 32 samples over 8 generations with all exceed 10¹² renders.
int64_t EvolveOptions::totalRenders() const
{
    const int64_t s = samples;
    int64_t total = 0;
    int64_t generationRenders = s;
    for (int g = 1; g <= generations; ++g) {
        total += generationRenders;
        if (pick == Pick::all)
            generationRenders *= s;
    }
    return total;
}

QString EvolveOptions::renderCountText() const
{
    const int64_t total = totalRenders();
    // With a single generation nothing continues from a render, so pick has no effect on the count
    // or the text.
    if (generations <= 1)
        return samples == 1 ? QStringLiteral("1 render") : plainNumber(samples) + QStringLiteral(" renders");
    if (pick != Pick::all) {
        return plainNumber(samples) + QStringLiteral(" × ") + plainNumber(generations) + QStringLiteral(" = ")
            + groupedNumberText(total);
    }
    // Up to three generations every term is spelled out; beyond that only the first and last
    // powers appear. 2 samples over 4 generations give "2¹ + … + 2⁴ = 30".
    if (generations <= 3) {
        QStringList terms;
        int64_t power = samples;
        for (int g = 1; g <= generations; ++g) {
            terms << groupedNumberText(power);
            power *= samples;
        }
        return terms.join(QStringLiteral(" + ")) + QStringLiteral(" = ") + groupedNumberText(total);
    }
    return plainNumber(samples) + QStringLiteral("¹ + … + ") + plainNumber(samples) + superscriptText(generations)
        + QStringLiteral(" = ") + groupedNumberText(total);
}

// These numbers repeat the member defaults and the fallbacks in sanitized(); keep all three in
// step.
bool EvolveOptions::differsFromDefault() const
{
    return generations != 1 || samples != 4 || pick != Pick::first;
}

// Sets just these five keys and leaves other content of the object alone.
void EvolveOptions::writeTo(nlohmann::json& object) const
{
    object["autoGenerations"] = generations;
    object["autoPick"] = rawValue(pick);
    object["samplesPerEvolve"] = samples;
    object["input"] = rawValue(input);
    object["inheritDNA"] = inheritDNA;
}

// Starts from the defaults and overrides each key on its own, so one unreadable key does not
// affect the others.
EvolveOptions EvolveOptions::readFrom(const nlohmann::json& object)
{
    EvolveOptions options;
    if (const std::optional<int> generations = JsonFields::integer(object, "autoGenerations"))
        options.generations = *generations;
    if (const std::optional<QString> pick = JsonFields::text(object, "autoPick")) {
        if (*pick == QLatin1String("all"))
            options.pick = Pick::all;
        else if (*pick == QLatin1String("last"))
            options.pick = Pick::last;
        else
            options.pick = Pick::first;
    }
    if (const std::optional<int> samples = JsonFields::integer(object, "samplesPerEvolve"))
        options.samples = *samples;
    if (const std::optional<QString> input = JsonFields::text(object, "input"))
        options.input = *input == QLatin1String("original") ? Input::original : Input::renderChild;
    if (const std::optional<bool> inheritDNA = JsonFields::boolean(object, "inheritDNA"))
        options.inheritDNA = *inheritDNA;
    // Done last because the input rule needs both fields: "original" read together with inheritDNA
    // false ends as renderChild.
    return options.sanitized();
}
