/*
 * Replays scripted mouse gestures against KnobGesture and checks what they write to the value, the
 * modulation amount and the bipolar flag. Each case pairs a Setup, the state before the gesture,
 * with a list of Steps built by drag(), end() and tap(). The single test turns the Setup into a
 * Bound, whose members stand behind the KnobBindings, and feeds the steps to one gesture object.
 * Steps within a case depend on each other, because the gesture remembers its drag between calls;
 * cases are independent.
 */
#include "app/parameters/KnobGesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace KnobGestureTest {

constexpr Qt::KeyboardModifiers none {};
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
const double nan = std::numeric_limits<double>::quiet_NaN();

// What the knob is bound to at the start of a case.
struct Setup {
    // The defaults let a row stop after the fields it cares about. An empty optional means there
    // is no default or binding at all, which differs from an amount of 0 or a bipolar flag of
    // false.
    Setup(double value_ = 0, double lower_ = 0, double upper_ = 1, std::optional<double> defaultValue_ = {},
        std::optional<double> amount_ = {}, std::optional<bool> bipolar_ = {})
        : value(value_)
        , lower(lower_)
        , upper(upper_)
        , defaultValue(defaultValue_)
        , amount(amount_)
        , bipolar(bipolar_)
    {
    }

    double value;
    double lower;
    double upper;
    std::optional<double> defaultValue;
    std::optional<double> amount; // with a modulation amount binding
    std::optional<bool> bipolar; // with a bipolar binding
};

// One event of a gesture, and what the bindings hold after it (unchecked
// where none).
struct Step {
    enum class Kind { drag, end, tap } kind;
    double dy = 0; // points from the press, positive downwards
    Qt::KeyboardModifiers modifiers;
    std::optional<double> value;
    std::optional<double> amount;
    std::optional<bool> bipolar;
};

// The translation is measured from the press and not from the previous step, so repeating a dy
// must repeat the value.
Step drag(double dy, Qt::KeyboardModifiers modifiers, std::optional<double> value,
    std::optional<double> amount = std::nullopt)
{
    return { Step::Kind::drag, dy, modifiers, value, amount, std::nullopt };
}

// Carries no expectations about the bindings; the test checks the gesture's own flags after this
// step instead.
Step end()
{
    return { Step::Kind::end, 0, none, std::nullopt, std::nullopt, std::nullopt };
}

Step tap(Qt::KeyboardModifiers modifiers, std::optional<double> value, std::optional<bool> bipolar = std::nullopt)
{
    return { Step::Kind::tap, 0, modifiers, value, std::nullopt, bipolar };
}

struct Case {
    const char* name;
    Setup setup;
    std::vector<Step> steps;
};

// The bound state, with every write checked for finiteness.
struct Bound {
    double value;
    double amount;
    bool bipolar;
    KnobBindings bindings;

    // The binding callbacks capture this, so a Bound must stay where it was constructed. A copy or
    // move would leave the copied callbacks reading and writing the old object.
    explicit Bound(const Setup& setup)
        : value(setup.value)
        , amount(setup.amount.value_or(0))
        , bipolar(setup.bipolar.value_or(false))
    {
        // The setter stores what it is given without clamping, so a write outside the range shows
        // up in the step's comparison.
        bindings.value = { [this] { return value; },
            [this](double v) {
                EXPECT_TRUE(std::isfinite(v)) << "wrote " << v;
                value = v;
            } };
        bindings.lower = setup.lower;
        bindings.upper = setup.upper;
        bindings.defaultValue = setup.defaultValue;
        // The two modulation bindings are set only if the case has them, since rows such as Alt
        // without an amount depend on the binding being absent.
        if (setup.amount) {
            bindings.modulationAmount = Binding<double> { [this] { return amount; },
                [this](double a) {
                    EXPECT_TRUE(std::isfinite(a)) << "wrote amount " << a;
                    amount = a;
                } };
        }
        if (setup.bipolar)
            bindings.modulationBipolar = Binding<bool> { [this] { return bipolar; }, [this](bool b) { bipolar = b; } };
    }
};

