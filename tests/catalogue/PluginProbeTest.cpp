/*
 * Feeds hand-written helper output to the functions of PluginProbe and compares what they return
 * with literal expectations. The reader tests cover the class list and the error line. The parser
 * tests build on the same line formats and turn a whole run, together with its crash signal and
 * time-out flag, into an outcome for one class or for a bundle. The protocol tests cover the other
 * direction: which classes get checked, and which arguments the helper receives for a record. Most
 * tests walk a table of cases, so a new rule usually means a new row. No helper process is needed,
 * because the output is plain text in the cases.
 */
#include "catalogue/PluginProbe.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using PluginProbe::BundleScan;
using PluginProbe::ProbedClass;
using Kind = PluginRecord::Kind;
using Classes = std::optional<std::vector<ProbedClass>>;

// One identifier is in upper case and the next in lower case. Both come back exactly as written in
// the expectations below, so a reader that changed the case of the digits would fail these tests.
const std::string cidA = "0123456789ABCDEF0123456789ABCDEF";
const std::string cidB = "fedcba9876543210fedcba9876543210";
const std::string cidC = "00000000000000000000000000000000";

// Builds one class object by joining text, without escaping anything. The rest must therefore
// begin with its own comma, as in ,"kind":"effect", and an escape such as \n in a raw string
// reaches the JSON reader as an escape, not as a line break that would end the RESULT line.
std::string classJSON(const std::string& name, const std::string& cid, const std::string& rest = "")
{
    return R"({"name":")" + name + R"(","cid":")" + cid + "\"" + rest + "}";
}

// One helper output and the class list that should be read from it. The expected value is empty
// when no usable list can be read, which also covers a list without elements.
struct ClassesCase {
    const char* what;
    std::string output;
    Classes expected;
};

// The last line that starts with RESULT: decides alone, whether it holds a list or the word
// failed. Within a list, a malformed class identifier costs only that class, while a missing name,
// a member of the wrong type or an element that is no object costs the whole list.
TEST(PluginProbeReaders, ClassesComeFromTheLastResultLine)
{
    const ProbedClass comp { "Comp", cidA, Kind::effect, "Zam" };
    const ProbedClass synth { "Synth", cidB, Kind::instrument, "" };
    const std::string compJSON = classJSON("Comp", cidA, R"(,"kind":"effect","vendor":"Zam")");
    const std::vector<ClassesCase> cases {
        { "two classes", "RESULT:[" + compJSON + "," + classJSON("Synth", cidB, R"(,"kind":"instrument")") + "]\n",
            std::vector { comp, synth } },
        { "missing or unknown kind is other, missing vendor empty, empty name kept",
            "RESULT:[" + classJSON("", cidA) + "," + classJSON("X", cidB, R"(,"kind":"unknown")") + "]",
            std::vector { ProbedClass { "", cidA, Kind::other, "" }, ProbedClass { "X", cidB, Kind::other, "" } } },
        { "class identifiers that are not 32 hexadecimal digits are dropped",
            "RESULT:[" + classJSON("Empty", "") + "," + classJSON("Short", cidA.substr(1)) + ","
                + classJSON("Dash", "-") + "," + classJSON("Option", "--with-windows 0123456789ABCDEF01234") + ","
                + classJSON("NotHex", "0123456789ABCDEF0123456789ABCDEG") + "," + compJSON + "]",
            std::vector { comp } },
        { "no name", R"(RESULT:[{"cid":")" + cidA + "\"}]", std::nullopt },
        { "a member that is no text spoils the list", "RESULT:[" + compJSON + "," + classJSON("V", cidB, R"(,"vendor":7)") + "]",
            std::nullopt },
        { "empty list", "RESULT:[]", std::nullopt },
        { "failed", "RESULT:failed", std::nullopt },
        { "a later failed wins", "RESULT:[" + compJSON + "]\nCLASS:-\nRESULT:failed\n", std::nullopt },
        { "a later list wins", "RESULT:failed\nRESULT:[" + compJSON + "]", std::vector { comp } },
        { "unreadable JSON", "RESULT:[{\"name\":", std::nullopt },
        { "an object, not a list", "RESULT:" + compJSON, std::nullopt },
        { "a list of texts", R"(RESULT:["Comp"])", std::nullopt },
        { "no result line", "ERROR:nothing\n", std::nullopt },
        { "result not at the start of a line", "xRESULT:[" + compJSON + "]", std::nullopt },
        { "carriage returns and other lines around", "noise\r\nRESULT:[" + compJSON + "]\r\nSTEP:1:load:ok\r\n",
            std::vector { comp } },
        { "names and vendors are cleaned for showing",
            "RESULT:[" + classJSON(R"(Two\nLines\u001b\u202e Comp)", cidA, R"(,"kind":"effect","vendor":"Z\r\nam\u2066")") + "]",
            std::vector { ProbedClass { "Two Lines Comp", cidA, Kind::effect, "Z am" } } },
    };
    for (const ClassesCase& test : cases) {
        // Adds the case's description to a failure message, since every row fails at the same
        // expectation.
        SCOPED_TRACE(test.what);
        EXPECT_EQ(PluginProbe::classesFromOutput(test.output), test.expected);
    }
}

