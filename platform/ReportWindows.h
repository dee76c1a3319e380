#pragma once
// The window programs' presenter of the report engine: the status window ("Estado del Reporte.") while pages are
// generated and the modal print preview, from which the user prints through the system's print dialog or saves a
// PDF.
//
//   QApplication app(argc, argv);
//   qv::installReportWindows();

namespace qv {

void installReportWindows();

} // namespace qv
