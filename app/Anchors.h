#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

// Keeps child controls at their designed place when their parent is resized: a control anchored
// right keeps its distance to the right edge, one anchored left and right stretches, and likewise
// for top and bottom. The designed geometry is given for a parent of the designed size.
class Anchors : public QObject {
public:
    enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    static constexpr int LeftTop = Left | Top;

    Anchors(QWidget* parent, QSize designSize);

    // Places the control at `design` (for the designed parent size) and keeps it anchored.
    void add(QWidget* control, const QRect& design, int sides = LeftTop);
    // Re-applies every control's place for the parent's current size.
    void apply();
    // A control's designed place, and a new one for it (applied at once); an invalid rect for a
    // control that is not anchored here.
    QRect design(const QWidget* control) const;
    void setDesign(QWidget* control, const QRect& design);
    QSize designSize() const { return m_designSize; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> control;
        QRect design;
        int sides;
    };
    QRect placeFor(const Entry& entry, QSize parentSize) const;

    QWidget* m_parent;
    QSize m_designSize;
    std::vector<Entry> m_entries;
};