// The last line that starts with ERROR: wins, even when a RESULT line follows it. The reader
// leaves the spaces in place; failureReason does the tidying later.
TEST(PluginProbeReaders, ErrorComesFromTheLastErrorLineUntrimmed)
{
    EXPECT_EQ(PluginProbe::errorFromOutput("ERROR:first\nERROR: second \nRESULT:failed\n"), " second ");
    // An ERROR line without text gives an empty string, which is distinct from having no such line
    // at all.
    EXPECT_EQ(PluginProbe::errorFromOutput("ERROR:\nRESULT:failed"), "");
    // The marker stands in the middle of a line here, so it does not count.
    EXPECT_EQ(PluginProbe::errorFromOutput("RESULT:failed\n an ERROR:inside\n"), std::nullopt);
}

// One helper's output, how it ended, and what the parser makes of it.
template <typename Parsed>
struct ParseCase {
    const char* what;
    std::string output;
    // Holds the signal that killed the helper and is empty when the process ended in another way.
    // An empty value does not mean that the check was completed; only the MATRIX-DONE line tells
    // that.
    std::optional<int32_t> crashSignal;
    bool timedOut;
    Parsed expected;
};
using CheckCase = ParseCase<PluginCheckOutcome>;
using ScanCase = ParseCase<BundleScan>;

