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
    // The template's own text may spell the marker, even across a tag that renders nothing ("<{{ %}}qv..."): a
    // value came out unescaped only when the marker shows more often than with empty values.
    const std::string marker = "<qv\"&>";
    const auto render = [&](const std::string& value) {
        mstch::map row{{"a", value}, {"b", value}};
        mstch::map root{{"a", value}, {"b", value}, {"x", mstch::array{row, row}}, {"y", row}, {"t", true}};
        const std::string out = mstch::render(text.toStdString(), root);
        size_t n = 0;
        for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1))
            ++n;
        return n;
    };
    if (render(marker) > render(std::string()))
        std::abort();
    return 0;
}
