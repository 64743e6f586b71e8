/*
 * Places each registered control from its designed rectangle and the parent's growth, so repeated
 * resizes build up no error: add() stores the entries and the event filter runs apply() on each
 * resize of the parent.
 */
#include "app/Anchors.h"

#include <QEvent>

Anchors::Anchors(QWidget* parent, QSize designSize) : QObject(parent), m_parent(parent), m_designSize(designSize) {
    parent->installEventFilter(this);
}

void Anchors::add(QWidget* control, const QRect& design, int sides) {
    m_entries.push_back({control, design, sides});
    control->setGeometry(design); // until the parent's first resize
}

QRect Anchors::placeFor(const Entry& entry, QSize parentSize) const {
    // Growth since the designed size, negative when smaller: designed 800 wide and now 900, dx is
    // 100, so a control anchored right moves by 100 and one anchored left and right widens by 100.
    const int dx = parentSize.width() - m_designSize.width();
    const int dy = parentSize.height() - m_designSize.height();
    QRect r = entry.design;
    if ((entry.sides & Left) && (entry.sides & Right))
        r.setWidth(qMax(0, r.width() + dx));
    else if (entry.sides & Right)
        r.moveLeft(r.left() + dx);
    if ((entry.sides & Top) && (entry.sides & Bottom))
        r.setHeight(qMax(0, r.height() + dy));
    else if (entry.sides & Bottom)
        r.moveTop(r.top() + dy);
    return r;
}

void Anchors::apply() {
    const QSize size = m_parent->size();
    for (const Entry& e : m_entries) {
        // The QPointer turns null once the control is deleted; its entry is then skipped.
        if (e.control)
            e.control->setGeometry(placeFor(e, size));
    }
}

QRect Anchors::design(const QWidget* control) const {
    for (const Entry& e : m_entries)
        if (e.control == control)
            return e.design;
    return {};
}

void Anchors::setDesign(QWidget* control, const QRect& design) {
    for (Entry& e : m_entries) {
        if (e.control == control) {
            e.design = design;
            control->setGeometry(placeFor(e, m_parent->size()));
        }
    }
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_parent && event->type() == QEvent::Resize)
        apply();
    // Passed on, so the parent still handles its own resize.
    return QObject::eventFilter(watched, event);
}