// The outcome is a reason and the step it belongs to; both empty means that the class passes. A
// reported failure of load or prepare stands even if the helper exits afterwards. Without one, a
// time-out, a crash or an early exit is blamed on the step that was pending, which is the one
// after the last of load, prepare and process that was reported.
TEST(PluginProbeParsers, ClassCheckOutcomes)
{
    // Deliberately lacks MATRIX-DONE, so that a case can add the end line or leave it out. With
    // all three steps reported no step is pending, and the outcome then has a reason but no step.
    const std::string allOk = "STEP:1:load:ok\nSTEP:2:prepare:ok\nSTEP:5:process:ok\n";
    // The detail is everything after the fourth colon, so "setupProcessing: -1: kResultFalse"
    // keeps its own colons. A failed process step is tolerated unless its detail begins with
    // "unusable sound:"; then the part before the semicolon is shown, and "; 1.00 s of audio" is
    // cut off. Silence therefore passes, and so does a detail that mentions the marker further on.
    // A crash after MATRIX-DONE changes nothing, because the steps were complete by then.
    const std::vector<CheckCase> cases {
        { "all steps pass", allOk + "MATRIX-DONE\n", std::nullopt, false, {} },
        { "prepare fails with a detail holding colons",
            "STEP:1:load:ok\nSTEP:2:prepare:fail:setupProcessing: -1: kResultFalse\nMATRIX-DONE\n", std::nullopt, false,
            { "Could not be prepared for rendering (setupProcessing: -1: kResultFalse)", "prepare" } },
        { "load fails: the loader's reason", "STEP:1:load:fail:The plugin's 'ModuleEntry' function failed\nMATRIX-DONE",
            std::nullopt, false,
            { "The plugin's own start-up failed (ModuleEntry): The plugin's 'ModuleEntry' function failed", "load" } },
        { "load fails without a detail", "STEP:1:load:fail\nMATRIX-DONE", std::nullopt, false,
            { "Could not be loaded", "load" } },
        { "process fails, skips and warnings do not fail",
            "STEP:1:load:ok\nSTEP:2:prepare:warn:slow\nSTEP:3:state:skip\nSTEP:5:process:fail:silence\nMATRIX-DONE",
            std::nullopt, false, {} },
        { "a later line for a step replaces an earlier one",
            "STEP:1:load:fail:first\nSTEP:1:load:ok\nMATRIX-DONE", std::nullopt, false, {} },
        { "a step line after other text still counts", "[host-diag] x STEP:1:load:ok\nMATRIX-DONE", std::nullopt, false,
            {} },
        { "a step line with fewer than three fields is ignored", "STEP:1:load\nMATRIX-DONE", std::nullopt, false,
            { "Could not be started in the helper process", "load" } },
        { "no steps", "", std::nullopt, false, { "Could not be started in the helper process", "load" } },
        { "time-out after load", "STEP:1:load:ok\n", std::nullopt, true,
            { "Does not answer (time-out at the step prepare)", "prepare" } },
        { "time-out after the last step", allOk, std::nullopt, true,
            { "Does not answer (time-out at the step after the last one)", std::nullopt } },
        { "crash before any step", "", SIGSEGV, false, { "Crashes while it is checked (at the step load): SIGSEGV", "load" } },
        { "crash after notes: only load, prepare and process move the pending step",
            "STEP:1:load:ok\nSTEP:2:prepare:ok\nSTEP:3:state:ok\nSTEP:4:parameter:ok\nSTEP:6:notes:ok\n", SIGBUS, false,
            { "Crashes while it is checked (at the step process): SIGBUS", "process" } },
        { "crash after the last step", allOk, SIGILL, false, { "Crashes while it is checked (at the end): SIGILL", std::nullopt } },
        { "crash after MATRIX-DONE: the steps decide", "STEP:1:load:ok\nMATRIX-DONE\n", SIGABRT, false, {} },
        { "exited on its own before the end line (a plug-in called exit) fails at its step",
            "STEP:1:load:ok\nSTEP:2:prepare:ok\n", std::nullopt, false,
            { "The plugin ended the process while it was checked (at the step process)", "process" } },
        { "exited on its own after the last step, before the end line", allOk, std::nullopt, false,
            { "The plugin ended the process while it was checked (at the end)", std::nullopt } },
        { "a reported prepare failure stands when the helper then exited", "STEP:1:load:ok\nSTEP:2:prepare:fail:x\n",
            std::nullopt, false, { "Could not be prepared for rendering (x)", "prepare" } },
        { "a sound that cannot be used fails at process, with the detail's first part",
            "STEP:1:load:ok\nSTEP:2:prepare:ok\nSTEP:5:process:fail:unusable sound: NaN or Inf in the output; 1.00 s of "
            "audio\nMATRIX-DONE\n",
            std::nullopt, false, { "Unusable sound: NaN or Inf in the output", "process" } },
        { "the marker counts only at the start of the detail",
            "STEP:1:load:ok\nSTEP:5:process:fail:completely silent; unusable sound: no\nMATRIX-DONE\n", std::nullopt,
            false, {} },
    };
    for (const CheckCase& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(PluginProbe::parseClassCheck(test.output, test.crashSignal, test.timedOut), test.expected);
    }
}

// The scan of a bundle that gave no class list: only the reason is set, and there are no outcomes
// of single classes. The expectations for opened bundles are the reverse, with a list and no
// reason.
BundleScan unscanned(std::string reason)
{
    return { std::nullopt, std::move(reason), {} };
}

