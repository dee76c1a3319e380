#pragma once
// The PDF archive: a copy of every printed report in the user's documents folder, written whole or not at all.
//
//   qv::escribePdfAtomico(qv::carpetaDelArchivo("2024-05") + "/boleta-000100000123-7.pdf", "Quelvora", paint);

#include <QString>
#include <functional>

class QPagedPaintDevice;

namespace qv {

// <documents>/Quelvora/<period>; characters that cannot stand in a folder name become "_".
QString carpetaDelArchivo(const QString& periodo);

// Creates the folder, paints the pages on an A4 PDF writer into a temporary file beside the target and renames
// it over the target only once complete. Throws ReportError with the reason.
void escribePdfAtomico(const QString& ruta, const QString& titulo,
                       const std::function<void(QPagedPaintDevice& device)>& pinta);

} // namespace qv
