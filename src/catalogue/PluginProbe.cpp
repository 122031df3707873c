/*
 * Builds the command lines for helper processes and turns what they print into verdicts with
 * reasons for the user. scanBundle and checkClass each run one helper and block until it ends,
 * then hand its output, crash signal and time-out to a parser that starts no process itself.
 * parseBundleScan cuts a bundle's output into one section per class and passes each to
 * parseClassCheck, so both rounds judge a class by the same rules. Loader errors from either round
 * go through failureReason for their wording. The functions share constants only, and no state is
 * kept between calls.
 */
#include "catalogue/PluginProbe.h"

#include "catalogue/HelperProcess.h"
#include "catalogue/ProtocolLines.h"
#include "core/PluginText.h"

#include <algorithm>
#include <csignal>

namespace PluginProbe {

namespace {

constexpr std::string_view resultPrefix = "RESULT:";
constexpr std::string_view errorPrefix = "ERROR:";
constexpr std::string_view classPrefix = "CLASS:";
constexpr std::string_view stepMarker = "STEP:";
constexpr std::string_view classDoneLine = "CLASS-DONE";
constexpr std::string_view matrixDoneMarker = "MATRIX-DONE";
constexpr size_t detailCharacters = 160;

const std::string couldNotStartPrefix = "Could not start the helper process: ";

// Other and unknown kinds also become "effect", so a helper is told one of two words only.
std::string kindWord(PluginRecord::Kind kind)
{
    return kind == PluginRecord::Kind::instrument ? "instrument" : "effect";
}

// Changes A to Z only, whatever the locale. The bytes of longer UTF-8 characters stay as they are
// and the length does not change.
std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// The first `count` characters of UTF-8 `text`, never cut inside a character.
std::string_view firstCharacters(std::string_view text, size_t count)
{
    for (size_t at = 0; at < text.size(); ++at) {
        // A UTF-8 continuation byte has the bits 10xxxxxx; every other byte starts a character.
        // The count goes down at starting bytes only: "aéb" with count 2 passes "a" and both bytes
        // of "é", then stops at "b" and gives "aé".
        const bool startsCharacter = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        if (startsCharacter && count-- == 0)
            return text.substr(0, at);
    }
    return text;
}

size_t characterCount(std::string_view text)
{
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The error text on one line, blanks and tabs trimmed, at most 160 characters.
std::string errorDetail(std::string_view error)
{
    const std::string line = ProtocolLines::oneLine(error);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::string_view trimmed = std::string_view(line).substr(first, line.find_last_not_of(" \t") - first + 1);
    if (characterCount(trimmed) <= detailCharacters)
        return std::string(trimmed);
    // The "…" comes on top of the limit: a text of 200 characters gives its first 160 and the
    // mark.
    return std::string(firstCharacters(trimmed, detailCharacters)) + "…";
}

// Searches from the end, so a later line wins over an earlier one. The result is a view of the
// text itself, not of the vector: the vector may be a temporary, but the text must outlive the
// result.
std::optional<std::string_view> lastLineStartingWith(const std::vector<std::string_view>& lines, std::string_view prefix)
{
    const auto found
        = std::find_if(lines.rbegin(), lines.rend(), [prefix](std::string_view line) { return line.starts_with(prefix); });
    if (found == lines.rend())
        return std::nullopt;
    return *found;
}

// Ends each line with a line break again, so that parseClassCheck can split a section as it splits
// a helper's whole output.
std::string joined(const std::vector<std::string_view>& lines)
{
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The last two fields of a step line: the result word, of which only "fail" is acted on, and the
// free text after it.
struct StepReport {
    std::string result;
    std::string detail;
};

// "STEP:<n>:<name>:<result>[:<detail>]" from its first "STEP:" on; the detail keeps
// its own colons. None for fewer than three fields.
std::optional<std::pair<std::string, StepReport>> stepLine(std::string_view line)
{
    // The marker may stand anywhere in the line, so a step still counts when other output without
    // a line break came before it.
    const size_t marker = line.find(stepMarker);
    if (marker == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(marker + stepMarker.size());
    std::vector<std::string_view> fields;
    // Cuts off three fields at most and leaves the rest whole. "STEP:2:prepare:fail:rate: 0" gives
    // "2", "prepare", "fail" and the detail "rate: 0". "STEP:1:load:ok" runs out of colons after
    // two fields, and "ok" becomes the third with an empty detail. The number is not used.
    while (fields.size() < 3) {
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos)
            break;
        fields.push_back(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    fields.push_back(rest);
    if (fields.size() < 3)
        return std::nullopt;
    return std::pair { std::string(fields[1]),
        StepReport { std::string(fields[2]), fields.size() == 4 ? std::string(fields[3]) : std::string() } };
}

// Keeps the rule that a scan without classes carries a reason.
BundleScan unscanned(std::string reason)
{
    BundleScan scan;
    scan.reason = std::move(reason);
    return scan;
}

} // namespace

std::optional<ProbedClass> ProbedClass::fromJSON(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    // A member of another type counts as missing, so a "name" or "cid" that is not a text rejects
    // the object, while such a "vendor" becomes empty.
    const auto text = [&object](const char* key) -> std::optional<std::string> {
        const auto member = object.find(key);
        if (member == object.end() || !member->is_string())
            return std::nullopt;
        return member->get<std::string>();
    };
    const std::optional<std::string> name = text("name");
    const std::optional<std::string> classID = text("cid");
    if (!name || !classID || !isClassIdentifier(*classID))
        return std::nullopt;
    const std::string kind = text("kind").value_or("");
    return ProbedClass {
        .name = cleanPluginText(*name),
        .classID = *classID,
        .kind = kind == "instrument" ? PluginRecord::Kind::instrument
            : kind == "effect"       ? PluginRecord::Kind::effect
                                     : PluginRecord::Kind::other,
        .vendor = cleanPluginText(text("vendor").value_or("")),
    };
}

bool isClassIdentifier(std::string_view text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

std::optional<std::vector<ProbedClass>> classesFromOutput(std::string_view output)
{
    const std::optional<std::string_view> line = lastLineStartingWith(ProtocolLines::split(output), resultPrefix);
    if (!line)
        return std::nullopt;
    const std::string_view payload = line->substr(resultPrefix.size());
    if (payload == "failed")
        return std::nullopt;
    // With exceptions off, a payload that is not JSON comes back as a discarded value instead of
    // throwing.
    const nlohmann::json list = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (!list.is_array())
        return std::nullopt; // a discarded (unreadable) value is no array either
    std::vector<ProbedClass> classes;
    for (const nlohmann::json& object : list) {
        if (!object.is_object())
            return std::nullopt;
        // A member that is not a text makes the whole list unreadable. An object of texts that
        // lacks a name or a valid "cid" is milder: fromJSON gives none, and that class alone is
        // left out.
        if (!std::all_of(object.begin(), object.end(), [](const nlohmann::json& member) { return member.is_string(); }))
            return std::nullopt;
        if (std::optional<ProbedClass> probed = ProbedClass::fromJSON(object))
            classes.push_back(std::move(*probed));
    }
    if (classes.empty())
        return std::nullopt;
    return classes;
}

std::optional<std::string> errorFromOutput(std::string_view output)
{
    const std::optional<std::string_view> line = lastLineStartingWith(ProtocolLines::split(output), errorPrefix);
    if (!line)
        return std::nullopt;
    return std::string(line->substr(errorPrefix.size()));
}

BundleScan scanBundle(const std::string& bundlePath, double timeout, const HelperRunner& runHelper)
{
    const HelperRun run = runHelper({ "--scan-vst3", bundlePath }, { { "MATRIX_QUICK", "1" } }, timeout);
    if (run.couldNotStart)
        return unscanned(couldNotStartPrefix + *run.couldNotStart);
    // The crash signal is withheld after a time-out because parseClassCheck tests for a crash
    // first; a helper that hung and then ended by a signal would otherwise be reported as crashed.
    return parseBundleScan(run.output, run.timedOut ? std::nullopt : run.crashSignal, run.timedOut);
}

PluginCheckOutcome checkClass(const PluginRecord& record, double timeout, const HelperRunner& runHelper)
{
    const std::optional<std::vector<std::string>> arguments = classCheckArguments(record);
    // A VST3 record with both a path and a class identifier gets no arguments only when that
    // identifier is malformed, so this condition needs no second look at the digits.
    if (!arguments) {
        // A malformed class identifier (only a damaged registry holds one) must not
        // pass unchecked.
        if (record.format == PluginRecord::Format::vst3 && record.path && record.classID)
            return { failureReason("its class identifier is not 32 hexadecimal digits"), "load" };
        // No reason means passed. Modules, VST3 records without a path and Audio Units with an
        // identifier of another form end here without a helper being started.
        return {};
    }
    const HelperRun run = runHelper(*arguments, { { "MATRIX_QUICK", "1" } }, timeout);
    if (run.couldNotStart)
        return { couldNotStartPrefix + *run.couldNotStart, "load" };
    return parseClassCheck(run.output, run.timedOut ? std::nullopt : run.crashSignal, run.timedOut);
}

std::optional<std::vector<std::string>> classCheckArguments(const PluginRecord& record)
{
    switch (record.format) {
    case PluginRecord::Format::vst3:
        if (!record.path || (record.classID && !isClassIdentifier(*record.classID)))
            return std::nullopt;
        // The "-" stands for a record that names no class, the same key that classesToCheck gives
        // the one class of a bundle.
        return std::vector<std::string> { "--host-matrix", "vst3", *record.path, record.classID.value_or("-"),
            kindWord(record.kind) };
    case PluginRecord::Format::audioUnit: {
        std::vector<std::string> pieces;
        // Splits at colons and drops empty pieces: "au:a:b:c" and "au::a:b:c" both give four. At
        // the last piece the missing colon is taken as the end of the text, so the next start lies
        // one past the end and the loop stops.
        for (size_t start = 0; start <= record.id.size();) {
            const size_t colon = std::min(record.id.find(':', start), record.id.size());
            if (colon > start)
                pieces.push_back(record.id.substr(start, colon - start));
            start = colon + 1;
        }
        if (pieces.size() != 4 || pieces[0] != "au")
            return std::nullopt;
        return std::vector<std::string> { "--host-matrix", "au", pieces[1], pieces[2], pieces[3], kindWord(record.kind) };
    }
    case PluginRecord::Format::brineModule:
        return std::nullopt;
    }
    return std::nullopt;
}

BundleScan parseBundleScan(std::string_view output, std::optional<int32_t> crashSignal, bool timedOut)
{
    const std::vector<std::string_view> lines = ProtocolLines::split(output);
    // Without a result line the helper ended while it was still opening the bundle, so the whole
    // bundle fails. With one, a crash or time-out is charged to the class whose section is still
    // open, and the class list is kept.
    const auto resultLine
        = std::find_if(lines.begin(), lines.end(), [](std::string_view line) { return line.starts_with(resultPrefix); });
    const auto loaderFailure = [&] { return failureReason(errorFromOutput(output).value_or("")); };
    if (resultLine == lines.end()) {
        if (timedOut)
            return unscanned("Does not answer while it is opened (time-out)");
        // No signal and no time-out means the helper ended by itself, so its error line is the
        // best explanation.
        if (!crashSignal)
            return unscanned(loaderFailure());
        return unscanned("Crashes while it is opened (signal " + std::to_string(*crashSignal) + ")");
    }
    std::optional<std::vector<ProbedClass>> classes = classesFromOutput(output);
    if (!classes) {
        // "RESULT:failed" is the loader's failure and has an error text to show. Any other
        // unusable payload means that no class was left to list. The last result line is tested
        // because classesFromOutput reads that one too.
        if (lastLineStartingWith(lines, resultPrefix) == "RESULT:failed")
            return unscanned(loaderFailure());
        return unscanned("It holds no audio plugin");
    }

    BundleScan scan;
    scan.classes = std::move(classes);
    // The key of the section being read. None before the first section, after a finished one and
    // inside one with an unusable key; lines read meanwhile are skipped.
    std::optional<std::string> current;
    std::vector<std::string_view> currentLines;
    for (auto line = std::next(resultLine); line != lines.end(); ++line) {
        if (line->starts_with(classPrefix)) {
            const std::string_view key = line->substr(classPrefix.size());
            // Keys reach the registry: only a class identifier or "-" is one.
            current = key == "-" || isClassIdentifier(key) ? std::optional<std::string>(key) : std::nullopt;
            currentLines.clear();
        } else if (!current) {
            continue;
        } else if (*line == classDoneLine) {
            // parseClassCheck knows only the end marker of a whole run, so the section's own end
            // line is exchanged for it. Without it a class that loaded and passed would be judged
            // to have ended the process early.
            currentLines.push_back(matrixDoneMarker);
            // A finished section gets neither signal nor time-out: what happens later in the
            // helper does not count against this class.
            scan.checks[*current] = parseClassCheck(joined(currentLines), std::nullopt, false);
            current.reset();
        } else {
            currentLines.push_back(*line);
        }
    }
    // The output stopped inside this section, so its class was running when the helper ended. A
    // class whose section never began gets no entry in the checks.
    if (current)
        scan.checks[*current] = parseClassCheck(joined(currentLines), crashSignal, timedOut);
    return scan;
}

PluginCheckOutcome parseClassCheck(std::string_view output, std::optional<int32_t> crashSignal, bool timedOut)
{
    bool done = false;
    // Keyed by step name, so a step reported twice keeps its last report.
    std::map<std::string, StepReport, std::less<>> steps;
    for (std::string_view line : ProtocolLines::split(output)) {
        done = done || line.find(matrixDoneMarker) != std::string_view::npos;
        if (auto step = stepLine(line))
            steps[step->first] = std::move(step->second);
    }
    // The step that was running is the one after the furthest step reported: with "load" reported
    // and "prepare" not, it is "prepare". None once "process" has reported.
    std::optional<std::string> pending = "load";
    if (steps.contains("process"))
        pending.reset();
    else if (steps.contains("prepare"))
        pending = "process";
    else if (steps.contains("load"))
        pending = "prepare";

    // The order of the tests from here on decides the reason. A crash comes before a time-out, and
    // both come before failures the steps reported. A crash after the end marker is not held
    // against the class.
    if (crashSignal && !done) {
        return { "Crashes while it is checked (" + (pending ? "at the step " + *pending : std::string("at the end"))
                + "): " + signalName(*crashSignal),
            pending };
    }
    if (timedOut)
        return { "Does not answer (time-out at the step " + pending.value_or("after the last one") + ")", pending };
    const auto load = steps.find("load");
    if (load != steps.end() && load->second.result == "fail")
        return { failureReason(load->second.detail), "load" };
    const auto prepare = steps.find("prepare");
    if (prepare != steps.end() && prepare->second.result == "fail")
        return { "Could not be prepared for rendering (" + prepare->second.detail + ")", "prepare" };
    // A failed process step counts only with the marker; any other failure there goes on to the
    // tests below. The reason keeps the detail up to the first semicolon: "unusable sound: not
    // finite; block 3" becomes "Unusable sound: not finite".
    if (const auto process = steps.find("process"); process != steps.end() && process->second.result == "fail"
        && process->second.detail.starts_with(unusableSoundMarker)) {
        const std::string_view detail = std::string_view(process->second.detail).substr(unusableSoundMarker.size());
        return { "Unusable sound: " + std::string(detail.substr(0, detail.find(';'))), "process" };
    }
    if (load != steps.end() && !done) {
        // The helper exited on its own before its end line: a plug-in called exit().
        return { "The plugin ended the process while it was checked ("
                + (pending ? "at the step " + *pending : std::string("at the end")) + ")",
            pending };
    }
    // Loaded, reached the end marker and reported no failure that counts: passed. Without even a
    // load report, nothing shows that the plug-in was ever tried.
    if (load != steps.end())
        return {};
    return { "Could not be started in the helper process", "load" };
}

std::string failureReason(std::string_view error)
{
    const std::string lower = lowerCase(error);
    // Looks in the lower-case copy, so the parts passed in must be lower case themselves.
    const auto contains = [&lower](std::string_view part) { return lower.find(part) != std::string::npos; };
    if (contains("bundleentry") || contains("'moduleentry' function failed"))
        return "The plugin's own start-up failed (ModuleEntry): " + errorDetail(error);
    if (contains("getpluginfactory") && (contains("nullptr") || contains("gave no factory")))
        return "The plugin does not give a factory (it may refuse to run in this host): " + errorDetail(error);
    if (contains("incompatible architecture")) {
        // The host's own words name the machine: "… it is built for aarch64; …".
        constexpr std::string_view builtFor = "built for ";
        // Searched in the original text, so the machine's name keeps its spelling: "… it is built
        // for aarch64; …" gives "aarch64", cut at the semicolon. The reason then starts with the
        // prefix and a colon, by which isNoLinuxBinaryReason knows it again.
        const size_t start = error.find(builtFor);
        if (start == std::string_view::npos)
            return std::string(noLinuxBinaryReason);
        const std::string_view rest = error.substr(start + builtFor.size());
        return std::string(noLinuxBinaryPrefix) + ": this plugin is built for "
            + errorDetail(rest.substr(0, rest.find_first_of(";\n")));
    }
    if (lower.empty())
        return "Could not be loaded";
    return "Could not be loaded: " + errorDetail(error);
}

std::vector<std::pair<std::string, std::string>> followingClasses(const std::vector<ProbedClass>& classes)
{
    // classesToCheck names a lone class "-", which matches no identifier below; without this
    // return that class would be listed a second time.
    if (classes.size() < 2)
        return {};
    const std::vector<std::pair<std::string, std::string>> first = classesToCheck(classes);
    std::vector<std::pair<std::string, std::string>> following;
    for (const ProbedClass& probed : classes) {
        // For effects A and B and an instrument C, classesToCheck picks A and C, so B alone
        // follows.
        const bool checkedFirst = std::any_of(
            first.begin(), first.end(), [&probed](const auto& chosen) { return chosen.first == probed.classID; });
        if (!checkedFirst)
            following.emplace_back(probed.classID, kindWord(probed.kind));
    }
    return following;
}

std::vector<std::pair<std::string, std::string>> classesToCheck(const std::vector<ProbedClass>& classes)
{
    if (classes.size() == 1)
        return { { "-", kindWord(classes.front().kind) } };
    std::vector<std::pair<std::string, std::string>> chosen;
    std::vector<PluginRecord::Kind> kindsSeen;
    for (const ProbedClass& probed : classes) {
        // Compares kinds, not kind words: an effect and a class of kind other are both chosen,
        // though both are sent with the word "effect".
        if (std::find(kindsSeen.begin(), kindsSeen.end(), probed.kind) != kindsSeen.end())
            continue;
        kindsSeen.push_back(probed.kind);
        chosen.emplace_back(probed.classID, kindWord(probed.kind));
    }
    return chosen;
}

} // namespace PluginProbe

std::string signalName(int32_t signalNumber)
{
    // The numbers behind these names differ between platforms, so the constants are compared. Any
    // other signal keeps its number: 9 gives "signal 9".
    switch (signalNumber) {
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGSEGV: return "SIGSEGV";
    default: return "signal " + std::to_string(signalNumber);
    }
}