// A bundle's output has two parts: first the RESULT line with the classes, then a block from
// CLASS: to CLASS-DONE for each class that is checked. A failure before the list concerns the
// whole bundle. After it the list is kept, and a crash, time-out or early exit is charged only to
// the class whose block is still open.
TEST(PluginProbeParsers, BundleScanOutcomes)
{
    // Ends with a line break so that CLASS blocks can be appended directly. The third class names
    // no kind and is therefore read as other.
    const std::string threeClasses = "RESULT:[" + classJSON("Synth", cidA, R"(,"kind":"instrument")") + ","
        + classJSON("Comp", cidB, R"(,"kind":"effect")") + "," + classJSON("Meter", cidC) + "]\n";
    const std::vector<ProbedClass> probed { { "Synth", cidA, Kind::instrument, "" }, { "Comp", cidB, Kind::effect, "" },
        { "Meter", cidC, Kind::other, "" } };
    const std::string loadOk = "STEP:1:load:ok\n";
    // A block yields an entry only if it closes or is the one open when the output ends; a block
    // cut short by the next CLASS: line leaves none. Its key must be a class identifier or "-", so
    // CLASS:../../x is dropped although its steps are fine. Steps before the list or outside a
    // block count for nothing, and classes without a block, such as Meter, have no entry.
    const std::vector<ScanCase> cases {
        { "no output at all", "", std::nullopt, false, unscanned("Could not be loaded") },
        { "the loader's error", "ERROR:dlopen failed: libfoo.so: cannot open shared object file\nRESULT:failed\n",
            std::nullopt, false, unscanned("Could not be loaded: dlopen failed: libfoo.so: cannot open shared object file") },
        { "killed before any result, not timed out: the number, not the name", "", SIGKILL, false,
            unscanned("Crashes while it is opened (signal 9)") },
        { "timed out before any result", "", std::nullopt, true,
            unscanned("Does not answer while it is opened (time-out)") },
        { "an empty class list", "RESULT:[]\n", std::nullopt, false, unscanned("It holds no audio plugin") },
        { "unreadable class list", "RESULT:[{\n", std::nullopt, false, unscanned("It holds no audio plugin") },
        { "every class tested, one fails to prepare",
            threeClasses + "CLASS:" + cidA + "\n" + loadOk + "CLASS-DONE\nCLASS:" + cidB + "\n" + loadOk
                + "STEP:2:prepare:fail:no bus\nCLASS-DONE\nMATRIX-DONE\n",
            std::nullopt, false,
            { probed, std::nullopt,
                { { cidA, {} }, { cidB, { "Could not be prepared for rendering (no bus)", "prepare" } } } } },
        { "the helper crashes during the second class",
            threeClasses + "CLASS:" + cidA + "\n" + loadOk + "CLASS-DONE\nCLASS:" + cidB + "\n" + loadOk, SIGSEGV, false,
            { probed, std::nullopt,
                { { cidA, {} }, { cidB, { "Crashes while it is checked (at the step prepare): SIGSEGV", "prepare" } } } } },
        { "the helper exits on its own during a class: that class fails at its step",
            threeClasses + "CLASS:" + cidA + "\n" + loadOk + "CLASS-DONE\nCLASS:" + cidB + "\n" + loadOk, std::nullopt, false,
            { probed, std::nullopt,
                { { cidA, {} },
                    { cidB, { "The plugin ended the process while it was checked (at the step prepare)", "prepare" } } } } },
        { "the helper times out during a class", threeClasses + "CLASS:-\n" + loadOk, std::nullopt, true,
            { probed, std::nullopt, { { "-", { "Does not answer (time-out at the step prepare)", "prepare" } } } } },
        { "a class that never ended before the next began has no entry",
            threeClasses + "CLASS:" + cidA + "\n" + loadOk + "CLASS:" + cidB + "\n" + loadOk + "CLASS-DONE\n", std::nullopt,
            false, { probed, std::nullopt, { { cidB, {} } } } },
        { "lines before the result and outside a class are ignored; a malformed key makes no entry",
            "CLASS:" + cidA + "\nSTEP:1:load:fail\nCLASS-DONE\n" + threeClasses + "STEP:1:load:fail\nCLASS:../../x\n"
                + loadOk + "CLASS-DONE\nCLASS:-\n" + loadOk + "CLASS-DONE\n",
            std::nullopt, false, { probed, std::nullopt, { { "-", {} } } } },
    };
    for (const ScanCase& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(PluginProbe::parseBundleScan(test.output, test.crashSignal, test.timedOut), test.expected);
    }
}

