/*
 * Sorts two counts, the plug-in passes one sound needs and the renders a whole run makes, into "go
 * ahead", "ask" or "refuse", and builds the alerts for the last two. Nothing is shown or stored
 * here: the caller receives a verdict or an alert, presents it and acts on the button pressed.
 */
#include "app/evolve/EvolveQuestions.h"

#include <QString>

namespace {

constexpr int passesWithoutQuestion = 1000;
constexpr int mostPassesPerSound = 10000;
constexpr int64_t rendersWithoutQuestion = 200;

} // namespace

PassCountVerdict passCountVerdict(std::optional<int> passesPerSound)
{
    // The empty count is tested first, so the dereference happens only with a value. 10,000 passes
    // get through this line; 10,001 are refused.
    if (!passesPerSound || *passesPerSound > mostPassesPerSound)
        return PassCountVerdict::refuse;
    // 1,000 passes start at once, 1,001 ask first.
    return *passesPerSound > passesWithoutQuestion ? PassCountVerdict::ask : PassCountVerdict::start;
}

Alert tooManyPassesAlert()
{
    return { Alert::Style::warning, QStringLiteral("Too many loop iterations"),
        QStringLiteral("With these loops one sound would need more than ") + groupedNumberText(mostPassesPerSound)
            + QStringLiteral(" plugin passes. Lower the loop or feedback iterations.") };
}

// The agreeing button comes first in both lists, because EvolveSession takes button 0 as consent
// and any other answer as a refusal.
Alert pluginPassesQuestion(int passesPerSound, bool forPreview)
{
    const QString count = groupedNumberText(passesPerSound);
    const QString waiting = QStringLiteral(" times. This can take a long time; you can cancel with Esc.");
    if (forPreview) {
        return { Alert::Style::warning, count + QStringLiteral(" plugin passes?"),
            QStringLiteral("The loops in the effect chain send the sound through the plugins ") + count + waiting,
            { QStringLiteral("Preview"), QStringLiteral("Cancel") } };
    }
    return { Alert::Style::warning, count + QStringLiteral(" plugin passes per sound?"),
        QStringLiteral("The loops in the effect chain send every sound through the plugins ") + count + waiting,
        { QStringLiteral("Evolve"), QStringLiteral("Cancel") } };
}

std::optional<Alert> renderCountQuestion(const EvolveOptions& options)
{
    const int64_t total = options.totalRenders();
    // The limit itself needs no question: 200 renders return none, 201 return the alert.
    if (total <= rendersWithoutQuestion)
        return std::nullopt;
    return Alert { Alert::Style::warning, QStringLiteral("Make ") + groupedNumberText(total) + QStringLiteral(" renders?"),
        options.renderCountText()
            + QStringLiteral(". This can take a long time. You can cancel at any moment with Esc; finished generations "
                             "are kept."),
        { QStringLiteral("Evolve"), QStringLiteral("Cancel") } };
}
