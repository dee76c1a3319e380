// Any text as a report file. What the check lets through renders without fault, and a value holding markup never
// comes out unescaped.
#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "platform/ReportCheck.h"

#include <cstdlib>
#include <mstch/mstch.hpp>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qvfuzz::prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = qvfuzz::text(data, size);
    try {
        qv::checkReportTemplate(text, QStringLiteral("fuzz.rav"));
    } catch (const qv::ReportError&) {
        return 0;
    }
    const std::string marker = "<qv\"&>";
    if (text.toStdString().find(marker) != std::string::npos)
        return 0;
    mstch::map row{{"a", marker}, {"b", marker}};
    mstch::map root{{"a", marker}, {"b", marker}, {"x", mstch::array{row, row}}, {"y", row}, {"t", true}};
    const std::string out = mstch::render(text.toStdString(), root);
    if (out.find(marker) != std::string::npos)
        std::abort();
    return 0;
}
