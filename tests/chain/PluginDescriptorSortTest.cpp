/*
 * Checks that descriptors are sorted by name as the default locale compares them, ignoring case.
 * The ids act as labels, so the expected lists show where entries with equal names ended up.
 */
#include "chain/PluginDescriptor.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

std::vector<PluginDescriptor> named(std::initializer_list<std::pair<const char*, const char*>> namesAndIDs)
{
    std::vector<PluginDescriptor> descriptors;
    for (const auto& [name, id] : namesAndIDs) {
        PluginDescriptor descriptor;
        descriptor.id = id;
        descriptor.name = name;
        descriptors.push_back(descriptor);
    }
    return descriptors;
}

std::vector<std::string> ids(const std::vector<PluginDescriptor>& descriptors)
{
    std::vector<std::string> result;
    for (const PluginDescriptor& descriptor : descriptors)
        result.push_back(descriptor.id);
    return result;
}

// Sorts under a chosen locale and puts the previous one back.
void sortIn(const QLocale& locale, std::vector<PluginDescriptor>& descriptors)
{
    // A default-constructed QLocale is the current default, so it must be taken before setDefault
    // replaces it.
    const QLocale previous;
    QLocale::setDefault(locale);
    sortPluginDescriptorsByName(descriptors);
    QLocale::setDefault(previous);
}

TEST(PluginDescriptorSort, SortsByNameIgnoringCaseAndKeepsTheOrderOfEqualNames)
{
    for (const QLocale& locale : { QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c() }) {
        std::vector<PluginDescriptor> descriptors = named({ { "reverb", "1" }, { "Delay", "2" }, { "EQ", "3" },
            { "delay", "4" }, { "amp", "5" }, { "DELAY", "6" }, { "Chorus", "7" } });
        sortIn(locale, descriptors);
        // Ids 2, 4 and 6 are spellings of the same name and keep their input order, which an
        // unstable sort would not ensure.
        EXPECT_EQ(ids(descriptors), std::vector<std::string>({ "5", "7", "2", "4", "6", "3", "1" }))
            << locale.name().toStdString();
    }
}

TEST(PluginDescriptorSort, ComparesAsTheLocaleDoes)
{
    std::vector<PluginDescriptor> descriptors
        = named({ { "Zither", "z" }, { "\xc3\x84pfel", "a-umlaut" }, { "Bass 10", "b10" }, { "Apfel", "a" } });
    // By bytes the umlaut would sort after Zither. It also comes before Apfel in the input, so
    // keeping the input order would not pass either.
    sortIn(QLocale(QLocale::German, QLocale::Germany), descriptors);
    EXPECT_EQ(ids(descriptors), std::vector<std::string>({ "a", "a-umlaut", "b10", "z" }));

    std::vector<PluginDescriptor> none;
    sortPluginDescriptorsByName(none);
    EXPECT_TRUE(none.empty());
}

} // namespace
