/*
 * Keeps the list names and the identifiers in two parallel containers, both indexed by list
 * number. The constructor fills them with defaults and then lays the stored value over them; that
 * is the one time the preference is read. From then on memory leads: toggle and rename check the
 * index, change their container, signal, and have save write both containers back as one object.
 */
#include "catalogue/FavoritesStore.h"

#include "core/PreferenceStore.h"
#include "core/SetIfChanged.h"

#include <QTextBoundaryFinder>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace {

QString defaultName(int list)
{
    return QStringLiteral("Fav%1").arg(list + 1);
}

bool isListIndex(int list)
{
    return list >= 0 && list < FavoritesStore::listCount;
}

// An empty array passes too, so a list without favourites counts as well formed.
bool isTextList(const nlohmann::json& value)
{
    return value.is_array()
        && std::all_of(value.begin(), value.end(), [](const nlohmann::json& item) { return item.is_string(); });
}

} // namespace

QString firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // The finder returns -1 past the last boundary, so a shorter text comes back whole; a count of
    // 0 or less gives an empty one. For "e", a combining accent and "x" with count 1, end becomes
    // 2 and the accent stays with its letter.
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

FavoritesStore::FavoritesStore(std::string key, PreferenceStore* store, QObject* parent)
    : QObject(parent)
    , key_(std::move(key))
    , store_(store ? *store : PreferenceStore::shared())
{
    // Defaults come first because load may return early or fill only some entries, while the index
    // checks elsewhere rely on three entries being there.
    for (int list = 0; list < listCount; ++list)
        names_.append(defaultName(list));
    pluginIDs_.resize(listCount);
    load();
}

FavoritesStore& FavoritesStore::plugins()
{
    // Never deleted, so the reference stays usable during static destruction at exit.
    static FavoritesStore* store = new FavoritesStore("pluginFavorites", &PreferenceStore::shared());
    return *store;
}

FavoritesStore& FavoritesStore::instruments()
{
    static FavoritesStore* store = new FavoritesStore("instrumentFavorites", &PreferenceStore::shared());
    return *store;
}

void FavoritesStore::load()
{
    const std::optional<nlohmann::json> stored = store_.value(key_);
    if (!stored || !stored->is_object())
        return;
    const auto names = stored->find("names");
    const auto lists = stored->find("pluginIDs");
    // The whole value is checked before anything is copied: one wrong entry leaves all the
    // defaults, and the conversions below meet only strings.
    if (names == stored->end() || lists == stored->end() || !isTextList(*names) || !lists->is_array()
        || !std::all_of(lists->begin(), lists->end(), isTextList))
        return;
    for (int list = 0; list < listCount; ++list) {
        const auto index = static_cast<size_t>(list);
        // A shorter stored array leaves the remaining defaults; entries past the third are not
        // read, and the next save drops them.
        if (index < names->size()) {
            const QString name = QString::fromStdString((*names)[index].get<std::string>());
            // Loading cuts but does not trim: a cut may leave a space at the end.
            if (!name.isEmpty())
                names_[list] = firstCharacters(name, maxNameLength);
        }
        if (index < lists->size())
            pluginIDs_[index] = (*lists)[index].get<std::vector<std::string>>();
    }
}

bool FavoritesStore::contains(const std::string& id, int list) const
{
    if (!isListIndex(list))
        return false;
    const std::vector<std::string>& ids = pluginIDs_[static_cast<size_t>(list)];
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void FavoritesStore::toggle(const std::string& id, int list)
{
    if (!isListIndex(list))
        return;
    std::vector<std::string>& ids = pluginIDs_[static_cast<size_t>(list)];
    if (const auto found = std::find(ids.begin(), ids.end(), id); found != ids.end())
        ids.erase(found);
    else
        ids.push_back(id);
    emit pluginIDsChanged();
    save();
}

void FavoritesStore::rename(int list, const QString& text)
{
    if (!isListIndex(list))
        return;
    // The cut can end on a space: 19 letters, a space and more text are cut to 20 characters, then
    // trimmed to 19.
    QString name = firstCharacters(text.trimmed(), maxNameLength).trimmed();
    if (name.isEmpty())
        name = defaultName(list);
    if (setIfChanged(names_[list], name))
        emit namesChanged();
    save();
}

void FavoritesStore::save()
{
    nlohmann::json names = nlohmann::json::array();
    for (const QString& name : names_)
        names.push_back(name.toStdString());
    nlohmann::json stored { { "names", std::move(names) }, { "pluginIDs", pluginIDs_ } };
    // The trial encoding throws before setValue is reached, so the earlier stored value stays
    // while memory keeps the change.
    try {
        // An identifier that is not UTF-8 cannot be written to the preference file.
        (void)stored.dump();
    } catch (const nlohmann::json::exception&) {
        return;
    }
    store_.setValue(key_, std::move(stored));
}
