/*
 * Finds VST3 bundles below the given folders and tells from their files what can be known before
 * opening them. vst3BundlePaths does the walk; the other functions take one bundle path and judge
 * its binary, its moduleinfo.json or its modification times. Nothing is cached, so each call reads
 * the disk again. Missing or malformed files give a fallback, such as an unknown kind, no vendor
 * or the stamp "0", rather than an error.
 */
#include "catalogue/VST3BundleFiles.h"

#include "core/PluginText.h"
#include "hosting/VST3Module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// ELF identification and header fields read by bundleHasLinuxBinary.
constexpr std::array<unsigned char, 4> elfMagic { 0x7F, 'E', 'L', 'F' };
constexpr int elfClassOffset = 4;
constexpr unsigned char elfClass64 = 2;
constexpr int elfDataOffset = 5;
constexpr unsigned char elfLittleEndian = 1;
// The field follows the 16 identification bytes and the two-byte file type.
constexpr int elfMachineOffset = 18; // two bytes in the file's byte order
constexpr uint16_t elfMachineX86_64 = 62;

// Walks depth first and adds to lists shared by the whole walk. An entry with the vst3 suffix is
// taken as a bundle, file or folder alike, and is not searched further.
void collectBundles(const QString& folder, QStringList& bundles, QSet<QString>& seenBundles,
    QSet<QString>& seenFolders)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // The canonical path is empty for a folder that does not exist. The set stops a link that
    // leads back to a parent folder from recursing forever, which is why the folder is entered
    // before its entries are visited.
    if (canonical.isEmpty() || seenFolders.contains(canonical))
        return;
    seenFolders.insert(canonical);
    // Sorting by name makes the order of the bundles, and with it which of two links to one bundle
    // wins, the same on each walk.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix().compare(QLatin1String("vst3"), Qt::CaseInsensitive) == 0) {
            const QString resolved = resolvedPath(entry.filePath());
            if (!seenBundles.contains(resolved)) {
                seenBundles.insert(resolved);
                // Duplicates are told by the resolved path, but the path as found is listed, so
                // that a link keeps its own name.
                bundles.append(entry.filePath());
            }
        } else if (entry.isDir()) {
            collectBundles(entry.filePath(), bundles, seenBundles, seenFolders);
        }
    }
}

