#pragma once
// The PDF archive: a copy of every printed report in the user's documents folder, written whole or not at all.
//
//   qv::escribePdfAtomico(qv::carpetaDelArchivo("2024-05") + "/boleta-000100000123-7.pdf", "Quelvora", paint);

#include <QString>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QSaveFile;

namespace qv {

// <documents>/Quelvora/<period>; characters that cannot stand in a folder name become "_".
QString carpetaDelArchivo(const QString& periodo);

// Creates the folder, paints the pages on an A4 PDF writer into a temporary file beside the target and renames
// it over the target only once complete. Throws ReportError with the reason.
void escribePdfAtomico(const QString& ruta, const QString& titulo,
                       const std::function<void(QPagedPaintDevice& device)>& pinta);

// The same in two steps, so that a folder or file that cannot be written is known at once and the painting may
// run later, on another thread: the constructor creates the folder and opens the temporary file (ReportError);
// escribe paints, and renames the file over the target (ReportError). Destroyed unwritten, the target is untouched.
class PdfAtomico
{
public:
    explicit PdfAtomico(const QString& ruta);
    ~PdfAtomico();
    PdfAtomico(const PdfAtomico&) = delete;
    PdfAtomico& operator=(const PdfAtomico&) = delete;

    const QString& ruta() const { return m_ruta; }
    void escribe(const QString& titulo, const std::function<void(QPagedPaintDevice& device)>& pinta);

private:
    QString m_ruta;
    std::unique_ptr<QSaveFile> m_archivo;
};

} // namespace qv
