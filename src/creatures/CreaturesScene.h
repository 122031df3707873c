#pragma once

#include "creatures/Creature.h"
#include "creatures/CreatureDNA.h"
#include "creatures/Scene.h"

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QRectF>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class GodRaysNode;
class SnowFlake;

// The scene in which every render swims as a creature. It keeps one record
// per render (sound), decides which records have a creature on screen within
// the maxCreaturesOnScreen budget shared fairly among the columns, lets new
// creatures swim in from above the top edge and surplus ones out over the
// nearest edge, keeps each creature inside its column's habitat and moves
// creatures along when a column moves. It shows the start creature while
// there are no renders, hosts the god rays and the marine snow, highlights
// the selected renders and reports clicks on creatures.
//
// One frame (update) runs, in order: the god rays, following the columns, a
// reconciliation when more than 0.3 s of scene time have passed since the
// last (the first frame at once), the snow, every creature's swim, and the
// removal of leavers more than 80 pt outside the scene. Records are
// reconciled after every change as well; the reconciliation and the spread of
// looks work per column from an index of records kept in arrival order and a
// map from sound to creatures, so their cost grows with the records and
// creatures involved, never with their square.
//
// Scene coordinates: points, origin bottom left, y up. Random draws come from
// systemRandom(). Everything on the main thread.
class CreaturesScene : public Scene {
public:
    // A column's extent in scene x, both ends included.
    struct ColumnSpan {
        double lower = 0;
        double upper = 0;
        bool operator==(const ColumnSpan&) const = default;
    };

    // What the scene knows of one render, on screen or not.
    struct CreatureRecord {
        QUuid soundID;
        int column = 0;
        CreatureDNA dna;
        int sequence = 0; // arrival number
        Creature::Look restingLook = Creature::plainLook;
        double restingZ = 0; // -0.001 × sequence: earlier renders in front
        int snowIndex = 0; // texture of its flake
    };

    struct SoundIDHash {
        size_t operator()(const QUuid& id) const noexcept { return qHash(id); }
    };

    // Column index → number of records, or of creatures allowed on screen.
    using ColumnCounts = std::map<int, int>;

    // Leavers are removed once this far outside the scene.
    static constexpr double offSceneMargin = 80;
    static constexpr double reconcileInterval = 0.3;
    static constexpr double highlightedDepth = 5;
    static constexpr double followSeconds = 0.35;
    static constexpr double removalFadeSeconds = 0.3;
    static constexpr double flakeFadeSeconds = 1.0;
    static constexpr double fullRayStrength = 0.04;

    // Flake textures: the application's, loaded at first use; or the ones given.
    CreaturesScene();
    explicit CreaturesScene(std::vector<QImage> flakeTextures);
    ~CreaturesScene() override;

    // --- What the creature world and the window call -------------------------

    // Adds or replaces the records of these sounds in `column`, sends the start
    // creature away and reconciles.
    void setCreatures(const std::vector<std::pair<CreatureDNA, QUuid>>& list, int column);
    // Forgets these sounds; their creatures stop and fade out over 0.3 s.
    void removeCreatures(const std::set<QUuid>& soundIDs);
    // Forgets every record and lets every creature swim out.
    void dismissAll();
    // Shows the start creature, once ready, unless one is on screen.
    void showStartCreature(const CreatureDNA& dna);
    // Gives the start creature new DNA, or shows one.
    void redrawStartCreature(const CreatureDNA& dna);

    const std::set<QUuid>& highlightedSoundIDs() const { return highlightedSoundIDs_; }
    // Highlights these sounds; the newly highlighted ones burst bubbles and
    // are brought in when they are not on screen.
    void setHighlightedSoundIDs(std::set<QUuid> soundIDs);

    const std::map<int, ColumnSpan>& columnSpans() const { return columnSpans_; }
    void setColumnSpans(std::map<int, ColumnSpan> spans) { columnSpans_ = std::move(spans); }

    // Called once, when the scene first has a view and a positive size.
    std::function<void()> onReady;
    std::function<void(const QUuid&)> onCreatureClicked;
    std::function<void(const QUuid&)> onCreatureDoubleClicked;

    // --- State, read-only ----------------------------------------------------