// An unmodified drag covers the range in 150 points, a Shift drag in 1500, and the amount runs
// from -1 to 1 in 150, so 15 points change it by 0.2. When Shift changes, counting restarts at
// that step's translation, and that step itself moves nothing. In the mid-drag case, -75 gives
// 0.5, Shift at -75 keeps it, and -225 adds 150 / 1500 for 0.6. Clamping does not shift the
// origin: an Alt drag to -75 reaches 1, and going back to -30 gives 0.4.
const std::vector<Case> cases {
    { "150 pt up sweep the range", { 0, 0, 10 },
        { drag(-1, none, 10.0 / 150), drag(-75, none, 5), drag(-150, none, 10), drag(-400, none, 10) } },
    { "moving down lowers the value and stops at lower", { 10, 0, 10 },
        { drag(75, none, 5), drag(150, none, 0), drag(400, none, 0) } },
    { "1500 pt up with Shift sweep the range", { 0, 0, 10 },
        { drag(-150, shift, 1), drag(-1500, shift, 10) } },
    { "steps are absolute: the same translation twice is the same value", { 0 },
        { drag(-30, none, 0.2), drag(-30, none, 0.2), drag(-15, none, 0.1) } },
    { "Shift pressed and released mid-drag never jumps", { 0 },
        { drag(-75, none, 0.5), drag(-75, shift, 0.5), drag(-225, shift, 0.6), drag(-225, none, 0.6),
            drag(-255, none, 0.8), drag(-255, shift, 0.8), drag(-105, shift, 0.7) } },
    { "Shift at the first step is fine from the start", { 0.5 },
        { drag(-15, shift, 0.51), drag(-15, none, 0.51), drag(-30, none, 0.61) } },
    { "Alt at the first step sets the amount until the end, clamped at ±1", { 0.5, 0, 1, {}, 0, false },
        { drag(-15, alt, 0.5, 0.2), drag(-75, alt, 0.5, 1), drag(-30, none, 0.5, 0.4), drag(-30, shift, 0.5, 0.4),
            drag(150, none, 0.5, -1), drag(-300, alt, 0.5, 1), end(), drag(-15, none, 0.6, 1) } },
    { "Alt after the first step keeps value mode", { 0.5, 0, 1, {}, 0.25, false },
        { drag(-15, none, 0.6, 0.25), drag(-30, alt, 0.7, 0.25), drag(-45, alt | shift, 0.7, 0.25) } },
    { "Alt without a modulation amount drags the value", { 0 }, { drag(-15, alt, 0.1) } },
    { "a NaN amount counts from 0", { 0.5, 0, 1, {}, nan, false }, { drag(-15, alt, 0.5, 0.2) } },
    { "the end of a drag: the next one counts from the value it left", { 0 },
        { drag(-75, none, 0.5), end(), drag(-15, none, 0.6), end(), drag(75, none, 0.1) } },
    { "an empty range: drags write lower", { 3, 3, 3 }, { drag(-100, none, 3), drag(100, none, 3) } },
    { "an inverted range writes lower", { 2, 5, 1, 3 }, { drag(-10, none, 5), end(), tap(ctrl, 5) } },
    { "a NaN value drags from lower", { nan, 2, 4 }, { drag(-75, none, 3) } },
    { "a value above the range: the first step writes upper", { 1.5 }, { drag(-1, none, 1) } },
    { "a value below the range: the first step writes lower", { -0.5 }, { drag(1, none, 0) } },
    { "Ctrl-click restores the default, clamped", { 0.9, 0, 1, 0.25 }, { tap(ctrl, 0.25) } },
    { "Ctrl-click restores a default outside the range as its end", { 0.5, 0, 1, 7 }, { tap(ctrl, 1) } },
    { "Ctrl-click without a default does nothing", { 0.9, 0, 1, {}, 0.3, false }, { tap(ctrl, 0.9, false) } },
    { "Ctrl-Alt-Shift-click without a default toggles bipolar", { 0.9, 0, 1, {}, 0.3, false },
        { tap(ctrl | alt | shift, 0.9, true) } },
    { "Ctrl-Alt-Shift-click with a default only resets", { 0.9, 0, 1, 0.1, 0.3, false },
        { tap(ctrl | alt | shift, 0.1, false) } },
    { "Alt-Shift-click toggles bipolar with both ring bindings", { 0.5, 0, 1, 0.1, 0.3, false },
        { tap(alt | shift, 0.5, true), tap(alt | shift, 0.5, false) } },
    { "Alt-Shift-click with a bipolar binding but no amount does nothing", { 0.5, 0, 1, {}, {}, false },
        { tap(alt | shift, 0.5, false) } },
    { "Alt-click, Shift-click and a plain click do nothing", { 0.5, 0, 1, 0.1, 0.3, false },
        { tap(alt, 0.5, false), tap(shift, 0.5, false), tap(none, 0.5, false) } },
};

TEST(KnobGesture, stepsOfEveryGestureWriteWhatTheyShould)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both objects are new for each case but live through its steps, which lets a case check
        // that a second drag starts from the value the first one left.
        Bound bound(c.setup);
        KnobGesture gesture;
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "step " << index++);
            switch (step.kind) {
            case Step::Kind::drag:
                // There is no separate call to begin a drag: the first report after construction
                // or an end starts one and fixes whether it adjusts the value or the amount.
                gesture.dragChanged(bound.bindings, step.dy, step.modifiers);
                EXPECT_TRUE(gesture.isDragging());
                break;
            case Step::Kind::end:
                gesture.dragEnded();
                EXPECT_FALSE(gesture.isDragging());
                // The amount mode must end with the drag, or the next drag without Alt would still
                // change the amount.
                EXPECT_FALSE(gesture.isAdjustingAmount());
                break;
            case Step::Kind::tap:
                gesture.tap(bound.bindings, step.modifiers);
                break;
            }
            // The tolerance absorbs rounding in steps such as 10.0 / 150. A NaN left in the state
            // fails the comparison too, as NaN is near nothing.
            if (step.value) {
                EXPECT_NEAR(bound.value, *step.value, 1e-12);
            }
            if (step.amount) {
                EXPECT_NEAR(bound.amount, *step.amount, 1e-12);
            }
            if (step.bipolar) {
                EXPECT_EQ(bound.bipolar, *step.bipolar);
            }
        }
    }
}

} // namespace KnobGestureTest
