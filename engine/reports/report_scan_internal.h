#pragma once
// Test access to the folder scan: its files read by another reader (the
// whole-document reader, as the summary pass's oracle).
#include <string_view>

#include "engine/json/json.h"

namespace vyx {

using ReportScanReader = json::ParseResult (*)(std::string_view bytes);

// While it lives, the folder scans of this thread read each file with read
// instead of the summary pass.
class ScopedReportScanReader {
public:
    explicit ScopedReportScanReader(ReportScanReader read);
    ~ScopedReportScanReader();
    ScopedReportScanReader(const ScopedReportScanReader&) = delete;
    ScopedReportScanReader& operator=(const ScopedReportScanReader&) = delete;

private:
    ReportScanReader previous_ = nullptr;
};

}  // namespace vyx
