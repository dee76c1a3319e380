/*
 * Runs a job on a second thread while a nested event loop keeps the calling thread serving the
 * window and the progress note. The worker leaves its exception in a local variable and its
 * progress in the caller's atomics. A timer on the calling thread reads those atomics, so the note
 * is touched from one thread only. The function waits for the worker before it returns, so the
 * locals captured by reference outlive it.
 */
#include "platform/TrabajoDeFondo.h"

#include "platform/Messages.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>

namespace qv {

void trabajoDeFondo(QWidget* ventana, const QString& texto, const std::function<void()>& trabajo, AvanceDeFondo* avance,
                    bool cancelable)
{
    std::exception_ptr error;
    QThread* hilo = QThread::create([&] {
        try {
            trabajo();
        } catch (...) {
            error = std::current_exception();
        }
    });
    QProgressDialog nota(texto, QStringLiteral("Cancelar"), 0, 0, ventana);
    nota.setWindowTitle(kApplicationTitle);
    nota.setWindowModality(Qt::WindowModal);
    nota.setAutoClose(false);
    nota.setAutoReset(false);
    nota.setMinimumDuration(500);
    nota.setValue(0); // starts the half-second count: without a first value Qt waits its default four seconds
    if (!cancelable || !avance)
        nota.setCancelButton(nullptr);
    QTimer reloj;
    if (avance) {
        QObject::connect(&nota, &QProgressDialog::canceled, [avance] { avance->parar = true; });
        QObject::connect(&reloj, &QTimer::timeout, &nota, [&] {
            // In thousandths: a file's bytes overflow the dialog's int.
            if (const qint64 total = avance->total; total > 0 && !nota.wasCanceled()) {
                nota.setMaximum(1000);
                // 512 of 2048 gives 250; the cap holds when hecho runs past total.
                nota.setValue(int(std::min<qint64>(1000, avance->hecho * 1000 / total)));
            }
        });
        reloj.start(100);
    }
    QEventLoop bucle;
    // Connected before the start and queued to this thread, so a job that ends before exec still
    // ends the loop.
    QObject::connect(hilo, &QThread::finished, &bucle, &QEventLoop::quit);
    hilo->start();
    bucle.exec();
    // finished is emitted slightly before the thread really ends, and deleting a running QThread
    // aborts the program.
    hilo->wait();
    delete hilo;
    if (error)
        std::rethrow_exception(error);
}

} // namespace qv
