#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

// A layout that gives its first item a share of its width and the full
// height: the share is `fraction` placed at the trailing end when
// `isTrailing`, else 1 − `fraction` from the leading end. Further items are
// not placed. The Evolve button's label takes its leading 80 % this way and
// the options menu its trailing 20 %. Main thread only.
class ShareLayout : public QLayout {
    Q_OBJECT
public:
    ShareLayout(double fraction, bool isTrailing, QWidget* parent = nullptr);
    ~ShareLayout() override;

    double fraction() const { return fraction_; }
    bool isTrailing() const { return isTrailing_; }
    double share() const { return share(fraction_, isTrailing_); }
    static double share(double fraction, bool isTrailing);

    // The size for a proposed width (none: the ideal one), asking the first
    // child for its size at a proposed width; 0 × 0 without a child.
    using ChildSize = std::function<QSizeF(std::optional<double> width)>;
    static QSizeF sizeThatFits(double fraction, bool isTrailing, std::optional<double> width, const ChildSize& child);
    // Where the first child goes inside `bounds`.
    static QRectF placement(double fraction, bool isTrailing, const QRectF& bounds);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The first item's size `of` it, widened by the share.
    QSize widened(QSize child) const;

    double fraction_;
    bool isTrailing_;
    QList<QLayoutItem*> items_;
};
