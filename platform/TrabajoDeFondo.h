#pragma once
// Work that takes seconds, run on a thread of its own while the window keeps drawing, behind a progress note.

#include <QString>
#include <atomic>
#include <functional>

class QWidget;

namespace qv {

// How far the work is (hecho of total, in any unit) and the clerk's "Cancelar", which the work reads at its steps.
struct AvanceDeFondo
{
    std::atomic<qint64> hecho{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> parar{false};
};

// Runs trabajo on a thread of its own; the note shows once the work lasts over half a second. With avance it shows
// how far the work is, and with cancelable also "Cancelar", which sets avance->parar. Returns when the work has
// ended and rethrows its error. A thread that opens its own connection closes it inside trabajo.
void trabajoDeFondo(QWidget* ventana, const QString& texto, const std::function<void()>& trabajo,
                    AvanceDeFondo* avance = nullptr, bool cancelable = false);

} // namespace qv
