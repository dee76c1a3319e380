#pragma once
// Answers the report previews that a run opens, as a clerk closes them: every `ms` milliseconds each preview on
// screen whose pages are painted is handed to `mira`, and closed when it returns true (false: look again later).
//
//   QTimer poll;
//   qvtest::cierraVistasPrevias(poll, [&](QPrintPreviewDialog& d, QPrintPreviewWidget& w) { ...; return true; });

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <functional>

namespace qvtest {

inline void cierraVistasPrevias(QTimer& poll, std::function<bool(QPrintPreviewDialog&, QPrintPreviewWidget&)> mira,
                                int ms = 20)
{
    QObject::connect(&poll, &QTimer::timeout, [mira = std::move(mira)] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            auto* widget = dialog->findChild<QPrintPreviewWidget*>();
            if (widget && widget->pageCount() > 0 && mira(*dialog, *widget))
                dialog->reject();
        }
    });
    poll.start(ms);
}

} // namespace qvtest
