/*
 * Shows three numeric limits as sliders with a value text and an explanation, all built by one
 * loop from a small table. A user's move goes to the model through a setter for that slider, and
 * the model's valueChanged signal brings the result back through refresh. The position in the
 * table, 0 to 2, also selects the slider and text behind each named accessor, so the table, the
 * accessors and the handlers must agree on the order.
 */
#include "ui/settings/GeneralSettingsPage.h"

#include "app/settings/SettingsModel.h"
#include "ui/settings/SettingsControls.h"

#include <QBoxLayout>
#include <QSlider>


namespace {

// One row of the table. The limits are slider positions, not always the unit of the setting.
struct Section {
    QString title;
    int minimum;
    int maximum;
    QString explanation;
};

} // namespace

GeneralSettingsPage::GeneralSettingsPage(SettingsModel& view, QWidget* parent)
    : QWidget(parent)
    , view_(view)
{
    // The order must match the accessors in the header. The trim slider counts hundredths of a
    // second, so its limits are 100 / 10 = 10 and 10 * 100 = 1000, that is 0.1 to 10 seconds.
    const std::array<Section, 3> sections { {
        { QStringLiteral("Max audio file length"), 1, 120,
            QStringLiteral("The longest a loaded sample or a rendered result (sound plus tail) may be.") },
        { QStringLiteral("Trim sound after"), trimSliderScale / 10, 10 * trimSliderScale,
            QStringLiteral("To speed up render times, a render is cut off once it has been silent this long after "
                           "the sound. Raise it in case long echoes are cut off.") },
        { QStringLiteral("Max Iterations"), 1, 100,
            QStringLiteral("The highest possible values for 'Feedback Iterations' and 'Loop Iterations' knobs.") },
    } };

    QBoxLayout* page = makeSettingsStack(18);
    setLayout(page);
    for (size_t index = 0; index < sections.size(); ++index) {
        const Section& section = sections[index];
        QBoxLayout* stack = makeSettingsStack(4);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->addWidget(makeSettingsTitle(section.title, this), 0, Qt::AlignVCenter);
        header->addStretch(1);
        texts_[index] = new SettingsValueText(this);
        header->addWidget(texts_[index], 0, Qt::AlignVCenter);
        stack->addLayout(header);

        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(section.minimum, section.maximum);
        sliders_[index] = slider;
        stack->addWidget(slider);
        stack->addWidget(makeSettingsCaption(section.explanation, this));
        page->addLayout(stack);
    }
    page->addStretch(1);
    // Fills in the stored values before the handlers below are connected, so the first display
    // cannot store anything.
    refresh();

    // valueChanged is blocked while the page follows the store, so these run
    // for the user's moves only.
    connect(maxFileSecondsSlider(), &QSlider::valueChanged, this,
        [this](int seconds) { view_.setMaxFileSecondsFromSlider(seconds); });
    // Converts hundredths to seconds in double: position 250 becomes 2.5.
    connect(trimSilenceSlider(), &QSlider::valueChanged, this, [this](int hundredths) {
        view_.setTrimSilenceSecondsFromSlider(static_cast<double>(hundredths) / trimSliderScale);
    });
    connect(maxIterationsSlider(), &QSlider::valueChanged, this,
        [this](int iterations) { view_.setMaxFeedbackIterationsFromSlider(iterations); });
    // A change of any of the three settings refreshes all of them; other keys are ignored.
    connect(&view_, &SettingsModel::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String("maxFileSeconds") || key == QLatin1String("trimSilenceSeconds")
            || key == QLatin1String("maxFeedbackIterations"))
            refresh();
    });
}

// Reads everything again from the model. The texts come from the model and not from the slider
// positions, so a stored value outside a slider's range does not get its text from the limited
// position.
void GeneralSettingsPage::refresh()
{
    showOnSlider(maxFileSecondsSlider(), static_cast<double>(view_.integer("maxFileSeconds")));
    // Seconds to slider steps, the inverse of the handler: 2.5 * 100 = 250.
    showOnSlider(trimSilenceSlider(), view_.real("trimSilenceSeconds") * trimSliderScale);
    showOnSlider(maxIterationsSlider(), static_cast<double>(view_.integer("maxFeedbackIterations")));
    maxFileSecondsText()->setText(view_.maxFileSecondsText());
    trimSilenceText()->setText(view_.trimSilenceSecondsText());
    maxIterationsText()->setText(view_.maxFeedbackIterationsText());
}
