#pragma once
// The window of tarnel: while it is being shown it clicks its own button, which hands "01.reg" (looked up in the
// working folder) to the registry import, and then closes, ending the program. It takes no input and reports
// nothing.

#include <QWidget>

class QPushButton;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    QPushButton* Button1;

    // The window icon: an orange puzzle piece, 48 x 48.
    static QIcon puzzleIcon();

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    bool m_shown = false;
};
