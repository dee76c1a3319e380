#pragma once
// What a report file must be before it runs (pure QtCore, so the fuzzing harness can call it alone):
//
//   const QString text = qv::readReportFile(path);         // size limit, UTF-8, then checkReportTemplate()
//   qv::checkReportTemplate(text, QStringLiteral("x.rav")); // throws qv::ReportError naming the file and line
//
// Every value a report prints goes through Mustache's HTML escaping, so a tag that would print it raw is refused in
// any spelling: triple braces, "&", with or without spaces. Delimiter changes and partials are refused as well (a
// changed delimiter would hide a raw tag from this check; our reports use neither). Sections must close in order,
// nest at most kMaxReportDepth deep, and every "{{" must be closed by "}}".

#include <QString>

namespace qv {

inline constexpr qint64 kMaxReportBytes = 512 * 1024;
inline constexpr int kMaxReportDepth = 16;

void checkReportTemplate(const QString& text, const QString& fileName);

// Reads and checks a report file; the error names fileName (as the user knows it) rather than the full path.
QString readReportFile(const QString& path, const QString& fileName);

} // namespace qv