std::optional<nlohmann::json> moduleInfo(const QString& bundlePath)
{
    QFile file(bundlePath + QStringLiteral("/Contents/Resources/moduleinfo.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The JSON reader refuses text that is not UTF-8; a vendor name in another
    // encoding should not cost the bundle its kind.
    const std::string text = validUTF8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // With exceptions turned off, malformed text gives a discarded value, which is tested next.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// Each item must be a text, as get_ref throws on any other type; moduleInfoKind checks this before
// it calls.
bool listsText(const nlohmann::json& list, std::string_view wanted)
{
    return std::any_of(list.begin(), list.end(), [wanted](const nlohmann::json& item) {
        return item.get_ref<const std::string&>() == wanted;
    });
}

// Where the host loads the bundle's binary from.
QString binaryPath(const QString& bundlePath)
{
    return QString::fromStdString(VST3Module::binaryPath(bundlePath.toStdString()));
}

std::optional<qint64> modifiedSeconds(const QString& path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified.toMSecsSinceEpoch() / 1000; // cut towards zero
}

} // namespace

QStringList defaultVST3Folders()
{
    return { QStringLiteral("/usr/lib/vst3"), QStringLiteral("/usr/local/lib/vst3"),
        QDir::homePath() + QStringLiteral("/.vst3") };
}

// The sets are shared by all folders, so a bundle reachable from two of them is listed once, under
// the first.
QStringList vst3BundlePaths(const QStringList& folders)
{
    QStringList bundles;
    QSet<QString> seenBundles;
    QSet<QString> seenFolders;
    for (const QString& folder : folders)
        collectBundles(folder, bundles, seenBundles, seenFolders);
    return bundles;
}

// A path that does not exist has no canonical form and is only tidied: "/a/../b.vst3" becomes
// "/b.vst3". Links in it are then not followed.
QString resolvedPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Gives the first explanation that fits: the binary at the expected place is for another machine,
// that place is a link loop, or a binary for another architecture lies elsewhere in the bundle.
// The general reason is left for when none of these applies.
std::optional<std::string> linuxBinaryProblem(const QString& bundlePath)
{
    if (bundleHasLinuxBinary(bundlePath))
        return std::nullopt;
    const auto because = [](const std::string& detail) { return std::string(noLinuxBinaryPrefix) + ": " + detail; };
    const std::string binary = VST3Module::binaryPath(bundlePath.toStdString());
    if (const std::optional<std::string> machine = VST3Module::foreignMachine(binary))
        return because("this plugin is built for " + *machine);
    if (VST3Module::isSymbolicLinkLoop(binary))
        return because("its binary " + binary + " is a symbolic link loop");
    for (const std::string& other : VST3Module::otherArchitectureBinaries(bundlePath.toStdString())) {
        if (const std::optional<std::string> machine = VST3Module::foreignMachine(other))
            return because("this plugin is built for " + *machine);
    }
    return std::string(noLinuxBinaryReason);
}

bool bundleHasLinuxBinary(const QString& bundlePath)
{
    QFile binary(binaryPath(bundlePath));
    if (!binary.open(QIODevice::ReadOnly))
        return false;
    // Twenty bytes reach just past the two-byte machine field at 18, so a shorter file cannot
    // qualify.
    const QByteArray header = binary.read(elfMachineOffset + 2);
    if (header.size() < elfMachineOffset + 2)
        return false;
    // Plain char may be signed, and a byte above 0x7F would then turn negative and spoil the
    // comparison and the shift.
    const auto byte = [&header](int offset) { return static_cast<unsigned char>(header[offset]); };
    for (size_t index = 0; index < elfMagic.size(); ++index) {
        if (byte(static_cast<int>(index)) != elfMagic[index])
            return false;
    }
    // Low byte first: 0x3E followed by 0x00 gives 62. Read this way, the number counts only
    // together with the little-endian test below.
    const auto machine = static_cast<uint16_t>(byte(elfMachineOffset) | (byte(elfMachineOffset + 1) << 8));
    return byte(elfClassOffset) == elfClass64 && byte(elfDataOffset) == elfLittleEndian && machine == elfMachineX86_64;
}

// Unknown means that the file gives no usable class list; other means that it does, but names
// neither an instrument nor an effect. The difference matters because vst3BundleRecord leaves
// unknown bundles enabled and switches other ones off.
PluginRecord::Kind moduleInfoKind(const QString& bundlePath)
{
    const std::optional<nlohmann::json> info = moduleInfo(bundlePath);
    if (!info || !info->is_object())
        return PluginRecord::Kind::unknown;
    const auto classes = info->find("Classes");
    if (classes == info->end() || !classes->is_array())
        return PluginRecord::Kind::unknown;
    if (!std::all_of(classes->begin(), classes->end(), [](const nlohmann::json& item) { return item.is_object(); }))
        return PluginRecord::Kind::unknown;
    if (classes->empty())
        return PluginRecord::Kind::other;
    bool hasEffect = false;
    for (const nlohmann::json& pluginClass : *classes) {
        const auto category = pluginClass.find("Category");
        if (category == pluginClass.end() || *category != "Audio Module Class")
            continue;
        const auto subCategories = pluginClass.find("Sub Categories");
        // A list of anything but texts counts as no list.
        if (subCategories == pluginClass.end() || !subCategories->is_array()
            || !std::all_of(subCategories->begin(), subCategories->end(),
                [](const nlohmann::json& item) { return item.is_string(); }))
            continue;
        // An instrument settles the kind at once, while an effect has to wait for the remaining
        // classes: "Fx" in the first and "Instrument" in the second make the bundle an instrument.
        if (listsText(*subCategories, "Instrument"))
            return PluginRecord::Kind::instrument;
        hasEffect = hasEffect || listsText(*subCategories, "Fx");
    }
    return hasEffect ? PluginRecord::Kind::effect : PluginRecord::Kind::other;
}

std::optional<std::string> moduleInfoVendor(const QString& bundlePath)
{
    const std::optional<nlohmann::json> info = moduleInfo(bundlePath);
    if (!info || !info->is_object())
        return std::nullopt;
    const auto factory = info->find("Factory Info");
    if (factory == info->end() || !factory->is_object())
        return std::nullopt;
    const auto vendor = factory->find("Vendor");
    if (vendor == factory->end() || !vendor->is_string())
        return std::nullopt;
    // A vendor with nothing left after cleaning counts as none, so the caller's placeholder
    // applies.
    std::string cleaned = cleanPluginText(vendor->get_ref<const std::string&>());
    if (cleaned.empty())
        return std::nullopt;
    return cleaned;
}

// The later of two times, in seconds: a bundle folder at 100 with a binary at 250 gives "250".
// Without a binary the folder's own time stands.
std::string bundleStamp(const QString& path)
{
    const std::optional<qint64> own = modifiedSeconds(path);
    if (!own)
        return "0";
    // Rewriting the binary in place leaves the bundle folder's own time alone, so that time by
    // itself would miss the change.
    const std::optional<qint64> binary = modifiedSeconds(binaryPath(path));
    return std::to_string(std::max(*own, binary.value_or(*own)));
}
