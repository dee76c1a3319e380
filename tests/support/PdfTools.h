#pragma once

// Reading reports back as a person or a bank's scanner would: poppler for text and pictures, zbarimg for barcodes.

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace qvtest {

// Runs a tool and returns what it printed on standard output.
inline QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        qFatal("%s did not finish", qPrintable(program));
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfText(const QString& pdf)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

inline int pdfPages(const QString& pdf)
{
    const auto m =
        QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(runTool(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The first page at 300 dpi, as a PNG file beside the PDF.
inline QString renderFirstPage(const QString& pdf)
{
    const QString base = pdf + QStringLiteral("-300");
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf, base});
    return base + QStringLiteral(".png");
}

// One page (from 1) at 300 dpi, as a PNG file beside the PDF.
inline QString renderPage(const QString& pdf, int page)
{
    const QString base = pdf + QStringLiteral("-p%1-300").arg(page);
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
             QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf, base});
    return base + QStringLiteral(".png");
}

// The text of one page (from 1).
inline QString pdfPageText(const QString& pdf, int page)
{
    return runTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                    QString::number(page), pdf, QStringLiteral("-")});
}

// What zbarimg reads from a picture. It writes a harmless D-Bus complaint on stderr; only stdout counts.
inline QStringList decodedBarcodes(const QString& png)
{
    return runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png})
        .split(u'\n', Qt::SkipEmptyParts);
}

// zbarimg reports equal symbols on one page once: each barcode band of the page is cut out and read alone.
inline QStringList barcodesPerCopy(const QString& png)
{
    const QImage page = QImage(png).convertToFormat(QImage::Format_Grayscale8);
    auto barRow = [&](int y) {
        int edges = 0;
        const uchar* line = page.constScanLine(y);
        for (int x = 1; x < page.width(); ++x)
            edges += (line[x] < 128) != (line[x - 1] < 128);
        return edges >= 150; // 42 digits give over 200 edges; text lines far fewer
    };
    QStringList out;
    int start = -1;
    for (int y = 0; y <= page.height(); ++y) {
        const bool bar = y < page.height() && barRow(y);
        if (bar && start < 0)
            start = y;
        if (!bar && start >= 0) {
            if (y - start >= 8 * 300 / 25.4) { // at least 8 mm of bars
                const QString strip = png + QStringLiteral("-%1.png").arg(start);
                page.copy(0, std::max(0, start - 20), page.width(), y - start + 40).save(strip);
                out += decodedBarcodes(strip);
            }
            start = -1;
        }
    }
    return out;
}

} // namespace qvtest