    // Every creature the scene steps, in the order they were added.
    const std::vector<std::shared_ptr<Creature>>& creatures() const { return creatures_; }
    GodRaysNode& godRays() const { return *godRays_; }
    bool isReady() const { return isReady_; }
    bool showsDepthEffects() const { return showsDepthEffects_; }
    bool showsSnow() const { return showsSnow_; }
    double horizontalMargin() const { return horizontalMargin_; }
    const std::unordered_map<QUuid, CreatureRecord, SoundIDHash>& records() const { return records_; }
    const CreatureRecord* record(const QUuid& soundID) const;
    const std::unordered_map<QUuid, std::shared_ptr<SnowFlake>, SoundIDHash>& flakes() const { return flakes_; }
    int snowIndex() const { return snowIndex_; }
    int nextSequence() const { return nextSequence_; }
    const ColumnCounts& spreadCounts() const { return spreadCounts_; }
    const std::map<int, double>& followedColumnStarts() const { return followedColumnStarts_; }
    const std::vector<QImage>& flakeTextures() const;
    // The creature of this sound that is not leaving, if any.
    Creature* shownCreature(const QUuid& soundID) const;
    // Whether the flake's sound has a creature that is not leaving, from the
    // entry the flake remembers, looked up again only after sounds came or went.
    bool showsCreatureOf(SnowFlake& flake) const;

    // --- The parts of the operations above -----------------------------------

    // The quotas shared fairly: every column its demand when all fit, else
    // the largest common cap that fits, the leftover going one each to the
    // lowest columns above the cap.
    static ColumnCounts fairQuotas(const ColumnCounts& demand, int budget);
    // The sum over the columns of min(demand, cap).
    static int cappedTotal(int cap, const ColumnCounts& demand);
    // The resting looks of a column of `count` records, oldest first.
    static std::vector<Creature::Look> restingLooks(int count);

    // Records per column.
    ColumnCounts demand() const;
    ColumnCounts columnQuotas() const;
    void reconcile();
    void spreadLooks();
    // min(x, w − x, y, h − y).
    double edgeDistance(const Creature& creature) const;

    void spawnCreature(const CreatureRecord& record);
    QRectF habitatRect(const Creature& creature) const;
    ColumnSpan spanOf(int column) const;
    void followColumns();

    void applyHighlight(const std::set<QUuid>& newlyHighlighted);
    void restyleAppearances();
    void ensureVisible(const QUuid& soundID);

    void addFlake(const CreatureRecord& record);
    void stepSnow(double t);
    // Where the flakes of a column drift: 30 % of its width beyond either
    // side (not left of x = -20) and 20 pt beyond the bottom and top edges.
    QRectF snowRoamRect(int column) const;

    // Reads the three preferences the scene follows.
    void preferencesChanged();

    void mouseDown(QPointF location, int clickCount) override;

protected:
    void update(double t) override;
    void didMoveToView(SceneView& view) override;
    void didChangeSize(QSizeF oldSize) override;

private:
    void placeGodRays();
    void checkReadiness();
    // Makes and adds the record's creature, without restyling.
    Creature& addCreatureOf(const CreatureRecord& record);
    void sendAway(Creature& creature) { creature.beginLeaving(size()); }
    void forgetCreature(const Creature& creature);
    void indexRecord(const CreatureRecord& record);
    void unindexRecord(const CreatureRecord& record);

    std::vector<std::shared_ptr<Creature>> creatures_;
    std::shared_ptr<GodRaysNode> godRays_;
    bool isReady_ = false;
    std::map<int, ColumnSpan> columnSpans_;
    std::map<int, double> followedColumnStarts_;
    std::set<QUuid> highlightedSoundIDs_;
    bool showsDepthEffects_ = true;
    bool showsSnow_ = true;
    double horizontalMargin_ = 0.1;
    std::unordered_map<QUuid, CreatureRecord, SoundIDHash> records_;
    std::unordered_map<QUuid, std::shared_ptr<SnowFlake>, SoundIDHash> flakes_;
    int snowIndex_ = 0;
    int nextSequence_ = 0;
    std::optional<double> lastReconcile_; // none until the first frame reconciles
    ColumnCounts spreadCounts_;

    // The records of each column by arrival number (only columns with records).
    std::map<int, std::map<int, QUuid>> columnRecords_;
    // The creatures of each sound in `creatures_` order (at most one not leaving).
    std::unordered_map<QUuid, std::vector<Creature*>, SoundIDHash> soundCreatures_;
    // Counts the sounds added to and removed from soundCreatures_: a flake's
    // remembered entry stays valid while the count is unchanged.
    uint64_t soundCreaturesVersion_ = 1;

    std::optional<std::vector<QImage>> ownFlakeTextures_;
    // The preferences connection lives and dies with this object.
    QObject preferencesContext_;
    QMetaObject::Connection preferencesConnection_;
};
