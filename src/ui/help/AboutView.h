#pragma once

#include "ui/help/AboutLink.h"
#include "ui/help/TreeFractalView.h"

#include <QWidget>

class QBoxLayout;

// What the About window takes from its surroundings: the tree's clock and the
// links' opener (both the system's by default).
struct AboutEnvironment {
    TreeFractalView::Clock now = {};
    AboutLink::Opener openURL = {};
};

// The About window's content, 460 × 700 on the dark background: the
// application's icon, name and version and two groups of credit lines with
// links, and below them the growing tree, which fills the rest. A click in the
// tree area, empty parts included, grows a new tree from nothing; the header
// takes no clicks. Main thread only.
class AboutView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize contentSize { 460, 700 };
    static constexpr double treeMinLength = 0.005;

    using Environment = AboutEnvironment;

    explicit AboutView(Environment environment = {}, QWidget* parent = nullptr);

    // The application's display name, else its name, else the process's name.
    static QString appName();
    // The application's version, else "1.0".
    static QString appVersion();

    // Replaces the tree with a new one that starts growing now.
    void regrow();

    TreeFractalView* treeView() const { return treeView_; }
    QWidget* header() const { return header_; }
    QList<AboutLink*> links() const;

private:
    QWidget* makeHeader();

    Environment environment_;
    QWidget* header_;
    QBoxLayout* treeArea_;
    TreeFractalView* treeView_ = nullptr;
};
