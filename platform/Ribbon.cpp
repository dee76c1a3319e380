#include "platform/Ribbon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent)
    : QFrame(parent)
    , m_caption(caption)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 1);
    layout->setSpacing(0);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(2);
    layout->addLayout(m_buttons);
    layout->addStretch();
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("ribbonGroupCaption"));
    layout->addWidget(label);
    setStyleSheet(
        QStringLiteral("qv--RibbonGroup { border: 1px solid #9ebfdb; border-radius: 3px;"
                       " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f5f9fe, stop:1 #dbe8f7); }"
                       "QLabel#ribbonGroupCaption { color: #15428b; background: #c2d9f1; }"));
}

QToolButton* RibbonGroup::addAction(QAction* action)
{
    auto* button = new QToolButton(this);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setDefaultAction(action);
    // Captions are never cut: with more groups than the designed width holds, the window is wider.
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
    layout->addWidget(m_caption);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    layout->addWidget(m_tabs);
    QPalette luna = palette();
    luna.setColor(QPalette::Window, QColor(0xdf, 0xe9, 0xf5));
    setPalette(luna);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QLabel#ribbonCaption { color: #15428b; background: qlineargradient(x1:0, y1:0,"
                                 " x2:0, y2:1, stop:0 #e3edf9, stop:1 #c4d8f0); }"
                                 "QTabWidget::pane { background: #dfe9f5; border-top: 1px solid #8db2e3; }"
                                 "QTabBar::tab { padding: 3px 10px; color: #15428b; }"
                                 "QTabBar::tab:selected { background: #dfe9f5; border: 1px solid #8db2e3;"
                                 " border-bottom: none; }"));
}

void Ribbon::setCaption(const QString& caption)
{
    m_caption->setText(caption);
}

QString Ribbon::caption() const
{
    return m_caption->text();
}

QWidget* Ribbon::addPage(const QString& caption, const QString& objectName)
{
    auto* page = new QWidget;
    page->setObjectName(objectName);
    page->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addStretch();
    m_tabs->addTab(page, caption);
    return page;
}

RibbonGroup* Ribbon::addGroup(QWidget* page, const QString& caption, const QString& objectName)
{
    auto* group = new RibbonGroup(caption, page);
    group->setObjectName(objectName);
    auto* layout = static_cast<QHBoxLayout*>(page->layout());
    layout->insertWidget(layout->count() - 1, group); // before the closing stretch
    return group;
}

} // namespace qv
