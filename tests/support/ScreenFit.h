#pragma once
// What of a window on screen a clerk would not see whole, as one line per fault (empty: all of it is seen):
// - the window, with room for its title bar, larger than the screen's available room, or unable to shrink into it;
// - a caption whose text is wider or taller than the label shows (a wrapped one: a word wider than the label, or
//   lines taller than it; an elided one is seen whole when its tooltip holds the whole text; a message box's, which
//   Qt breaks anywhere, lines taller than it);
// - a button, field, drop-down or number box smaller than its text needs;
// - a visible widget reaching past the window's or its parent's edge, except inside a scroll area, which scrolls.
//
//   window.show();
//   const QStringList faults = qvtest::cutsOnScreen(&window);

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

namespace qvtest {

namespace detail {

inline QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Inside a scroll area's viewport the contents scroll: what lies past its edge is reached that way.
inline bool scrolls(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            return true;
    return false;
}

// Qt's own parts of a widget (a spin box's line, a combo box's line): their owner is checked instead.
inline bool qtPart(const QWidget* w)
{
    return w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QComboBox*>(w->parentWidget()) ||
           qobject_cast<const QAbstractSpinBox*>(w->parentWidget());
}

// The width a line edit gives its text: inside its frame, its text margins and the 2 pixels Qt keeps each side.
inline int textWidth(const QLineEdit* e)
{
    QStyleOptionFrame option;
    option.initFrom(e);
    option.rect = e->rect();
    option.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &option, e);
    return r.width() - e->textMargins().left() - e->textMargins().right() - 2 * 2;
}

inline void checkLabel(QLabel* l, const QString& window, QStringList& out)
{
    const QString text = QString(l->text()).remove(QLatin1Char('&'));
    if (text.isEmpty() || !l->pixmap().isNull() || l->textFormat() == Qt::RichText)
        return;
    const QRect room = l->contentsRect();
    const QFontMetrics fm = l->fontMetrics();
    const auto cut = [&](const QSize& need) {
        return QStringLiteral("%1: caption \"%2\" cut (%3x%4 shown of %5x%6)")
            .arg(window, l->text())
            .arg(room.width())
            .arg(room.height())
            .arg(need.width())
            .arg(need.height());
    };
    if (l->toolTip() == l->text())
        return; // elided, the whole text at hand
    if (l->wordWrap()) {
        const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString& word : words)
            if (fm.horizontalAdvance(word) > room.width()) {
                out << cut(QSize(fm.horizontalAdvance(word), fm.height()));
                return;
            }
        const QSize need = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text).size();
        if (need.height() > room.height())
            out << cut(need);
        return;
    }
    const QSize need = fm.size(Qt::TextExpandTabs, text);
    if (need.width() > room.width() || need.height() > room.height())
        out << cut(need);
}

} // namespace detail

inline QStringList cutsOnScreen(QWidget* window)
{
    QStringList out;
    const QString name = detail::nameOf(window);
    const QRect room = window->screen()->availableGeometry();
    // A window of its own size also needs its title bar on a desktop; a maximised one is given the room whole.
    const bool placed = window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const int titleBar = placed ? 0 : window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const QSize frame = window->frameGeometry().size() + QSize(0, titleBar);
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint()) + QSize(0, titleBar);
    if (frame.width() > room.width() || frame.height() > room.height())
        out << QStringLiteral("%1: %2x%3 with its title bar on a %4x%5 screen")
                   .arg(name)
                   .arg(frame.width())
                   .arg(frame.height())
                   .arg(room.width())
                   .arg(room.height());
    if (least.width() > room.width() || least.height() > room.height())
        out << QStringLiteral("%1: at least %2x%3 with its title bar on a %4x%5 screen")
                   .arg(name)
                   .arg(least.width())
                   .arg(least.height())
                   .arg(room.width())
                   .arg(room.height());

    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        // Qt's own caption of a message box breaks a long word (a path) anywhere: all its lines must show.
        if (auto* l = qobject_cast<QLabel*>(w); l && l->objectName().startsWith(QLatin1String("qt_"))) {
            const QString text = l->text();
            const QRect room = l->contentsRect();
            if (!text.isEmpty() && l->pixmap().isNull() &&
                l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWrapAnywhere, text).height() >
                    room.height())
                out << QStringLiteral("%1: caption \"%2\" cut").arg(name, text);
            continue;
        }
        if (detail::qtPart(w))
            continue;
        if (!detail::scrolls(w, window)) {
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
                const QRect inParent(w->mapTo(p, QPoint(0, 0)), w->size());
                if (!p->rect().contains(inParent)) {
                    out << QStringLiteral("%1: %2 reaches past the edge of %3")
                               .arg(name, detail::nameOf(w), detail::nameOf(p));
                    break;
                }
                if (p == window)
                    break;
            }
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            detail::checkLabel(l, name, out);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (!b->text().isEmpty() &&
                (b->width() < b->minimumSizeHint().width() || b->contentsRect().height() < b->fontMetrics().height()))
                out << QStringLiteral("%1: button \"%2\" cut").arg(name, b->text());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // A fixed text (read only) is seen whole; a typed one scrolls within its field.
            if (e->height() < e->minimumSizeHint().height() ||
                (e->isReadOnly() && e->fontMetrics().horizontalAdvance(e->text()) > detail::textWidth(e)))
                out << QStringLiteral("%1: field %2 cut").arg(name, detail::nameOf(e));
        } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
            const QSize need = w->minimumSizeHint();
            if (w->width() < need.width() || w->height() < need.height())
                out << QStringLiteral("%1: field %2 cut").arg(name, detail::nameOf(w));
        }
    }
    return out;
}

} // namespace qvtest
