/*
 * Builds a ribbon from stock Qt widgets: a caption strip above tabs whose pages hold framed groups
 * of buttons. Callers first add a page, then add groups to the widget returned, then add actions
 * to each group. Colours come from palettes and direct painting, so the custom tab bar and the
 * group frame draw themselves. Qt's parent ownership frees the widgets along with the ribbon.
 */
#include "platform/Ribbon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {

namespace {

// Colours of the ribbon, painted directly: a style sheet would cost the start-up its whole style machinery.
const QColor kCaptionText(0x15, 0x42, 0x8b);
const QColor kTabBorder(0x8d, 0xb2, 0xe3);
const QColor kRibbonBack(0xdf, 0xe9, 0xf5);

// The page tabs: caption colour, a framed selected tab on the ribbon's colour.
class RibbonTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        // Text size plus 10 pixels at each side, 3 above and below, and 2 for the frame: a caption
        // 40 wide gives a tab of 40 + 20 + 2 = 62.
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(tabText(index)) + 2 * 10 + 2, fm.height() + 2 * 3 + 2};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    // Replaces the base class's painting entirely, so background, frame and text must all be drawn
    // here.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), kRibbonBack);
        for (int i = 0; i < count(); ++i) {
            const QRect r = tabRect(i);
            // Only the top and sides are drawn; the open bottom lets the selected tab run into its
            // page.
            if (i == currentIndex()) {
                p.setPen(kTabBorder);
                p.drawLine(r.topLeft(), r.topRight());
                p.drawLine(r.topLeft(), r.bottomLeft());
                p.drawLine(r.topRight(), r.bottomRight());
            }
            p.setPen(kCaptionText);
            p.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, tabText(i));
        }
    }
};

class RibbonTabs : public QTabWidget
{
public:
    explicit RibbonTabs(QWidget* parent)
        : QTabWidget(parent)
    {
        // QTabWidget's setTabBar is protected, hence this subclass, and it has to run before the
        // first tab is added.
        setTabBar(new RibbonTabBar(this));
    }
};

} // namespace

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent)
    : QFrame(parent)
    , m_caption(caption)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 2); // inside the 1-pixel border
    layout->setSpacing(0);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(2);
    layout->addLayout(m_buttons);
    // Takes up spare height between buttons and caption, which keeps the caption at the bottom
    // edge.
    layout->addStretch();
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("ribbonGroupCaption"));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kCaptionText);
    pal.setColor(QPalette::Window, QColor(0xc2, 0xd9, 0xf1));
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    layout->addWidget(label);
}

void RibbonGroup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, height());
    back.setColorAt(0, QColor(0xf5, 0xf9, 0xfe));
    back.setColorAt(1, QColor(0xdb, 0xe8, 0xf7));
    p.setBrush(back);
    p.setPen(QColor(0x9e, 0xbf, 0xdb));
    // The half-pixel inset centres the 1-pixel pen on the outermost pixels: a frame 100 wide is
    // drawn from 0.5 to 99.5, so no side is clipped or blurred.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

QToolButton* RibbonGroup::addAction(QAction* action)
{
    auto* button = new QToolButton(this);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    // Must come before the width is measured, since the button takes its text and icon from the
    // action. The group owns the button but not the action.
    button->setDefaultAction(action);
    // Captions are never cut: with more groups than the window's width holds, the page scrolls.
    button->setMinimumWidth(std::max(64, button->sizeHint().width()));
    m_buttons->addWidget(button, 0, Qt::AlignTop);
    return button;
}

Ribbon::Ribbon(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("ribbonCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFixedHeight(22);
    QLinearGradient strip(0, 0, 0, 1);
    // Coordinates from 0 to 1 span the painted area, so the gradient fits the label at whatever
    // width it has.
    strip.setCoordinateMode(QGradient::ObjectBoundingMode);
    strip.setColorAt(0, QColor(0xe3, 0xed, 0xf9));
    strip.setColorAt(1, QColor(0xc4, 0xd8, 0xf0));
    QPalette captionPal = m_caption->palette();
    captionPal.setColor(QPalette::WindowText, kCaptionText);
    captionPal.setBrush(QPalette::Window, strip);
    m_caption->setPalette(captionPal);
    m_caption->setAutoFillBackground(true);
    layout->addWidget(m_caption);
    m_tabs = new RibbonTabs(this);
    m_tabs->setDocumentMode(true);
    layout->addWidget(m_tabs);
    QPalette luna = palette();
    luna.setColor(QPalette::Window, kRibbonBack);
    setPalette(luna);
    // A plain child widget doesn't paint its palette's background unless this is set.
    setAutoFillBackground(true);
}

void Ribbon::setCaption(const QString& caption)
{
    m_caption->setText(caption);
}

QString Ribbon::caption() const
{
    return m_caption->text();
}

// Returns the inner page, not the scroll area that becomes the tab, because addGroup works on the
// page's layout.
QWidget* Ribbon::addPage(const QString& caption, const QString& objectName)
{
    auto* page = new QWidget;
    page->setObjectName(objectName);
    page->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    // Keeps the groups packed to the left; addGroup relies on this stretch staying the last item.
    layout->addStretch();
    // A window narrower than the groups scrolls them sideways instead of growing past the screen.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page fills the viewport while there is room, and scrolls once its groups need more than
    // that.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(page);
    m_tabs->addTab(scroll, caption);
    return page;
}

RibbonGroup* Ribbon::addGroup(QWidget* page, const QString& caption, const QString& objectName)
{
    auto* group = new RibbonGroup(caption, page);
    group->setObjectName(objectName);
    // The cast is unchecked: page must be a widget returned by addPage, whose layout is a
    // QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(page->layout());
    // With only the stretch present the count is 1 and the group goes in at 0; the next goes in at
    // 1, so groups run left to right in the order they were added.
    layout->insertWidget(layout->count() - 1, group); // before the closing stretch
    return group;
}

} // namespace qv
