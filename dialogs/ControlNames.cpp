/*
 * Gives screen-reader names to a form's text-taking controls by finding the label beside each one.
 * NameControls walks every descendant widget and keeps those that IsInteractiveControl accepts,
 * still lack a name and take text. It then asks labelBeside for a label among the control's
 * siblings. That label becomes the control's buddy and its cleaned caption becomes the name;
 * failing that, the title of a parent group box is used.
 */
#include "dialogs/ControlNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <limits>

namespace dialogs {

namespace {

// Rich text gives an empty caption, so such a label is never chosen. Otherwise every "&" is
// removed and trailing colons are stripped, e.g. " &Name: :" becomes "Name".
QString captionOf(const QLabel* label) {
    QString text = label->text();
    if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) {
        text = QString();
    }
    text.remove(u'&');
    text = text.trimmed();
    while (text.endsWith(u':')) {
        text.chop(1);
        text = text.trimmed();
    }
    return text;
}

// The label on the control's left whose line meets the control's, the nearest one; else the nearest label
// right above the control, overlapping it across.
QLabel* labelBeside(const QWidget* control) {
    const QWidget* parent = control->parentWidget();
    if (parent == nullptr) {
        return nullptr;
    }
    const QRect at = control->geometry();
    QLabel* left = nullptr;
    int leftGap = std::numeric_limits<int>::max();
    QLabel* above = nullptr;
    int aboveGap = std::numeric_limits<int>::max();
    for (QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Labels without text, and labels already buddied to another control, are passed over.
        if (captionOf(label).isEmpty() || (label->buddy() != nullptr && label->buddy() != control)) {
            continue;
        }
        const QRect l = label->geometry();
        // Two widgets are on one row when their vertical spans meet. The +2 lets a label reach up
        // to two pixels past the control's left edge.
        const bool sameLine = l.top() <= at.bottom() && l.bottom() >= at.top();
        if (sameLine && l.right() <= at.left() + 2) {
            const int gap = at.left() - l.right();
            if (gap < leftGap) {
                leftGap = gap;
                left = label;
            }
        } else if (l.bottom() <= at.top() + 2 && l.left() < at.right() && l.right() > at.left()) {
            const int gap = at.top() - l.bottom();
            if (gap < aboveGap) {
                aboveGap = gap;
                above = label;
            }
        }
    }
    constexpr int kNear = 40;
    // A left label counts up to 160 px away, one above only up to 40 px. For example, a left label
    // 200 px off loses to a label 10 px above.
    if (left != nullptr && leftGap <= kNear * 4) {
        return left;
    }
    return above != nullptr && aboveGap <= kNear ? above : nullptr;
}

bool takesText(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractItemView*>(widget) != nullptr;
}

} // namespace

bool IsInteractiveControl(const QWidget* widget) {
    if (widget == nullptr) {
        return false;
    }
    // The parts of a combo box, a picker, a grid or a list (an editor, a header, a corner button) belong
    // to it.
    for (const QWidget* up = widget->parentWidget(); up != nullptr && !up->isWindow();
         up = up->parentWidget()) {
        if (qobject_cast<const QComboBox*>(up) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(up) != nullptr || up->inherits("QAbstractScrollArea")) {
            return false;
        }
    }
    // A scroll area that neither edits text nor shows items is only a container.
    if (widget->inherits("QAbstractScrollArea") && !takesText(widget)) {
        return false;
    }
    // ZOZXpButton is matched by class name through the meta-object system.
    return qobject_cast<const QAbstractButton*>(widget) != nullptr || takesText(widget) ||
           widget->inherits("ZOZXpButton");
}

void NameControls(QWidget* form) {
    for (QWidget* control : form->findChildren<QWidget*>()) {
        if (!IsInteractiveControl(control) || !control->accessibleName().isEmpty()) {
            continue;
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            // A caption is read as it stands, and changes with it.
            if (!button->text().isEmpty()) {
                continue;
            }
        }
        // Only text-taking controls are named here. Buttons and check boxes without a caption keep
        // what they have.
        if (!takesText(control)) {
            continue;
        }
        if (QLabel* label = labelBeside(control)) {
            // Once the label is the control's buddy, it is skipped for every other control later
            // in the walk.
            label->setBuddy(control);
            control->setAccessibleName(captionOf(label));
        } else if (const auto* frame = qobject_cast<const QGroupBox*>(control->parentWidget());
                   frame != nullptr && !frame->title().isEmpty()) {
            control->setAccessibleName(frame->title());
        }
    }
}

} // namespace dialogs
