/*
 * Reads a plug-in factory's class table into plain records with cleaned text. classInfos asks for
 * each class through the newest factory interface first and falls back to older ones, while shared
 * templates copy the fields whichever structure answered. The remaining methods turn a record's
 * fields back into text, pass the host context on and give up the factory reference.
 */
#include "hosting/VST3PluginFactory.h"

#include "core/PluginText.h"
#include "hosting/VST3StringConversion.h"

#include <pluginterfaces/base/funknown.h>

#include <cstring>

using namespace Steinberg;

namespace {

// A fixed-size char8 field may fill its array without a terminating zero, and
// need not be UTF-8. Texts come cleaned for showing.
template <size_t size>
std::string fieldText(const char8 (&field)[size])
{
    return cleanPluginText(utf8FromPluginText(std::string_view(field, strnlen(field, size))));
}

// Empty when the text cannot be read.
template <size_t size>
std::string fieldText(const char16 (&field)[size])
{
    return readablePluginText(field, size).value_or(std::string());
}

// Empty parts are dropped: "Fx|Reverb" gives two entries, and "|Fx||EQ|" gives just "Fx" and "EQ".
std::vector<std::string> splitSubcategories(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Serves all three SDK structures, since they share these member names; the type of each field
// picks the char8 or char16 overload of fieldText.
template <typename Info>
void copyCommonFields(const Info& source, VST3ClassInfo& info)
{
    // Copies the 16 raw bytes of the identifier, so classID must be at least that large.
    std::memcpy(info.classID.data(), source.cid, sizeof(TUID));
    info.cardinality = source.cardinality;
    info.category = fieldText(source.category);
    info.name = fieldText(source.name);
}

template <typename Info>
void copyVersion2Fields(const Info& source, VST3ClassInfo& info)
{
    copyCommonFields(source, info);
    info.classFlags = source.classFlags;
    info.subcategories = splitSubcategories(fieldText(source.subCategories));
    info.vendor = fieldText(source.vendor);
    info.version = fieldText(source.version);
    info.sdkVersion = fieldText(source.sdkVersion);
}

} // namespace

std::string VST3ClassInfo::subcategoriesText() const
{
    // Joins without leading or trailing bars, so "|Fx||EQ|" comes back as "Fx|EQ".
    std::string text;
    for (const std::string& subcategory : subcategories) {
        if (!text.empty())
            text += '|';
        text += subcategory;
    }
    return text;
}

std::string VST3ClassInfo::classIDText() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(32);
    for (const int8 byte : classID) {
        // The bytes are signed, and a negative one would index before the digits. As unsigned,
        // 0xAB gives 10 and 11, hence "AB"; 16 bytes make 32 digits in stored order.
        const auto value = static_cast<uint8>(byte);
        text += digits[value >> 4];
        text += digits[value & 0x0F];
    }
    return text;
}

VST3PluginFactory::VST3PluginFactory(IPtr<IPluginFactory> factory)
    : factory_(std::move(factory))
{
}

std::string VST3PluginFactory::vendor() const
{
    PFactoryInfo info;
    if (!factory_ || factory_->getFactoryInfo(&info) != kResultOk)
        return {};
    return fieldText(info.vendor);
}

std::vector<VST3ClassInfo> VST3PluginFactory::classInfos() const
{
    std::vector<VST3ClassInfo> infos;
    if (!factory_)
        return infos;
    // Null when the factory does not offer the interface, which the checks in the loop rely on.
    const FUnknownPtr<IPluginFactory3> factory3(factory_);
    const FUnknownPtr<IPluginFactory2> factory2(factory_);
    const int32 count = factory_->countClasses();
    for (int32 index = 0; index < count; ++index) {
        VST3ClassInfo info;
        PClassInfoW unicodeInfo;
        PClassInfo2 info2;
        PClassInfo info1;
        // The choice is made for each class, so one failing call falls back alone. Fields missing
        // from the oldest structure keep their defaults. An unreadable class is skipped, so
        // positions may differ from factory indices: with index 1 of three unreadable, the second
        // record is index 2.
        if (factory3 && factory3->getClassInfoUnicode(index, &unicodeInfo) == kResultOk)
            copyVersion2Fields(unicodeInfo, info);
        else if (factory2 && factory2->getClassInfo2(index, &info2) == kResultOk)
            copyVersion2Fields(info2, info);
        else if (factory_->getClassInfo(index, &info1) == kResultOk)
            copyCommonFields(info1, info);
        else
            continue;
        infos.push_back(std::move(info));
    }
    return infos;
}

bool VST3PluginFactory::setHostContext(FUnknown* context) const
{
    const FUnknownPtr<IPluginFactory3> factory3(factory_);
    // False both when the factory lacks this interface and when it refuses the context.
    return factory3 && factory3->setHostContext(context) == kResultOk;
}

void VST3PluginFactory::release()
{
    // Must happen while the module is still loaded, because dropping the reference calls into its
    // code. Afterwards vendor and classInfos return empty results and setHostContext returns
    // false.
    factory_ = nullptr;
}
