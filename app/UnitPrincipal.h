#pragma once

#include "app/ExitHousekeeping.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <functional>

class QAction;
class QDialog;
class QLabel;
class QStatusBar;

namespace qv {
class Ribbon;
class RibbonGroup;
} // namespace qv

namespace qv::app {

inline const QString kDeveloperAddress = QStringLiteral("www.desarrollador.example");
inline const QString kStatusText = QStringLiteral("Sistema para la generación de Boletas de Depósito con códigos de "
                                                  "barras, para ser presentadas en el Banco de la Nación Argentina.");

// The banner: centred, scaled down to the width when the window is narrower, never enlarged.
class Banner : public QWidget
{
    Q_OBJECT
public:
    explicit Banner(const QPixmap& picture, QWidget* parent = nullptr);
    QRect pictureRect() const; // where the picture is drawn
    const QPixmap& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

} // namespace qv::app

// The main window: the ribbon of actions, the banner and the status bar. Closing it runs the exit housekeeping.
class TPrincipalForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TPrincipalForm(QWidget* parent = nullptr);

    qv::Ribbon* Ribbon1;
    QWidget* RibbonPage1;
    qv::RibbonGroup* RibbonGroup1;
    qv::RibbonGroup* RibbonGroup2;
    qv::RibbonGroup* RibbonGroup3;
    qv::RibbonGroup* RibbonGroup4; // the data kept safe
    qv::RibbonGroup* RibbonGroup5; // the printer
    qv::RibbonGroup* RibbonGroup6; // the year at a glance
    qv::app::Banner* Image1;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel1;
    QLabel* StatusPanel2;

    QAction* Empresa;
    QAction* ListarEmpleados;
    QAction* CargarEmpleado;
    QAction* Action2;
    QAction* Action1;
    QAction* ImportarEmpleados;
    QAction* CopiaSeguridad; // bound by the start-up, like every action
    QAction* RestaurarCopia;
    QAction* CalibrarImpresora;
    QAction* Historial;

    // The shared image list (qv::sharedImages()).
    const QList<QIcon>& ImageList1;

    // Binds a ribbon action to the window it shows modally, and enables it. Actions stay disabled until then.
    void setActionWindow(QAction* action, QDialog* window);
    // The same for a window made at the first use of its action (windows the start-up need not build).
    void setActionWindow(QAction* action, std::function<QDialog*()> make);

    qv::app::ExitHousekeeping& exitHousekeeping() { return m_housekeeping; }

public slots:
    void EmpresaExecute();
    void ListarEmpleadosExecute();
    void CargarEmpleadoExecute();
    void Action2Execute();
    void Action1Execute();
    void ImportarEmpleadosExecute();
    void StatusBar1Click();

protected:
    // FormClose: the exit housekeeping; an error keeps the window open.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormClose();
    QAction* makeAction(const QString& name, const QString& ribbonCaption, int picture);
    void showActionWindow(QAction* action);

    QHash<QAction*, QDialog*> m_actionWindows;
    QHash<QAction*, std::function<QDialog*()>> m_makeWindow;
    qv::app::ExitHousekeeping m_housekeeping;
};