// Turns a loader's raw error into the one-line reason that is shown. Known messages get an
// explanation in front, the architecture messages are replaced altogether, and everything else
// follows "Could not be loaded". White space is trimmed at the ends and collapsed inside.
TEST(PluginProbeParsers, FailureReasons)
{
    // The line break becomes a space, so "first line " takes 11 characters and 149 of the 300 x
    // remain: the text is cut at 160 characters, and the ellipsis comes on top.
    const std::string longError = "first line\n" + std::string(300, 'x');
    // 158 single-byte characters, then two-byte ones: the cut falls between whole characters.
    const std::string wideError = std::string(158, 'a') + "\u00E9\u00E9\u00E9\u00E9";
    // Naming ModuleEntry is not enough for the start-up reason: the message that the function is
    // not exported keeps the general prefix. For a wrong architecture the text after "built for"
    // is carried over up to a semicolon or the end, so "i386 (32-bit)" keeps its inner brackets.
    // Without such a text the fixed reason stands alone.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "", "Could not be loaded" },
        { "  \tSomething odd\r\nhappened \t", "Could not be loaded: Something odd happened" },
        { longError, "Could not be loaded: first line " + std::string(149, 'x') + "…" },
        { wideError, "Could not be loaded: " + std::string(158, 'a') + "\u00E9\u00E9…" },
        { "The plugin's 'ModuleEntry' function failed",
            "The plugin's own start-up failed (ModuleEntry): The plugin's 'ModuleEntry' function failed" },
        { "The binary does not export the required function 'ModuleEntry'",
            "Could not be loaded: The binary does not export the required function 'ModuleEntry'" },
        { "The plugin's 'GetPluginFactory' function gave no factory",
            "The plugin does not give a factory (it may refuse to run in this host): The plugin's 'GetPluginFactory' "
            "function gave no factory" },
        { "The bundle has an incompatible architecture: it has a binary for aarch64-linux but none for x86_64-linux",
            std::string(noLinuxBinaryReason) },
        { "The bundle has an incompatible architecture: it has a binary for aarch64-linux but none for x86_64-linux "
          "(/p/B.vst3/Contents/x86_64-linux/B.so); it is built for aarch64",
            std::string(noLinuxBinaryPrefix) + ": this plugin is built for aarch64" },
        { "The bundle's binary /p/B.so has an incompatible architecture (it is built for i386 (32-bit); this machine "
          "needs x86_64)",
            std::string(noLinuxBinaryPrefix) + ": this plugin is built for i386 (32-bit)" },
    };
    for (const auto& [error, reason] : cases) {
        SCOPED_TRACE(error);
        EXPECT_EQ(PluginProbe::failureReason(error), reason);
    }
}

// Five signals go by name and others by number. The numbers come from csignal instead of being
// written out, because they differ between platforms.
TEST(PluginProbeParsers, SignalNamesAreThisPlatformsOwn)
{
    const std::vector<std::pair<int32_t, std::string>> cases {
        { SIGILL, "SIGILL" },
        { SIGTRAP, "SIGTRAP" },
        { SIGABRT, "SIGABRT" },
        { SIGBUS, "SIGBUS" },
        { SIGSEGV, "SIGSEGV" },
        { SIGUSR1, "signal " + std::to_string(SIGUSR1) },
        { SIGKILL, "signal 9" },
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(signalName(number), name);
    // Pins Linux numbering. On macOS SIGBUS is 10, which on Linux is SIGUSR1, so a table of fixed
    // macOS numbers would give SIGUSR1 the wrong name.
    EXPECT_EQ(SIGBUS, 7);
}

// Each pair is a class key and the kind it is checked as. The first class of each kind is chosen,
// and followingClasses returns what that choice leaves over, so the two lists together cover a
// bundle of several classes without overlap.
TEST(PluginProbeProtocol, ClassesToCheckAreOnePerKindAndTheOthersFollow)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(PluginProbe::classesToCheck({}), Pairs {});
    // A bundle with a single class is addressed by "-" instead of by its identifier.
    EXPECT_EQ(PluginProbe::classesToCheck({ { "Synth", cidA, Kind::instrument, "" } }), (Pairs { { "-", "instrument" } }));
    // Comp 2 is left out because Comp already stands for the effects. Meter is of kind other and
    // so gets its own entry, although it is checked as an effect too. The order is that of the
    // class list.
    EXPECT_EQ(PluginProbe::classesToCheck({ { "Comp", cidA, Kind::effect, "" }, { "Comp 2", cidB, Kind::effect, "" },
                  { "Meter", cidC, Kind::other, "" }, { "Synth", cidB, Kind::instrument, "" } }),
        (Pairs { { cidA, "effect" }, { cidC, "effect" }, { cidB, "instrument" } }));

    const std::string cidD = "000000000000000000000000000000DD";
    const std::vector<ProbedClass> four { { "Comp", cidA, Kind::effect, "" }, { "Synth", cidB, Kind::instrument, "" },
        { "Comp 2", cidD, Kind::effect, "" }, { "Meter", cidC, Kind::other, "" } };
    // Comp, Synth and Meter are the first of their kinds, which leaves only the second effect.
    EXPECT_EQ(PluginProbe::followingClasses(four), (Pairs { { cidD, "effect" } }));
    EXPECT_EQ(PluginProbe::followingClasses({ { "Synth", cidA, Kind::instrument, "" } }), Pairs {})
        << "a bundle of one class is checked as the bundle";
    EXPECT_EQ(PluginProbe::followingClasses({}), Pairs {});
}

