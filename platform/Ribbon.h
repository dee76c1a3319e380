#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QAction;
class QHBoxLayout;
class QLabel;
class QTabWidget;
class QToolButton;

namespace qv {

// One captioned group of a ribbon page: its buttons show a small picture above their caption, in the order added.
class RibbonGroup : public QFrame
{
    Q_OBJECT
public:
    RibbonGroup(const QString& caption, QWidget* parent = nullptr);
    // The button shows the action's picture and its icon text (which may carry an "&" access key), and runs it.
    QToolButton* addAction(QAction* action);
    QString caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QHBoxLayout* m_buttons;
};

// The main window's ribbon: tabs of captioned groups of buttons bound to actions.
class Ribbon : public QWidget
{
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent = nullptr);
    // The caption shows in a strip above the tabs.
    void setCaption(const QString& caption);
    QString caption() const;
    QWidget* addPage(const QString& caption, const QString& objectName);
    RibbonGroup* addGroup(QWidget* page, const QString& caption, const QString& objectName);
    QTabWidget* tabs() const { return m_tabs; }

private:
    QLabel* m_caption;
    QTabWidget* m_tabs;
};

} // namespace qv
