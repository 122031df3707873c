#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class PreferenceStore;

// Three user-named lists of favourite plug-ins for one plug-in picker, kept in a
// preference as {"names": [text, …], "pluginIDs": [[text, …], …]}. A list holds
// descriptor identifiers as they were added; the store does not check them
// against the catalogue, so a favourite whose plug-in is gone stays listed.
// Main thread.
class FavoritesStore : public QObject {
    Q_OBJECT
public:
    static constexpr int listCount = 3;
    // Characters as the user sees them (grapheme clusters).
    static constexpr int maxNameLength = 20;

    // Starts with three empty lists named Fav1 to Fav3, then reads what is stored
    // under `key` in `store` (PreferenceStore::shared() when none is given). Stored
    // data of another shape is ignored and replaced at the next save.
    explicit FavoritesStore(std::string key, PreferenceStore* store = nullptr, QObject* parent = nullptr);

    // The effect picker's store ("pluginFavorites") and the instrument picker's
    // ("instrumentFavorites"), on the shared preference store, made on first use.
    static FavoritesStore& plugins();
    static FavoritesStore& instruments();

    const std::string& defaultsKey() const { return key_; }
    // Always three entries each.
    const QStringList& names() const { return names_; }
    const std::vector<std::vector<std::string>>& pluginIDs() const { return pluginIDs_; }

    // False when `list` is not 0, 1 or 2.
    bool contains(const std::string& id, int list) const;
    // Removes the first occurrence of the identifier from the list, or appends it
    // when absent, then saves. Nothing happens for a list outside 0…2.
    void toggle(const std::string& id, int list);
    // Names the list with the text trimmed, cut to maxNameLength characters and
    // trimmed again; "Fav<list + 1>" when nothing remains. Then saves. Nothing
    // happens for a list outside 0…2.
    void rename(int list, const QString& text);
    // Writes the lists; nothing is written when they cannot be encoded.
    void save();

signals:
    void namesChanged();
    void pluginIDsChanged();

private:
    void load();

    std::string key_;
    PreferenceStore& store_;
    QStringList names_;
    std::vector<std::vector<std::string>> pluginIDs_;
};

// The first `count` characters of the text as the user sees them: a cut never
// falls inside a grapheme cluster (an accent with its letter, an emoji sequence).
QString firstCharacters(const QString& text, int count);