// Builds a record with just the fields that the helper's arguments depend on. The name and vendor
// keep their defaults.
PluginRecord record(PluginRecord::Format format, std::string id, std::optional<std::string> path,
    std::optional<std::string> classID, Kind kind)
{
    PluginRecord made;
    made.id = std::move(id);
    made.format = format;
    made.path = std::move(path);
    made.classID = std::move(classID);
    made.kind = kind;
    return made;
}

// An empty result means that no helper can be run for the record. The arguments carry only two
// kinds: instrument stays as it is, and effect, other and unknown all become effect.
TEST(PluginProbeProtocol, ClassCheckArguments)
{
    using Format = PluginRecord::Format;
    using Arguments = std::optional<std::vector<std::string>>;
    // A VST3 record needs a path; a missing class identifier becomes "-", but a malformed one
    // gives no arguments, so "--with-windows" cannot pass as a switch. An Audio Unit is addressed
    // by the numbers in its id. Empty fields are skipped, so au::1:2::3 gives 1, 2 and 3, while
    // au:1:2 has one too few.
    const std::vector<std::pair<PluginRecord, Arguments>> cases {
        { record(Format::vst3, "vst3:/p/A.vst3#" + cidA, "/p/A.vst3", cidA, Kind::instrument),
            std::vector<std::string> { "--host-matrix", "vst3", "/p/A.vst3", cidA, "instrument" } },
        { record(Format::vst3, "vst3:/p/A.vst3", "/p/A.vst3", std::nullopt, Kind::unknown),
            std::vector<std::string> { "--host-matrix", "vst3", "/p/A.vst3", "-", "effect" } },
        { record(Format::vst3, "vst3:/p/A.vst3#x", "/p/A.vst3", "--with-windows", Kind::effect), std::nullopt },
        { record(Format::vst3, "vst3:/p/A.vst3#" + cidA, std::nullopt, cidA, Kind::effect), std::nullopt },
        { record(Format::audioUnit, "au:1635083896:1684108385:1299148630", std::nullopt, std::nullopt, Kind::other),
            std::vector<std::string> { "--host-matrix", "au", "1635083896", "1684108385", "1299148630", "effect" } },
        { record(Format::audioUnit, "au::1:2::3", std::nullopt, std::nullopt, Kind::instrument),
            std::vector<std::string> { "--host-matrix", "au", "1", "2", "3", "instrument" } },
        { record(Format::audioUnit, "au:1:2", std::nullopt, std::nullopt, Kind::effect), std::nullopt },
        { record(Format::audioUnit, "vst:1:2:3", std::nullopt, std::nullopt, Kind::effect), std::nullopt },
        { record(Format::brineModule, "mod:Reverb", std::nullopt, std::nullopt, Kind::effect), std::nullopt },
    };
    for (const auto& [input, arguments] : cases) {
        SCOPED_TRACE(input.id);
        EXPECT_EQ(PluginProbe::classCheckArguments(input), arguments);
    }
}

// Having no arguments can mean two things, and checkClass has to tell them apart. A built-in
// module or a VST3 record without a path has nothing to run and passes; a malformed class
// identifier is a failure at the step load.
TEST(PluginProbeProtocol, RecordsWithoutAHelperRunPassUnlessTheirClassIdentifierIsMalformed)
{
    using Format = PluginRecord::Format;
    EXPECT_EQ(PluginProbe::checkClass(record(Format::brineModule, "mod:Reverb", std::nullopt, std::nullopt, Kind::effect), 1),
        PluginCheckOutcome {});
    EXPECT_EQ(PluginProbe::checkClass(record(Format::vst3, "vst3:/p/A.vst3", std::nullopt, std::nullopt, Kind::effect), 1),
        PluginCheckOutcome {});
    EXPECT_EQ(PluginProbe::checkClass(record(Format::vst3, "vst3:/p/A.vst3#x", "/p/A.vst3", "x; rm -rf", Kind::effect), 1),
        (PluginCheckOutcome { "Could not be loaded: its class identifier is not 32 hexadecimal digits", "load" }));
}

} // namespace
